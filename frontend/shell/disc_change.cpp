/*
 * Swaps the Mega CD disc under a running game and starts games from an optical drive. The three
 * swap commands get a path from choose_disc, which takes either the drive's sheet or an image the
 * user picks, then hand it to the core or to the 32X library and report the outcome. Boxes,
 * dialogs and drive access go through the tables disc_change_host and disc_drive_calls, whose
 * first entries answer "no" until others are bound. drive_disc_list and its count outlive a scan,
 * so that a later menu choice can name an entry by index.
 */
#include "disc_change.h"

#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "core/host.h"
#include "base/file_layer.h"
#include "game_session.h"
#include "base/log.h"
#include "ops/lib32x_ops.h"
#include "ops/notice_ops.h"
#include "base/paths.h"

namespace {

// The answers 0 read as Cancel and as no file chosen, so an unbound command ends without changing
// the disc.
int no_box(const char *, int) { return 0; }
int no_file(const char *, const char *, const char *, int, char *, int) { return 0; }
int no_show(void) { return 0; }
void no_hide(int) {}
void no_wait(int) {}
void nothing(void) {}

// The Open dialog's file types: pairs of name and pattern ending with an empty name.
const char CHANGE_DISC_TYPES[] =
    "Mega CD / Sega CD\0*.cue;*.iso;*.chd\0Mega CD 32X / Sega CD 32X\0*.cue;*.iso;*.chd\0All Files\0*.*\0\0";
const char ASK_DISC[] = "This game is asking for a different disc.\n\nInsert the next disc and continue?";
const char BAD_IMAGE[] = "Could not read that disc image.";
const char BAD_DRIVE_DISC[] = "Could not read that disc.";

int no_list(DriveDiscEntry *, int) { return 0; }
int no_open(char) { return 0; }
int no_reread(void) { return 0; }
char no_letter(void) { return 0; }
const char *no_sheet(void) { return nullptr; }
int no_report(char *text, int size)
{
    if (text && size > 0) text[0] = 0;
    return 0;
}

}  // namespace

DiscDriveCalls disc_drive_calls = {no_list, no_open, no_reread, no_letter, no_sheet, no_report};

// Both conditions are needed: a game started from an image file still gets the Open dialog while
// the drive has a sheet.
static int is_drive_game(void)
{
    return disc_drive_calls.sheet_path() != nullptr && file_is_drive_path(current_game_path);
}

// Being constexpr, this lets the table be filled before any code runs at start-up, so an
// initializer in another source file already finds usable pointers.
static constexpr DiscChangeHost absent_disc_change_host(void)
{
    DiscChangeHost h = {};
    h.box = no_box;
    h.open_file = no_file;
    h.cursor_show = no_show;
    h.cursor_hide = no_hide;
    h.wait_cursor = no_wait;
    h.drive_list_changed = nothing;
    h.menus_refresh = nothing;
    return h;
}

DiscChangeHost disc_change_host = absent_disc_change_host();
DriveDiscEntry drive_disc_list[8];
int drive_disc_count;

// Success needs both the dialog's 1 and a path that is not empty; path is emptied first so that
// old text cannot pass for a choice.
static int pick_image(int preselect, char *path, int size)
{
    char folder[520] = "";
    open_dialog_start_folder(folder);
    path[0] = 0;
    return disc_change_host.open_file("Change Disc", CHANGE_DISC_TYPES, folder[0] ? folder : nullptr, preselect, path,
                                      size) == 1 &&
           path[0];
}

// The question, then the Open dialog; 1 with a path.
static int ask_for_image(int preselect, char *path, int size)
{
    if (disc_change_host.box(ASK_DISC, DISC_BOX_QUESTION) != 1) return 0;
    return pick_image(preselect, path, size);
}

// The next disc: the drive's own sheet after its prompt, or an image the user picks (ask:
// the question first); 0 when none was chosen. failure: the box's text if it fails to load.
static int choose_disc(bool ask, int preselect, char *path, int size, const char **failure)
{
    // For a disc in the drive the prompt comes up whatever ask says, as the user has to change the
    // disc by hand. The sheet is fetched only after it, when the new disc has been read.
    if (is_drive_game()) {
        if (!drive_disc_swap_prompt()) return 0;
        const char *sheet = disc_drive_calls.sheet_path();
        std::snprintf(path, (size_t)size, "%s", sheet ? sheet : "");
        *failure = BAD_DRIVE_DISC;
        return 1;
    }
    *failure = BAD_IMAGE;
    return ask ? ask_for_image(preselect, path, size) : pick_image(preselect, path, size);
}

void disc_change_on_request(void)
{
    if (!game_running || console_model != MODEL_MEGA_CD || !cd_drive_tray_open()) return;
    char path[520] = "";
    const char *failure = BAD_IMAGE;
    // The value returned here goes back to cursor_hide on every way out, and only after the last
    // box, so the pointer stays visible while the user needs it.
    int shown = disc_change_host.cursor_show();
    if (!choose_disc(true, 1, path, sizeof path, &failure)) {
        disc_change_host.cursor_hide(shown);
        return;
    }
    if (disc_image_swap(path)) notice_ops.status_message("Disc changed");
    else disc_change_host.box(failure, DISC_BOX_WARNING);
    disc_change_host.cursor_hide(shown);
}

void disc_change_command(void)
{
    if (!game_running || console_model != MODEL_MEGA_CD) return;
    // Type 2 of the dialog is the Mega CD 32X entry of CHANGE_DISC_TYPES, counted from 1.
    int in_library = lib32x_active();
    char path[520] = "";
    const char *failure = BAD_IMAGE;
    if (!choose_disc(false, in_library ? 2 : 1, path, sizeof path, &failure)) return;
    if (in_library) {
        char error[300] = "";
        // The library's own message is preferred; the general text stands in when it leaves error
        // empty.
        if (lib32x_ops.swap_disc(path, error, sizeof error)) notice_ops.notify("Disc changed");
        else disc_change_host.box(error[0] ? error : failure, DISC_BOX_WARNING);
        return;
    }
    if (!disc_image_swap(path)) {
        disc_change_host.box(failure, DISC_BOX_WARNING);
        return;
    }
    // Only the menu command makes this call. In disc_change_on_request the tray is already open
    // when the disc is swapped.
    cd_drive_disc_swapped();
    notice_ops.notify("Disc changed");
}

void disc_change_32x_prompt(void)
{
    char path[520] = "";
    const char *failure = BAD_IMAGE;
    int shown = disc_change_host.cursor_show();
    if (!choose_disc(true, 1, path, sizeof path, &failure)) {
        disc_change_host.cursor_hide(shown);
        return;
    }
    char error[300] = "";
    if (lib32x_ops.swap_disc(path, error, sizeof error)) notice_ops.notify("Disc changed");
    else disc_change_host.box(error[0] ? error : failure, DISC_BOX_WARNING);
    disc_change_host.cursor_hide(shown);
}

// Returns 1 only after a reread has found a disc. Each failed reread asks again, and Cancel in
// either box ends the loop with 0.
int drive_disc_swap_prompt(void)
{
    int shown = disc_change_host.cursor_show();
    char letter = disc_drive_calls.letter();
    if (!letter) letter = '?';
    char text[200];
    std::snprintf(text, sizeof text,
                  "This game is asking for a different disc.\n\nPut the next disc into drive %c: (use the drive's own "
                  "eject button) and press OK.",
                  letter);
    int ok = disc_change_host.box(text, DISC_BOX_QUESTION) == 1;
    while (ok && !disc_drive_calls.reread()) {
        std::snprintf(text, sizeof text, "No Sega CD disc was found in drive %c:.\n\nPut the disc in and try again?",
                      letter);
        ok = disc_change_host.box(text, DISC_BOX_RETRY) == 1;
    }
    disc_change_host.cursor_hide(shown);
    return ok;
}

// In a Windows menu a single '&' underlines the next letter, so a literal one has to be doubled.
void drive_disc_menu_text(const DriveDiscEntry &entry, char *out, int size)
{
    if (!out || size <= 0) return;
    int n = std::snprintf(out, (size_t)size, "%c: ", entry.letter);
    if (n < 0 || n >= size) return;
    // The bound on the array's size covers a title that fills it without a terminator.
    for (int i = 0; i < (int)sizeof entry.title && entry.title[i] && n < size - 1; i++) {
        if (entry.title[i] == '&') {
            // A doubled '&' goes in whole or not at all. "A&B" on drive C gives "C: A&&B" with
            // size 8, but with size 6 only "C: A", as two characters and the terminator no longer
            // fit.
            if (n >= size - 2) break;
            out[n++] = '&';
        }
        out[n++] = entry.title[i];
    }
    out[n] = 0;
}

// A negative index scans the drives and opens the disc if there is exactly one; with several it
// only asks the user to choose. An index of 0 or more picks from the last scan.
void game_open_drive_disc(int index)
{
    if (index < 0) {
        disc_change_host.wait_cursor(1);
        drive_disc_count = disc_drive_calls.list_sega_cds(drive_disc_list, 8);
        disc_change_host.wait_cursor(0);
        if (drive_disc_count <= 0) {
            drive_disc_count = 0;
            // Static to keep 8 KB off the stack. The text of an earlier call would still be there,
            // so it is emptied first.
            static char report[8192];
            report[0] = 0;
            disc_drive_calls.report_all(report, sizeof report);
            // Splits the report in place and logs each line by itself, dropping a "\r" before the
            // line break and skipping empty lines.
            for (char *line = report; *line;) {
                char *end = std::strchr(line, '\n');
                if (end) *end = 0;
                size_t n = std::strlen(line);
                if (n && line[n - 1] == '\r') line[n - 1] = 0;
                if (line[0]) log_printf("%s", line);
                if (!end) break;
                line = end + 1;
            }
            disc_change_host.box("No Sega CD disc was found in an optical drive.", DISC_BOX_INFO);
            return;
        }
        if (drive_disc_count > 1) {
            disc_change_host.drive_list_changed();
            disc_change_host.box("More than one Sega CD disc was found: open the File menu again and choose one "
                                 "from the list.",
                                 DISC_BOX_INFO);
            return;
        }
        index = 0;
    }
    // Catches an index that the last scan's list does not reach.
    if (index >= drive_disc_count) return;
    if (!disc_drive_calls.open(drive_disc_list[index].letter)) {
        disc_change_host.box("The disc could not be opened.", DISC_BOX_WARNING);
        disc_change_host.drive_list_changed();
        return;
    }
    const char *sheet = disc_drive_calls.sheet_path();
    char path[520];
    std::snprintf(path, sizeof path, "%s", sheet ? sheet : "");
    game_open(path);
}
