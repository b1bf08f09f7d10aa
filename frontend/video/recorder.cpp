// The recorder's state, its job queue and the encoder thread.
#include "recorder.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/file_layer.h"
#include "recorder_formats.h"
#include "recorder_sync.h"
#include "video_geometry.h"

namespace {

int remove_path(const char *path) { return std::remove(path); }

}  // namespace

// The recorder's own file access goes through this table, and the GIF coder is given its write
// function, so replacing an entry redirects the output.
RecorderIo recorder_io = {file_open, std::fwrite, std::fflush, std::fseek, file_close, remove_path};

// Limits for the waits between the two threads: for a queue slot, for the output to open and for
// the thread to end.
RecorderWaits recorder_waits = {4000, 20000, 10000, 1500, 30000};

const char *const mp4_unavailable_text =
    "Windows Media Foundation isn't available on this system, so video can't be recorded.\n"
    "(On Windows N editions, install the Media Feature Pack.)";

namespace {

// Stands in while no MP4 encoder is installed. open_output passes R.error here, so the text
// reaches recorder_last_error.
int sink_open_none(const Mp4Settings *, char *error, size_t size)
{
    std::snprintf(error, size, "%s", mp4_unavailable_text);
    return 0;
}
int sink_write_none(const uint8_t *, uint32_t, int64_t, int64_t) { return 0; }
int sink_audio_none(const int16_t *, uint32_t, int64_t, int64_t) { return 0; }
void sink_close_none(void) {}

}  // namespace

// Being constexpr, it lets mp4_sink get its value before dynamic initialisation, so an initialiser
// elsewhere that installs a sink is not overwritten.
static constexpr Mp4Sink absent_mp4_sink(void)
{
    Mp4Sink h = {};
    h.open = sink_open_none;
    h.write_video = sink_write_none;
    h.write_audio = sink_audio_none;
    h.close = sink_close_none;
    return h;
}

Mp4Sink mp4_sink = absent_mp4_sink();

void mp4_sink_reset(void) { mp4_sink = {sink_open_none, sink_write_none, sink_audio_none, sink_close_none}; }

namespace {

enum { JOB_PICTURE = 0, JOB_SOUND = 1, JOB_STOP = 2, QUEUE_SLOTS = 32 };

// One unit of work for the encoder thread. It owns data, which free_job releases; sound uses
// frames, a picture uses width and height, and a stop carries no data.
struct RecorderJob {
    int kind;
    int width, height;
    int frames;
    void *data;
};

// State of one recording, replaced as a whole by recorder_start once the previous thread has
// ended. After that the encoder thread owns the output fields and the feeding side the resampler
// and gif_calls; the queue fields are shared under the lock.
struct RecorderState {
    int type;
    char path[520];
    char error[256];
    int output_rate, input_rate;
    // Frames per second times 1000, so 59.94 is held as 59940.
    int32_t fps1000;
    Mp4Geometry video;
    int start_w, start_h;
    int gif_w, gif_h, gif_delay;
    uint32_t gif_calls;
    // A ring: jobs enter at write_index and leave at read_index, both wrapping at QUEUE_SLOTS.
    RecorderJob *jobs[QUEUE_SLOTS];
    int write_index, read_index, queued_jobs;
    // Written by the encoder thread before it signals ready, and read by recorder_start after that
    // signal.
    int open_result;
    // Sound frames and pictures already handed to the MP4 sink; the time stamps are computed from
    // them.
    int64_t written_frames, video_frames;
    uint32_t wav_bytes;
    RecorderResampler resampler;
    FILE *file;
    Nv12Target nv12;
};

RecorderState R;
// Kept across the clearing at a start.
int option_factor = 1, option_quality, option_shape;
// Read across threads without the queue's lock. active_type is changed by starting and stopping,
// while failed_flag can be set from either thread.
std::atomic<int> active_type, failed_flag, gif_limit, stop_flag;
std::atomic<int64_t> queued_frames;
// A failed start's thread that did not end in time: its file goes when it is joined.
bool remove_when_joined;
// Lives outside R, so clearing R does not release its index buffer; recorder_start and
// finish_output free that themselves.
GifCoder gif;

void fail(const char *text)
{
    // The text is stored before the flag, so code that sees the flag set finds a message.
    std::snprintf(R.error, sizeof R.error, "%s", text);
    failed_flag.store(1);
}

void free_job(RecorderJob *job)
{
    if (!job) return;
    std::free(job->data);
    std::free(job);
}

int queue_push(RecorderJob *job)
{
    // Waits for a free slot before taking the lock; waiting inside it would keep the encoder
    // thread from emptying the queue. On a timeout the job still belongs to the caller.
    if (!recorder_sync_take_free(recorder_waits.push)) return 0;
    recorder_sync_lock();
    R.jobs[R.write_index] = job;
    R.write_index = (R.write_index + 1) % QUEUE_SLOTS;
    R.queued_jobs++;
    recorder_sync_unlock();
    recorder_sync_give_filled();
    return 1;
}

// The job at the read index, or none when the queue is empty.
RecorderJob *queue_pop(void)
{
    // Taking a job does not give its slot back: the caller does so with recorder_sync_give_free
    // after freeing the job.
    RecorderJob *job = nullptr;
    recorder_sync_lock();
    if (R.queued_jobs > 0) {
        job = R.jobs[R.read_index];
        R.jobs[R.read_index] = nullptr;
        R.read_index = (R.read_index + 1) % QUEUE_SLOTS;
        R.queued_jobs--;
    }
    recorder_sync_unlock();
    return job;
}

// ---- the encoder thread ----

int open_output(void)
{
    if (R.type == RECORDER_MP4) {
        recorder_rgb_table();
        R.nv12.width = R.video.width;
        R.nv12.height = R.video.height;
        R.nv12.start_w = R.start_w;
        R.nv12.start_h = R.start_h;
        R.nv12.bt709 = R.video.bt709;
        R.nv12.layout.known = 0;
        // NV12 needs a full-size brightness plane and half as much again for colour: 320 x 240
        // takes 76800 + 38400 = 115200 bytes.
        R.nv12.planes = (uint8_t *)std::malloc((size_t)R.video.width * R.video.height * 3 / 2);
        R.nv12.columns = (uint16_t *)std::malloc((size_t)R.video.width * sizeof(uint16_t));
        if (!R.nv12.planes || !R.nv12.columns) {
            std::snprintf(R.error, sizeof R.error, "Out of memory.");
            return 0;
        }
        Mp4Settings s = {R.path,           R.video.width, R.video.height, R.fps1000,
                         R.video.bit_rate, R.video.bt709, R.output_rate};
        return mp4_sink.open(&s, R.error, sizeof R.error);
    }
    R.file = recorder_io.open(R.path, "wb");
    if (!R.file) {
        std::snprintf(R.error, sizeof R.error, "Could not create the recording file.");
        return 0;
    }
    if (R.type == RECORDER_GIF) {
        gif.write = recorder_io.write;
        if (!gif_begin(&gif, R.file, R.gif_w, R.gif_h)) {
            std::snprintf(R.error, sizeof R.error, "Out of memory.");
            return 0;
        }
        // gif_begin can return success although its first write failed, so the coder's flag is
        // checked separately.
        if (gif.failed) {
            std::snprintf(R.error, sizeof R.error, "Could not create the recording file.");
            return 0;
        }
        return 1;
    }
    uint8_t header[WAV_HEADER_SIZE];
    // The data size is not known yet, so a header with 0 holds the place until finish_output
    // rewrites it.
    wav_header(header, (uint32_t)R.output_rate, 0);
    if (recorder_io.write(header, 1, sizeof header, R.file) != sizeof header) {
        std::snprintf(R.error, sizeof R.error, "Could not create the recording file.");
        return 0;
    }
    return 1;
}

void sound_job(RecorderJob *job)
{
    // A frame is two 16-bit samples, 4 bytes.
    const uint32_t bytes = (uint32_t)job->frames * 4;
    if (R.type == RECORDER_WAV) {
        size_t taken = recorder_io.write(job->data, 1, bytes, R.file);
        // After a short write only whole frames count towards the header's size: 1001 bytes taken
        // count as 1000.
        R.wav_bytes += (uint32_t)taken & ~3u;
        if (taken != bytes) fail("Could not write to the recording file (disk full?).");
        return;
    }
    if (R.type != RECORDER_MP4) return;
    // The duration is the difference between two times computed from the running total, so
    // rounding does not add up and each block ends where the next begins.
    int64_t time = mp4_audio_time(R.written_frames, R.output_rate);
    int64_t next = mp4_audio_time(R.written_frames + job->frames, R.output_rate);
    if (!mp4_sink.write_audio((const int16_t *)job->data, bytes, time, next - time))
        fail("The audio encoder stopped working.");
    R.written_frames += job->frames;
}

void picture_job(RecorderJob *job)
{
    const uint16_t *pixels = (const uint16_t *)job->data;
    if (R.type == RECORDER_GIF) {
        // The width is passed as the pitch too, because queue_picture packed the rows without
        // padding.
        if (!gif_write_frame(&gif, pixels, job->width, job->width, job->height, R.gif_delay))
            fail("Could not write to the recording file (disk full?).");
        return;
    }
    if (R.type != RECORDER_MP4) return;
    nv12_convert(&R.nv12, pixels, job->width, job->height);
    // Time comes from the picture count and the frame rate, not from a clock, so a delay in
    // encoding does not shift the pictures.
    int64_t time = mp4_video_time(R.video_frames, R.fps1000);
    int64_t next = mp4_video_time(R.video_frames + 1, R.fps1000);
    if (!mp4_sink.write_video(R.nv12.planes, (uint32_t)((size_t)R.nv12.width * R.nv12.height * 3 / 2), time,
                              next - time))
        fail("The video encoder stopped working.");
    R.video_frames++;
}

// Runs after a failed open as well, so it copes with a missing file and missing buffers, and
// mp4_sink.close must accept a sink whose open failed or was never reached. The checks of
// failed_flag keep the first error's text from being replaced by a later one.
void finish_output(void)
{
    if (R.type == RECORDER_MP4) {
        mp4_sink.close();
    } else if (R.file) {
        if (R.type == RECORDER_GIF) {
            if (gif.indices && !gif_end(&gif) && !failed_flag.load())
                fail("Could not write to the recording file (disk full?).");
        } else {
            uint8_t header[WAV_HEADER_SIZE];
            wav_header(header, (uint32_t)R.output_rate, R.wav_bytes);
            // Goes back to the start to write the real data size over the provisional header; the
            // sound data is flushed first so that a full disk shows up here.
            bool written = recorder_io.flush(R.file) == 0 && recorder_io.seek(R.file, 0, SEEK_SET) == 0 &&
                           recorder_io.write(header, 1, sizeof header, R.file) == sizeof header;
            if (!written && !failed_flag.load()) fail("Could not write to the recording file (disk full?).");
        }
        // Closing can still write buffered data, so its result counts as a write result.
        if (recorder_io.close(R.file) != 0 && !failed_flag.load())
            fail("Could not write to the recording file (disk full?).");
        R.file = nullptr;
    }
    std::free(gif.indices);
    gif.indices = nullptr;
    std::free(R.nv12.planes);
    std::free(R.nv12.columns);
    R.nv12.planes = nullptr;
    R.nv12.columns = nullptr;
}

void recorder_thread(void)
{
    R.open_result = open_output();
    // Signalled after a failed open too, so that recorder_start need not wait out its time limit.
    recorder_sync_set_ready();
    if (R.open_result && !stop_flag.load()) {
        for (;;) {
            recorder_sync_take_filled();
            RecorderJob *job = queue_pop();  // none after a wake without a job
            if (job) {
                bool stop = job->kind == JOB_STOP;
                // After a failure jobs are still taken and freed, only not encoded; otherwise the
                // queue would fill and the feeding side would block until its limit.
                if (!stop && !failed_flag.load()) {
                    if (job->kind == JOB_SOUND) sound_job(job);
                    else picture_job(job);
                }
                free_job(job);
                recorder_sync_give_free();
                if (stop) break;
            }
            // The flag ends the loop after the current job, without waiting for a stop job.
            if (stop_flag.load()) break;
        }
    }
    finish_output();
    // Jobs left behind a stop flag are the thread's to free.
    while (RecorderJob *job = queue_pop()) {
        free_job(job);
        recorder_sync_give_free();
    }
}

// ---- the user-interface thread ----

int wait_thread(uint32_t ms)
{
    // Without a thread there is nothing to join and the result is 1. A timeout gives 0 and leaves
    // the sync objects open, since the thread still uses them.
    if (!recorder_sync_has_thread()) {
        recorder_sync_close();
        return 1;
    }
    if (!recorder_sync_join(ms)) return 0;
    recorder_sync_close();
    // The file can go now that the thread has closed it. R.path still names it, because
    // recorder_start calls this before clearing R.
    if (remove_when_joined) recorder_io.remove(R.path);
    remove_when_joined = false;
    return 1;
}

RecorderJob *new_job(int kind, size_t bytes)
{
    // calloc leaves the sizes at 0 and data null, which is what a stop job needs.
    RecorderJob *job = (RecorderJob *)std::calloc(1, sizeof *job);
    if (!job) return nullptr;
    job->kind = kind;
    if (bytes) {
        job->data = std::malloc(bytes);
        if (!job->data) {
            std::free(job);
            return nullptr;
        }
    }
    return job;
}

// 1 when queued; 0 after the recording failed for it.
int push_or_fail(RecorderJob *job)
{
    if (queue_push(job)) return 1;
    // A push that timed out did not take the job, so it is freed here.
    free_job(job);
    fail("The encoder can't keep up.");
    return 0;
}

// 1 unless the queue failed; a picture that no memory can be had for is skipped.
int queue_picture(void)
{
    const uint16_t *pixels = nullptr;
    int pitch = 0, w = 0, h = 0;
    // No picture at the moment is no error: the caller carries on with the sound.
    if (!video_raw_frame(&pixels, &pitch, &w, &h) || w <= 0 || h <= 0) return 1;
    RecorderJob *job = new_job(JOB_PICTURE, (size_t)w * h * 2);
    if (!job) return 1;
    job->width = w;
    job->height = h;
    uint16_t *out = (uint16_t *)job->data;
    // The source pitch is in bytes and may exceed the row; the copy is packed to w pixels of 2
    // bytes each.
    for (int y = 0; y < h; y++)
        std::memcpy(out + (size_t)y * w, (const uint8_t *)pixels + (size_t)y * pitch, (size_t)w * 2);
    return push_or_fail(job);
}

void stop(int wait, int *ended)
{
    if (active_type.load()) {
        // A stop job queues behind the pending ones, so they are encoded first. If it cannot be
        // made or queued, stop_flag ends the thread sooner, and the extra signal wakes it should
        // it be waiting for work.
        RecorderJob *job = new_job(JOB_STOP, 0);
        if (!job || !queue_push(job)) {
            // The thread reads the flag after its job and finishes the file then.
            std::free(job);
            stop_flag.store(1);
            recorder_sync_give_filled();
        }
        // From here recorder_feed_frame ignores its input, and a repeated stop does no more than
        // wait.
        active_type.store(0);
    }
    int done = wait ? wait_thread(recorder_waits.stop) : 0;
    if (ended) *ended = done;
}

}  // namespace

void recorder_set_video_options(int factor, int quality, int shape)
{
    option_factor = factor < 1 ? 1 : factor > 4 ? 4 : factor;
    option_quality = quality > 0 ? quality : 0;
    option_shape = shape;
}

int recorder_start(int type, const char *path, int sample_rate, double fps)
{
    if (active_type.load()) return 0;
    // R and the sync objects are shared with the previous thread, so nothing may be cleared until
    // that thread has ended.
    if (!wait_thread(recorder_waits.previous)) {
        std::snprintf(R.error, sizeof R.error,
                      "The previous recording is still being finished. Try again in a moment.");
        return 0;
    }
    std::free(gif.indices);
    R = RecorderState{};
    gif.indices = nullptr;
    failed_flag.store(0);
    gif_limit.store(0);
    stop_flag.store(0);
    queued_frames.store(0);
    R.type = type;
    std::snprintf(R.path, sizeof R.path, "%s", path);
    // Output is 44100 or 48000. Input at 32000 is resampled to 48000, and a rate of 0 or less is
    // taken as 48000 on both sides.
    R.output_rate = sample_rate == 44100 ? 44100 : 48000;
    R.input_rate = sample_rate > 0 ? sample_rate : 48000;
    R.fps1000 = fps < 1 ? 60000 : (int32_t)std::lround(fps * 1000);
    resampler_reset(&R.resampler);
    if (type == RECORDER_GIF || type == RECORDER_MP4) {
        int w = 0, h = 0;
        if (!video_raw_frame(nullptr, nullptr, &w, &h) || w < 16 || h < 16) {
            std::snprintf(R.error, sizeof R.error, "There is no picture to record yet.");
            return 0;
        }
        R.start_w = w;
        R.start_h = h;
        if (type == RECORDER_GIF) {
            R.gif_w = w;
            R.gif_h = h;
            R.gif_delay = gif_frame_delay(fps);
        } else {
            R.video = mp4_geometry(w, h, option_factor, option_shape, option_quality, R.fps1000 / 1000.0);
        }
    }
    if (!recorder_sync_create()) {
        std::snprintf(R.error, sizeof R.error, "Could not start the recorder.");
        return 0;
    }
    if (!recorder_sync_start(recorder_thread)) {
        recorder_sync_close();
        std::snprintf(R.error, sizeof R.error, "Could not start the recorder.");
        return 0;
    }
    // open_result is looked at only once the thread has signalled, as before that it may still be
    // opening the file.
    if (recorder_sync_wait_ready(recorder_waits.ready) && R.open_result) {
        active_type.store(type);
        return 1;
    }
    // A message that open_output left is kept; the general one covers a timeout.
    if (!R.error[0]) std::snprintf(R.error, sizeof R.error, "Could not start the recorder.");
    // Both steps are needed for a thread that opens its output late: the flag keeps it from
    // waiting for jobs, and the signal wakes it if it already does.
    stop_flag.store(1);
    recorder_sync_give_filled();
    if (!recorder_sync_join(recorder_waits.failed)) {
        // The thread keeps its objects; the next start or the shutdown finishes it.
        remove_when_joined = true;
        return 0;
    }
    recorder_sync_close();
    recorder_io.remove(R.path);
    return 0;
}

void recorder_feed_frame(const int16_t *samples, int frames)
{
    const int type = active_type.load();
    if (!type || failed_flag.load()) return;
    if (type == RECORDER_GIF) {
        int64_t out = (int64_t)frames * R.output_rate / R.input_rate;
        // fetch_add returns the old total, so out is added again to get the new one.
        int64_t queued = queued_frames.fetch_add(out) + out;
        // Whole seconds are compared, so the limit is reached at 6 s: 288000 frames at 48000. Once
        // set, it stays set until the next start.
        if (queued / R.output_rate > 5) gif_limit.store(1);
        if (gif_limit.load()) return;
        // Takes the first call and then every third one: 0, 3, 6.
        if (R.gif_calls++ % 3 == 0) queue_picture();
        return;
    }
    // A failed queue has already ended the recording, so the sound of this call is dropped with
    // the picture.
    if (type == RECORDER_MP4 && !queue_picture()) return;
    if (!samples || frames <= 0) return;
    RecorderJob *job;
    if (R.input_rate == R.output_rate) {
        job = new_job(JOB_SOUND, (size_t)frames * 4);
        if (!job) return;
        std::memcpy(job->data, samples, (size_t)frames * 4);
        job->frames = frames;
    } else {
        // The buffer is sized for the most the resampler may produce; job->frames then holds what
        // it did produce.
        int capacity = resampler_capacity(frames, R.input_rate, R.output_rate);
        job = new_job(JOB_SOUND, (size_t)capacity * 4);
        if (!job) return;
        job->frames =
            resampler_run(&R.resampler, samples, frames, R.input_rate, R.output_rate, (int16_t *)job->data, capacity);
    }
    // Read before the push, because the encoder thread may free the job as soon as it is queued.
    const int count = job->frames;
    if (push_or_fail(job)) queued_frames.fetch_add(count);
}

int recorder_stop_wait(void)
{
    int ended = 0;
    stop(1, &ended);
    return ended;
}

// Returns without joining the thread; a later recorder_stop_wait or recorder_start does that and
// closes the sync objects.
void recorder_stop_async(void) { stop(0, nullptr); }

int recorder_active_type(void) { return active_type.load(); }
int recorder_failed(void) { return failed_flag.load(); }
int recorder_gif_limit_reached(void) { return gif_limit.load(); }
const char *recorder_last_error(void) { return R.error; }
const char *recorder_output_path(void) { return R.path; }

int recorder_seconds(void)
{
    if (!active_type.load() || R.output_rate <= 0) return 0;
    // Counts sound queued rather than written, in whole seconds rounded down: 95999 frames at
    // 48000 give 1.
    return (int)(queued_frames.load() / R.output_rate);
}
