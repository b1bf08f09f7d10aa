// The open drive disc: opening and closing it, its track files and the chunk cache with
// its read-ahead thread.
#include "drive.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "drive_device.h"
#include "drive_reads.h"
#include "sync.h"
#include "base/file_layer.h"
#include "base/log.h"
#include "base/text_nocase.h"

namespace {

// The number of files that can be open on the disc at once; further opens return null.
constexpr int DRIVE_FILES = 64;
constexpr int AUDIO_CHUNKS = 4;
constexpr int DATA_CAPACITY = 64;
// Capacities are in sectors: a data buffer holds 64 x 2048 bytes, an audio buffer 16 x 2352.
constexpr int AUDIO_CAPACITY = 16;
// Waits on a busy chunk are tried up to three times, so a caller can be held for about 15 seconds.
constexpr uint32_t CHUNK_WAIT_MS = 5000;
constexpr uint32_t FOREVER = 0xFFFFFFFFu;

enum FileKind { FILE_SHEET = 0, FILE_DATA = 1, FILE_AUDIO = 2 };

// An open file on the disc, passed around as a FILE pointer. row is the index in the table of
// contents, start and length count sectors, but position counts bytes. A zeroed entry is a free
// slot.
struct DiscDriveFile {
    int32_t in_use, kind, row, start, length;
    int64_t position;
};

struct DrivePart {
    uint8_t *buffer;
    int32_t start, count;  // start -1 when empty
};

// A double buffer: reads are served from current while the thread fills ahead, and the two then
// trade buffers without copying. The fields change under the chunk lock. The thread writes into
// ahead's buffer without the lock, so nobody may swap or use ahead while busy is set.
struct DriveChunk {
    uint32_t sector_size, capacity;
    DrivePart current, ahead;
    // A request for the thread: the sectors from request_start up to, not including, request_end,
    // valid while asked is set.
    int32_t asked, request_start, request_end;
    int32_t busy, busy_start, busy_count;
    SyncEvent *idle;  // manual reset, signalled while the chunk is not being filled
};

// Everything the reader thread touches. A thread that does not stop keeps it, device
// handles included, until it has ended.
struct DriveReader {
    DriveReads reads;
    SyncLock *chunk_lock;
    DriveChunk data, audio[AUDIO_CHUNKS];
    int32_t audio_row[AUDIO_CHUNKS];
    uint32_t stamp[AUDIO_CHUNKS], stamp_counter;
    SyncEvent *wake;
    // Atomic because closing sets it without taking the chunk lock.
    std::atomic<int> stop;
    SyncThread *thread;
    // The block to free; the chunk buffers are pointers into it and are not freed one by one.
    void *memory;
    DriveReader *next;
};

// The disc that is open now; letter 0 means none. The two device handles are owned here until a
// reader starts, and by the reader from then on.
struct DriveDiscState {
    char letter;
    char title[64];
    char sheet_path[128];
    DriveDevice *device, *pass_through;
    DriveTocEntry toc[100];
    int32_t track_count, lead_out, data_length, audio_method;
    char sheet[16384];
    DriveReader *reader;
};

// The handles lie before the state, so a pointer is a handle by its address alone.
struct DriveTables {
    DiscDriveFile files[DRIVE_FILES];
    DriveDiscState state;
};
DriveTables drive;
DriveReader *old_readers;  // threads that did not stop in time
// Outlives drive_close, which clears the state, so that drive_reread still knows which drive to
// open.
char kept_letter;

// Null for a pointer from elsewhere and for a slot that was closed, so the file functions below
// can refuse both in one test.
DiscDriveFile *handle_of(FILE *file)
{
    if (!disc_is_drive_file(file)) return nullptr;
    DiscDriveFile *f = (DiscDriveFile *)(void *)file;
    return f->in_use ? f : nullptr;
}

int64_t file_size(const DiscDriveFile *f)
{
    // The sheet is text in memory. Track files count whole sectors, so 10 data sectors make 20,480
    // bytes.
    if (f->kind == FILE_SHEET) return (int64_t)std::strlen(drive.state.sheet);
    return (int64_t)f->length * (f->kind == FILE_DATA ? 2048 : 2352);
}

// Forgets the sectors and any pending request, but leaves the buffers and the busy state, which
// belong to a fill that may still be running.
void chunk_empty(DriveChunk *c)
{
    c->current.start = -1;
    c->current.count = 0;
    c->ahead.start = -1;
    c->ahead.count = 0;
    c->asked = 0;
    c->request_start = -1;
    c->request_end = -1;
}

int part_holds(const DrivePart &p, int32_t sector)
{
    return p.start >= 0 && sector >= p.start && sector < p.start + p.count;
}

// May run only when the thread has ended or was never started, since it takes away the locks,
// events and buffers the thread uses. After a failed start the device handles here are still null,
// so the disc state keeps its own.
void reader_release(DriveReader *r)
{
    if (!r) return;
    sync_thread_free(r->thread);
    sync_event_free(r->wake);
    sync_event_free(r->data.idle);
    for (DriveChunk &c : r->audio) sync_event_free(c.idle);
    sync_lock_free(r->chunk_lock);
    sync_lock_free(r->reads.device_lock);
    if (r->reads.device) drive_device_ops.close(r->reads.device);
    if (r->reads.pass_through) drive_device_ops.close(r->reads.pass_through);
    std::free(r->memory);
    delete r;
}

// Readers left running: each that has ended (within wait_ms) is freed with its handles.
void old_readers_reap(uint32_t wait_ms)
{
    // Walks by the address of the link, so an ended reader is cut out the same way at the head and
    // in the middle. The wait applies to each reader in turn.
    DriveReader **link = &old_readers;
    while (*link) {
        DriveReader *r = *link;
        if (sync_thread_wait(r->thread, wait_ms)) {
            *link = r->next;
            reader_release(r);
            continue;
        }
        if (wait_ms) log_printf("Disc: the old reader thread is still running");
        link = &r->next;
    }
}

// Sleeps until woken, then looks through the chunks for requests, audio before data. The chunk
// lock is held for the bookkeeping but not for the slow disc read, so reads from the cache go on
// meanwhile.
void reader_thread(void *argument)
{
    DriveReader *r = (DriveReader *)argument;
    for (;;) {
        sync_event_wait(r->wake, FOREVER);
        if (r->stop) break;
        // Several requests can arrive before one wake-up is handled, so every chunk is checked.
        // Index 4, one past the audio chunks, stands for the data chunk.
        for (int i = 0; i <= AUDIO_CHUNKS && !r->stop; i++) {
            DriveChunk *c = i < AUDIO_CHUNKS ? &r->audio[i] : &r->data;
            sync_lock_enter(r->chunk_lock);
            if (!c->asked) {
                sync_lock_leave(r->chunk_lock);
                continue;
            }
            // asked turns into busy within one hold of the lock, so a reading caller does not see
            // a moment with neither and ask again.
            c->asked = 0;
            c->busy = 1;
            int32_t start = c->request_start, end = c->request_end;
            c->busy_start = start;
            // The range a caller may wait for, limited to what the buffer holds: a data request
            // for sectors 100 to 500 is announced as 100 to 163.
            c->busy_count = end - start < (int32_t)c->capacity ? end - start : (int32_t)c->capacity;
            c->ahead.start = -1;
            c->ahead.count = 0;
            uint8_t *buffer = c->ahead.buffer;
            // Reset before the lock is released; a caller that sees busy would otherwise pass
            // straight through the wait.
            sync_event_reset(c->idle);
            sync_lock_leave(r->chunk_lock);
            int32_t n = i < AUDIO_CHUNKS ? drive_read_audio_chunk(&r->reads, buffer, start, end)
                                         : drive_read_data_chunk(&r->reads, buffer, start, end);
            sync_lock_enter(r->chunk_lock);
            c->ahead.start = start;
            // A failed read that returns 0 leaves a part that holds no sector, so the caller falls
            // back to reading by itself.
            c->ahead.count = n;
            c->busy = 0;
            sync_event_set(c->idle);
            sync_lock_leave(r->chunk_lock);
        }
    }
}

void chunk_setup(DriveChunk *c, uint32_t sector_size, uint32_t capacity, uint8_t **next)
{
    c->sector_size = sector_size;
    c->capacity = capacity;
    // Rounds each buffer up to whole 4096-byte pages: 16 x 2352 = 37,632 becomes 40,960. The size
    // reserved in reader_start uses the same rounding and must change with it.
    uint32_t bytes = (sector_size * capacity + 4095) & ~4095u;
    c->current.buffer = *next;
    c->ahead.buffer = *next + bytes;
    *next += 2 * bytes;
    chunk_empty(c);
    c->busy = 0;
}

// Step 8 of opening: the reader with its chunks, events and thread; 0 when any is missing.
int reader_start(void)
{
    DriveDiscState &s = drive.state;
    DriveReader *r = new (std::nothrow) DriveReader();
    if (!r) return 0;
    // Two buffers for each chunk: 262,144 bytes for data and 327,680 for the four audio chunks.
    size_t bytes =
        2 * (size_t)DATA_CAPACITY * 2048 + AUDIO_CHUNKS * 2 * (size_t)((AUDIO_CAPACITY * 2352 + 4095) & ~4095);
    uint8_t *next = drive_buffer_alloc(bytes, &r->memory);
    r->chunk_lock = sync_lock_create();
    r->reads.device_lock = sync_lock_create();
    r->wake = sync_event_create(0, 0);
    // Created signalled, as nothing is being filled yet.
    r->data.idle = sync_event_create(1, 1);
    int ok = r->memory && r->chunk_lock && r->reads.device_lock && r->wake && r->data.idle;
    for (DriveChunk &c : r->audio) {
        c.idle = sync_event_create(1, 1);
        ok = ok && c.idle;
    }
    if (!ok) {
        reader_release(r);
        return 0;
    }
    chunk_setup(&r->data, 2048, DATA_CAPACITY, &next);
    for (int i = 0; i < AUDIO_CHUNKS; i++) {
        chunk_setup(&r->audio[i], 2352, AUDIO_CAPACITY, &next);
        r->audio_row[i] = -1;
        r->stamp[i] = 0;
    }
    r->stamp_counter = 0;
    r->reads.letter = s.letter;
    r->reads.data_start = s.toc[0].start;
    r->reads.audio_method = s.audio_method;
    r->stop = 0;
    // The device handles follow only once the thread exists; handed over earlier, a failed start
    // would close them in reader_release and drive_close would close them again. The thread does
    // not need them before its first request, and that needs s.reader.
    r->thread = sync_thread_start(reader_thread, r, SYNC_PRIORITY_ABOVE_NORMAL);
    if (!r->thread) {
        reader_release(r);
        return 0;
    }
    // The device handles now belong to the reader.
    r->reads.device = s.device;
    r->reads.pass_through = s.pass_through;
    s.reader = r;
    return 1;
}

// The audio chunk for a track row, under the chunk lock.
DriveChunk *audio_chunk_for(DriveReader *r, int32_t row)
{
    // Four tracks can be cached at a time. The stamp records the latest use, so the chunk with the
    // lowest stamp is replaced; unused chunks have 0 and go first. With rows 1 to 4 used in that
    // order, row 5 takes the chunk of row 1.
    r->stamp_counter++;
    for (int i = 0; i < AUDIO_CHUNKS; i++)
        if (r->audio_row[i] == row) {
            r->stamp[i] = r->stamp_counter;
            return &r->audio[i];
        }
    int lowest = 0;
    for (int i = 1; i < AUDIO_CHUNKS; i++)
        if (r->stamp[i] < r->stamp[lowest]) lowest = i;
    int pick = lowest;
    // A chunk being filled cannot be reused, so the oldest idle one is taken instead.
    if (r->audio[lowest].busy) {
        int free_one = -1;
        for (int i = 0; i < AUDIO_CHUNKS; i++)
            if (!r->audio[i].busy && (free_one < 0 || r->stamp[i] < r->stamp[free_one])) free_one = i;
        if (free_one >= 0) {
            pick = free_one;
        } else {
            // All four are busy: wait for the oldest. The lock must be released here, or the
            // thread could not enter it to finish the fill.
            for (int w = 0; w < 3 && r->audio[lowest].busy; w++) {
                sync_lock_leave(r->chunk_lock);
                sync_event_wait(r->audio[lowest].idle, CHUNK_WAIT_MS);
                sync_lock_enter(r->chunk_lock);
            }
        }
    }
    r->audio_row[pick] = row;
    r->stamp[pick] = r->stamp_counter;
    // Also cancels a request that the previous track left pending.
    chunk_empty(&r->audio[pick]);
    return &r->audio[pick];
}

}  // namespace

// How long closing waits for the reader thread, and opening for each one left over from before.
uint32_t drive_stop_wait_ms = 15000;

int drive_readers_left(void)
{
    int n = 0;
    for (DriveReader *r = old_readers; r; r = r->next) n++;
    return n;
}

char drive_letter(void) { return drive.state.letter; }

const char *drive_sheet_path(void) { return drive.state.letter ? drive.state.sheet_path : nullptr; }

int disc_is_drive_path(const char *path) { return file_is_drive_path(path); }

int disc_is_drive_file(FILE *file)
{
    // Compares plain addresses and also asks for the start of an entry, so an ordinary FILE
    // pointer is turned away without being read through.
    uintptr_t p = (uintptr_t)(void *)file, first = (uintptr_t)&drive.files[0],
              end = (uintptr_t)&drive.files[DRIVE_FILES];
    return p >= first && p < end && (p - first) % sizeof(DiscDriveFile) == 0;
}

int drive_audio_readable(void)
{
    const DriveDiscState &s = drive.state;
    if (!s.letter) return 0;
    // A disc with nothing but data tracks counts as readable, since there is no audio to miss.
    for (int i = 0; i < s.track_count; i++)
        if (!s.toc[i].is_data) return s.audio_method != DRIVE_AUDIO_NONE;
    return 1;
}

// Works from any stage of opening, so drive_open uses it for its own failures. It also invalidates
// the files still open on the disc.
void drive_close(void)
{
    old_readers_reap(0);
    DriveDiscState &s = drive.state;
    DriveReader *r = s.reader;
    if (r) {
        // Set before the wake-up; the other way round the thread could wake, see no stop and go
        // back to sleep.
        r->stop = 1;
        sync_event_set(r->wake);
        if (sync_thread_wait(r->thread, drive_stop_wait_ms)) {
            reader_release(r);
        } else {
            log_printf("Disc: the reader thread did not stop in 15 seconds (the drive did not answer)");
            // The thread may still use its buffers and handles, so the reader is put on the list
            // for a later reap instead of being freed.
            r->next = old_readers;
            old_readers = r;
        }
    } else {
        // No reader was started, so the handles are still owned by the state and are closed here.
        if (s.device) drive_device_ops.close(s.device);
        if (s.pass_through) drive_device_ops.close(s.pass_through);
    }
    drive_stats_close_log(s.letter != 0);
    std::memset(drive.files, 0, sizeof drive.files);
    std::memset(&s, 0, sizeof s);
}

int drive_open(char letter)
{
    // The previous disc is closed before the new one is probed, so after a failure no disc is
    // open.
    drive_close();
    char title[64];
    if (!drive_probe_sega_cd(letter, title)) return 0;
    disc_title_sanitize(title);
    DriveDiscState &s = drive.state;
    s.letter = letter;
    std::memcpy(s.title, title, sizeof title);
    std::snprintf(s.sheet_path, sizeof s.sheet_path, "disc:\\%s.cue", s.title);

    uint32_t error = 0;
    s.device = drive_device_ops.open(letter, 0, &error);
    uint8_t toc[DRIVE_TOC_BYTES];
    if (s.device && drive_device_ops.read_toc(s.device, toc, &error))
        s.track_count = drive_toc_parse(toc, s.toc, &s.lead_out);
    // The state was zeroed by the close, so this one test covers a device that did not open, an
    // unreadable table of contents and one without tracks.
    if (!s.track_count) {
        drive_close();
        return 0;
    }
    if (!s.toc[0].is_data) {
        log_printf("Disc: the first track of the disc in drive %c: is not a data track", letter);
        drive_close();
        return 0;
    }
    s.data_length = drive_data_length(s.toc, s.track_count, s.lead_out);
    int first_audio = -1;
    for (int i = 0; i < s.track_count && first_audio < 0; i++)
        if (!s.toc[i].is_data) first_audio = i;

    const char *audio_text = "no audio track";
    if (first_audio >= 0) {
        s.audio_method = drive_audio_method_find(letter, s.device, &s.pass_through, s.toc[first_audio].start);
        // Indexed by the audio method, so the texts must stay in the order of its values.
        static const char *const texts[] = {"not possible (the music will not play)", "raw read", "SCSI READ CD"};
        audio_text = texts[s.audio_method];
    }
    log_printf("Disc: drive %c: \"%s\", %d tracks, ends at sector %ld, data track %ld sectors, audio read: %s", letter,
               s.title, s.track_count, (long)s.lead_out, (long)s.data_length, audio_text);

    if (!drive_sheet_build(s.toc, s.track_count, s.data_length, s.sheet, sizeof s.sheet)) {
        log_printf("Disc: the sheet of %d tracks does not fit", s.track_count);
        drive_close();
        return 0;
    }

    drive_stats_open();
    kept_letter = letter;
    // Readers left from earlier discs get one more full wait before a new one starts on the drive.
    if (old_readers) old_readers_reap(drive_stop_wait_ms);
    if (!reader_start()) {
        drive_close();
        return 0;
    }
    return 1;
}

int drive_reread(void)
{
    if (!kept_letter) return 0;
    char letter = kept_letter;
    DiscDriveFile saved[DRIVE_FILES];
    // Opening clears the file table, so the handles the program holds are saved and put back with
    // their positions. This is done even if opening fails; track reads then return 0 because there
    // is no reader.
    std::memcpy(saved, drive.files, sizeof saved);
    int result = drive_open(letter);
    kept_letter = letter;
    std::memcpy(drive.files, saved, sizeof saved);
    return result;
}

int drive_path_available(const char *path)
{
    if (!path) return 0;
    // The disc already open answers without touching the drive.
    if (drive.state.letter && same_nocase(path, drive.state.sheet_path)) return 1;
    DriveDiscEntry entries[8];
    int n = drive_list_sega_cds(entries, 8);
    for (int i = 0; i < n; i++) {
        char sheet[128];
        std::snprintf(sheet, sizeof sheet, "disc:\\%s.cue", entries[i].title);
        // A match opens that disc at once, closing the present one, so this is more than a query.
        if (same_nocase(path, sheet)) return drive_open(entries[i].letter);
    }
    return 0;
}

FILE *disc_file_open(const char *path, const char *)
{
    const DriveDiscState &s = drive.state;
    if (!s.letter || !disc_is_drive_path(path)) return nullptr;
    DiscDriveFile *f = nullptr;
    for (DiscDriveFile &h : drive.files)
        if (!h.in_use) {
            f = &h;
            break;
        }
    if (!f) return nullptr;
    // Skips the six characters of "disc:\".
    const char *name = path + 6;
    DiscDriveFile made{};
    if (same_nocase_n(name, "track", 5)) {
        const char *p = name + 5;
        if (*p < '0' || *p > '9') return nullptr;
        long number = 0;
        // Stops adding digits at 1000 to avoid overflow. "track02.bin" gives 2; what follows the
        // digits is not checked.
        for (; *p >= '0' && *p <= '9' && number < 1000; p++) number = number * 10 + (*p - '0');
        int row = -1;
        for (int i = 0; i < s.track_count && row < 0; i++)
            if (s.toc[i].track == number) row = i;
        if (row < 0) return nullptr;
        made.row = row;
        made.start = s.toc[row].start;
        if (s.toc[row].is_data) {
            made.kind = FILE_DATA;
            made.length = s.data_length;
        } else {
            made.kind = FILE_AUDIO;
            // An audio track runs to the start of the next track, or to the lead-out for the last
            // one: start 1000 and next 1500 make 500 sectors.
            int32_t next = row + 1 < s.track_count ? s.toc[row + 1].start : s.lead_out;
            made.length = next - made.start > 0 ? next - made.start : 0;
        }
    } else {
        size_t n = std::strlen(name);
        // Any name ending in .cue opens the sheet, as long as something stands before the ending.
        if (n < 5 || !ends_with_nocase(name, ".cue")) return nullptr;
        made.kind = FILE_SHEET;
    }
    made.in_use = 1;
    *f = made;
    return (FILE *)(void *)f;
}

int disc_file_close(FILE *file)
{
    DiscDriveFile *f = handle_of(file);
    if (!f) return -1;
    std::memset(f, 0, sizeof *f);
    return 0;
}

int disc_file_seek(FILE *file, long offset, int whence)
{
    DiscDriveFile *f = handle_of(file);
    if (!f) return -1;
    int64_t base;
    if (whence == SEEK_SET) base = 0;
    else if (whence == SEEK_CUR) base = f->position;
    else if (whence == SEEK_END) base = file_size(f);
    else return -1;
    int64_t to = base + offset;
    // Going before the start fails and leaves the position as it was. Going past the end is
    // allowed; reads there return nothing.
    if (to < 0) return -1;
    f->position = to;
    return 0;
}

long disc_file_tell(FILE *file)
{
    DiscDriveFile *f = handle_of(file);
    // Fails past 2 GB, where a 32-bit long could not hold the position.
    if (!f || f->position > (int64_t)0x7FFFFFFF) return -1;
    return (long)f->position;
}

char *disc_file_gets(char *buffer, int size, FILE *file)
{
    DiscDriveFile *f = handle_of(file);
    // Serves text lines like fgets, keeping the newline, and so works on the sheet but not on
    // tracks. Below size 2 there is no room for a character and the terminator.
    if (!f || f->kind != FILE_SHEET || size < 2) return nullptr;
    const char *sheet = drive.state.sheet;
    int64_t length = (int64_t)std::strlen(sheet);
    if (f->position >= length) return nullptr;
    int n = 0;
    while (n < size - 1 && f->position < length) {
        char c = sheet[f->position++];
        buffer[n++] = c;
        if (c == '\n') break;
    }
    buffer[n] = 0;
    return buffer;
}

size_t disc_file_read(void *buffer, size_t size, size_t count, FILE *file)
{
    DiscDriveFile *f = handle_of(file);
    if (!f || !size || !count) return 0;
    int64_t total = file_size(f);
    if (f->position >= total) return 0;
    uint64_t left = (uint64_t)(total - f->position);
    // Comparing by division avoids overflow in size x count. With 10 bytes left, a request for 5
    // items of 4 copies all 10 bytes but returns 2 whole items.
    uint64_t want = count > left / size ? left : (uint64_t)size * count;
    uint8_t *out = (uint8_t *)buffer;
    if (f->kind == FILE_SHEET) {
        std::memcpy(out, drive.state.sheet + f->position, (size_t)want);
        f->position += (int64_t)want;
        return (size_t)(want / size);
    }
    DriveReader *r = drive.state.reader;
    if (!r) return 0;
    const int is_data = f->kind == FILE_DATA;
    const int32_t end = f->start + f->length;
    uint64_t copied = 0;
    sync_lock_enter(r->chunk_lock);
    DriveChunk *c = is_data ? &r->data : audio_chunk_for(r, f->row);
    const int64_t ss = c->sector_size;
    while (copied < want) {
        // Turns the file position into a disc sector: byte 5000 of a data track lies in its sector
        // 2.
        int32_t sector = (int32_t)(f->position / ss) + f->start;
        if (!part_holds(c->current, sector)) {
            // The thread is already fetching this sector, so waiting for it saves a second read of
            // the same place.
            for (int w = 0; w < 3 && c->busy && sector >= c->busy_start && sector < c->busy_start + c->busy_count;
                 w++) {
                sync_lock_leave(r->chunk_lock);
                sync_event_wait(c->idle, CHUNK_WAIT_MS);
                sync_lock_enter(r->chunk_lock);
            }
            // Trades the buffers when the sector is ready in ahead. This needs busy to be clear,
            // because the thread writes to ahead's buffer.
            if (!c->busy && part_holds(c->ahead, sector)) {
                DrivePart old = c->current;
                c->current = c->ahead;
                c->ahead = {old.buffer, -1, 0};
                drive_stats_count_ahead();
            } else {
                int32_t from = sector;
                // Starts 16 sectors early where the track allows, so a short step back is still
                // cached: sector 100 loads 84 to 147.
                if (is_data && sector - 16 >= f->start) from = sector - 16;
                int32_t to = from + (int32_t)c->capacity < end ? from + (int32_t)c->capacity : end;
                drive_stats_count_at_once(is_data, sector, c->current.start, c->current.count, c->ahead.start,
                                          c->ahead.count, c->busy, c->asked);
                uint8_t *into = c->current.buffer;
                // Marked empty before the lock is released, so the half-filled buffer does not
                // pass for valid sectors during the read.
                c->current.start = -1;
                c->current.count = 0;
                sync_lock_leave(r->chunk_lock);
                int32_t n = is_data ? drive_read_data_chunk(&r->reads, into, from, to)
                                    : drive_read_audio_chunk(&r->reads, into, from, to);
                sync_lock_enter(r->chunk_lock);
                c->current.start = from;
                c->current.count = n;
            }
        }
        // Asks the thread for what follows the current part, unless that is already in ahead or
        // the track ends there.
        if (!c->busy && !c->asked && drive.state.letter) {
            int32_t next = c->current.start + c->current.count;
            if (next < end && next != c->ahead.start) {
                c->request_start = next;
                c->request_end = end;
                c->asked = 1;
                sync_event_set(r->wake);
            }
        }
        // Byte 5000 with current starting at the track's first sector gives 2 x 2048 + 904, again
        // 5000.
        int64_t at = (int64_t)(sector - c->current.start) * ss + f->position % ss;
        int64_t held = (int64_t)c->current.count * ss - at;
        // The disc read brought too little to reach this position; stop and report the bytes
        // copied so far rather than loop forever.
        if (at < 0 || held <= 0) break;
        uint64_t n = (uint64_t)held < want - copied ? (uint64_t)held : want - copied;
        std::memcpy(out + copied, c->current.buffer + at, (size_t)n);
        copied += n;
        f->position += (int64_t)n;
    }
    sync_lock_leave(r->chunk_lock);
    return (size_t)(copied / size);
}
