// The VGM player on logs made here: the frame's length by rate, waits carried into the
// next frame, the end with and without a loop, data offsets, DAC streams, command lengths,
// the PCM RAM bounds, and a PSG tone at its pitch.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lumo.h"
#include "media_cart_fixture.h"
#include "media_fixture.h"
#include "mcd.h"
#include "media_load.h"
#include "sound.h"
#include "test_cases.h"
#include "vgm.h"
#include "ym2612.h"

namespace {

// Builds tiny VGM logs in memory, writes them to a file, loads them through LumoLoadMedia and
// steps the player with vgm_frame, then checks the state left in g_vgm, the chips and the log
// text. VgmHeader feeds vgm_bytes, whose command bytes come from literals, block and cat; the
// VgmPlayer fixture loads the result and runs the frames. A load has to succeed before frames are
// run, since the checks read g_vgm. Between frames samples_done holds how far the waits ran beyond
// the frame's end, so many expectations are a wait total minus 735 samples (60 Hz) or 882 (50 Hz).
// Sound comes back through a callback that fills file-level variables, which SetUp resets for each
// test.
struct VgmHeader {
    uint32_t version = 0x171;
    uint32_t rate = 60;
    uint32_t loop = 0;         // absolute offset of the loop start, 0 for none
    uint32_t data_offset = 0;  // the field's value
};

// Commands are placed at 0x40 whatever data_offset says, so a test that sets the field has to lay
// out its bytes to match. Multi-byte header fields are little-endian.
std::vector<uint8_t> vgm_bytes(const std::vector<uint8_t> &commands, const VgmHeader &h = VgmHeader{})
{
    std::vector<uint8_t> v(0x40 + commands.size(), 0);
    std::memcpy(v.data(), "Vgm ", 4);
    std::copy(commands.begin(), commands.end(), v.begin() + 0x40);
    auto put = [&v](uint32_t at, uint32_t x) {
        for (int i = 0; i < 4; i++) v[at + i] = (uint8_t)(x >> (8 * i));
    };
    put(8, h.version);
    // The field counts from its own position: an absolute loop of 0x41 is stored as 0x25. Zero has
    // to stay zero, as it means no loop.
    put(0x1C, h.loop ? h.loop - 0x1C : 0);
    put(0x24, h.rate);
    // Also relative to its own position, but stored as given: 0x10 points at 0x44, and 0 leaves
    // the player starting at 0x40.
    put(0x34, h.data_offset);
    put(4, (uint32_t)v.size() - 4);
    return v;
}

// A data block command: 0x67 0x66, the type, a 32-bit little-endian length and the payload. The
// length counts the whole payload, so for type 0xC1 it includes the two bytes of the target offset
// that lead it.
std::vector<uint8_t> block(uint8_t type, const std::vector<uint8_t> &payload)
{
    std::vector<uint8_t> c = {0x67, 0x66, type};
    uint32_t n = (uint32_t)payload.size();
    for (int i = 0; i < 4; i++) c.push_back((uint8_t)(n >> (8 * i)));
    c.insert(c.end(), payload.begin(), payload.end());
    return c;
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> v;
    for (const auto &p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// Filled by count_sound, which is installed as a plain function pointer and so cannot reach the
// fixture's members.
int sound_bytes;
int sound_calls;
std::vector<int16_t> heard;  // the left samples handed out
// A stereo frame is two 16-bit samples, 4 bytes, hence bytes / 4 and the even indices for the left
// side. The buffer is read from its start on each call, while heard keeps growing, so it holds the
// frames of a test end to end.
int count_sound(int bytes)
{
    sound_bytes = bytes;
    sound_calls++;
    for (int i = 0; i < bytes / 4; i++) heard.push_back(LumoIn.sound_out[2 * i]);
    return 0;
}

class VgmPlayer : public MediaLoadTest {
protected:
    std::vector<int16_t> out = std::vector<int16_t>(2 * LSND_OUT_SAMPLES, 0);

    void SetUp() override
    {
        MediaLoadTest::SetUp();
        LumoIn.sound_rate = 44100;
        LumoIn.sound_out = out.data();
        LumoIn.write_sound = count_sound;
        // Full level for all three sources, so that what is heard does not depend on percentages
        // set elsewhere.
        vtrl_fm_pct = vtrl_psg_pct = vtrl_pwm_pct = 100;
        sound_calls = sound_bytes = 0;
        heard.clear();
    }
    void TearDown() override
    {
        MediaLoadTest::TearDown();
        // The buffer belongs to the fixture and dies with it, so the global pointer is cleared
        // before it can dangle. The base TearDown runs first, while the buffer and callback are
        // still in place.
        LumoIn.sound_out = nullptr;
        LumoIn.write_sound = nullptr;
    }
    // Returns LumoLoadMedia's result: 5 for the logs that load here, -2 for the rejected ones.
    // Standard output is captured meanwhile, and since gtest allows one capture at a time, a
    // caller must not hold its own.
    int load(const std::vector<uint8_t> &bytes, const char *name = "log.vgm")
    {
        std::string path = write(name, bytes);
        ::testing::internal::CaptureStdout();
        int rc = LumoLoadMedia(path.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr);
        ::testing::internal::GetCapturedStdout();
        return rc;
    }
    // Advances the frame counter before the player runs, once per frame, and skips the rest of the
    // emulated machine.
    static void frames(int n)
    {
        for (int i = 0; i < n; i++) {
            Lumo.m.frame_count++;
            vgm_frame();
        }
    }
};

TEST_F(VgmPlayer, AGzipLogLoadsAndARateOf50PlaysPalFrames)
{
    VgmHeader h;
    h.rate = 50;
    std::vector<uint8_t> bytes = vgm_bytes({0x61, 0xE8, 0x03, 0x66}, h);  // wait 1,000
    std::string path = media_path("log.vgz");
    gzFile gz = gzopen(path.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    gzwrite(gz, bytes.data(), (unsigned)bytes.size());
    gzclose(gz);
    paths.push_back(path);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(LumoLoadMedia(path.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr), 5);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(LumoIn.hardware, HW_MCD | HW_VGM);
    EXPECT_EQ(logged("vgm v1.71 pal=1\n"), 1);
    ASSERT_NE(g_vgm, nullptr);
    // The length is that of the unpacked log, not of the compressed file.
    EXPECT_EQ(g_vgm->data_len, bytes.size());
    frames(1);
    // A frame at 50 Hz is 44,100 / 50 = 882 samples, so a wait of 1,000 leaves 118 for the next
    // frame.
    EXPECT_EQ(g_vgm->samples_done, 1000u - 882);
    EXPECT_EQ(sound_calls, 1);
    EXPECT_EQ(sound_bytes, Lumo.snd.len_use * 4);
}

TEST_F(VgmPlayer, AWaitPastTheFrameCarriesIntoTheNext)
{
    // wait 100, wait 2,000, then a PSG write.
    ASSERT_EQ(load(vgm_bytes({0x61, 100, 0, 0x61, 0xD0, 0x07, 0x50, 0x9F, 0x66})), 5);
    EXPECT_EQ(Lumo.m.pal, 0);
    frames(1);
    // The waits add up to 2,100 samples: 1,365 are left after one frame and 630 after two. Only
    // the third frame, needing 735, gets past them to the PSG write and the end command.
    EXPECT_EQ(g_vgm->samples_done, 2100u - 735);
    // Two three-byte waits from 0x40 have been read, so the position is on the PSG write.
    EXPECT_EQ(g_vgm->pos, 0x46u);
    frames(1);
    EXPECT_EQ(g_vgm->samples_done, 2100u - 2 * 735);
    EXPECT_EQ(g_vgm->pos, 0x46u);  // nothing ran while the wait lasted
    frames(1);
    EXPECT_EQ(g_vgm->pos, g_vgm->data_len);
}

// The commands sit at 0x40 (wait 1), 0x41 (wait 735) and 0x42 (end). Looping to 0x41 runs the long
// wait again and stops at 0x42; looping to 0x42 lands on the end command itself, which would
// repeat without time passing, so the player gives up and moves to the file's end.
struct EndCase {
    const char *name;
    uint32_t loop;  // absolute; 0 none
    uint64_t pos;   // after the end command, 0 for the file's end
    const char *line;
};
VANTREL_PRINT_CASE_BY_NAME(EndCase)

const EndCase end_cases[] = {
    {"no loop", 0, 0, ""},
    {"loop", 0x41, 0x42, ""},
    {"loop past the file", 0x4000, 0, "broken loop_offset"},
    {"loop without a wait", 0x42, 0, "loop without a wait"},
};

class VgmEnd : public VgmPlayer, public ::testing::WithParamInterface<EndCase> {};

TEST_P(VgmEnd, StopsOrLoops)
{
    VgmHeader h;
    h.loop = GetParam().loop;
    // wait 1, wait 735 (the frame ends), then the end in the next frame.
    ASSERT_EQ(load(vgm_bytes({0x70, 0x62, 0x66}, h)), 5);
    // The first frame uses 735 of the 736 samples waited, leaving 1. The second therefore starts
    // with that sample and then meets the end command.
    frames(2);
    EXPECT_EQ(g_vgm->pos, GetParam().pos ? GetParam().pos : g_vgm->data_len);
    if (*GetParam().line) {
        EXPECT_EQ(logged(GetParam().line), LUMO_ACCESS_LOG);
    }
    frames(1);
    EXPECT_EQ(sound_calls, 3);  // stopped or not, every frame hands out its sound
}

INSTANTIATE_TEST_SUITE_P(Logs, VgmEnd, ::testing::ValuesIn(end_cases), case_name<EndCase>);

struct LoadCase {
    const char *name;
    std::vector<uint8_t> bytes;
    const char *line;
};
VANTREL_PRINT_CASE_BY_NAME(LoadCase)

const std::vector<LoadCase> &load_cases()
{
    // Built on the first call and kept, so the returned reference stays valid for the suite's
    // instantiation.
    static const std::vector<LoadCase> cases = [] {
        VgmHeader past;
        // Counted from 0x34 this gives 0x1034, far beyond a file of 0x41 bytes.
        past.data_offset = 0x1000;
        std::vector<uint8_t> ident = vgm_bytes({0x66});
        ident[0] = 'X';
        return std::vector<LoadCase>{
            {"data offset past the file", vgm_bytes({0x66}, past), "broken data_offset 1000"},
            {"too small", vgm_bytes({}), "file too small: 64"},
            {"wrong identifier", ident, "wrong ident"},
        };
    }();
    return cases;
}

class VgmLoadFailure : public VgmPlayer, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(VgmLoadFailure, SetsNothing)
{
    // A rejected log has to leave no trace: no player, no hardware flags and no ROM pointer.
    EXPECT_EQ(load(GetParam().bytes), -2);
    EXPECT_EQ(logged(GetParam().line), 1);
    EXPECT_EQ(logged(": failed\n"), 1);
    EXPECT_EQ(g_vgm, nullptr);
    EXPECT_EQ(LumoIn.hardware, 0);
    EXPECT_EQ(Lumo.rom, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Logs, VgmLoadFailure, ::testing::ValuesIn(load_cases()), case_name<LoadCase>);

TEST_F(VgmPlayer, ADataOffsetPlacesTheFirstCommand)
{
    VgmHeader h;
    h.data_offset = 0x10;  // commands at 0x44
    // The 0x63 and its zeros fill 0x40 to 0x43. Starting there by mistake would wait 882 samples
    // and leave 147 rather than 0.
    ASSERT_EQ(load(vgm_bytes({0x63, 0x00, 0x00, 0x00, 0x62, 0x66}, h)), 5);
    EXPECT_EQ(g_vgm->pos, 0x44u);
    frames(1);
    EXPECT_EQ(g_vgm->samples_done, 0u);  // the 0x62, not the 0x63
}

// The version matters because command 0x40 takes one operand in a 1.50 log and two in a 1.60 one.
struct SkipCase {
    const char *name;
    uint32_t version;
    uint8_t command;
    int operands;
};
VANTREL_PRINT_CASE_BY_NAME(SkipCase)

const SkipCase skip_cases[] = {
    {"30", 0x171, 0x30, 1},           {"40 before 1.60", 0x150, 0x40, 1},
    {"40 from 1.60", 0x160, 0x40, 2}, {"54", 0x171, 0x54, 2},
    {"A0", 0x171, 0xA0, 2},           {"C0", 0x171, 0xC0, 3},
    {"E1", 0x171, 0xE1, 4},           {"FF", 0x171, 0xFF, 4},
};

class VgmSkip : public VgmPlayer, public ::testing::WithParamInterface<SkipCase> {};

// Operands of 0x62 (wait 735) show a skip that is too short; the 0x63 after them one that
// is too long.
TEST_P(VgmSkip, SkipsItsOperands)
{
    VgmHeader h;
    h.version = GetParam().version;
    std::vector<uint8_t> c = {GetParam().command};
    c.insert(c.end(), (size_t)GetParam().operands, 0x62);
    c.push_back(0x63);
    c.push_back(0x66);
    ASSERT_EQ(load(vgm_bytes(c, h)), 5);
    frames(1);
    // A correct skip reaches only the 0x63, leaving 882 - 735 = 147. One byte too few would run a
    // 0x62 first, fill the frame exactly and leave 0.
    EXPECT_EQ(g_vgm->samples_done, 882u - 735);
}

INSTANTIATE_TEST_SUITE_P(Commands, VgmSkip, ::testing::ValuesIn(skip_cases), case_name<SkipCase>);

TEST_F(VgmPlayer, StreamsSumIntoTheDacAndStop)
{
    // Two frames use 1,470 of the 3,000 bytes, so the streams cannot simply run out and the stop
    // commands are what ends them.
    std::vector<uint8_t> a(3000, 0x90), b(3000, 0xA0);
    std::vector<uint8_t> c = cat({block(0, a),
                                  block(0, b),
                                  {0x90, 0, 2, 0, 0x2A, 0x92, 0, 0x44, 0xAC, 0, 0},  // stream 0: 44,100 Hz
                                  {0x90, 1, 2, 0, 0x2A, 0x92, 1, 0x44, 0xAC, 0, 0},  // stream 1
                                  {0x93, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0},  // block 0 from its start
                                  {0x95, 1, 1, 0, 0},                                // all of block 1
                                  {0x52, 0x2A, 0x88, 0x62},                          // direct 8, wait 735
                                  {0x94, 5, 0x7F},                                   // a fresh id
                                  {0x94, 0xFF, 0x62, 0x66}});
    ASSERT_EQ(load(vgm_bytes(c)), 5);
    // The first frame: both streams stepping one byte a sample, and the direct level.
    frames(1);
    // Samples are unsigned with 0x80 as the centre: 0x88, 0x90 and 0xA0 give 8, 0x10 and 0x20,
    // each shifted left by 6 before they are added.
    EXPECT_EQ(ym2612.dacout, (8 << 6) + (0x10 << 6) + (0x20 << 6));
    ASSERT_EQ(g_vgm->stream_count, 2u);
    EXPECT_EQ(g_vgm->streams[0].pos, g_vgm->blocks[0].start + 735);
    EXPECT_EQ(g_vgm->streams[1].pos, g_vgm->blocks[1].start + 735);
    frames(1);
    // Stopping the unused id 5 extends the table to ids 0 to 5, and the entries between must read
    // as stopped too.
    EXPECT_EQ(g_vgm->stream_count, 6u);
    for (uint32_t i = 0; i < g_vgm->stream_count; i++) EXPECT_EQ(g_vgm->streams[i].flags & VGM_STREAM_RUNNING, 0) << i;
    EXPECT_EQ(g_vgm->streams_active, 0);
}

TEST_F(VgmPlayer, AStreamNamedButNeverStartedStaysOutOfTheSum)
{
    std::vector<uint8_t> a(3000, 0x90), b(3000, 0xA0);
    std::vector<uint8_t> c = cat({block(0, a),
                                  block(0, b),
                                  {0x90, 0, 2, 0, 0x2A, 0x92, 0, 0x44, 0xAC, 0, 0},      // stream 0: 44,100 Hz
                                  {0x90, 3, 2, 0, 0x2A, 0x92, 3, 0x44, 0xAC, 0, 0},      // stream 3
                                  {0x90, 200, 2, 0, 0x2A, 0x92, 200, 0x44, 0xAC, 0, 0},  // named only
                                  {0x93, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0},      // block 0 from its start
                                  {0x95, 3, 1, 0, 0},                                    // all of block 1
                                  {0x62, 0x66}});
    ASSERT_EQ(load(vgm_bytes(c)), 5);
    frames(1);
    EXPECT_EQ(ym2612.dacout, (0x10 << 6) + (0x20 << 6));
    // The count follows the highest id named, 200, while stream_started_end follows the highest id
    // started, 3, plus one.
    EXPECT_EQ(g_vgm->stream_count, 201u);
    EXPECT_EQ(g_vgm->stream_started_end, 4u);  // the loops stop after stream 3
    EXPECT_EQ(g_vgm->streams[0].pos, g_vgm->blocks[0].start + 735);
    EXPECT_EQ(g_vgm->streams[3].pos, g_vgm->blocks[1].start + 735);
    EXPECT_EQ(g_vgm->streams[200].flags & VGM_STREAM_RUNNING, 0);
}

TEST_F(VgmPlayer, ABadLengthIsLoggedOnceAndPlaysToTheBlocksEnd)
{
    std::vector<uint8_t> c = cat({block(0, std::vector<uint8_t>(100, 0x80)),
                                  {0x90, 0, 2, 0, 0x2A, 0x92, 0, 0x44, 0xAC, 0, 0},
                                  {0x93, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0},  // 512 bytes from 0
                                  {0x93, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0},
                                  {0x93, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},  // offset 256: past the block
                                  {0x62, 0x66}});
    ASSERT_EQ(load(vgm_bytes(c)), 5);
    frames(1);
    // The same bad length is sent twice, yet it must not add a second line to the log.
    EXPECT_EQ(logged("stream start: bad length"), LUMO_ACCESS_LOG);
    EXPECT_EQ(logged("stream start: bad offset 100"), LUMO_ACCESS_LOG);
    EXPECT_EQ(g_vgm->streams[0].end, g_vgm->blocks[0].end);
    // At a byte a sample, 100 bytes cannot last through the 735-sample wait, so the stream is no
    // longer running when the frame ends.
    EXPECT_EQ(g_vgm->streams[0].flags & VGM_STREAM_RUNNING, 0);
}

struct PcmCase {
    const char *name;
    std::vector<uint8_t> command;
    const char *line;
};
VANTREL_PRINT_CASE_BY_NAME(PcmCase)

const std::vector<PcmCase> &pcm_cases()
{
    static const std::vector<PcmCase> cases = [] {
        std::vector<uint8_t> over = {0x00, 0xF0};
        // The payload's first two bytes are the offset, 0xF000. With 0x1001 bytes after them the
        // write would end at 0x10001, one past the 64 KB of wave RAM.
        over.resize(2 + 0x1001, 1);
        // In the copy command the three-byte read offset, write offset and size follow the type. A
        // size of 0 stands for 0x1000000, which the log shows against the 0x10 bytes the block
        // really has.
        return std::vector<PcmCase>{
            {"wave RAM block one byte over", block(0xC1, over), "broken ram write 0->f000 l=1001/1001"},
            {"copy of size 0", cat({block(0, std::vector<uint8_t>(16, 1)), {0x68, 0x66, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
             "broken ram write 0->0 l=1000000/10"},
            {"copy of another type", {0x68, 0x66, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0}, "unhandled pcm ram type 01"},
        };
    }();
    return cases;
}

class VgmPcm : public VgmPlayer, public ::testing::WithParamInterface<PcmCase> {};

TEST_P(VgmPcm, StaysInsideTheWaveRam)
{
    ASSERT_EQ(load(vgm_bytes(cat({GetParam().command, {0x62, 0x66}}))), 5);
    frames(1);
    EXPECT_EQ(logged(GetParam().line), LUMO_ACCESS_LOG);
    // Zero means the 735-sample wait was reached and run, so the refused command was still skipped
    // at its full length.
    EXPECT_EQ(g_vgm->samples_done, 0u);
}

INSTANTIATE_TEST_SUITE_P(Commands, VgmPcm, ::testing::ValuesIn(pcm_cases()), case_name<PcmCase>);

// A VGM file plays on the Mega CD's map, whose block holds the PCM chip: a wave-RAM block
// that fits lands at its offset, and a register write reaches the chip.
TEST_F(VgmPlayer, PcmWritesReachTheMegaCdsChip)
{
    std::vector<uint8_t> fits = {0x00, 0xF0};
    // 0x1000 bytes from 0xF000 end exactly at 0xFFFF, the last byte of the wave RAM, and both ends
    // are checked below.
    fits.resize(2 + 0x1000, 0x5A);
    ASSERT_EQ(load(vgm_bytes(cat({block(0xC1, fits), {0xB1, 0x07, 0x80, 0x62, 0x66}}))), 5);
    frames(1);
    ASSERT_NE(lmcd_pcm_ram(), nullptr);
    EXPECT_EQ(lmcd_pcm_ram()[0xF000], 0x5A);
    EXPECT_EQ(lmcd_pcm_ram()[0xFFFF], 0x5A);
    EXPECT_EQ(Lumo_mcd->pcm.control, 0x80);
    EXPECT_EQ(logged("no Mega CD"), 0);
}

// Tone 0 at period 254 (3,579,545 / 32 / 254: 440 Hz), full volume.
TEST_F(VgmPlayer, APsgTonePlaysAtItsPitch)
{
    // 0x8E latches tone 0 with the low four bits 0xE and 0x0F supplies the upper bits: 0x0F * 16 +
    // 14 = 254. 0x90 sets attenuation 0.
    std::vector<uint8_t> c = {0x50, 0x8E, 0x50, 0x0F, 0x50, 0x90, 0x62, 0x62, 0x62, 0x62, 0x66};
    ASSERT_EQ(load(vgm_bytes(c)), 5);
    LumoIn.option_word &= ~(uint32_t)OPT_FM;
    frames(4);
    const std::vector<int16_t> &left = heard;
    // Rising edges over the last three frames.
    int rises = 0, first = -1, last = -1;
    // Skips the first frame's 735 samples; starting one later keeps left[i - 1] inside the second
    // frame.
    for (size_t i = 736; i < left.size(); i++) {
        if (left[i - 1] <= 0 && left[i] > 0) {
            if (first < 0) first = (int)i;
            last = (int)i;
            rises++;
        }
    }
    // Also guards the division below, as with one rise or none last - first would be 0.
    ASSERT_GT(rises, 10);
    // N rises enclose N - 1 periods. Three frames hold about 22 periods of 100 samples, so an edge
    // that is one sample off moves the result by only about 0.2 Hz, well within the tolerance of
    // 3.
    double hz = 44100.0 * (rises - 1) / (last - first);
    EXPECT_NEAR(hz, 440.4, 3.0);
}

}  // namespace
