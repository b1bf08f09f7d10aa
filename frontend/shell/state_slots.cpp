// Save states in slots and files, the resume point, .crc files, backups and undo.
#include "state_slots.h"

// Paths are cut to their buffers on purpose.
#pragma GCC diagnostic ignored "-Wformat-truncation"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/app_settings.h"
#include "battery_save.h"
#include "base/whole_files.h"
#include "core/byte_order.h"
#include "base/command_ids.h"
#include "base/file_layer.h"
#include "base/log.h"
#include "base/notify.h"
#include "base/paths.h"

namespace {

const char resume_failed_text[] =
    "The resume point could not be written, so this game will not resume where you left it. Check that the States "
    "folder exists, is not read-only, is not full and that no other program holds the file.";

// Defaults that state_machine holds until the machine binds its own. Each reports 0 or does
// nothing, so before that no game counts as running.
int no(void) { return 0; }
uint32_t no_crc(void) { return 0; }
int no_save(uint8_t *) { return 0; }
int no_load(const uint8_t *, int) { return 0; }
int no_save_capacity(uint8_t *, int) { return 0; }
void nothing(void) {}
int no_path(const char *) { return 0; }
unsigned long no_tick(void) { return 0; }

// What a slot held before the last save into it. state and thumb are whole file copies owned here
// and released by drop_undo_save_copies. possible turns true only once the new state has been
// written.
struct UndoSave {
    int slot;
    bool had_state;
    uint8_t *state;
    size_t state_size;
    uint8_t *thumb;
    size_t thumb_size;
    char state_path[1024];      // where the new state went
    char old_state_path[1024];  // where the old one was found
    char thumb_path[1024];
    bool possible;
};

// The running game as it was before a load. The buffer only grows and is kept between loads, so
// capacity may exceed both size and the present bound.
struct UndoLoad {
    uint8_t *buffer;
    int capacity;
    int size;
    bool possible;
};

UndoSave undo_save;
UndoLoad undo_load;

// The last look for the three backup files, good for one game path and about a second.
struct BackupLook {
    bool valid;
    unsigned long when;
    char game[1024];
    bool exists[3];
};
BackupLook backups;

// Gives an empty string instead of null, so the result can be compared and copied without a test.
const char *game_path_now(void)
{
    const char *p = path_host.game_path ? path_host.game_path() : nullptr;
    return p ? p : "";
}

// Slot 3 with ".bmp" asks for the extension ".vn3.bmp". Callers pass search 1 to find a file that
// may already exist and 0 for the path a new state is written to.
void slot_file(int slot, const char *suffix, int search, char *out, int max)
{
    char ext[32];
    std::snprintf(ext, sizeof ext, ".vn%d%s", slot, suffix);
    save_path("States", ext, search, out, max);
}

// Each state keeps its game's CRC32 beside it: a cartridge's, a 32X game's, or a disc's
// data track's (whatever rom_crc32 gives; nothing without one).
void crc_file_write(const char *state_path)
{
    if (!state_machine.rom_loaded()) return;
    char path[1100], text[16];
    std::snprintf(path, sizeof path, "%s.crc", state_path);
    int n = std::snprintf(text, sizeof text, "%08lX\n", (unsigned long)state_machine.rom_crc32());
    file_write_atomic(path, text, (size_t)n);
}

// Pointers, sizes and had_state are cleared together, so a second call frees only nulls. The slot
// number and the paths stay, and state_undo_save still names the slot afterwards.
void drop_undo_save_copies(void)
{
    std::free(undo_save.state);
    std::free(undo_save.thumb);
    undo_save.state = nullptr;
    undo_save.thumb = nullptr;
    undo_save.state_size = undo_save.thumb_size = 0;
    undo_save.had_state = false;
}

// A state buffer of the bound, zeroed; null when it cannot be had.
uint8_t *state_buffer_new(void) { return (uint8_t *)std::calloc((size_t)state_buffer_bound(), 1); }

// Keeps the running game's state for Undo Load; 1 when kept.
bool keep_state_for_undo(void)
{
    int bound = state_buffer_bound();
    // A failed realloc leaves the old buffer valid, so buffer and capacity change only after it
    // has succeeded.
    if (undo_load.capacity < bound) {
        uint8_t *grown = (uint8_t *)std::realloc(undo_load.buffer, (size_t)bound);
        if (!grown) return false;
        undo_load.buffer = grown;
        undo_load.capacity = bound;
    }
    // Cleared over the whole capacity, so nothing of a longer state kept earlier remains behind
    // the new one.
    std::memset(undo_load.buffer, 0, (size_t)undo_load.capacity);
    undo_load.size = state_to_buffer(undo_load.buffer);
    return undo_load.size > 0;
}

// The main core's own reason for a refused state, as a second line under the notice.
void refusal_reason_notice(void)
{
    // Speaks only for the main core and only when it gives a reason, so the general notice may
    // stand alone.
    if (state_machine.is_32x() || !state_machine.core_state_error) return;
    const char *why = state_machine.core_state_error();
    if (why && *why) notify("%s", notify_host.translate ? notify_host.translate(why) : why);
}

// What a refused state is: damaged, of another version, of another game, or cut short, as
// the main core found it or, for the core library, as the stream's shape tells.
int refusal_kind(const uint8_t *state, int size)
{
    // Where no judge is bound, the answer is the mildest guess, another version.
    if (state_machine.is_32x())
        return state_machine.lib32x_refusal_kind ? state_machine.lib32x_refusal_kind(state, size)
                                                 : CORE_STATE_OTHER_VERSION;
    return state_machine.core_state_error_kind ? state_machine.core_state_error_kind() : CORE_STATE_OTHER_VERSION;
}

void refusal_notice(int slot, int kind)
{
    bool file = slot == STATE_SLOT_FILE;
    if (kind == CORE_STATE_DAMAGED)
        file ? notify("That state file is damaged or is not a state") : notify("Slot %d is damaged", slot);
    else if (kind == CORE_STATE_OTHER_GAME)
        file ? notify("That state file was saved by another game") : notify("Slot %d was saved by another game", slot);
    else if (kind == CORE_STATE_CUT_SHORT)
        file ? notify("That state file is cut short or was saved by another game")
             : notify("Slot %d is cut short or was saved by another game", slot);
    else
        file ? notify("That state file was saved by a different version or another game")
             : notify("Slot %d was saved by a different version", slot);
}

// A main-core state is its blocks and, for a Pico game, the speech chip's block after
// them, nothing more: the reason when the file holds more, before anything is loaded.
// The core library's stream is its own to judge.
const char *longer_than_its_blocks(const uint8_t *state, int size, bool past_bound)
{
    if (state_machine.is_32x()) return nullptr;
    // The caller reads no further than the bound, so size alone cannot show that the file went on.
    if (past_bound) return "The file is longer than any save state can be.";
    // A length of 0 means that the core could not measure the state; extra is then 0 and the load
    // itself has to judge. For a Pico game exactly one speech block may follow.
    int n = state_machine.core_state_length ? state_machine.core_state_length(state, size) : 0;
    int extra = n > 0 ? size - n : 0;
    if (extra == 0 || (state_machine.is_pico() && extra == STATE_PICO_BLOCK_BYTES)) return nullptr;
    return "The state holds more bytes than its blocks take.";
}

#ifndef _WIN32
// Paths may carry backslashes, which stat on other systems would take as part of a name.
void native_copy(const char *path, char *out, size_t size)
{
    std::snprintf(out, size, "%s", path);
    for (char *p = out; *p; p++)
        if (*p == '\\') *p = '/';
}
#endif

}  // namespace

StateMachine state_machine = {
    no,      no,     no,      no,      no,      no_crc,  no_save, no_load, no_save, no_load, no,      no_save_capacity,
    no_load, no,     nothing, no_path, no_path, nothing, no_tick, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr};

const char *(*state_slot_shortcut_text)(int first_id, int slot) = nullptr;

// A loaded state leaves nothing of Cheat Search's snapshots true.
static void after_state_loaded(void)
{
    if (state_machine.cheat_search_invalidate) state_machine.cheat_search_invalidate();
    state_machine.after_load();
}

// State buffers are allocated with this size, files are read up to it and the undo buffer grows to
// it, so they agree on one limit.
int state_buffer_bound(void)
{
    if (state_machine.is_32x()) {
        int b = state_machine.lib32x_state_bound();
        return b > 0 ? b : STATE_BUFFER_BYTES;
    }
    return STATE_BUFFER_BYTES;
}

// The buffer must hold state_buffer_bound() bytes, because the main core's save is given no limit.
// Returns the bytes written, or 0 or less when no state was made.
int state_to_buffer(uint8_t *buffer)
{
    if (!buffer) return 0;
    if (state_machine.is_32x()) return state_machine.lib32x_save(buffer, state_buffer_bound());
    int n = state_machine.core_state_save(buffer);
    // The speech chip's block goes straight after the core's n bytes and only when it fits whole.
    // Otherwise the core's state is returned without it.
    if (n > 0 && state_machine.is_pico() && n <= state_buffer_bound() - STATE_PICO_BLOCK_BYTES) {
        int pcm = state_machine.pico_pcm_save(buffer + n);
        if (pcm > 0) n += pcm;
    }
    return n;
}

int state_from_buffer(const uint8_t *buffer, int size)
{
    if (!buffer || size <= 0) return 0;
    // This comes before the load, so a refused state drops the field history too. Quiet run-ahead
    // keeps it.
    if (!state_machine.runahead_quiet()) state_machine.video_reset_field_history();
    if (state_machine.is_32x()) return state_machine.lib32x_load(buffer, size);
    int n = state_machine.core_state_load(buffer, size);
    // The speech chip's loader gets the whole buffer, not the part after n, and its result does
    // not change the outcome.
    if (n > 0 && state_machine.is_pico()) state_machine.pico_pcm_load(buffer, size);
    return n;
}

void state_slot_path(int slot, char *out, int max) { slot_file(slot, "", 0, out, max); }

void state_thumb_path(int slot, char *out, int max) { slot_file(slot, ".bmp", 0, out, max); }

// The state is built in memory first, then written. A numbered slot keeps its former content for
// Undo Save and reports by notice; the resume point has no undo, and a failed write of it is told
// in a box.
int state_slot_save(int slot)
{
    if (!state_machine.game_running() || slot < 0 || slot > STATE_SLOT_RESUME) return 0;
    uint8_t *buffer = state_buffer_new();
    if (!buffer) {
        notify("Not enough memory to save the state");
        return 0;
    }
    int size = state_to_buffer(buffer);
    save_dirs_create("States");
    char path[1024];
    state_slot_path(slot, path, sizeof path);

    if (slot == STATE_SLOT_RESUME) {
        int ok = size > 0 && file_write_atomic(path, buffer, (size_t)size);
        std::free(buffer);
        if (ok) {
            // Written only after the state itself, so a failed save does not put this ROM's
            // checksum beside an older state.
            crc_file_write(path);
            log_printf("State saved: the resume point (%d bytes)", size);
            char thumb[1024];
            state_thumb_path(slot, thumb, sizeof thumb);
            state_machine.thumbnail_write(thumb);
        } else if (size > 0) {
            // The game closes with it, often as the program ends: told in a box, as a
            // battery save that cannot be written is.
            log_printf("The resume point %s could not be written", path);
            if (notify_host.warning_box) notify_host.warning_box(resume_failed_text);
        }
        return ok;
    }
    // Tested before the undo copies are dropped, so a state that could not be made leaves the
    // previous Undo Save usable.
    if (size <= 0) {
        std::free(buffer);
        notify("Could not write slot %d", slot);
        return 0;
    }
    // What the slot held before, for Undo Save.
    drop_undo_save_copies();
    char old_state[1024], old_thumb[1024];
    // The search may find the old files in another folder than the one written to. Both paths are
    // therefore kept, and undo compares the two state paths.
    slot_file(slot, "", 1, old_state, sizeof old_state);
    slot_file(slot, ".bmp", 1, old_thumb, sizeof old_thumb);
    // Both files have to be read before the write below, which may replace them. A null state
    // means that the slot was empty, and undo will then delete.
    undo_save.state = file_read_all(old_state, &undo_save.state_size);
    undo_save.thumb = file_read_all(old_thumb, &undo_save.thumb_size);
    undo_save.had_state = undo_save.state != nullptr;
    undo_save.slot = slot;
    // Off until the write has succeeded, so a failed save offers no undo.
    undo_save.possible = false;

    int ok = file_write_atomic(path, buffer, (size_t)size);
    std::free(buffer);
    if (!ok) {
        notify("Could not write slot %d", slot);
        return 0;
    }
    crc_file_write(path);
    log_printf("State saved: slot %d", slot);
    std::snprintf(undo_save.state_path, sizeof undo_save.state_path, "%s", path);
    std::snprintf(undo_save.old_state_path, sizeof undo_save.old_state_path, "%s", old_state);
    std::snprintf(undo_save.thumb_path, sizeof undo_save.thumb_path, "%s", old_thumb);
    undo_save.possible = true;
    // The picture goes to the same path that undo_save.thumb_path holds, so undo restores or
    // deletes exactly this file.
    state_machine.thumbnail_write(old_thumb);
    notify("Saved to slot %d", slot);
    return 1;
}

namespace {

// The ROM checksum kept in a .crc file; 0 when missing or unreadable.
unsigned long crc_file_value(const char *crc_path)
{
    FILE *f = file_open(crc_path, "rb");
    if (!f) return 0;
    char text[32] = {0};
    // At most 31 bytes are read, which leaves room for the end mark.
    size_t n = file_read(text, 1, sizeof text - 1, f);
    file_close(f);
    text[n] = 0;
    // Parsing stops at the line's end. Text that is not hexadecimal gives 0 and so counts like a
    // missing file.
    return std::strtoul(text, nullptr, 16);
}

}  // namespace

// Looks through the slots and the resume point for a checksum of another ROM. The first one found
// makes this game save under a name of its own. Returns 1 when that happened and 0 when the plain
// name stays.
int state_save_name_choose(char *notice, int size)
{
    if (notice && size > 0) notice[0] = 0;
    // An earlier choice is dropped before the lookups, so the name of a previous game does not
    // carry over.
    save_name_set(nullptr);
    if (!state_machine.rom_loaded()) return 0;
    unsigned long running = state_machine.rom_crc32();
    int other = -1;
    unsigned long theirs = 0;
    for (int slot = 0; slot <= STATE_SLOT_RESUME && other < 0; slot++) {
        char path[1100];
        slot_file(slot, ".crc", 1, path, sizeof path);
        unsigned long saved = crc_file_value(path);
        // 0 stands for no checksum file, so saves without one are not taken for another game's.
        if (saved != 0 && saved != running) {
            other = slot;
            theirs = saved;
        }
    }
    if (other < 0) return 0;
    // Another ROM of the same file name owns these saves: this one keeps its own.
    char own[300], name[300];
    std::snprintf(own, sizeof own, "%s", save_name());
    // A game named Sample with checksum 1A2B3C4D saves as "Sample [1A2B3C4D]", so two ROMs of one
    // name stay apart.
    std::snprintf(name, sizeof name, "%s [%08lX]", own, running);
    save_name_set(name);
    log_printf("The saves named %s belong to another ROM (checksum %08lX; this one has %08lX): they are kept, "
               "and this game saves as %s",
               own, theirs, running, name);
    if (notice && size > 0)
        format_to_buffer(notice, size, "Another game named %s has saves here; they are kept, and this game saves as %s",
                         own, name);
    return 1;
}

void state_save_name_forget(void) { save_name_set(nullptr); }

// Returns 1 when the load may go on. Without a ROM or a readable .crc file there is nothing to
// compare, and the state passes.
int state_crc_check(const char *path, int slot)
{
    if (!state_machine.rom_loaded()) return 1;
    char crc_path[1100];
    std::snprintf(crc_path, sizeof crc_path, "%s.crc", path);
    unsigned long saved = crc_file_value(crc_path);
    unsigned long running = state_machine.rom_crc32();
    if (saved == 0 || saved == running) return 1;
    log_printf("State not loaded: it was saved from a ROM with checksum %08lX, this one has %08lX (%s)", saved, running,
               path);
    // The resume point is turned down without a question; any other state is left to the player.
    if (slot == STATE_SLOT_RESUME) return 0;
    char question[512];
    format_to_buffer(question, sizeof question,
                     "This state was saved from a different ROM (checksum %08lX; this game's is %08lX).\n\n"
                     "Two files with the same name but different contents share their saves. Loading it will "
                     "most likely crash the game.\n\nLoad it anyway?",
                     saved, running);
    return state_machine.ask_yes_no(question) ? 1 : 0;
}

// The file is read, measured and checked against the ROM before the running game is touched. Only
// then is the game kept for undo and the state loaded. The resume point loads without a notice and
// is silent when its file cannot be opened.
int state_load_file(const char *path, int slot)
{
    FILE *f = path && *path ? file_open(path, "rb") : nullptr;
    if (!f) {
        if (slot == STATE_SLOT_FILE) notify("Could not open that state file");
        else if (slot != STATE_SLOT_RESUME) notify("Slot %d is empty", slot);
        return 0;
    }
    int bound = state_buffer_bound();
    uint8_t *buffer = state_buffer_new();
    if (!buffer) {
        file_close(f);
        notify("Not enough memory to load the state");
        return 0;
    }
    size_t got = file_read(buffer, 1, (size_t)bound, f);
    uint8_t beyond;
    // One more byte tells a file that exactly fills the buffer, which is fine, from one that goes
    // on beyond it.
    bool past_bound = got == (size_t)bound && file_read(&beyond, 1, 1, f) == 1;
    file_close(f);
    if (got == 0) {
        std::free(buffer);
        if (slot == STATE_SLOT_FILE) notify("That state file could not be read");
        else notify("Slot %d could not be read", slot);
        return 0;
    }
    if (const char *why = longer_than_its_blocks(buffer, (int)got, past_bound)) {
        std::free(buffer);
        refusal_notice(slot, CORE_STATE_DAMAGED);
        notify("%s", notify_host.translate ? notify_host.translate(why) : why);
        return 0;
    }
    if (!state_crc_check(path, slot)) {
        std::free(buffer);
        return 0;
    }
    // A copy that cannot be kept does not stop the load; it only leaves no Undo Load.
    bool undo = keep_state_for_undo();
    int result = state_from_buffer(buffer, (int)got);
    // Asked before the buffer is freed and before the running game is put back, since that second
    // load could replace the core's last error.
    int kind = result <= 0 ? refusal_kind(buffer, (int)got) : CORE_STATE_TAKEN;
    std::free(buffer);
    if (result <= 0) {
        // The core library may be left half-loaded: put the running game back.
        if (state_machine.is_32x() && undo) state_from_buffer(undo_load.buffer, undo_load.size);
        refusal_notice(slot, kind);
        refusal_reason_notice();
        return 0;
    }
    if (slot == STATE_SLOT_FILE) log_printf("State loaded from a file");
    else if (slot == STATE_SLOT_RESUME) log_printf("State loaded: the resume point");
    else log_printf("State loaded: slot %d", slot);
    // Set only after a load that was taken, and only if the copy was made.
    undo_load.possible = undo;
    if (slot == STATE_SLOT_FILE) notify("State loaded from the file");
    else if (slot != STATE_SLOT_RESUME) notify("Loaded slot %d", slot);
    after_state_loaded();
    return 1;
}

// Does not check the slot or that a game runs; the callers in this code do so. The search lets it
// load a state that lies outside the folder new ones go to.
int state_slot_load_path(int slot)
{
    char path[1024];
    slot_file(slot, "", 1, path, sizeof path);
    return state_load_file(path, slot);
}

int state_slot_load(int slot)
{
    if (!state_machine.game_running() || slot < 0 || slot > STATE_SLOT_RESUME) return 0;
    return state_slot_load_path(slot);
}

int state_load_from_file(const char *path)
{
    if (!state_machine.game_running()) return 0;
    return state_load_file(path, STATE_SLOT_FILE);
}

// Keeps no undo copy and writes neither a .crc file nor a thumbnail. A state that could not be
// made gives the same notice as a failed write.
int state_to_file_notice(const char *path)
{
    uint8_t *buffer = state_buffer_new();
    if (!buffer) {
        notify("Not enough memory to save the state");
        return 0;
    }
    int size = state_to_buffer(buffer);
    int ok = size > 0 && file_write_atomic(path, buffer, (size_t)size);
    std::free(buffer);
    notify(ok ? "State saved to the file" : "Could not write the state file");
    return ok;
}

int state_save_to_file(const char *path) { return state_to_file_notice(path); }

// Each pass deletes the copy the search finds, after which the search may find another elsewhere.
// The limit of 8 ends the loop when a file cannot be deleted.
void state_slot_delete(int slot)
{
    char path[1024], crc[1100];
    for (int i = 0; i < 8; i++) {
        slot_file(slot, "", 1, path, sizeof path);
        if (!platform_file_exists(path)) break;
        platform_delete_file(path);
        std::snprintf(crc, sizeof crc, "%s.crc", path);
        platform_delete_file(crc);
    }
    for (int i = 0; i < 8; i++) {
        slot_file(slot, ".bmp", 1, path, sizeof path);
        if (!platform_file_exists(path)) break;
        platform_delete_file(path);
    }
}

// Returns 1 for any id that belongs to the slots, even if nothing could be done, and 0 for the
// others so the caller can try them elsewhere. Both callbacks may be null.
int state_slot_command(int id, void (*refresh)(void), void (*save_settings)(void))
{
    auto refreshed = [&] {
        if (refresh) refresh();
    };
    // A stored slot outside 0 to 9 counts as slot 0.
    int slot = app_settings.state_slot >= 0 && app_settings.state_slot <= 9 ? app_settings.state_slot : 0;
    if (id == CMD_LOAD_STATE || id == CMD_LOAD_CURRENT_SLOT) {
        if (state_machine.game_running()) state_slot_load_path(slot);
    } else if (id >= CMD_LOAD_SLOT_0 && id <= CMD_LOAD_SLOT_9) {
        // The ten ids follow one another, so the distance from the first is the slot number.
        if (state_machine.game_running()) state_slot_load_path(id - CMD_LOAD_SLOT_0);
    } else if (id == CMD_SAVE_STATE || id == CMD_SAVE_CURRENT_SLOT) {
        state_slot_save(slot);
    } else if (id >= CMD_SAVE_SLOT_0 && id <= CMD_SAVE_SLOT_9) {
        state_slot_save(id - CMD_SAVE_SLOT_0);
        refreshed();
    } else if (id == CMD_UNDO_SAVE_STATE) {
        state_undo_save_command();
        refreshed();
    } else if (id == CMD_UNDO_LOAD_STATE) {
        state_undo_load();
        refreshed();
    } else if (id >= CMD_SELECT_SLOT_0 && id <= CMD_SELECT_SLOT_9) {
        app_settings.state_slot = id - CMD_SELECT_SLOT_0;
        refreshed();
        notify("Slot %d selected", id - CMD_SELECT_SLOT_0);
        if (save_settings) save_settings();
    } else if (id == CMD_NEXT_SLOT || id == CMD_PREVIOUS_SLOT) {
        // Adding 9 steps back by one without going below zero: slot 0 gives 9 and slot 5 gives 14
        // % 10 = 4. Forward, 9 wraps to 0.
        app_settings.state_slot = (slot + (id == CMD_NEXT_SLOT ? 1 : 9)) % 10;
        refreshed();
        notify("Slot %d selected", app_settings.state_slot);
    } else {
        return 0;
    }
    return 1;
}

int state_undo_save_possible(void) { return undo_save.possible ? 1 : 0; }
int state_undo_load_possible(void) { return undo_load.possible ? 1 : 0; }

// Does not test whether an undo is possible; state_undo_save_command does that. It works once per
// save, as the copies are dropped at the end.
void state_undo_save(void)
{
    undo_save.possible = false;
    if (undo_save.had_state) {
        // An old state of another console folder was never touched: only the new one goes.
        if (std::strcmp(undo_save.old_state_path, undo_save.state_path) == 0)
            file_write_atomic(undo_save.state_path, undo_save.state, undo_save.state_size);
        else platform_delete_file(undo_save.state_path);
        // The picture is handled apart from the state, since a slot may have held a state without
        // one.
        if (undo_save.thumb) file_write_atomic(undo_save.thumb_path, undo_save.thumb, undo_save.thumb_size);
        else platform_delete_file(undo_save.thumb_path);
    } else {
        // The slot was empty before the save, so undoing it means removing both files.
        platform_delete_file(undo_save.state_path);
        platform_delete_file(undo_save.thumb_path);
    }
    drop_undo_save_copies();
    notify("Save undone (slot %d)", undo_save.slot);
}

void state_undo_save_command(void)
{
    if (undo_save.possible) state_undo_save();
}

void state_undo_load(void)
{
    if (!state_machine.game_running() || !undo_load.possible || !undo_load.buffer) return;
    // Cleared before the attempt, so the kept state is used once even if loading it fails.
    undo_load.possible = false;
    if (state_from_buffer(undo_load.buffer, undo_load.size) <= 0) {
        notify("Could not undo the load");
        return;
    }
    after_state_loaded();
    notify("Load undone");
}

// Frees the copies as well as withdrawing the undo, since a slot's old files are of no use without
// it.
void state_undo_save_forget(void)
{
    undo_save.possible = false;
    drop_undo_save_copies();
}

// The buffer stays allocated for the next load to reuse.
void state_undo_load_forget(void) { undo_load.possible = false; }

int state_file_time_text(const char *path, char *out, int length)
{
    // The text takes 20 characters and its end mark with a four-digit year. A shorter buffer than
    // 24 is refused rather than given a cut time.
    if (!path || !out || length <= 23) return 0;
#ifdef _WIN32
    wchar_t wide[1100];
    struct _stat64 st;
    if (!path_to_wide(path, wide, 1100) || _wstat64(wide, &st) != 0) return 0;
#else
    char native[1100];
    native_copy(path, native, sizeof native);
    struct stat st;
    if (stat(native, &st) != 0) return 0;
#endif
    std::time_t when = st.st_mtime;
    std::tm t{};
#ifdef _WIN32
    if (localtime_s(&t, &when) != 0) return 0;
#else
    if (!localtime_r(&when, &t)) return 0;
#endif
    // tm_mon counts from 0 and tm_year from 1900, so 0 prints as 01 and 100 as 2000.
    std::snprintf(out, (size_t)length, "%02d:%02d:%02d  %02d/%02d/%04d", t.tm_hour, t.tm_min, t.tm_sec, t.tm_mday,
                  t.tm_mon + 1, t.tm_year + 1900);
    return 1;
}

void state_slot_label(int slot, const char *shortcut, char *out, int max)
{
    char text[128];
    if (state_machine.game_running()) {
        char path[1024], when[64];
        slot_file(slot, "", 1, path, sizeof path);
        // A file whose time cannot be read is shown as empty, like a missing one.
        if (platform_file_exists(path) && state_file_time_text(path, when, sizeof when))
            format_to_buffer(text, sizeof text, "Slot &%d - %s", slot, when);
        else format_to_buffer(text, sizeof text, "Slot &%d - Empty", slot);
    } else {
        format_to_buffer(text, sizeof text, "Slot &%d", slot);
    }
    // The tab puts the shortcut in a menu's right-hand column. A label with a time is 30
    // characters for a one-digit slot, so a shortcut of up to 30 fits the limit of 61; a longer
    // one is left out whole.
    if (shortcut && shortcut[0] && std::strlen(text) + 1 + std::strlen(shortcut) <= 61)
        std::snprintf(out, (size_t)max, "%s\t%s", text, shortcut);
    else std::snprintf(out, (size_t)max, "%s", text);
}

namespace {

// A missing hook, a null and an empty name all become null, so the callers need one test to see
// that no game is open.
const char *open_game_stem(void)
{
    const char *s = path_host.game_stem ? path_host.game_stem() : nullptr;
    return s && s[0] ? s : nullptr;
}

}  // namespace

void cheats_save_current(void)
{
    const char *stem = open_game_stem();
    if (stem && state_machine.cheats_save_for_game) state_machine.cheats_save_for_game(stem);
}

void cheats_reload_current(void)
{
    const char *stem = open_game_stem();
    if (stem && state_machine.cheats_reload_if_changed) state_machine.cheats_reload_if_changed(stem);
}

// Index 0 to 2 stands for the files .bk1 to .bk3. One look fills all three answers, so asking for
// each in turn searches the disk once.
bool backup_state_exists(int index)
{
    if (index < 0 || index > 2 || !state_machine.game_running()) return false;
    unsigned long now = state_machine.tick_ms();
    const char *game = game_path_now();
    // Looks again when nothing is cached, after more than a second or when the game changed. The
    // unsigned difference also holds when the tick count wraps.
    if (!backups.valid || now - backups.when > 1000 || std::strcmp(backups.game, game) != 0) {
        for (int i = 0; i < 3; i++) {
            char ext[16], path[1024];
            std::snprintf(ext, sizeof ext, ".bk%d", i + 1);
            save_path("States", ext, 1, path, sizeof path);
            backups.exists[i] = platform_file_exists(path) != 0;
        }
        backups.valid = true;
        backups.when = now;
        std::snprintf(backups.game, sizeof backups.game, "%s", game);
    }
    return backups.exists[index];
}

// Writes a complete 24-bit BMP into out. The header comes first, so a picture that is missing or
// has impossible sizes still gives a valid file, only black.
void state_thumbnail_build(const uint16_t *picture, int pitch_bytes, int width, int height,
                           uint8_t out[THUMB_FILE_BYTES])
{
    std::memset(out, 0, THUMB_FILE_BYTES);
    out[0] = 'B';
    out[1] = 'M';
    put_le32(out + 2, THUMB_FILE_BYTES);
    // The pixels start at 54, after the 14-byte file header and the 40-byte info header.
    put_le32(out + 10, 54);
    put_le32(out + 14, 40);
    put_le32(out + 18, THUMB_WIDTH);
    put_le32(out + 22, THUMB_HEIGHT);
    put_le16(out + 26, 1);
    put_le16(out + 28, 24);
    put_le32(out + 34, THUMB_WIDTH * THUMB_HEIGHT * 3);
    // A source pixel takes 2 bytes, so a pitch below twice the width would make rows overlap.
    if (!picture || width <= 0 || height <= 0 || pitch_bytes < width * 2) return;
    // Rows bottom-up, 384 bytes each (no padding needed), blue-green-red.
    for (int y = 0; y < THUMB_HEIGHT; y++) {
        // Picks the nearest source row by whole-number scaling, with no blending. Columns work
        // alike: in a picture 320 wide, column 64 of 128 comes from 64 x 320 / 128 = 160.
        const uint8_t *row = (const uint8_t *)picture + (size_t)(y * height / THUMB_HEIGHT) * (size_t)pitch_bytes;
        uint8_t *dst = out + 54 + (size_t)(THUMB_HEIGHT - 1 - y) * THUMB_WIDTH * 3;
        for (int x = 0; x < THUMB_WIDTH; x++) {
            uint16_t p;
            // Copied by bytes, as an odd pitch may leave the pixel unaligned.
            std::memcpy(&p, row + (size_t)(x * width / THUMB_WIDTH) * 2, 2);
            uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
            // The top bits are repeated at the bottom so the full range is reached: 31 becomes 248
            // | 7 = 255, and 16 becomes 128 | 4 = 132. Green does the same from 6 bits.
            dst[3 * x] = (uint8_t)(b << 3 | b >> 2);
            dst[3 * x + 1] = (uint8_t)(g << 2 | g >> 4);
            dst[3 * x + 2] = (uint8_t)(r << 3 | r >> 2);
        }
    }
}

// Returns 0 when memory runs out or the write fails. A null picture is not a failure and writes a
// black thumbnail.
int state_thumbnail_write_picture(const char *path, const uint16_t *picture, int pitch_bytes, int width, int height)
{
    uint8_t *bmp = (uint8_t *)std::malloc(THUMB_FILE_BYTES);
    if (!bmp) return 0;
    state_thumbnail_build(picture, pitch_bytes, width, height, bmp);
    int ok = file_write_atomic(path, bmp, THUMB_FILE_BYTES);
    std::free(bmp);
    return ok;
}
