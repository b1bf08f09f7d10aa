/*
 * Carries out the actions of the Cheats window and its Code Converter on cheat_list and words
 * their outcome, without touching a window. Actions that change the list generally clear the
 * message, check their arguments, ask cheats_netplay_refuses, and then return 1 for done or 0 for
 * nothing done. Where entries are moved or edited in place, cheats_remove_patches runs before and
 * cheats_rebuild after, so that no patch outlives the entry it came from. The window must look at
 * both the result and the message, since a successful call can still leave a hint.
 */
#include "cheats_window.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/app_settings.h"
#include "shell/battery_save.h"
#include "shell/game_session.h"
#include "machine.h"
#include "ops/cheat_ops.h"
#include "ops/lib32x_ops.h"
#include "ops/netplay_ops.h"
#include "base/paths.h"
#include "shell/state_slots.h"
#include "base/text_nocase.h"
#include "base/translation.h"

CheatsSort cheats_sort = {-1, 0};

namespace {

CheatList &L = cheat_list;

// The format is translated before it is filled in, so a translation must keep the same
// placeholders in the same order. Longer results are cut to CHEATS_MESSAGE.
void say(char message[CHEATS_MESSAGE], const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, CHEATS_MESSAGE, tr(format), args);
    va_end(args);
}

bool cheats_on(void) { return app_settings.cheats_enabled != 0; }

// Stops at the first difference or when both strings end together. Bytes are compared unsigned, so
// characters above 127 sort after plain letters instead of before them.
int compare_nocase(const char *a, const char *b)
{
    for (;; a++, b++) {
        char x = nocase_fold(*a), y = nocase_fold(*b);
        if (x != y || !x) return (unsigned char)x - (unsigned char)y;
    }
}

int compare_entries(const CheatEntry &a, const CheatEntry &b, int column)
{
    switch (column) {
    case CHEATS_COLUMN_NUMBER: return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    case CHEATS_COLUMN_CODE: return compare_nocase(a.code, b.code);
    case CHEATS_COLUMN_DESCRIPTION: return compare_nocase(a.description, b.description);
    // Status sorts by its English text: Active, then Code not valid, then Off. With no game
    // running all texts are equal and the order stays as it is.
    default: return compare_nocase(cheats_status_text(a), cheats_status_text(b));
    }
}

// The list's entries as the sort moves them: one spare entry.
CheatEntry moving;

// Tells whether anything is left once the code is normalized, which is stricter than blank_text:
// that one looks only for spaces and tabs. Null counts as empty in both.
bool code_is_empty(const char *code)
{
    char normal[CHEAT_CODE_SIZE];
    cheat_normalize_code(code ? code : "", normal);
    return !normal[0];
}

bool blank_text(const char *text)
{
    for (; text && *text; text++)
        if (*text != ' ' && *text != '\t') return false;
    return true;
}

}  // namespace

// The first obstacle wins, so an enabled cheat with an invalid code reads as not valid, not as
// Active.
const char *cheats_status_text(const CheatEntry &e)
{
    if (!game_running) return "Game not running";
    if (!cheats_on()) return "Cheats are off";
    if (!e.valid) return "Code not valid for this system";
    return e.enabled ? "Active" : "Off";
}

int cheats_active_count(void)
{
    if (!game_running || !cheats_on()) return 0;
    int n = 0;
    for (int i = 0; i < L.count; i++)
        if (L.entries[i].enabled && L.entries[i].valid) n++;
    return n;
}

void cheats_summary_text(char out[CHEATS_MESSAGE])
{
    int n = cheats_active_count();
    if (n == 0) say(out, "No cheats active");
    else say(out, n == 1 ? "%d cheat active" : "%d cheats active", n);
}

// The message is written only on refusal; otherwise the caller's text stays untouched.
int cheats_netplay_refuses(char message[CHEATS_MESSAGE])
{
    if (netplay_ops.state() == 0) return 0;
    say(message, "Not while netplay is on: the other player would not see it.");
    return 1;
}

// An insertion sort. Numbers 3, 1, 2 ascending: 1 is lifted out and 3 moves right, giving 1, 3, 2;
// then 2 is lifted out and 3 moves again, giving 1, 2, 3. Patches come out before any entry moves
// and are rebuilt for the new order.
void cheats_sort_list(int column, int descending)
{
    cheats_remove_patches();
    for (int i = 1; i < L.count; i++) {
        std::memcpy(&moving, &L.entries[i], sizeof moving);
        int j = i;
        // Equal entries keep their order, in either direction.
        while (j > 0) {
            int c = compare_entries(L.entries[j - 1], moving, column);
            if (descending ? c >= 0 : c <= 0) break;
            std::memcpy(&L.entries[j], &L.entries[j - 1], sizeof moving);
            j--;
        }
        if (j != i) std::memcpy(&L.entries[j], &moving, sizeof moving);
    }
    cheats_rebuild();
}

int cheats_sort_click(int column, char message[CHEATS_MESSAGE])
{
    message[0] = 0;
    if (column == CHEATS_COLUMN_CHECK || column < 0 || column > CHEATS_COLUMN_STATUS || L.count < 2) return 0;
    if (cheats_sort.column == column) {
        cheats_sort.descending = !cheats_sort.descending;
    } else {
        cheats_sort.column = column;
        cheats_sort.descending = 0;
    }
    cheats_sort_list(column, cheats_sort.descending);
    return 1;
}

int cheats_switch_all(char message[CHEATS_MESSAGE])
{
    message[0] = 0;
    if (!cheats_on() || L.count == 0) return 0;
    if (cheats_netplay_refuses(message)) return 0;
    // Invalid cheats count here too. On, off, on becomes all on; the next click finds all on and
    // turns them off.
    bool all_on = true;
    for (int i = 0; i < L.count; i++)
        if (!L.entries[i].enabled) all_on = false;
    cheats_remove_patches();
    for (int i = 0; i < L.count; i++) L.entries[i].enabled = all_on ? 0 : 1;
    cheats_rebuild();
    return 1;
}

int cheats_switch_one(int index, int on, char message[CHEATS_MESSAGE])
{
    message[0] = 0;
    if (!cheats_on() || index < 0 || index >= L.count) return 0;
    if (cheats_netplay_refuses(message)) return 0;
    cheats_set_enabled(index, on);
    return 1;
}

// A code the running game cannot use is still added and gives 1 together with a message, so a
// message alone does not mean failure.
int cheats_add_code(const char *code, const char *name, char message[CHEATS_MESSAGE])
{
    message[0] = 0;
    if (blank_text(code)) {
        say(message, "Type a code before adding it.");
        return 0;
    }
    if (cheats_netplay_refuses(message)) return 0;
    int at = cheats_add(code, name);
    if (at < 0) {
        // cheats_add gives a negative index for every failure, so the count is checked to tell a
        // full list from a rejected code.
        say(message, L.count >= CHEATS_MAX ? "The list is full." : "That code could not be added.");
        return 0;
    }
    if (game_running && !L.entries[at].valid) say(message, "Added, but that code is not valid for the running game.");
    return 1;
}

int cheats_save_code(int index, const char *code, const char *name, char message[CHEATS_MESSAGE])
{
    message[0] = 0;
    if (index < 0 || index >= L.count) {
        say(message, "Select a code to edit it.");
        return 0;
    }
    if (blank_text(code)) {
        say(message, "Type a code before saving it.");
        return 0;
    }
    // Tested before anything is changed, because the code is normalized straight into the entry
    // below and would otherwise leave it empty.
    if (code_is_empty(code)) {
        say(message, "That code could not be saved.");
        return 0;
    }
    if (cheats_netplay_refuses(message)) return 0;
    // The old code's patches have to come out before its text is overwritten. e.valid is read only
    // after cheats_rebuild has run over the new text.
    cheats_remove_patches();
    CheatEntry &e = L.entries[index];
    cheat_normalize_code(code, e.code);
    std::snprintf(e.description, sizeof e.description, "%s", name && *name ? name : "Unnamed");
    cheats_rebuild();
    cheats_save_current();
    if (game_running && !e.valid) say(message, "Saved, but that code is not valid for the running game.");
    return 1;
}

int cheats_remove_code(int index, char message[CHEATS_MESSAGE])
{
    message[0] = 0;
    if (index < 0 || index >= L.count) {
        say(message, "Select a code to remove it.");
        return 0;
    }
    if (cheats_netplay_refuses(message)) return 0;
    cheats_remove_at(index);
    return 1;
}

int cheats_remove_all(char message[CHEATS_MESSAGE])
{
    message[0] = 0;
    if (L.count == 0) return 0;
    if (cheats_netplay_refuses(message)) return 0;
    cheats_clear();
    cheats_rebuild();
    return 1;
}

int cheats_set_switched_on(int on, char message[CHEATS_MESSAGE])
{
    message[0] = 0;
    // Both sides are reduced to true or false, so any nonzero on matches a stored 1 and counts as
    // no change.
    if ((app_settings.cheats_enabled != 0) == (on != 0)) return 0;
    if (cheats_netplay_refuses(message)) return 0;
    app_settings.cheats_enabled = on ? 1 : 0;
    cheats_rebuild();
    return 1;
}

void cheats_loaded_text(int count, const char *file_name, char message[CHEATS_MESSAGE])
{
    // This code is tested ahead of the general count < 0, which could otherwise claim it with the
    // wrong text.
    if (count == CHEAT_IMPORT_NOT_TEXT) say(message, "That file is not a cheat list: it holds binary data, not text.");
    else if (count < 0) say(message, "Couldn't open that file.");
    else if (!file_name && count == 0) say(message, "No cheats found -- expected RetroArch's cheatN_code format.");
    else if (count == 0) say(message, "No cheats found in that file.");
    else if (!file_name) say(message, count == 1 ? "Loaded %d code from file." : "Loaded %d codes from file.", count);
    else say(message, count == 1 ? "Loaded %d code from %s." : "Loaded %d codes from %s.", count, file_name);
}

// "Space Race (Europe) [b]" is cut at the bracket to "Space Race " and then trimmed to "Space
// Race". A name that starts with a bracket gives an empty base.
void cheats_similar_base(const char *game_name, char out[CHEATS_FILE_NAME])
{
    std::snprintf(out, CHEATS_FILE_NAME, "%s", game_name ? game_name : "");
    char *cut = std::strpbrk(out, "([");
    if (cut) *cut = 0;
    size_t n = std::strlen(out);
    while (n > 0 && (out[n - 1] == ' ' || out[n - 1] == '\t')) out[--n] = 0;
}

int cheats_similar_files(const char *game_name, const char *own_file, const char *const *names, int count,
                         char out[][CHEATS_FILE_NAME], int max)
{
    char base[CHEATS_FILE_NAME];
    cheats_similar_base(game_name, base);
    size_t n = std::strlen(base);
    // An empty base would match every file name, so it finds nothing.
    if (n == 0) return 0;
    int found = 0;
    for (int i = 0; i < count && found < max && found < CHEATS_SIMILAR_MAX; i++) {
        const char *name = names[i];
        if (!name || std::strlen(name) >= CHEATS_FILE_NAME || !ends_with_nocase(name, ".cht")) continue;
        if (own_file && same_nocase(name, own_file)) continue;
        // With the base "Space Race", "space race 2.cht" matches and "Space.cht" does not.
        if (!same_nocase_n(name, base, n) || std::strlen(name) < n) continue;
        std::snprintf(out[found++], CHEATS_FILE_NAME, "%s", name);
    }
    return found;
}

namespace {

struct FolderNames {
    char (*names)[CHEATS_FILE_NAME];
    int count, max;
};
// The callback cannot stop the listing, so names beyond the limit are passed over. Names too long
// for a slot are skipped, not cut, since a cut name would open no file.
void collect_name(void *context, const char *name, int is_folder)
{
    FolderNames *f = (FolderNames *)context;
    if (is_folder || f->count >= f->max || std::strlen(name) >= CHEATS_FILE_NAME) return;
    std::snprintf(f->names[f->count++], CHEATS_FILE_NAME, "%s", name);
}

}  // namespace

// Splits the game's own cheat path at its last backslash: "C:\Cheats\Space Race.cht" gives the
// folder "C:\Cheats" and the own name "Space Race.cht", which is left out of the results. The name
// arrays are static and overwritten by each call, so calls must not overlap.
int cheats_find_similar_files(char folder[CHEATS_FILE_NAME], char out[][CHEATS_FILE_NAME], int max)
{
    char own[1024];
    asset_path("Cheats", ".cht", own, sizeof own);
    const char *slash = std::strrchr(own, '\\');
    if (!slash || slash - own >= CHEATS_FILE_NAME) {
        folder[0] = 0;
        return 0;
    }
    std::snprintf(folder, CHEATS_FILE_NAME, "%.*s", (int)(slash - own), own);
    // A folder of many files is read up to a bound; the list keeps 32.
    static char names[1024][CHEATS_FILE_NAME];
    FolderNames f{names, 0, 1024};
    if (!platform_list_folder(folder, collect_name, &f)) return 0;
    static const char *pointers[1024];
    for (int i = 0; i < f.count; i++) pointers[i] = names[i];
    return cheats_similar_files(game_name(), slash + 1, pointers, f.count, out, max);
}

int cheats_converter_convert(const char *text, CheatConverterRow rows[CHEAT_CONVERTER_ROWS],
                             char message[CHEATS_MESSAGE])
{
    message[0] = 0;
    if (!game_running) {
        say(message, "Open a game first: the code forms depend on the console.");
        return 0;
    }
    if (code_is_empty(text)) {
        say(message, "Type a code first.");
        return 0;
    }
    // The same text can convert differently by console, so the console model and whether the 32X
    // is active go in with it.
    int n = cheat_converter_rows(text, console_model, lib32x_ops.active() != 0, rows);
    if (n <= 0) {
        say(message, "That is not a valid code for this console.");
        return 0;
    }
    return n;
}

// Success leaves a message here as well, unlike cheats_add_code, so only the return value tells
// the outcome.
int cheats_converter_add(const char *text, char message[CHEATS_MESSAGE])
{
    message[0] = 0;
    if (cheats_netplay_refuses(message)) return 0;
    if (cheats_add(text, "Converted code") < 0) {
        say(message, "The code could not be added.");
        return 0;
    }
    say(message, "Added to the cheats list.");
    return 1;
}
