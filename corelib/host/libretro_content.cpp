// Content for the host: the game's path and folder, the disc list (an .m3u playlist of up
// to eight discs, or the one file), the media load with the BIOS and MSU look-ups, the
// controller lists, and the disc-control interface through which the host swaps discs.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "libretro_core.h"
#include "lumo.h"
#include "lumo_log.h"
#include "mcd.h"
#include "mcd_cd.h"
#include "media_load.h"
#include "sound.h"

// Loads a game for the host and keeps the disc slots that the host's disc-control calls read and
// change. retro_load_game settles the path, folder and extension, fills the slots from a playlist
// or the single file, and runs the media load with the BIOS and MSU look-ups as callbacks. After
// that it describes the controllers and sets up sound and video. A slot owns its two strings, and
// both are set or both are null. The host's wish for a first disc must arrive before the load,
// which checks it against the playlist.
DiskSlot disks[DISK_MAX];
// Slots below this count can be empty: disk_add_image_index adds one without a path, and a
// replacement without a path empties one.
unsigned disk_count;
unsigned disk_current_index;
bool disk_ejected;
unsigned disk_initial_index;
char disk_initial_path[CONTENT_PATH_MAX];
char base_dir[BASE_DIR_MAX];
char pico_overlay_path[PICO_PATH_MAX];

namespace {

char content_path[CONTENT_PATH_MAX];

// False as long as the host has set no callback, so callers treat that like a refused request.
bool env(unsigned command, void *data) { return environ_cb && environ_cb(command, data); }

// Formats into out; false (nothing kept) when the text does not fit.
bool fit(char *out, size_t size, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(gnu_printf, 3, 4)))
#endif
    ;
bool fit(char *out, size_t size, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(out, size, format, ap);
    va_end(ap);
    // vsnprintf returns the length the whole text needs without its terminator, so n equal to size
    // is already too long: 8 characters do not fit in 8 bytes.
    if (n < 0 || (size_t)n >= size) {
        out[0] = 0;
        return false;
    }
    return true;
}

// The caller owns the copy and frees it with std::free; null when memory runs out.
char *copy_string(const char *text)
{
    const size_t n = std::strlen(text);
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

// The label of a path: its file name without the folder and the extension.
char *label_of(const char *path)
{
    const char *name = path;
    // Both separators count on every platform, and the last one wins.
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/') name = p + 1;
    char label[CONTENT_PATH_MAX];
    std::snprintf(label, sizeof label, "%s", name);
    // Only the last extension goes: "/cd/Game.v1.cue" gives "Game.v1".
    char *dot = std::strrchr(label, '.');
    if (dot) *dot = 0;
    return copy_string(label);
}

void slot_clear(unsigned i)
{
    std::free(disks[i].path);
    std::free(disks[i].label);
    // Nulled so that a second clear does no harm and the empty slot can be recognised by its path.
    disks[i].path = disks[i].label = nullptr;
}

bool slot_set(unsigned i, const char *path)
{
    // The old strings are freed before the new path is copied, so path must not point into this
    // slot.
    slot_clear(i);
    disks[i].path = copy_string(path);
    disks[i].label = label_of(path);
    // When one of the copies fails the other is dropped too, which keeps the slot either full or
    // empty.
    if (!disks[i].path || !disks[i].label) {
        slot_clear(i);
        return false;
    }
    return true;
}

// A line that is a path of its own: a drive letter, or a leading "\" or "/".
bool is_full_path(const char *line)
{
    // The cast matters: isalpha is undefined for negative values, which a plain char above 0x7F
    // can have.
    return line[0] == '/' || line[0] == '\\' || (std::isalpha((unsigned char)line[0]) && line[1] == ':');
}

bool contains_m3u(const char *ext)
{
    // Matches anywhere in the text and in either case, so "M3U8" counts as a playlist too.
    for (const char *p = ext; p[0] && p[1] && p[2]; p++)
        if (std::tolower((unsigned char)p[0]) == 'm' && p[1] == '3' && std::tolower((unsigned char)p[2]) == 'u')
            return true;
    return false;
}

const char *system_folder(void)
{
    // Starts as null, so a host that accepts the request but sets no folder gives the same result
    // as one that refuses it.
    const char *dir = nullptr;
    if (!env(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, &dir)) return nullptr;
    return dir;
}

// The disc in slot index into the Mega CD's drive.
bool insert_disc(unsigned index)
{
    // The slot must have a path; disk_set_image_index tests that before calling.
    const char *path = disks[index].path;
    lprintf("switching to disk %u: \"%s\"\n", index, path);
    int region = 0;
    // Without a running Mega CD the kind is 0 and the disc is refused before the file is looked
    // at.
    const int kind = (LumoIn.hardware & HW_MCD) ? LumoCdCheck(path, &region) : 0;
    if (kind <= 0) {
        lumo_log(RETRO_LOG_ERROR, "Load failed, invalid CD image?\n");
        return false;
    }
    // The old disc leaves the drive only once the new file has passed the check, so a file that
    // fails it changes nothing.
    cdd_unload();
    if (load_cd_image(path, kind) != 0) {
        lumo_log(RETRO_LOG_ERROR, "Load failed, invalid CD image?\n");
        return false;
    }
    cdd_load(kind == 1 ? 2048 : 2352);
    // Set on success alone; after a failure the index still names the disc chosen before.
    disk_current_index = index;
    return true;
}

bool RETRO_CALLCONV disk_set_eject_state(bool ejected)
{
    // Only the flag changes here; the drive keeps its disc until another image is chosen.
    disk_ejected = ejected;
    return true;
}

bool RETRO_CALLCONV disk_get_eject_state(void) { return disk_ejected; }
unsigned RETRO_CALLCONV disk_get_image_index(void) { return disk_current_index; }
unsigned RETRO_CALLCONV disk_get_num_images(void) { return disk_count; }

bool RETRO_CALLCONV disk_set_image_index(unsigned index)
{
    // The bound is the size of the array, not disk_count, so a slot past the count can be
    // addressed.
    if (index >= DISK_MAX) return false;
    if (!disks[index].path) {
        lumo_log(RETRO_LOG_ERROR, "missing disk #%u\n", index);
        // An empty slot can be chosen and counts as success, with the drive left as it is. A later
        // disk_replace_image_index on that slot then inserts the disc.
        disk_current_index = index;
        return true;
    }
    return insert_disc(index);
}

bool RETRO_CALLCONV disk_replace_image_index(unsigned index, const retro_game_info *info)
{
    if (index >= DISK_MAX) return false;
    // The old entry goes first whatever follows: a null info or path means removal, and a path
    // that is too long leaves the slot empty as well. disk_count does not change in either case.
    slot_clear(index);
    if (!info || !info->path) return true;
    if (std::strlen(info->path) >= CONTENT_PATH_MAX) {
        lumo_log(RETRO_LOG_ERROR, "disc path too long: %s\n", info->path);
        return false;
    }
    if (!slot_set(index, info->path)) return false;
    // The slot in use takes effect at once: its new disc goes straight into the drive, and a bad
    // image makes the call fail.
    if (index == disk_current_index) return disk_set_image_index(index);
    return true;
}

bool RETRO_CALLCONV disk_add_image_index(void)
{
    if (disk_count >= DISK_MAX) return false;
    // The host adds a slot first and then gives it a path through disk_replace_image_index.
    disk_count++;
    return true;
}

bool RETRO_CALLCONV disk_set_initial_image(unsigned index, const char *path)
{
    if (index >= DISK_MAX || !path || !*path) return false;
    // On failure fit has emptied the stored path, and the index goes back to 0, so no half-kept
    // wish can match at load time.
    if (!fit(disk_initial_path, sizeof disk_initial_path, "%s", path)) {
        lumo_log(RETRO_LOG_ERROR, "initial disc path too long: %s\n", path);
        disk_initial_index = 0;
        return false;
    }
    disk_initial_index = index;
    return true;
}

bool copy_out(const char *text, char *out, size_t len)
{
    if (!text || !out) return false;
    // A text longer than the host's buffer is cut to fit and still reported as success.
    std::snprintf(out, len, "%s", text);
    return true;
}

bool RETRO_CALLCONV disk_get_image_path(unsigned index, char *path, size_t len)
{
    // With len 0 there would be no room even for the terminator. An empty slot is refused in
    // copy_out.
    if (len == 0 || index >= DISK_MAX) return false;
    return copy_out(disks[index].path, path, len);
}

bool RETRO_CALLCONV disk_get_image_label(unsigned index, char *label, size_t len)
{
    if (len == 0 || index >= DISK_MAX) return false;
    return copy_out(disks[index].label, label, len);
}

// The third field, the index, is 0 in every entry.
#define PAD_DESC(port, device, id, text) \
    {                                    \
        port, device, 0, id, text        \
    }
// The numbers are libretro's own: device 1 is the joypad, 2 the mouse and 4 the light gun, and the
// next number is the button or axis on it.
#define MD_PAD(port)                                                                                                  \
    PAD_DESC(port, 1, 6, "D-Pad Left"), PAD_DESC(port, 1, 4, "D-Pad Up"), PAD_DESC(port, 1, 5, "D-Pad Down"),         \
        PAD_DESC(port, 1, 7, "D-Pad Right"), PAD_DESC(port, 1, 0, "B"), PAD_DESC(port, 1, 8, "C"),                    \
        PAD_DESC(port, 1, 9, "Y"), PAD_DESC(port, 1, 1, "A"), PAD_DESC(port, 1, 10, "X"), PAD_DESC(port, 1, 11, "Z"), \
        PAD_DESC(port, 1, 2, "Mode"), PAD_DESC(port, 1, 3, "Start")
#define MD_PORT(port)                                                                                                  \
    MD_PAD(port), PAD_DESC(port, 2, 0, "Mouse X"), PAD_DESC(port, 2, 1, "Mouse Y"),                                    \
        PAD_DESC(port, 2, 2, "Mouse Left (B)"), PAD_DESC(port, 2, 3, "Mouse Right (C)"),                               \
        PAD_DESC(port, 2, 6, "Mouse Middle (Start)"), PAD_DESC(port, 2, 9, "Mouse Button 4 (A)"),                      \
        PAD_DESC(port, 4, 13, "Gun Screen X"), PAD_DESC(port, 4, 14, "Gun Screen Y"),                                  \
        PAD_DESC(port, 4, 2, "Gun Trigger"), PAD_DESC(port, 4, 3, "Gun Aux A (B)"),                                    \
        PAD_DESC(port, 4, 4, "Gun Aux B (C)"), PAD_DESC(port, 4, 6, "Gun Start"), PAD_DESC(port, 4, 16, "Gun Reload"), \
        PAD_DESC(port, 4, 15, "Gun Offscreen")
#define SMS_PORT(port)                                                                                                 \
    PAD_DESC(port, 1, 6, "D-Pad Left"), PAD_DESC(port, 1, 4, "D-Pad Up"), PAD_DESC(port, 1, 5, "D-Pad Down"),          \
        PAD_DESC(port, 1, 7, "D-Pad Right"), PAD_DESC(port, 1, 0, "Button 1 Start"), PAD_DESC(port, 1, 8, "Button 2"), \
        PAD_DESC(port, 1, 3, "Button Pause"), PAD_DESC(port, 2, 0, "Mouse X"), PAD_DESC(port, 2, 1, "Mouse Y"),        \
        PAD_DESC(port, 2, 2, "Button 1"), PAD_DESC(port, 2, 3, "Button 2"), PAD_DESC(port, 2, 6, "Button Pause"),      \
        PAD_DESC(port, 4, 13, "Gun Screen X"), PAD_DESC(port, 4, 14, "Gun Screen Y"),                                  \
        PAD_DESC(port, 4, 2, "Gun Trigger (Button 1)"), PAD_DESC(port, 4, 6, "Gun Pause"),                             \
        PAD_DESC(port, 4, 15, "Gun Offscreen")

// Ports 2 and 3 have pad entries but no mouse or gun. The entry with a null text ends the list, as
// the host is given no count.
retro_input_descriptor desc_md[] = {MD_PORT(0), MD_PORT(1), MD_PAD(2), MD_PAD(3), {0, 0, 0, 0, nullptr}};
retro_input_descriptor desc_sms[] = {SMS_PORT(0), SMS_PORT(1), {0, 0, 0, 0, nullptr}};
retro_input_descriptor desc_pico[] = {PAD_DESC(0, 1, 6, "D-Pad Left (violet)"),
                                      PAD_DESC(0, 1, 4, "D-Pad Up (white)"),
                                      PAD_DESC(0, 1, 5, "D-Pad Down (orange)"),
                                      PAD_DESC(0, 1, 7, "D-Pad Right (green)"),
                                      PAD_DESC(0, 1, 0, "Red Button"),
                                      PAD_DESC(0, 1, 8, "Pen Button"),
                                      PAD_DESC(0, 1, 3, "Pen State"),
                                      PAD_DESC(0, 1, 1, "Pen on Storyware"),
                                      PAD_DESC(0, 1, 9, "Pen on Pad"),
                                      PAD_DESC(0, 1, 10, "Previous Page"),
                                      PAD_DESC(0, 1, 11, "Next Page"),
                                      PAD_DESC(1, 2, 0, "Pen X"),
                                      PAD_DESC(1, 2, 1, "Pen Y"),
                                      PAD_DESC(1, 2, 2, "Pen Button"),
                                      PAD_DESC(1, 2, 3, "Pen State (Up/Down)"),
                                      PAD_DESC(1, 2, 6, "Red Button"),
                                      {0, 0, 0, 0, nullptr}};

// The subclass number tells variants of one base device apart:
// RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_JOYPAD, 1) is (1 + 1) << 8 | 1, or 0x201. The code that
// receives the host's choice has to compare with the same values.
const retro_controller_description port0_types[] = {
    {"3 Button Pad", RETRO_DEVICE_JOYPAD},
    {"6 Button Pad", RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_JOYPAD, 1)},
    {"Sega Mouse", RETRO_DEVICE_MOUSE},
    {"Menacer / Phaser", RETRO_DEVICE_LIGHTGUN},
    {"Sega 4 Player Adaptor", RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_JOYPAD, 2)},
    {"EA 4way Play Adaptor", RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_JOYPAD, 3)},
    {"None", RETRO_DEVICE_NONE},
};
const retro_controller_description port1_types[] = {
    {"3 Button Pad", RETRO_DEVICE_JOYPAD},
    {"6 Button Pad", RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_JOYPAD, 1)},
    {"Sega Mouse", RETRO_DEVICE_MOUSE},
    {"Menacer / Phaser", RETRO_DEVICE_LIGHTGUN},
    {"Konami Justifier", RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_LIGHTGUN, 1)},
    {"None", RETRO_DEVICE_NONE},
};
const retro_controller_description pico0_types[] = {{"Gamepad", RETRO_DEVICE_JOYPAD}};
const retro_controller_description pico1_types[] = {{"Mouse / Pen", RETRO_DEVICE_MOUSE}};
// The counts are written by hand and must follow the tables above: 7 entries for the first port, 6
// for the second. The null entry ends the list.
const retro_controller_info ports_md[] = {{port0_types, 7}, {port1_types, 6}, {nullptr, 0}};
const retro_controller_info ports_pico[] = {{pico0_types, 1}, {pico1_types, 1}, {nullptr, 0}};

void describe_controllers(void)
{
    // Reads LumoIn.hardware, so it is called after the media load. A Master System game gets the
    // Mega Drive's controller list but button names of its own.
    const bool pico = LumoIn.hardware == HW_PICO;
    env(RETRO_ENVIRONMENT_SET_CONTROLLER_INFO, const_cast<retro_controller_info *>(pico ? ports_pico : ports_md));
    retro_input_descriptor *desc = pico ? desc_pico : (LumoIn.hardware & HW_SMS) ? desc_sms : desc_md;
    env(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, desc);
}

void publish_mcd_memory(void)
{
    // Static, so the descriptors outlive this call even though the map that points to them does
    // not.
    static retro_memory_descriptor descs[2];
    std::memset(descs, 0, sizeof descs);
    descs[0].flags = RETRO_MEMDESC_SYSTEM_RAM;
    descs[0].ptr = LumoMem.ram;
    descs[0].start = 0xFF0000;
    descs[0].len = 0x10000;
    descs[0].addrspace = "68KRAM";
    descs[1].flags = RETRO_MEMDESC_SYSTEM_RAM;
    descs[1].ptr = Lumo_mcd ? Lumo_mcd->prg_ram : nullptr;
    descs[1].start = 0x80020000;
    descs[1].len = 0x80000;
    descs[1].addrspace = "PRGRAM";
    // Without Mega CD memory the second descriptor has no pointer, so only the first one is
    // announced.
    retro_memory_map map{descs, descs[1].ptr ? 2u : 1u};
    env(RETRO_ENVIRONMENT_SET_MEMORY_MAPS, &map);
}

}  // namespace

// Filled by position, so the order must be that of libretro's structure; several entries share a
// signature, and the compiler would not notice a swap.
retro_disk_control_callback disk_control = {
    disk_set_eject_state, disk_get_eject_state,     disk_get_image_index, disk_set_image_index,
    disk_get_num_images,  disk_replace_image_index, disk_add_image_index,
};
retro_disk_control_ext_callback disk_control_ext = {
    disk_set_eject_state,     disk_get_eject_state, disk_get_image_index,   disk_set_image_index, disk_get_num_images,
    disk_replace_image_index, disk_add_image_index, disk_set_initial_image, disk_get_image_path,  disk_get_image_label,
};

// Leaves disk_initial_index and disk_initial_path alone: retro_load_game calls this first and
// reads the host's wish afterwards.
void disk_list_clear(void)
{
    disk_ejected = false;
    disk_current_index = 0;
    disk_count = 0;
    for (unsigned i = 0; i < DISK_MAX; i++) slot_clear(i);
}

void disk_tray_open(void)
{
    lprintf("cd tray open\n");
    disk_ejected = true;
}

void disk_tray_close(void)
{
    lprintf("cd tray close\n");
    disk_ejected = false;
}

bool read_m3u(const char *path, const char *folder)
{
    // Discs are added from disk_count upwards, so the list has to be cleared before this call.
    RFILE *f = rfopen(path, "r");
    if (!f) {
        lprintf("failed to read m3u file\n");
        return false;
    }
    char line[1024];
    while (disk_count < DISK_MAX && filestream_gets(f, line, sizeof line)) {
        if (line[0] == '#') continue;
        // The streams keep line ends as they are in the file, so both "\r\n" and "\n" have to be
        // cut off here.
        line[std::strcspn(line, "\r")] = 0;
        line[std::strcspn(line, "\n")] = 0;
        if (!line[0]) continue;
        char disc[CONTENT_PATH_MAX];
        // A relative entry belongs to the playlist's folder: "disc1.cue" in "/cd" becomes
        // "/cd/disc1.cue" where the separator is "/".
        const bool fits = is_full_path(line) ? fit(disc, sizeof disc, "%s", line)
                                             : fit(disc, sizeof disc, "%s%c%s", folder, LIBRETRO_PATH_SEP, line);
        if (!fits) {
            lumo_log(RETRO_LOG_ERROR, "m3u: disc path too long, skipped: %s\n", line);
            continue;
        }
        // Counted only when the slot was filled, so a skipped or failed line leaves no gap and
        // later discs move up.
        if (slot_set(disk_count, disc)) disk_count++;
    }
    rfclose(f);
    if (disk_count == 0) {
        lprintf("failed to read m3u file\n");
        return false;
    }
    return true;
}

// Tries up to eight files for the region, four names with two extensions each, and returns the
// first that opens. The result lies in a static buffer that the next call overwrites.
const char *find_bios(int *region, const char *path)
{
    (void)path;
    static const char *const names[3][4] = {
        {"jp_mcd2_921222", "jp_mcd1_9112", "jp_mcd1_9111", "bios_CD_J"},
        {"us_scd2_9306", "SegaCDBIOS9303", "us_scd1_9210", "bios_CD_U"},
        {"eu_mcd2_9306", "eu_mcd2_9303", "eu_mcd1_9210", "bios_CD_E"},
    };
    static char found[256];
    if (!region) return nullptr;
    const int r = *region;
    // Regions 1 and 2 share the first row, 4 takes the second and 8 the third. The tests are for
    // equality, so a combination such as 12 finds nothing.
    const int set = (r == 1 || r == 2) ? 0 : r == 4 ? 1 : r == 8 ? 2 : -1;
    if (set < 0) return nullptr;
    for (const char *name : names[set]) {
        for (const char *ext : {".bin", ".zip"}) {
            const char *dir = system_folder();
            // Without a system folder the bare file name is tried, which is relative to the
            // working directory.
            const bool fits = dir ? fit(found, sizeof found, "%s%c%s%s", dir, LIBRETRO_PATH_SEP, name, ext)
                                  : fit(found, sizeof found, "%s%s", name, ext);
            if (!fits) {
                lumo_log(RETRO_LOG_ERROR, "BIOS path too long in %s\n", dir ? dir : "");
                continue;
            }
            RFILE *f = rfopen(found, "rb");
            if (f) {
                // Opening was just the test that the file exists; the caller gets the path, not
                // the stream.
                rfclose(f);
                lprintf("using bios: %s\n", found);
                return found;
            }
        }
    }
    return nullptr;
}

// Looks beside the given file for a cartridge image with the same base name, so "/cd/Game.cue"
// leads to "/cd/Game.gen" first. The order of the extensions decides when several exist, and the
// static result lasts until the next call.
const char *find_msu(const char *path)
{
    static char found[1024];
    if (!path) return nullptr;
    const char *dot = std::strrchr(path, '.');
    const size_t at = dot ? (size_t)(dot - path) : std::strlen(path);
    // The longest result is 1018 characters, a dot, three letters and the terminator: 1023 bytes,
    // which fits in found.
    if (at > 1018) return nullptr;
    for (const char *ext : {"gen", "smd", "md", "32x"}) {
        std::memcpy(found, path, at);
        std::snprintf(found + at, sizeof found - at, ".%s", ext);
        RFILE *f = rfopen(found, "rb");
        if (f) {
            rfclose(f);
            lprintf("found MSU rom: %s\n", found);
            return found;
        }
    }
    return nullptr;
}

RETRO_API bool retro_load_game(const retro_game_info *info)
{
    if (!vout_buf) {
        lumo_log(RETRO_LOG_ERROR, "no output frame; the game cannot be loaded\n");
        return false;
    }
    const uint8_t *content_data = nullptr;
    size_t content_size = 0;
    char ext[8] = "";
    const retro_game_info_ext *ext_info = nullptr;
    // The extended information is preferred, as it can carry the game's bytes and describe a file
    // inside an archive; otherwise the plain path is all there is.
    if (env(RETRO_ENVIRONMENT_GET_GAME_INFO_EXT, &ext_info) && ext_info) {
        if (!fit(base_dir, sizeof base_dir, "%s", ext_info->dir ? ext_info->dir : "")) {
            lumo_log(RETRO_LOG_ERROR, "content folder too long\n");
            return false;
        }
        std::snprintf(ext, sizeof ext, "%s", ext_info->ext ? ext_info->ext : "");
        content_data = static_cast<const uint8_t *>(ext_info->data);
        content_size = ext_info->size;
        bool fits;
        // A file inside an archive has no path of its own, so one is put together: "/roms", "Game"
        // and "md" give "/roms/Game.md". It still serves for the extension and for finding files
        // beside it.
        if (ext_info->file_in_archive)
            fits = fit(content_path, sizeof content_path, "%s%c%s.%s", base_dir, LIBRETRO_PATH_SEP,
                       ext_info->name ? ext_info->name : "", ext_info->ext ? ext_info->ext : "");
        else fits = ext_info->full_path && fit(content_path, sizeof content_path, "%s", ext_info->full_path);
        if (!fits) {
            lumo_log(RETRO_LOG_ERROR, "content path missing or too long\n");
            return false;
        }
    } else {
        if (!info || !info->path) {
            lumo_log(RETRO_LOG_ERROR, "info->path required\n");
            return false;
        }
        if (!fit(content_path, sizeof content_path, "%s", info->path)) {
            lumo_log(RETRO_LOG_ERROR, "content path too long: %s\n", info->path);
            return false;
        }
        const char *slash = std::strrchr(info->path, '/');
        // Backslashes are looked for only when the path has no forward slash.
        if (!slash) slash = std::strrchr(info->path, '\\');
        // "/roms/Game.md" gives "/roms"; a bare file name gives ".", so that playlist entries can
        // still be joined to a folder.
        if (slash) std::snprintf(base_dir, sizeof base_dir, "%.*s", (int)(slash - info->path), info->path);
        else std::snprintf(base_dir, sizeof base_dir, ".");
        const char *dot = std::strrchr(info->path, '.');
        std::snprintf(ext, sizeof ext, "%s", dot ? dot + 1 : "");
    }

    retro_pixel_format format = RETRO_PIXEL_FORMAT_RGB565;
    if (!env(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        lumo_log(RETRO_LOG_ERROR, "RGB565 support required, sorry\n");
        return false;
    }

    // Comes before anything fills the slots, because read_m3u appends and the single-file branch
    // sets the count to 1.
    disk_list_clear();
    unsigned start_index = 0;
    if (contains_m3u(ext)) {
        if (!read_m3u(content_path, base_dir)) return false;
        // Slot 0 is filled whenever read_m3u succeeds. From here on content_path names a disc and
        // no longer the playlist.
        std::snprintf(content_path, sizeof content_path, "%s", disks[0].path);
        // The path must match as well as the index: if the playlist was changed since the host
        // stored its wish, the first disc is used.
        if (disk_initial_index > 0 && disk_initial_index < disk_count && disks[disk_initial_index].path &&
            std::strcmp(disks[disk_initial_index].path, disk_initial_path) == 0) {
            std::snprintf(content_path, sizeof content_path, "%s", disks[disk_initial_index].path);
            start_index = disk_initial_index;
        }
        // The discs are files of their own: the playlist's bytes are not the game.
        content_data = nullptr;
        content_size = 0;
    } else {
        if (!slot_set(0, content_path)) return false;
        disk_count = 1;
    }

    char carthw[BASE_DIR_MAX + 16];
    const char *dir = system_folder();
    // A missing or overlong system folder both lead to the plain name in the working directory.
    if (!dir || !fit(carthw, sizeof carthw, "%s%c%s%s", dir, LIBRETRO_PATH_SEP, "carthw", ".cfg"))
        std::snprintf(carthw, sizeof carthw, "carthw.cfg");

    // The NTSC native rate does not fit a 50 Hz frame: the media load's start-up would
    // fall back to 44,100 Hz before the rate is snapped to the machine's below.
    if (LumoIn.sound_rate > 52000 && LumoIn.sound_rate < 54000) LumoIn.sound_rate = 52781;
    const int loaded =
        LumoLoadMedia(content_path, content_data, (int)content_size, carthw, find_bios, find_msu, nullptr);
    // The media load puts the disc in without insert_disc, so the index is recorded here.
    disk_current_index = start_index;
    static const char *const errors[] = {"Failed to detect ROM/CD image type.\n", "Load error\n", "Invalid CD image\n",
                                         "Missing BIOS\n"};
    // The results -1 to -4 pick entries 0 to 3, so -4 is "Missing BIOS"; the table must keep that
    // order.
    if (loaded >= -4 && loaded <= -1) {
        lumo_log(RETRO_LOG_ERROR, "%s", errors[-loaded - 1]);
        // The one refusal the player can mend is shown on screen too.
        if (loaded == -4) emu_status_msg("Missing BIOS");
        return false;
    }

    // fit stands first because it has to fill the path for every machine; the warning alone is
    // limited to the Pico.
    if (!fit(pico_overlay_path, sizeof pico_overlay_path, "%s", content_path) && LumoIn.hardware == HW_PICO)
        lumo_log(RETRO_LOG_WARN, "content path too long for the Pico page pictures\n");
    describe_controllers();
    LumoLoopPrepare();

    // Silences what an earlier game may have left before the buffer is handed over as the output.
    std::memset(sndBuffer, 0, sizeof sndBuffer);
    LumoIn.write_sound = snd_write;
    LumoIn.sound_out = sndBuffer;
    // The 52781 set before the load lies inside this band, so a machine that is not PAL moves on
    // to 53267 here, while other rates stay as the host chose them.
    if (LumoIn.sound_rate > 52000 && LumoIn.sound_rate < 54000)
        LumoIn.sound_rate = vout_machine_is_pal() ? 52781 : 53267;
    LsndRerate(0);
    apply_renderer();
    if (LumoIn.hardware & HW_MCD) publish_mcd_memory();
    init_frameskip();
    // Cleared last, so an update asked for during the steps above is not carried into the first
    // frame.
    libretro_update_av_info = false;
    libretro_update_geometry = false;
    return true;
}
