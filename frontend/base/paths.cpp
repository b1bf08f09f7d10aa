// The base folder, path_resolve with the folder overrides, and the path helpers.
#include "paths.h"

// Paths and texts are cut to their buffers on purpose.
#pragma GCC diagnostic ignored "-Wformat-truncation"

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <mutex>

#include "app_settings.h"
#include "file_layer.h"
#include "notify.h"
#include "text_nocase.h"
#include "data_folders.h"


// Maps folder-relative names to full paths and builds the program's save, recording and dialog
// paths on top of that. The first resolve call runs ensure_base, which fills program_folder,
// base_folder and base_is_local_app_data under base_lock; later calls find base_chosen set and use
// the same values. Helpers that keep a resolved path copy it into a buffer of their own, because
// the thread's result buffers are reused. Facts about the running game come through the path_host
// hooks, read by way of hook_text. Folder creation, tests and deletion go to the platform_
// functions.
char program_folder[512];
char base_folder[512];
int base_is_local_app_data;

namespace {

bool base_chosen;
std::mutex base_lock;

// resolve uses one index for both data_folder_names and app_settings.directories, so the two must
// have the same length and order.
static_assert(DATA_FOLDER_COUNT == SETTINGS_DIRECTORY_COUNT, "the folders [directories] can move");

// Shipped beside the program; looked for there when the base is elsewhere.
const char *const resource_folders[] = {
    "BIOS", "Languages", "Plugins", "Shaders", "Images\\Bezels", "Images\\Pico-Storyware",
};

// A null text gives an empty string, and a text that is too long is cut; out always ends with a
// NUL.
void copy_text(char *out, size_t size, const char *text) { std::snprintf(out, size, "%s", text ? text : ""); }

// The caller must hold base_lock. The program folder is set first, so each early return leaves it
// as the base, even when neither place can be written.
void choose_base_locked(const char *program)
{
    copy_text(base_folder, sizeof(base_folder), program);
    base_is_local_app_data = 0;
    if (platform_write_test(program)) return;
    char local[512];
    // The limit leaves room for the appended folder name: 491 characters plus the 8 of "\Vantrel"
    // make 499, which fits candidate uncut.
    if (!platform_local_app_data(local, sizeof(local)) || std::strlen(local) > 491) return;
    char candidate[512];
    std::snprintf(candidate, sizeof(candidate), "%s\\Vantrel", local);
    platform_make_folder(candidate);
    if (!platform_write_test(candidate)) return;
    copy_text(base_folder, sizeof(base_folder), candidate);
    base_is_local_app_data = 1;
}

// Chooses once and then returns early until base_folder_reset clears base_chosen. The lock makes
// threads that arrive during the first choice wait for its result.
void ensure_base(void)
{
    std::lock_guard<std::mutex> hold(base_lock);
    if (base_chosen) return;
    char module[512];
    // Without a known program folder the current directory "." stands in, so the later joins still
    // give a usable relative path.
    if (platform_program_folder(module, sizeof(module))) copy_text(program_folder, sizeof(program_folder), module);
    else copy_text(program_folder, sizeof(program_folder), ".");
    choose_base_locked(program_folder);
    base_chosen = true;
}

}  // namespace

void base_folder_choose(void) { ensure_base(); }

void base_folder_reset(void)
{
    std::lock_guard<std::mutex> hold(base_lock);
    base_chosen = false;
    program_folder[0] = 0;
    base_folder[0] = 0;
    base_is_local_app_data = 0;
}

// Setting base_chosen here keeps the next ensure_base from replacing the given folder with the
// real one.
void base_folder_choose_for(const char *program)
{
    std::lock_guard<std::mutex> hold(base_lock);
    copy_text(program_folder, sizeof(program_folder), program);
    choose_base_locked(program_folder);
    base_chosen = true;
}

namespace {

// path_resolve, with or without the [directories] overrides.
const char *resolve(const char *name, bool overrides)
{
    // Four results per thread, used in turn, so other threads never overwrite them.
    static thread_local char results[4][512];
    static thread_local int next;
    char *out = results[next];
    // The mask wraps the index: after slot 3, (3 + 1) & 3 gives 0.
    next = (next + 1) & 3;

    ensure_base();
    if (!name) name = "";

    // Splits off the first path component: "Saves\MegaCD" gives first = 5 and rest = "\MegaCD". A
    // name without a backslash is all first component and rest is empty.
    const char *slash = std::strchr(name, '\\');
    size_t first = slash ? (size_t)(slash - name) : std::strlen(name);
    const char *rest = name + first;
    for (int i = 0; overrides && i < SETTINGS_DIRECTORY_COUNT; i++) {
        const char *folder = data_folder_names[i];
        const char *override_path = app_settings.directories[i];
        // The lengths must match as well, so "Save" does not take the override of "Saves". An
        // empty override counts as none.
        if (std::strlen(folder) != first || !same_nocase_n(folder, name, first) || !override_path[0]) continue;
        // A drive letter or a leading "\\" marks a full path, used as it stands; other overrides
        // are placed under the base. "D:\S" for "Saves\MegaCD" gives "D:\S\MegaCD", while "S"
        // gives base_folder\S\MegaCD.
        if (override_path[1] == ':' || (override_path[0] == '\\' && override_path[1] == '\\'))
            std::snprintf(out, 512, "%s%s", override_path, rest);
        else std::snprintf(out, 512, "%s\\%s%s", base_folder, override_path, rest);
        return out;
    }

    // Shipped files stay in the program folder when the base has moved away from it. A name found
    // there wins; otherwise the path under the base is returned, so new files land where writing
    // works.
    if (base_is_local_app_data) {
        for (const char *folder : resource_folders) {
            size_t n = std::strlen(folder);
            // The entry must end at a component boundary: "BIOS" and "BIOS\x" match, "BIOSX" does
            // not. Entries such as "Images\Bezels" span two components, so the split made above
            // cannot be used here.
            if (!same_nocase_n(folder, name, n) || (name[n] != 0 && name[n] != '\\')) continue;
            std::snprintf(out, 512, "%s\\%s", program_folder, name);
            if (platform_file_exists(out)) return out;
            break;
        }
    }
    std::snprintf(out, 512, "%s\\%s", base_folder, name);
    return out;
}

}  // namespace

const char *path_resolve(const char *name) { return resolve(name, true); }

// An index out of range leaves out empty. The shipped-folder lookup in resolve still applies, so
// the answer can lie in the program folder.
void folder_default_path(int folder, char out[512])
{
    out[0] = 0;
    // The overrides are skipped, not cleared: other threads resolve paths meanwhile.
    if (folder >= 0 && folder < SETTINGS_DIRECTORY_COUNT)
        copy_text(out, 512, resolve(data_folder_names[folder], false));
}

// The translated format must take the same arguments in the same order as the original. Formatting
// goes to a local text first, so an argument may point into out; that text holds at most 1024
// characters, whatever size is.
char *format_to_buffer(char *out, int size, const char *format, ...)
{
    if (!out || size <= 0) return out;
    char text[1025];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), notify_host.translate ? notify_host.translate(format) : format, args);
    va_end(args);
    std::snprintf(out, (size_t)size, "%s", text);
    return out;
}

namespace {

const char *no_game_text(void) { return ""; }

// Turns an unset hook or a null answer into "", so callers can test the first character directly.
const char *hook_text(const char *(*hook)(void))
{
    const char *text = hook ? hook() : "";
    return text ? text : "";
}

const char *current_game_path(void) { return hook_text(path_host.game_path); }
const char *current_game_stem(void) { return hook_text(path_host.game_stem); }
const char *game_console_folder(void) { return hook_text(path_host.console_folder); }

// Being constexpr, it lets path_host be filled before any run-time initialisation, so the hooks
// are callable from the start.
constexpr PathHost absent_path_host(void)
{
    PathHost h = {};
    h.game_path = no_game_text;
    h.game_stem = no_game_text;
    h.console_folder = no_game_text;
    return h;
}

}  // namespace

PathHost path_host = absent_path_host();

// For game "G", console "MegaDrive" and extension ".x" the result ends in "\MegaDrive\G\G.x".
// Without a game, extension is appended directly below the folder and console_folder is not used.
void save_path_build(const char *folder, const char *console_folder, const char *extension, char *out, int size)
{
    char resolved[512];
    copy_text(resolved, sizeof(resolved), path_resolve(folder));
    const char *game = current_game_stem();
    if (game && game[0])
        std::snprintf(out, (size_t)size, "%s\\%s\\%s\\%s%s", resolved, console_folder, game, game, extension);
    else std::snprintf(out, (size_t)size, "%s\\%s", resolved, extension);
}

// Tries the open game's folder, then rom_dir, then "ROMs", and takes the first that exists; if
// none does, out stays empty. out must hold 512 characters.
void open_dialog_start_folder(char *out)
{
    out[0] = 0;
    const char *game = current_game_path();
    // A game path starting with "disc:" is not searched for a folder.
    if (game && game[0] && !(std::strncmp(game, "disc:", 5) == 0 || std::strncmp(game, "DISC:", 5) == 0)) {
        char folder[512];
        copy_text(folder, sizeof(folder), game);
        char *cut = nullptr;
        for (char *p = folder; *p; p++)
            if (*p == '\\' || *p == '/') cut = p;
        if (cut) {
            *cut = 0;
            if (platform_is_folder(folder)) {
                copy_text(out, 512, folder);
                return;
            }
        }
    }
    if (app_settings.rom_dir[0] && platform_is_folder(app_settings.rom_dir)) {
        copy_text(out, 512, app_settings.rom_dir);
        return;
    }
    const char *roms = path_resolve("ROMs");
    if (platform_is_folder(roms)) copy_text(out, 512, roms);
}

void ram_cart_path(char *out, int look_for_old)
{
    char saves[512];
    copy_text(saves, sizeof(saves), path_resolve("Saves"));
    char folder[512];
    std::snprintf(folder, sizeof(folder), "%s\\MegaCD", saves);
    platform_make_folder(folder);
    std::snprintf(out, 512, "%s\\MegaCD\\cart.brm", saves);
    if (look_for_old && !platform_file_exists(out)) {
        char old[512];
        std::snprintf(old, sizeof(old), "%s\\cart.brm", saves);
        if (platform_file_exists(old)) copy_text(out, 512, old);
    }
}

// Makes each parent in turn by ending the string at every backslash. Results for the parents are
// ignored; the last call decides the return value.
int path_create_tree(const char *path)
{
    char work[512];
    copy_text(work, sizeof(work), path);
    size_t n = std::strlen(work);
    // Starting at 3 steps over a root such as "C:\". For "C:\a\b" the cut at index 4 makes "C:\a",
    // then the final call makes the whole path.
    for (size_t i = 3; i < n; i++) {
        if (work[i] != '\\') continue;
        work[i] = 0;
        platform_make_folder(work);
        work[i] = '\\';
    }
    return platform_make_folder(work);
}

FILE *file_create_in_folder(const char *folder, const char *name)
{
    char path[1100];
    std::snprintf(path, sizeof(path), "%s\\%s", folder, name);
    // Refused before any folder is made. The limit also means the copy into parent is never cut.
    if (std::strlen(path) >= 260) return nullptr;
    char parent[512];
    copy_text(parent, sizeof(parent), path);
    // The parent is taken from the joined path, so name may contain subfolders of its own and they
    // are created too.
    char *cut = std::strrchr(parent, '\\');
    if (cut) {
        *cut = 0;
        path_create_tree(parent);
    }
    return file_open(path, "wb");
}

// Makes the folders from the top down, as platform_make_folder adds just one level. The time in
// the name goes down to seconds, so two calls in the same second for the same game, kind and
// extension give the same name.
char *recording_file_name(const char *kind, const char *extension, char *out)
{
    char folder[512];
    path_create_tree(path_resolve("Recordings"));
    char name[512];
    std::snprintf(name, sizeof(name), "Recordings\\%s", kind);
    platform_make_folder(path_resolve(name));
    const char *console = game_console_folder();
    std::snprintf(name, sizeof(name), "Recordings\\%s\\%s", kind, console && console[0] ? console : "Other");
    copy_text(folder, sizeof(folder), path_resolve(name));
    platform_make_folder(folder);
    std::time_t now = std::time(nullptr);
    std::tm t{};
#ifdef _WIN32
    localtime_s(&t, &now);
#else
    localtime_r(&now, &t);
#endif
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    format_to_buffer(out, 512, "%s\\%s_%04d%02d%02d_%02d%02d%02d.%s", folder, current_game_stem(), t.tm_year + 1900,
                     t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, extension);
    return out;
}

namespace {

// Carries the parent folder to delete_entry, which receives bare entry names.
struct DeleteWalk {
    const char *folder;
};

// Calls path_delete_tree again for subfolders, so the contents go before the folder that holds
// them.
void delete_entry(void *context, const char *name, int is_folder)
{
    const DeleteWalk *walk = (const DeleteWalk *)context;
    char path[1100];
    std::snprintf(path, sizeof(path), "%s\\%s", walk->folder, name);
    if (is_folder == 1) path_delete_tree(path);
    else if (is_folder == 0) platform_delete_file(path);
    // Links to other folders are left alone: their targets are not ours to delete.
}

}  // namespace

// The result is that of removing the folder itself. Anything left inside, such as a link or a file
// that could not be deleted, makes that fail and the answer 0.
int path_delete_tree(const char *folder)
{
    DeleteWalk walk{folder};
    platform_list_folder(folder, delete_entry, &walk);
    return platform_remove_folder(folder);
}
