/*
 * Keeps the list of joysticks and the controller database, and works out from both which buttons a
 * device gets by default. The database source is only registered at first; the first lookup
 * unpacks it, and later lookups search the text line by line. Default buttons are built in layers,
 * a fixed table, then changes for some vendors, then the database entry, so the later layer wins.
 * The remaining functions turn rows and masks into text for display. Joystick index 4 stands for
 * the first list entry throughout.
 */
#include "input_devices.h"

#include <zlib.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/byte_order.h"

JoystickInfo input_joysticks[INPUT_MAX_JOYSTICKS];
int input_joystick_total = 0;

int input_joystick_count(void) { return input_joystick_total; }

// The name returned points into the list entry, so it changes when that entry is filled again.
const char *input_joystick_name(int index)
{
    return index >= 0 && index < input_joystick_total ? input_joysticks[index].name : "";
}

uint32_t input_joystick_vendor(int index)
{
    return index >= 0 && index < input_joystick_total ? input_joysticks[index].vendor_id : 0;
}

static int names_equal_nocase(const char *a, const char *b)
{
    // Stops after 64 characters, the size of JoystickInfo::name, so names that fill the whole
    // array still end.
    for (size_t i = 0; i < 64; i++) {
        int ca = std::tolower((unsigned char)a[i]), cb = std::tolower((unsigned char)b[i]);
        if (ca != cb) return 0;
        if (!ca) return 1;
    }
    return 1;
}

// A result equal to the index given can mean "found here" or "not found", and it may lie past the
// end of the list, so callers must still check the range.
int input_find_joystick(int index, const char *name, int skip)
{
    if (index < 4 || index > 11 || !name || !name[0]) return index;
    int j = index - 4;
    if (index != skip && j < input_joystick_total && names_equal_nocase(input_joysticks[j].name, name)) return index;
    for (int i = 0; i < input_joystick_total; i++)
        if (i + 4 != skip && names_equal_nocase(input_joysticks[i].name, name)) return i + 4;
    return index;
}

// ---- controller database ----

static char *db_text = nullptr;
static size_t db_length = 0;
// Set by an attempt to load even if it fails, so bad data is not unpacked again at each lookup.
static int db_tried = 0;
// Only the pointer is kept, so the source has to stay in memory for as long as a lookup may unpack
// it.
static const uint8_t *db_source = nullptr;
static size_t db_source_size = 0;

// Leaves the source registered, so the next lookup unpacks it again.
void controller_db_clear(void)
{
    std::free(db_text);
    db_text = nullptr;
    db_length = 0;
    db_tried = 0;
}

void controller_db_set_source(const uint8_t *data, size_t size)
{
    controller_db_clear();
    db_source = data;
    db_source_size = size;
}

void controller_db_set_text(const char *text, size_t length)
{
    controller_db_clear();
    // Marks the database as tried, so that a lookup does not replace this text with the registered
    // source.
    db_tried = 1;
    db_text = (char *)std::malloc(length + 1);
    if (!db_text) return;
    std::memcpy(db_text, text, length);
    db_text[length] = 0;
    db_length = length;
}

int controller_db_load(const uint8_t *data, size_t size)
{
    controller_db_clear();
    db_tried = 1;
    if (!data || size < 4) return 0;
    uint32_t length = get_le32(data);
    // The length comes from the data itself, so it is limited to 4 MiB before memory is allocated
    // for it.
    if (length == 0 || length > 4u * 1024 * 1024) return 0;
    char *text = (char *)std::malloc((size_t)length + 1);
    if (!text) return 0;
    uLongf out_len = length;
    // The unpacked size must equal the stored length exactly; a shorter stream is refused as well.
    if (uncompress((Bytef *)text, &out_len, data + 4, (uLong)(size - 4)) != Z_OK || out_len != length) {
        std::free(text);
        return 0;
    }
    text[length] = 0;
    db_text = text;
    db_length = length;
    return 1;
}

// The first matching line wins. The pairs are not null-terminated at their end, so callers need
// the length, and the pointer is good only until the database is cleared or loaded again.
const char *controller_db_find(uint32_t vendor, uint32_t product, size_t *length)
{
    if (!db_tried && db_source) controller_db_load(db_source, db_source_size);
    db_tried = 1;
    if (!db_text) return nullptr;
    char key[16];
    // Vendor 0x12 and product 0xAB give "0012:00AB|". The comparison is by bytes, so the text must
    // use upper-case hex digits with leading zeros.
    std::snprintf(key, sizeof key, "%04X:%04X|", (unsigned)(vendor & 0xFFFF), (unsigned)(product & 0xFFFF));
    size_t key_len = std::strlen(key);
    const char *p = db_text, *end = db_text + db_length;
    while (p < end) {
        const char *line_end = (const char *)std::memchr(p, '\n', (size_t)(end - p));
        // The last line may lack a newline. Then p steps one past the end below and the loop
        // stops.
        if (!line_end) line_end = end;
        if ((size_t)(line_end - p) >= key_len && std::memcmp(p, key, key_len) == 0) {
            const char *pairs = p + key_len;
            size_t n = (size_t)(line_end - pairs);
            if (n && pairs[n - 1] == '\r') n--;
            if (length) *length = n;
            return pairs;
        }
        p = line_end + 1;
    }
    return nullptr;
}

// Mask for a database value ("b3", "a2", "-a3~"); 0 leaves the row as it was.
static PadButtonMask db_value_mask(const char *v, size_t n)
{
    if (n >= 2 && v[0] == 'b') {
        int num = 0;
        for (size_t i = 1; i < n; i++) {
            // The check before each multiplication keeps a long run of digits from overflowing.
            if (!std::isdigit((unsigned char)v[i]) || num > 100) return 0;
            num = num * 10 + (v[i] - '0');
        }
        // Buttons take mask bits 0 to 23, so "b3" gives 0x8 and "b24" gives 0.
        return num <= 23 ? (PadButtonMask)1 << num : 0;
    }
    size_t i = 0;
    int minus = 0;
    if (i < n && (v[i] == '+' || v[i] == '-')) minus = v[i++] == '-';
    if (i >= n || v[i] != 'a') return 0;
    i++;
    if (i >= n || !std::isdigit((unsigned char)v[i])) return 0;
    int num = 0;
    while (i < n && std::isdigit((unsigned char)v[i])) {
        if (num > 100) return 0;
        num = num * 10 + (v[i++] - '0');
    }
    int invert = 0;
    if (i < n && v[i] == '~') invert = 1, i++;
    // Only axes 2 to 5 have mask bits, and text left over after the number makes the value
    // invalid.
    if (i != n || num < 2 || num > 5) return 0;
    // A minus sign and a trailing "~" cancel each other. "a2" gives bit 33, "-a2" bit 32, and
    // "-a3~" bit 35, the plus side of axis 3. pad_button_name reads the same layout.
    int minus_half = minus ^ invert;
    return (PadButtonMask)1 << (2 * num + (minus_half ? 28 : 29));
}

// Changes only the rows named in this table; direction rows are not among them. Unknown names are
// passed over, and of a repeated name the last valid value counts.
static void db_apply(const char *pairs, size_t n, PadButtonMask masks[BINDING_ROWS])
{
    static const struct {
        const char *name;
        int row;
    } names[] = {
        {"x", ROW_A},
        {"a", ROW_B},
        {"b", ROW_C},
        {"y", ROW_X},
        {"rightshoulder", ROW_Y},
        {"righttrigger", ROW_Z},
        {"start", ROW_START},
        {"back", ROW_MODE},
    };
    const char *p = pairs, *end = pairs + n;
    while (p < end) {
        const char *comma = (const char *)std::memchr(p, ',', (size_t)(end - p));
        const char *pe = comma ? comma : end;
        const char *eq = (const char *)std::memchr(p, '=', (size_t)(pe - p));
        if (eq) {
            size_t name_len = (size_t)(eq - p);
            for (const auto &nm : names)
                if (name_len == std::strlen(nm.name) && std::memcmp(p, nm.name, name_len) == 0) {
                    PadButtonMask m = db_value_mask(eq + 1, (size_t)(pe - eq - 1));
                    if (m) masks[nm.row] = m;
                }
        }
        p = pe + 1;
    }
}

// In row order, as in binding_row_name. input_adapt_pad_defaults also compares against this table
// to recognise an untouched XInput layout.
static const PadButtonMask xinput_defaults[BINDING_ROWS] = {
    0x1, 0x2, 0x4, 0x8, 0x4000, 0x1000, 0x2000, 0x8000, 0x200, 0x20000, 0x10, 0x20,
};

void input_device_default_buttons(int device, PadButtonMask masks[BINDING_ROWS])
{
    // The keyboard index also lands here and gets the XInput layout.
    if (device < 4 || device > 11) {
        std::memcpy(masks, xinput_defaults, sizeof xinput_defaults);
        return;
    }
    static const PadButtonMask joystick_defaults[BINDING_ROWS] = {
        0x1000000, 0x2000000, 0x4000000, 0x8000000, 0x4, 0x1, 0x2, 0x8, 0x20, 0x10, 0x80, 0x40,
    };
    std::memcpy(masks, joystick_defaults, sizeof joystick_defaults);
    int j = device - 4;
    uint32_t vendor = j < input_joystick_total ? input_joysticks[j].vendor_id : 0;
    if (vendor == 0x054C) {
        masks[ROW_A] = 0x1;
        masks[ROW_B] = 0x2;
        masks[ROW_C] = 0x4;
    }
    if (vendor == 0x054C || vendor == 0x057E) {
        masks[ROW_Z] = 0x80;
        masks[ROW_START] = 0x200;
        masks[ROW_MODE] = 0x100;
    }
    // The database comes last and so overrides the vendor rows above.
    if (j < input_joystick_total) {
        size_t n = 0;
        const char *pairs = controller_db_find(vendor, input_joysticks[j].product_id, &n);
        if (pairs) db_apply(pairs, n, masks);
    }
}

int input_adapt_pad_defaults(PadBinding *b)
{
    int dev = b->device_index;
    PadButtonMask masks[BINDING_ROWS];
    int replace = 0;
    if (dev >= 4 && dev <= 11) {
        // Without a list entry the vendor and product are unknown, so the binding stays as it is
        // for now.
        if (dev - 4 >= input_joystick_total) return 0;
        // The whole table must match: one button changed by the user is enough to keep the layout.
        if (std::memcmp(b->buttons, xinput_defaults, sizeof xinput_defaults) == 0) replace = 1;
    } else {
        // Bits 24 to 27 are joystick directions, which XInput masks do not use, so a single such
        // row shows a joystick layout. Row Up is compared with 0x1000000 and row Right with
        // 0x8000000.
        for (int r = ROW_UP; r <= ROW_RIGHT; r++)
            if (b->buttons[r] == ((PadButtonMask)0x1000000 << r)) replace = 1;
    }
    if (!replace) return 0;
    input_device_default_buttons(dev, masks);
    std::memcpy(b->buttons, masks, sizeof masks);
    // The second buttons go too, because their bits had the meaning of the other device kind.
    std::memset(b->buttons2, 0, sizeof b->buttons2);
    return 1;
}

const char *binding_row_name(int row)
{
    static const char *names[BINDING_ROWS] = {"Up", "Down", "Left", "Right", "A",     "B",
                                              "C",  "X",    "Y",    "Z",     "Start", "Mode"};
    return row >= 0 && row < BINDING_ROWS ? names[row] : "?";
}

void pad_button_name(int device, PadButtonMask mask, char *out, size_t size)
{
    if (!out || size == 0) return;
    int bit = -1;
    // Only a mask with exactly one bit gets a name; clearing its lowest bit must leave 0. On a
    // joystick, bit 35 gives (35 - 32) / 2 = 1 and is odd, so it becomes "Axis RX+".
    if (mask && !(mask & (mask - 1)))
        for (bit = 0; !((mask >> bit) & 1); bit++) {
        }
    if (device < 4 || device > 11) {
        static const char *names[22] = {"D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right", "Start", "Back",
                                        "LSB",      "RSB",        "LB",         "RB",          nullptr, nullptr,
                                        "A",        "B",          "X",          "Y",           "LT",    "RT",
                                        "RS Up",    "RS Down",    "RS Left",    "RS Right"};
        if (bit >= 0 && bit < 22 && names[bit]) {
            std::snprintf(out, size, "%s", names[bit]);
            return;
        }
    } else if (bit >= 0) {
        static const char *dirs[8] = {"D-Pad/Stick Up", "D-Pad/Stick Down", "D-Pad/Stick Left", "D-Pad/Stick Right",
                                      "RS Up",          "RS Down",          "RS Left",          "RS Right"};
        static const char *axes[4] = {"Z", "RX", "RY", "RZ"};
        if (bit < 24) {
            std::snprintf(out, size, "Button %d", bit + 1);
            return;
        }
        if (bit < 32) {
            std::snprintf(out, size, "%s", dirs[bit - 24]);
            return;
        }
        if (bit < 40) {
            std::snprintf(out, size, "Axis %s%c", axes[(bit - 32) / 2], (bit & 1) ? '+' : '-');
            return;
        }
    }
    // Masks without a name, among them those with several bits, are shown in hex: 0x3 becomes "Pad
    // 0x000000003".
    std::snprintf(out, size, "Pad 0x%X%08X", (unsigned)(mask >> 32), (unsigned)(mask & 0xFFFFFFFFu));
}

void pad_mask_display_name(int device, PadButtonMask mask, char *out, size_t size)
{
    if (!out || size == 0) return;
    if (mask == 0) {
        std::snprintf(out, size, "(Unassigned)");
        return;
    }
    pad_button_name(device, mask, out, size);
}
