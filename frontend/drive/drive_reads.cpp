// Reads from the drive: whole chunks where the drive allows, sector by sector where it
// does not, zeros for what cannot be read; and the statistics of the open disc.
#include "drive_reads.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "drive.h"
#include "drive_device.h"
#include "sync.h"
#include "base/log.h"

namespace {

// Reads data and audio chunks from the open disc and always hands back a full buffer, with zeros
// where reading failed, so that the caller can go on playing. The two chunk functions hold the
// device lock for the whole read, retries included, while the single-sector, SCSI and
// method-finding helpers take no lock themselves. Audio goes through whichever method
// drive_audio_method_find settled on beforehand. Shared atomic counters record errors and chunk
// timing, and also limit how many log lines of each kind are written.
constexpr int DATA_CAPACITY = 64;
// Audio chunks take at most 16 * 2,352 = 37,632 bytes and data chunks 64 * 2,048 = 131,072; the
// callers' buffers must hold that much.
constexpr int AUDIO_CAPACITY = 16;
constexpr uint32_t SLOW_MS = 300;

// Atomic because counting takes no lock. Each counter is read on its own, so a set of them is not
// a snapshot of one moment.
struct Counters {
    std::atomic<int> read_ahead, read_at_once, at_once_data, at_once_audio, read_errors;
    std::atomic<int> at_once_logged, slow_logged, errors_logged;
};
Counters counters;

// Takes one of the limited log lines of a kind.
int may_log(std::atomic<int> &logged, int limit) { return logged.fetch_add(1) < limit; }

void log_slow(const char *kind, int32_t n, int32_t start, uint32_t ms)
{
    // The time is tested first, so that fast reads do not use up the ten log lines.
    if (ms > SLOW_MS && may_log(counters.slow_logged, 10))
        log_printf("Disc: reading %ld %s sectors at %ld took %lu ms", (long)n, kind, (long)start, (unsigned long)ms);
}

// n sectors at once, else one by one with zeros for those that fail.
void read_data_sectors(DriveReads *r, uint8_t *buffer, int32_t start, int32_t n)
{
    uint32_t done = 0, error = 0, bytes = (uint32_t)n * 2048;
    // A short read counts as a failure even when the call reports success.
    if (drive_device_ops.read(r->device, (int64_t)start * 2048, buffer, bytes, &done, &error) && done >= bytes) return;
    // Starts again from the first sector, whatever the large read delivered, so a bad sector costs
    // only its own 2,048 bytes.
    for (int32_t i = 0; i < n; i++) {
        uint32_t ms = 0;
        if (drive_read_sector(r->device, start + i, buffer + (size_t)i * 2048, &ms, &error)) continue;
        std::memset(buffer + (size_t)i * 2048, 0, 2048);
        counters.read_errors++;
        if (may_log(counters.errors_logged, 20))
            log_printf("Disc: the data sector %ld could not be read (error %lu)", (long)(start + i),
                       (unsigned long)error);
    }
}

}  // namespace

// Returns a 4,096-byte aligned address, as unbuffered reads need, inside a larger zeroed block: a
// block at 0x10010 gives 0x11000. The caller must free *raw, not the returned pointer.
uint8_t *drive_buffer_alloc(size_t bytes, void **raw)
{
    *raw = std::calloc(1, bytes + 4096);
    return *raw ? (uint8_t *)(((uintptr_t)*raw + 4095) & ~(uintptr_t)4095) : nullptr;
}

int drive_sector_is_sega(const uint8_t *sector) { return std::memcmp(sector, "SEGADISCSYSTEM", 14) == 0; }

// Success means all 2,048 bytes arrived. *ms is set on failure too.
int drive_read_sector(DriveDevice *device, int32_t lba, uint8_t *buffer, uint32_t *ms, uint32_t *error)
{
    uint32_t t0 = drive_device_ops.tick_ms(), done = 0;
    *error = 0;
    int ok = drive_device_ops.read(device, (int64_t)lba * 2048, buffer, 2048, &done, error);
    if (ok && done < 2048) {
        ok = 0;
        *error = DRIVE_ERROR_SHORT_READ;
    }
    *ms = drive_device_ops.tick_ms() - t0;
    return ok;
}

// The buffer needs count * 2,352 bytes, and count must fit in one byte of the command. The sector
// address goes in high byte first: 300 becomes 00 00 01 2C.
int scsi_read_cd(DriveDevice *device, int32_t lba, int count, int audio, void *buffer, uint32_t *error, uint32_t *sense)
{
    uint8_t cdb[12] = {};
    cdb[0] = 0xBE;
    cdb[1] = audio ? 1 << 2 : 0;  // expected sector type: CD-DA, or any
    cdb[2] = (uint8_t)((uint32_t)lba >> 24);
    cdb[3] = (uint8_t)((uint32_t)lba >> 16);
    cdb[4] = (uint8_t)((uint32_t)lba >> 8);
    cdb[5] = (uint8_t)lba;
    cdb[8] = (uint8_t)count;
    cdb[9] = audio ? 0x10 : 0xF8;  // user data, or the whole sector
    uint8_t status = 0, sense_data[32] = {};
    *error = 0;
    *sense = 0;
    if (!drive_device_ops.scsi_in(device, cdb, buffer, (uint32_t)count * 2352, 10, &status, sense_data, error))
        return 0;
    // The command reached the drive but was not completed normally. Sense key, code and qualifier
    // are packed into one number: 3, 0x11 and 5 give 0x031105.
    if (status) {
        *error = DRIVE_ERROR_SCSI_STATUS;
        *sense = ((uint32_t)(sense_data[2] & 0x0F) << 16) | ((uint32_t)sense_data[12] << 8) | sense_data[13];
        return 0;
    }
    return 1;
}

// Returns the sectors placed in buffer, limited to 1 through 64: start 100 with end 130 gives 30,
// with end 500 gives 64, and with end 100 still gives 1. The count says nothing about success,
// since unreadable sectors are zeroed and counted.
int32_t drive_read_data_chunk(DriveReads *r, uint8_t *buffer, int32_t start, int32_t end)
{
    int32_t n = end - start;
    n = n < 1 ? 1 : n > DATA_CAPACITY ? DATA_CAPACITY : n;
    sync_lock_enter(r->device_lock);
    uint32_t t0 = drive_device_ops.tick_ms();
    read_data_sectors(r, buffer, start, n);
    // Only the chunk that begins exactly at the data track's start can be checked, as its first
    // bytes are known in advance.
    if (start == r->data_start) {
        if (drive_sector_is_sega(buffer)) {
            log_printf("Disc: the first sector read is as it should be");
        } else {
            int right = 0;
            for (int retry = 1; retry <= 4 && !right; retry++) {
                log_printf("Disc: the first sector read did not start with SEGADISCSYSTEM (%02X %02X %02X %02X %02X "
                           "%02X %02X %02X): reading it again (%d)",
                           buffer[0], buffer[1], buffer[2], buffer[3], buffer[4], buffer[5], buffer[6], buffer[7],
                           retry);
                drive_device_ops.sleep_ms(150);
                // The whole chunk is read again, not just its first sector. The lock stays held
                // through the pauses, so other chunk reads wait up to four times 150 ms and the
                // reading time.
                read_data_sectors(r, buffer, start, n);
                if (drive_sector_is_sega(buffer)) {
                    right = 1;
                    log_printf("Disc: the first sector was read right at try %d", retry + 1);
                }
            }
            if (!right) log_printf("Disc: the first sector could not be read right (the game will probably not start)");
        }
    }
    log_slow("data", n, start, drive_device_ops.tick_ms() - t0);
    sync_lock_leave(r->device_lock);
    return n;
}

// Works like the data version with a limit of 16 sectors, but a failure silences the whole chunk;
// there is no sector-by-sector second attempt.
int32_t drive_read_audio_chunk(DriveReads *r, uint8_t *buffer, int32_t start, int32_t end)
{
    int32_t n = end - start;
    n = n < 1 ? 1 : n > AUDIO_CAPACITY ? AUDIO_CAPACITY : n;
    uint32_t bytes = (uint32_t)n * 2352, error = 0, sense = 0, done = 0;
    sync_lock_enter(r->device_lock);
    uint32_t t0 = drive_device_ops.tick_ms();
    int ok = 0;
    if (r->audio_method == DRIVE_AUDIO_RAW_READ) {
        ok = drive_device_ops.raw_read(r->device, (int64_t)start * 2048, (uint32_t)n, DRIVE_MODE_CDDA, buffer, bytes,
                                       &done, &error);
        if (ok && done < bytes) {
            ok = 0;
            error = DRIVE_ERROR_SHORT_READ;
        }
    } else if (r->audio_method == DRIVE_AUDIO_SCSI) {
        ok = scsi_read_cd(r->pass_through, start, n, 1, buffer, &error, &sense);
    }
    if (!ok) {
        std::memset(buffer, 0, bytes);
        // With no audio method, silence is the expected result and is not counted as an error.
        if (r->audio_method != DRIVE_AUDIO_NONE) {
            counters.read_errors++;
            if (may_log(counters.errors_logged, 20))
                log_printf("Disc: the audio sectors at %ld could not be read (error %lu, sense %06X)", (long)start,
                           (unsigned long)error, (unsigned)sense);
        }
    }
    log_slow("audio", n, start, drive_device_ops.tick_ms() - t0);
    sync_lock_leave(r->device_lock);
    return n;
}

// Tries one sector at lba with a raw read, then with a SCSI command on a second handle opened for
// writing as well. *pass_through is written only when SCSI works; that handle then belongs to the
// caller and must stay open for later audio reads.
int32_t drive_audio_method_find(char letter, DriveDevice *device, DriveDevice **pass_through, int32_t lba)
{
    void *raw = nullptr;
    uint8_t *buffer = drive_buffer_alloc(2352, &raw);
    if (!buffer) return DRIVE_AUDIO_NONE;
    uint32_t done = 0, error = 0, sense = 0;
    int32_t method = DRIVE_AUDIO_NONE;
    if (drive_device_ops.raw_read(device, (int64_t)lba * 2048, 1, DRIVE_MODE_CDDA, buffer, 2352, &done, &error) &&
        done >= 2352) {
        method = DRIVE_AUDIO_RAW_READ;
    } else {
        DriveDevice *scsi = drive_device_ops.open(letter, 1, &error);
        if (scsi && scsi_read_cd(scsi, lba, 1, 1, buffer, &error, &sense)) {
            method = DRIVE_AUDIO_SCSI;
            *pass_through = scsi;
        } else if (scsi) {
            drive_device_ops.close(scsi);
        }
    }
    std::free(raw);
    return method;
}

DriveStats drive_stats(void)
{
    DriveStats s;
    s.read_ahead = counters.read_ahead;
    s.read_at_once = counters.read_at_once;
    s.read_at_once_data = counters.at_once_data;
    s.read_at_once_audio = counters.at_once_audio;
    s.read_errors = counters.read_errors;
    // The log counters keep rising past their limits, so they are capped to give the lines really
    // written: 57 attempts are reported as 40.
    s.at_once_logged = counters.at_once_logged < 40 ? counters.at_once_logged.load() : 40;
    s.slow_logged = counters.slow_logged < 10 ? counters.slow_logged.load() : 10;
    s.errors_logged = counters.errors_logged < 20 ? counters.errors_logged.load() : 20;
    return s;
}

void drive_stats_reset(void)
{
    counters.read_ahead = counters.read_at_once = counters.at_once_data = counters.at_once_audio = 0;
    counters.read_errors = counters.at_once_logged = counters.slow_logged = counters.errors_logged = 0;
}

// Starts a new counting period after logging. Read errors are kept, and so are the limits on slow
// and error lines, which drive_stats_open renews.
void drive_stats_log(void)
{
    if (!drive_letter()) return;
    log_printf(
        "Disc: %d chunks were read ahead in time, %d were read when the game asked for them (%d data, %d audio), "
        "%d read errors",
        counters.read_ahead.load(), counters.read_at_once.load(), counters.at_once_data.load(),
        counters.at_once_audio.load(), counters.read_errors.load());
    counters.read_ahead = counters.read_at_once = counters.at_once_data = counters.at_once_audio = 0;
    counters.at_once_logged = 0;
}

void drive_stats_open(void)
{
    counters.slow_logged = 0;
    counters.errors_logged = 0;
    counters.read_errors = 0;
}

// Writes nothing if no chunk was counted since the last clearing, for example right after
// drive_stats_log.
void drive_stats_close_log(int disc_open)
{
    if (!disc_open || (!counters.read_ahead && !counters.read_at_once)) return;
    log_printf("Disc: %d chunks were read ahead in time, %d were read when the game asked for them, %d read errors",
               counters.read_ahead.load(), counters.read_at_once.load(), counters.read_errors.load());
    counters.read_ahead = 0;
    counters.read_at_once = 0;
}

void drive_stats_count_ahead(void) { counters.read_ahead++; }

// The data and audio counts add up to the total. Chunks past the fortieth log line are still
// counted.
void drive_stats_count_at_once(int data, int32_t sector, int32_t current_start, int32_t current_count,
                               int32_t ahead_start, int32_t ahead_count, int32_t busy, int32_t asked)
{
    counters.read_at_once++;
    (data ? counters.at_once_data : counters.at_once_audio)++;
    if (may_log(counters.at_once_logged, 40))
        log_printf("Disc: %s chunk read at once: sector %ld (the chunk in use %ld + %d, the one ahead %ld + %d, reader "
                   "busy %d, asked %d)",
                   data ? "data" : "audio", (long)sector, (long)current_start, (int)current_count, (long)ahead_start,
                   (int)ahead_count, (int)busy, (int)asked);
}
