// Services the machine core asks of the program: the frame rate, and the counting sound
// wrappers that let run-ahead restore a state without breaking the band-limited buffers'
// continuity. The game-file reader is game_file.cpp.
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "core/host.h"
#include "frame_runner.h"
#include "ops/lib32x_ops.h"
#include "runloop.h"
#include "archive/zip_archive.h"

// ---- Frame rate ---------------------------------------------------------------------

double runloop_frame_rate(void)
{
    // The first source with a usable value wins: lib32x_ops while active, then the audio state,
    // then the machine core, with 60.0 last, so the result is above zero.
    if (lib32x_ops.active()) {
        double rate = lib32x_ops.frame_rate();
        if (rate > 0) return rate;
    }
    // A rate of 1 or less counts as not set here and falls through to the core's own figure.
    if (core_audio_state.frame_rate > 1) return core_audio_state.frame_rate;
    double own = core_machine_frame_rate();
    return own > 0 ? own : 60.0;
}

// ---- Run-ahead sound continuity -------------------------------------------------------

static int32_t step_sum_left, step_sum_right;
// Depths rather than flags, so nested calls keep their effect until the outermost one returns.
static int counting_depth, psg_closing_depth;

// The running sums at the snapshot and after the hidden frames; the restore uses only their
// differences.
static int32_t snap_left, snap_right, end_left, end_right;

// A step counts only for buffer 0, while runahead_run_sound_chips is running and
// runahead_psg_end_frame is not.
static int counts(BandLimitedBuffer *buffer)
{
    return counting_depth > 0 && psg_closing_depth == 0 && buffer == core_audio_state.buffers[0];
}

int runahead_add_delta(BandLimitedBuffer *buffer, uint32_t time, int32_t left, int32_t right)
{
    if (counts(buffer)) {
        // Added as unsigned because signed overflow is undefined. A wrapped sum still gives the
        // right difference later: a step of 1 from 2147483647 lands on -2147483648, and
        // subtracting the snapshot modulo 2^32 yields 1 again.
        step_sum_left = (int32_t)((uint32_t)step_sum_left + (uint32_t)left);
        step_sum_right = (int32_t)((uint32_t)step_sum_right + (uint32_t)right);
    }
    return bandbuf_add_delta(buffer, time, left, right);
}

int runahead_add_delta_linear(BandLimitedBuffer *buffer, uint32_t time, int32_t left, int32_t right)
{
    if (counts(buffer)) {
        step_sum_left = (int32_t)((uint32_t)step_sum_left + (uint32_t)left);
        step_sum_right = (int32_t)((uint32_t)step_sum_right + (uint32_t)right);
    }
    return bandbuf_add_delta_linear(buffer, time, left, right);
}

void runahead_psg_end_frame(uint32_t time)
{
    // While this depth is raised, steps sent through the wrappers still reach their buffer but
    // stay out of the sums.
    psg_closing_depth++;
    sn76489_end_frame(time);
    psg_closing_depth--;
}

int32_t runahead_run_sound_chips(uint32_t frame_end)
{
    counting_depth++;
    int32_t samples = soundchips_run_frame(frame_end);
    counting_depth--;
    return samples;
}

void runahead_reset_sound_chips(void)
{
    step_sum_left = step_sum_right = 0;
    soundchips_reset();
}

int runahead_sound_can_snapshot(void) { return core_audio_can_snapshot(); }

// The order is snapshot, hidden frames, runahead_sound_mark_end, then runahead_sound_restore.
void runahead_sound_snapshot(void)
{
    core_audio_snapshot();
    snap_left = step_sum_left;
    snap_right = step_sum_right;
    // Until the hidden frames are marked, a restore adds no step.
    end_left = snap_left;
    end_right = snap_right;
}

void runahead_sound_mark_end(void)
{
    end_left = step_sum_left;
    end_right = step_sum_right;
}

void runahead_sound_restore(void)
{
    int main_restored = core_audio_restore_snapshot();
    // The hidden frames moved the chips' output level; one step at time 0 carries the
    // restored buffer to the level the chips now hold (a buffer not put back keeps its
    // own steps and gets none).
    if (main_restored && (end_left != snap_left || end_right != snap_right)) {
        // With a left sum of 500 at the snapshot and 620 at the mark, dl is 120.
        int32_t dl = (int32_t)((uint32_t)end_left - (uint32_t)snap_left);
        int32_t dr = (int32_t)((uint32_t)end_right - (uint32_t)snap_right);
        // Calls the buffer directly instead of the counting wrappers, since the sums already hold
        // the hidden frames' steps.
        if (core_config.hq_fm) bandbuf_add_delta(core_audio_state.buffers[0], 0, dl, dr);
        else bandbuf_add_delta_linear(core_audio_state.buffers[0], 0, dl, dr);
    }
}

// ---- Region order -------------------------------------------------------------------

#include "game_session.h"

void region_apply_preferred_order(void)
{
    rom_detect_region(nullptr, 0);
    // The preferred order applies only when no region is forced, the order setting is not 1, the
    // console is a Mega Drive and the image extends past the 512 bytes of vectors and header.
    if (core_config.region != 0 || core_config.region_order == 1 || console_model != MODEL_MEGA_DRIVE ||
        cart_rom_size() <= 512)
        return;
    // Starts from the region in force; region_order_choose returns nonzero when its choice is to
    // be applied.
    RegionChoice c = {region_bits, pal_mode, system_clock_hz};
    if (region_order_choose(rom_header_info.region, core_config.region_order, &c))
        core_set_region(c.region_bits, c.pal_mode, c.clock_hz);
    // vdp_mode comes after the region choice, so it overrides the PAL flag just set while passing
    // on the current region bits and clock.
    if (core_config.vdp_mode == 1) core_set_region(region_bits, 0, system_clock_hz);
    if (core_config.vdp_mode == 2) core_set_region(region_bits, 1, system_clock_hz);
}

// ---- FM chip type ----------------------------------------------------------------------

#include "base/app_settings.h"

void fm_chip_type_apply(void) { soundchips_set_ym2612_die(app_settings.nuked_ym2612); }

// ---- Cartridge soundtracks -------------------------------------------------------------

#include <cctype>
#include <cstdlib>

#include "base/paths.h"
#include "archive/sevenzip.h"

int host_file_exists(const char *path) { return path && path[0] && platform_file_exists(path); }

namespace {

// The soundtrack's archive, opened once and kept until the game is released.
char soundtrack_archive_path[512];
// Open handles for the path in soundtrack_archive_path; null means not opened yet or failed to
// open, and the next read tries again.
ZipArchive *soundtrack_zip;
SevenZip *soundtrack_7z;

bool ends_with_nocase(const char *s, const char *tail)
{
    // For "MUSIC.ZIP" and ".zip", n is 9 and m is 4, so the comparison starts at index 5.
    const size_t n = std::strlen(s), m = std::strlen(tail);
    if (n < m) return false;
    for (size_t i = 0; i < m; i++)
        if (std::tolower((unsigned char)s[n - m + i]) != std::tolower((unsigned char)tail[i])) return false;
    return true;
}

// Compares only what follows the last slash or backslash, ignoring case: "disc/Track02.ogg"
// matches "track02.ogg". A name that itself contains a separator cannot match.
bool base_name_is(const char *entry, const char *name)
{
    const char *base = entry;
    for (const char *p = entry; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    for (; *base && *name; base++, name++)
        if (std::tolower((unsigned char)*base) != std::tolower((unsigned char)*name)) return false;
    return !*base && !*name;
}

}  // namespace

// Returns the first member whose base name matches, in a malloc'd buffer the caller frees. On
// failure the result is null and *size stays 0. A matching member that is empty or cannot be
// extracted ends the search; later matches are not tried.
uint8_t *host_archive_member_read(const char *archive, const char *name, size_t *size)
{
    if (size) *size = 0;
    if (!archive || !archive[0] || !name || !size) return nullptr;
    const bool zip = ends_with_nocase(archive, ".zip"), seven = ends_with_nocase(archive, ".7z");
    if (!zip && !seven) return nullptr;
    // A different archive closes the previous one first, so the cached handles belong to the
    // stored path.
    if (std::strcmp(soundtrack_archive_path, archive) != 0) {
        host_archive_release();
        std::snprintf(soundtrack_archive_path, sizeof soundtrack_archive_path, "%s", archive);
    }
    if (zip) {
        if (!soundtrack_zip) soundtrack_zip = zip_archive_open(archive);
        if (!soundtrack_zip) return nullptr;
        const int count = zip_archive_count(soundtrack_zip);
        for (int i = 0; i < count; i++) {
            char entry[512];
            uint64_t bytes = 0;
            if (zip_archive_member(soundtrack_zip, i, entry, sizeof entry, &bytes) != 0 || !base_name_is(entry, name))
                continue;
            // The extract call takes and returns an int length, hence the upper limit.
            if (bytes == 0 || bytes > 0x7FFFFFFF) return nullptr;
            uint8_t *data = (uint8_t *)std::malloc((size_t)bytes);
            if (!data) return nullptr;
            if (zip_archive_extract(soundtrack_zip, i, data, (int)bytes) != (int)bytes) {
                std::free(data);
                return nullptr;
            }
            *size = (size_t)bytes;
            return data;
        }
        return nullptr;
    }
    if (!soundtrack_7z) soundtrack_7z = sevenzip_open(archive);
    if (!soundtrack_7z) return nullptr;
    const int count = sevenzip_entry_count(soundtrack_7z);
    for (int i = 0; i < count; i++) {
        if (sevenzip_is_directory(soundtrack_7z, i)) continue;
        char entry[512];
        // A returned length that reaches the buffer size means the name did not fit, so the entry
        // is skipped rather than matched on a cut name.
        if (sevenzip_entry_name(soundtrack_7z, i, entry, sizeof entry) >= (int)sizeof entry ||
            !base_name_is(entry, name))
            continue;
        const uint32_t bytes = sevenzip_entry_size(soundtrack_7z, i);
        if (bytes == 0) return nullptr;
        uint8_t *data = (uint8_t *)std::malloc(bytes);
        if (!data) return nullptr;
        if (sevenzip_extract(soundtrack_7z, i, data, bytes) != (int32_t)bytes) {
            std::free(data);
            return nullptr;
        }
        *size = bytes;
        return data;
    }
    return nullptr;
}

// Can be called with nothing open. Buffers already returned by host_archive_member_read are
// separate allocations and stay valid.
void host_archive_release(void)
{
    if (soundtrack_zip) zip_archive_close(soundtrack_zip);
    if (soundtrack_7z) sevenzip_close(soundtrack_7z);
    soundtrack_zip = nullptr;
    soundtrack_7z = nullptr;
    soundtrack_archive_path[0] = 0;
}
