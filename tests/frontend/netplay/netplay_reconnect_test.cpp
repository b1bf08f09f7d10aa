// Reconnection: a relay between the two sides drops the stream; both build a new one,
// prove the code again and carry on. Message-level cases run on a wired side.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "core/byte_order.h"
#include "netplay/sha256.h"
#include "netplay_fixture.h"
#include "test_cases.h"

namespace {

// Forwards bytes between callers of its port and the host, until dropped.
struct Relay {
    RawListener listener;
    int host_port = 0;
    // First the caller's descriptor, then the one to the host. Both belong to the relay until
    // drop() closes them.
    std::vector<std::pair<int, int>> links;
    bool open(int to_port, const char *address = "127.0.0.1")
    {
        host_port = to_port;
        return listener.open(address);
    }
    void pump(void)
    {
        // Takes at most one new caller a pass. Bytes move only while a test keeps calling pump(),
        // since the relay has no thread of its own.
        int c = accept(listener.fd, nullptr, nullptr);
        if (c >= 0) {
            Raw up;
            if (up.connect_to(host_port)) {
                links.push_back({c, up.fd});
                // The link owns the descriptor from here, so the local Raw must let go of it or it
                // would have two owners.
                up.fd = -1;
            } else {
                // The host did not take the connection, so the caller is closed too instead of
                // being left on a link that leads nowhere.
                close(c);
            }
        }
        for (auto &l : links) {
            forward(l.first, l.second);
            forward(l.second, l.first);
        }
    }
    static void forward(int from, int to)
    {
        uint8_t buf[4096];
        // MSG_DONTWAIT keeps a quiet link from stalling the single test thread. Up to 4096 bytes
        // move per call and the rest follows on later passes. A result of 0 or less is not passed
        // on to the other end.
        ssize_t n = recv(from, buf, sizeof buf, MSG_DONTWAIT);
        // Without MSG_NOSIGNAL, writing to an end that has already closed would raise SIGPIPE and
        // stop the whole test program.
        if (n > 0) send(to, buf, (size_t)n, MSG_NOSIGNAL);
    }
    // Closing both ends lets host and guest each notice the loss by themselves. The listener stays
    // open, so the guest can call the same relay port again.
    void drop(void)
    {
        for (auto &l : links) {
            close(l.first);
            close(l.second);
        }
        links.clear();
    }
    ~Relay() { drop(); }
};

struct Reconnect : TwoSides {
    Relay relay;
    // What each side played, host at 0 and guest at 1, one entry per frame with Player 2 in the
    // upper 16 bits. The size doubles as the side's next frame number.
    std::vector<uint32_t> words[2];
    // Hosts, then joins through the relay at the given address text.
    void meet_through_relay(const char *code, const char *relay_bind, const char *address)
    {
        int port = free_port();
        use(host);
        ASSERT_TRUE(netplay_host(port, code, 2, nullptr, 0));
        ASSERT_TRUE(relay.open(port, relay_bind));
        use(guest);
        char error[300] = "";
        ASSERT_TRUE(netplay_join_start(address, relay.listener.port, code, error, sizeof error)) << error;
        int joined = 0;
        uint32_t start = net_tick();
        // Relay, guest and host share one thread, so each needs a turn per pass or the handshake
        // stalls. The guest is selected anew each time because polling the host changes the
        // selection.
        while (joined == 0 && net_tick() - start < 3000) {
            relay.pump();
            use(guest);
            joined = netplay_join_poll(error, sizeof error);
            poll_once(&host, nullptr);
            net_sleep(1);
        }
        ASSERT_EQ(joined, 1) << error;
        ASSERT_TRUE(pump_until([&] { return both(NETPLAY_RUNNING); }));
    }
    bool both(int state)
    {
        use(host);
        bool a = netplay_state() == state;
        use(guest);
        // The guest may be left selected on return, so a caller that goes on to read np() should
        // select its side first.
        return a && netplay_state() == state;
    }
    template <typename F> bool pump_until(F done, int wall_ms = 3000)
    {
        // The limit is in real time from net_tick(), not in the program's clock fake_now, which
        // tests move by hand. The condition is checked before the limit, so one that already holds
        // succeeds without a pass.
        uint32_t start = net_tick();
        while (!done()) {
            if (net_tick() - start > (uint32_t)wall_ms) return false;
            relay.pump();
            poll_once(&host, &guest);
            net_sleep(1);
        }
        return true;
    }
    // Proves code on a raw stream to the reconnecting host, as the guest would; true once
    // the host answers with its Resume.
    bool prove(Raw &raw, const char *code)
    {
        uint8_t nonce[16];
        std::memset(nonce, 0x5A, sizeof nonce);
        // A Hello is 17 bytes: a leading 1, then the guest's 16-byte nonce.
        std::vector<uint8_t> hello(17, 1);
        std::memcpy(hello.data() + 1, nonce, 16);
        raw.send_msg(NETPLAY_MSG_HELLO, hello);
        int type = 0;
        std::vector<uint8_t> reply;
        // Passing the host lets it be polled while this side waits, as nothing else would make it
        // answer. A caller that is closed instead of answered ends up here with false.
        if (!raw.read_msg(&type, &reply, &host) || type != NETPLAY_MSG_HOST_REPLY || reply.size() != 48) return false;
        // The proof is an HMAC keyed with the code over 1 + 16 + 16 = 33 bytes: 'G', the first 16
        // bytes of the host's reply, then the guest's nonce. With both sides' bytes in it, a proof
        // fits this one exchange.
        uint8_t m[33], proof[32];
        m[0] = 'G';
        std::memcpy(m + 1, reply.data(), 16);
        std::memcpy(m + 17, nonce, 16);
        hmac_sha256(code, std::strlen(code), m, sizeof m, proof);
        raw.send_msg(NETPLAY_MSG_GUEST_PROOF, std::vector<uint8_t>(proof, proof + 32));
        std::vector<uint8_t> resume;
        // The host sends its Resume only after a right proof, so a wrong code shows up as a failed
        // read.
        return raw.read_msg(&type, &resume, &host) && type == NETPLAY_MSG_RESUME;
    }
    // Runs both sides up to frame count.
    bool play_to(size_t count)
    {
        // The count is a total, not a number of frames to add: play_to(200) after play_to(70) runs
        // frames 70 to 199.
        Side *sides[2] = {&host, &guest};
        return pump_until([&] {
            for (int i = 0; i < 2; i++) {
                uint16_t p1, p2;
                uint32_t f = (uint32_t)words[i].size();
                // The pad depends on nothing but the side and the frame number, so two runs of
                // equal length and delay give the same words. The SilentCallers test compares such
                // runs.
                if (f < count && run_frame(*sides[i], (uint16_t)(i ? 0x4000 + f : 0x10 + f), &p1, &p2))
                    words[i].push_back((uint32_t)p2 << 16 | p1);
            }
            return words[0].size() >= count && words[1].size() >= count;
        });
    }
};

const char lost[] = "The connection was lost. Trying to get it back...";
const char back[] = "The connection is back. Carrying on.";

TEST_F(Reconnect, ABreakIsMendedAndBothCarryOnAlike)
{
    meet_through_relay("kiwi", "127.0.0.1", "127.0.0.1");
    ASSERT_TRUE(play_to(70));
    relay.drop();
    ASSERT_TRUE(pump_until([&] {
        // The guest is selected inside the condition because pump_until polls both sides between
        // checks.
        use(guest);
        return np().reconnecting != 0;
    }));
    // The guest's first attempt is made on the first pass after the loss.
    poll_once(&guest, nullptr);
    // On loopback the connection may still be under way or already made after one pass, so either
    // counts as an attempt.
    EXPECT_TRUE(np().pending != NET_INVALID || np().peer != NET_INVALID);
    ASSERT_TRUE(pump_until([&] { return said_text(host, back) && said_text(guest, back); }));
    EXPECT_TRUE(said_text(host, lost));
    EXPECT_TRUE(said_text(guest, lost));
    ASSERT_TRUE(play_to(200));
    // Frames 0 to 199 are compared, across the break, so an input lost or doubled while
    // reconnecting would show.
    EXPECT_EQ(words[0], words[1]);
    EXPECT_TRUE(both(NETPLAY_RUNNING));
}

TEST_F(Reconnect, AHostNameOf255CharactersIsKeptWholeAndReconnects)
{
    // 127.0.0.2 written with 244 leading zeros in its last number; cut to 63 characters it
    // would name 127.0.0.0, where nothing listens.
    std::string name = "127.0.0." + std::string(246, '0') + "2";
    ASSERT_EQ(name.size(), 255u);
    meet_through_relay("", "127.0.0.2", name.c_str());
    use(guest);
    EXPECT_EQ(std::string(np().host_address), name);
    ASSERT_TRUE(play_to(10));
    relay.drop();
    ASSERT_TRUE(pump_until([&] { return said_text(host, back) && said_text(guest, back); }));
    ASSERT_TRUE(play_to(40));
    EXPECT_EQ(words[0], words[1]);
}

TEST_F(Reconnect, WithoutACodeOnlyTheGuestsAddressMayTakeTheSeat)
{
    meet_through_relay("", "127.0.0.1", "127.0.0.1");
    use(host);
    // Declares the loss directly on the host, which opens its listener again. The guest is not
    // polled in this test, so it does not compete for the seat.
    netplay_connection_lost();
    ASSERT_NE(np().listener, NET_INVALID);
    Raw stranger;
    ASSERT_TRUE(stranger.connect_to(np().port, "127.0.0.2"));
    EXPECT_TRUE(stranger.closed_by_peer(&host));
    EXPECT_EQ(netplay_caller_count(), 0);
    Raw same;
    ASSERT_TRUE(same.connect_to(np().port));
    ASSERT_TRUE(prove(same, ""));
    EXPECT_NE(np().peer, NET_INVALID);
    // Step 2 is reached once the proof has been accepted, and from then on the stream is the
    // session's peer.
    EXPECT_EQ(np().reconnect_step, 2);
}

TEST_F(Reconnect, WithACodeTheProofDecidesWhoTakesTheSeat)
{
    meet_through_relay("melon", "127.0.0.1", "127.0.0.1");
    use(host);
    netplay_connection_lost();
    Raw guesser, other_pc;
    ASSERT_TRUE(guesser.connect_to(np().port, "127.0.0.3"));
    ASSERT_FALSE(prove(guesser, "lemon"));
    EXPECT_TRUE(guesser.closed_by_peer(&host));
    EXPECT_EQ(netplay_backoff_ms(0x7F000003), 1000u) << "a wrong proof is a guess";
    ASSERT_TRUE(other_pc.connect_to(np().port, "127.0.0.2"));
    // Neither the old guest's address nor its connection is needed here, just the right code.
    ASSERT_TRUE(prove(other_pc, "melon"));
    EXPECT_NE(np().peer, NET_INVALID);
    EXPECT_EQ(np().reconnect_step, 2);
}

// A caller that has not proven the code within 5 seconds is closed, but its address is not
// slowed: silence guesses nothing, and the guest may call from the same address.
TEST_F(Reconnect, TheHostDropsASilentCallerAfterFiveSecondsWithoutSlowingItsAddress)
{
    meet_through_relay("pear", "127.0.0.1", "127.0.0.1");
    use(host);
    netplay_connection_lost();
    Raw silent;
    ASSERT_TRUE(silent.connect_to(np().port, "127.0.0.2"));
    // The host has to have taken the call before the clock is moved, as the caller's time runs
    // from then.
    ASSERT_TRUE(poll_until(&host, nullptr, [&] { return netplay_caller_count() == 1; }));
    // Exactly NETPLAY_PROOF_MS still leaves the caller its seat, and the next millisecond takes
    // it.
    fake_now += NETPLAY_PROOF_MS;
    poll_once(&host, nullptr);
    EXPECT_EQ(netplay_caller_count(), 1);
    fake_now += 1;
    poll_once(&host, nullptr);
    EXPECT_EQ(netplay_caller_count(), 0);
    EXPECT_TRUE(silent.closed_by_peer(&host));
    EXPECT_EQ(netplay_backoff_ms(0x7F000002), 0u);
    EXPECT_EQ(netplay_state(), NETPLAY_RUNNING);
    // Losing a caller does not end the episode: the host goes on waiting for its guest.
    EXPECT_EQ(np().reconnecting, 1);
}

// Silent callers from other addresses reach the host's port before the guest gets back:
// the host proves callers side by side, gives a seat up when all eight are held, and
// closes every unproven caller once the guest has proven the code. The guest is back
// within 3 s of the program's clock and the game goes on as if the stream was never cut.
struct SilentCallers : Reconnect, ::testing::WithParamInterface<int> {};

TEST_P(SilentCallers, TheGuestIsBackPastThemWithinThreeSecondsAndPlaysOnAsIfNeverCut)
{
    const size_t cut_at = 70, frames = 200;
    int port = 0;
    // This first run is never cut and serves as the model. Its delay of 2 equals the one in
    // meet_through_relay, otherwise the words would be shifted between the two runs.
    ASSERT_TRUE(connect_pair(host, guest, "plum", 2, &port));
    ASSERT_TRUE(play_to(frames));
    std::vector<uint32_t> uncut[2] = {words[0], words[1]};
    // Both sides are stopped and set up afresh, and their old messages cleared, so that the later
    // search for the "back" text cannot find one from the first run.
    for (Side *side : {&host, &guest}) {
        use(*side);
        netplay_stop(nullptr);
        init_side(*side);
        side->said.clear();
    }
    // The sizes are the frame numbers, so the second session has to begin with empty lists.
    words[0].clear();
    words[1].clear();

    meet_through_relay("plum", "127.0.0.1", "127.0.0.1");
    ASSERT_TRUE(play_to(cut_at));
    relay.drop();
    use(host);
    // The silent callers need an open listener, so the host must first notice the cut. Only the
    // host is polled, which keeps the guest from returning ahead of them.
    ASSERT_TRUE(poll_until(&host, nullptr, [&] { return np().reconnecting && np().listener != NET_INVALID; }));
    uint32_t lost_at = fake_now;
    int host_port = np().port;
    std::vector<Raw> silent((size_t)GetParam());
    for (int i = 0; i < GetParam(); i++) {
        ASSERT_TRUE(silent[(size_t)i].call(host_port, ("127.0.0." + std::to_string(2 + i)).c_str()));
        net_sleep(1);
        poll_once(&host, nullptr);
    }
    bool ended = pump_until(
        [&] {
            // Each check moves the program's clock by 10 ms, so 3000 ms is about 300 passes. The
            // condition also ends when that time is over, which lets the expectation below report
            // the delay. The 30000 ms of real time is just a backstop.
            fake_now += 10;
            return (said_text(host, back) && said_text(guest, back)) || fake_now - lost_at > 3000;
        },
        30000);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(said_text(guest, back) && said_text(host, back))
        << "not back after " << fake_now - lost_at << " ms of the clock";
    EXPECT_LE(fake_now - lost_at, 3000u);
    use(host);
    EXPECT_EQ(netplay_caller_count(), 0);
    for (Raw &caller : silent) EXPECT_TRUE(caller.closed_by_peer(&host, 200));
    // 0x7F000002 + i is 127.0.0.(2 + i), the addresses used above. Neither being closed for lack
    // of a seat nor for the guest's return may slow them.
    for (int i = 0; i < GetParam(); i++) EXPECT_EQ(netplay_backoff_ms(0x7F000002u + (uint32_t)i), 0u);

    ASSERT_TRUE(play_to(frames));
    // Equality with the model run is stronger than both sides agreeing, since it also rules out a
    // mistake that the two sides share.
    EXPECT_EQ(words[0], uncut[0]);
    EXPECT_EQ(words[1], uncut[1]);
    EXPECT_TRUE(both(NETPLAY_RUNNING));
}

// Three callers leave seats free among the eight, while 24 fill them and force the host to give
// seats up.
INSTANTIATE_TEST_SUITE_P(Callers, SilentCallers, ::testing::Values(3, 24),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, giving 3_silent and 24_silent.
                             return std::to_string(info.param) + "_silent";
                         });

TEST_F(Reconnect, AHostThatCannotListenAgainEndsTheSession)
{
    int port = 0;
    ASSERT_TRUE(connect_pair(host, guest, "", 2, &port));
    // The test takes the host's port while the session runs. SO_REUSEADDR is needed because the
    // connected stream still uses that port, and the zeroed address binds it on all local
    // addresses.
    RawListener squatter;
    squatter.fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(squatter.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    ASSERT_EQ(bind(squatter.fd, (sockaddr *)&a, sizeof a), 0);
    ASSERT_EQ(listen(squatter.fd, 1), 0);
    use(host);
    netplay_connection_lost();
    // The session ends inside the call itself: with no way for the guest to return, there is
    // nothing to wait for.
    EXPECT_EQ(netplay_state(), NETPLAY_IDLE);
    EXPECT_EQ(last_said(host), "The connection was lost and could not be restored.");
}

// A side that is running and reconnecting, wired to a socket pair.
struct Wired : ::testing::Test {
    Side side;
    Raw other;
    void SetUp() override
    {
        logged.clear();
        init_side(side);
    }
    // Puts the side into the middle of a reconnection by hand. Both clocks start at fake_now, one
    // for the whole episode and one for the current stream, so tests can age them separately.
    void start(int role)
    {
        wire_side(side, NETPLAY_RUNNING, role, other);
        np().reconnecting = 1;
        np().reconnect_start = fake_now;
        np().attempt_tick = fake_now;
        std::strcpy(np().code, "c");
        // Wiring the side may already have sent messages. They are read off until none comes, so
        // that a test sees only what it causes itself.
        std::vector<uint8_t> scrap;
        int type;
        while (other.read_msg(&type, &scrap, nullptr, 20)) {
        }
    }
    void TearDown() override
    {
        other.close_fd();
        use(side);
        netplay_shutdown();
        netplay_use(nullptr);
    }
    // The sender's own frame comes first, then the next input frame it expects. The second number
    // decides what has to be sent again.
    std::vector<uint8_t> resume_payload(uint32_t local, uint32_t expects)
    {
        std::vector<uint8_t> p(8);
        put_le32(p.data(), local);
        put_le32(p.data() + 4, expects);
        return p;
    }
};

struct ResendCase {
    const char *name;
    uint32_t sent_up_to;  // next local frame to send
    uint32_t expected;    // the other side's next remote frame
    int resent;           // -1: the session ends
};
VANTREL_PRINT_CASE_BY_NAME(ResendCase)
struct Resend : Wired, ::testing::WithParamInterface<ResendCase> {};

TEST_P(Resend, SendsWhatTheOtherSideLacks)
{
    const ResendCase &c = GetParam();
    start(NETPLAY_ROLE_GUEST);
    np().next_send_frame = c.sent_up_to;
    // Each ring entry tells its own index, so a resent word shows which place it was read from.
    for (int i = 0; i < NETPLAY_RING; i++) np().local_ring[i] = (uint16_t)(0x500 + i);
    std::vector<uint8_t> p = resume_payload(0, c.expected);
    netplay_resume(p.data());
    if (c.resent < 0) {
        EXPECT_EQ(netplay_state(), NETPLAY_IDLE);
        EXPECT_EQ(last_said(side), "The connection came back, but the two games could not be matched up again, so "
                                   "the session was ended.");
        return;
    }
    EXPECT_EQ(np().reconnecting, 0);
    EXPECT_EQ(last_said(side), "The connection is back. Carrying on.");
    for (int i = 0; i < c.resent; i++) {
        int type = 0;
        std::vector<uint8_t> payload;
        ASSERT_TRUE(other.read_msg(&type, &payload));
        EXPECT_EQ(type, NETPLAY_MSG_INPUT);
        EXPECT_EQ(get_le32(payload.data()), c.expected + (uint32_t)i);
        // The ring index wraps at 64: frame 127 comes from entry 63 and carries 0x53F, frame 128
        // from entry 0 and carries 0x500.
        EXPECT_EQ(get_le16(payload.data() + 4), 0x500 + (c.expected + (uint32_t)i) % 64);
    }
    int type = 0;
    std::vector<uint8_t> payload;
    // Nothing may follow the expected frames, since a surplus input would be an unexpected frame
    // to the receiver.
    EXPECT_FALSE(other.read_msg(&type, &payload, nullptr, 20));
}

// The next frame to send is one past the last sent: 131 against 127 means frames 127 to 130, four
// in all. A gap of 56 is still made good and 57 ends the session. So does a side that expects 132,
// as it claims to hold frame 131, which was not sent.
const ResendCase resend_cases[] = {
    {"up to 130 from 127", 131, 127, 4}, {"nothing lacking", 131, 131, 0},       {"56 apart", 200, 144, 56},
    {"57 apart", 200, 143, -1},          {"expects one not sent", 131, 132, -1},
};
INSTANTIATE_TEST_SUITE_P(Frames, Resend, ::testing::ValuesIn(resend_cases), case_name<ResendCase>);

struct NewStreamCase {
    const char *name;
    int role;
    int step;                    // the reconnection step the stream has reached
    std::vector<uint8_t> bytes;  // what comes on it
    const char *ends;            // the session ends with this text; null: it runs on
    uint32_t backoff;            // the host's slowing of the stream's address after it
};
VANTREL_PRINT_CASE_BY_NAME(NewStreamCase)
struct NewStream : Wired, ::testing::WithParamInterface<NewStreamCase> {};

// The guest's stream to the host, and the host's stream once it is proven, end the
// session with End or Disconnect; a caller of the host that has not proven the code only
// leaves, and bad framing only loses the new stream.
TEST_P(NewStream, EndsTheSessionOnlyFromAProvenOrTheHostsSide)
{
    const NewStreamCase &c = GetParam();
    start(c.role);
    np().reconnect_step = c.step;
    feed(side, c.bytes);
    if (c.ends) {
        EXPECT_EQ(netplay_state(), NETPLAY_IDLE);
        EXPECT_EQ(last_said(side), c.ends);
        // An ending the other player chose is told as plain news, not as an error.
        EXPECT_EQ(side.said.back().is_error, 0);
        return;
    }
    // Losing the new stream puts the side back at step 0 with no peer and nothing said, still
    // inside the same episode.
    EXPECT_EQ(netplay_state(), NETPLAY_RUNNING);
    EXPECT_EQ(np().reconnecting, 1);
    EXPECT_EQ(np().peer, NET_INVALID);
    EXPECT_EQ(np().reconnect_step, 0);
    EXPECT_TRUE(side.said.empty()) << last_said(side);
    EXPECT_EQ(netplay_backoff_ms(0), c.backoff) << "the stream's address (none for a socket pair)";
    if (c.role == NETPLAY_ROLE_GUEST) {
        // The guest is the side that calls, so it alone has a next attempt to check, one second
        // on.
        EXPECT_EQ(np().next_attempt, fake_now + 1000);
    }
}

// The same message has a different effect depending on who sent it and how far the stream has
// come. End and Disconnect count from the host, or from a guest at step 2. Bad framing costs the
// address 1000 ms only at the host's steps 0 and 1, where the caller has proven nothing yet.
const NewStreamCase new_stream_cases[] = {
    {"End to the guest", NETPLAY_ROLE_GUEST, 0, frame_msg(NETPLAY_MSG_END, {'x'}),
     "The other player ended the session.", 0},
    {"Disconnect to the guest", NETPLAY_ROLE_GUEST, 1, frame_msg(NETPLAY_MSG_DISCONNECT, {}),
     "The other player disconnected.", 0},
    {"End on the host's proven stream", NETPLAY_ROLE_HOST, 2, frame_msg(NETPLAY_MSG_END, {'x'}),
     "The other player ended the session.", 0},
    {"End from a caller before its Hello", NETPLAY_ROLE_HOST, 0, frame_msg(NETPLAY_MSG_END, {'x'}), nullptr, 0},
    {"Disconnect from a caller before its proof", NETPLAY_ROLE_HOST, 1, frame_msg(NETPLAY_MSG_DISCONNECT, {}), nullptr,
     0},
    {"bad framing from an unproven caller is a guess", NETPLAY_ROLE_HOST, 0, {0, 0, 1}, nullptr, 1000},
    {"a frame too long from a caller past its Hello", NETPLAY_ROLE_HOST, 1, {0x01, 0x02, 1}, nullptr, 1000},
    {"bad framing on the host's proven stream", NETPLAY_ROLE_HOST, 2, {0, 0}, nullptr, 0},
    {"bad framing on the guest's new stream", NETPLAY_ROLE_GUEST, 1, {0xFF, 0xFF, 1}, nullptr, 0},
};
INSTANTIATE_TEST_SUITE_P(Messages, NewStream, ::testing::ValuesIn(new_stream_cases), case_name<NewStreamCase>);

TEST_F(Wired, AnUnexpectedMessageDropsOnlyTheNewStream)
{
    start(NETPLAY_ROLE_GUEST);
    // The message is well formed at 6 bytes, so it is refused for coming before the Resume. In a
    // running session without a break, the same kind of mistake would end the game.
    feed(side, frame_msg(NETPLAY_MSG_INPUT, {1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(netplay_state(), NETPLAY_RUNNING);
    EXPECT_EQ(np().peer, NET_INVALID);
    EXPECT_EQ(np().next_attempt, fake_now + 1000);
}

TEST_F(Wired, AWrongProofOnTheNewStreamIsRefusedAndSlowsTheNext)
{
    start(NETPLAY_ROLE_HOST);
    std::vector<uint8_t> hello(17, 3);
    hello[0] = 1;
    feed(side, frame_msg(NETPLAY_MSG_HELLO, hello));
    EXPECT_EQ(np().reconnect_step, 1);
    // The proof has the proper 32 bytes, so it is turned down for its content and counts as a
    // wrong guess.
    feed(side, frame_msg(NETPLAY_MSG_GUEST_PROOF, std::vector<uint8_t>(32, 0)));
    EXPECT_EQ(np().peer, NET_INVALID);
    EXPECT_EQ(netplay_backoff_ms(0), 1000u) << "the stream's address (none for a socket pair)";
    EXPECT_EQ(netplay_state(), NETPLAY_RUNNING);
}

TEST_F(Wired, TimeLimitsOfTheEpisodeAndOfANewStream)
{
    start(NETPLAY_ROLE_GUEST);
    // start() set the attempt's clock to now, so this puts the stream just over its 8 seconds.
    // That costs the stream but not the session, and no frame is ready meanwhile.
    fake_now += 8001;
    netplay_reconnect_step(fake_now);
    EXPECT_EQ(np().peer, NET_INVALID);
    EXPECT_EQ(netplay_state(), NETPLAY_RUNNING);
    EXPECT_FALSE(netplay_frame_ready());
    // Moves the start of the episode back to exactly 60 seconds ago, which is still allowed. The
    // next attempt is set 5 seconds ahead so that this step does not call out and only the time
    // limit is at work.
    np().reconnect_start = fake_now - 60000;
    np().next_attempt = fake_now + 5000;
    netplay_reconnect_step(fake_now);
    EXPECT_EQ(netplay_state(), NETPLAY_RUNNING);
    fake_now += 1;
    netplay_reconnect_step(fake_now);
    EXPECT_EQ(netplay_state(), NETPLAY_IDLE);
    EXPECT_EQ(last_said(side), "The connection could not be restored, so the session was ended.");
}

}  // namespace
