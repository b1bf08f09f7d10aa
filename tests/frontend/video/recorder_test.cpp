// The recorder: WAV files, the resampler, animated GIFs read back by ImageMagick, NV12,
// the MP4 sizes and sample times through a fake writer, and the queue's failures.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#ifndef _WIN32
#include "command_output.h"
#endif
#include "core/machine.h"
#include "recorder.h"
#include "recorder_formats.h"
#include "recorder_sync.h"
#include "test_cases.h"
#include "video_geometry.h"

namespace recorder_test {

const double kPi = 3.14159265358979323846;

void pause_ms(int ms)
{
#ifdef _WIN32
    Sleep((DWORD)ms);
#else
    // The nanoseconds must stay below one second, so whole seconds are split off: 1500 ms becomes
    // 1 s and 500000000 ns.
    timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
#endif
}

// Keeps its full 720 x 576 size whatever the viewport, so the pointer put into frame_bitmap stays
// valid through each test.
std::vector<uint16_t> bitmap(720 * 576);

int running(void) { return 1; }

// Fills the whole bitmap and not just the viewport, so pixels from an earlier test cannot remain.
// The pitch is in bytes, 720 * 2, while put counts in pixels.
void show_picture(int w, int h, uint16_t colour)
{
    std::fill(bitmap.begin(), bitmap.end(), colour);
    frame_bitmap.data = bitmap.data();
    frame_bitmap.width = 720;
    frame_bitmap.height = 576;
    frame_bitmap.pitch = 1440;
    frame_bitmap.viewport = FrameViewport{0, 0, w, h, w, h, 0};
}

// A row is 720 pixels apart from the next even when the viewport is 16 wide: (3, 2) is element 2 *
// 720 + 3 = 1443. The caller keeps x and y inside the bitmap.
void put(int x, int y, uint16_t colour) { bitmap[(size_t)y * 720 + x] = colour; }

std::string temp_path(const char *name)
{
#ifdef _WIN32
    const char *dir = std::getenv("TEMP");
    std::string p = std::string(dir && *dir ? dir : ".") + "\\vantrel_recorder_" + name;
#else
    const char *dir = std::getenv("TMPDIR");
    std::string p = std::string(dir && *dir ? dir : "/tmp") + "/vantrel_recorder_" + name;
#endif
    return p;
}

// A file that cannot be opened gives an empty vector, so callers check the size before they index
// into the result.
std::vector<uint8_t> read_all(const std::string &path)
{
    std::vector<uint8_t> out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return out;
}

bool exists(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// The top byte is widened before its shift: as an int, a byte of 0x80 or more would be moved into
// the sign bit.
uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

// The standard streams, the default waits and no MP4 writer, a 320 x 224 picture.
class Recorder : public ::testing::Test {
protected:
    // Both copies are taken when the fixture is built, before a test can change the streams or the
    // waits, and TearDown puts them back.
    RecorderIo saved_io = recorder_io;
    RecorderWaits saved_waits = recorder_waits;
    void SetUp() override
    {
        video_shell_host.game_running = running;
        show_picture(320, 224, 0);
        recorder_set_video_options(1, 0, 0);
        mp4_sink_reset();
    }
    void TearDown() override
    {
        // The recorder thread may still be writing through the replaced streams, so it is finished
        // before they, the waits and the picture are restored.
        recorder_stop_wait();
        recorder_io = saved_io;
        recorder_waits = saved_waits;
        mp4_sink_reset();
        video_shell_host.game_running = nullptr;
        frame_bitmap.data = nullptr;
    }
};

// Makes interleaved stereo with the right channel as the negated left, so swapped channels would
// differ. start is the number of frames already made: passing the running total continues the sine
// across calls without a jump in phase.
std::vector<int16_t> tone(int frames, int start, int in_rate, double hz)
{
    std::vector<int16_t> s((size_t)frames * 2);
    for (int i = 0; i < frames; i++) {
        double v = 10000 * std::sin(2 * kPi * hz * (start + i) / in_rate);
        s[(size_t)i * 2] = (int16_t)v;
        s[(size_t)i * 2 + 1] = (int16_t)-v;
    }
    return s;
}

// ---- WAV ----

struct WavRateCase {
    const char *name;
    int rate;             // handed to the start
    int file_rate;        // in the header
    int per_frame;        // input frames per call
    uint32_t data_bytes;  // after three calls
};
VANTREL_PRINT_CASE_BY_NAME(WavRateCase)
const WavRateCase wav_rate_cases[] = {
    {"same_44100", 44100, 44100, 735, 3 * 735 * 4},
    {"same_48000", 48000, 48000, 800, 3 * 800 * 4},
    {"no_rate_is_48000", 0, 48000, 800, 3 * 800 * 4},
    // 534 frames at 32 kHz: positions 0, 2/3 ... below 533 give 800 frames, then the carried
    // -2/3 gives 801 a call.
    {"resampled_32000", 32000, 48000, 534, 800 * 4 + 801 * 4 + 801 * 4},
};

// Recorder supplies the fixture and WithParamInterface just the parameter, as a second
// ::testing::Test base would make the class ambiguous.
class RecorderWav : public Recorder, public ::testing::WithParamInterface<WavRateCase> {};

TEST_P(RecorderWav, HeaderHoldsTheSizesAfterTheStop)
{
    const WavRateCase &c = GetParam();
    std::string path = temp_path(c.name);
    ASSERT_EQ(1, recorder_start(RECORDER_WAV, path.c_str(), c.rate, 60.0));
    EXPECT_EQ(RECORDER_WAV, recorder_active_type());
    for (int i = 0; i < 3; i++) {
        // A rate of 0 is recorded as 48000, so the tone is made at that rate too. i * per_frame
        // carries the phase on from the previous call.
        std::vector<int16_t> s = tone(c.per_frame, i * c.per_frame, c.rate ? c.rate : 48000, 440);
        recorder_feed_frame(s.data(), c.per_frame);
    }
    // The sizes in the header are known once the recording ends, so the file is read after the
    // stop has waited for the thread.
    EXPECT_EQ(1, recorder_stop_wait());
    EXPECT_EQ(0, recorder_active_type());
    std::vector<uint8_t> f = read_all(path);
    ASSERT_GE(f.size(), 44u);
    EXPECT_EQ(0, std::memcmp(f.data(), "RIFF", 4));
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 plus the data. Three calls at 48
    // kHz give 9600 data bytes, 9636 here and a file of 9644.
    EXPECT_EQ(c.data_bytes + 36, le32(&f[4]));
    EXPECT_EQ(0, std::memcmp(&f[8], "WAVEfmt ", 8));
    EXPECT_EQ(16u, le32(&f[16]));
    // Format 1 is plain PCM, followed by two channels.
    EXPECT_EQ(1, le16(&f[20]));
    EXPECT_EQ(2, le16(&f[22]));
    EXPECT_EQ((uint32_t)c.file_rate, le32(&f[24]));
    // Bytes per second: two channels of 16 bits make 4 bytes a frame, the block size checked next.
    EXPECT_EQ((uint32_t)c.file_rate * 4, le32(&f[28]));
    EXPECT_EQ(4, le16(&f[32]));
    EXPECT_EQ(16, le16(&f[34]));
    EXPECT_EQ(0, std::memcmp(&f[36], "data", 4));
    EXPECT_EQ(c.data_bytes, le32(&f[40]));
    EXPECT_EQ(44 + c.data_bytes, f.size());
    std::remove(path.c_str());
}
INSTANTIATE_TEST_SUITE_P(Rates, RecorderWav, ::testing::ValuesIn(wav_rate_cases), case_name<WavRateCase>);

// A disk that takes this many bytes more, then none.
std::atomic<long> disk_room;
// Writes as much as still fits and returns the shorter count, as fwrite does on a full disk. With
// 100 bytes of room and 3200 wanted in items of one byte, 100 reach the file and 100 is returned.
// The room is atomic because the test polls it while the recorder writes.
size_t full_disk_write(const void *data, size_t size, size_t count, FILE *file)
{
    long want = (long)(size * count), room = disk_room.load();
    long take = want < room ? want : room;
    if (take < 0) take = 0;
    size_t done = std::fwrite(data, 1, (size_t)take, file);
    disk_room.fetch_sub((long)done);
    return done / (size ? size : 1);
}
// Only the header's rewrite at offset 0 still fits.
int full_disk_seek(FILE *file, long offset, int whence)
{
    // The room is set and not added to, so the 44 bytes of the header fit and further data still
    // does not.
    if (offset == 0 && whence == SEEK_SET) disk_room.store(44);
    return std::fseek(file, offset, whence);
}

TEST_F(Recorder, FullDiskStopsTheWavAndItsHeaderHoldsWhatWasWritten)
{
    std::string path = temp_path("full.wav");
    // Room for the header, two whole calls of 800 * 4 = 3200 bytes and 100 bytes of the third:
    // 6544 in all.
    disk_room = 44 + 2 * 800 * 4 + 100;
    recorder_io.write = full_disk_write;
    recorder_io.seek = full_disk_seek;
    ASSERT_EQ(1, recorder_start(RECORDER_WAV, path.c_str(), 48000, 60.0));
    std::vector<int16_t> s = tone(800, 0, 48000, 440);
    for (int i = 0; i < 4 && !recorder_failed(); i++) {
        recorder_feed_frame(s.data(), 800);
        // From the third call on, waits up to a second for the disk to fill, so that the failure
        // comes from the writing and not from feeding faster than it can write.
        for (int wait = 0; wait < 200 && disk_room.load() > 0 && i >= 2; wait++) pause_ms(5);
    }
    // The room reaches 0 before the failure is flagged, so the flag gets up to two more seconds.
    for (int wait = 0; wait < 400 && !recorder_failed(); wait++) pause_ms(5);
    ASSERT_EQ(1, recorder_failed());
    EXPECT_STREQ("Could not write to the recording file (disk full?).", recorder_last_error());
    // The stop still returns 1 after a failed write: the file is finished and kept, with its sizes
    // corrected.
    EXPECT_EQ(1, recorder_stop_wait());
    std::vector<uint8_t> f = read_all(path);
    // The partial third call counts as data: 6500 bytes of it, so the RIFF size is 6536 and the
    // file is 6544 long.
    ASSERT_EQ(44u + 2 * 800 * 4 + 100, f.size());
    EXPECT_EQ(2u * 800 * 4 + 100, le32(&f[40]));
    EXPECT_EQ(2u * 800 * 4 + 100 + 36, le32(&f[4]));
    std::remove(path.c_str());
}

// ---- the resampler ----

TEST(RecorderResampler, ThirtyTwoKilohertzKeepsItsLengthAndStaysSmoothAcrossFrames)
{
    RecorderResampler r;
    // The state is reset once and then carried through all thousand calls, as the position between
    // two input frames must survive from one call to the next.
    resampler_reset(&r);
    std::vector<int16_t> out;
    int consumed = 0;
    long produced = 0;
    double worst = 0;
    for (int frame = 0; frame < 1000; frame++) {
        // 32000 / 60: 533 or 534 frames.
        int n = (frame + 1) * 32000 / 60 - frame * 32000 / 60;
        std::vector<int16_t> in = tone(n, consumed, 32000, 440);
        // The capacity is counted in stereo frames, hence twice as many samples.
        out.resize((size_t)resampler_capacity(n, 32000, 48000) * 2);
        int k = resampler_run(&r, in.data(), n, 32000, 48000, out.data(), resampler_capacity(n, 32000, 48000));
        for (int i = 0; i < k; i++) {
            // The ideal value is taken at the position in the whole output, not in this call, so
            // an error at one join also shows in what follows. The left channel is enough, the
            // right being its negation.
            double ideal = 10000 * std::sin(2 * kPi * 440 * (produced + i) / 48000.0);
            worst = std::fmax(worst, std::fabs(out[(size_t)i * 2] - ideal));
        }
        consumed += n;
        produced += k;
        // Every frame's output ends within one frame of the input's length at 48 kHz.
        ASSERT_LE(std::labs(produced - (long)consumed * 3 / 2), 800) << frame;
    }
    // 1000 * 32000 / 60 is 533333 input frames, and 3 / 2 of that is 799999.5. The two frames of
    // tolerance cover the rounding at the ends.
    EXPECT_LE(std::labs(produced - 800L * 1000), 2);
    // The linear interpolation of a 440 Hz tone stays within a few steps of the sine:
    // a join that lost or repeated a frame would be off by hundreds.
    EXPECT_LT(worst, 12.0);
}

// ---- GIF (read back by ImageMagick, natively) ----
#ifndef _WIN32


std::string magick(const std::string &args) { return command_output("convert " + args + " 2>/dev/null"); }

// Widens 5 and 6 bit channels to 8 by repeating their top bits below, so that full scale stays
// full scale: red 31 gives 248 | 7 = 255 and red 16 gives 128 | 4 = 132.
uint32_t widened(uint16_t c)
{
    return (uint32_t)((c >> 11) << 3 | (c >> 11) >> 2) << 16 |
           (uint32_t)((c >> 5 & 63) << 2 | (c >> 5 & 63) >> 4) << 8 | ((c & 31) << 3 | (c & 31) >> 2);
}

// The frames' delays, "delay:width:height" each, through ImageMagick.
std::string gif_frames(const std::string &path) { return magick(path + " -format \"%T:%w:%h \" info:"); }

// Frame i decoded to packed RGB.
std::vector<uint8_t> gif_rgb(const std::string &path, int i)
{
    // The index in brackets picks one frame, and rgb:- sends its raw bytes to the standard output,
    // three per pixel with no header. If convert fails the result is empty.
    std::string s = magick(path + "[" + std::to_string(i) + "] -depth 8 rgb:-");
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A GIF counts delays in hundredths of a second. With every third frame kept, 3 / 60 s is 5 and 3
// / 50 s is 6, so both rates play at their true speed.
struct GifRateCase {
    const char *name;
    double fps;
    int samples;  // per frame at 48 kHz
    int delay;
    int calls;  // frames fed before the limit is reached (6 s)
};
VANTREL_PRINT_CASE_BY_NAME(GifRateCase)
const GifRateCase gif_rate_cases[] = {
    {"ntsc_60", 60.0, 800, 5, 360},
    {"pal_50", 50.0, 960, 6, 300},
};

class RecorderGifRate : public Recorder, public ::testing::WithParamInterface<GifRateCase> {};

TEST_P(RecorderGifRate, EveryThirdFrameLoopsWithItsDelayAndStopsAtSixSeconds)
{
    const GifRateCase &c = GetParam();
    std::string path = temp_path(c.name) + ".gif";
    show_picture(16, 16, 0x001F);
    ASSERT_EQ(1, recorder_start(RECORDER_GIF, path.c_str(), 48000, c.fps));
    std::vector<int16_t> s((size_t)c.samples * 2);
    int fed = 0;
    // The cap of 1000 ends the loop if the limit is never reported, and the count below then fails
    // instead of the test hanging.
    while (!recorder_gif_limit_reached() && fed < 1000) {
        // The colour grows with each call, so the picture changes every time and two queued
        // pictures are not alike.
        put(fed % 16, 0, (uint16_t)(0xF800 + fed));  // a frame's own pixel
        recorder_feed_frame(s.data(), c.samples);
        fed++;
    }
    EXPECT_EQ(c.calls, fed);
    // Reaching the limit does not end the recording: it stays active until the caller stops it.
    EXPECT_EQ(RECORDER_GIF, recorder_active_type());
    EXPECT_EQ(6, recorder_seconds());
    EXPECT_EQ(1, recorder_stop_wait());
    std::vector<uint8_t> f = read_all(path);
    ASSERT_GT(f.size(), 32u);
    EXPECT_EQ(0, std::memcmp(f.data(), "GIF89a", 6));
    // The loop block follows the 6 byte signature and the 7 byte screen descriptor, hence offset
    // 13, which also means that no global palette lies between. The repeat count of 0 near its end
    // means forever.
    const uint8_t loop[19] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(&f[13], loop, sizeof loop));
    // The trailer byte shows that the stop completed the file.
    EXPECT_EQ(0x3B, f.back());
    // The calls before the limit queue pictures at calls 0, 3, 6 ...
    std::string frames = gif_frames(path), one = std::to_string(c.delay) + ":16:16 ", expected;
    // Rounds up to the number of multiples of 3 among the calls before the limit: for 360 calls,
    // 361 / 3 = 120 pictures, from call 0 to call 357. For 300 calls it is 100.
    for (int i = 0; i < (c.calls - 1 + 2) / 3; i++) expected += one;
    EXPECT_EQ(expected, frames);
    std::remove(path.c_str());
}
INSTANTIATE_TEST_SUITE_P(Rates, RecorderGifRate, ::testing::ValuesIn(gif_rate_cases), case_name<GifRateCase>);

// Writes pictures straight through the coder.
void gif_file(const std::string &path, const std::vector<uint16_t> &pixels, int w, int h)
{
    // One coder serves all the pictures, so gif_begin has to start it afresh whatever the previous
    // picture left in it.
    static GifCoder coder;
    FILE *f = std::fopen(path.c_str(), "wb");
    // A failed ASSERT returns from this helper alone. The calling test goes on and then fails on
    // the pixels it reads back.
    ASSERT_TRUE(f);
    ASSERT_EQ(1, gif_begin(&coder, f, w, h));
    ASSERT_EQ(1, gif_write_frame(&coder, pixels.data(), w, w, h, 5));
    ASSERT_EQ(1, gif_end(&coder));
    std::fclose(f);
}

void expect_pixels(const std::string &path, const std::vector<uint16_t> &pixels)
{
    std::vector<uint8_t> rgb = gif_rgb(path, 0);
    // Checked before the loop indexes rgb: a missing convert or a file it cannot decode gives no
    // bytes at all.
    ASSERT_EQ(pixels.size() * 3, rgb.size());
    int wrong = 0;
    for (size_t i = 0; i < pixels.size(); i++) {
        uint32_t want = widened(pixels[i]);
        uint32_t got = (uint32_t)rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
        // Wrong pixels are counted, so a broken picture gives one failure and not one for each
        // pixel.
        wrong += want != got;
    }
    EXPECT_EQ(0, wrong);
}

struct GifPictureCase {
    const char *name;
    int w, h;
    int colours;  // distinct colours, drawn in a random order
};
VANTREL_PRINT_CASE_BY_NAME(GifPictureCase)
const GifPictureCase gif_picture_cases[] = {
    {"one_pixel", 1, 1, 1},
    {"two_colours", 40, 9, 2},
    {"all_256", 64, 64, 256},
    // Random indices fill the dictionary many times over: it is cleared between.
    {"noise_clears", 160, 120, 256},
};

class RecorderGifPicture : public ::testing::TestWithParam<GifPictureCase> {};

// Each picture has at most 256 colours, so the palette can hold them all and the decoded pixels
// must match exactly.
TEST_P(RecorderGifPicture, DecodesToTheSamePixels)
{
    const GifPictureCase &c = GetParam();
    std::vector<uint16_t> colours(c.colours), pixels((size_t)c.w * c.h);
    // Gives distinct colours for all 256 indices: 3, 260, 517 and so on. The last, 255 * 257 + 3 =
    // 65538, wraps to 2, which no other index gives.
    for (int i = 0; i < c.colours; i++) colours[i] = (uint16_t)(i * 257 + 3);
    // A fixed seed makes the same noise on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (size_t i = 0; i < pixels.size(); i++) {
        seed = seed * 1103515245u + 12345u;
        // The first pixels go through each colour once, so the picture holds exactly the number
        // the case names. The rest take the upper half of the seed, because the low bits of such a
        // generator repeat after a short period.
        pixels[i] = colours[(i < (size_t)c.colours ? i : (seed >> 16)) % c.colours];
    }
    std::string path = temp_path(c.name) + ".gif";
    gif_file(path, pixels, c.w, c.h);
    expect_pixels(path, pixels);
    std::remove(path.c_str());
}
INSTANTIATE_TEST_SUITE_P(Pictures, RecorderGifPicture, ::testing::ValuesIn(gif_picture_cases),
                         case_name<GifPictureCase>);

TEST(RecorderGifPalette, AboveTwoHundredFiftySixColoursTheMostFrequentAreKept)
{
    // 256 colours twice or more, then 44 seen once: those take their nearest entry.
    const int w = 64, h = 9;
    std::vector<uint16_t> pixels((size_t)w * h), frequent(256);
    // The index fills the red bits and the upper three green bits, and blue stays at 16, so two
    // entries differ by far more than one step of blue.
    for (int i = 0; i < 256; i++) frequent[i] = (uint16_t)(i << 8 | 0x10);  // red and green steps
    size_t at = 0;
    for (int i = 0; i < 256; i++) {
        pixels[at++] = frequent[i];
        pixels[at++] = frequent[i];
    }
    // at runs from 512 to 575, so at & 255 gives 0 to 63: 64 further colours seen once each, 320
    // in the whole picture.
    for (; at < pixels.size(); at++) pixels[at] = (uint16_t)((at & 255) << 8 | 0x11);  // blue one step off
    std::string path = temp_path("frequent.gif");
    gif_file(path, pixels, w, h);
    std::vector<uint8_t> rgb = gif_rgb(path, 0);
    ASSERT_EQ(pixels.size() * 3, rgb.size());
    for (size_t i = 0; i < pixels.size(); i++) {
        // The first 512 pixels must come back exact. A later one, such as 0x0511, has lost its
        // palette place and comes back as its neighbour 0x0510, with blue 16 for 17.
        uint16_t want = i < 512 ? pixels[i] : (uint16_t)((pixels[i] & ~0x1F) | 0x10);
        uint32_t got = (uint32_t)rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
        ASSERT_EQ(widened(want), got) << i;
    }
    std::remove(path.c_str());
}

#endif

TEST_F(Recorder, GifWithoutAPictureIsRefused)
{
    // The bitmap is there, so the width alone causes the refusal: 15 is refused where the rate
    // tests record 16 x 16.
    show_picture(15, 224, 0);
    std::string path = temp_path("none.gif");
    EXPECT_EQ(0, recorder_start(RECORDER_GIF, path.c_str(), 48000, 60.0));
    EXPECT_STREQ("There is no picture to record yet.", recorder_last_error());
    // The picture is checked without leaving a file behind.
    EXPECT_FALSE(exists(path));
}

// ---- NV12 ----

struct Nv12Case {
    const char *name;
    uint16_t colour;
    int bt709;
    uint8_t y, u, v;
};
VANTREL_PRINT_CASE_BY_NAME(Nv12Case)
// Worked out by hand from the weights, with >> as a floor.
const Nv12Case nv12_cases[] = {
    {"white_601", 0xFFFF, 0, 235, 128, 128}, {"black_601", 0x0000, 0, 16, 128, 128},
    {"red_601", 0xF800, 0, 82, 90, 240},     {"green_601", 0x07E0, 0, 144, 54, 34},
    {"blue_601", 0x001F, 0, 41, 240, 110},   {"white_709", 0xFFFF, 1, 235, 127, 128},
    {"black_709", 0x0000, 1, 16, 128, 128},  {"red_709", 0xF800, 1, 63, 102, 240},
    {"green_709", 0x07E0, 1, 172, 41, 26},   {"blue_709", 0x001F, 1, 32, 240, 118},
};

class RecorderNv12 : public ::testing::TestWithParam<Nv12Case> {};

TEST_P(RecorderNv12, PureColoursGiveTheirValues)
{
    const Nv12Case &c = GetParam();
    std::vector<uint16_t> picture(4 * 4, c.colour);
    // 64 bytes of luma for 8 x 8 pixels, then half as many for the chroma.
    std::vector<uint8_t> planes(8 * 8 * 3 / 2);
    std::vector<uint16_t> columns(8);
    // A 4 x 4 picture doubled to 8 x 8 fills the target without bars, so each output byte can be
    // compared. The last member is the layout, which the conversion fills in.
    Nv12Target t{planes.data(), columns.data(), 8, 8, 4, 4, c.bt709, {}};
    nv12_convert(&t, picture.data(), 4, 4);
    for (int i = 0; i < 64; i++) ASSERT_EQ(c.y, planes[i]) << i;
    // NV12 interleaves one U and V pair for each 2 x 2 block, here 16 pairs after the 64 luma
    // bytes.
    for (int i = 0; i < 32; i += 2) {
        ASSERT_EQ(c.u, planes[64 + i]) << i;
        ASSERT_EQ(c.v, planes[64 + i + 1]) << i;
    }
}
INSTANTIATE_TEST_SUITE_P(Colours, RecorderNv12, ::testing::ValuesIn(nv12_cases), case_name<Nv12Case>);

struct Mp4SizeCase {
    const char *name;
    int w, h, factor, shape;
    int width, height, bt709;
};
VANTREL_PRINT_CASE_BY_NAME(Mp4SizeCase)
const Mp4SizeCase mp4_size_cases[] = {
    {"factor2_console", 320, 224, 2, 0, 640, 448, 0}, {"factor2_wide", 320, 224, 2, 2, 796, 448, 0},
    {"factor2_tv", 320, 224, 2, 1, 598, 448, 0},      {"factor4_console", 320, 224, 4, 0, 1280, 896, 1},
    {"odd_factor1", 255, 223, 1, 0, 256, 224, 0},
};

class RecorderMp4Size : public ::testing::TestWithParam<Mp4SizeCase> {};

TEST_P(RecorderMp4Size, SizeAndMatrix)
{
    const Mp4SizeCase &c = GetParam();
    Mp4Geometry g = mp4_geometry(c.w, c.h, c.factor, c.shape, 0, 60.0);
    EXPECT_EQ(c.width, g.width);
    EXPECT_EQ(c.height, g.height);
    EXPECT_EQ(c.bt709, g.bt709);
}
INSTANTIATE_TEST_SUITE_P(Sizes, RecorderMp4Size, ::testing::ValuesIn(mp4_size_cases), case_name<Mp4SizeCase>);

// The automatic rate is half a bit per pixel and frame, held between 4 and 20 Mbit/s. 320 x 224 at
// 60 would be 2150400 and is raised, 640 x 448 gives 8601600 and stands, and 1280 x 896 would be
// 34406400 and is cut. A quality of 16 replaces this with 16 Mbit/s.
TEST(RecorderMp4Rate, AutomaticRateIsClampedAndQualityIsMegabits)
{
    EXPECT_EQ(4000000, mp4_geometry(320, 224, 1, 0, 0, 60.0).bit_rate);
    EXPECT_EQ((int)(640 * 448 * 60.0 * 0.5), mp4_geometry(320, 224, 2, 0, 0, 60.0).bit_rate);
    EXPECT_EQ(20000000, mp4_geometry(320, 224, 4, 0, 0, 60.0).bit_rate);
    EXPECT_EQ(16000000, mp4_geometry(320, 224, 1, 0, 16, 60.0).bit_rate);
}

TEST(RecorderNv12Layout, NarrowerPictureIsPillarboxedAtTheSameHeight)
{
    // The recording started at 320 x 224 (640 x 448); the game switches to 256 pixels.
    std::vector<uint16_t> picture(256 * 224, 0xFFFF);
    std::vector<uint8_t> planes(640 * 448 * 3 / 2);
    std::vector<uint16_t> columns(640);
    Nv12Target t{planes.data(), columns.data(), 640, 448, 320, 224, 0, {}};
    nv12_convert(&t, picture.data(), 256, 224);
    // The height keeps its factor of 2, so 256 pixels become 512 and the remaining 128 columns are
    // split into bars of 64.
    EXPECT_EQ(512, t.layout.scaled_w);
    EXPECT_EQ(448, t.layout.scaled_h);
    EXPECT_EQ(64, t.layout.x);
    EXPECT_EQ(0, t.layout.y);
    // The first and last rows both show the picture between columns 64 and 575, so there is no bar
    // above or below it.
    for (int row : {0, 447}) {
        const uint8_t *y = planes.data() + (size_t)row * 640;
        EXPECT_EQ(16, y[63]);
        EXPECT_EQ(235, y[64]);
        EXPECT_EQ(235, y[575]);
        EXPECT_EQ(16, y[576]);
    }
    const uint8_t *uv = planes.data() + 640 * 448;
    // Bytes 62 and 64 are the U of the last bar block and of the first picture block. Black and
    // white are both neutral, so the edge must leave no tint.
    EXPECT_EQ(128, uv[62]);
    EXPECT_EQ(128, uv[64]);
}

// ---- MP4 through a fake writer ----

struct FakeMp4 {
    Mp4Settings settings;
    // A copy of its own, because the path in the settings is a pointer that may not outlive the
    // recording.
    std::string path;
    std::vector<int64_t> video_times, video_durations, audio_times, audio_durations;
    std::vector<uint32_t> audio_bytes;
    uint32_t video_bytes;
    int opened, closed;
    // Atomic, as the test changes them while the recorder thread polls them. The plain members are
    // filled on that thread and are read once a start or a stop has waited for it.
    std::atomic<int> stall_open, stall_video;  // hold the thread while set
};
// The sink's functions take no context argument, so they find the current test's record here. It
// is set while a RecorderMp4 test runs.
FakeMp4 *fake;

int fake_open(const Mp4Settings *s, char *, size_t)
{
    fake->settings = *s;
    fake->path = s->path;
    // Creates a real, empty file, so the tests can see whether the recorder keeps or removes it.
    FILE *f = std::fopen(s->path, "wb");
    if (f) std::fclose(f);
    while (fake->stall_open.load()) pause_ms(2);
    fake->opened++;
    return 1;
}
// While stalled this holds the recorder thread inside a job, so the queue behind it fills up. The
// picture's bytes are not looked at, just their count and times.
int fake_video(const uint8_t *, uint32_t bytes, int64_t time, int64_t duration)
{
    while (fake->stall_video.load()) pause_ms(2);
    fake->video_bytes = bytes;
    fake->video_times.push_back(time);
    fake->video_durations.push_back(duration);
    return 1;
}
int fake_audio(const int16_t *, uint32_t bytes, int64_t time, int64_t duration)
{
    fake->audio_bytes.push_back(bytes);
    fake->audio_times.push_back(time);
    fake->audio_durations.push_back(duration);
    return 1;
}
void fake_close(void) { fake->closed++; }

class RecorderMp4 : public Recorder {
protected:
    // The braces zero the counters and both stall flags, so a test starts with nothing held.
    FakeMp4 f{};
    void SetUp() override
    {
        Recorder::SetUp();
        fake = &f;
        // Follows the base SetUp, which resets the sink and would drop the fake again.
        mp4_sink = {fake_open, fake_video, fake_audio, fake_close};
    }
    void TearDown() override
    {
        // The stalls are released first, because the stop in the base TearDown waits for a thread
        // that may be held in the fake. fake is cleared last, once that thread can no longer use
        // it.
        f.stall_open = 0;
        f.stall_video = 0;
        Recorder::TearDown();
        std::remove(temp_path("fake.mp4").c_str());
        fake = nullptr;
    }
};

TEST_F(RecorderMp4, TimesAndDurationsDoNotDriftOverSixHundredFrames)
{
    show_picture(16, 16, 0xFFFF);
    recorder_set_video_options(2, 0, 0);
    std::string path = temp_path("fake.mp4");
    // A rate that is not a whole number of thousandths: the settings carry it rounded, as 59923.
    const double fps = 59.922743;
    ASSERT_EQ(1, recorder_start(RECORDER_MP4, path.c_str(), 44100, fps));
    EXPECT_EQ(32, f.settings.width);
    EXPECT_EQ(32, f.settings.height);
    EXPECT_EQ(59923, f.settings.fps1000);
    // 32 x 32 pixels need far less, so the lower bound of 4 Mbit/s applies.
    EXPECT_EQ(4000000, f.settings.bit_rate);
    EXPECT_EQ(0, f.settings.bt709);
    EXPECT_EQ(44100, f.settings.sample_rate);
    EXPECT_EQ(path, f.path);
    std::vector<int16_t> s(736 * 2);
    // Every third call brings 736 frames and the others 735, as 44100 does not divide evenly by
    // the frame rate. The buffer holds the larger count, and 200 calls bring the extra frame.
    for (int i = 0; i < 600; i++) recorder_feed_frame(s.data(), 735 + (i % 3 == 0));
    EXPECT_EQ(1, recorder_stop_wait());
    EXPECT_EQ(1, f.closed);
    ASSERT_EQ(600u, f.video_times.size());
    ASSERT_EQ(600u, f.audio_times.size());
    EXPECT_EQ(32u * 32 * 3 / 2, f.video_bytes);
    int64_t frames = 0;
    for (size_t i = 0; i < 600; i++) {
        // Each sample starts exactly where the one before it ended, so there is neither a gap nor
        // an overlap.
        ASSERT_EQ(i ? f.video_times[i - 1] + f.video_durations[i - 1] : 0, f.video_times[i]) << i;
        ASSERT_EQ(i ? f.audio_times[i - 1] + f.audio_durations[i - 1] : 0, f.audio_times[i]) << i;
        // The time comes from the total of frames so far, not from a sum of rounded durations,
        // which would drift. After the first 736 frames it is 736 * 10000000 / 44100 = 166893.
        ASSERT_EQ(f.audio_times[i], frames * 10000000 / 44100) << i;
        frames += f.audio_bytes[i] / 4;
    }
    EXPECT_EQ(600 * 735 + 200, frames);
    // Frame 600 begins at 600 / 59.923 s, to the 100 ns.
    EXPECT_EQ(600LL * 10000000000LL / 59923, f.video_times[599] + f.video_durations[599]);
}

TEST_F(Recorder, Mp4WithoutTheSystemEncoderIsRefusedAndLeavesNothing)
{
    std::string path = temp_path("none.mp4");
    EXPECT_EQ(0, recorder_start(RECORDER_MP4, path.c_str(), 48000, 60.0));
    EXPECT_STREQ(mp4_unavailable_text, recorder_last_error());
    EXPECT_EQ(0, recorder_active_type());
    EXPECT_FALSE(recorder_sync_has_thread());
    EXPECT_FALSE(exists(path));
}

// A start during a recording returns 0 with an empty error text: the running file, its type and
// its path stay as they were, and the second file is not created.
TEST_F(RecorderMp4, SecondStartChangesNothing)
{
    std::string path = temp_path("fake.mp4");
    ASSERT_EQ(1, recorder_start(RECORDER_MP4, path.c_str(), 48000, 60.0));
    EXPECT_EQ(0, recorder_start(RECORDER_WAV, temp_path("second.wav").c_str(), 48000, 60.0));
    EXPECT_STREQ("", recorder_last_error());
    EXPECT_EQ(RECORDER_MP4, recorder_active_type());
    EXPECT_EQ(path, recorder_output_path());
    EXPECT_FALSE(exists(temp_path("second.wav")));
}

TEST_F(RecorderMp4, StalledEncoderCannotKeepUpAndStillFinishesItsFile)
{
    // Shorter waits let the full queue and the refused start below give up quickly.
    recorder_waits.push = 20;
    recorder_waits.previous = 50;
    std::string path = temp_path("fake.mp4");
    ASSERT_EQ(1, recorder_start(RECORDER_MP4, path.c_str(), 48000, 60.0));
    // Set after the start has succeeded, so it is the first picture that hangs and not the
    // opening.
    f.stall_video = 1;
    std::vector<int16_t> s(800 * 2);
    int fed = 0;
    // Nothing leaves the queue, so a push soon runs out of time. The cap of 40 keeps the loop
    // finite if that is not noticed.
    while (!recorder_failed() && fed < 40) {
        recorder_feed_frame(s.data(), 800);
        fed++;
    }
    ASSERT_EQ(1, recorder_failed());
    EXPECT_STREQ("The encoder can't keep up.", recorder_last_error());
    // The queue is full: the stop cannot be queued, the thread ends after its job.
    recorder_stop_async();
    // The recording counts as over at once, although its thread still holds the file. That is why
    // the next start is refused and must not create its own file.
    EXPECT_EQ(0, recorder_active_type());
    EXPECT_EQ(0, recorder_start(RECORDER_WAV, temp_path("next.wav").c_str(), 48000, 60.0));
    EXPECT_STREQ("The previous recording is still being finished. Try again in a moment.", recorder_last_error());
    EXPECT_FALSE(exists(temp_path("next.wav")));
    f.stall_video = 0;
    // Once released, the thread closes the writer once and the file is kept, even though the
    // recording failed.
    EXPECT_EQ(1, recorder_stop_wait());
    EXPECT_EQ(1, f.closed);
    EXPECT_TRUE(exists(path));
}

TEST_F(RecorderMp4, FailedStartWhoseThreadHangsKeepsItUntilItEnds)
{
    recorder_waits.ready = 20;
    recorder_waits.failed = 20;
    recorder_waits.previous = 20;
    std::string path = temp_path("fake.mp4");
    // Holds the thread in the opening, so the start runs out of its wait and gives up while the
    // thread is still alive.
    f.stall_open = 1;
    EXPECT_EQ(0, recorder_start(RECORDER_MP4, path.c_str(), 48000, 60.0));
    EXPECT_STREQ("Could not start the recorder.", recorder_last_error());
    EXPECT_EQ(0, recorder_active_type());
    // The thread cannot be dropped while it runs, so it stays on record with no active recording,
    // and the second start is refused because of it.
    EXPECT_TRUE(recorder_sync_has_thread());
    EXPECT_EQ(0, recorder_start(RECORDER_MP4, path.c_str(), 48000, 60.0));
    EXPECT_STREQ("The previous recording is still being finished. Try again in a moment.", recorder_last_error());
    f.stall_open = 0;
    // The longer waits are back before the next start, which needs time to see the released thread
    // end.
    recorder_waits = saved_waits;
    // The next start finishes the hung thread, whose file goes, and starts afresh.
    std::string next = temp_path("next.wav");
    ASSERT_EQ(1, recorder_start(RECORDER_WAV, next.c_str(), 48000, 60.0));
    // The writer did open in the end, so it must be closed, and the file that fake_open created is
    // removed because its start had already been reported as failed.
    EXPECT_EQ(1, f.closed);
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(1, recorder_stop_wait());
    std::remove(next.c_str());
}

}  // namespace recorder_test

namespace recorder_test {

// ---- the MP4 writer's media types ----

struct Mp4TypeCase {
    const char *name;
    // Index into the array that mp4_media_types fills, one entry for each of the four types.
    int type;
    std::vector<Mp4Value> values;
};
VANTREL_PRINT_CASE_BY_NAME(Mp4TypeCase)

// 640 x 448 at 59.923 frames a second, 8 Mbit/s, BT.601, 44.1 kHz.
const Mp4TypeCase mp4_type_cases[] = {
    {"video_output",
     MP4_VIDEO_OUTPUT,
     {{MP4_MAJOR_TYPE, 0, MP4_VIDEO},
      {MP4_SUBTYPE, 0, MP4_H264},
      {MP4_AVG_BITRATE, 0, 8000000},
      {MP4_INTERLACE_MODE, 0, 2},
      {MP4_FRAME_SIZE, 640, 448},
      {MP4_FRAME_RATE, 59923, 1000},
      {MP4_PIXEL_ASPECT_RATIO, 1, 1},
      {MP4_MPEG2_PROFILE, 0, 77}}},
    {"video_input",
     MP4_VIDEO_INPUT,
     {{MP4_MAJOR_TYPE, 0, MP4_VIDEO},
      {MP4_SUBTYPE, 0, MP4_NV12},
      {MP4_INTERLACE_MODE, 0, 2},
      {MP4_FRAME_SIZE, 640, 448},
      {MP4_FRAME_RATE, 59923, 1000},
      {MP4_PIXEL_ASPECT_RATIO, 1, 1},
      {MP4_YUV_MATRIX, 0, 2},
      {MP4_VIDEO_NOMINAL_RANGE, 0, 2}}},
    {"audio_output",
     MP4_AUDIO_OUTPUT,
     {{MP4_MAJOR_TYPE, 0, MP4_AUDIO},
      {MP4_SUBTYPE, 0, MP4_AAC},
      {MP4_AUDIO_BITS_PER_SAMPLE, 0, 16},
      {MP4_AUDIO_SAMPLES_PER_SECOND, 0, 44100},
      {MP4_AUDIO_NUM_CHANNELS, 0, 2},
      {MP4_AUDIO_AVG_BYTES_PER_SECOND, 0, 20000},
      {MP4_AAC_PAYLOAD_TYPE, 0, 0},
      {MP4_AAC_AUDIO_PROFILE_LEVEL_INDICATION, 0, 41}}},
    {"audio_input",
     MP4_AUDIO_INPUT,
     {{MP4_MAJOR_TYPE, 0, MP4_AUDIO},
      {MP4_SUBTYPE, 0, MP4_PCM},
      {MP4_AUDIO_BITS_PER_SAMPLE, 0, 16},
      {MP4_AUDIO_SAMPLES_PER_SECOND, 0, 44100},
      {MP4_AUDIO_NUM_CHANNELS, 0, 2},
      {MP4_AUDIO_BLOCK_ALIGNMENT, 0, 4},
      {MP4_AUDIO_AVG_BYTES_PER_SECOND, 0, 44100 * 4},
      {MP4_ALL_SAMPLES_INDEPENDENT, 0, 1}}},
};

class RecorderMp4Types : public ::testing::TestWithParam<Mp4TypeCase> {};

TEST_P(RecorderMp4Types, WriterIsOpenedWithTheseValues)
{
    const Mp4TypeCase &c = GetParam();
    // The members are path, width, height, frames per 1000 seconds, bit rate, the BT.709 flag and
    // sample rate, and they match the numbers in the table above.
    Mp4Settings s = {"x.mp4", 640, 448, 59923, 8000000, 0, 44100};
    Mp4MediaType types[MP4_TYPES];
    mp4_media_types(&s, types);
    const Mp4MediaType &t = types[c.type];
    // The counts must agree before the loop, which indexes the expected values up to the actual
    // count.
    ASSERT_EQ((int)c.values.size(), t.count);
    for (int i = 0; i < t.count; i++) {
        // Compared by position, so the order counts as well. high holds the first half of a pair,
        // such as the width 640 before the height 448, and is 0 for a single value.
        EXPECT_EQ(c.values[i].key, t.values[i].key) << i;
        EXPECT_EQ(c.values[i].high, t.values[i].high) << i;
        EXPECT_EQ(c.values[i].low, t.values[i].low) << i;
    }
}
INSTANTIATE_TEST_SUITE_P(Types, RecorderMp4Types, ::testing::ValuesIn(mp4_type_cases), case_name<Mp4TypeCase>);

TEST(RecorderMp4Matrix, BT709PicturesSayIt)
{
    Mp4Settings s = {"x.mp4", 1280, 896, 60000, 20000000, 1, 48000};
    Mp4MediaType types[MP4_TYPES];
    mp4_media_types(&s, types);
    const Mp4MediaType &t = types[MP4_VIDEO_INPUT];
    // Stays -1 if the key is absent, so a missing matrix fails just as a wrong one does. BT.709
    // must give 1, where the BT.601 case in the table gives 2.
    int matrix = -1;
    for (int i = 0; i < t.count; i++)
        if (t.values[i].key == MP4_YUV_MATRIX) matrix = (int)t.values[i].low;
    EXPECT_EQ(1, matrix);
}

}  // namespace recorder_test
