// Battery saves, and the folders of the shell's saves.
#include "battery_save.h"

// Paths are cut to their buffers on purpose.
#pragma GCC diagnostic ignored "-Wformat-truncation"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/file_layer.h"
#include "base/log.h"
#include "base/notify.h"
#include "ops/battery_ops.h"
#include "base/paths.h"
#include "base/whole_files.h"

namespace {

// The name the saves of the open game go by; empty: the game's own name.
char save_name_text[300];

// The name from save_name_set wins over the host's own. The result is "" rather than null when
// there is neither, so callers may look at its first character without a check.
const char *game_stem_now(void)
{
    if (save_name_text[0]) return save_name_text;
    const char *s = path_host.game_stem ? path_host.game_stem() : nullptr;
    return s ? s : "";
}

// These fill battery_machine until the game session sets its own functions: no game runs and no
// memory exists, so a load or save made early finds nothing to do and needs no check of the
// pointers.
int no(void) { return 0; }
uint8_t *no_ram(void) { return nullptr; }
uint8_t *no_sized_ram(uint32_t *size)
{
    if (size) *size = 0;
    return nullptr;
}

// What the files are known to hold. The checksum counts only once checksum_known is set by a load
// or a complete save; before that battery_ram_changed reports a change.
struct BatteryBook {
    bool checksum_known;
    uint32_t checksum;  // as last loaded or saved
    bool suspended;
};
BatteryBook book;

// FNV-1a over 32-bit words in four lanes, each word of 16 bytes to its own lane, the lanes
// then folded in: the memories are summed on every load and save, and the four multiplies
// of a step run side by side. Every step is one-to-one, so a change of one word or byte
// always changes the sum.
uint32_t memory_sum(uint32_t h, const uint8_t *p, size_t n)
{
    // The prime is odd, so multiplying by it modulo 2^32 can be undone; an even factor would lose
    // the top bit of the sum at each step.
    const uint32_t prime = 16777619u;
    uint32_t lane[4] = {h, h, h, h};
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        uint32_t w[4];
        // Copying avoids any demand on the alignment of p. The words are in the machine's byte
        // order, so sums from machines of different byte order do not compare.
        std::memcpy(w, p + i, 16);
        for (int k = 0; k < 4; k++) lane[k] = (lane[k] ^ w[k]) * prime;
    }
    // The last 0 to 15 bytes go singly into lane 0: of 40 bytes, 32 pass through the lanes in two
    // steps and 8 come here.
    for (; i < n; i++) lane[0] = (lane[0] ^ p[i]) * prime;
    for (uint32_t v : lane) h = (h ^ v) * prime;
    return h;
}

// A text that is too long is cut but still terminated, and null is copied as an empty string. With
// max 0 or less out is not touched.
void copy_text(char *out, int max, const char *text)
{
    if (max > 0) std::snprintf(out, (size_t)max, "%s", text ? text : "");
}

// The file name of a path without folder and extension.
void stem_of(const char *path, char *out, int max)
{
    const char *name = path ? path : "";
    for (const char *p = name; *p; p++)
        if (*p == '\\' || *p == '/') name = p + 1;
    copy_text(out, max, name);
    char *dot = std::strrchr(out, '.');
    // Only the last extension goes: "game.v1.bin" becomes "game.v1". A name that begins with its
    // only dot, such as ".bin", stays whole, so the stem does not turn out empty.
    if (dot && dot != out) *dot = 0;
}

// Without a game name the console level is dropped as well, and the path is just the folder, a
// backslash and ext.
void game_file_path(const char *folder, const char *console, const char *game, const char *ext, char *out, int max)
{
    char resolved[512];
    copy_text(resolved, sizeof resolved, path_resolve(folder));
    if (game && game[0]) std::snprintf(out, (size_t)max, "%s\\%s\\%s\\%s%s", resolved, console, game, game, ext);
    else std::snprintf(out, (size_t)max, "%s\\%s", resolved, ext);
}

// With no file at the first path, the same name under the other console folders.
void search_other_consoles(const char *folder, const char *console, const char *game, const char *ext, char *out,
                           int max)
{
    // A file already at the first path ends the search. Otherwise the folders are tried in the
    // order of save_console_folders, without the one already tried, and out is overwritten only on
    // a hit, so that a miss leaves the first path for the caller to create.
    if (platform_file_exists(out)) return;
    char other[1024];
    for (const char *c : save_console_folders) {
        if (!std::strcmp(c, console)) continue;
        game_file_path(folder, c, game, ext, other, sizeof other);
        if (platform_file_exists(other)) {
            copy_text(out, max, other);
            return;
        }
    }
}

// Save files larger than the memory they were read into: each is copied to
// "<file>.bak" before the game's first write replaces it.
enum { OVERSIZED_MAX = 4 };
// An empty string marks a free slot. One battery_ram_load reads at most three files (.brm, the RAM
// cartridge's and .srm), so four slots are enough.
char oversized[OVERSIZED_MAX][1024];

void oversized_add(const char *path)
{
    for (auto &slot : oversized)
        if (!slot[0] || !std::strcmp(slot, path)) {
            copy_text(slot, sizeof slot, path);
            return;
        }
}

// Reads a file into a memory of fixed size; a short file fills what it has.
void read_into(const char *path, uint8_t *ram, uint32_t size)
{
    if (!ram || !size) return;
    FILE *f = file_open(path, "rb");
    if (!f) return;
    // The length stays -1 when seeking fails, which keeps the oversize check below from firing on
    // an unknown size.
    long length = file_seek(f, 0, SEEK_END) == 0 ? file_tell(f) : -1;
    file_seek(f, 0, SEEK_SET);
    size_t got = file_read(ram, 1, size, f);
    file_close(f);
    // A short file is accepted: the bytes past its end keep what the memory held before.
    if (got < size) log_printf("The save file %s holds %u of %u bytes", path, (unsigned)got, (unsigned)size);
    if (length > (long)size) {
        oversized_add(path);
        log_printf("The save file %s holds %ld bytes, more than the game's %u: it is kept as %s.bak before the "
                   "game saves",
                   path, length, (unsigned)size, path);
    }
}

// An oversized file is copied whole to "<file>.bak" first; false when that fails.
bool backup_if_oversized(const char *path)
{
    // Only a path that read_into noted matches. A file that the search found under another console
    // folder has a different path from the one saved to, so it is not replaced and needs no
    // backup.
    for (auto &slot : oversized) {
        if (!slot[0] || std::strcmp(slot, path)) continue;
        size_t n = 0;
        uint8_t *old = file_read_all(path, &n);
        char backup[1100];
        std::snprintf(backup, sizeof backup, "%s.bak", path);
        bool ok = !old || file_write_atomic(backup, old, n);
        std::free(old);
        if (!ok) {
            log_printf("The save file %s is not replaced: its backup %s could not be written", path, backup);
            return false;
        }
        if (old) notify("The save file was larger than this game's save memory; the old file is kept as %s", backup);
        // The slot is freed so that the backup is made once. At the next save the file already has
        // the game's size, and copying it again would replace the only full copy.
        slot[0] = 0;
    }
    return true;
}

// The backup comes first and its failure stops the write, so the larger old file stays in place.
bool write_one(const char *path, const uint8_t *data, uint32_t size)
{
    if (backup_if_oversized(path) && file_write_atomic(path, data, size)) return true;
    log_printf("The save file %s could not be written", path);
    return false;
}

}  // namespace

// The entries go by position and must keep the order of the fields in BatteryMachine.
BatteryMachine battery_machine = {no, no, no, no_ram, no_ram, no_sized_ram, no_sized_ram};

const char *const save_console_folders[SAVE_CONSOLE_FOLDERS] = {"MegaDrive", "MasterSystem", "GameGear", "SG1000",
                                                                "MegaCD",    "32X",          "Pico",     "Other"};

void save_name_set(const char *name) { copy_text(save_name_text, sizeof save_name_text, name); }

const char *save_name(void) { return game_stem_now(); }

const char *console_folder_from_name(const char *name)
{
    static const char *const names[][2] = {
        {"Mega Drive / Genesis", "MegaDrive"},
        {"Mega CD / Sega CD", "MegaCD"},
        {"32X", "32X"},
        {"Sega Pico", "Pico"},
        {"Master System", "MasterSystem"},
        {"Game Gear", "GameGear"},
        {"SG-1000", "SG1000"},
    };
    if (name)
        for (const auto &row : names) {
            // Letters are compared without case for ASCII only, whatever the locale. Both texts
            // must end together: "mega cd / sega cd" gives "MegaCD", but "32" leaves the "X" of
            // "32X" over and falls through to "Other".
            const char *a = name, *b = row[0];
            while (*a && *b) {
                char x = *a >= 'A' && *a <= 'Z' ? (char)(*a - 'A' + 'a') : *a;
                char y = *b >= 'A' && *b <= 'Z' ? (char)(*b - 'A' + 'a') : *b;
                if (x != y) break;
                a++, b++;
            }
            if (!*a && !*b) return row[1];
        }
    return "Other";
}

const char *save_console_folder(void)
{
    const char *c = path_host.console_folder ? path_host.console_folder() : nullptr;
    return c && c[0] ? c : "Other";
}

void save_path(const char *folder, const char *ext, int search, char *out, int max)
{
    const char *console = save_console_folder();
    const char *game = game_stem_now();
    game_file_path(folder, console, game, ext, out, max);
    // Without a game name the path does not contain the console, so every other folder would give
    // the same path again.
    if (search && game && game[0]) search_other_consoles(folder, console, game, ext, out, max);
}

// The stem comes from the game's own path, so a name set with save_name_set has no effect here.
void save_path_for_game(const char *game_path, const char *console_name, const char *folder, const char *ext,
                        int search, char *out, int max)
{
    char game[260];
    stem_of(game_path, game, sizeof game);
    const char *console = console_folder_from_name(console_name);
    game_file_path(folder, console, game, ext, out, max);
    if (search && game[0]) search_other_consoles(folder, console, game, ext, out, max);
}

// Assets lie directly in the console folder, one level higher than saves, which have a folder for
// each game. Nothing is created here.
void asset_path_for_game(const char *game_path, const char *console_name, const char *folder, const char *ext,
                         char *out, int max)
{
    char game[260];
    stem_of(game_path, game, sizeof game);
    std::snprintf(out, (size_t)max, "%s\\%s\\%s%s", path_resolve(folder), console_folder_from_name(console_name), game,
                  ext);
}

void asset_dir_for_game(const char *game_path, const char *console_name, const char *folder, char *out, int max)
{
    char game[260];
    stem_of(game_path, game, sizeof game);
    std::snprintf(out, (size_t)max, "%s\\%s\\%s", path_resolve(folder), console_folder_from_name(console_name), game);
}

void asset_path(const char *folder, const char *ext, char *out, int max)
{
    char dir[600];
    std::snprintf(dir, sizeof dir, "%s\\%s", path_resolve(folder), save_console_folder());
    path_create_tree(dir);
    std::snprintf(out, (size_t)max, "%s\\%s%s", dir, game_stem_now(), ext);
}

// path_create_tree makes the levels down to the console first, so that only the game's own folder
// is left to add.
void save_dirs_create(const char *folder)
{
    char dir[600];
    std::snprintf(dir, sizeof dir, "%s\\%s", path_resolve(folder), save_console_folder());
    path_create_tree(dir);
    const char *game = game_stem_now();
    if (game && game[0]) {
        char sub[900];
        std::snprintf(sub, sizeof sub, "%s\\%s", dir, game);
        platform_make_folder(sub);
    }
}

void brm_footer_build(uint32_t size, uint8_t footer[BRM_FOOTER_BYTES])
{
    std::memset(footer, 0, BRM_FOOTER_BYTES);
    std::memset(footer, '_', 11);
    footer[15] = 0x40;
    // The size in 64-byte blocks less three, stored four times with the high byte first. For 8192
    // bytes: 8192 / 64 = 128, less 3 is 125, so bytes 16 to 23 hold 00 7D four times.
    uint16_t blocks = (uint16_t)(size / 64 - 3);
    for (int i = 0; i < 4; i++) {
        footer[16 + 2 * i] = (uint8_t)(blocks >> 8);
        footer[17 + 2 * i] = (uint8_t)blocks;
    }
    std::memcpy(footer + 32, "SEGA_CD_ROM", 11);
    footer[44] = 0x01;
    std::memcpy(footer + 48, "RAM_CARTRIDGE___", 16);
}

// Memories under 128 bytes, twice the footer, are left alone. The clearing must come before the
// footer, since with clear_bytes at the full size it would wipe the footer out.
void brm_format(uint8_t *ram, uint32_t size, uint32_t clear_bytes)
{
    if (!ram || size < BRM_FOOTER_BYTES * 2) return;
    std::memset(ram, 0, clear_bytes < size ? clear_bytes : size);
    brm_footer_build(size, ram + size - BRM_FOOTER_BYTES);
}

int brm_is_formatted(const uint8_t *ram, uint32_t size)
{
    if (!ram || size < BRM_FOOTER_BYTES * 2) return 0;
    uint8_t footer[BRM_FOOTER_BYTES];
    brm_footer_build(size, footer);
    // Only the second half of the footer, with its two texts, is compared. The block counts are in
    // the first half, so a memory whose counts differ from a blank one still passes as formatted.
    return std::memcmp(ram + size - 32, footer + 32, 32) == 0;
}

// The sum of one memory is the start value for the next, so the order of the memories is part of
// the result. With no memory at all the start value comes back.
uint32_t battery_ram_checksum(void)
{
    uint32_t h = 2166136261u;
    if (battery_machine.is_megacd()) {
        uint8_t *brm = battery_machine.megacd_backup_ram();
        if (brm) h = memory_sum(h, brm, BRM_INTERNAL_BYTES);
        uint32_t size = 0;
        uint8_t *cart = battery_machine.ram_cart(&size);
        if (cart) h = memory_sum(h, cart, size);
    }
    if (battery_machine.is_32x()) {
        uint32_t size = 0;
        uint8_t *sram = battery_machine.save_ram_32x(&size);
        if (sram) h = memory_sum(h, sram, size);
    } else if (uint8_t *ram = battery_machine.cart_ram()) {
        h = memory_sum(h, ram, BATTERY_CART_BYTES);
    }
    return h;
}

void battery_ram_load(void)
{
    // The notes belong to the game loaded before; left in place they would use up the slots.
    for (auto &slot : oversized) slot[0] = 0;
    char path[1024];
    // Writes of this game that a killed copy of the program left half-done.
    static const char *const game_folders[] = {"Saves", "States"};
    for (const char *folder : game_folders) {
        // With an empty ext the path ends in "\{game}\{game}", and cutting it at the last
        // backslash leaves the game's folder. Without a game the cut would leave the whole saves
        // folder instead, hence the check of the name.
        save_path(folder, "", 0, path, sizeof path);
        char *slash = std::strrchr(path, '\\');
        if (slash && game_stem_now()[0]) {
            *slash = 0;
            temporary_files_remove_stale(path);
        }
    }
    if (battery_machine.is_32x()) {
        uint32_t size = 0;
        uint8_t *sram = battery_machine.save_ram_32x(&size);
        if (sram && size) {
            save_path("Saves", ".srm", 1, path, sizeof path);
            read_into(path, sram, size);
        }
    } else {
        if (battery_machine.is_megacd()) {
            if (uint8_t *brm = battery_machine.megacd_backup_ram()) {
                save_path("Saves", ".brm", 1, path, sizeof path);
                read_into(path, brm, BRM_INTERNAL_BYTES);
                // With no file, or one without a valid footer, the memory is given a new format so
                // that the game finds it usable. Here only the first 512 bytes are cleared; the
                // RAM cartridge below is cleared whole.
                if (!brm_is_formatted(brm, BRM_INTERNAL_BYTES)) brm_format(brm, BRM_INTERNAL_BYTES, 512);
            }
            uint32_t size = 0;
            if (uint8_t *cart = battery_machine.ram_cart(&size)) {
                ram_cart_path(path, 1);
                read_into(path, cart, size);
                if (!brm_is_formatted(cart, size)) brm_format(cart, size, size);
            }
        }
        if (uint8_t *ram = battery_machine.cart_ram()) {
            save_path("Saves", ".srm", 1, path, sizeof path);
            read_into(path, ram, BATTERY_CART_BYTES);
        }
    }
    // Summed after any formatting, so a freshly formatted memory does not count as a change to
    // save.
    book.checksum = battery_ram_checksum();
    book.checksum_known = true;
}

// Returns 0 also when nothing was tried, because saving is suspended or no game runs. Paths are
// built without the search, so a save loaded from another console's folder is written to the
// current one from then on.
int battery_ram_save(int notice_mode)
{
    if (book.suspended || !battery_machine.game_running()) return 0;
    save_dirs_create("Saves");
    char path[1024];
    bool ok = true;
    if (battery_machine.is_32x()) {
        uint32_t size = 0;
        uint8_t *sram = battery_machine.save_ram_32x(&size);
        if (sram && size) {
            save_path("Saves", ".srm", 0, path, sizeof path);
            ok = write_one(path, sram, size) && ok;
        }
    } else {
        if (battery_machine.is_megacd()) {
            uint8_t *brm = battery_machine.megacd_backup_ram();
            // A memory without its footer is skipped, not counted as a failure, and the file on
            // disk keeps its last good contents.
            if (brm && brm_is_formatted(brm, BRM_INTERNAL_BYTES)) {
                save_path("Saves", ".brm", 0, path, sizeof path);
                // write_one stands before ok in the expression, so that one failed file does not
                // keep the later ones from being tried.
                ok = write_one(path, brm, BRM_INTERNAL_BYTES) && ok;
            }
            uint32_t size = 0;
            uint8_t *cart = battery_machine.ram_cart(&size);
            if (cart && brm_is_formatted(cart, size)) {
                ram_cart_path(path, 0);
                ok = write_one(path, cart, size) && ok;
            }
        }
        if (uint8_t *ram = battery_machine.cart_ram()) {
            save_path("Saves", ".srm", 0, path, sizeof path);
            ok = write_one(path, ram, BATTERY_CART_BYTES) && ok;
        }
    }
    // The old checksum is kept on failure, so battery_ram_changed goes on reporting the change and
    // housekeeping tries again.
    if (!ok) {
        save_failed_notice(notice_mode);
        return 0;
    }
    book.checksum = battery_ram_checksum();
    book.checksum_known = true;
    return 1;
}

int battery_ram_changed(void)
{
    if (!battery_machine.game_running() || book.suspended) return 0;
    return !book.checksum_known || battery_ram_checksum() != book.checksum;
}

// The checksum is not touched, so what the game changed during the suspension is still seen as a
// change once it is lifted.
void battery_saving_suspend(int on) { book.suspended = on != 0; }

int battery_saving_suspended(void) { return book.suspended ? 1 : 0; }

// The shell's hook group for battery saves.
static void save_with_notice(int notice) { battery_ram_save(notice); }
static void housekeeping(void)
{
    if (!battery_saving_suspended() && battery_ram_changed()) battery_ram_save(0);
}

void battery_ops_bind(void)
{
    battery_ops.load = battery_ram_load;
    battery_ops.save = save_with_notice;
    battery_ops.housekeeping = housekeeping;
    battery_ops.saving_suspended = battery_saving_suspended;
}
