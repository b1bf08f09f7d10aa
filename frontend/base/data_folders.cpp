/*
 * Converts between the override stored for a folder and the text its path box shows. Picked and
 * typed paths are both copied, trimmed and compared with the default place, but a match gives the
 * ".\" text for the first and an empty override for the second. No state is kept, and folder
 * indexes the name table directly, so it must lie from 0 to 9.
 */
#include "data_folders.h"

#include <cstdio>
#include <cstring>

#include "frontend/base/text_nocase.h"

const char *const data_folder_names[DATA_FOLDER_COUNT] = {
    "BIOS", "Cheats", "Images", "Languages", "Profiles", "Recordings", "Saves", "Screenshots", "Shaders", "States",
};

namespace {

void copy_path(char out[DATA_FOLDER_PATH], const char *text)
{
    std::snprintf(out, DATA_FOLDER_PATH, "%s", text ? text : "");
}

// Cuts the characters of strip from the end while more than three characters remain,
// so that a drive root such as "C:\" stays whole.
void trim_end(char *path, const char *strip)
{
    size_t n = std::strlen(path);
    while (n > 3 && std::strchr(strip, path[n - 1])) path[--n] = 0;
}

bool names_default_place(int folder, const char *path, const char *default_path)
{
    if (path[0] == '.' && (path[1] == '\\' || path[1] == '/') && same_nocase(path + 2, data_folder_names[folder]))
        return true;
    return default_path && default_path[0] && same_nocase(path, default_path);
}

}  // namespace

void data_folder_box_text(int folder, const char *override_path, char out[DATA_FOLDER_PATH])
{
    if (override_path && override_path[0]) copy_path(out, override_path);
    else std::snprintf(out, DATA_FOLDER_PATH, ".\\%s", data_folder_names[folder]);
}

void data_folder_picked(int folder, const char *picked, const char *default_path, char out[DATA_FOLDER_PATH])
{
    copy_path(out, picked);
    trim_end(out, "\\/");
    // Only out has been trimmed, so default_path has to come without a trailing separator to
    // match.
    if (default_path && default_path[0] && same_nocase(out, default_path)) data_folder_box_text(folder, "", out);
}

void data_folder_override_of(int folder, const char *typed, const char *default_path, char out[DATA_FOLDER_PATH])
{
    copy_path(out, typed);
    trim_end(out, " \\/");
    // Trimming stops at three characters, so a box of five blanks still holds three here; the span
    // test makes it empty.
    if (std::strspn(out, " ") == std::strlen(out) || names_default_place(folder, out, default_path)) out[0] = 0;
}
