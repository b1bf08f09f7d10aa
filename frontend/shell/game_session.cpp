// Opening and closing games. Every step of another module goes through that
// module's hook group, so the order of the steps and the messages are the same on
// every host and can be checked with fakes.
#include "game_session.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "base/app_settings.h"
#include "core/host.h"
#include "base/file_layer.h"
#include "frame_runner.h"
#include "core/core.h"
#include "ops/archive_ops.h"
#include "ops/audio_output_ops.h"
#include "ops/battery_ops.h"
#include "ops/cheat_ops.h"
#include "ops/core_binding_ops.h"
#include "ops/core_frame_ops.h"
#include "ops/debugger_ops.h"
#include "ops/history_ops.h"
#include "ops/input_ops.h"
#include "ops/lib32x_ops.h"
#include "ops/movie_ops.h"
#include "ops/netplay_ops.h"
#include "ops/notice_ops.h"
#include "ops/platform_ops.h"
#include "ops/recorder_ops.h"
#include "ops/rewind_ops.h"
#include "ops/runloop_ops.h"
#include "ops/settings_file_ops.h"
#include "ops/state_slot_ops.h"
#include "ops/vgm_log_ops.h"
#include "ops/video_ops.h"
#include "ops/window_ops.h"
#include "settings/settings_file.h"
#include "base/text_nocase.h"

int32_t game_running;
int game_paused;
// Filled once a game has loaded and emptied by game_close; game_on_drive decides from it.
char current_game_path[GAME_PATH_MAX];
char current_game_stem[GAME_STEM_MAX];
const char *game_console_folder_name = "";
// 0 means no forced rate. It is set to 44100 before a 32X disc or a cartridge's .cue sheet is
// loaded, and back to 0 when that load fails.
int game_forced_sample_rate;
// When not empty, the next game_open loads this file instead of the one it was given, then deletes
// it and empties the name.
char patched_game_path[GAME_PATH_MAX];
char open_notice[GAME_PATH_MAX];
// Not empty only while the marker file of a resume exists and the session is still within its
// first 120 frames.
char resume_marker_path[GAME_PATH_MAX];
// Makes game_open take the 32X disc route whatever the disc lists or the scan say.
int open_as_32x_disc;
int open_without_history;
// Makes the next game_close remove slot 10 instead of saving to it; cleared there, so it holds for
// one close.
int resume_point_discard;
int game_open_no_resume;
int resume_point_skip_once;
// Set when a resume point was passed over or refused, so that game_close does not write this
// session over it.
int resume_point_keep;
// 0 stands for not known.
uint32_t game_identity_crc;

// ---- Small helpers -------------------------------------------------------------

static void say(const char *format, ...)
{
    // vsnprintf cuts a longer line to fit, so an overlong path shortens the message and does no
    // harm.
    char line[1200];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    notice_ops.log_line(line);
}

static void box(const char *format, ...)
{
    char text[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    platform_ops.message_box(text, BOX_WARNING);
}

static const char *extension_of(const char *path)
{
    // The result points into path and includes the dot, or is "" when there is none, so callers
    // can compare it without a null test. A dot in a folder name does not count: "a.b/game" gives
    // "".
    const char *dot = std::strrchr(path, '.');
    const char *slash = std::strrchr(path, '\\');
    const char *fwd = std::strrchr(path, '/');
    if (fwd > slash) slash = fwd;
    if (!dot || (slash && dot < slash)) return "";
    return dot;
}

static int ends_with(const char *s, const char *tail)
{
    size_t n = std::strlen(s), t = std::strlen(tail);
    // The length test comes first, so that s + n - t never points before the start of s.
    return n >= t && strcasecmp(s + n - t, tail) == 0;
}

// The prefix has 6 characters, which is why game_open shows such a path from p + 6.
static int is_drive_path(const char *path) { return strncasecmp(path, "disc:\\", 6) == 0; }

int is_disc_image_name(const char *name)
{
    return ends_with(name, ".cue") || ends_with(name, ".chd") || ends_with(name, ".iso");
}

// Drops the folder and the last extension only: "x/game.v1.bin" gives "game.v1". A name too long
// is cut, so out must hold GAME_STEM_MAX bytes.
void game_stem_from_path(const char *path, char *out)
{
    const char *start = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/') start = p + 1;
    const char *dot = std::strrchr(start, '.');
    size_t n = dot ? (size_t)(dot - start) : std::strlen(start);
    if (n >= GAME_STEM_MAX) {
        n = GAME_STEM_MAX - 1;
        // Back over continuation bytes so no character is split.
        while (n > 0 && ((unsigned char)start[n] & 0xC0) == 0x80) n--;
    }
    std::memcpy(out, start, n);
    out[n] = 0;
}

const char *game_console_folder_for(uint8_t model, int disc_loaded, int boot_cartridge, int lib32x)
{
    // Tested first, since an active 32X library decides the folder whatever the model says. The
    // 0x84 test must also stay ahead of the family test: without a disc and with a boot cartridge
    // it gives "MegaDrive", otherwise "MegaCD".
    if (lib32x) return "32X";
    if (model == 0x84) return !disc_loaded && boot_cartridge ? "MegaDrive" : "MegaCD";
    if (model == 0x82) return "Pico";
    if (model_is_md_family(model)) return "MegaDrive";
    if (model == 0x40 || model == 0x41) return "GameGear";
    if (model == 0x20 || model == 0x21 || model == 0x10) return "MasterSystem";
    if (model >= 0x01 && model <= 0x03) return "SG1000";
    return "Other";
}

int game_intro_skip_seconds(int setting)
{
    static const int seconds[6] = {5, 10, 15, 20, 25, 30};
    if (setting <= 0) return 0;
    // Settings 1 to 6 give 5 to 30 seconds; higher ones start over, so 7 gives 5 again.
    return seconds[(setting - 1) % 6];
}

// ---- Region order -----------------------------------------------------------------

int region_order_choose(const char *header_region, int order, RegionChoice *choice)
{
    // Each row is one order of preference in region bits: 4 for U, 8 for E, 1 for J. Row 2 is E,
    // U, J.
    static const uint8_t orders[6][3] = {{4, 8, 1}, {4, 1, 8}, {8, 4, 1}, {8, 1, 4}, {1, 4, 8}, {1, 8, 4}};
    if (order < 0 || order > 5) return 0;
    const char *r = header_region;
    int set = 0;
    uint8_t expected;
    // Whole words are tried before single letters: read by letter, "EUR" would set both the E and
    // the U bit and be taken for a game of two regions.
    if (!std::strncmp(r, "eur", 3) || !std::strncmp(r, "EUR", 3) || !std::strncmp(r, "Eur", 3)) {
        set = 8;
        expected = 0xC0;
    } else if (!std::strncmp(r, "jap", 3) || !std::strncmp(r, "JAP", 3)) {
        set = 1;
        expected = 0x00;
    } else if (!std::strncmp(r, "usa", 3) || !std::strncmp(r, "USA", 3)) {
        set = 4;
        expected = 0x80;
    } else {
        for (int i = 0; i < 4; i++) {
            char c = r[i];
            if (c >= 'a' && c <= 'z') c = (char)(c - 32);
            // Letters with a region meaning come before the hex digits, so 'E' is 8 and not 14.
            // "JUE" collects 1, 4 and 8; a lone '4' means the same as 'U', and 'F' sets all the
            // bits.
            if (c == 'U') set |= 4;
            else if (c == 'J' || c == 'K') set |= 1;
            else if (c == 'E') set |= 8;
            else if (c >= '0' && c <= '9') set |= c - '0';
            else if (c >= 'A' && c <= 'F') set |= c - 'A' + 10;
            else if ((signed char)c <= 15) set |= (unsigned char)c & 0x0F;
            if (!c) break;  // the field ends here
        }
        // The region expected for these bits, with U ahead of J and J ahead of E; the check below
        // compares it with the one in choice.
        if (set & 4) expected = 0x80;
        else if (set & 1) expected = 0x00;
        else if (set & 8) expected = 0xC0;
        else return 0;
    }
    // choice is read as well as written: it comes in with the region now in use. If that is not
    // the one expected from the header, 0 is returned and choice stays as it was.
    if (choice->region_bits != expected || !(set & (1 | 4 | 8))) return 0;
    for (int k = 0; k < 3; k++) {
        int r2 = orders[order][k];
        // Takes the first region of the order that the game supports. With order 2 (E, U, J),
        // "JUE" takes E, while "JU" has no E bit and goes on to U.
        if (!(set & r2)) continue;
        if (r2 == 4) *choice = {0x80, 0, 53693175u};
        else if (r2 == 8) *choice = {0xC0, 1, 53203424u};
        else *choice = {0x00, 0, 53693175u};
        return 1;
    }
    return 0;
}

// ---- game_open -----------------------------------------------------------------------

static int in_recent(const char *path, const char (*recent)[512], int count)
{
    // Empty slots are passed over, so they never match.
    for (int i = 0; i < count; i++)
        if (recent[i][0] && strcasecmp(recent[i], path) == 0) return 1;
    return 0;
}

// Removes every recent entry equal to path; the others close up in order.
int recent_files_remove(char (*recent)[512], int count, const char *path)
{
    int out = 0, removed = 0;
    for (int i = 0; i < count; i++) {
        if (recent[i][0] && strcasecmp(recent[i], path) == 0) {
            removed++;
            continue;
        }
        // out falls behind i by one for each removed entry, so a kept entry moves down only over a
        // slot already dealt with. Entries are whole 512-byte slots.
        if (out != i) std::memcpy(recent[out], recent[i], 512);
        out++;
    }
    // Empties the slots left over at the end, which would otherwise still hold copies of the
    // entries that moved down.
    for (int i = out; i < count; i++) recent[i][0] = 0;
    return removed;
}

// May be null; report_missing then treats the path as not being in the list.
char (*game_recent_files)[512];
int game_recent_count;

static void report_missing(const char *path)
{
    // Removal is offered only for a path that is in one of the two lists; any other gets a plain
    // message.
    int recent = game_recent_files && in_recent(path, game_recent_files, game_recent_count);
    int history = history_ops.last_played(path) != 0;
    char text[1400];
    if (!recent && !history) {
        std::snprintf(text, sizeof text, "Could not find:\n\n%s", path);
        platform_ops.message_box(text, BOX_WARNING);
        return;
    }
    const char *where = recent && history ? "recent files and the recently played list"
                        : recent          ? "recent files"
                                          : "recently played list";
    std::snprintf(text, sizeof text, "Could not find:\n\n%s\n\nRemove it from the %s?", path, where);
    // Any answer other than 1 leaves both lists alone.
    if (platform_ops.message_box(text, BOX_YES_NO) != 1) return;
    if (recent) recent_files_remove(game_recent_files, game_recent_count, path);
    history_ops.remove(path);
    // The menu, the saved settings and the shown list are brought up to date after both removals,
    // so all three reflect the shortened lists.
    window_ops.recent_menu_rebuild();
    settings_file_ops.save();
    history_ops.refilter_list();
}

// Replaces the extension of path (after the last separator) with ext; 0 when it
// does not fit or there is none.
static int with_extension(const char *path, const char *ext, char *out, size_t size)
{
    const char *dot = extension_of(path);
    if (!*dot) return 0;
    size_t stem = (size_t)(dot - path);
    // The 1 is for the terminator: "game.bin" with ".cue" needs 4 + 4 + 1 = 9 bytes.
    if (stem + std::strlen(ext) + 1 > size) return 0;
    std::memcpy(out, path, stem);
    std::strcpy(out + stem, ext);
    return 1;
}

static int lib32x_try_cartridge(const char *path)
{
    // A game with neither a 32X header nor a .32x name needs nothing here and counts as success.
    // So 0 is returned only after the failure box has been shown, and the caller must not show
    // another.
    if (!core_binding_ops.is_32x_header() && strcasecmp(extension_of(path), ".32x") != 0) return 1;
    char error[512] = "";
    char sheet[GAME_PATH_MAX];
    if (*extension_of(path) && with_extension(path, ".cue", sheet, sizeof sheet) &&
        platform_ops.path_kind(sheet) == 1) {
        // Set before the load and taken back when the sheet does not start, so the ROM on its own
        // runs without a forced rate.
        game_forced_sample_rate = 44100;
        if (lib32x_ops.load_game(sheet, error, sizeof error)) {
            say("32X: started from its .cue sheet (32X+ audio): %s; the sound runs at 44100 Hz", sheet);
            return 1;
        }
        game_forced_sample_rate = 0;
        say("32X: the .cue sheet beside the game did not start (%s); the ROM is started on its own", error);
    }
    // Emptied so that a message left by the sheet is not shown as the reason the ROM failed.
    error[0] = 0;
    if (lib32x_ops.load_game(path, error, sizeof error)) return 1;
    box("Could not start this 32X game.\n\n%s", error[0] ? error : "Kestrune could not start it.");
    return 0;
}

static int resume_marker_frames;

// Called at the end of every frame by runloop_run_frame. The marker lasts through 119 frames and
// is deleted at the 120th; if the program ends before that, resume_point finds it at the next
// start.
void game_session_frame_done(void)
{
    if (!resume_marker_path[0]) return;
    if (++resume_marker_frames < 120) return;
    platform_ops.delete_file(resume_marker_path);
    resume_marker_path[0] = 0;
}

// 1 when the game resumed from slot 10.
static int resume_point(void)
{
    char slot[GAME_PATH_MAX];
    // No path means there is nothing to resume, and the game starts from its beginning.
    if (!state_slot_ops.resume_point_path(slot, sizeof slot)) return 0;
    char marker[GAME_PATH_MAX + 16];
    std::snprintf(marker, sizeof marker, "%s.resuming", slot);
    if (platform_ops.path_kind(marker) == 1) {
        // The program ended right after the last resume: the point may be what broke it,
        // so it is passed over once, and kept for the next start.
        platform_ops.delete_file(marker);
        resume_point_keep = 1;
        say("The resume point of this game was not loaded: the program ended right after loading it last time. "
            "It is kept for the next start");
        notice_ops.notify("The resume point was not loaded (the program ended right after loading it last time); "
                          "it is kept for the next start");
        return 0;
    }
    // 1 resumes without asking, 2 never resumes, and any other value asks. When the user wants no
    // more questions, the answer is stored as 1 or 2.
    int choice = app_settings.resume_choice;
    int resume;
    if (choice == 1) resume = 1;
    else if (choice == 2) resume = 0;
    else {
        int never_again = 0;
        resume = state_slot_ops.ask_resume(&never_again) == 1;
        if (never_again) {
            app_settings.resume_choice = resume ? 1 : 2;
            settings_file_ops.save();
        }
    }
    if (!resume) return 0;
    // Written before the load, so that it is left behind if the load itself ends the program. The
    // path is remembered only if the file was written; without a marker the resume still goes
    // ahead.
    if (std::strlen(marker) < sizeof resume_marker_path && platform_ops.write_file(marker, "1", 1))
        std::snprintf(resume_marker_path, sizeof resume_marker_path, "%s", marker);
    resume_marker_frames = 0;
    if (!state_slot_ops.load(10)) {
        // A refused resume point stays as it is; this session does not replace it.
        resume_point_keep = 1;
        say("The resume point could not be loaded; it is kept and this session does not replace it");
        notice_ops.notify("The resume point could not be loaded; it is kept (this session is not saved over it)");
    }
    // Also reached after a refused load, so game_open does not start the intro skip in that case
    // either.
    return 1;
}

// The first FILE line of a sheet names a file that is not beside it: the name, or "".
static void sheet_missing_file(const char *sheet, char *name, size_t size, int log_it)
{
    name[0] = 0;
    char first[GAME_PATH_MAX];
    // A sheet whose first file cannot be told leaves name empty, which callers read as nothing
    // missing.
    if (!archive_ops.cue_first_file(sheet, first, sizeof first)) return;
    char beside[GAME_PATH_MAX + 16];
    const char *slash = std::strrchr(sheet, '\\');
    // Counts the backslash too, so "%.*s" below copies the folder with its separator; with no
    // backslash it copies nothing and the name stands alone.
    size_t folder = slash ? (size_t)(slash - sheet) + 1 : 0;
    std::snprintf(beside, sizeof beside, "%.*s%s", (int)folder, sheet, first);
    int found = platform_ops.path_kind(beside) == 1;
    if (log_it) say("Disc sheet %s asks for the file '%s' (%s)", sheet, first, found ? "found" : "not found beside it");
    if (!found) std::snprintf(name, size, "%s", first);
}

// The box of a failed open: a disc whose tracks are missing, a disc image refused for what
// it holds, a Mega CD game without its BIOS, or any other file that did not load.
static void report_failure(const char *opened, const char *loaded, int kind, int failed_disc)
{
    // A sheet the loader refused for a track file that is not beside it is a failed disc
    // too, whatever the length of the sheet.
    char missing[GAME_PATH_MAX] = "";
    if (!failed_disc && !strcasecmp(extension_of(loaded), ".cue")) {
        sheet_missing_file(loaded, missing, sizeof missing, 0);
        failed_disc = missing[0] != 0;
    }
    if (failed_disc) {
        char addition[GAME_PATH_MAX + 80] = "";
        // Asked again with logging on, because the first call was quiet and is not made at all
        // when the caller already knew the disc had failed.
        sheet_missing_file(loaded, missing, sizeof missing, 1);
        if (missing[0])
            std::snprintf(addition, sizeof addition,
                          "\n\nThe sheet asks for this file, which is not in the same folder:\n%s", missing);
        box("Could not read this disc:\n\n%s%s\n\nThe files its sheet names (the .bin, .wav or other track files) may "
            "be missing, or have other names. A game that is a ROM with a .cue beside it (MD+, MSU-MD) is started "
            "from its ROM, not from the .cue.",
            opened, addition);
        return;
    }
    // A disc image refused for what it holds is told so, not taken for a missing BIOS.
    const char *refused = core_binding_ops.disc_refusal();
    if (refused[0]) {
        box("Could not load:\n\n%s\n\n%s", opened, refused);
        return;
    }
    // For a game unpacked to a folder, the opened path is the archive, so the extension that tells
    // the kind of game is that of the loaded file.
    const char *ext = extension_of(kind == UNPACK_FOLDER ? loaded : opened);
    if (console_model == MODEL_MEGA_CD && (!strcasecmp(ext, ".cue") || !strcasecmp(ext, ".chd") ||
                                           !strcasecmp(ext, ".iso") || !strcasecmp(ext, ".bin"))) {
        uint8_t region = region_bits;
        // 0x80 asks for the U file, 0xC0 for the E file and any other region for the J file.
        const char *bios = region == 0x80 ? "bios_CD_U.bin" : region == 0xC0 ? "bios_CD_E.bin" : "bios_CD_J.bin";
        const char *name = opened;
        for (const char *p = opened; *p; p++)
            if (*p == '\\' || *p == '/') name = p + 1;
        char bios_path[600];
        std::snprintf(bios_path, sizeof bios_path, "BIOS\\%s", bios);
        const char *state =
            core_binding_ops.bios_exists(bios_path) ? "not a valid Mega CD BIOS (it should be 128 KB)" : "missing";
        box("Could not start this Mega CD game:\n\n%s\n\nThe Mega CD BIOS for its region (%s) is %s.\n\nIt belongs in "
            "the BIOS folder:\n%s",
            name, bios, state, core_binding_ops.bios_folder());
        return;
    }
    // The loader's reason: a damaged archive, a packing it cannot unpack, a file too large.
    const char *why = core_binding_ops.load_error();
    box("Could not load:\n\n%s\n\n%s", opened,
        why[0] ? why : "The file may be missing, unreadable, or not a supported game file.");
}

// ---- The 32X disc check ------------------------------------------------------------

// Looks for "MARS" and "SEGA 32X" in the first 16 MiB of a disc's data file; chunks
// overlap by 8 bytes so a word across a chunk border is seen.
int disc32x_scan(FILE *f, Disc32xScan *out)
{
    const size_t CHUNK = 1048576;
    static uint8_t *buffer;
    // Allocated at the first scan and kept for later ones. If it cannot be had the scan returns 0
    // and leaves *out untouched.
    if (!buffer) buffer = new (std::nothrow) uint8_t[CHUNK + 8];
    if (!buffer) return 0;
    *out = Disc32xScan{};
    uint64_t bytes = 0;
    for (int first = 1;; first = 0) {
        size_t got = file_read(buffer, 1, CHUNK, f);
        bytes += got;
        // Each chunk after the first reads 8 bytes again, so they are taken off: two full chunks
        // make 1048576 + 1048576 - 8 = 2097144.
        if (!first) bytes = bytes >= 8 ? bytes - 8 : 0;
        // Only starts with 8 bytes left in the chunk are tried, so no comparison reads past what
        // was read; a start nearer the end is tried in the next chunk, which begins 8 bytes
        // earlier.
        for (size_t i = 0; got >= 8 && i + 8 <= got; i++) {
            const uint8_t *p = buffer + i;
            if (!std::memcmp(p, "MARS", 4)) out->mars++;
            if (!std::memcmp(p, "SEGA 32X", 8)) out->sega32x++;
            // Counted for the log line only; the result rests on the other two words.
            if (p[0] == 0x00 && p[1] == 0xA1 && p[2] == 0x30 && p[3] == 0xEC) out->address++;
        }
        // Both words have been seen, so the answer is settled and the rest of the disc need not be
        // read. The counts are therefore those up to this chunk.
        if (out->mars && out->sega32x) break;
        // A short chunk is the end of the file. With the overlaps taken off, 16 full chunks make
        // 16777096 bytes, still under the limit, so a 17th is read before the scan stops.
        if (got < CHUNK || bytes > 16777215) break;
        if (file_seek(f, -8, SEEK_CUR) != 0) break;
    }
    out->bytes = bytes;
    return out->mars > 0 && out->sega32x > 0;
}

// 1: the disc needs the 32X; 0 plain; -1 not checked (start plainly, not listed).
static int disc_needs_32x(const char *path)
{
    // The header settles it without reading the disc's data.
    if (core_binding_ops.is_32x_header()) {
        say("Mega CD + 32X: the header of the disc says SEGA 32X");
        say("Mega CD + 32X: this disc needs the 32X: it is started in Kestrune");
        return 1;
    }
    int drive = is_drive_path(path);
    if (drive) notice_ops.status_text("Checking the disc...");
    uint32_t start = platform_ops.tick_ms();
    char data[GAME_PATH_MAX + 16];
    const char *ext = extension_of(path);
    if (!strcasecmp(ext, ".cue")) {
        char first[GAME_PATH_MAX];
        const char *slash = std::strrchr(path, '\\');
        // The data file's path is built from the sheet's folder, so a sheet without a backslash in
        // its path, or without a file name, cannot be checked.
        if (!archive_ops.cue_first_file(path, first, sizeof first) || !slash) return -1;
        size_t folder = (size_t)(slash - path) + 1;
        if (folder + std::strlen(first) > 509) return -1;
        std::memcpy(data, path, folder);
        std::strcpy(data + folder, first);
        if (!drive && platform_ops.path_kind(data) != 1) return -1;
    } else if (!strcasecmp(ext, ".iso") || !strcasecmp(ext, ".bin")) {
        std::snprintf(data, sizeof data, "%s", path);
    } else {
        // Other kinds, .chd among them, are not scanned.
        return -1;
    }
    FILE *f = file_open(data, "rb");
    if (!f) return -1;
    Disc32xScan scan;
    int found = disc32x_scan(f, &scan);
    file_close(f);
    say("Disc 32X check (first %lu KB of %s, %lu ms): \"MARS\" %ld times, the address $A130EC %ld times, \"SEGA 32X\" "
        "%ld times: %s",
        (unsigned long)(scan.bytes / 1024), data, (unsigned long)(platform_ops.tick_ms() - start), scan.mars,
        scan.address, scan.sega32x, found ? "looks like a 32X disc" : "does not look like a 32X disc");
    // The scan's reads are no measure of how the drive keeps up with the game.
    if (drive) archive_ops.reset_drive_statistics();
    if (found) say("Mega CD + 32X: this disc needs the 32X: it is started in Kestrune");
    return found;
}

// ---- game_open -----------------------------------------------------------------------

enum OpenRoute { ROUTE_PLAIN, ROUTE_32X_DISC, ROUTE_FAILED, ROUTE_FAILED_SHOWN };

static int start_32x_disc(const char *path)
{
    // Must be set before the load; a failure puts it back to 0.
    game_forced_sample_rate = 44100;
    char error[512] = "";
    if (lib32x_ops.load_game(path, error, sizeof error)) {
        say("Mega CD + 32X: started in Kestrune from %s", path);
        // Listed only once it has really started, so the next open goes straight to the 32X
        // without a scan.
        disc32x_list_add(path);
        return 1;
    }
    game_forced_sample_rate = 0;
    box("Could not start this Mega CD + 32X disc.\n\n%s\n\nIt needs the Mega CD BIOS for its region in the BIOS folder "
        "(bios_CD_U.bin, bios_CD_E.bin or bios_CD_J.bin), and a disc as a .cue sheet, an .iso or a .chd.",
        error[0] ? error : "Kestrune could not start it.");
    return 0;
}

// Mega CD disc opened as it is: plain Mega CD or the 32X core library.
static int megacd_32x_route(const char *path)
{
    int as32x;
    // The choices are tried in order of strength: Shift, the 32X list or Ctrl on a drive, the
    // plain list, and last the scan. Shift also moves the disc to the plain list, so the choice
    // lasts.
    if (platform_ops.shift_held()) {
        if (disc32x_list_contains(path)) {
            disc32x_list_remove(path);
            say("Mega CD + 32X: %s is no longer started as a 32X disc", path);
            notice_ops.notify("This disc is no longer started with the 32X");
        }
        disc_plain_list_add(path);
        as32x = 0;
    } else if (disc32x_list_contains(path) || (is_drive_path(path) && platform_ops.ctrl_held())) {
        as32x = 1;
    } else if (disc_plain_list_contains(path)) {
        as32x = 0;
    } else {
        int check = disc_needs_32x(path);
        as32x = check == 1;
        // Only a clear no is remembered. A disc that could not be checked (-1) starts plainly too,
        // but stays off the list and is checked again next time.
        if (check == 0) disc_plain_list_add(path);
    }
    // Comes last, so it overrides even Shift and the plain list for this open; the list changes
    // made above remain.
    if (open_as_32x_disc) as32x = 1;
    return as32x ? ROUTE_32X_DISC : ROUTE_PLAIN;
}

// Notices of a loaded game (step 13 and the cue beside a cartridge).
static void collect_notices(const char *loaded, int kind)
{
    core_binding_ops.set_source_path("");
    open_notice[0] = 0;
    if (is_drive_path(current_open_path()) && !archive_ops.drive_audio_readable())
        std::snprintf(
            open_notice, sizeof open_notice, "%s",
            "The audio tracks of this disc cannot be read from this drive: the game plays without its CD music");
    // A missing music file matters only for a cartridge running in the main core.
    if (!lib32x_ops.active() && !core_binding_ops.disc_loaded()) {
        char sheet[GAME_PATH_MAX];
        char first[GAME_PATH_MAX];
        // The comparison leaves out a loaded file that is itself the .cue, which is not a sheet
        // beside the game.
        if (with_extension(loaded, ".cue", sheet, 509) && strcasecmp(sheet, loaded) != 0 &&
            platform_ops.path_kind(sheet) == 1 && archive_ops.cue_first_file(sheet, first, sizeof first)) {
            char beside[GAME_PATH_MAX + 16];
            const char *slash = std::strrchr(sheet, '\\');
            size_t folder = slash ? (size_t)(slash - sheet) + 1 : 0;
            std::snprintf(beside, sizeof beside, "%.*s%s", (int)folder, sheet, first);
            if (platform_ops.path_kind(beside) != 1) {
                say("The sheet %s beside the game asks for the file '%s', which is not beside it: the music cannot play",
                    sheet, first);
                std::snprintf(open_notice, sizeof open_notice,
                              "The .cue beside this game asks for a file that is missing: %s", first);
            }
        }
    }
    // The game has been loaded by now, so its temporary file can go. A game unpacked to a folder
    // keeps it until game_close.
    if (kind == UNPACK_TEMP_FILE) platform_ops.delete_file(loaded);
}

static char open_path[GAME_PATH_MAX];
const char *current_open_path(void) { return open_path; }

static void intro_skip(void)
{
    int seconds = game_intro_skip_seconds(app_settings.skip_intro_choice);
    if (!seconds || game_open_no_resume || netplay_ops.active()) return;
    // Setting 2 is 10 seconds, at 60 frames a second 600 frames. While this count is above 0,
    // runahead_frames gives 0.
    runloop_intro_skip_frames = (int)(seconds * core_frame_ops.frame_rate());
    notice_ops.notify("Skipping the intro (press a button to stop)");
}

int game_open(const char *path)
{
    // Checks the path, lets the user pick from an archive, closes the running game, unpacks,
    // loads, chooses between the main core and the 32X library, and then sets the session up. A
    // return before the close leaves the running game as it was; after it, a failure leaves no
    // game open. Returns 1 once the game runs.
    if (!path || !path[0]) return 0;
    input_ops.release_held();
    // Copied because the caller may pass current_game_path itself, which game_close empties below.
    std::snprintf(open_path, sizeof open_path, "%s", path);
    const char *p = open_path;
    int drive = is_drive_path(p);

    if (drive) {
        if (!archive_ops.drive_path_available(p)) {
            box("This disc was not found in an optical drive:\n\n%s\n\nInsert it and try File > Open Disc from Drive...",
                p + 6);
            return 0;
        }
    } else {
        if (platform_ops.path_kind(p) != 1) {
            report_missing(p);
            return 0;
        }
        // A file of no known system ends here: archives with a message, others silently. Only .gz
        // goes on to be unpacked.
        if (!history_ops.system_name_of_file(p)) {
            const char *ext = extension_of(p);
            if (!strcasecmp(ext, ".7z") || !strcasecmp(ext, ".zip")) {
                // An archive that cannot be read, or holds no game, is said so, not skipped.
                box("Could not read the archive:\n\n%s", p);
                notice_ops.status_text("Loading failed");
                return 0;
            }
            if (strcasecmp(ext, ".gz") != 0) return 0;
        }
    }

    // A waiting patched file takes the place of whatever the archive holds, so there is nothing to
    // pick.
    if (!patched_game_path[0]) {
        archive_pick_path[0] = 0;
        const char *ext = extension_of(p);
        if (!strcasecmp(ext, ".7z") || !strcasecmp(ext, ".zip")) {
            ArchiveListing list = {};
            // Asks only when there is a real choice: several games and no disc. Cancelling returns
            // before the running game is closed.
            if (archive_ops.list(p, &list) && list.games > 1 && !list.has_disc) {
                char name[GAME_PATH_MAX] = "";
                if (!archive_ops.pick_game(p, name, sizeof name)) {
                    say("Archive: %d games, none picked", list.games);
                    return 0;
                }
                std::snprintf(archive_pick_path, sizeof archive_pick_path, "%s", p);
                std::snprintf(archive_pick_name, sizeof archive_pick_name, "%s", name);
                say("Archive: %d games, picked '%s'", list.games, name);
            }
        }
    }

    if (game_running) {
        // The statistics have to be logged before game_close, which empties the path that
        // game_on_drive looks at.
        runloop_ops.log_statistics();
        if (game_on_drive()) archive_ops.log_drive_statistics();
        game_close();
    }

    char loaded[GAME_PATH_MAX];
    int kind;
    if (drive) {
        kind = UNPACK_AS_IS;
    } else if (archive_ops.unpack_all(p, loaded, sizeof loaded)) {
        kind = UNPACK_FOLDER;
    } else {
        kind = archive_ops.unpack_game(p, loaded, sizeof loaded);
        if (kind == UNPACK_FAILED) {
            box("Could not read the archive:\n\n%s", p);
            notice_ops.status_text("Loading failed");
            return 0;
        }
    }
    // Gives loaded a value in every case, so the steps below need not ask whether anything was
    // unpacked.
    if (kind == UNPACK_AS_IS) std::snprintf(loaded, sizeof loaded, "%s", p);

    game_forced_sample_rate = 0;
    core_binding_ops.ports_reset();
    core_binding_ops.set_source_path(p);

    int route = ROUTE_FAILED;
    int patched = 0;
    game_identity_crc = 0;
    if (patched_game_path[0]) {
        char copy[GAME_PATH_MAX];
        // The name is copied and then emptied, so the patched file serves this one open whether or
        // not it loads.
        std::snprintf(copy, sizeof copy, "%s", patched_game_path);
        int ok = core_binding_ops.load_game(copy);
        platform_ops.delete_file(copy);
        patched_game_path[0] = 0;
        patched = 1;
        if (ok) game_identity_crc = core_binding_ops.game_identity();
        if (ok) route = lib32x_try_cartridge(copy) ? ROUTE_PLAIN : ROUTE_FAILED_SHOWN;
    } else if (core_binding_ops.load_game(loaded)) {
        game_identity_crc = core_binding_ops.game_identity();
        // Only a disc opened directly is tested for the 32X; one that came out of an archive skips
        // the lists and the scan.
        if (console_model == MODEL_MEGA_CD && core_binding_ops.disc_loaded() && kind == UNPACK_AS_IS) {
            route = megacd_32x_route(p);
        } else if (open_as_32x_disc) {
            route = ROUTE_32X_DISC;
        } else {
            route = lib32x_try_cartridge(loaded) ? ROUTE_PLAIN : ROUTE_FAILED_SHOWN;
        }
        // Tried from the opened path. A failure has already shown its own box, so it becomes
        // ROUTE_FAILED_SHOWN.
        if (route == ROUTE_32X_DISC) route = start_32x_disc(p) ? ROUTE_PLAIN : ROUTE_FAILED_SHOWN;
    }

    int failed_disc = 0;
    if (route == ROUTE_PLAIN && !patched) {
        const char *ext = extension_of(loaded);
        // The core can accept a .cue or .chd and still end up with no disc. That counts as a
        // failed disc, unless the 32X library is running the game.
        if ((!strcasecmp(ext, ".cue") || !strcasecmp(ext, ".chd")) && !core_binding_ops.disc_loaded() &&
            !lib32x_ops.active()) {
            failed_disc = 1;
            route = ROUTE_FAILED;
        }
    }

    if (route != ROUTE_PLAIN) {
        core_binding_ops.set_source_path("");
        open_notice[0] = 0;
        if (kind == UNPACK_TEMP_FILE) platform_ops.delete_file(loaded);
        if (kind == UNPACK_FOLDER) {
            // The image is closed before its folder is deleted, so that no file in it is still
            // held open.
            core_binding_ops.disc_image_close();
            if (unpack_temp_folder[0]) platform_ops.delete_tree(unpack_temp_folder);
            unpack_temp_folder[0] = 0;
        }
        // ROUTE_FAILED_SHOWN is left out, since the user has already seen the reason.
        if (route == ROUTE_FAILED) report_failure(p, loaded, kind, failed_disc);
        notice_ops.status_text("Loading failed");
        return 0;
    }

    collect_notices(loaded, kind);
    char cut_notice[200];
    // Copied now and shown at the very end, after the session has been set up.
    std::snprintf(cut_notice, sizeof cut_notice, "%s", core_binding_ops.load_warning());

    // Session set-up.
    std::snprintf(current_game_path, sizeof current_game_path, "%s", p);
    // The stem must be ready before the cheats are loaded, as they are looked up by it.
    game_stem_from_path(current_game_path, current_game_stem);
    game_console_folder_update();
    core_binding_ops.ports_fix_for_mega_drive();
    if (core_binding_ops.region_applies()) core_binding_ops.region_apply();
    // The running library's own rate comes first, then a forced one, and 0 when there is neither.
    int rate = lib32x_ops.active() && lib32x_ops.sample_rate() > 0 ? lib32x_ops.sample_rate()
               : game_forced_sample_rate                           ? game_forced_sample_rate
                                                                   : 0;
    core_binding_ops.audio_init(rate);
    core_binding_ops.system_init();
    // Cleared before resume_point runs below, since that may set it for this session.
    resume_point_keep = 0;
    char apart[GAME_PATH_MAX + 160];
    if (!state_slot_ops.save_name_choose(apart, sizeof apart)) apart[0] = 0;
    battery_ops.load();
    // Set only after the battery memory is loaded. From here on game_close will save that memory
    // and, with autosave on, the resume point.
    game_running = 1;
    game_paused = 0;
    history_ops.show(0);
    rewind_ops.reset();
    audio_output_ops.reconfigure();
    core_binding_ops.system_reset();
    state_slot_ops.border_apply();
    cheat_ops.load(current_game_stem);
    video_ops.clear_frame();
    core_binding_ops.log_open_lines();
    runloop_ops.session_start();

    // Finishing.
    if (!open_without_history && !drive) {
        // Discs in a drive, and opens asked to leave no trace, go into neither list.
        settings_file_ops.recent_files_push(p);
        history_ops.touch(p);
    }
    settings_file_ops.save();
    window_ops.recent_menu_rebuild();
    window_ops.title_refresh();
    window_ops.menus_refresh();
    char status[200];
    std::snprintf(status, sizeof status, "Running %s", current_game_stem);
    notice_ops.status_text(status);
    if (console_model == MODEL_PICO) window_ops.storyware_game_open();
    if (open_notice[0]) {
        // The notices gathered during the load are shown only now, with the title, menus and
        // status line already set for the new game.
        notice_ops.notify(open_notice);
        open_notice[0] = 0;
    }
    if (apart[0]) notice_ops.notify(apart);
    if (cut_notice[0]) notice_ops.notify(cut_notice);
    video_ops.fullscreen_after_open();
    runloop_ops.reset_deadline();

    int resumed = 0;
    // Resuming needs autosave and is left out in netplay. The intro is skipped only when nothing
    // was resumed, as a resumed game is already past it.
    if (app_settings.autosave && !game_open_no_resume && !netplay_ops.active()) resumed = resume_point();
    if (!resumed) intro_skip();
    return 1;
}

void game_console_folder_update(void)
{
    uint8_t model = console_model;
    // The name is a string literal, so the pointer stays valid and is never freed.
    game_console_folder_name = game_console_folder_for(model, core_binding_ops.disc_loaded(),
                                                       core_binding_ops.boot_cartridge(), lib32x_ops.active());
    say("Console folder: %s (system_hw 0x%02X, disc loaded %d, cartridge boot 0x%02X)", game_console_folder_name, model,
        core_binding_ops.disc_loaded(), core_binding_ops.boot_cartridge());
}

// ---- game_close ---------------------------------------------------------------------

void game_close(void)
{
    // Everything that needs the loaded game comes first: the resume point, the cheats and the
    // battery memory are saved before the cartridge is released, and the path and stem are emptied
    // only near the end because the steps before still use them.
    say("Game closed: %s", current_game_stem);
    debugger_ops.close_tool_windows();
    window_ops.storyware_close();
    runloop_ops.session_end();
    movie_ops.stop();
    vgm_log_ops.stop();
    platform_ops.keep_awake_release();
    // Done before netplay_ops.stop, so that active() still tells whether this session was a
    // netplay one. A discarded or skipped point is removed, a kept one is left alone, and
    // otherwise slot 10 is written anew.
    if (game_running && app_settings.autosave && !netplay_ops.active()) {
        if (resume_point_discard || resume_point_skip_once) state_slot_ops.remove(10);
        else if (!resume_point_keep) state_slot_ops.save(10);
    }
    resume_point_discard = 0;
    resume_point_skip_once = 0;
    resume_point_keep = 0;
    // A normal close is no sign of trouble, so the marker goes even if the game ran fewer than 120
    // frames.
    if (resume_marker_path[0]) {
        platform_ops.delete_file(resume_marker_path);
        resume_marker_path[0] = 0;
    }
    recorder_ops.stop();
    netplay_ops.stop();
    history_ops.game_closed();
    if (current_game_stem[0]) cheat_ops.save(current_game_stem);
    cheat_ops.close();
    // Has to come before release_cartridge, while the game is still loaded.
    if (game_running) battery_ops.save(1);
    state_slot_ops.save_name_forget();
    core_binding_ops.release_cartridge();
    lib32x_ops.close();
    core_binding_ops.audio_free();
    audio_output_ops.flush();
    if (unpack_temp_folder[0]) {
        // The image must let go of its files before the folder is deleted.
        core_binding_ops.disc_image_close();
        platform_ops.delete_tree(unpack_temp_folder);
        unpack_temp_folder[0] = 0;
    }
    game_running = 0;
    game_paused = 0;
    video_ops.clear_frame();
    video_ops.fullscreen_leave();
    state_slot_ops.undo_forget();
    input_ops.release_held();
    rewind_ops.reset();
    current_game_path[0] = 0;
    current_game_stem[0] = 0;
    game_identity_crc = 0;
    game_console_folder_name = "";
    game_forced_sample_rate = 0;
    window_ops.title_refresh();
    window_ops.menus_refresh();
    notice_ops.status_text("Open a game to start, or drop one on this window");
    history_ops.show(1);
}

void game_stop(void)
{
    input_ops.release_held();
    // Harmless without a game: held input is released and nothing else happens.
    if (!game_running) return;
    runloop_ops.log_statistics();
    if (game_on_drive()) archive_ops.log_drive_statistics();
    game_close();
}

int game_load_without_start(const char *path)
{
    // Loads the game into the core and sets its path, stem, console folder and cheats, but starts
    // no session: game_running stays 0, and no sound, battery memory or history is touched.
    // Refused while a game runs, since it would replace that game in the core.
    if (game_running || !path || !path[0]) return 0;
    input_ops.release_held();
    char loaded[GAME_PATH_MAX];
    int kind;
    if (archive_ops.unpack_all(path, loaded, sizeof loaded)) {
        kind = UNPACK_FOLDER;
    } else {
        kind = archive_ops.unpack_game(path, loaded, sizeof loaded);
        if (kind == UNPACK_FAILED) return 0;
        if (kind == UNPACK_AS_IS) std::snprintf(loaded, sizeof loaded, "%s", path);
    }
    core_binding_ops.ports_reset();
    int ok = core_binding_ops.load_game(loaded);
    // What was unpacked is removed at once, whether the load worked or not, because no game_close
    // is sure to follow.
    if (kind == UNPACK_TEMP_FILE) platform_ops.delete_file(loaded);
    if (kind == UNPACK_FOLDER) {
        core_binding_ops.disc_image_close();
        if (unpack_temp_folder[0]) platform_ops.delete_tree(unpack_temp_folder);
        unpack_temp_folder[0] = 0;
    }
    if (!ok) return 0;
    std::snprintf(current_game_path, sizeof current_game_path, "%s", path);
    game_stem_from_path(current_game_path, current_game_stem);
    game_console_folder_update();
    core_binding_ops.ports_fix_for_mega_drive();
    cheat_ops.load(current_game_stem);
    return 1;
}

int game_drop_cheat_file(const char *path)
{
    // 0 means this is not a cheat file. Any .cht file gives 1, even when nothing could be added,
    // because the user has then had a message about it.
    if (!path || !ends_with_nocase(path, ".cht")) return 0;
    if (!game_running) {
        notice_ops.status_message("Open a game first, then drop the file on it");
        return 1;
    }
    int added = cheat_ops.import_file(path);
    // Tested ahead of the general "below 0" case so that a binary file gets its own message.
    if (added == CHEAT_IMPORT_NOT_TEXT) {
        notice_ops.notify("That file is not a cheat list: it holds binary data, not text");
    } else if (added < 0) {
        notice_ops.notify("Could not read that cheat file");
    } else if (added == 0) {
        notice_ops.notify("No cheats found in that file");
    } else {
        // Saved only when something was added, so a bad file never causes the game's list to be
        // rewritten.
        cheat_ops.save(current_game_stem);
        char text[64];
        std::snprintf(text, sizeof text, "%d cheat%s added", added, added == 1 ? "" : "s");
        notice_ops.notify(text);
    }
    return 1;
}

int game_is_running(void) { return game_running; }
uint32_t game_identity(void) { return game_identity_crc; }
int game_identity_known(void) { return game_identity_crc != 0; }
const char *game_path(void) { return current_game_path; }
const char *game_stem(void) { return current_game_stem; }
const char *game_name(void) { return current_game_stem; }
const char *game_console_folder(void) { return game_console_folder_name; }
// The path is empty when no game is open, so this gives 0 then.
int game_on_drive(void) { return is_drive_path(current_game_path); }
const char *game_unpack_folder(void) { return unpack_temp_folder; }
// Only drops the name and deletes nothing; game_close will then leave the folder on disk, so
// whoever calls this takes over its removal.
void game_unpack_folder_forget(void) { unpack_temp_folder[0] = 0; }
