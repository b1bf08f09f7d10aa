// Double Field: the interlaced picture as the core leaves it (each frame one field drawn
// into its own rows, the other rows holding the previous frame's field), rebuilt after
// every frame.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "stage_support.h"
#include "video_double_field.h"

namespace double_field_test {

namespace {

constexpr uint16_t NAVY = 0x0010, WHITE = 0xFFFF;

// A scene gives the whole picture at frame t; the core draws the rows of the frame's parity.
using Scene = std::function<uint16_t(int t, int x, int y)>;

struct Interlaced {
    int w, h, t = 0;
    std::vector<uint16_t> bitmap;
    Interlaced(int w_, int h_) : w(w_), h(h_), bitmap((size_t)w_ * h_) { double_field_history_reset(); }
    int parity() const { return t & 1; }
    // Draws frame t's field and rebuilds; returns the new field's parity.
    int frame(const Scene &scene)
    {
        int n = parity();
        for (int y = n; y < h; y += 2)
            for (int x = 0; x < w; x++) at(x, y) = scene(t, x, y);
        double_field_frame(bitmap.data(), w * 2, w, h, n);
        t++;
        return n;
    }
    uint16_t &at(int x, int y) { return bitmap[(size_t)y * w + x]; }
};

// A soft vertical gradient with some texture: neighbouring lines are close, as in a game.
uint16_t backdrop(int x, int y) { return (uint16_t)(((y / 8) & 31) << 11 | ((x / 4) & 63) << 5 | 8); }

TEST(DoubleField, StillPictureKeepsBothFields)
{
    Interlaced pic(64, 40);
    Scene still = [](int, int x, int y) { return backdrop(x, y); };
    for (int i = 0; i < 10; i++) pic.frame(still);
    EXPECT_EQ(double_field_history_count(), FIELD_HISTORY_FRAMES);
    for (int y = 0; y < pic.h; y++)
        for (int x = 0; x < pic.w; x++) ASSERT_EQ(pic.at(x, y), backdrop(x, y)) << x << "," << y;
}

TEST(DoubleField, ObjectMovingByWholeLinesIsRebuiltFromTheNewLines)
{
    // A white box 12 x 10 moving down two lines a frame over navy.
    Interlaced pic(48, 96);
    auto box_top = [](int t) { return 8 + 2 * t; };
    Scene moving = [&](int t, int x, int y) {
        return x >= 16 && x < 28 && y >= box_top(t) && y < box_top(t) + 10 ? WHITE : NAVY;
    };
    for (int i = 0; i < 20; i++) {
        int t = pic.t, n = pic.frame(moving);
        for (int y = 0; y < pic.h; y++)
            for (int x = 0; x < pic.w; x++) {
                uint16_t want = moving(t, x, y);
                if ((y & 1) == n) {
                    ASSERT_EQ(pic.at(x, y), want) << "new row touched at " << x << "," << y << " frame " << t;
                } else if (t >= FIELD_HISTORY_FRAMES && y > 0 && y < pic.h - 1 && x > 16 && x < 27 &&
                           moving(t, x, y - 1) == moving(t, x, y + 1)) {
                    // No comb teeth: between two alike new lines the older line agrees.
                    ASSERT_EQ(pic.at(x, y), want) << "comb at " << x << "," << y << " frame " << t;
                }
            }
    }
}

// Every pixel changes each frame (three colours in turn, a different one on each row).
uint16_t changing(int t, int, int y)
{
    static const uint16_t colours[3] = {0xF800, 0x07E0, 0x001F};
    return colours[(t + y) % 3];
}

TEST(DoubleField, FirstAndLastRowsTakeTheirOnlyNeighbour)
{
    Interlaced pic(16, 8);
    for (int i = 0; i < 12; i++) {
        int t = pic.t, n = pic.frame(changing);
        if (t < FIELD_HISTORY_FRAMES) continue;
        for (int x = 0; x < pic.w; x++) {
            if (n == 1) ASSERT_EQ(pic.at(x, 0), changing(t, x, 1)) << "first row, frame " << t;
            else ASSERT_EQ(pic.at(x, 7), changing(t, x, 6)) << "last row, frame " << t;
        }
    }
}

TEST(DoubleField, HeightChangeRestartsTheHistory)
{
    Interlaced tall(32, 448);
    for (int i = 0; i < 6; i++) tall.frame(changing);
    ASSERT_EQ(double_field_history_count(), 4);
    Interlaced shorter(32, 224);
    shorter.t = tall.t;
    std::vector<uint16_t> before;
    for (int k = 1; k <= 4; k++) {
        before = shorter.bitmap;
        int n = shorter.frame(changing);
        EXPECT_EQ(double_field_history_count(), k);
        if (k < 4) {
            // Until the history is full the older field stays as it was.
            for (int y = 1 - n; y < 224; y += 2) ASSERT_EQ(shorter.at(5, y), before[(size_t)y * 32 + 5]) << y;
        }
    }
}

TEST(DoubleField, WideMovingPictureReadsNothingOutsideItsTables)
{
    // 720 wide, motion reaching both edge columns: the strong-motion test looks three
    // columns either side of every column.
    Interlaced pic(720, 480);
    Scene stripes = [](int t, int x, int y) { return (uint16_t)(((x + 3 * t) / 5 + y / 3) & 1 ? WHITE : NAVY); };
    for (int i = 0; i < 8; i++) pic.frame(stripes);
    EXPECT_EQ(double_field_history_count(), 4);
}

// The program's form: only for an interlaced Double Field picture of a main-core game.
class DoubleFieldProgram : public StageTest {
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        vdp.interlaced = 1;
        core_config.interlaced_double_height = 1;
        double_field_history_reset();
    }
    void frames(int n)
    {
        for (int i = 0; i < n; i++) {
            vdp.odd_field = (uint8_t)(i & 1);
            for (int y = i & 1; y < 448; y += 2)
                for (int x = 0; x < 320; x++) px(x, y) = changing(i, x, y);
            video_double_field_rebuild();
        }
    }
};

TEST_F(DoubleFieldProgram, RunsForAnInterlacedDoubleFieldPicture)
{
    int w, h;
    video_picture_size(&w, &h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 448);
    frames(3);
    EXPECT_EQ(double_field_history_count(), 3);
    video_reset_field_history();
    EXPECT_EQ(double_field_history_count(), 0);
}

TEST_F(DoubleFieldProgram, DeinterlacingOrA32xGameClearsTheHistoryAndTouchesNothing)
{
    for (int which = 0; which < 2; which++) {
        frames(5);
        ASSERT_EQ(double_field_history_count(), 4);
        if (which == 0) app_settings.deinterlacing = 1;
        else StageState::lib32x = 1;
        std::vector<uint16_t> before = pixels;
        video_double_field_rebuild();
        EXPECT_EQ(double_field_history_count(), 0) << which;
        EXPECT_EQ(pixels, before) << which;
        app_settings.deinterlacing = 0;
        StageState::lib32x = 0;
    }
}

}  // namespace

}  // namespace double_field_test
