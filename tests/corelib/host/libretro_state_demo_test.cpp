// The demo cartridges: a state taken after some frames saves again to the same bytes once
// loaded, and the frames after a load give the pictures and sound of the run that went on.
#include <gtest/gtest.h>
#include <libretro.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "draw.h"
#include "lumo.h"
#include "machine_fixture.h"
#include "media_load.h"
#include "sound.h"
#include "test_cases.h"

namespace libretro_state_demo_test {

enum { FRAMES_BEFORE = 300, FRAMES_AFTER = 150, PITCH = 320 * 2 };

struct Demo {
    const char *name;
    const char *file;
};
VANTREL_PRINT_CASE_BY_NAME(Demo)

const Demo demos[] = {
    {"sega logo", "sega-logo.bin"},
    {"console", "console.bin"},
    {"fading test", "fading-test.bin"},
};

// The machine draws straight into this buffer and mixes into the next one, as set by the fixture,
// so both must outlive each frame and keep their size.
std::vector<uint16_t> picture(320 * 240);
std::vector<int16_t> sound(2 * LSND_OUT_SAMPLES);

// One frame; the CRC of its picture and sound.
uint32_t frame_crc(void)
{
    // Cleared so that samples left by an earlier frame cannot enter the sum when a frame fills
    // less than the buffer.
    std::memset(sound.data(), 0, sound.size() * sizeof sound[0]);
    LumoFrame();
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(picture.data()), (uInt)(picture.size() * 2));
    // The second call goes on from the first sum, so one number covers picture and sound.
    return (uint32_t)crc32(crc, reinterpret_cast<const Bytef *>(sound.data()), (uInt)(sound.size() * 2));
}

std::vector<uint32_t> frame_crcs(int n)
{
    std::vector<uint32_t> crcs;
    for (int i = 0; i < n; i++) crcs.push_back(frame_crc());
    return crcs;
}

std::vector<uint8_t> serialized(void)
{
    std::vector<uint8_t> s(retro_serialize_size());
    EXPECT_TRUE(retro_serialize(s.data(), s.size()));
    return s;
}

// The first record in which two states differ, as "id N at byte K", or "" when equal.
std::string first_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    // Records start behind the 12-byte header. Each has an id byte, a four-byte length with the
    // low byte first, and its data; 20 00 00 00 in hex is 32 bytes, so the next record is 37
    // further on.
    size_t at = 12;
    while (at + 5 <= a.size() && at + 5 <= b.size()) {
        const uint32_t n = (uint32_t)a[at + 1] | a[at + 2] << 8 | a[at + 3] << 16 | (uint32_t)a[at + 4] << 24;
        for (size_t i = 0; i < 5 + n; i++) {
            // The five head bytes are compared too, so a differing length shows up here even
            // though n is read from the first state alone. Behind the head the position counts
            // from the data: i = 7 is byte 2.
            if (at + i >= a.size() || at + i >= b.size() || a[at + i] != b[at + i])
                return "id " + std::to_string(a[at]) + " at byte " + std::to_string(i >= 5 ? i - 5 : i);
        }
        // The end record closes the comparison; buffer bytes behind it do not count.
        if (a[at] == 0) return "";
        at += 5 + n;
    }
    return a == b ? "" : "length";
}

}  // namespace libretro_state_demo_test

class LibretroStateDemo : public MachineTest, public ::testing::WithParamInterface<libretro_state_demo_test::Demo> {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        LumoIn.sound_rate = 44100;
        LumoIn.option_word |= OPT_STEREO;
        LumoIn.sound_out = libretro_state_demo_test::sound.data();
        LumoDrawSetOutFormat(OUT_FORMAT_555, 0);
        LumoDrawSetOutBufMD(libretro_state_demo_test::picture.data(), libretro_state_demo_test::PITCH);
    }
    void TearDown() override
    {
        LumoExit();
        LumoDrawSetOutFormat(OUT_FORMAT_NONE, 0);
        // The machine is global, so its pointer into this file's sound buffer and its hardware
        // bits are cleared for the next test.
        LumoIn.sound_out = nullptr;
        LumoIn.hardware = 0;
    }
};

TEST_P(LibretroStateDemo, ALoadedStateSavesTheSameBytesAndRunsOnAsBefore)
{
    using namespace libretro_state_demo_test;
    const std::string path = std::string(VANTREL_TESTDATA) + "/md/" + GetParam().file;
    ASSERT_EQ(LumoLoadMedia(path.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr), MEDIA_MD);
    LsndRerate(0);
    LumoLoopPrepare();
    frame_crcs(FRAMES_BEFORE);

    const std::vector<uint8_t> state = serialized();
    const std::vector<uint32_t> went_on = frame_crcs(FRAMES_AFTER);
    size_t lit = 0;
    // A blank picture would make the frame comparison pass without proving much, so some pixel
    // must be lit.
    for (uint16_t px : picture) lit += px != 0;
    ASSERT_GT(lit, 0u) << "the demo draws a picture";
    ASSERT_TRUE(retro_unserialize(state.data(), state.size()));
    EXPECT_EQ(first_difference(serialized(), state), "");
    // Loaded a second time so that the repeated frames start from the load itself, with no save in
    // between.
    ASSERT_TRUE(retro_unserialize(state.data(), state.size()));
    EXPECT_EQ(frame_crcs(FRAMES_AFTER), went_on);
}

INSTANTIATE_TEST_SUITE_P(Demos, LibretroStateDemo, ::testing::ValuesIn(libretro_state_demo_test::demos),
                         case_name<libretro_state_demo_test::Demo>);
