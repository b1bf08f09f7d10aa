// The MP3-soundtrack cartridge: an assembled cartridge carrying the header of one of the
// two known cartridges sends a packet over the serial port in its time area; tracks are
// MP3 files made with lame from generated tones in the game's folder. Later commands go
// to the port as the 68000 would send them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "audio_mix.h"
#include "cartridge/md_cart.h"
#include "cartridge/mp3_cart.h"
#include "headless_files.h"
#include "headless_machine.h"
#include "machine.h"
#include "programs_fixture.h"
#include "rom_loader.h"
#include "tone_pitch.h"

namespace {

constexpr double MP3_OUT_RATE = HEADLESS_SAMPLE_RATE;

// A sine tone of the given length as an MP3 file (mono, 44.1 kHz, 128 kbit/s).
bool mp3_write_tone(const std::string &path, double hz, double seconds)
{
    // The raw samples go to a file beside the MP3, and it is removed whether or not lame succeeds.
    const std::string raw = path + ".raw";
    {
        // The inner scope closes the stream, so every sample is on disk before lame opens the
        // file.
        std::ofstream out(raw, std::ios::binary);
        const int n = int(seconds * 44100);
        for (int i = 0; i < n; ++i) {
            // The peak of 16000 is just under half of full scale. The two bytes go out low byte
            // first, matching the --little-endian option given to lame.
            const int16_t v = int16_t(std::lround(16000 * std::sin(2 * 3.14159265358979323846 * hz * i / 44100.0)));
            out.put(char(v & 0xFF));
            out.put(char((v >> 8) & 0xFF));
        }
    }
    const std::string cmd = "lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -m m -b 128 \"" + raw +
                            "\" \"" + path + "\" 2>/dev/null";
    // A missing lame makes the shell return a non-zero status, so the function gives false instead
    // of stopping the test program.
    const int rc = std::system(cmd.c_str());
    std::filesystem::remove(raw);
    return rc == 0 && std::filesystem::exists(path);
}

// Sends one serial frame by writing one bit at a time: a start bit of 0, eight data bits with the
// lowest first, then the stop bit. 0x55 therefore goes out as 0, 1 0 1 0 1 0 1 0, 1. Passing 0 for
// stop makes a faulty frame that the receiver has to drop.
void mp3_send_byte(uint8_t value, int stop = 1)
{
    mp3_cart_time_write(0xA13000, 0);
    for (int i = 0; i < 8; ++i) mp3_cart_time_write(0xA13000, (value >> i) & 1);
    mp3_cart_time_write(0xA13000, uint32_t(stop));
}

// The command sits in byte 3 and its number in bytes 5 and 6, high byte first. mp3_command(8, 7)
// sends 0 0 0 8 0 0 7 0 0 0. The receiver must be at the start of a packet, or the ten bytes
// straddle two.
void mp3_command(uint8_t c, uint16_t n = 0)
{
    const uint8_t packet[10] = {0, 0, 0, c, 0, uint8_t(n >> 8), uint8_t(n), 0, 0, 0};
    for (uint8_t b : packet) mp3_send_byte(b);
}

// The left channel of that many frames.
std::vector<int16_t> mp3_left_of(int frames)
{
    std::vector<int16_t> left;
    for (int i = 0; i < frames; ++i) {
        // Frames are run one at a time because the sound is fetched per frame; n counts stereo
        // pairs, so the left sample of pair k is at 2 * k.
        run(1);
        int32_t n = 0;
        const int16_t *s = headless_frame_sound(&n);
        for (int32_t k = 0; k < n; ++k) left.push_back(s[2 * k]);
    }
    return left;
}

// Root mean square level around zero, not around the mean, so a constant offset counts as level
// too. An empty vector gives 0.
double mp3_rms(const std::vector<int16_t> &v)
{
    double sum = 0;
    for (int16_t s : v) sum += double(s) * s;
    return v.empty() ? 0 : std::sqrt(sum / v.size());
}

// Takes the position from a freshly saved state block, where it lies in bytes 22 to 29, lowest
// first. A change to the block's layout has to be followed here.
uint64_t mp3_decoder_position(void)
{
    uint8_t block[MP3_CART_STATE_BYTES];
    mp3_cart_save_state(block);
    uint64_t at = 0;
    for (int i = 0; i < 8; ++i) at |= uint64_t(block[22 + i]) << (8 * i);
    return at;
}

// The cartridge and its tracks are made once for all the tests, while SetUp starts the cartridge
// anew for each. Every test therefore begins with track 5 already playing in a loop, started by
// the program's own packet.
class Mp3Cart : public ::testing::Test {
protected:
    static std::string folder;
    static bool have_lame;

    static void SetUpTestSuite()
    {
        // The process number keeps test programs running at the same time out of each other's
        // folders.
        folder = ::testing::TempDir() + "vantrel_mp3cart_" + std::to_string(getpid()) + "/";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::vector<uint8_t> rom = read_program("md_mp3.bin");
        if (rom.size() == 0x10000) {
            // The filler word brings the computed checksum to the cartridge's.
            uint32_t sum = 0;
            // Sums the big-endian words from 0x200 on and stops short of the last one, which the
            // filler is about to replace.
            for (size_t i = 0x200; i + 1 < rom.size() - 2; i += 2) sum += uint32_t(rom[i] << 8 | rom[i + 1]);
            // The subtraction wraps at 16 bits. A sum of 0x9000 would give a filler of 0xFDCF, and
            // 0x9000 + 0xFDCF ends in 0x8DCF again.
            const uint16_t filler = uint16_t(0x8DCF - sum);
            rom[0xFFFE] = uint8_t(filler >> 8);
            rom[0xFFFF] = uint8_t(filler);
        }
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test loads it.
        std::ofstream(folder + "mp3cart.bin", std::ios::binary)
            .write(reinterpret_cast<const char *>(rom.data()), std::streamsize(rom.size()));
        // Track 7 exists under two names with different pitches, so the pitch heard tells which
        // file was opened. The first failed tone ends the chain and leaves have_lame false.
        have_lame = mp3_write_tone(folder + "0005.mp3", 440.0, 1.0) && mp3_write_tone(folder + "7.mp3", 1000.0, 0.5) &&
                    mp3_write_tone(folder + "07.mp3", 300.0, 0.5);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder); }

    void SetUp() override
    {
        if (!have_lame) GTEST_SKIP() << "lame is not installed";
        ASSERT_TRUE(start_path(folder + "mp3cart.bin"));
        // Both checksums are checked before the cartridge flag, so a failure shows whether the
        // built file or its recognition is wrong.
        ASSERT_EQ(rom_header_info.header_checksum, 0x2284);
        ASSERT_EQ(rom_header_info.computed_checksum, 0x8DCF);
        ASSERT_NE(md_cart.special & CART_SPECIAL_MP3, 0);
        run(2);
        ASSERT_EQ(headless_md_ram_word(0xFF0020), 0x600D);
    }
};
std::string Mp3Cart::folder;
bool Mp3Cart::have_lame;

TEST_F(Mp3Cart, TheProgramsPacketPlaysTrackFiveFromItsFourDigitFile)
{
    const Mp3CartState &s = mp3_cart_state;
    EXPECT_EQ(s.packet[3], 0x03) << "the command byte arrived whole";
    EXPECT_EQ(s.byte_count, 0) << "ten bytes: the dropped one did not count";
    EXPECT_EQ(s.bit_pos, 0);
    EXPECT_EQ(s.track, 5);
    EXPECT_EQ(s.playing, 1);
    // The program's command 3 plays in a loop, whereas command 8 in the later tests plays a track
    // once.
    EXPECT_EQ(s.loop, 1);
    const std::vector<int16_t> left = mp3_left_of(20);
    EXPECT_NEAR(tone_pitch_hz(left.data(), left.size(), MP3_OUT_RATE), 440.0, 440.0 * 0.005);
}

TEST_F(Mp3Cart, AByteWithoutItsStopBitIsDropped)
{
    mp3_send_byte(0x55);
    EXPECT_EQ(mp3_cart_state.byte_count, 1);
    // The dropped byte leaves the count at 1 but still brings the bit position back to 0, ready
    // for the next start bit.
    mp3_send_byte(0x66, 0);
    EXPECT_EQ(mp3_cart_state.byte_count, 1);
    EXPECT_EQ(mp3_cart_state.bit_pos, 0);
    mp3_cart_time_write(0xA13001, 0);  // odd: no start bit
    EXPECT_EQ(mp3_cart_state.bit_pos, 0);
}

TEST_F(Mp3Cart, TheShortestTrackNameIsTakenFirst)
{
    mp3_command(8, 7);
    ASSERT_EQ(mp3_cart_state.track, 7);
    const std::vector<int16_t> left = mp3_left_of(10);
    EXPECT_NEAR(tone_pitch_hz(left.data(), left.size(), MP3_OUT_RATE), 1000.0, 5.0) << "7.mp3, not 07.mp3";
    // Asking for a missing track also ends the one that was playing.
    mp3_command(8, 6);  // no file of track 6
    EXPECT_EQ(mp3_cart_state.track, 0);
    EXPECT_EQ(mp3_cart_state.playing, 0);
}

TEST_F(Mp3Cart, VolumeCommands)
{
    // The steps build on each other, so their order matters: 6 sets the volume, 4 raises it by one
    // and 5 lowers it by one, within 0 to 30. The last step shows that 31 is ignored and not cut
    // to 30, since the volume stays at 12.
    struct Step {
        uint8_t c;
        uint16_t n;
        int volume;
    } steps[] = {
        {6, 31, 30}, {4, 0, 30}, {5, 0, 29}, {4, 0, 30}, {6, 0, 0}, {5, 0, 0}, {6, 12, 12}, {6, 31, 12},
    };
    for (const Step &st : steps) {
        mp3_command(st.c, st.n);
        EXPECT_EQ(mp3_cart_state.volume, st.volume) << "command " << int(st.c) << " n " << st.n;
    }
}

TEST_F(Mp3Cart, ALoopedTrackPlaysOnAndATrackPlayedOnceCloses)
{
    mp3_left_of(75);  // past the end of the 1-second track
    EXPECT_EQ(mp3_cart_state.track, 5);
    EXPECT_EQ(mp3_cart_state.playing, 1);
    const std::vector<int16_t> looped = mp3_left_of(10);
    EXPECT_GT(mp3_rms(looped), 1000.0);
    mp3_command(8, 5);
    mp3_left_of(75);
    EXPECT_EQ(mp3_cart_state.track, 0);
    EXPECT_EQ(mp3_cart_state.playing, 0);
    EXPECT_LT(mp3_rms(mp3_left_of(5)), 50.0);
}

TEST_F(Mp3Cart, WithTheOutputOffTheTrackAdvancesUnheard)
{
    mp3_command(26, 1);
    EXPECT_EQ(mp3_cart_state.output_on, 0);
    mp3_left_of(2);
    const uint64_t before = mp3_decoder_position();
    EXPECT_LT(mp3_rms(mp3_left_of(10)), 50.0);
    // Ten frames at about 60 a second are some 7350 samples at 44.1 kHz, so 7000 leaves a little
    // room. The track is still far from its end, so the position has not wrapped.
    EXPECT_GT(mp3_decoder_position(), before + 7000);
    mp3_command(26, 0);
    EXPECT_GT(mp3_rms(mp3_left_of(5)), 1000.0);
}

TEST_F(Mp3Cart, TheWavHasTheTonesPitchAndHalfItsLevelAtVolumeFifteen)
{
    mp3_left_of(3);
    // Records 20 frames to a WAV file and reads the left channel back from it, so the level and
    // pitch are judged on what was written.
    auto wav_of = [&](const char *name) {
        const std::string path = folder + name;
        HeadlessWavFile wav{};
        char error[256];
        EXPECT_TRUE(headless_wav_open(&wav, path.c_str(), HEADLESS_SAMPLE_RATE, error, sizeof error));
        for (int i = 0; i < 20; ++i) {
            run(1);
            int32_t n = 0;
            const int16_t *s = headless_frame_sound(&n);
            headless_wav_append(&wav, s, size_t(n));
        }
        EXPECT_TRUE(headless_wav_close(&wav, error, sizeof error)) << error;
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> left;
        // Samples start after the 44-byte header, four bytes to a stereo pair with the left one
        // first.
        for (size_t at = 44; at + 4 <= bytes.size(); at += 4)
            left.push_back(int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8));
        return left;
    };
    const std::vector<int16_t> full = wav_of("full.wav");
    EXPECT_NEAR(tone_pitch_hz(full.data(), full.size(), MP3_OUT_RATE), 440.0, 440.0 * 0.005);
    mp3_command(6, 15);
    // One frame is run at the new volume before recording, to keep the change itself out of the
    // second file.
    mp3_left_of(1);
    const std::vector<int16_t> half = wav_of("half.wav");
    EXPECT_NEAR(tone_pitch_hz(half.data(), half.size(), MP3_OUT_RATE), 440.0, 440.0 * 0.005);
    EXPECT_NEAR(mp3_rms(half) / mp3_rms(full), 0.5, 0.03);
}

TEST_F(Mp3Cart, ASavedTrackResumesNearItsPosition)
{
    mp3_left_of(20);
    uint8_t saved[MP3_CART_STATE_BYTES], again[MP3_CART_STATE_BYTES];
    ASSERT_EQ(mp3_cart_save_state(saved), MP3_CART_STATE_BYTES);
    const uint64_t at = mp3_decoder_position();
    mp3_command(22);  // stopped and something else sent
    // The stray byte leaves a packet begun, so the load has to bring back the receiver as well as
    // the track.
    mp3_send_byte(0x12);
    EXPECT_EQ(mp3_cart_state.track, 0);
    ASSERT_EQ(mp3_cart_load_state(saved, sizeof saved), MP3_CART_STATE_BYTES);
    EXPECT_EQ(mp3_cart_state.track, 5);
    EXPECT_EQ(mp3_cart_state.playing, 1);
    // 1152 samples are one MP3 frame, the most the resumed position may be off.
    EXPECT_NEAR(double(mp3_decoder_position()), double(at), 1152.0);
    ASSERT_EQ(mp3_cart_save_state(again), MP3_CART_STATE_BYTES);
    EXPECT_EQ(std::vector<uint8_t>(saved, saved + 30), std::vector<uint8_t>(again, again + 30));
    // A block one byte short is refused and leaves the track playing.
    uint8_t other[MP3_CART_STATE_BYTES] = {};
    EXPECT_EQ(mp3_cart_load_state(other, sizeof other - 1), 0u);
    EXPECT_EQ(mp3_cart_load_state(nullptr, sizeof other), 0u);
    EXPECT_EQ(mp3_cart_state.track, 5);
    EXPECT_EQ(mp3_cart_state.playing, 1);
    const std::vector<int16_t> left = mp3_left_of(10);
    EXPECT_NEAR(tone_pitch_hz(left.data(), left.size(), MP3_OUT_RATE), 440.0, 440.0 * 0.005);

    // A receiver position or byte count out of range starts the receiver over.
    saved[0] = 12;
    saved[1] = 10;
    mp3_cart_load_state(saved, sizeof saved);
    EXPECT_EQ(mp3_cart_state.bit_pos, 0);
    EXPECT_EQ(mp3_cart_state.byte_count, 0);
}

}  // namespace
