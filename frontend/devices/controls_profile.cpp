/*
 * Turns "key=value" lines into a ControlsProfile and back into text, and holds the rules for
 * profile names and for which profile buttons are enabled. Reading works down from line to field
 * to number and overwrites only what the lines mention, so the caller fills the struct with its
 * starting values first. Composing writes keys that the reader accepts, and the hash works on any
 * such text.
 */
#include "controls_profile.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

namespace {

// Compares at most n characters and stops early when both texts end. The unsigned char casts
// matter because tolower is undefined for negative values.
bool same_text_nocase(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
        if (!a[i]) return true;
    }
    return true;
}

const char *skip_blanks(const char *s)
{
    while (*s == ' ' || *s == '\t') s++;
    return s;
}

// A decimal number after blanks; after "-" the value is negated. *end stops after
// the digits, or at the first non-blank when there are none (value 0 then).
uint64_t read_decimal(const char *text, const char **end)
{
    const char *s = skip_blanks(text);
    bool negative = *s == '-';
    const char *digits = negative ? s + 1 : s;
    if (!std::isdigit((unsigned char)*digits)) {
        *end = s;
        return 0;
    }
    uint64_t v = 0;
    while (std::isdigit((unsigned char)*digits)) v = v * 10 + (uint64_t)(*digits++ - '0');
    *end = digits;
    // Negation in unsigned arithmetic wraps, and the cast in read_signed brings the sign back:
    // "-5" becomes 2^64 - 5 here and -5 there.
    return negative ? (uint64_t)0 - v : v;
}

int64_t read_signed(const char *text)
{
    const char *end;
    return (int64_t)read_decimal(text, &end);
}

// Up to twelve values from the start of the text; slots past the text keep their values.
template <typename T> void read_list(const char *text, T slots[BINDING_ROWS])
{
    const char *pos = text;
    for (int n = 0; n < BINDING_ROWS && *pos; n++) {
        const char *end;
        // An empty item stores 0, so "5,,7" gives 5, 0, 7 and leaves the other nine slots alone.
        // Text that is no number is not stepped over, so from there on the slots become 0.
        slots[n] = (T)read_decimal(pos, &end);
        pos = end;
        if (*pos == ',') pos++;
    }
}

void take_player_field(ControlsProfile *p, int player, const char *field, const char *value)
{
    if (!std::strcmp(field, "padtype")) {
        p->pad_type[player] = (uint8_t)read_signed(value);
    } else if (!std::strcmp(field, "deadzone")) {
        // Narrowed to 32 bits first, then clamped to 0-100: "150" gives 100 and "-3" gives 0.
        int64_t v = (int32_t)read_signed(value);
        p->dead_zone[player] = v < 0 ? 0 : v > 100 ? 100 : (int)v;
    } else if (!std::strcmp(field, "turbo")) {
        p->turbo[player] = (uint32_t)read_signed(value);
    } else if (!std::strcmp(field, "key")) {
        read_list(value, p->keys[player]);
    } else if (!std::strcmp(field, "key2")) {
        read_list(value, p->keys2[player]);
    } else if (!std::strcmp(field, "button")) {
        read_list(value, p->buttons[player]);
    } else if (!std::strcmp(field, "button2")) {
        read_list(value, p->buttons2[player]);
    }
}

// Edits the line in place: the first "=" becomes a terminator, so a later "=" stays in the value.
// Lines without "=" and unknown keys are ignored.
void take_line(ControlsProfile *p, char *line, int *combos_seen)
{
    if (line[0] == '#') return;
    char *eq = std::strchr(line, '=');
    if (!eq) return;
    *eq = 0;
    const char *key = line;
    char *value = eq + 1;
    size_t n = std::strlen(value);
    while (n && (value[n - 1] == '\n' || value[n - 1] == '\r')) value[--n] = 0;

    if (!std::strcmp(key, "turbo_speed")) {
        int64_t v = (int32_t)read_signed(value);
        // Speeds outside 0-4 become 2, so "7" gives 2.
        p->turbo_speed = v >= 0 && v <= 4 ? (int)v : 2;
    } else if (!std::strcmp(key, "turbo_rate")) {
        int v = (int)(int32_t)read_signed(value);
        // Maps this key onto turbo_speed: 3 becomes 4 and other values keep their low two bits, so
        // 5 gives 1. If both keys occur, the later line wins.
        p->turbo_speed = v == 3 ? 4 : (v & 3);
    } else if (!std::strcmp(key, "combos")) {
        std::snprintf(p->combos, sizeof p->combos, "%s", value);
        // Set for an empty combos value too, and never cleared here, so the caller zeroes it
        // beforehand.
        if (combos_seen) *combos_seen = 1;
    } else if (key[0] == 'p' && (key[1] == '0' || key[1] == '1') && key[2] == '.') {
        take_player_field(p, key[1] - '0', key + 3, value);
    }
}

bool append(char *out, int &len, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

bool append(char *out, int &len, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int room = PROFILE_TEXT_MAX - len;
    int n = std::vsnprintf(out + len, (size_t)room, format, args);
    va_end(args);
    // room includes the terminator, so a length equal to room is already too long. The partial
    // piece is cut off again and len stays put, leaving out terminated at its previous end.
    if (n < 0 || n >= room) {
        out[len] = 0;
        return false;
    }
    len += n;
    return true;
}

}  // namespace

void controls_profile_read(FILE *f, ControlsProfile *p, int *combos_seen)
{
    if (!f || !p) return;
    char line[PROFILE_LINE_MAX + 1];
    bool continuation = false;
    while (std::fgets(line, sizeof line, f)) {
        size_t n = std::strlen(line);
        // A last line without a newline is still taken, since only the piece after it would count
        // as a tail.
        bool whole = n && line[n - 1] == '\n';
        // The tail of a line longer than the limit is no line of its own.
        if (!continuation) take_line(p, line, combos_seen);
        continuation = !whole;
    }
}

int controls_profile_compose(const ControlsProfile *p, char out[PROFILE_TEXT_MAX])
{
    int len = 0;
    out[0] = 0;
    append(out, len, "# Vantrel controls profile\n");
    append(out, len, "turbo_speed=%d\n", p->turbo_speed);
    for (int player = 0; player < 2; player++) {
        append(out, len, "p%d.padtype=%d\n", player, p->pad_type[player]);
        append(out, len, "p%d.deadzone=%d\n", player, p->dead_zone[player]);
        append(out, len, "p%d.turbo=%u\n", player, p->turbo[player]);
        const int32_t *key_lists[2] = {p->keys[player], p->keys2[player]};
        const PadButtonMask *mask_lists[2] = {p->buttons[player], p->buttons2[player]};
        for (int second = 0; second < 2; second++) {
            append(out, len, "p%d.key%s=", player, second ? "2" : "");
            for (int r = 0; r < BINDING_ROWS; r++) append(out, len, r ? ",%d" : "%d", (int)key_lists[second][r]);
            append(out, len, "\np%d.button%s=", player, second ? "2" : "");
            for (int r = 0; r < BINDING_ROWS; r++)
                append(out, len, r ? ",%llu" : "%llu", (unsigned long long)mask_lists[second][r]);
            append(out, len, "\n");
        }
    }
    // Combos longer than 511 characters are written as empty instead of being cut in the middle of
    // a step.
    append(out, len, "combos=%s\n", std::strlen(p->combos) <= 511 ? p->combos : "");
    return len;
}

// 32-bit FNV-1a over the bytes up to the terminator; the multiplication is meant to wrap. Reading
// unsigned bytes keeps the result the same where char is signed.
uint32_t controls_profile_text_hash(const char *text)
{
    uint32_t h = 2166136261u;
    for (const unsigned char *s = (const unsigned char *)text; *s; s++) h = (h ^ *s) * 16777619u;
    return h;
}

// Drops characters Windows forbids in file names, trims spaces at both ends, cuts to the limit and
// then removes trailing dots, so " a:b. " becomes "ab". The result can be empty, also for a null
// input.
void controls_profile_name_clean(const char *typed, char out[PROFILE_NAME_MAX + 1])
{
    char text[96];
    int n = 0;
    for (const char *s = typed ? typed : ""; *s && n < 95; s++) {
        if (std::strchr("\\/:*?\"<>|", *s)) continue;
        text[n++] = *s;
    }
    text[n] = 0;
    while (n && text[n - 1] == ' ') text[--n] = 0;
    const char *start = text;
    while (*start == ' ') start++;
    std::snprintf(out, PROFILE_NAME_MAX + 1, "%s", start);
    n = (int)std::strlen(out);
    while (n && out[n - 1] == '.') out[--n] = 0;
    // Windows reserves these device names in either case. They are tested after the dots are gone,
    // so "con." is caught as well and becomes "con_".
    static const char *const devices[] = {"CON", "PRN", "AUX", "NUL"};
    bool reserved = false;
    for (const char *d : devices)
        if (n == 3 && same_text_nocase(out, d, 3)) reserved = true;
    if (n == 4 && (same_text_nocase(out, "COM", 3) || same_text_nocase(out, "LPT", 3)) && out[3] >= '1' &&
        out[3] <= '9')
        reserved = true;
    if (reserved) std::strcat(out, "_");
}

ProfileButtons controls_profile_buttons(const char *name, int exists, int listed, const char *current, int changed)
{
    ProfileButtons b = {};
    bool named = name && name[0];
    bool e = named && exists;
    b.load = e && listed > 0;
    b.create = named && !e;
    b.remove = e;
    if (current && current[0]) {
        // The length test is needed because the comparison stops after the typed name's length, so
        // "ab" would match "abc". Under the current name Save needs a change; under another name
        // it needs one that does not exist yet, so it cannot replace a different profile.
        if (named && std::strlen(name) == std::strlen(current) && same_text_nocase(name, current, std::strlen(name)))
            b.save = changed != 0;
        else b.save = named && !e;
    }
    return b;
}
