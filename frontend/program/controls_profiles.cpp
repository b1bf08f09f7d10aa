/*
 * Moves control profiles between .cfg files in the Profiles folder, the settings in memory and the
 * working copy behind the Controls window's profile row. Loading starts from a profile filled with
 * present values and lays the file over it; saving composes text and replaces the file through a
 * temporary one. The row's commands take their name from the cleaned box text and refresh the
 * buttons when they have run through. Unsaved changes are found by comparing a hash of the
 * composed working profile with the one kept at the last load or save.
 */
#include "controls_profiles.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "core/host.h"
#include "frontend/base/app_settings.h"
#include "frontend/devices/devices_link.h"
#include "frontend/base/file_layer.h"
#include "frontend/base/paths.h"

namespace {

void profiles_folder(char *out, int size)
{
    std::snprintf(out, (size_t)size, "%s", path_resolve("Profiles"));
    platform_make_folder(out);
}

// Compares without regard to case, as Windows file names do: "Pad" equals "PAD", but "Pad" and
// "Pad2" differ because both must end together.
bool same_name(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b)) return false;
    return !*a && !*b;
}

struct ListContext {
    char (*names)[PROFILE_NAME_MAX + 1];
    int max;
    int count;
    int full;  // a file past the limit was seen
};

// Called for each folder entry with the ListContext; it keeps only files ending in ".cfg".
void visit_entry(void *context, const char *name, int is_folder)
{
    ListContext *c = (ListContext *)context;
    if (is_folder || c->full) return;
    size_t n = std::strlen(name);
    if (n < 4) return;
    const char *ext = name + n - 4;
    // Setting bit 0x20 turns a capital letter into a small one, so ".CFG" is accepted too.
    if (ext[0] != '.' || (ext[1] | 0x20) != 'c' || (ext[2] | 0x20) != 'f' || (ext[3] | 0x20) != 'g') return;
    // names has only max places, so the first profile beyond them sets full and later entries are
    // skipped at the top.
    if (c->count >= c->max) {
        c->full = 1;
        return;
    }
    char *out = c->names[c->count++];
    // Copies the part before the last dot: 6 characters for "Arcade.cfg". Longer names are cut to
    // PROFILE_NAME_MAX.
    std::snprintf(out, PROFILE_NAME_MAX + 1, "%.*s", (int)(std::strrchr(name, '.') - name), name);
}

void say(ProfileRowState *row, const char *text) { std::snprintf(row->status, sizeof row->status, "%s", text); }

bool ask(ProfileRowState *row, const char *text) { return row->ask_yes_no && row->ask_yes_no(text) == 1; }

void row_name(const ProfileRowState *row, char out[PROFILE_NAME_MAX + 1])
{
    controls_profile_name_clean(row->box_text, out);
}

// Saves the working profile under name and takes its text as the unchanged state.
bool row_save_as(ProfileRowState *row, const char *name)
{
    // The static buffer is shared by all calls, so this must not run on two threads at once.
    static char text[PROFILE_TEXT_MAX];
    controls_profile_compose(&row->working, text);
    // The stored hash changes only after a successful write, so a failed save doesn't make the
    // edits count as saved.
    if (!controls_profile_write_file(name, text)) return false;
    row->unchanged = controls_profile_text_hash(text);
    return true;
}

}  // namespace

void controls_profile_path(const char *name, char *out, int size)
{
    char folder[SETTINGS_PATH_MAX];
    profiles_folder(folder, sizeof folder);
    std::snprintf(out, (size_t)size, "%s\\%s.cfg", folder, name ? name : "");
}

int controls_profile_exists(const char *name)
{
    if (!name || !name[0]) return 0;
    char path[SETTINGS_PATH_MAX + 80];
    controls_profile_path(name, path, sizeof path);
    return platform_file_exists(path);
}

int controls_profile_read_file(const char *name, ControlsProfile *p, int *combos_seen)
{
    if (!name || !name[0]) return 0;
    char path[SETTINGS_PATH_MAX + 80];
    controls_profile_path(name, path, sizeof path);
    if (!platform_file_exists(path)) return 0;
    FILE *f = file_open(path, "r");
    if (!f) return 0;
    controls_profile_read(f, p, combos_seen);
    file_close(f);
    return 1;
}

int controls_profile_write_file(const char *name, const char *text)
{
    if (!name || !name[0] || !text) return 0;
    char path[SETTINGS_PATH_MAX + 80], temporary[SETTINGS_PATH_MAX + 120];
    controls_profile_path(name, path, sizeof path);
    // The process id keeps two running copies of the program from writing the same temporary file,
    // and the ".tmp" ending keeps it out of the profile list.
    std::snprintf(temporary, sizeof temporary, "%s.%lu.tmp", path, platform_process_id());
    FILE *f = file_open(temporary, "w");
    if (!f) return 0;
    size_t n = std::strlen(text);
    bool ok = std::fwrite(text, 1, n, f) == n;
    // The call stands before "&& ok" so that flush and close run even after a failed write; the
    // file must be closed before it is moved or deleted.
    ok = std::fflush(f) == 0 && ok;
    ok = file_close(f) == 0 && ok;
    if (ok && platform_move_replace(temporary, path)) return 1;
    platform_delete_file(temporary);
    return 0;
}

int controls_profile_list_names(char (*names)[PROFILE_NAME_MAX + 1], int max)
{
    char folder[SETTINGS_PATH_MAX];
    profiles_folder(folder, sizeof folder);
    ListContext c = {names, max, 0, 0};
    platform_list_folder(folder, visit_entry, &c);
    return c.count;
}

void controls_profile_from_settings(ControlsProfile *p)
{
    const AppSettings &s = app_settings;
    p->turbo_speed = s.turbo_speed;
    std::snprintf(p->combos, sizeof p->combos, "%.511s", s.combos);
    for (int i = 0; i < 2; i++) {
        const PadBinding &b = s.players[i];
        p->pad_type[i] = core_config.pad_type[i];
        p->dead_zone[i] = i ? s.deadzone_p2 : s.deadzone_p1;
        p->turbo[i] = b.turbo_mask;
        // The sizes come from the settings' arrays here and in the way back, so the arrays in
        // ControlsProfile must match them.
        std::memcpy(p->keys[i], b.keys, sizeof b.keys);
        std::memcpy(p->keys2[i], b.keys2, sizeof b.keys2);
        std::memcpy(p->buttons[i], b.buttons, sizeof b.buttons);
        std::memcpy(p->buttons2[i], b.buttons2, sizeof b.buttons2);
    }
}

void controls_profile_to_settings(const ControlsProfile *p)
{
    AppSettings &s = app_settings;
    s.turbo_speed = p->turbo_speed;
    std::snprintf(s.combos, sizeof s.combos, "%.511s", p->combos);
    // The pad types go through a copy of the whole configuration, so its other fields keep their
    // values when core_config_set takes it.
    CoreConfig c = core_config;
    for (int i = 0; i < 2; i++) c.pad_type[i] = p->pad_type[i];
    core_config_set(&c);
    for (int i = 0; i < 2; i++) {
        PadBinding &b = s.players[i];
        (i ? s.deadzone_p2 : s.deadzone_p1) = p->dead_zone[i];
        b.turbo_mask = p->turbo[i];
        std::memcpy(b.keys, p->keys[i], sizeof b.keys);
        std::memcpy(b.keys2, p->keys2[i], sizeof b.keys2);
        std::memcpy(b.buttons, p->buttons[i], sizeof b.buttons);
        std::memcpy(b.buttons2, p->buttons2[i], sizeof b.buttons2);
    }
}

int controls_load_profile(const char *name)
{
    char clean[PROFILE_NAME_MAX + 1];
    controls_profile_name_clean(name, clean);
    ControlsProfile p;
    // Filled from the settings first, so a field the file doesn't set keeps its present value
    // instead of being uninitialised.
    controls_profile_from_settings(&p);
    if (!controls_profile_read_file(clean, &p, nullptr)) return 0;
    controls_profile_to_settings(&p);
    // The settings were only changed in memory; the devices take them over with this call, so it
    // has to come last.
    devices_apply_app_settings();
    return 1;
}

// The profile row --------------------------------------------------------------------

uint32_t profile_row_hash(const ProfileRowState *row)
{
    static char text[PROFILE_TEXT_MAX];
    controls_profile_compose(&row->working, text);
    return controls_profile_text_hash(text);
}

void profile_row_update_buttons(ProfileRowState *row, const char *name)
{
    char clean[PROFILE_NAME_MAX + 1];
    if (name) std::snprintf(clean, sizeof clean, "%s", name);
    else row_name(row, clean);
    // Without a loaded profile there is nothing to compare with, so changed is 0 and no hash is
    // made.
    int changed = row->current[0] && profile_row_hash(row) != row->unchanged;
    row->buttons = controls_profile_buttons(clean, controls_profile_exists(clean), row->count, row->current, changed);
}

// Reads the folder again and makes name both the box text and the current profile; null clears
// both. The working profile and its stored hash are left alone.
void profile_row_list(ProfileRowState *row, const char *name)
{
    row->count = controls_profile_list_names(row->names, PROFILE_LIST_MAX);
    std::snprintf(row->box_text, sizeof row->box_text, "%s", name ? name : "");
    std::snprintf(row->current, sizeof row->current, "%s", name ? name : "");
    profile_row_update_buttons(row, name ? name : "");
}

void profile_row_load(ProfileRowState *row)
{
    char name[PROFILE_NAME_MAX + 1];
    row_name(row, name);
    // Reads into a copy, so a file that can't be opened leaves the working profile as it was.
    ControlsProfile p = row->working;
    int combos = 0;
    if (controls_profile_exists(name) && controls_profile_read_file(name, &p, &combos)) {
        row->working = p;
        row->combos_read = combos;
        // Hashes the text composed again from the loaded values, not the file's own bytes, so a
        // different layout in the file doesn't count as a change.
        row->unchanged = profile_row_hash(row);
        std::snprintf(row->current, sizeof row->current, "%s", name);
        char text[160];
        std::snprintf(text, sizeof text, "Profile \"%s\" loaded. Press OK to keep it.", name);
        say(row, text);
    } else {
        say(row, "Could not read that profile.");
    }
    profile_row_update_buttons(row, nullptr);
}

void profile_row_new(ProfileRowState *row)
{
    char name[PROFILE_NAME_MAX + 1];
    row_name(row, name);
    // An existing name is refused, so New can't overwrite another profile.
    if (!name[0] || controls_profile_exists(name)) return;
    say(row, row_save_as(row, name) ? "New profile saved." : "Could not save the profile.");
    profile_row_list(row, name);
}

void profile_row_save(ProfileRowState *row)
{
    if (!row->current[0]) return;
    char name[PROFILE_NAME_MAX + 1];
    row_name(row, name);
    // A name differing only in case counts as the same profile and is saved without a question;
    // any other name means a rename.
    if (!same_name(name, row->current)) {
        // platform_move_replace would replace the target, so a name already in use stops the
        // rename here.
        if (!name[0] || controls_profile_exists(name)) return;
        char question[200];
        std::snprintf(question, sizeof question, "Rename \"%s\" to \"%s\" and save it?", row->current, name);
        if (!ask(row, question)) return;
        char from[SETTINGS_PATH_MAX + 80], to[SETTINGS_PATH_MAX + 80];
        controls_profile_path(row->current, from, sizeof from);
        controls_profile_path(name, to, sizeof to);
        // The file is renamed before the new text is written, so a failed rename ends the command
        // with the old profile still in place.
        if (!platform_move_replace(from, to)) {
            say(row, "Could not rename the profile.");
            return;
        }
    }
    say(row, row_save_as(row, name) ? "Profile saved." : "Could not save the profile.");
    profile_row_list(row, name);
}

void profile_row_delete(ProfileRowState *row)
{
    char name[PROFILE_NAME_MAX + 1];
    row_name(row, name);
    if (!name[0] || !controls_profile_exists(name)) return;
    if (!ask(row, "Delete this profile?")) return;
    char path[SETTINGS_PATH_MAX + 80];
    controls_profile_path(name, path, sizeof path);
    platform_delete_file(path);
    say(row, "Profile deleted.");
    // The null name leaves no profile current, but the working values stay, so the deleted
    // profile's controls can still be saved with New.
    profile_row_list(row, nullptr);
}
