// Run-ahead's copies of the band-limited buffers: a restore puts back exactly what the
// snapshot saw, and never copies into a buffer that was made smaller since.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio_mix.h"
#include "shell/frame_runner.h"
#include "sound_chips/bandbuf.h"

namespace {

// Holds its own copies of the buffer's fields and samples, so it stays comparable after the buffer
// is changed or freed.
struct Image {
    uint64_t offset;
    int32_t il, ir;
    std::vector<int32_t> left, right;
};

Image image(const BandLimitedBuffer *b)
{
    Image m{b->offset, b->integrator_left, b->integrator_right, {}, {}};
    // The copy takes in the 18 entries past size on each side, so a restore that stops at size
    // fails the comparison.
    m.left.assign(b->left, b->left + b->size + 18);
    m.right.assign(b->right, b->right + b->size + 18);
    return m;
}

bool same(const Image &a, const Image &b)
{
    return a.offset == b.offset && a.il == b.il && a.ir == b.ir && a.left == b.left && a.right == b.right;
}

class RunAheadSound : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so the buffers of one test don't reach the next; the last
    // test needs to start with none.
    void TearDown() override { core_audio_free(); }
};

TEST_F(RunAheadSound, RestorePutsTheBuffersBackAsTheSnapshotSawThem)
{
    ASSERT_EQ(core_audio_init(48000, 0), 0);
    BandLimitedBuffer *b = core_audio_state.buffers[0];
    ASSERT_TRUE(runahead_sound_can_snapshot());
    bandbuf_add_delta(b, 1000, 3000, -2000);
    bandbuf_add_delta_linear(b, 50000, -700, 900);
    Image before = image(b);
    runahead_sound_snapshot();
    // What the hidden frames add.
    for (uint32_t t = 0; t < 800000; t += 9001) bandbuf_add_delta(b, t, 400, 400);
    // Without this check the test would also pass if the restore did nothing.
    ASSERT_FALSE(same(image(b), before));
    runahead_sound_restore();
    EXPECT_TRUE(same(image(b), before));
}

TEST_F(RunAheadSound, ABufferMadeSmallerSinceTheSnapshotIsLeftAlone)
{
    ASSERT_EQ(core_audio_init(96000, 0), 0);
    bandbuf_add_delta(core_audio_state.buffers[0], 2000, 5000, 5000);
    runahead_sound_snapshot();
    ASSERT_EQ(core_audio_init(22050, 0), 0);  // a tenth of a second: far fewer entries
    // Read from the state again, as the second init may have replaced the buffer.
    BandLimitedBuffer *b = core_audio_state.buffers[0];
    bandbuf_add_delta(b, 100, 10, 10);
    // Taken after the small delta, so old samples copied over it would show.
    Image now = image(b);
    runahead_sound_restore();
    EXPECT_TRUE(same(image(b), now));
}

TEST_F(RunAheadSound, NoSnapshotWithAnAddOnBufferOrWithoutBuffers)
{
    EXPECT_FALSE(runahead_sound_can_snapshot());  // none yet
    ASSERT_EQ(core_audio_init(48000, 0), 0);
    EXPECT_TRUE(runahead_sound_can_snapshot());
    BandLimitedBuffer *addon = bandbuf_create(4800);
    core_audio_state.buffers[3] = addon;
    EXPECT_FALSE(runahead_sound_can_snapshot());
    // The slot is emptied before the buffer is destroyed, so that core_audio_free in TearDown
    // doesn't meet a dangling pointer.
    core_audio_state.buffers[3] = nullptr;
    bandbuf_destroy(addon);
}

}  // namespace
