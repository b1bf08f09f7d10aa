// Ogg Vorbis tracks: a tone made by Debian's oggenc, mixed at 5/8 level and compared with
// oggdec's own decode of the same file; the resampling step, starting positions, the CD
// audio option, mono output, and when the Mega CD's mix takes the track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cdda.h"
#include "disc_fixture.h"
#include "lumo.h"
#include "lumo_host.h"
#include "mcd.h"
#include "mcd_cd.h"
#include "mcd_cdda_stream.h"
#include "mcd_disc.h"
#include "megasd.h"
#include "platform_log_capture.h"
#include "sound.h"

namespace disc_ogg_test {

const int TONE_FRAMES = 22050;  // half a second
const double TWO_PI = 6.283185307179586;

bool run_tool(const std::string &command)
{
#ifdef _WIN32
    (void)command;
    return false;
#else
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
#endif
}

void put_le(std::vector<uint8_t> &v, uint32_t x, int bytes)
{
    for (int i = 0; i < bytes; i++) v.push_back((uint8_t)(x >> (8 * i)));
}

// 16-bit stereo at 44.1 kHz: 441 Hz on the left, 882 Hz at half level on the right.
std::vector<uint8_t> tone_wav(int frames)
{
    std::vector<uint8_t> w;
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    put_le(w, 36 + frames * 4, 4);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_le(w, 16, 4);
    put_le(w, 1, 2);
    put_le(w, 2, 2);
    put_le(w, 44100, 4);
    put_le(w, 44100 * 4, 4);
    put_le(w, 4, 2);
    put_le(w, 16, 2);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    put_le(w, frames * 4, 4);
    for (int i = 0; i < frames; i++) {
        double t = i / 44100.0;
        put_le(w, (uint16_t)(int16_t)std::lround(12000 * std::sin(TWO_PI * 441 * t)), 2);
        put_le(w, (uint16_t)(int16_t)std::lround(6000 * std::sin(TWO_PI * 882 * t)), 2);
    }
    return w;
}

// The samples of a 16-bit stereo WAV (after its data chunk header).
std::vector<int16_t> wav_samples(const std::string &path)
{
    std::vector<int16_t> s;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return s;
    std::vector<uint8_t> b;
    int ch;
    while ((ch = std::fgetc(f)) != EOF) b.push_back((uint8_t)ch);
    std::fclose(f);
    for (size_t i = 12; i + 8 <= b.size();) {
        uint32_t len = b[i + 4] | b[i + 5] << 8 | b[i + 6] << 16 | (uint32_t)b[i + 7] << 24;
        if (std::memcmp(&b[i], "data", 4) == 0) {
            for (size_t j = i + 8; j + 1 < b.size() && j < i + 8 + len; j += 2)
                s.push_back((int16_t)(b[j] | b[j + 1] << 8));
            break;
        }
        i += 8 + len;
    }
    return s;
}

// The tone encoded and decoded once for the suite (two tool runs).
struct OggFiles {
    disc_fixture::CaseFolder folder;
    std::string ogg;
    std::vector<int16_t> decoded;
};
OggFiles *ogg_files;

class OggTrack : public ::testing::Test {
protected:
    disc_fixture::CaseFolder dir;
    RFILE *stream = nullptr;
    std::vector<int16_t> decoded;  // oggdec's decode
    uint32_t options = 0;
    LumoSoundPos sound{};

    static void SetUpTestSuite()
    {
        ogg_files = new OggFiles;
        const std::string &d = ogg_files->folder.dir;
        FILE *f = std::fopen((d + "tone.wav").c_str(), "wb");
        if (!f) return;
        std::vector<uint8_t> w = tone_wav(TONE_FRAMES);
        std::fwrite(w.data(), 1, w.size(), f);
        std::fclose(f);
        if (run_tool("oggenc -Q -q 6 -o '" + d + "tone.ogg' '" + d + "tone.wav'") &&
            run_tool("oggdec -Q -o '" + d + "dec.wav' '" + d + "tone.ogg'")) {
            ogg_files->ogg = d + "tone.ogg";
            ogg_files->decoded = wav_samples(d + "dec.wav");
        }
    }
    static void TearDownTestSuite()
    {
        delete ogg_files;
        ogg_files = nullptr;
    }
    void SetUp() override
    {
        options = LumoIn.option_word;
        sound = Lumo.snd;
        LumoIn.option_word |= OPT_CD_AUDIO;
        rate(44100);
        if (ogg_files->ogg.empty()) GTEST_SKIP() << "oggenc and oggdec (vorbis-tools) are needed";
        decoded = ogg_files->decoded;
        ASSERT_GE(decoded.size(), (size_t)TONE_FRAMES * 2);
        std::string ogg = dir.path("tone.ogg");
        FILE *in = std::fopen(ogg_files->ogg.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        std::vector<uint8_t> bytes;
        int ch;
        while ((ch = std::fgetc(in)) != EOF) bytes.push_back((uint8_t)ch);
        std::fclose(in);
        dir.write("tone.ogg", bytes);
        stream = rfopen(ogg.c_str(), "rb");
        ASSERT_NE(stream, nullptr);
    }
    void TearDown() override
    {
        ogg_stop_play();
        if (stream) rfclose(stream);
        std::memset(cdda_out_buffer, 0, CDDA_BUFFER_BYTES);
        LumoIn.option_word = options;
        Lumo.snd = sound;
    }
    static void rate(int hz)
    {
        Lumo.snd.cdda_step = (int32_t)(((int64_t)44100 << 16) / hz);
        Lumo.snd.cdda_step_inv = (int32_t)(((int64_t)hz << 16) / 44100);
    }
    // Output of calls of n samples each until count samples are mixed (stereo pairs).
    static std::vector<int32_t> mix(int count, int n, int stereo = 1)
    {
        std::vector<int32_t> out((size_t)count << stereo, 0);
        for (int at = 0; at < count; at += n)
            ogg_update(out.data() + ((size_t)at << stereo), std::min(n, count - at), stereo);
        return out;
    }
    // The largest distance between mixed samples and 5/8 of the decode from frame first.
    int worst(const std::vector<int32_t> &out, int first) const
    {
        int w = 0;
        for (size_t i = 0; i < out.size(); i++) {
            int want = (decoded[(size_t)first * 2 + i] * 5) >> 3;
            w = std::max(w, std::abs(out[i] - want));
        }
        return w;
    }
};

TEST_F(OggTrack, MixedAtFiveEighthsAcrossRefills)
{
    ogg_start_play(stream, 0);
    ASSERT_TRUE(ogg_playing());
    // 735-sample calls: the 1,152-frame block refills inside calls, not at their edges.
    std::vector<int32_t> out = mix(735 * 12, 735);
    EXPECT_LE(worst(out, 0), 4);
    // The tone is there: a silent mix would be close only where the decode is quiet.
    int32_t peak = 0;
    for (int32_t v : out) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 12000 * 5 / 8 - 200);
}

TEST_F(OggTrack, StartPositionsAndTheStarter)
{
    ogg_start_play(stream, 1000);
    EXPECT_LE(worst(mix(2000, 500), 1000), 4);
    ogg_start_play(stream, 1 << 30);  // past the end: from the start
    EXPECT_LE(worst(mix(2000, 500), 0), 4);
    ogg_start_play(stream, -5);
    EXPECT_LE(worst(mix(2000, 500), 0), 4);

    // The CD-audio starter: sector 3 of the track and 100 samples into the sector.
    McdState *kept_mcd = Lumo_mcd;
    std::vector<uint8_t> block(sizeof(McdState), 0);
    Lumo_mcd = reinterpret_cast<McdState *>(block.data());
    Lumo_mcd->cdda.stream = stream;
    Lumo_mcd->cdda.type = CT_OGG;
    Lumo_mcd->m.audio_sector_phase = 100;
    cdda_start_play(0, 3, 30);
    EXPECT_LE(worst(mix(1500, 700), 3 * 588 + 100), 4);
    Lumo_mcd = kept_mcd;
}

// The drive's stop ends an Ogg track with its decoder, not only its stream: nothing more
// is mixed from it, and its file stays open for the next start.
TEST_F(OggTrack, StoppingTheTrackClosesItsDecoder)
{
    McdState *kept_mcd = Lumo_mcd;
    std::vector<uint8_t> block(sizeof(McdState), 0);
    Lumo_mcd = reinterpret_cast<McdState *>(block.data());
    Lumo_mcd->cdda.stream = stream;
    Lumo_mcd->cdda.type = CT_OGG;
    cdda_start_play(0, 0, 30);
    ASSERT_TRUE(ogg_playing());
    mix(500, 500);
    cdda_stop_play();
    EXPECT_FALSE(ogg_playing());
    EXPECT_EQ(Lumo_mcd->cdda.stream, nullptr);
    for (int32_t v : mix(1000, 500)) ASSERT_EQ(v, 0);
    Lumo_mcd->cdda.stream = stream;
    cdda_start_play(0, 2, 30);
    EXPECT_LE(worst(mix(1000, 500), 2 * 588), 4);
    Lumo_mcd = kept_mcd;
}

TEST_F(OggTrack, OutputAt48kHz)
{
    rate(48000);  // a step of 60,211
    ogg_start_play(stream, 0);
    const int n = 1000;  // fewer source frames than the block holds
    std::vector<int32_t> out = mix(n, n);
    int w = 0;
    for (int k = 0; k < n; k++) {
        int j = (int)(((int64_t)k * 60211) >> 16);
        w = std::max(w, std::abs(out[2 * k] - ((decoded[2 * j] * 5) >> 3)));
    }
    EXPECT_LE(w, 4);
    // 1,152 frames last 1,253 samples: a second call of 300 refills once and goes on.
    std::vector<int32_t> more = mix(300, 300);
    EXPECT_NE(more[2 * 299], 0);
}

TEST_F(OggTrack, MonoOutputAndTheOptionOff)
{
    ogg_start_play(stream, 0);
    std::vector<int32_t> mono = mix(600, 600, 0);
    int w = 0;
    for (int k = 0; k < 600; k++)
        w = std::max(w, std::abs(mono[k] - (((decoded[2 * k] * 5) >> 4) + ((decoded[2 * k + 1] * 5) >> 4))));
    EXPECT_LE(w, 4);

    LumoIn.option_word &= ~OPT_CD_AUDIO;
    ogg_start_play(stream, 0);
    EXPECT_FALSE(ogg_playing());
    std::vector<int32_t> out = mix(600, 600);
    for (int32_t v : out) ASSERT_EQ(v, 0);
}

TEST_F(OggTrack, EndOfTheStreamIsSilence)
{
    ogg_start_play(stream, TONE_FRAMES - 100);
    mix(2000, 2000);
    std::vector<int32_t> after = mix(2000, 1000);
    for (int32_t v : after) ASSERT_EQ(v, 0);
}

TEST_F(OggTrack, LengthAndStreamsThatAreNoOgg)
{
    int ms = ogg_get_length(stream);
    EXPECT_NEAR(ms, 500, 2);
    dir.write("noise.ogg", std::vector<uint8_t>(5000, 0x5A));
    RFILE *bad = rfopen(dir.path("noise.ogg").c_str(), "rb");
    ASSERT_NE(bad, nullptr);
    EXPECT_LT(ogg_get_length(bad), 0);
    ogg_start_play(bad, 0);
    EXPECT_FALSE(ogg_playing());
    rfclose(bad);
    EXPECT_LT(ogg_get_length(nullptr), 0);

    // In a sheet: the track's length from its play time.
    rfclose(stream);
    stream = nullptr;
    dir.write("g.bin", disc_fixture::data_track(10, 2352));
    dir.write_text("Game.cue", "FILE \"g.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
                               "FILE \"tone.ogg\" OGG\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"
                               "FILE \"noise.ogg\" OGG\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n");
    LogCapture log;
    ASSERT_EQ(load_cd_image(dir.path("Game.cue").c_str(), CT_BIN), 0);
    EXPECT_EQ(disc_fixture::toc_text(),
              "2:0-10 13:10-" + std::to_string(10 + ms * 75 / 1000) + " |" + std::to_string(10 + ms * 75 / 1000));
    EXPECT_NE(cdd.toc.tracks[1].handle, nullptr);
    EXPECT_EQ(disc_fixture::log_count("track  3: ogg length -"), 1);
}

// The Mega CD's mix takes CD audio while the drive plays ($FF8036 bit 0 clear) or while
// the MegaSD plays unpaused.
TEST_F(OggTrack, MixedWhileTheDriveOrTheMegaSdPlays)
{
    McdState *kept_mcd = Lumo_mcd;
    MsdState kept_msd = Lumo_msd;
    std::vector<uint8_t> block(sizeof(McdState), 0);
    Lumo_mcd = reinterpret_cast<McdState *>(block.data());
    Lumo_mcd->cdda.stream = stream;
    Lumo_mcd->cdda.type = CT_OGG;
    struct Row {
        uint8_t drive_bit;
        uint8_t msd_flags;
        bool mixed;
    } rows[] = {{0, 0, true},
                {1, 0, false},
                {1, MSD_ENABLED | MSD_PLAYING, true},
                {1, MSD_ENABLED | MSD_PLAYING | MSD_PAUSED, false}};
    for (const Row &r : rows) {
        ogg_start_play(stream, 0);
        Lumo_mcd->s68k_regs[0x36] = r.drive_bit;
        Lumo_msd.flags = r.msd_flags;
        std::vector<int32_t> out(2 * 800, 0);
        lmcd_cdda_update(out.data(), 800, 1);
        EXPECT_EQ(worst(out, 0) <= 4, r.mixed) << (int)r.drive_bit << " " << (int)r.msd_flags;
    }
    // A skip at the start: the first samples of the frame stay silent.
    ogg_start_play(stream, 0);
    Lumo_mcd->s68k_regs[0x36] = 0;
    Lumo_mcd->cdda.skip = 100;
    Lumo_mcd->m.audio_sector_phase = 0;
    std::vector<int32_t> out(2 * 800, 0);
    lmcd_cdda_update(out.data(), 800, 1);
    for (int i = 0; i < 200; i++) ASSERT_EQ(out[i], 0) << i;
    EXPECT_LE(worst(std::vector<int32_t>(out.begin() + 200, out.end()), 0), 4);
    EXPECT_EQ(Lumo_mcd->cdda.skip, 0);
    EXPECT_EQ(Lumo_mcd->m.audio_sector_phase, 700u % 588);
    Lumo_msd = kept_msd;
    Lumo_mcd = kept_mcd;
}

}  // namespace disc_ogg_test
