// Opening and closing games. Every step of another module goes through
// game_session_hooks, so the order of the steps and the messages are the same on
// every host and can be checked with fakes.
#include "game_session.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "core/host.h"
#include "file_layer.h"
#include "settings_file.h"

// Opens a game from a file, an archive, a patched copy or an optical drive, and closes it again.
// game_open does its path checks and the archive question while the old game still runs, so a
// missing file or a cancelled pick leaves that game alone. Then it closes the old game, unpacks,
// loads, and picks the main core or the 32X library. Success sets up the session, and failure
// removes what was unpacked and tells the user. game_close saves first, releases the machine after
// that, and empties the shared path and state variables last. The resume marker links one run of
// the program to the next.
int32_t game_running;
int game_paused;
char current_game_path[GAME_PATH_MAX];
char current_game_stem[GAME_STEM_MAX];
const char *game_console_folder_name = "";
// 0 means no rate is forced. It is set to 44100 just before a 32X disc or sheet is loaded, and
// goes back to 0 when that load fails or the game closes.
int game_forced_sample_rate;
// A non-empty name means the folder is still on disk and has to be deleted when the game closes.
char unpack_temp_folder[260];
// Good for one open: game_open loads this file in place of the given one, deletes it and empties
// the name.
char patched_game_path[GAME_PATH_MAX];
char archive_pick_path[GAME_PATH_MAX];
char archive_pick_name[GAME_PATH_MAX];
// Filled while loading and shown after the "Running" status is set.
char open_notice[GAME_PATH_MAX];
// Non-empty while the marker file of a fresh resume is on disk and waits to be deleted.
char resume_marker_path[GAME_PATH_MAX];
int open_as_32x_disc;
int open_without_history;
// This flag and resume_point_skip_once make the next game_close delete slot 10 instead of saving
// to it. The close clears both.
int resume_point_discard;
// Holds back the intro skip as well as the resume.
int game_open_no_resume;
int resume_point_skip_once;

static const char LIB32X_ABSENT[] = "The 32X core library is not available.";

// ---- Defaults: what the session sees while a module is absent ----------------

static int no_path(const char *) { return 0; }
// The answer 0 is not yes, so with no window bound report_missing removes nothing from the lists.
static int box_no(const char *, int) { return 0; }
static void text_none(const char *) {}
static int write_none(const char *, const void *, int) { return 0; }
static int zero(void) { return 0; }
static void nothing(void) {}
static void nothing_i(int) {}
static const char *no_system(const char *) { return nullptr; }
static uint32_t never_played(const char *) { return 0; }
static int list_none(const char *, ArchiveListing *) { return 0; }
static int pick_none(const char *, char *, int) { return 0; }
static int unpack_all_none(const char *, char *, int) { return 0; }
// With no unpacker bound the given path itself is loaded.
static int unpack_as_is(const char *, char *, int) { return UNPACK_AS_IS; }
static int one(void) { return 1; }
static int lib32x_absent(const char *, char *error, int size)
{
    if (error && size > 0) std::snprintf(error, (size_t)size, "%s", LIB32X_ABSENT);
    return 0;
}
static int audio_init_none(int) { return 0; }
static int slot_none(int) { return 0; }
static int no_resume_file(char *, int) { return 0; }
static int ask_fresh(int *) { return 0; }
// 0 is neither "always" (1) nor "never" (2), so resume_point goes on to ask.
static int resume_ask(void) { return 0; }
static int intro_off(void) { return 0; }
static double sixty(void) { return 60.0; }
static int cart_any(const char *) { return 1; }
static uint32_t tick_none(void) { return 0; }
static int cue_none(const char *, char *, int) { return 0; }
static uint8_t model_none(void) { return 0x80; }
static uint8_t region_usa(void) { return 0x80; }
static const char *bios_folder_none(void) { return "BIOS"; }

// Constant-initialised, so bindings set at start-up are never overwritten.
static constexpr GameSessionHooks hook_defaults(void)
{
    GameSessionHooks h{};
    h.path_kind = no_path;
    h.message_box = box_no;
    h.status_text = text_none;
    h.delete_file = text_none;
    h.write_file = write_none;
    h.delete_tree = text_none;
    h.shift_held = zero;
    h.ctrl_held = zero;
    h.system_name_of_file = no_system;
    h.is_cartridge_file = cart_any;
    h.history_last_played = never_played;
    h.history_remove = text_none;
    h.history_touch = text_none;
    h.history_on_game_closed = nothing;
    h.refilter_game_list = nothing;
    h.browser_show = nothing_i;
    h.archive_list = list_none;
    h.pick_game_in_archive = pick_none;
    h.archive_unpack_all = unpack_all_none;
    h.archive_unpack_game = unpack_as_is;
    h.drive_path_available = no_path;
    h.drive_audio_readable = one;
    h.disc_image_close = nothing;
    h.load_game = no_path;
    h.set_source_path = text_none;
    h.disc_loaded = zero;
    h.is_32x_header = zero;
    h.lib32x_load_game = lib32x_absent;
    h.lib32x_active = zero;
    h.lib32x_sample_rate = zero;
    h.lib32x_close = nothing;
    h.audio_init = audio_init_none;
    h.system_init = nothing;
    h.system_reset = nothing;
    h.core_audio_free = nothing;
    h.release_cartridge = nothing;
    h.battery_load = nothing;
    h.battery_save = nothing_i;
    h.rewind_reset = nothing;
    h.audio_output_reconfigure = nothing;
    h.audio_flush = nothing;
    h.video_clear_frame = nothing;
    h.cheats_load = text_none;
    h.cheats_save = text_none;
    h.cheats_count = zero;
    h.recent_files_push = text_none;
    h.recent_files_changed = nothing;
    h.settings_save = nothing;
    h.menus_refresh = nothing;
    h.notify = text_none;
    h.log_line = text_none;
    h.netplay_active = zero;
    h.netplay_stop = nothing;
    h.recording_stop = nothing;
    h.movie_stop = nothing;
    h.vgm_log_stop = nothing;
    h.tool_windows_close = nothing;
    h.fullscreen_after_open = nothing;
    h.fullscreen_leave = nothing;
    h.keep_awake_release = nothing;
    h.release_held_inputs = nothing;
    h.runloop_session_start = nothing;
    h.runloop_session_end = nothing;
    h.log_session_statistics = nothing;
    h.log_drive_statistics = nothing;
    h.resume_point_path = no_resume_file;
    h.state_slot_save = slot_none;
    h.state_slot_load = slot_none;
    h.state_slot_delete = nothing_i;
    h.ask_resume = ask_fresh;
    h.auto_resume = zero;
    h.resume_on_launch = resume_ask;
    h.set_resume_on_launch = nothing_i;
    h.skip_intro_choice = intro_off;
    h.log_enabled = zero;
    h.set_intro_skip_frames = nothing_i;
    h.frame_rate = sixty;
    h.console_model = model_none;
    h.region_bits = region_usa;
    h.ports_reset = nothing;
    h.ports_fix_for_mega_drive = nothing;
    h.region_applies = zero;
    h.region_apply = nothing;
    h.border_apply = nothing;
    h.log_open_lines = nothing;
    h.bios_exists = no_path;
    h.bios_folder = bios_folder_none;
    h.boot_cartridge = zero;
    h.tick_ms = tick_none;
    h.cue_first_file = cue_none;
    h.runloop_reset_deadline = nothing;
    h.audio_queued = zero;
    h.undo_forget = nothing;
    return h;
}

GameSessionHooks game_session_hooks = hook_defaults();

void game_session_hooks_reset(void) { game_session_hooks = hook_defaults(); }

// ---- Small helpers -------------------------------------------------------------

static void say(const char *format, ...)
{
    char line[1200];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    game_session_hooks.log_line(line);
}

static void box(const char *format, ...)
{
    char text[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    game_session_hooks.message_box(text, GAME_BOX_WARNING);
}

// Returns a pointer into path that includes the dot, or "" when there is none. A dot in a folder
// name does not count: "C:\a.b\game" gives "", and "game.tar.gz" gives ".gz". Both kinds of slash
// end a folder name.
static const char *extension_of(const char *path)
{
    const char *dot = std::strrchr(path, '.');
    const char *slash = std::strrchr(path, '\\');
    const char *fwd = std::strrchr(path, '/');
    if (fwd > slash) slash = fwd;
    if (!dot || (slash && dot < slash)) return "";
    return dot;
}

// Compares without regard to case, so "GAME.CUE" ends with ".cue".
static int ends_with(const char *s, const char *tail)
{
    size_t n = std::strlen(s), t = std::strlen(tail);
    return n >= t && strcasecmp(s + n - t, tail) == 0;
}

// Drive paths start with these six characters, which game_open steps over when it names the disc
// in its message.
static int is_drive_path(const char *path) { return strncasecmp(path, "disc:\\", 6) == 0; }

int is_disc_image_name(const char *name)
{
    return ends_with(name, ".cue") || ends_with(name, ".chd") || ends_with(name, ".iso");
}

// "C:\roms\Game.v2.md" gives "Game.v2": the folder and the last extension go. The caller's buffer
// must hold GAME_STEM_MAX bytes. A name that starts with its only dot gives an empty stem.
void game_stem_from_path(const char *path, char *out)
{
    const char *start = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/') start = p + 1;
    const char *dot = std::strrchr(start, '.');
    size_t n = dot ? (size_t)(dot - start) : std::strlen(start);
    // The cut leaves one byte for the closing zero.
    if (n >= GAME_STEM_MAX) {
        n = GAME_STEM_MAX - 1;
        // Back over continuation bytes so no character is split.
        while (n > 0 && ((unsigned char)start[n] & 0xC0) == 0x80) n--;
    }
    std::memcpy(out, start, n);
    out[n] = 0;
}

// The order of the tests matters. 0x84 and 0x82 also pass the mask further down (0x84 & 0x81 is
// 0x80), so they have to be answered first or both would land in "MegaDrive". The 32X comes before
// them all because its games are told by the library and not by the model. The results are string
// literals, so the caller may keep the pointer.
const char *game_console_folder_for(uint8_t model, int disc_loaded, int boot_cartridge, int lib32x)
{
    if (lib32x) return "32X";
    if (model == 0x84) return !disc_loaded && boot_cartridge ? "MegaDrive" : "MegaCD";
    if (model == 0x82) return "Pico";
    if ((model & 0x81) == 0x80) return "MegaDrive";
    if (model == 0x40 || model == 0x41) return "GameGear";
    if (model == 0x20 || model == 0x21 || model == 0x10) return "MasterSystem";
    if (model >= 0x01 && model <= 0x03) return "SG1000";
    return "Other";
}

// Setting 1 gives 5 seconds and 6 gives 30. Larger values wrap, so 7 gives 5 again and the index
// stays inside the table.
int game_intro_skip_seconds(int setting)
{
    static const int seconds[6] = {5, 10, 15, 20, 25, 30};
    if (setting <= 0) return 0;
    return seconds[(setting - 1) % 6];
}

// ---- Region order -----------------------------------------------------------------

int region_order_choose(const char *header_region, int order, RegionChoice *choice)
{
    // Region bits in the order the user prefers them: 4 stands for USA, 8 for Europe, 1 for Japan.
    // With the header "JUE" and order 2 the set is 1 | 4 | 8 = 13, the expected region is 0x80,
    // and a choice holding 0x80 becomes 0xC0, because 8 is first in that row.
    static const uint8_t orders[6][3] = {{4, 8, 1}, {4, 1, 8}, {8, 4, 1}, {8, 1, 4}, {1, 4, 8}, {1, 8, 4}};
    if (order < 0 || order > 5) return 0;
    const char *r = header_region;
    int set = 0;
    uint8_t expected;
    // Whole words are tried before single letters. Read letter by letter, "EUR" would set both 8
    // and 4 and be taken for a USA game.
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
        // Up to four characters add their bits. U, J, K and E are regions, other hex digits give
        // their value ("4" is USA, "F" sets all bits), and a raw byte up to 15 counts as its
        // number. E is Europe here and not 14, because it is tested before the digits. A space
        // adds nothing.
        for (int i = 0; i < 4; i++) {
            char c = r[i];
            if (c >= 'a' && c <= 'z') c = (char)(c - 32);
            if (c == 'U') set |= 4;
            else if (c == 'J' || c == 'K') set |= 1;
            else if (c == 'E') set |= 8;
            else if (c >= '0' && c <= '9') set |= c - '0';
            else if (c >= 'A' && c <= 'F') set |= c - 'A' + 10;
            else if ((signed char)c <= 15) set |= (unsigned char)c & 0x0F;
            if (!c) break;  // the field ends here
        }
        // The region the header gives when no preference is applied: USA first, then Japan, then
        // Europe.
        if (set & 4) expected = 0x80;
        else if (set & 1) expected = 0x00;
        else if (set & 8) expected = 0xC0;
        else return 0;
    }
    // The choice must come in holding the expected region. If it holds another one, it was not
    // made from this header, and it is left as it is.
    if (choice->region_bits != expected || !(set & (1 | 4 | 8))) return 0;
    // Takes the first preferred region the game supports. The choice is written only when there is
    // one.
    for (int k = 0; k < 3; k++) {
        int r2 = orders[order][k];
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
    for (int i = 0; i < count; i++)
        if (recent[i][0] && strcasecmp(recent[i], path) == 0) return 1;
    return 0;
}

// Removes every recent entry equal to path; the others close up in order.
int recent_files_remove(char (*recent)[512], int count, const char *path)
{
    // Closes the gaps in place. out never passes i, so an entry is copied onto an earlier row and
    // not onto one still to be read. Removing A from A, B, A leaves B and two empty rows, and
    // returns 2. Rows that were already empty match no path.
    int out = 0, removed = 0;
    for (int i = 0; i < count; i++) {
        if (recent[i][0] && strcasecmp(recent[i], path) == 0) {
            removed++;
            continue;
        }
        if (out != i) std::memcpy(recent[out], recent[i], 512);
        out++;
    }
    for (int i = out; i < count; i++) recent[i][0] = 0;
    return removed;
}

// Borrowed from whoever owns the recent list; null means there is none. game_recent_count is its
// number of 512-byte rows.
char (*game_recent_files)[512];
int game_recent_count;

// A path in neither list gets a plain warning. One that is listed gets a question, and its entries
// go only after the answer 1. The settings are then saved so the entry does not come back at the
// next start.
static void report_missing(const char *path)
{
    GameSessionHooks &h = game_session_hooks;
    int recent = game_recent_files && in_recent(path, game_recent_files, game_recent_count);
    int history = h.history_last_played(path) != 0;
    char text[1400];
    if (!recent && !history) {
        std::snprintf(text, sizeof text, "Could not find:\n\n%s", path);
        h.message_box(text, GAME_BOX_WARNING);
        return;
    }
    const char *where = recent && history ? "recent files and the recently played list"
                        : recent           ? "recent files"
                                           : "recently played list";
    std::snprintf(text, sizeof text, "Could not find:\n\n%s\n\nRemove it from the %s?", path, where);
    if (h.message_box(text, GAME_BOX_YES_NO) != 1) return;
    if (recent) recent_files_remove(game_recent_files, game_recent_count, path);
    h.history_remove(path);
    h.recent_files_changed();
    h.settings_save();
    h.refilter_game_list();
}

// Replaces the extension of path (after the last separator) with ext; 0 when it
// does not fit or there is none.
static int with_extension(const char *path, const char *ext, char *out, size_t size)
{
    const char *dot = extension_of(path);
    if (!*dot) return 0;
    size_t stem = (size_t)(dot - path);
    // The 1 is for the closing zero: "game" with ".cue" needs 4 + 4 + 1 = 9 bytes. When it does
    // not fit, out is left untouched.
    if (stem + std::strlen(ext) + 1 > size) return 0;
    std::memcpy(out, path, stem);
    std::strcpy(out + stem, ext);
    return 1;
}

// Returns 1 when game_open may go on, which includes a game that is not for the 32X at all. 0
// means the box has already been shown, so the caller must not show a second one.
static int lib32x_try_cartridge(const char *path)
{
    GameSessionHooks &h = game_session_hooks;
    if (!h.is_32x_header() && strcasecmp(extension_of(path), ".32x") != 0) return 1;
    char error[512] = "";
    char sheet[GAME_PATH_MAX];
    // A sheet beside the ROM is tried first because it brings the extra audio. If it does not
    // start, the ROM is tried on its own.
    if (*extension_of(path) && with_extension(path, ".cue", sheet, sizeof sheet) && h.path_kind(sheet) == 1) {
        game_forced_sample_rate = 44100;
        if (h.lib32x_load_game(sheet, error, sizeof error)) {
            say("32X: started from its .cue sheet (32X+ audio): %s; the sound runs at 44100 Hz", sheet);
            return 1;
        }
        // Taken back so the ROM on its own is not held to the sheet's rate.
        game_forced_sample_rate = 0;
        say("32X: the .cue sheet beside the game did not start (%s); the ROM is started on its own", error);
    }
    // Drops the sheet's error text, which would otherwise show up in the box if the second load
    // fails without a message.
    error[0] = 0;
    if (h.lib32x_load_game(path, error, sizeof error)) return 1;
    box("Could not start this 32X game.\n\n%s", error[0] ? error : "Kestrune could not start it.");
    return 0;
}

static int resume_marker_frames;

// Runs once a frame. The 120th frame after a resume, about 2 seconds at 60 frames a second, shows
// that the resumed game runs, so the marker goes. If the program ends before that, the marker
// stays behind for resume_point to find.
void game_session_frame_done(void)
{
    if (!resume_marker_path[0]) return;
    if (++resume_marker_frames < 120) return;
    game_session_hooks.delete_file(resume_marker_path);
    resume_marker_path[0] = 0;
}

// 1 when the game resumed from slot 10.
static int resume_point(void)
{
    GameSessionHooks &h = game_session_hooks;
    char slot[GAME_PATH_MAX];
    // Without a resume point for this game there is nothing to ask.
    if (!h.resume_point_path(slot, sizeof slot)) return 0;
    char marker[GAME_PATH_MAX + 16];
    // The marker lies beside the slot file, under its name with ".resuming" added, so each game
    // has its own.
    std::snprintf(marker, sizeof marker, "%s.resuming", slot);
    if (h.path_kind(marker) == 1) {
        // The program ended right after the last resume: the point may be what broke it.
        h.delete_file(marker);
        h.state_slot_delete(10);
        say("The resume point of this game was dropped: the program ended right after using it last time");
        h.notify("The saved resume point was dropped (the program ended right after using it last time)");
        return 0;
    }
    // 1 always resumes, 2 never does, and other values ask the user.
    int choice = h.resume_on_launch();
    int resume;
    if (choice == 1) resume = 1;
    else if (choice == 2) resume = 0;
    else {
        int never_again = 0;
        resume = h.ask_resume(&never_again) == 1;
        // The answer itself becomes the setting: yes is stored as 1 and no as 2, so the question
        // does not come back.
        if (never_again) {
            h.set_resume_on_launch(resume ? 1 : 2);
            h.settings_save();
        }
    }
    if (!resume) return 0;
    // The marker has to be on disk before the state is loaded, so an end during the load itself is
    // noticed at the next start. If it cannot be written, the resume goes on without one.
    if (std::strlen(marker) < sizeof resume_marker_path && h.write_file(marker, "1", 1))
        std::snprintf(resume_marker_path, sizeof resume_marker_path, "%s", marker);
    resume_marker_frames = 0;
    h.state_slot_load(10);
    return 1;
}

// The box of a failed open: a disc whose tracks are missing, a Mega CD game without
// its BIOS, or any other file that did not load.
static void report_failure(const char *opened, const char *loaded, int kind, int failed_disc)
{
    GameSessionHooks &h = game_session_hooks;
    // The load itself had reported success here, but no disc came of it, so the box explains the
    // sheet and not the file.
    if (failed_disc) {
        char addition[GAME_PATH_MAX + 80] = "";
        char first[GAME_PATH_MAX];
        if (h.cue_first_file(loaded, first, sizeof first)) {
            char beside[GAME_PATH_MAX + 16];
            const char *slash = std::strrchr(loaded, '\\');
            // Length of the folder with its backslash. For "D:\cd\game.cue" it is 6, and the first
            // file "a.bin" is looked for as "D:\cd\a.bin". Without a backslash it is 0 and the
            // bare name is used.
            size_t folder = slash ? (size_t)(slash - loaded) + 1 : 0;
            std::snprintf(beside, sizeof beside, "%.*s%s", (int)folder, loaded, first);
            int found = h.path_kind(beside) == 1;
            say("Disc sheet %s asks for the file '%s' (%s)", loaded, first, found ? "found" : "not found beside it");
            if (!found)
                std::snprintf(addition, sizeof addition,
                              "\n\nThe sheet asks for this file, which is not in the same folder:\n%s", first);
        }
        box("Could not read this disc:\n\n%s%s\n\nThe files its sheet names (the .bin, .wav or other track files) may "
            "be missing, or have other names. A game that is a ROM with a .cue beside it (MD+, MSU-MD) is started "
            "from its ROM, not from the .cue.",
            opened, addition);
        return;
    }
    // For an unpacked folder the extension comes from the file inside, since the opened path ends
    // in the archive's own extension.
    const char *ext = extension_of(kind == UNPACK_FOLDER ? loaded : opened);
    // The BIOS is named as the cause only when the machine was set to the Mega CD and the file
    // looks like a disc. Other failures get the general text at the end.
    if (h.console_model() == 0x84 && (!strcasecmp(ext, ".cue") || !strcasecmp(ext, ".chd") ||
                                      !strcasecmp(ext, ".iso") || !strcasecmp(ext, ".bin"))) {
        uint8_t region = h.region_bits();
        // The region decides the file: 0x80 needs the USA BIOS, 0xC0 the European one, anything
        // else the Japanese one.
        const char *bios = region == 0x80 ? "bios_CD_U.bin" : region == 0xC0 ? "bios_CD_E.bin" : "bios_CD_J.bin";
        const char *name = opened;
        for (const char *p = opened; *p; p++)
            if (*p == '\\' || *p == '/') name = p + 1;
        char bios_path[600];
        std::snprintf(bios_path, sizeof bios_path, "BIOS\\%s", bios);
        const char *state = h.bios_exists(bios_path) ? "not a valid Mega CD BIOS (it should be 128 KB)" : "missing";
        box("Could not start this Mega CD game:\n\n%s\n\nThe Mega CD BIOS for its region (%s) is %s.\n\nIt belongs in "
            "the BIOS folder:\n%s",
            name, bios, state, h.bios_folder());
        return;
    }
    box("Could not load:\n\n%s\n\nThe file may be missing, unreadable, or not a supported game file.", opened);
}

// ---- The 32X disc check ------------------------------------------------------------

// Looks for "MARS" and "SEGA 32X" in the first 16 MiB of a disc's data file; chunks
// overlap by 8 bytes so a word across a chunk border is seen.
int disc32x_scan(FILE *f, Disc32xScan *out)
{
    // One buffer of 1 MiB and 8 bytes is allocated at the first scan and kept for later ones.
    const size_t CHUNK = 1048576;
    static uint8_t *buffer;
    if (!buffer) buffer = new (std::nothrow) uint8_t[CHUNK + 8];
    if (!buffer) return 0;
    *out = Disc32xScan{};
    uint64_t bytes = 0;
    for (int first = 1;; first = 0) {
        size_t got = file_read(buffer, 1, CHUNK, f);
        bytes += got;
        // Each chunk after the first starts 8 bytes back, so those are taken off the total: two
        // full chunks make 2097144 bytes and not 2097152.
        if (!first) bytes = bytes >= 8 ? bytes - 8 : 0;
        // Stops 8 bytes before the end of what was read, so the longest comparison stays inside
        // it. A word that starts 3 bytes before the border is found at position 5 of the next
        // chunk. One that fills exactly the last 8 bytes is counted twice, which changes the
        // logged counts but not the result.
        for (size_t i = 0; got >= 8 && i + 8 <= got; i++) {
            const uint8_t *p = buffer + i;
            if (!std::memcmp(p, "MARS", 4)) out->mars++;
            if (!std::memcmp(p, "SEGA 32X", 8)) out->sega32x++;
            if (p[0] == 0x00 && p[1] == 0xA1 && p[2] == 0x30 && p[3] == 0xEC) out->address++;
        }
        // Both words settle the question, so the rest is not read. The address count is for the
        // log and does not decide.
        if (out->mars && out->sega32x) break;
        // A short read is the end of the file. Because of the overlap 16 full chunks make 16777096
        // bytes, still under the limit, so a long disc is read in 17.
        if (got < CHUNK || bytes > 16777215) break;
        if (file_seek(f, -8, SEEK_CUR) != 0) break;
    }
    out->bytes = bytes;
    return out->mars > 0 && out->sega32x > 0;
}

// 1: the disc needs the 32X; 0 plain; -1 not checked (start plainly, not listed).
static int disc_needs_32x(const char *path)
{
    GameSessionHooks &h = game_session_hooks;
    // The header alone can settle it, without reading through the data.
    if (h.is_32x_header()) {
        say("Mega CD + 32X: the header of the disc says SEGA 32X");
        say("Mega CD + 32X: this disc needs the 32X: it is started in Kestrune");
        return 1;
    }
    int drive = is_drive_path(path);
    if (drive) h.status_text("Checking the disc...");
    uint32_t start = h.tick_ms();
    char data[GAME_PATH_MAX + 16];
    const char *ext = extension_of(path);
    if (!strcasecmp(ext, ".cue")) {
        char first[GAME_PATH_MAX];
        const char *slash = std::strrchr(path, '\\');
        // The sheet names its data file without a folder, so the sheet's own folder is needed to
        // build the path.
        if (!h.cue_first_file(path, first, sizeof first) || !slash) return -1;
        size_t folder = (size_t)(slash - path) + 1;
        if (folder + std::strlen(first) > 509) return -1;
        std::memcpy(data, path, folder);
        std::strcpy(data + folder, first);
        // A file on disk is checked first. For a drive path the open below decides.
        if (!drive && h.path_kind(data) != 1) return -1;
    } else if (!strcasecmp(ext, ".iso") || !strcasecmp(ext, ".bin")) {
        std::snprintf(data, sizeof data, "%s", path);
    } else {
        // Other kinds, .chd among them, cannot be searched as plain data.
        return -1;
    }
    FILE *f = file_open(data, "rb");
    if (!f) return -1;
    Disc32xScan scan;
    int found = disc32x_scan(f, &scan);
    file_close(f);
    say("Disc 32X check (first %lu KB of %s, %lu ms): \"MARS\" %ld times, the address $A130EC %ld times, \"SEGA 32X\" "
        "%ld times: %s",
        (unsigned long)(scan.bytes / 1024), data, (unsigned long)(h.tick_ms() - start), scan.mars, scan.address,
        scan.sega32x, found ? "looks like a 32X disc" : "does not look like a 32X disc");
    if (found) say("Mega CD + 32X: this disc needs the 32X: it is started in Kestrune");
    return found;
}

// ---- game_open -----------------------------------------------------------------------

enum OpenRoute { ROUTE_PLAIN, ROUTE_32X_DISC, ROUTE_FAILED, ROUTE_FAILED_SHOWN };

// The rate is forced before the load and dropped if it fails. The disc joins the 32X list only
// after a real start, so a disc that failed is not tied to the 32X, and one that worked skips the
// scan next time.
static int start_32x_disc(const char *path)
{
    GameSessionHooks &h = game_session_hooks;
    game_forced_sample_rate = 44100;
    char error[512] = "";
    if (h.lib32x_load_game(path, error, sizeof error)) {
        say("Mega CD + 32X: started in Kestrune from %s", path);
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
    GameSessionHooks &h = game_session_hooks;
    int as32x;
    // Shift is the user's way to undo a wrong guess: the disc leaves the 32X list and joins the
    // plain one, so later opens without Shift stay plain too.
    if (h.shift_held()) {
        if (disc32x_list_contains(path)) {
            disc32x_list_remove(path);
            say("Mega CD + 32X: %s is no longer started as a 32X disc", path);
            h.notify("This disc is no longer started with the 32X");
        }
        disc_plain_list_add(path);
        as32x = 0;
    } else if (disc32x_list_contains(path) || (is_drive_path(path) && h.ctrl_held())) {
        as32x = 1;
    } else if (disc_plain_list_contains(path)) {
        as32x = 0;
    } else {
        // Reached only for a disc in neither list. A plain result is remembered to spare the scan
        // next time. A disc that could not be checked (-1) starts plainly but is not listed, so
        // the next open checks again.
        int check = disc_needs_32x(path);
        as32x = check == 1;
        if (check == 0) disc_plain_list_add(path);
    }
    // Comes last so it wins over the lists and over Shift, for this open.
    if (open_as_32x_disc) as32x = 1;
    return as32x ? ROUTE_32X_DISC : ROUTE_PLAIN;
}

// Notices of a loaded game (step 13 and the cue beside a cartridge).
static void collect_notices(const char *loaded, int kind)
{
    GameSessionHooks &h = game_session_hooks;
    h.set_source_path("");
    open_notice[0] = 0;
    if (is_drive_path(current_open_path()) && !h.drive_audio_readable())
        std::snprintf(open_notice, sizeof open_notice, "%s",
                      "The audio tracks of this disc cannot be read from this drive: the game plays without its CD music");
    // For cartridges only: a loaded disc has already read its own sheet.
    if (!h.lib32x_active() && !h.disc_loaded()) {
        char sheet[GAME_PATH_MAX];
        char first[GAME_PATH_MAX];
        // If the opened file is itself the .cue, the new name equals the old one and there is no
        // second file to check.
        if (with_extension(loaded, ".cue", sheet, 509) && strcasecmp(sheet, loaded) != 0 && h.path_kind(sheet) == 1 &&
            h.cue_first_file(sheet, first, sizeof first)) {
            char beside[GAME_PATH_MAX + 16];
            const char *slash = std::strrchr(sheet, '\\');
            size_t folder = slash ? (size_t)(slash - sheet) + 1 : 0;
            std::snprintf(beside, sizeof beside, "%.*s%s", (int)folder, sheet, first);
            if (h.path_kind(beside) != 1) {
                say("The sheet %s beside the game asks for the file '%s', which is not beside it: the music cannot play",
                    sheet, first);
                std::snprintf(open_notice, sizeof open_notice, "The .cue beside this game asks for a file that is missing: %s",
                              first);
            }
        }
    }
    // A single unpacked file is of no more use once the game is loaded. An unpacked folder stays
    // until game_close.
    if (kind == UNPACK_TEMP_FILE) h.delete_file(loaded);
}

// A copy of its own, so opening the current game again works: game_close empties
// current_game_path, which may be the very text the caller passed in.
static char open_path[GAME_PATH_MAX];
const char *current_open_path(void) { return open_path; }

// 10 seconds at 60 frames a second become 600 frames to skip. Netplay is left out.
static void intro_skip(void)
{
    GameSessionHooks &h = game_session_hooks;
    int seconds = game_intro_skip_seconds(h.skip_intro_choice());
    if (!seconds || game_open_no_resume || h.netplay_active()) return;
    h.set_intro_skip_frames((int)(seconds * h.frame_rate()));
    h.notify("Skipping the intro (press a button to stop)");
}

// Returns 1 only when the game runs. 0 covers errors and a cancelled pick alike. Up to the
// unpacking a return of 0 leaves the running game as it was; after that the old game is gone.
int game_open(const char *path)
{
    GameSessionHooks &h = game_session_hooks;
    if (!path || !path[0]) return 0;
    h.release_held_inputs();
    std::snprintf(open_path, sizeof open_path, "%s", path);
    const char *p = open_path;
    int drive = is_drive_path(p);

    if (drive) {
        if (!h.drive_path_available(p)) {
            box("This disc was not found in an optical drive:\n\n%s\n\nInsert it and try File > Open Disc from Drive...",
                p + 6);
            return 0;
        }
    } else {
        if (h.path_kind(p) != 1) {
            report_missing(p);
            return 0;
        }
        // A file type the program does not know is refused without a box. A .gz is let through,
        // because its name does not tell what is inside.
        if (!h.system_name_of_file(p) && strcasecmp(extension_of(p), ".gz") != 0) return 0;
    }

    // A patched copy is loaded in place of the archive's content, so there is nothing to pick.
    if (!patched_game_path[0]) {
        archive_pick_path[0] = 0;
        const char *ext = extension_of(p);
        if (!strcasecmp(ext, ".7z") || !strcasecmp(ext, ".zip")) {
            ArchiveListing list = {};
            // An archive with one game needs no question, and one with a disc is unpacked whole
            // further down.
            if (h.archive_list(p, &list) && list.games > 1 && !list.has_disc) {
                char name[GAME_PATH_MAX] = "";
                if (!h.pick_game_in_archive(p, name, sizeof name)) {
                    say("Archive: %d games, none picked", list.games);
                    return 0;
                }
                std::snprintf(archive_pick_path, sizeof archive_pick_path, "%s", p);
                std::snprintf(archive_pick_name, sizeof archive_pick_name, "%s", name);
                say("Archive: %d games, picked '%s'", list.games, name);
            }
        }
    }

    // The statistics come before the close, which empties the path that game_on_drive reads.
    if (game_running) {
        h.log_session_statistics();
        if (game_on_drive()) h.log_drive_statistics();
        game_close();
    }

    char loaded[GAME_PATH_MAX];
    int kind;
    if (drive) {
        kind = UNPACK_AS_IS;
    } else if (h.archive_unpack_all(p, loaded, sizeof loaded)) {
        kind = UNPACK_FOLDER;
    } else {
        kind = h.archive_unpack_game(p, loaded, sizeof loaded);
        if (kind == UNPACK_FAILED) {
            box("Could not read the archive:\n\n%s", p);
            h.status_text("Loading failed");
            return 0;
        }
    }
    if (kind == UNPACK_AS_IS) std::snprintf(loaded, sizeof loaded, "%s", p);

    game_forced_sample_rate = 0;
    h.ports_reset();
    h.set_source_path(p);

    // Stays at failed unless a load below succeeds, so a refused load needs no branch of its own.
    int route = ROUTE_FAILED;
    int patched = 0;
    if (patched_game_path[0]) {
        char copy[GAME_PATH_MAX];
        std::snprintf(copy, sizeof copy, "%s", patched_game_path);
        int ok = h.load_game(copy);
        h.delete_file(copy);
        patched_game_path[0] = 0;
        patched = 1;
        if (ok) route = lib32x_try_cartridge(copy) ? ROUTE_PLAIN : ROUTE_FAILED_SHOWN;
    } else if (h.load_game(loaded)) {
        // Only a disc opened directly goes through the 32X lists. They remember discs by path, and
        // an unpacked disc lies in a temporary folder.
        if (h.console_model() == 0x84 && h.disc_loaded() && kind == UNPACK_AS_IS) {
            route = megacd_32x_route(p);
        } else if (open_as_32x_disc) {
            route = ROUTE_32X_DISC;
        } else {
            route = lib32x_try_cartridge(loaded) ? ROUTE_PLAIN : ROUTE_FAILED_SHOWN;
        }
        if (route == ROUTE_32X_DISC) route = start_32x_disc(p) ? ROUTE_PLAIN : ROUTE_FAILED_SHOWN;
    }

    // A sheet can be accepted although its tracks are missing. Then neither a disc nor the 32X
    // library is active, and the open counts as failed after all.
    int failed_disc = 0;
    if (route == ROUTE_PLAIN && !patched) {
        const char *ext = extension_of(loaded);
        if ((!strcasecmp(ext, ".cue") || !strcasecmp(ext, ".chd")) && !h.disc_loaded() && !h.lib32x_active()) {
            failed_disc = 1;
            route = ROUTE_FAILED;
        }
    }

    if (route != ROUTE_PLAIN) {
        h.set_source_path("");
        open_notice[0] = 0;
        if (kind == UNPACK_TEMP_FILE) h.delete_file(loaded);
        if (kind == UNPACK_FOLDER) {
            // The image is closed before its folder is deleted, as Windows does not delete files
            // that are held open.
            h.disc_image_close();
            if (unpack_temp_folder[0]) h.delete_tree(unpack_temp_folder);
            unpack_temp_folder[0] = 0;
        }
        // ROUTE_FAILED_SHOWN has had its box already.
        if (route == ROUTE_FAILED) report_failure(p, loaded, kind, failed_disc);
        h.status_text("Loading failed");
        return 0;
    }

    collect_notices(loaded, kind);

    // Session set-up.
    std::snprintf(current_game_path, sizeof current_game_path, "%s", p);
    game_stem_from_path(current_game_path, current_game_stem);
    game_console_folder_update();
    h.ports_fix_for_mega_drive();
    if (h.region_applies()) h.region_apply();
    // The library's own rate wins over a forced one. 0 leaves the rate to audio_init.
    int rate = h.lib32x_active() && h.lib32x_sample_rate() > 0 ? h.lib32x_sample_rate()
               : game_forced_sample_rate                        ? game_forced_sample_rate
                                                                : 0;
    // The battery RAM is filled after the machine is set up and before the reset, so the game
    // finds its save when it starts.
    h.audio_init(rate);
    h.system_init();
    h.battery_load();
    game_running = 1;
    game_paused = 0;
    h.browser_show(0);
    h.rewind_reset();
    h.audio_output_reconfigure();
    h.system_reset();
    h.border_apply();
    h.cheats_load(current_game_stem);
    h.video_clear_frame();
    h.log_open_lines();
    h.runloop_session_start();

    // Finishing.
    if (!open_without_history && !drive) {
        // Discs in a drive are left out, since the path says nothing once another disc is
        // inserted.
        h.recent_files_push(p);
        h.history_touch(p);
    }
    h.settings_save();
    h.recent_files_changed();
    h.menus_refresh();
    char status[200];
    std::snprintf(status, sizeof status, "Running %s", current_game_stem);
    h.status_text(status);
    if (open_notice[0]) {
        h.notify(open_notice);
        open_notice[0] = 0;
    }
    h.fullscreen_after_open();
    h.runloop_reset_deadline();

    int resumed = 0;
    // The intro is skipped only when no resume took place, because a resumed game is already past
    // it.
    if (h.auto_resume() && !game_open_no_resume && !h.netplay_active()) resumed = resume_point();
    if (!resumed) intro_skip();
    return 1;
}

void game_console_folder_update(void)
{
    GameSessionHooks &h = game_session_hooks;
    uint8_t model = h.console_model();
    game_console_folder_name =
        game_console_folder_for(model, h.disc_loaded(), h.boot_cartridge(), h.lib32x_active());
    say("Console folder: %s (system_hw 0x%02X, disc loaded %d, cartridge boot 0x%02X)", game_console_folder_name, model,
        h.disc_loaded(), h.boot_cartridge());
}

// ---- game_close ---------------------------------------------------------------------

void game_close(void)
{
    GameSessionHooks &h = game_session_hooks;
    say("Game closed: %s", current_game_stem);
    h.tool_windows_close();
    h.runloop_session_end();
    h.movie_stop();
    h.vgm_log_stop();
    h.keep_awake_release();
    // Done while the cartridge is still loaded, since the state comes from the live machine. A
    // game that was only loaded and not started has nothing to resume.
    if (game_running && h.auto_resume() && !h.netplay_active()) {
        if (resume_point_discard || resume_point_skip_once) h.state_slot_delete(10);
        else h.state_slot_save(10);
    }
    resume_point_discard = 0;
    resume_point_skip_once = 0;
    // A normal close is no sign of trouble, so the marker goes even if fewer than 120 frames have
    // run.
    if (resume_marker_path[0]) {
        h.delete_file(resume_marker_path);
        resume_marker_path[0] = 0;
    }
    h.recording_stop();
    h.netplay_stop();
    h.history_on_game_closed();
    // Does not ask for game_running, so cheats changed after game_load_without_start are saved
    // too.
    if (current_game_stem[0]) h.cheats_save(current_game_stem);
    // Must come before release_cartridge, while the battery RAM is still there to write.
    if (game_running) h.battery_save(1);
    h.release_cartridge();
    h.lib32x_close();
    h.core_audio_free();
    h.audio_flush();
    if (unpack_temp_folder[0]) {
        h.disc_image_close();
        h.delete_tree(unpack_temp_folder);
        unpack_temp_folder[0] = 0;
    }
    game_running = 0;
    game_paused = 0;
    h.video_clear_frame();
    h.fullscreen_leave();
    h.undo_forget();
    h.release_held_inputs();
    h.rewind_reset();
    // Emptied this late because the log line and the cheats above still need the stem.
    current_game_path[0] = 0;
    current_game_stem[0] = 0;
    game_console_folder_name = "";
    game_forced_sample_rate = 0;
    h.menus_refresh();
    h.status_text("Open a game to start, or drop one on this window");
    h.browser_show(1);
}

// Held inputs are let go even when no game runs. A game that was only loaded by
// game_load_without_start is not closed here.
void game_stop(void)
{
    GameSessionHooks &h = game_session_hooks;
    h.release_held_inputs();
    if (!game_running) return;
    h.log_session_statistics();
    if (game_on_drive()) h.log_drive_statistics();
    game_close();
}

// Loads a game's data, names and cheats but leaves game_running at 0: no sound, battery RAM or
// history is touched. It refuses while a game runs, because the load would replace that game's
// data.
int game_load_without_start(const char *path)
{
    GameSessionHooks &h = game_session_hooks;
    if (game_running || !path || !path[0]) return 0;
    h.release_held_inputs();
    char loaded[GAME_PATH_MAX];
    int kind;
    if (h.archive_unpack_all(path, loaded, sizeof loaded)) {
        kind = UNPACK_FOLDER;
    } else {
        kind = h.archive_unpack_game(path, loaded, sizeof loaded);
        if (kind == UNPACK_FAILED) return 0;
        if (kind == UNPACK_AS_IS) std::snprintf(loaded, sizeof loaded, "%s", path);
    }
    h.ports_reset();
    int ok = h.load_game(loaded);
    // Cleaned up before the result is looked at, so a failed load leaves no files behind either.
    // Unlike in game_open, the folder goes at once, as nothing will play from it.
    if (kind == UNPACK_TEMP_FILE) h.delete_file(loaded);
    if (kind == UNPACK_FOLDER) {
        h.disc_image_close();
        if (unpack_temp_folder[0]) h.delete_tree(unpack_temp_folder);
        unpack_temp_folder[0] = 0;
    }
    if (!ok) return 0;
    std::snprintf(current_game_path, sizeof current_game_path, "%s", path);
    game_stem_from_path(current_game_path, current_game_stem);
    game_console_folder_update();
    h.ports_fix_for_mega_drive();
    h.cheats_load(current_game_stem);
    return 1;
}

int game_is_running(void) { return game_running; }
const char *game_path(void) { return current_game_path; }
const char *game_stem(void) { return current_game_stem; }
const char *game_name(void) { return current_game_stem; }
const char *game_console_folder(void) { return game_console_folder_name; }
// True from the set-up until game_close empties the path.
int game_on_drive(void) { return is_drive_path(current_game_path); }
const char *game_unpack_folder(void) { return unpack_temp_folder; }
// Forgets the name without deleting the folder, so game_close leaves it on disk.
void game_unpack_folder_forget(void) { unpack_temp_folder[0] = 0; }
