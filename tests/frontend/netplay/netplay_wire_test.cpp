// Framing, the send queue, the receive buffer and the End text as it is shown.
#include <cstring>

#include "netplay_fixture.h"
#include "test_cases.h"

namespace {

// Tests the message layer by letting one real session talk to a raw peer that reads and writes
// plain bytes. A message is a two-byte length, low byte first, then a type byte and the payload;
// the length counts the type byte too. SetUp only initialises the session, and wire_side must then
// give it a stream, a state and a role before messages can pass. Bytes arrive either through feed
// or through the real stream and netplay_poll. The End text cases at the end call the cleaning
// function directly and need no session.
struct Wire : ::testing::Test {
    Side side;
    Raw other;
    void SetUp() override
    {
        logged.clear();
        init_side(side);
    }
    void TearDown() override
    {
        other.close_fd();
        use(side);
        netplay_shutdown();
        netplay_use(nullptr);
    }
};

}  // namespace

TEST_F(Wire, SendQueuesWholeFramedMessagesAndRefusesOversizedOnes)
{
    wire_side(side, NETPLAY_HANDSHAKING, NETPLAY_ROLE_HOST, other);
    uint8_t big[512] = {0};
    // With its type byte this payload would make a length of 513, one over the limit of 512; 511
    // is the largest payload that fits.
    EXPECT_FALSE(netplay_send(NETPLAY_MSG_END, big, 512));
    EXPECT_EQ(np().send_fill, 0u);
    EXPECT_TRUE(netplay_send(NETPLAY_MSG_END, big, 511));
    int type = 0;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(other.read_msg(&type, &payload));
    EXPECT_EQ(type, NETPLAY_MSG_END);
    EXPECT_EQ(payload.size(), 511u);
    EXPECT_TRUE(netplay_send(NETPLAY_MSG_DISCONNECT, nullptr, 0));
    ASSERT_TRUE(other.read_msg(&type, &payload));
    EXPECT_EQ(type, NETPLAY_MSG_DISCONNECT);
    EXPECT_TRUE(payload.empty());
}

TEST_F(Wire, AFullQueueTakesNothing)
{
    wire_side(side, NETPLAY_RUNNING, NETPLAY_ROLE_HOST, other);
    // An input message takes 2 + 1 + 6 = 9 bytes. From 65530 it would end at 65539, past the
    // 65536-byte queue, and must leave the fill unchanged; from 65527 it ends exactly at 65536.
    np().send_fill = 65530;
    uint8_t input[6] = {0};
    EXPECT_FALSE(netplay_queue_raw(NETPLAY_MSG_INPUT, input, 6));
    EXPECT_EQ(np().send_fill, 65530u);
    np().send_fill = 65527;
    EXPECT_TRUE(netplay_queue_raw(NETPLAY_MSG_INPUT, input, 6));
    EXPECT_EQ(np().send_fill, 65536u);
    // The fill was set by hand, so most of the queue was never written by a message; it is dropped
    // before TearDown shuts the session down.
    np().send_fill = 0;
}

TEST_F(Wire, NoStreamSendsNothing)
{
    // wire_side was not called, so there is no stream: sending fails, while flushing an empty
    // queue still succeeds.
    EXPECT_FALSE(netplay_send(NETPLAY_MSG_PING, "abcd", 4));
    EXPECT_TRUE(netplay_flush());
}

struct LengthCase {
    const char *name;
    std::vector<uint8_t> bytes;
    // An empty string means the session said nothing and is still waiting for more bytes.
    const char *said;
};
VANTREL_PRINT_CASE_BY_NAME(LengthCase)
struct WireLength : Wire, ::testing::WithParamInterface<LengthCase> {};

TEST_P(WireLength, EndsOrWaits)
{
    wire_side(side, NETPLAY_HANDSHAKING, NETPLAY_ROLE_GUEST, other);
    feed(side, GetParam().bytes);
    EXPECT_EQ(last_said(side), GetParam().said);
}

// Bytes 01 02 read as 0x0201 = 513. Length 0 leaves no room even for the type byte. Length 5
// promises a type and four payload bytes, of which only two are there.
const LengthCase length_cases[] = {
    {"length 0", {0, 0, 9}, "Bad data from the other player."},
    {"length 513", {0x01, 0x02, 8}, "Bad data from the other player."},
    {"length 1 is an empty payload", {1, 0, NETPLAY_MSG_DISCONNECT}, "The other player disconnected."},
    {"one byte waits", {1}, ""},
    {"incomplete message waits", {5, 0, NETPLAY_MSG_PING, 1, 2}, ""},
};
INSTANTIATE_TEST_SUITE_P(Framing, WireLength, ::testing::ValuesIn(length_cases), case_name<LengthCase>);

TEST_F(Wire, SplitAndBatchedMessagesAreHandledInOrder)
{
    wire_side(side, NETPLAY_RUNNING, NETPLAY_ROLE_HOST, other);
    // The payload is a four-byte frame number and a two-byte input word, both low byte first:
    // frame 2 with 0x1234.
    std::vector<uint8_t> a = frame_msg(NETPLAY_MSG_INPUT, {2, 0, 0, 0, 0x34, 0x12});
    std::vector<uint8_t> b = frame_msg(NETPLAY_MSG_INPUT, {3, 0, 0, 0, 0x78, 0x56});
    // The cut falls after the first payload byte, so the second feed holds the last 5 bytes of one
    // message and all 9 of the next.
    std::vector<uint8_t> first(a.begin(), a.begin() + 4), rest(a.begin() + 4, a.end());
    rest.insert(rest.end(), b.begin(), b.end());
    feed(side, first);
    EXPECT_EQ(np().next_remote_frame, 2u);
    feed(side, rest);
    EXPECT_EQ(np().next_remote_frame, 4u);
    EXPECT_EQ(np().remote_ring[2], 0x1234);
    EXPECT_EQ(np().remote_ring[3], 0x5678);
    EXPECT_EQ(np().receive_fill, 0u);
}

TEST_F(Wire, ARealStreamSplitAcrossReceivesIsCutOnceWhole)
{
    wire_side(side, NETPLAY_RUNNING, NETPLAY_ROLE_HOST, other);
    std::vector<uint8_t> a = frame_msg(NETPLAY_MSG_INPUT, {2, 0, 0, 0, 1, 0});
    other.send_bytes(std::vector<uint8_t>(a.begin(), a.begin() + 5));
    netplay_poll();
    EXPECT_EQ(np().next_remote_frame, 2u);
    other.send_bytes(std::vector<uint8_t>(a.begin() + 5, a.end()));
    netplay_poll();
    EXPECT_EQ(np().next_remote_frame, 3u);
}

struct EndTextCase {
    const char *name;
    std::string in;
    std::string shown;
};
VANTREL_PRINT_CASE_BY_NAME(EndTextCase)
struct EndText : ::testing::TestWithParam<EndTextCase> {};

TEST_P(EndText, IsShownCleanAndShort)
{
    char out[NETPLAY_END_TEXT_MAX + 1];
    netplay_clean_end_text((const uint8_t *)GetParam().in.data(), (uint32_t)GetParam().in.size(), out, sizeof out);
    EXPECT_EQ(std::string(out), GetParam().shown);
}

// Hex escapes take as many hex digits as follow, so the literal is split before "evil", whose e
// would otherwise join \xae. The limit of 200 counts bytes: 199 letters and a two-byte character
// make 201, so the whole character goes, while 198 and two make exactly 200 and stay.
const EndTextCase end_text_cases[] = {
    {"plain", "Wrong session code.", "Wrong session code."},
    {"control characters",
     "a\x1b"
     "[31m\r\nb\x7f\tc",
     "a[31mbc"},
    {"direction overrides",
     "x\xe2\x80\xae"
     "evil\xe2\x81\xa6"
     "y\xe2\x80\x8f"
     "z",
     "xevilyz"},
    {"other UTF-8 stays",
     "caf\xc3\xa9 \xe2\x80\x94"
     " ok",
     "caf\xc3\xa9 \xe2\x80\x94"
     " ok"},
    {"printf codes are text", "%s%n%x", "%s%n%x"},
    {"cut to 200", std::string(300, 'a'), std::string(200, 'a')},
    {"cut before a character that 200 would split", std::string(199, 'a') + "\xc3\xa9zz", std::string(199, 'a')},
    {"cut before a three-byte character", std::string(198, 'a') + "\xe2\x80\x94z", std::string(198, 'a')},
    {"a character ending at 200 stays", std::string(198, 'a') + "\xc3\xa9zz", std::string(198, 'a') + "\xc3\xa9"},
};
INSTANTIATE_TEST_SUITE_P(Peer, EndText, ::testing::ValuesIn(end_text_cases), case_name<EndTextCase>);
