// CD audio of raw sectors: the frames each video frame takes at each rate, a start inside
// the frame, the end of a track, a WAV header and a CHD's big-endian samples.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cdda.h"
#include "chd_writer.h"
#include "lumo.h"
#include "mcd.h"
#include "media.h"
#include "media_fixture.h"
#include "sound.h"
#include "test_cases.h"

namespace {

// Stereo frame k of a track: left k, right -k.
int16_t left_of(int k) { return (int16_t)k; }

// Four bytes a frame, little-endian, left before right: frame 258 is 02 01 FE FE. The skipped
// bytes hold 0x7F, so a header played as sound would give loud samples, not silence.
std::vector<uint8_t> track_bytes(int frames, int skip_bytes = 0)
{
    std::vector<uint8_t> v((size_t)skip_bytes, 0x7F);
    for (int k = 0; k < frames; k++) {
        int16_t l = left_of(k), r = (int16_t)-k;
        v.push_back((uint8_t)l);
        v.push_back((uint8_t)(l >> 8));
        v.push_back((uint8_t)r);
        v.push_back((uint8_t)(r >> 8));
    }
    return v;
}

// Plays a file written by the test through cdda_update into a zeroed mix buffer. The fixture owns
// f; the player only borrows it as cdda.stream, so f is closed here even after the player has
// dropped its pointer.
class CdAudio : public ::testing::Test {
protected:
    std::string path;
    LmFile *f = nullptr;
    std::vector<int32_t> mix = std::vector<int32_t>(2 * 1100, 0);

    void open(const std::string &name, const std::vector<uint8_t> &bytes, int type)
    {
        path = media_path(name);
        ASSERT_TRUE(media_write(path, bytes));
        f = lm_open(path.c_str());
        ASSERT_NE(f, nullptr);
        // The player's fields are the Mega CD block's.
        ASSERT_EQ(LumoCreateMCD(nullptr, 0), 0);
        Lumo_mcd->cdda.stream = f;
        Lumo_mcd->cdda.type = type;
    }
    static McdCddaHandoff &handoff(void) { return Lumo_mcd->cdda; }
    static uint32_t &phase(void) { return Lumo_mcd->m.audio_sector_phase; }
    // Both values are 16.16 fixed point and reciprocal: at 22050 Hz the step is 0x20000, two CD
    // frames per output sample, and the inverse 0x8000, half a sample per CD frame.
    static void rate(int32_t step, int32_t inv)
    {
        Lumo.snd.cdda_step = step;
        Lumo.snd.cdda_step_inv = inv;
    }
    void TearDown() override
    {
        // The block holding the stream pointer goes before the file it points to is closed.
        LumoExitMCD();
        lm_close(f);
        std::remove(path.c_str());
    }
};

// The frames read are (length - start_point) * every: 367 * 2 = 734 at 22050 Hz, and 735 - 300 =
// 435 with a late start.
struct RateCase {
    const char *name;
    int32_t step, inv;
    int32_t start_point;
    int length;
    int frames_read;
    int first_sample;  // the first output sample with CD audio
    int every;         // CD frames per output sample
};
VANTREL_PRINT_CASE_BY_NAME(RateCase)

const RateCase rate_cases[] = {
    {"44100 Hz", 0x10000, 0x10000, 0, 735, 735, 0, 1},
    {"22050 Hz", 0x20000, 0x8000, 0, 367, 734, 0, 2},
    {"start point 300", 0x10000, 0x10000, 300, 735, 435, 300, 1},
};

class CdAudioRates : public CdAudio, public ::testing::WithParamInterface<RateCase> {};

TEST_P(CdAudioRates, TakeTheFramesShareOfTheTrack)
{
    const RateCase &c = GetParam();
    open("rates.bin", track_bytes(5000), CT_AUDIO_BIN);
    rate(c.step, c.inv);
    handoff().skip = c.start_point;
    cdda_update(mix.data(), c.length, 1);
    // Seeking by 0 from the current position reports how far the file was read, at 4 bytes a
    // frame.
    EXPECT_EQ(lm_seek(f, 0, 1), c.frames_read * 4);
    // A sector holds 2352 / 4 = 588 frames, and the phase is the place within it: 735 frames leave
    // 147.
    EXPECT_EQ(phase(), (uint32_t)(c.frames_read % 588));
    // The start point delays one update only and is used up by it.
    EXPECT_EQ(handoff().skip, 0);
    for (int i = 0; i < c.length; i++) {
        int k = (i - c.first_sample) * c.every;
        // CD audio is mixed at five eighths. The shift rounds down, so frame 10 gives 50 >> 3 = 6
        // on the left but -50 >> 3 = -7 on the right.
        int32_t want = i < c.first_sample ? 0 : (left_of(k) * 5) >> 3;
        ASSERT_EQ(mix[2 * i], want) << "sample " << i;
        ASSERT_EQ(mix[2 * i + 1], i < c.first_sample ? 0 : (-k * 5) >> 3) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, CdAudioRates, ::testing::ValuesIn(rate_cases), case_name<RateCase>);

TEST_F(CdAudio, ATrackEndingInTheFrameGoesSilentAndStops)
{
    open("short.bin", track_bytes(100), CT_AUDIO_BIN);
    rate(0x10000, 0x10000);
    cdda_update(mix.data(), 735, 1);
    EXPECT_EQ(mix[2 * 99], (99 * 5) >> 3);
    EXPECT_EQ(mix[2 * 100], 0);
    // Running out of data drops the stream, so the next update must leave the mix untouched.
    EXPECT_EQ(handoff().stream, nullptr);
    std::vector<int32_t> before = mix;
    cdda_update(mix.data(), 735, 1);
    EXPECT_EQ(mix, before);
}

TEST_F(CdAudio, AWavTrackStartsPastItsHeader)
{
    open("track.wav", track_bytes(2000, 44), CT_WAV);
    rate(0x10000, 0x10000);
    cdda_start_play(0, 1, 3);
    cdda_update(mix.data(), 10, 1);
    // Sector 1 starts at byte 44 + 2352, frame 588, which mixes as 2940 >> 3 = 367. With the
    // header counted as sound, the start would be 11 frames early and give 360.
    EXPECT_EQ(mix[0], (588 * 5) >> 3);  // the first frame of sector 1
    cdda_stop_play();
    EXPECT_EQ(handoff().stream, nullptr);
}

TEST_F(CdAudio, MonoAddsBothHalvesAtHalfLevel)
{
    open("mono.bin", track_bytes(1000), CT_AUDIO_BIN);
    rate(0x10000, 0x10000);
    phase() = 500;
    cdda_update(mix.data(), 200, 0);
    // Each half is shifted before the sum: 50 >> 4 is 3 and -50 >> 4 is -4, together -1, where
    // adding first would give 0. Mono output has one entry per sample, so index 10 is frame 10.
    EXPECT_EQ(mix[10], ((10 * 5) >> 4) + ((-10 * 5) >> 4));
    // The phase wraps at the sector's end: 700 - 588 = 112.
    EXPECT_EQ(phase(), (uint32_t)((500 + 200) % 588));
}

TEST_F(CdAudio, ChdSamplesAreTurnedLittleEndian)
{
    // Frames of 2,448 bytes with big-endian samples.
    std::vector<uint8_t> le = track_bytes(588 * 8), frames;
    for (int s = 0; s < 8; s++) {
        for (int i = 0; i < 2352; i += 2) {
            frames.push_back(le[s * 2352 + i + 1]);
            frames.push_back(le[s * 2352 + i]);
        }
        // The 96 bytes after the 2,352 of sound are not samples. The 735 frames played run past
        // frame 588 into the second sector, so failing to skip them would show there as zeros.
        frames.resize(frames.size() + 96, 0);
    }
    open("audio.chd", chd_write_image(frames, ChdWriteOptions{}), CT_AUDIO_CHD);
    lm_sectorsize(2048, f);  // data sectors do not change audio reads
    rate(0x10000, 0x10000);
    cdda_update(mix.data(), 735, 1);
    for (int i = 0; i < 735; i++) ASSERT_EQ(mix[2 * i], (left_of(i) * 5) >> 3) << "sample " << i;
}

}  // namespace
