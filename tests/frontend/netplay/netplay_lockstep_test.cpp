// Lockstep play: gating on the other side's input, the input window, state-hash slots,
// the start hashes, ping smoothing and the messages of a running session.
#include "core/byte_order.h"
#include "netplay_fixture.h"
#include "test_cases.h"

namespace {

// The payload is 6 bytes, the frame number in four and the pad word in two, both little-endian.
// Frame 2 with pad 0xAAAA becomes 02 00 00 00 AA AA before frame_msg wraps it.
std::vector<uint8_t> input_msg(uint32_t frame, uint16_t pad)
{
    std::vector<uint8_t> p(6);
    put_le32(p.data(), frame);
    put_le16(p.data() + 4, pad);
    return frame_msg(NETPLAY_MSG_INPUT, p);
}

// Twelve bytes: frame, then the 64-bit hash. The start hash travels in the same message, with
// 0xFFFFFFFF in place of a frame number.
std::vector<uint8_t> hash_msg(uint32_t frame, uint64_t hash)
{
    std::vector<uint8_t> p(12);
    put_le32(p.data(), frame);
    put_le64(p.data() + 4, hash);
    return frame_msg(NETPLAY_MSG_STATE_HASH, p);
}

// The four bytes are a tick of the side that sent the ping, so a test makes a round trip of n ms
// by passing fake_now - n.
std::vector<uint8_t> pong_msg(uint32_t tick)
{
    std::vector<uint8_t> p(4);
    put_le32(p.data(), tick);
    return frame_msg(NETPLAY_MSG_PONG, p);
}

// One guest in a running session, with the raw far end in the test's hands. Nothing arrives unless
// a test feeds it, so each test decides which remote frames exist.
struct Lockstep : ::testing::Test {
    Side side;
    Raw other;
    void SetUp() override
    {
        logged.clear();
        init_side(side);
        wire_side(side, NETPLAY_RUNNING, NETPLAY_ROLE_GUEST, other);
    }
    void TearDown() override
    {
        other.close_fd();
        // netplay_shutdown takes no side and works on the selected one, so the side has to be
        // selected again first. The selection is then cleared because this Side goes away with the
        // fixture.
        use(side);
        netplay_shutdown();
        netplay_use(nullptr);
    }
    bool running(void) { return netplay_state() == NETPLAY_RUNNING; }
};

TEST_F(Lockstep, TheFirstDelayFramesRunAtOnceWithEmptyPads)
{
    // With a delay of 2, no input exists for frames 0 and 1, so both run on zero words without the
    // other side. Frame 2 is the first that needs a remote word, and it is held until that word is
    // fed.
    uint16_t p1 = 0, p2 = 0;
    ASSERT_TRUE(run_frame(side, 0x0101, &p1, &p2));
    EXPECT_EQ(p1, 0);
    EXPECT_EQ(p2, 0);
    ASSERT_TRUE(run_frame(side, 0x0202, &p1, &p2));
    EXPECT_EQ(p1 | p2, 0);
    EXPECT_FALSE(run_frame(side, 0x0303, &p1, &p2));
    EXPECT_NE(std::string(netplay_status_text()).find("(waiting for the other player)"), std::string::npos);
    feed(side, input_msg(2, 0xAAAA));
    ASSERT_TRUE(run_frame(side, 0x0303, &p1, &p2));
    // The guest is Player 2: its own word of frame 0 comes out as Player 2's.
    EXPECT_EQ(p1, 0xAAAA);
    EXPECT_EQ(p2, 0x0101);
}

TEST_F(Lockstep, EachFrameSendsItsInputDelayFramesAhead)
{
    uint16_t p1, p2;
    run_frame(side, 0x0042, &p1, &p2);
    int type = 0;
    std::vector<uint8_t> payload;
    // Other messages may be queued ahead of the input, so they are read and passed over. The
    // ASSERT ends the loop if no input comes.
    do {
        ASSERT_TRUE(other.read_msg(&type, &payload));
    } while (type != NETPLAY_MSG_INPUT);
    // The pad read in frame 0 is labelled 0 + 2 = 2, which leaves 3 as the next frame to send.
    EXPECT_EQ(get_le32(payload.data()), 2u);
    EXPECT_EQ(get_le16(payload.data() + 4), 0x0042);
    EXPECT_EQ(np().next_send_frame, 3u);
}

TEST_F(Lockstep, ASecondExchangeInOneFrameGivesTheSameWords)
{
    netplay_begin_frame();
    uint16_t p1 = 5, p2 = 0;
    netplay_exchange_input(&p1, &p2);
    uint32_t sent = np().next_send_frame;
    // These pads differ from the first call's, so equal results show that the frame's words were
    // settled by the first exchange. If next_send_frame moved here, a second input would have gone
    // out for one frame and the two sides' numbering would part.
    uint16_t q1 = 9, q2 = 7;
    netplay_exchange_input(&q1, &q2);
    EXPECT_EQ(q1, p1);
    EXPECT_EQ(q2, p2);
    EXPECT_EQ(np().next_send_frame, sent);
}

struct InputFrameCase {
    const char *name;
    int delay;
    uint32_t ahead;  // next expected frame, as frames past the local frame
    int32_t sent;    // the frame the message carries, relative to the expected one
    bool taken;
};
VANTREL_PRINT_CASE_BY_NAME(InputFrameCase)
struct InputFrame : Lockstep, ::testing::WithParamInterface<InputFrameCase> {};

TEST_P(InputFrame, OnlyTheNextFrameInsideTheWindowIsTaken)
{
    const InputFrameCase &c = GetParam();
    // Sets the window by hand around local frame 100. For "a repeat" the next expected frame is
    // 102 and the message carries 101, which ends the session just as a skipped frame does.
    np().delay = c.delay;
    np().frame = 100;
    np().next_remote_frame = 100 + c.ahead;
    // The cast makes -1 into 0xFFFFFFFF, and unsigned addition wraps: 102 + 0xFFFFFFFF gives 101.
    feed(side, input_msg(100 + c.ahead + (uint32_t)c.sent, 1));
    EXPECT_EQ(running(), c.taken);
    if (!c.taken) {
        EXPECT_EQ(last_said(side), "Lost sync with the other player (unexpected input frame).");
    }
}

// The last two rows both send exactly the expected frame, so they test the distance alone: at
// local frame 100 with delay 8, frame 123 is taken and 124 is refused.
const InputFrameCase input_frame_cases[] = {
    {"next frame", 2, 2, 0, true},          {"a repeat", 2, 2, -1, false},           {"one skipped", 2, 2, 1, false},
    {"delay 8 at plus 23", 8, 23, 0, true}, {"delay 8 at plus 24", 8, 24, 0, false},
};
INSTANTIATE_TEST_SUITE_P(Window, InputFrame, ::testing::ValuesIn(input_frame_cases), case_name<InputFrameCase>);

struct RunningTypeCase {
    const char *name;
    int type;
    std::vector<uint8_t> payload;
    const char *said;  // empty: ignored, still running
};
VANTREL_PRINT_CASE_BY_NAME(RunningTypeCase)
struct RunningType : Lockstep, ::testing::WithParamInterface<RunningTypeCase> {};

TEST_P(RunningType, EndsOrIsIgnored)
{
    const RunningTypeCase &c = GetParam();
    feed(side, frame_msg(c.type, c.payload));
    EXPECT_EQ(last_said(side), c.said);
    // The expected text also decides the expected state: a row that names an ending must leave the
    // session stopped, and a row without one must leave it running.
    EXPECT_EQ(running(), c.said[0] == 0);
}

const char unexpected[] = "Unexpected data from the other player.";
// Handshake types and unknown numbers end a running session, even a Hello of the proper 17 bytes.
// A wrong length is fatal for Input and State Hash, which lockstep depends on, but a misshapen
// Ping or Pong is passed over, as is a Resume outside a reconnection. The End row carries a format
// sequence and an escape byte, and the fixed sentence shows that neither reaches the player.
const RunningTypeCase running_type_cases[] = {
    {"type 0", 0, {}, unexpected},
    {"hello", NETPLAY_MSG_HELLO, std::vector<uint8_t>(17, 1), unexpected},
    {"start", NETPLAY_MSG_START, {2}, unexpected},
    {"type 13", 13, {}, unexpected},
    {"type 255", 255, {1, 2}, unexpected},
    {"short input", NETPLAY_MSG_INPUT, {2, 0, 0, 0, 1}, "Bad data from the other player."},
    {"long state hash", NETPLAY_MSG_STATE_HASH, std::vector<uint8_t>(13, 0), "Bad data from the other player."},
    {"short ping", NETPLAY_MSG_PING, {1, 2, 3}, ""},
    {"long pong", NETPLAY_MSG_PONG, {1, 2, 3, 4, 5}, ""},
    {"resume", NETPLAY_MSG_RESUME, std::vector<uint8_t>(8, 0), ""},
    {"end with its text hidden", NETPLAY_MSG_END, {'%', 'n', 0x1b}, "The other player ended the session."},
    {"disconnect", NETPLAY_MSG_DISCONNECT, {}, "The other player disconnected."},
};
INSTANTIATE_TEST_SUITE_P(Types, RunningType, ::testing::ValuesIn(running_type_cases), case_name<RunningTypeCase>);

TEST_F(Lockstep, APingIsAnsweredWithItsBytes)
{
    feed(side, frame_msg(NETPLAY_MSG_PING, {9, 8, 7, 6}));
    int type = 0;
    std::vector<uint8_t> payload;
    do {
        ASSERT_TRUE(other.read_msg(&type, &payload));
    } while (type != NETPLAY_MSG_PONG);
    EXPECT_EQ(payload, (std::vector<uint8_t>{9, 8, 7, 6}));
}

TEST_F(Lockstep, RoundTripTimeIsSmoothed)
{
    struct Row {
        uint32_t sample, round_trip;
    };
    // A sample of 0 ms is stored as 1, because a round_trip of 0 stands for "not measured yet".
    feed(side, pong_msg(fake_now));
    EXPECT_EQ(np().round_trip, 1u);
    // Back to unmeasured, so the next sample is taken without smoothing. One of 20000 ms is too
    // large to believe and leaves just the minimum of 1.
    np().round_trip = 0;
    feed(side, pong_msg(fake_now - 20000));
    EXPECT_EQ(np().round_trip, 1u);
    np().round_trip = 0;
    // The first sample is taken whole. After that the old value weighs three parts to one: (3 * 40
    // + 80) / 4 = 50, then (3 * 50 + 50) / 4 = 50. The 20000 adds next to nothing, so 150 / 4
    // rounds down to 37.
    for (Row r : {Row{40, 40}, Row{80, 50}, Row{50, 50}, Row{20000, 37}}) {
        feed(side, pong_msg(fake_now - r.sample));
        EXPECT_EQ(np().round_trip, r.round_trip) << r.sample;
    }
}

TEST_F(Lockstep, StateHashesGoOutAtFrame59AndEvery60AfterIntoFourSlots)
{
    std::vector<uint32_t> frames;
    uint16_t p1, p2;
    for (uint32_t f = 0; f < 300; f++) {
        // Remote input is fed just in time. The first two frames need none, since the next remote
        // frame starts at 2.
        if (np().next_remote_frame <= f) feed(side, input_msg(np().next_remote_frame, 0));
        ASSERT_TRUE(run_frame(side, 0, &p1, &p2)) << f;
        // Looks right after the frame has run, before its slot can be reused. Frame 299 falls in
        // slot (299 / 60) % 4 = 0 and so replaces frame 59.
        if (np().slots[(f / 60) % 4].local_valid && np().slots[(f / 60) % 4].local_frame == f) frames.push_back(f);
    }
    EXPECT_EQ(frames, (std::vector<uint32_t>{59, 119, 179, 239, 299}));
    EXPECT_EQ(np().slots[0].local_frame, 299u);
    EXPECT_EQ(np().slots[1].local_frame, 119u);
}

TEST_F(Lockstep, HashesCompareWhenBothHalvesOfASlotHaveTheSameFrame)
{
    NetplayHashSlot &slot = np().slots[0];
    // The local half is filled by hand: frame 59, hash 0x1234, marked valid. A match must clear
    // both halves so that the slot is free for a later frame.
    slot = NetplayHashSlot{59, 0, 0x1234, 0, 1, 0};
    feed(side, hash_msg(59, 0x1234));
    EXPECT_TRUE(running());
    EXPECT_EQ(slot.local_valid | slot.remote_valid, 0);
    // The other side is ahead: its half waits until this side reaches frame 299.
    slot = NetplayHashSlot{59, 0, 0x1234, 0, 1, 0};
    feed(side, hash_msg(299, 0x9999));
    EXPECT_TRUE(running());
    // Brings the local half to frame 299 with another hash. The comparison is made when a message
    // arrives, hence the same hash is fed once more.
    slot.local_frame = 299;
    slot.local_hash = 0x1111;
    feed(side, hash_msg(299, 0x9999));
    EXPECT_FALSE(running());
    EXPECT_EQ(last_said(side).substr(0, 55), "The two games went out of sync (around frame 299), so t");
}

TEST_F(Lockstep, StartHashesCompareOnceBothAreIn)
{
    // wire_side computed the local start hash (0x1234) already.
    feed(side, hash_msg(0xFFFFFFFF, 0x1234));
    EXPECT_TRUE(running());
    // Both marks are cleared by the comparison, so the next hash finds no local one to meet and is
    // merely stored, although 0x4321 differs from 0x1234.
    EXPECT_EQ(np().start_local_set | np().start_remote_set, 0);
    // One that comes before ours is kept until ours is made.
    feed(side, hash_msg(0xFFFFFFFF, 0x4321));
    EXPECT_TRUE(running());
    EXPECT_EQ(np().start_remote_set, 1);
}

TEST_F(Lockstep, DifferentStartHashesEndTheSession)
{
    // The local start hash is still waiting here, so the difference is found as soon as this
    // message arrives.
    feed(side, hash_msg(0xFFFFFFFF, 0x4321));
    EXPECT_FALSE(running());
    EXPECT_EQ(last_said(side).substr(0, 45), "The two games did not start out in the same s");
}

TEST_F(Lockstep, TwoMinutesWithoutInputEndTheSessionAndEachFrameRestartsTheWait)
{
    uint16_t p1, p2;
    run_frame(side, 0, &p1, &p2);
    run_frame(side, 0, &p1, &p2);
    // The wait for frame 2 begins with this refusal.
    EXPECT_FALSE(netplay_frame_ready());
    fake_now += 100000;
    EXPECT_FALSE(netplay_frame_ready());
    feed(side, input_msg(2, 0));
    EXPECT_TRUE(run_frame(side, 0, &p1, &p2));
    EXPECT_FALSE(netplay_frame_ready());
    // Had the wait not restarted with the frame just run, 100000 + 120000 ms would be far over the
    // limit. Exactly 120000 ms still passes, and one more ends the session.
    fake_now += 120000;
    EXPECT_FALSE(netplay_frame_ready());
    EXPECT_TRUE(running());
    fake_now += 1;
    EXPECT_FALSE(netplay_frame_ready());
    EXPECT_EQ(last_said(side), "The other player stopped responding, so the session was ended.");
}

}  // namespace

// Two real sides over loopback: the host's words are Player 1 on both, the guest's Player 2.
TEST(LockstepPair, BothSidesRunTheSameWords)
{
    Side host, guest;
    logged.clear();
    init_side(host);
    init_side(guest);
    ASSERT_TRUE(connect_pair(host, guest, "two", 3));
    std::vector<uint32_t> seen[2];
    Side *sides[2] = {&host, &guest};
    uint32_t start = net_tick();
    while ((seen[0].size() < 130 || seen[1].size() < 130) && net_tick() - start < 5000) {
        for (int i = 0; i < 2; i++) {
            poll_once(sides[i], nullptr);
            uint16_t p1, p2;
            // A side's frame number is the count of words it has recorded. A refused frame records
            // nothing, so the same frame and pad are offered again on the next round.
            uint32_t f = (uint32_t)seen[i].size();
            uint16_t pad = (uint16_t)(i == 0 ? 0x100 + f : 0x2000 + f);
            // A side that has reached 130 runs no more frames but is still polled above, so the
            // slower one can catch up.
            if (f < 130 && run_frame(*sides[i], pad, &p1, &p2)) seen[i].push_back((uint32_t)p2 << 16 | p1);
        }
    }
    ASSERT_EQ(seen[0].size(), 130u);
    EXPECT_EQ(seen[0], seen[1]);
    // With a delay of 3, frame 3 plays the pads read in frame 0 and frame 129 those of frame 126.
    // Player 2 is in the upper 16 bits.
    EXPECT_EQ(seen[0][3], (uint32_t)0x2000 << 16 | 0x100);
    EXPECT_EQ(seen[0][129], (uint32_t)(0x2000 + 126) << 16 | (0x100 + 126));
    for (Side *s : sides) {
        use(*s);
        EXPECT_EQ(netplay_state(), NETPLAY_RUNNING);
    }
    use(guest);
    netplay_stop("Netplay stopped");
    EXPECT_EQ(guest.ended, 1);
    poll_until(&host, nullptr, [&] { return netplay_state() == NETPLAY_IDLE; });
    EXPECT_EQ(last_said(host), "The other player disconnected.");
    EXPECT_EQ(host.ended, 1);
    use(host);
    netplay_shutdown();
    use(guest);
    netplay_shutdown();
    netplay_use(nullptr);
}
