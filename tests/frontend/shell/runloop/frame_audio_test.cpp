/*
 * Checks that a frame's sound reaches the output at the length the game speed calls for: stretched
 * at slow speeds, sent for every k-th frame at fast ones, and cut into blocks of at most 2048
 * stereo frames. The fixture gives frame_audio_send a sink whose two callbacks find a FakeQueue
 * through the context pointer; one reports a queue level, the other keeps a copy of each block.
 * FrameAudioState carries the every-k-th count from call to call, so tests that depend on that
 * count begin with a new state.
 */
#include "frontend/shell/frame_audio.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A sound output that records each block written to it.
struct FakeQueue {
    // Set by the tests and not raised by fake_write, so many frames can be sent without the queue
    // filling up.
    int queued = 0;
    std::vector<std::vector<int16_t>> blocks;
    int total_frames() const
    {
        int n = 0;
        for (const auto &b : blocks) n += (int)b.size() / 2;
        return n;
    }
};

int fake_queued(void *ctx) { return static_cast<FakeQueue *>(ctx)->queued; }
void fake_write(void *ctx, const int16_t *samples, int frames)
{
    // Copies the samples, two for each stereo frame, so the record holds even if the sender uses
    // its buffer again.
    static_cast<FakeQueue *>(ctx)->blocks.emplace_back(samples, samples + frames * 2);
}

// Left rises, right falls, so a swapped or shifted channel shows.
std::vector<int16_t> ramp(int frames)
{
    std::vector<int16_t> s(frames * 2);
    for (int i = 0; i < frames; i++) {
        // Fits 16 bits up to frame 4095 (32760). The cast narrows later values, and the longer
        // ramps are compared only with themselves.
        s[i * 2] = (int16_t)(i * 8);
        s[i * 2 + 1] = (int16_t)(-i * 8);
    }
    return s;
}

class FrameAudioTest : public ::testing::Test {
protected:
    std::unique_ptr<FrameAudioState> st{new FrameAudioState()};
    FakeQueue q;
    FrameAudioSink sink{fake_queued, fake_write, &q};

    // Returns the stereo frames sent, 0 for a frame that was not. The defaults describe a plain
    // frame with sound on and room in the queue.
    int send(const std::vector<int16_t> &s, int speed, int netplay = 0, int mute = 0, int buffered = 4)
    {
        FrameAudioFrame f = {s.data(), (int)s.size() / 2, speed, netplay, mute};
        return frame_audio_send(st.get(), &sink, 1, buffered, &f);
    }
};

TEST_F(FrameAudioTest, SlowSpeedsStretchShortFrames)
{
    // The output is frames x 100 / speed, rounded down: 800 at 98 % gives 816. It stops at 4200,
    // where 1024 at 20 % would give 5120. More than 1024 input frames, or a speed of 99 % and up,
    // leave the length alone.
    struct Case {
        int frames, speed, out;
    } cases[] = {
        {735, 50, 1470}, {1024, 25, 4096}, {1025, 25, 1025}, {800, 98, 816},
        {735, 99, 735},  {735, 101, 735},  {1024, 20, 4200}, {882, 75, 1176},
    };
    for (const Case &c : cases) {
        q.blocks.clear();
        std::vector<int16_t> s = ramp(c.frames);
        EXPECT_EQ(send(s, c.speed), c.out) << c.frames << " frames at " << c.speed << "%";
        EXPECT_EQ(q.total_frames(), c.out);
    }
}

TEST_F(FrameAudioTest, StretchInterpolatesAndTruncatesTowardZero)
{
    const int16_t in[] = {0, 0, 3, -3, 9, -9};
    int16_t out[12] = {};
    // Six frames from three means steps of half a frame. At position 0.5 the right channel lies
    // between 0 and -3; -1.5 is cut to -1, where rounding down would give -2.
    frame_audio_stretch(in, 3, out, 6);
    // Positions 0, .5, 1, 1.5, 2, 2.5; the last sample stands in for the next.
    const int16_t want[] = {0, 0, 1, -1, 3, -3, 6, -6, 9, -9, 9, -9};
    for (int i = 0; i < 12; i++) EXPECT_EQ(out[i], want[i]) << i;

    const int16_t extremes[] = {-32768, 32767, 32767, -32768};
    int16_t out2[8] = {};
    frame_audio_stretch(extremes, 2, out2, 4);
    EXPECT_EQ(out2[0], -32768);
    EXPECT_EQ(out2[1], 32767);
    // Halfway between the extremes is -0.5 either way: truncated to 0, not -1.
    EXPECT_EQ(out2[2], 0);
    EXPECT_EQ(out2[3], 0);
    // Position 1.5 has no next sample to blend with, so the last one is repeated.
    EXPECT_EQ(out2[6], 32767);
    EXPECT_EQ(out2[7], -32768);
}

// The speed is rounded to the nearest hundred to get k: 149 % still sends each frame, 150 % sends
// every second one.
TEST_F(FrameAudioTest, FastSpeedsSendEveryKthFrame)
{
    struct Case {
        int speed, every;
    } cases[] = {{125, 1}, {149, 1}, {150, 2}, {200, 2}, {300, 3}, {400, 4}, {102, 1}};
    std::vector<int16_t> s = ramp(368);
    for (const Case &c : cases) {
        // A count left over from the case before would shift which frames are heard.
        st.reset(new FrameAudioState());
        q.blocks.clear();
        std::vector<int> heard;
        for (int i = 1; i <= 12; i++)
            if (send(s, c.speed) > 0) heard.push_back(i);
        // Twelve divides evenly by each k in the table, so the number of frames heard is exact.
        ASSERT_EQ((int)heard.size(), 12 / c.every) << c.speed << "%";
        for (int n : heard) EXPECT_EQ(n % c.every, 0) << c.speed << "%";
        for (const auto &b : q.blocks) EXPECT_EQ(b, s);
    }
}

// At 25 % nothing is stretched and at 400 % nothing is left out, over three frames in a row.
TEST_F(FrameAudioTest, NetplayIgnoresTheSpeed)
{
    std::vector<int16_t> s = ramp(735);
    for (int speed : {25, 50, 200, 400})
        for (int i = 0; i < 3; i++) EXPECT_EQ(send(s, speed, 1), 735) << speed;
}

// Silence takes the same length as the sound it replaces, stretching included, so muting does not
// change how fast the queue fills.
TEST_F(FrameAudioTest, MutedWhenInactiveSendsAsMuchSilence)
{
    std::vector<int16_t> s = ramp(735);
    EXPECT_EQ(send(s, 100, 0, 1), 735);
    EXPECT_EQ(send(s, 50, 0, 1), 1470);
    ASSERT_EQ(q.total_frames(), 735 + 1470);
    for (const auto &b : q.blocks)
        for (int16_t v : b) ASSERT_EQ(v, 0);
    EXPECT_NE(s[3], 0) << "the frame's own sound is untouched";
}

TEST_F(FrameAudioTest, BlocksHoldAtMost2048FramesInOrder)
{
    struct Case {
        int frames;
        std::vector<int> blocks;
    } cases[] = {
        {1, {1}}, {2048, {2048}}, {2049, {2048, 1}}, {4096, {2048, 2048}}, {4200, {2048, 2048, 104}},
    };
    for (const Case &c : cases) {
        q.blocks.clear();
        std::vector<int16_t> s = ramp(c.frames);
        // The return value counts blocks, not stereo frames.
        EXPECT_EQ(frame_audio_write_blocks(&sink, s.data(), c.frames), (int)c.blocks.size());
        ASSERT_EQ(q.blocks.size(), c.blocks.size()) << c.frames;
        std::vector<int16_t> joined;
        for (size_t i = 0; i < c.blocks.size(); i++) {
            EXPECT_EQ((int)q.blocks[i].size() / 2, c.blocks[i]);
            joined.insert(joined.end(), q.blocks[i].begin(), q.blocks[i].end());
        }
        EXPECT_EQ(joined, s);
    }
    q.blocks.clear();
    EXPECT_EQ(frame_audio_write_blocks(&sink, nullptr, 0), 0);
    EXPECT_TRUE(q.blocks.empty());

    // A 25 % stretch of 1024 frames leaves as two full blocks.
    std::vector<int16_t> s = ramp(1024);
    send(s, 25);
    ASSERT_EQ(q.blocks.size(), 2u);
    // 4096 samples are 2048 stereo frames.
    EXPECT_EQ(q.blocks[0].size(), 4096u);
    EXPECT_EQ(q.blocks[1].size(), 4096u);
}

TEST_F(FrameAudioTest, DroppedWhenOffEmptyOrTheQueueIsFull)
{
    std::vector<int16_t> s = ramp(735);
    FrameAudioFrame f = {s.data(), 735, 100, 0, 0};
    EXPECT_EQ(frame_audio_send(st.get(), &sink, 0, 4, &f), 0) << "sound off";
    f.frames = 0;
    EXPECT_EQ(frame_audio_send(st.get(), &sink, 1, 4, &f), 0) << "no samples";
    f.frames = 735;
    q.queued = 4;
    EXPECT_EQ(frame_audio_send(st.get(), &sink, 1, 4, &f), 0) << "queue full";
    // One below the limit of 4 is enough room; the whole frame is accepted.
    q.queued = 3;
    EXPECT_EQ(frame_audio_send(st.get(), &sink, 1, 4, &f), 735);
    EXPECT_EQ(q.blocks.size(), 1u);

    // A dropped frame at a fast speed does not move the every-k-th count.
    st.reset(new FrameAudioState());
    f.speed_percent = 200;
    q.queued = 4;
    // If this dropped frame were counted, the next one would be the second and would be sent. It
    // must return 0 instead, and the one after it 735.
    frame_audio_send(st.get(), &sink, 1, 4, &f);
    q.queued = 0;
    EXPECT_EQ(frame_audio_send(st.get(), &sink, 1, 4, &f), 0);
    EXPECT_EQ(frame_audio_send(st.get(), &sink, 1, 4, &f), 735);
}

}  // namespace
