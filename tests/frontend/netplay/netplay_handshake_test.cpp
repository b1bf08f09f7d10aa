// The handshake between two sides over loopback, and against a scripted other side.
#include <cstring>

#include "netplay/sha256.h"
#include "netplay_fixture.h"
#include "test_cases.h"

namespace {

struct Handshake : TwoSides {
    // Hosts and joins; polls until both run or the guest has given up.
    void meet(const char *host_code, const char *guest_code, int *port_out = nullptr)
    {
        int port = free_port();
        if (port_out) *port_out = port;
        use(host);
        ASSERT_TRUE(netplay_host(port, host_code, 2, nullptr, 0));
        join(guest, port, guest_code);
    }
    // Drives one guest to the end of its attempt: first until the stream is up (netplay_join_poll
    // gives 1), then until the guest is idle again or both sides run. A refused guest thus returns
    // normally, and the caller checks the state. A failed ASSERT leaves only this helper, not the
    // test.
    void join(Side &who, int port, const char *code)
    {
        use(who);
        ASSERT_TRUE(netplay_join_start("127.0.0.1", port, code, nullptr, 0));
        int joined = 0;
        poll_until(&host, nullptr, [&] {
            // poll_until makes the host current before each question, so the guest has to be
            // chosen again here.
            use(who);
            joined = netplay_join_poll(nullptr, 0);
            return joined != 0;
        });
        ASSERT_EQ(joined, 1);
        poll_until(&host, &who, [&] {
            use(who);
            int g = netplay_state();
            use(host);
            return g == NETPLAY_IDLE || (g == NETPLAY_RUNNING && netplay_state() == NETPLAY_RUNNING);
        });
    }
    // Leaves s current, and tests use this: a bare netplay call right after state_of(host) is
    // answered by the host.
    int state_of(Side &s)
    {
        use(s);
        return netplay_state();
    }
};

struct CodeCase {
    const char *name;
    std::string host_code, guest_code;
    bool match;
};
VANTREL_PRINT_CASE_BY_NAME(CodeCase)
struct HandshakeCode : Handshake, ::testing::WithParamInterface<CodeCase> {};

TEST_P(HandshakeCode, MatchesOnlyTheSameCode)
{
    const CodeCase &c = GetParam();
    int port = 0;
    meet(c.host_code.c_str(), c.guest_code.c_str(), &port);
    if (c.match) {
        EXPECT_EQ(state_of(host), NETPLAY_RUNNING);
        EXPECT_EQ(state_of(guest), NETPLAY_RUNNING);
        return;
    }
    EXPECT_EQ(state_of(guest), NETPLAY_IDLE);
    // The guest finds the mismatch first, because the host's proof comes before its own. It ends
    // the stream with the reason, which the host shows as a refusal.
    EXPECT_EQ(last_said(guest), "Wrong session code (the host's answer didn't match).");
    EXPECT_EQ(guest.said.back().is_error, 1);
    // meet() may return as soon as the guest is idle, before the host has read the guest's End.
    poll_until(&host, nullptr, [&] { return !host.said.empty(); });
    EXPECT_EQ(last_said(host), "The other player refused the connection:\n\nWrong session code.");
    use(host);
    EXPECT_EQ(netplay_state(), NETPLAY_HOSTING);
    EXPECT_EQ(std::string(netplay_status_text()), "Netplay: waiting for Player 2 on port " + std::to_string(port));
}

const CodeCase code_cases[] = {
    {"both empty", "", "", true},
    {"63 characters", std::string(63, 'k'), std::string(63, 'k'), true},
    {"case differs", "Secret", "secret", false},
    {"guest typed none", "abc", "", false},
};
INSTANTIATE_TEST_SUITE_P(Codes, HandshakeCode, ::testing::ValuesIn(code_cases), case_name<CodeCase>);

TEST_F(Handshake, BothStartAndSayWhoTheyAre)
{
    meet("code", "code");
    EXPECT_EQ(host.started, 1);
    EXPECT_EQ(guest.started, 1);
    EXPECT_TRUE(said_text(host, "Netplay started: you are Player 1 (input delay 2 frames)"));
    EXPECT_TRUE(said_text(guest, "Netplay started: you are Player 2 (input delay 2 frames)"));
    use(guest);
    EXPECT_EQ(np().delay, 2);
    EXPECT_STREQ(np().host_address, "127.0.0.1");
}

TEST_F(Handshake, TheCodeIsNeverLoggedAndIsWipedOnceDone)
{
    const char *code = "Tangerine-Harbour-1977";
    meet(code, code);
    use(guest);
    // The copy held for connecting is gone while the session runs; the session's own copy is
    // checked after the stop below.
    for (char c : netplay_context->connect.code) EXPECT_EQ(c, 0);
    use(host);
    netplay_stop("Netplay stopped");
    EXPECT_EQ(np().code[0], 0);
    use(guest);
    poll_until(&guest, nullptr, [&] { return netplay_state() == NETPLAY_IDLE; });
    EXPECT_EQ(np().code[0], 0);
    // An empty log would let the search below pass without looking at anything.
    EXPECT_FALSE(logged.empty());
    for (const std::string &line : logged) EXPECT_EQ(line.find(code), std::string::npos) << line;
    for (const Said &s : host.said) EXPECT_EQ(s.text.find(code), std::string::npos) << s.text;
}

const uint32_t loopback = 0x7F000001;

TEST_F(Handshake, FailedGuessesTurnTheirAddressAwayForADoublingTime)
{
    use(host);
    const uint32_t guesser = 0x0A000002, other = 0x0A000003;
    // Each failed guess doubles the wait from one second, and 64000 is held to the ceiling of
    // 60000. The clock doesn't move in this loop, so each wait runs from the same moment; at ms -
    // 1 the address is still held, at ms it is free.
    const uint32_t expected[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (uint32_t ms : expected) {
        netplay_host_backoff(guesser);
        EXPECT_EQ(netplay_backoff_ms(guesser), ms);
        EXPECT_TRUE(netplay_backing_off(guesser, fake_now + ms - 1));
        EXPECT_FALSE(netplay_backing_off(guesser, fake_now + ms));
    }
    EXPECT_FALSE(netplay_backing_off(other, fake_now)) << "another address is not held up";
    EXPECT_EQ(netplay_backoff_ms(other), 0u);
    // More addresses than the table holds: the one whose time runs out first makes room; the
    // guesser turned away longest stays.
    for (uint32_t a = 1; a <= NETPLAY_BACKOFF_ADDRESSES; a++) {
        // One millisecond apart, so that the times run out in a known order and 0x0B000001 is the
        // first of them. With the guesser's entry there is one address too many, and that earliest
        // one goes, not the guesser with its 60 seconds.
        fake_now += 1;
        netplay_host_backoff(0x0B000000 + a);
    }
    EXPECT_EQ(netplay_backoff_ms(0x0B000001), 0u);
    EXPECT_EQ(netplay_backoff_ms(0x0B000000 + NETPLAY_BACKOFF_ADDRESSES), 1000u);
    EXPECT_EQ(netplay_backoff_ms(guesser), 60000u);
    netplay_backoff_forget(guesser);
    EXPECT_FALSE(netplay_backing_off(guesser, fake_now));
}

TEST_F(Handshake, AWrongCodeMakesTheHostWaitThenTakeTheNextGuest)
{
    int port = 0;
    meet("right", "wrong", &port);
    poll_until(&host, nullptr, [&] { return !host.said.empty(); });
    use(host);
    ASSERT_EQ(netplay_backoff_ms(loopback), 1000u);
    // Within the second the next guest is turned away at once.
    Side second;
    init_side(second);
    join(second, port, "right");
    EXPECT_EQ(state_of(second), NETPLAY_IDLE);
    EXPECT_EQ(last_said(second), "The other player closed the connection.");
    EXPECT_EQ(state_of(host), NETPLAY_HOSTING);
    // Exactly the one second of the first failed guess. The success that follows clears the
    // address, so its wait then reads 0.
    fake_now += 1000;
    join(second, port, "right");
    EXPECT_EQ(state_of(second), NETPLAY_RUNNING);
    EXPECT_EQ(state_of(host), NETPLAY_RUNNING);
    use(host);
    EXPECT_EQ(netplay_backoff_ms(loopback), 0u);
    use(second);
    netplay_shutdown();
}

// A scripted guest talking to the real host.
struct RawGuest : Handshake {
    Raw raw;
    int port = 0;
    // Fixed, so that a test can work out the proofs itself and send the same hello on two streams.
    uint8_t guest_nonce[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Returns with the host in NETPLAY_HANDSHAKING and the stream taken, but before any message
    // was sent. The delay of 3 is what the host's Info must carry.
    void start(const char *code)
    {
        port = free_port();
        use(host);
        ASSERT_TRUE(netplay_host(port, code, 3, nullptr, 0));
        ASSERT_TRUE(raw.connect_to(port));
        poll_until(&host, nullptr, [&] { return netplay_state() == NETPLAY_HANDSHAKING; });
    }
    std::vector<uint8_t> hello(void)
    {
        std::vector<uint8_t> p(17);
        p[0] = 1;
        std::memcpy(p.data() + 1, guest_nonce, 16);
        return p;
    }
    bool host_reply(std::vector<uint8_t> *payload)
    {
        int type = 0;
        return raw.read_msg(&type, payload, &host) && type == NETPLAY_MSG_HOST_REPLY && payload->size() == 48;
    }
    // Keyed with the code, over G, the host's nonce and the guest's, 1 + 16 + 16 bytes. The host's
    // proof starts with H and takes the guest's nonce first, so neither side can send the other's
    // proof back as its own.
    std::vector<uint8_t> guest_proof(const char *code, const uint8_t *host_nonce)
    {
        uint8_t m[33], out[32];
        m[0] = 'G';
        std::memcpy(m + 1, host_nonce, 16);
        std::memcpy(m + 17, guest_nonce, 16);
        hmac_sha256(code, std::strlen(code), m, 33, out);
        return std::vector<uint8_t>(out, out + 32);
    }
    // Returns at once if the host has already said something, so clear host.said before waiting
    // for a second message.
    void settle(void)
    {
        poll_until(
            &host, nullptr, [&] { return !host.said.empty(); }, 1000);
    }
};

TEST_F(RawGuest, TheHostProvesTheCodeOverBothNonces)
{
    start("pear");
    raw.send_msg(NETPLAY_MSG_HELLO, hello());
    std::vector<uint8_t> reply;
    ASSERT_TRUE(host_reply(&reply));
    uint8_t m[33], expected[32];
    m[0] = 'H';
    std::memcpy(m + 1, guest_nonce, 16);
    std::memcpy(m + 17, reply.data(), 16);
    hmac_sha256("pear", 4, m, 33, expected);
    EXPECT_EQ(std::vector<uint8_t>(expected, expected + 32), std::vector<uint8_t>(reply.begin() + 16, reply.end()));
    raw.send_msg(NETPLAY_MSG_GUEST_PROOF, guest_proof("pear", reply.data()));
    int type = 0;
    std::vector<uint8_t> info;
    ASSERT_TRUE(raw.read_msg(&type, &info, &host));
    EXPECT_EQ(type, NETPLAY_MSG_INFO);
    // 66 bytes are the game hash, the build hash, the count byte and the delay byte (32 + 32 + 1 +
    // 1); three settings of four bytes add 12. The delay comes last.
    ASSERT_EQ(info.size(), 66u + 12u);
    EXPECT_EQ(info.back(), 3);
}

TEST_F(RawGuest, AProofRecordedFromAnotherStreamIsRefused)
{
    start("plum");
    raw.send_msg(NETPLAY_MSG_HELLO, hello());
    std::vector<uint8_t> first;
    ASSERT_TRUE(host_reply(&first));
    std::vector<uint8_t> recorded = guest_proof("plum", first.data());
    raw.send_msg(NETPLAY_MSG_GUEST_PROOF, recorded);
    int type = 0;
    std::vector<uint8_t> info;
    ASSERT_TRUE(raw.read_msg(&type, &info, &host));
    // Closed after the proof was accepted, so it sets no wait and the address may connect again
    // with the clock unmoved.
    raw.close_fd();
    poll_until(&host, nullptr, [&] { return netplay_state() == NETPLAY_HOSTING; });
    host.said.clear();
    // Same guest nonce, the proof of the first stream: the host's fresh nonce makes it wrong.
    ASSERT_TRUE(raw.connect_to(port));
    poll_until(&host, nullptr, [&] { return netplay_state() == NETPLAY_HANDSHAKING; });
    raw.send_msg(NETPLAY_MSG_HELLO, hello());
    std::vector<uint8_t> second;
    ASSERT_TRUE(host_reply(&second));
    EXPECT_NE(std::vector<uint8_t>(first.begin(), first.begin() + 16),
              std::vector<uint8_t>(second.begin(), second.begin() + 16));
    raw.send_msg(NETPLAY_MSG_GUEST_PROOF, recorded);
    ASSERT_TRUE(raw.read_msg(&type, &info, &host));
    EXPECT_EQ(type, NETPLAY_MSG_END);
    EXPECT_EQ(std::string(info.begin(), info.end()), "Wrong session code.");
    settle();
    // Here the host finds the wrong proof, so its words differ from those in HandshakeCode, where
    // the guest refused first.
    EXPECT_EQ(last_said(host), "A player tried to join with the wrong session code.");
    EXPECT_EQ(state_of(host), NETPLAY_HOSTING);
}

// One message sent as the guest's first, and what the host makes of it: its own words, whether
// they count as an error, and the text of the End it returns.
struct HostStepCase {
    const char *name;
    int type;
    std::vector<uint8_t> payload;
    const char *said;
    int is_error;
    const char *end_sent;  // null: nothing sent back
};
VANTREL_PRINT_CASE_BY_NAME(HostStepCase)
struct RawGuestStep : RawGuest, ::testing::WithParamInterface<HostStepCase> {};

TEST_P(RawGuestStep, FailsTheHandshakeAndKeepsListening)
{
    const HostStepCase &c = GetParam();
    start("");
    raw.send_msg(c.type, c.payload);
    settle();
    EXPECT_EQ(last_said(host), c.said);
    ASSERT_FALSE(host.said.empty());
    EXPECT_EQ(host.said.back().is_error, c.is_error);
    EXPECT_EQ(state_of(host), NETPLAY_HOSTING);
    int type = 0;
    std::vector<uint8_t> payload;
    // The host isn't polled any more: whatever it sends went out while settle() ran. Without an
    // End the read may fail on the closed stream or time out, and both pass.
    bool got = raw.read_msg(&type, &payload, nullptr, 200);
    if (c.end_sent) {
        ASSERT_TRUE(got);
        EXPECT_EQ(type, NETPLAY_MSG_END);
        EXPECT_EQ(std::string(payload.begin(), payload.end()), c.end_sent);
    } else {
        EXPECT_FALSE(got && type == NETPLAY_MSG_END);
    }
}

const char incompatible[] = "The other player has an incompatible version of the program.";
// The two bad hellos differ in one thing each: 17 bytes with version 2, and version 1 with one
// byte missing from the nonce. The End text loses its escape, its newline and the three bytes of
// U+202E, which turns the writing direction, while %s stays as plain text and is not expanded.
const HostStepCase host_step_cases[] = {
    {"hello of version 2", NETPLAY_MSG_HELLO, std::vector<uint8_t>(17, 2), incompatible, 1, incompatible},
    {"hello of 16 bytes", NETPLAY_MSG_HELLO, std::vector<uint8_t>(16, 1), incompatible, 1, incompatible},
    {"info before hello", NETPLAY_MSG_INFO, std::vector<uint8_t>(66, 0), "Unexpected data during connection setup.", 1,
     nullptr},
    {"type 0", 0, {}, "Unexpected data during connection setup.", 1, nullptr},
    {"disconnect", NETPLAY_MSG_DISCONNECT, {}, "The other player disconnected.", 0, nullptr},
    {"end with control characters",
     NETPLAY_MSG_END,
     {'n', 'o', 0x1b, '\n', '%', 's', 0xe2, 0x80, 0xae},
     "The other player refused the connection:\n\nno%s",
     1,
     nullptr},
};
INSTANTIATE_TEST_SUITE_P(Host, RawGuestStep, ::testing::ValuesIn(host_step_cases), case_name<HostStepCase>);

// Callers are proven side by side: a second one gets its answer while the first waits;
// once a caller has proven the code, a further one is closed at once.
TEST_F(RawGuest, CallersProveSideBySideAndAProvenOneHoldsTheRestOff)
{
    start("fig");
    Raw second;
    ASSERT_TRUE(second.connect_to(port, "127.0.0.2"));
    std::vector<uint8_t> p(17, 9);
    p[0] = 1;
    second.send_msg(NETPLAY_MSG_HELLO, p);
    int type = 0;
    std::vector<uint8_t> reply;
    // raw connected first and has sent nothing yet, so this answer shows that no caller waits for
    // another.
    ASSERT_TRUE(second.read_msg(&type, &reply, &host));
    EXPECT_EQ(type, NETPLAY_MSG_HOST_REPLY);
    raw.send_msg(NETPLAY_MSG_HELLO, hello());
    ASSERT_TRUE(host_reply(&reply));
    raw.send_msg(NETPLAY_MSG_GUEST_PROOF, guest_proof("fig", reply.data()));
    std::vector<uint8_t> info;
    ASSERT_TRUE(raw.read_msg(&type, &info, &host));
    EXPECT_EQ(type, NETPLAY_MSG_INFO);
    EXPECT_TRUE(second.closed_by_peer(&host)) << "the unproven caller goes";
    Raw third;
    ASSERT_TRUE(third.connect_to(port, "127.0.0.3"));
    EXPECT_TRUE(third.closed_by_peer(&host));
    EXPECT_EQ(state_of(host), NETPLAY_HANDSHAKING);
    // The proven guest has left the callers for the session, and the other two are gone.
    EXPECT_EQ(netplay_caller_count(), 0);
}

// A caller whose Info comes in one piece with its proof starts the session from among the
// callers: its stream becomes the session's.
TEST_F(RawGuest, AProofAndInfoInOnePieceStartTheSession)
{
    start("kiwi");
    raw.send_msg(NETPLAY_MSG_HELLO, hello());
    std::vector<uint8_t> reply;
    ASSERT_TRUE(host_reply(&reply));
    use(host);
    // Called before np().build_hash is copied below. The rest of the Info mirrors the host's own
    // values so that its check finds no difference.
    netplay_build_fingerprint();
    std::vector<uint8_t> info(host.game, host.game + 32);
    info.insert(info.end(), np().build_hash, np().build_hash + 32);
    info.push_back(3);
    for (int v : host.values) {
        for (int i = 0; i < 4; i++) info.push_back((uint8_t)(v >> (8 * i)));
    }
    info.push_back(3);
    std::vector<uint8_t> both = frame_msg(NETPLAY_MSG_GUEST_PROOF, guest_proof("kiwi", reply.data()));
    std::vector<uint8_t> second = frame_msg(NETPLAY_MSG_INFO, info);
    both.insert(both.end(), second.begin(), second.end());
    // A single send, so the Info can reach the host in the same read as the proof, before the
    // caller has become the session's guest.
    raw.send_bytes(both);
    poll_until(&host, nullptr, [&] { return netplay_state() != NETPLAY_HANDSHAKING; });
    EXPECT_EQ(state_of(host), NETPLAY_RUNNING);
    use(host);
    EXPECT_EQ(np().peer != NET_INVALID, true);
    EXPECT_EQ(netplay_caller_count(), 0);
    int type = 0;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(raw.read_msg(&type, &payload, &host));
    EXPECT_EQ(type, NETPLAY_MSG_INFO);
    ASSERT_TRUE(raw.read_msg(&type, &payload, &host));
    EXPECT_EQ(type, NETPLAY_MSG_START);
}

TEST_F(RawGuest, AStreamThatEndsBeforeItsProofCountsAsAGuess)
{
    start("");
    raw.send_msg(NETPLAY_MSG_HELLO, hello());
    std::vector<uint8_t> reply;
    ASSERT_TRUE(host_reply(&reply));
    // Closed with the host's reply in hand and no proof sent: the host counts this like a wrong
    // code, and the address waits one second.
    raw.close_fd();
    settle();
    EXPECT_EQ(last_said(host), "The other player closed the connection.");
    use(host);
    EXPECT_EQ(netplay_backoff_ms(loopback), 1000u);
}

// A caller that has not proven the code within 5 seconds is dropped as a guess; a guest
// that has proven it has the 15 seconds of the whole handshake.
TEST_F(RawGuest, ASilentCallerGoesAfterFiveSecondsAProvenGuestAfterFifteen)
{
    start("");
    // The limit itself still belongs to the caller: at exactly NETPLAY_PROOF_MS it is kept, and
    // one millisecond later dropped. The clock stood still since start(), so the edge is exact.
    fake_now += NETPLAY_PROOF_MS;
    poll_once(&host, nullptr);
    EXPECT_EQ(state_of(host), NETPLAY_HANDSHAKING);
    fake_now += 1;
    poll_once(&host, nullptr);
    EXPECT_EQ(last_said(host), "The connection attempt timed out.");
    EXPECT_EQ(host.said.back().is_error, 0);
    EXPECT_EQ(state_of(host), NETPLAY_HOSTING);
    EXPECT_EQ(netplay_backoff_ms(loopback), 1000u);
    EXPECT_TRUE(raw.closed_by_peer(&host));

    raw.close_fd();
    // Lets the one-second wait of the dropped caller pass; otherwise the next connection would be
    // turned away.
    fake_now += 1000;
    host.said.clear();
    ASSERT_TRUE(raw.connect_to(port));
    poll_until(&host, nullptr, [&] { return netplay_state() == NETPLAY_HANDSHAKING; });
    raw.send_msg(NETPLAY_MSG_HELLO, hello());
    std::vector<uint8_t> reply;
    ASSERT_TRUE(host_reply(&reply));
    raw.send_msg(NETPLAY_MSG_GUEST_PROOF, guest_proof("", reply.data()));
    int type = 0;
    std::vector<uint8_t> info;
    ASSERT_TRUE(raw.read_msg(&type, &info, &host));
    // The longer limit is tried at its edge too; the clock hasn't moved since the reconnect, so
    // all of it is still left.
    fake_now += NETPLAY_HANDSHAKE_MS;
    poll_once(&host, nullptr);
    EXPECT_EQ(state_of(host), NETPLAY_HANDSHAKING);
    fake_now += 1;
    poll_once(&host, nullptr);
    EXPECT_EQ(last_said(host), "The connection attempt timed out.");
    EXPECT_EQ(state_of(host), NETPLAY_HOSTING);
    EXPECT_EQ(netplay_backoff_ms(loopback), 0u) << "a proven guest's time-out is no guess";
}

// One caller that sits silent and another that connects and hangs up again and again, both
// from other addresses: the real guest meets the host within 3 seconds all the same, and
// only the address that kept hanging up is turned away.
TEST_F(Handshake, AGuestGetsInPastASilentCallerAndOneThatReconnectsInALoop)
{
    int port = free_port();
    use(host);
    ASSERT_TRUE(netplay_host(port, "lime", 2, nullptr, 0));
    Raw idle;
    ASSERT_TRUE(idle.connect_to(port, "127.0.0.2"));
    poll_until(&host, nullptr, [&] { return netplay_state() == NETPLAY_HANDSHAKING; });
    // The caller hangs up 20 times a second of the clock.
    int hang_ups = 0;
    // One round connects, lets the host take the stream, hangs up and lets the host notice, then
    // moves the clock 50 ms.
    auto hang_up_once = [&] {
        Raw loop;
        if (loop.connect_to(port, "127.0.0.3")) hang_ups++;
        poll_once(&host, nullptr);
        loop.close_fd();
        poll_once(&host, nullptr);
        fake_now += 50;
    };
    // Twenty rounds are one second of the clock, as long as the first wait, which has run out when
    // the guest starts.
    for (int i = 0; i < 20; i++) hang_up_once();
    use(guest);
    ASSERT_TRUE(netplay_join_start("127.0.0.1", port, "lime", nullptr, 0));
    uint32_t start = net_tick();
    bool met = poll_until(
        &host, &guest,
        [&] {
            hang_up_once();
            use(guest);
            // Before its stream is up the guest is idle, and netplay_join_poll has to be called to
            // move the attempt on.
            if (netplay_state() == NETPLAY_IDLE && netplay_join_poll(nullptr, 0) == 0) return false;
            int g = netplay_state();
            use(host);
            return g == NETPLAY_RUNNING && netplay_state() == NETPLAY_RUNNING;
        },
        3000);
    EXPECT_TRUE(met) << "after " << net_tick() - start << " ms";
    EXPECT_GE(hang_ups, 20);
    use(host);
    EXPECT_GE(netplay_backoff_ms(0x7F000003), 2000u) << "each hang-up after the last wait doubles it";
    EXPECT_EQ(netplay_backoff_ms(loopback), 0u);
}

// Silent callers from more addresses than the host has seats: the seat of the one waiting
// longest is given up for each new caller, so the guest meets the host while no silent
// caller has yet run out of its time.
TEST_F(Handshake, AGuestGetsInWhenSilentCallersHoldEverySeat)
{
    int port = free_port();
    use(host);
    ASSERT_TRUE(netplay_host(port, "lime", 2, nullptr, 0));
    std::vector<Raw> silent(24);
    for (size_t i = 0; i < silent.size(); i++) {
        ASSERT_TRUE(silent[i].call(port, ("127.0.0." + std::to_string(2 + i)).c_str()));
        net_sleep(1);
        poll_once(&host, nullptr);
    }
    EXPECT_EQ(netplay_caller_count(), NETPLAY_CALLERS);
    join(guest, port, "lime");
    EXPECT_EQ(state_of(guest), NETPLAY_RUNNING);
    EXPECT_EQ(state_of(host), NETPLAY_RUNNING);
    // Gone for one of two reasons: their seat went to a newer caller, or the guest proved the
    // code. The clock never moved, so none of them timed out.
    for (Raw &caller : silent) EXPECT_TRUE(caller.closed_by_peer(&host, 200));
    use(host);
    EXPECT_EQ(netplay_backoff_ms(0x7F000002), 0u) << "a seat given up is no guess";
}

TEST_F(RawGuest, ARefusalOfTheHostsOwnGoesToTheGuest)
{
    start("");
    raw.send_msg(NETPLAY_MSG_HELLO, hello());
    std::vector<uint8_t> reply;
    ASSERT_TRUE(host_reply(&reply));
    // Set only after the host listens and has replied, so that the refusal can come at the proof
    // and at no earlier step.
    host.refuse = "Load a game first.";
    raw.send_msg(NETPLAY_MSG_GUEST_PROOF, guest_proof("", reply.data()));
    int type = 0;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(raw.read_msg(&type, &payload, &host));
    EXPECT_EQ(type, NETPLAY_MSG_END);
    EXPECT_EQ(std::string(payload.begin(), payload.end()), "Load a game first.");
    EXPECT_EQ(last_said(host), "Load a game first.");
}

// A refusal longer than an End carries is cut between UTF-8 characters, for the guest and
// in the host's own words alike.
TEST_F(RawGuest, ALongRefusalIsCutBetweenCharacters)
{
    start("");
    raw.send_msg(NETPLAY_MSG_HELLO, hello());
    std::vector<uint8_t> reply;
    ASSERT_TRUE(host_reply(&reply));
    // The é takes bytes 200 and 201, and a cut between them would send half a character. It is
    // left out whole, which leaves the 199 letters.
    host.refuse = std::string(199, 'r') + "\xc3\xa9 and more";
    raw.send_msg(NETPLAY_MSG_GUEST_PROOF, guest_proof("", reply.data()));
    int type = 0;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(raw.read_msg(&type, &payload, &host));
    EXPECT_EQ(type, NETPLAY_MSG_END);
    EXPECT_EQ(std::string(payload.begin(), payload.end()), std::string(199, 'r'));
    EXPECT_EQ(last_said(host), std::string(199, 'r'));
}

// A scripted host talking to the real guest.
struct RawHost : Handshake {
    RawListener listener;
    Raw raw;
    uint8_t host_nonce[16] = {9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7, 6, 6, 6, 6};
    // Runs the guest up to its step 1 and sends it an Info with the given delay.
    void to_info(int delay)
    {
        ASSERT_TRUE(listener.open());
        use(guest);
        ASSERT_TRUE(netplay_join_start("127.0.0.1", listener.port, "fig", nullptr, 0));
        ASSERT_TRUE(listener.accept_into(raw, &guest));
        poll_until(&guest, nullptr, [&] {
            netplay_join_poll(nullptr, 0);
            return netplay_state() == NETPLAY_HANDSHAKING;
        });
        int type = 0;
        std::vector<uint8_t> hello;
        ASSERT_TRUE(raw.read_msg(&type, &hello, &guest));
        ASSERT_EQ(type, NETPLAY_MSG_HELLO);
        // Worked out with the same code the guest joined with, or the guest would refuse before
        // any Info reached it.
        uint8_t m[33], proof[32];
        m[0] = 'H';
        std::memcpy(m + 1, hello.data() + 1, 16);
        std::memcpy(m + 17, host_nonce, 16);
        hmac_sha256("fig", 3, m, 33, proof);
        std::vector<uint8_t> reply(host_nonce, host_nonce + 16);
        reply.insert(reply.end(), proof, proof + 32);
        raw.send_msg(NETPLAY_MSG_HOST_REPLY, reply);
        std::vector<uint8_t> guest_proof;
        ASSERT_TRUE(raw.read_msg(&type, &guest_proof, &guest));
        ASSERT_EQ(type, NETPLAY_MSG_GUEST_PROOF);
        use(guest);
        uint8_t info[200];
        // Built with the guest current, so game, build and settings agree with its own and only
        // the delay can be refused.
        int n = netplay_build_info(info, delay);
        raw.send_msg(NETPLAY_MSG_INFO, std::vector<uint8_t>(info, info + n));
        // Step 2 is reached when the Info passes; a refusal ends the handshake instead, so both
        // outcomes stop the wait.
        poll_until(&guest, nullptr, [&] { return np().step == 2 || netplay_state() != NETPLAY_HANDSHAKING; });
    }
};

struct DelayCase {
    const char *name;
    int info_delay;
    int start_delay;
    int runs_with;  // 0: refused
};
VANTREL_PRINT_CASE_BY_NAME(DelayCase)
struct RawHostDelay : RawHost, ::testing::WithParamInterface<DelayCase> {};

TEST_P(RawHostDelay, InfoRefusesAndStartIgnoresDelaysOutsideOneToEight)
{
    const DelayCase &c = GetParam();
    to_info(c.info_delay);
    use(guest);
    if (!c.runs_with) {
        EXPECT_EQ(netplay_state(), NETPLAY_IDLE);
        EXPECT_EQ(last_said(guest), "Bad input delay from the host.");
        return;
    }
    int type = 0;
    std::vector<uint8_t> info;
    ASSERT_TRUE(raw.read_msg(&type, &info, &guest));
    EXPECT_EQ(type, NETPLAY_MSG_INFO);
    EXPECT_EQ(info.back(), c.info_delay);
    // A delay outside 1 to 8 in Start leaves the one from the Info in place: 3 then 9 runs with 3,
    // while 8 then 1 runs with 1.
    raw.send_msg(NETPLAY_MSG_START, {(uint8_t)c.start_delay});
    poll_until(&guest, nullptr, [&] { return netplay_state() == NETPLAY_RUNNING; });
    EXPECT_EQ(np().delay, c.runs_with);
}

const DelayCase delay_cases[] = {
    {"info 0", 0, 0, 0},         {"info 9", 9, 0, 0},         {"info 3 start 3", 3, 3, 3},
    {"info 3 start 9", 3, 9, 3}, {"info 3 start 0", 3, 0, 3}, {"info 8 start 1", 8, 1, 1},
};
INSTANTIATE_TEST_SUITE_P(Delay, RawHostDelay, ::testing::ValuesIn(delay_cases), case_name<DelayCase>);

// netplay_check_info on crafted payloads.
struct InfoCase {
    const char *name;
    int length_change;  // bytes added to (or cut from) the payload
    bool other_build, other_game;
    int count;  // the count byte sent
    std::vector<int> values;
    const char *reason;  // null: passes
};
VANTREL_PRINT_CASE_BY_NAME(InfoCase)
struct CheckInfo : ::testing::TestWithParam<InfoCase> {
    Side side;
    void SetUp() override { init_side(side); }
    void TearDown() override
    {
        netplay_shutdown();
        netplay_use(nullptr);
    }
};

TEST_P(CheckInfo, ChecksInOrder)
{
    const InfoCase &c = GetParam();
    uint8_t payload[300] = {0};
    // A payload that would pass, changed below as the case asks. Bytes 0 to 31 are the game hash,
    // 32 to 63 the build hash, 64 the count, and four bytes for each value follow from 65.
    netplay_build_info(payload, 5);
    if (c.other_build) payload[40] ^= 1;
    if (c.other_game) payload[3] ^= 1;
    payload[64] = (uint8_t)c.count;
    // Only the low byte is changed; the values are small and the builder left the other three
    // zero.
    for (size_t i = 0; i < c.values.size(); i++) payload[65 + 4 * i] = (uint8_t)c.values[i];
    // The delay follows the last value, so its place moves with the count: byte 77 for three
    // settings, 73 for two.
    payload[65 + 4 * c.count] = 5;
    int length = 66 + 4 * c.count + c.length_change;
    int delay = -1;
    char reason[NETPLAY_REASON_MAX];
    bool ok = netplay_check_info(payload, (uint32_t)length, &delay, reason);
    EXPECT_EQ(ok, c.reason == nullptr);
    if (c.reason) {
        EXPECT_STREQ(reason, c.reason);
    }
    // The delay is handed out even when the check fails, as long as the length is right.
    if (c.length_change == 0) {
        EXPECT_EQ(delay, 5);
    }
}

// In the order of the checks: length, build, game, count, values. The build case has another game
// as well and must name only the build. A change of -13 brings the 78 bytes down to 65, one less
// than the shortest payload.
const InfoCase info_cases[] = {
    {"matching", 0, false, false, 3, {1, 2, 3}, nullptr},
    {"65 bytes", -13, false, false, 3, {1, 2, 3}, "Bad handshake data from the other player."},
    {"one byte too many", 1, false, false, 3, {1, 2, 3}, "Bad handshake data from the other player."},
    {"build first",
     0,
     true,
     true,
     3,
     {1, 2, 3},
     "The other player is running a different build of the program.\nBoth players must use exactly the same "
     "Vantrel.exe (copy it from one PC to the other)."},
    {"game",
     0,
     false,
     true,
     3,
     {1, 2, 3},
     "The two players have different game files loaded.\nBoth must open the same game."},
    {"count", 0, false, false, 2, {1, 2}, "The emulation settings differ."},
    {"one value",
     0,
     false,
     false,
     3,
     {1, 9, 3},
     "These settings differ between the two players: Second.\nSet them the same on both PCs and connect again."},
    {"three values",
     0,
     false,
     false,
     3,
     {4, 5, 6},
     "These settings differ between the two players: First, Second, Third.\nSet them the same on both PCs and "
     "connect again."},
};
INSTANTIATE_TEST_SUITE_P(Info, CheckInfo, ::testing::ValuesIn(info_cases), case_name<InfoCase>);

TEST(CheckInfoEmpty, NoSettingsOnEitherSidePass)
{
    Side side;
    side.count = 0;
    init_side(side);
    uint8_t payload[80];
    // With no settings the payload is the bare 66 bytes; 65 lacks the delay byte.
    EXPECT_EQ(netplay_build_info(payload, 1), 66);
    int delay = 0;
    char reason[NETPLAY_REASON_MAX];
    EXPECT_TRUE(netplay_check_info(payload, 66, &delay, reason));
    EXPECT_FALSE(netplay_check_info(payload, 65, &delay, reason));
    netplay_shutdown();
    netplay_use(nullptr);
}

}  // namespace
