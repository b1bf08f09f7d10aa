// Input movies. File layout, little-endian: "VNM2", u32 version, u32 record size (48),
// u32 ROM CRC32, u32 state size N, N bytes of state, u32 frame count F, F records of
// eight slots (u16 pad word, i16 x, i16 y). "VNM1" files lack the version and size.
#include "movie.h"

// Paths are cut to their buffers on purpose.
#pragma GCC diagnostic ignored "-Wformat-truncation"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/byte_order.h"
#include "base/file_layer.h"
#include "base/notify.h"
#include "base/paths.h"

namespace {

// Defaults for movie_machine until the session fills it in: with game_running answering 0, neither
// recording nor playback can start.
int no(void) { return 0; }
uint32_t no_crc(void) { return 0; }
int no_file(const char *) { return 0; }
const char *no_folder(void) { return ""; }

// A non-null record_file means recording and a non-null playback means playing. The two are not
// set together, because each start goes through movie_stop first.
struct MovieState {
    FILE *record_file;
    char record_path[1024];       // the movie's own name
    char record_temporary[1040];  // written here, moved over the name when complete
    uint32_t frames;
    // Where the frame count sits in the file. For a VNM2 file with 1000 bytes of state it is 20 +
    // 1000 = 1020, and the records begin at 1024.
    long count_offset;
    bool write_error;
    uint8_t *playback;
    size_t playback_length;
    size_t playback_position;
};

MovieState movie;

bool write_u32(FILE *f, uint32_t v)
{
    uint8_t b[4];
    put_le32(b, v);
    return std::fwrite(b, 1, 4, f) == 4;
}

bool read_u32(FILE *f, uint32_t *v)
{
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    *v = get_le32(b);
    return true;
}

// The process id keeps two running copies of the program from using the same state file.
void state_temp_path(char *out, size_t size)
{
    std::snprintf(out, size, "%svtrlmovie%lu.tmp", movie_machine.temp_folder(), platform_process_id());
}

// The whole content of a file, malloc'd; null when it cannot be opened or read.
uint8_t *read_whole(const char *path, size_t *length)
{
    FILE *f = file_open(path, "rb");
    if (!f) return nullptr;
    uint8_t *data = nullptr;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size >= 0 && size <= MOVIE_MAX_STATE && std::fseek(f, 0, SEEK_SET) == 0) {
        // At least one byte is requested, so an empty file still gives a non-null result and null
        // keeps meaning failure.
        data = (uint8_t *)std::malloc(size ? (size_t)size : 1);
        if (data && std::fread(data, 1, (size_t)size, f) != (size_t)size) {
            std::free(data);
            data = nullptr;
        }
    }
    std::fclose(f);
    if (data) *length = (size_t)size;
    return data;
}

// Returns 0 so that callers can report the reason and leave in one statement; reason may be null.
int fail(char *reason, int size, const char *text)
{
    if (reason && size > 0) std::snprintf(reason, (size_t)size, "%s", text);
    return 0;
}

// Closes before deleting, since Windows refuses to delete a file held open by ordinary stdio.
void abandon_recording_file(void)
{
    if (movie.record_file) std::fclose(movie.record_file);
    movie.record_file = nullptr;
    platform_delete_file(movie.record_temporary);
}

}  // namespace

MovieMachine movie_machine = {no, no, no_crc, no_file, no_file, no_folder};

// Ends whichever of recording or playback is running and does nothing when idle. For a recording,
// the real frame count replaces the placeholder 0, then the file is closed and moved to its final
// name; a failure at any of these steps deletes the temporary.
void movie_stop(void)
{
    if (movie.record_file) {
        FILE *f = movie.record_file;
        movie.record_file = nullptr;
        bool ok = !movie.write_error;
        if (ok) ok = std::fseek(f, movie.count_offset, SEEK_SET) == 0 && write_u32(f, movie.frames);
        // Closing flushes buffered data, so a full disk may show up only here; the result must be
        // checked before the move.
        if (std::fclose(f) != 0) ok = false;
        // The old file is replaced only by a finished one.
        if (ok) ok = platform_move_replace(movie.record_temporary, movie.record_path) != 0;
        if (!ok) {
            platform_delete_file(movie.record_temporary);
            notify("The input recording could not be saved completely (is the disk full?)");
        } else {
            notify("Input recording saved (%u frames)", movie.frames);
        }
    }
    if (movie.playback) {
        std::free(movie.playback);
        movie.playback = nullptr;
        movie.playback_length = 0;
        movie.playback_position = 0;
        notify("Input playback stopped");
    }
}

bool movie_active(void) { return movie.record_file != nullptr || movie.playback != nullptr; }

int movie_record_start(const char *path)
{
    // The length check guarantees that record_path holds the name uncut. The longest one, 1023
    // characters, plus a dot, a ten-digit process id, ".tmp" and the terminator takes 1039 bytes
    // of record_temporary.
    if (!path || !*path || std::strlen(path) >= sizeof movie.record_path || !movie_machine.game_running() ||
        movie_machine.netplay_active())
        return 0;
    movie_stop();

    char state_path[1024];
    state_temp_path(state_path, sizeof state_path);
    // The state passes through a temporary file because the session offers only file-based saving.
    // It is read back into memory and the file deleted before the movie itself is opened.
    if (!movie_machine.state_save_to_file(state_path)) {
        platform_delete_file(state_path);
        return 0;
    }
    size_t state_size = 0;
    uint8_t *state = read_whole(state_path, &state_size);
    platform_delete_file(state_path);
    if (!state) return 0;

    std::snprintf(movie.record_path, sizeof movie.record_path, "%s", path);
    std::snprintf(movie.record_temporary, sizeof movie.record_temporary, "%s.%lu.tmp", path, platform_process_id());
    FILE *f = file_open(movie.record_temporary, "wb");
    if (!f) {
        std::free(state);
        return 0;
    }
    // Set before the header is written so that abandon_recording_file can close and delete the
    // file if a write fails.
    movie.record_file = f;
    bool ok = std::fwrite("VNM2", 1, 4, f) == 4 && write_u32(f, MOVIE_VERSION) && write_u32(f, MOVIE_RECORD_BYTES) &&
              write_u32(f, movie_machine.rom_crc32()) && write_u32(f, (uint32_t)state_size) &&
              (state_size == 0 || std::fwrite(state, 1, state_size, f) == state_size);
    std::free(state);
    if (ok) {
        movie.count_offset = std::ftell(f);
        // Placeholder for the frame count, which is known only when movie_stop comes back to
        // count_offset.
        ok = movie.count_offset > 0 && write_u32(f, 0);
    }
    if (!ok) {
        abandon_recording_file();
        return 0;
    }
    movie.frames = 0;
    movie.write_error = false;
    notify("Recording input...");
    return 1;
}

// Returns 1 when playback has begun; otherwise 0, with the reason copied out if a buffer was
// given. The first problem found is kept, and the later steps are skipped once it is set.
int movie_play_start(const char *path, char *reason, int reason_size)
{
    if (!movie_machine.game_running()) return fail(reason, reason_size, "Open the game first.");
    if (movie_machine.netplay_active()) return fail(reason, reason_size, "Not during netplay.");
    FILE *f = path ? file_open(path, "rb") : nullptr;
    if (!f) return fail(reason, reason_size, "The file could not be opened.");

    // Sizes read from the file are checked against its length before anything is allocated.
    long file_size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) file_size = std::ftell(f);
    if (file_size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return fail(reason, reason_size, "The file could not be opened.");
    }

    const char *problem = nullptr;
    uint8_t *state = nullptr;
    uint8_t *frames = nullptr;
    uint32_t frame_count = 0;
    uint32_t state_size = 0;
    char magic[4];
    if (std::fread(magic, 1, 4, f) != 4 || (std::memcmp(magic, "VNM1", 4) != 0 && std::memcmp(magic, "VNM2", 4) != 0)) {
        problem = "That is not an input recording.";
    } else if (magic[3] == '2') {
        // Only VNM2 carries these two fields; a VNM1 file goes straight from the magic to the CRC.
        uint32_t version = 0, record_size = 0;
        if (!read_u32(f, &version) || !read_u32(f, &record_size)) problem = "The recording is damaged.";
        else if (version > MOVIE_VERSION) problem = "That recording was made by a newer version of the program.";
        else if (record_size != MOVIE_RECORD_BYTES) problem = "That recording uses a different controller layout.";
    }
    uint32_t crc = 0;
    if (!problem && (!read_u32(f, &crc) || !read_u32(f, &state_size) || state_size > MOVIE_MAX_STATE))
        problem = "That is not an input recording.";
    if (!problem && crc != movie_machine.rom_crc32()) problem = "That recording was made for a different game.";
    if (!problem) {
        long here = std::ftell(f);
        // The extra 4 bytes are the frame count after the state. Working in 64 bits keeps the sum
        // from wrapping.
        if (here < 0 || (uint64_t)state_size + 4 > (uint64_t)(file_size - here)) problem = "The recording is damaged.";
    }
    if (!problem) {
        state = (uint8_t *)std::malloc(state_size ? state_size : 1);
        if (!state || std::fread(state, 1, state_size, f) != state_size || !read_u32(f, &frame_count))
            problem = "The recording is damaged.";
    }
    if (!problem) {
        long here = std::ftell(f);
        // Multiplied in 64 bits: 100,000,000 frames need 4,800,000,000 bytes, which would wrap in
        // 32. Extra bytes after the last record are accepted.
        if (here < 0 || (uint64_t)frame_count * MOVIE_RECORD_BYTES > (uint64_t)(file_size - here))
            problem = "That is not an input recording.";
    }
    if (!problem) {
        // Stopping only now lets a file rejected by the checks above leave a running recording or
        // playback alone.
        movie_stop();
        size_t length = (size_t)frame_count * MOVIE_RECORD_BYTES;
        // A movie of zero frames still gets a non-null buffer, so playback counts as active until
        // the next frame's input stops it.
        frames = (uint8_t *)std::malloc(length ? length : 1);
        if (!frames || std::fread(frames, 1, length, f) != length) problem = "The recording is damaged.";
    }
    std::fclose(f);

    // The starting state goes through a file of this process, loaded before the
    // recorded frames are attached.
    if (!problem) {
        char state_path[1024];
        state_temp_path(state_path, sizeof state_path);
        FILE *t = file_open(state_path, "wb");
        bool written = t && (state_size == 0 || std::fwrite(state, 1, state_size, t) == state_size);
        // A failed close means buffered state may not have reached the disk, so the load is not
        // tried.
        if (t && std::fclose(t) != 0) written = false;
        if (!written || !movie_machine.state_load_from_file(state_path))
            problem = "The starting state of the recording could not be loaded.";
        platform_delete_file(state_path);
    }
    std::free(state);
    if (problem) {
        std::free(frames);
        return fail(reason, reason_size, problem);
    }
    // The buffer now belongs to movie and is freed by movie_stop.
    movie.playback = frames;
    movie.playback_length = (size_t)frame_count * MOVIE_RECORD_BYTES;
    movie.playback_position = 0;
    notify("Playing the recording...");
    return 1;
}

void movie_frame_input(uint16_t pad[MOVIE_SLOTS], int16_t analog[MOVIE_SLOTS][2])
{
    if (movie.record_file) {
        uint8_t record[MOVIE_RECORD_BYTES];
        for (int i = 0; i < MOVIE_SLOTS; i++) {
            // Each slot takes 6 bytes, so slot 3 has its pad word at 18, x at 20 and y at 22;
            // eight slots fill the 48-byte record.
            uint8_t *p = record + 6 * i;
            put_le16(p, pad[i]);
            put_le16(p + 2, (uint16_t)analog[i][0]);
            put_le16(p + 4, (uint16_t)analog[i][1]);
        }
        if (std::fwrite(record, 1, sizeof record, movie.record_file) != sizeof record) movie.write_error = true;
        movie.frames++;
        // A short write ends the recording at once, and movie_stop then discards the temporary
        // file because write_error is set.
        if (movie.write_error) movie_stop();
        return;
    }
    if (movie.playback) {
        // With less than one whole record left, playback ends and this frame keeps the live input
        // already in pad and analog.
        if (movie.playback_length - movie.playback_position < MOVIE_RECORD_BYTES) {
            movie_stop();
            return;
        }
        const uint8_t *p = movie.playback + movie.playback_position;
        for (int i = 0; i < MOVIE_SLOTS; i++, p += 6) {
            pad[i] = get_le16(p);
            analog[i][0] = (int16_t)get_le16(p + 2);
            analog[i][1] = (int16_t)get_le16(p + 4);
        }
        movie.playback_position += MOVIE_RECORD_BYTES;
    }
}
