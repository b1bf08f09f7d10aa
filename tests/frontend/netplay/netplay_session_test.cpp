// Hosting, joining, stopping and the status text.
#include <cstring>

#include "netplay_fixture.h"
#include "test_cases.h"

namespace {

// Gives each test one initialised side and an empty log. TearDown also deselects the context,
// because side is destroyed with the fixture and must not stay selected.
struct Session : ::testing::Test {
    Side side;
    void SetUp() override
    {
        logged.clear();
        init_side(side);
    }
    void TearDown() override
    {
        use(side);
        netplay_shutdown();
        netplay_use(nullptr);
    }
};

TEST_F(Session, HostingTakesPortsFrom1024AndClampsTheDelay)
{
    char error[300] = "";
    // 1023 and 65536 lie just outside the accepted range on either end.
    EXPECT_FALSE(netplay_host(1023, "", 2, error, sizeof error));
    EXPECT_STREQ(error, "Choose a port between 1024 and 65535.");
    EXPECT_FALSE(netplay_host(65536, "", 2, error, sizeof error));
    struct Row {
        int asked, kept;
    };
    // The kept delay lies between 1 and 8: 0 and -3 rise to 1, 4 is unchanged and 12 falls to 8.
    for (Row r : {Row{0, 1}, Row{-3, 1}, Row{4, 4}, Row{12, 8}}) {
        int port = free_port();
        ASSERT_TRUE(netplay_host(port, nullptr, r.asked, error, sizeof error)) << error;
        EXPECT_EQ(np().delay, r.kept);
        EXPECT_EQ(std::string(netplay_status_text()), "Netplay: waiting for Player 2 on port " + std::to_string(port));
        EXPECT_FALSE(netplay_host(port, nullptr, 2, error, sizeof error));
        EXPECT_STREQ(error, "Netplay is already running. Stop it first.");
        // Without this stop the next row's netplay_host would be refused as already running.
        netplay_stop(nullptr);
    }
}

TEST_F(Session, APortInUseIsRefused)
{
    // Holds the port for the length of the test, so that the listen inside netplay_host fails; the
    // state must then still be idle.
    RawListener busy;
    ASSERT_TRUE(busy.open("0.0.0.0"));
    char error[300] = "";
    EXPECT_FALSE(netplay_host(busy.port, "", 2, error, sizeof error));
    EXPECT_STREQ(error, "Could not listen on that port (is another program, or another copy of this one, using it?).");
    EXPECT_EQ(netplay_state(), NETPLAY_IDLE);
}

TEST_F(Session, TheShellsRefusalAndABrokenRandomSourceStopHostingAndJoining)
{
    char error[300] = "";
    // The shell's refusal must reach the caller word for word, from hosting and joining alike.
    side.refuse = "Load a game first.";
    EXPECT_FALSE(netplay_host(free_port(), "", 2, error, sizeof error));
    EXPECT_STREQ(error, "Load a game first.");
    EXPECT_FALSE(netplay_join_start("127.0.0.1", 5000, "", error, sizeof error));
    EXPECT_STREQ(error, "Load a game first.");
    side.refuse.clear();
    // The random source is a global shared with other tests, so it has to be put back. The check
    // in between is an EXPECT, which carries on after a failure and lets the restore run.
    bool (*saved)(void *, size_t) = netplay_random_source;
    netplay_random_source = [](void *, size_t) { return false; };
    EXPECT_FALSE(netplay_host(free_port(), "", 2, error, sizeof error));
    EXPECT_STREQ(error, "Windows could not provide secure random numbers, so netplay cannot start.");
    netplay_random_source = saved;
}

TEST_F(Session, JoinChecksItsFieldsAndAllowsLowPorts)
{
    char error[300] = "";
    // Polling before a join has started is an error, not a wait: it returns -1 at once.
    EXPECT_EQ(netplay_join_poll(error, sizeof error), -1);
    EXPECT_STREQ(error, "Not connecting.");
    EXPECT_FALSE(netplay_join_start("", 5000, "", error, sizeof error));
    EXPECT_STREQ(error, "Enter the host's address.");
    // Port 0 is refused, but 1023 is accepted below: the lower limit of 1024 applies to hosting,
    // not to joining.
    EXPECT_FALSE(netplay_join_start("127.0.0.1", 0, "", error, sizeof error));
    EXPECT_STREQ(error, "Enter a valid port.");
    // Nothing listens on port 1023 here: the join is tried and fails to connect.
    ASSERT_TRUE(netplay_join_start("127.0.0.1", 1023, "", error, sizeof error));
    // 0 means still connecting, so the loop below runs until the result is nonzero or the time is
    // up; a timeout would leave 0 and fail the check for -1.
    int result = 0;
    poll_until(
        &side, nullptr, [&] { return (result = netplay_join_poll(error, sizeof error)) != 0; }, 6000);
    EXPECT_EQ(result, -1);
    EXPECT_STREQ(error, "Could not connect. Check the address and that the host is waiting for a player (and that "
                        "the host's firewall allows this program).");
}

TEST(LocalAddresses, LoopbackIsLeftOutAndTheTextStaysWithin107Characters)
{
    // Addresses are numbers with the first part in the highest byte: 0xC0A80114 is 192.168.1.20.
    struct Row {
        std::vector<uint32_t> addresses;
        std::string text;
    };
    std::vector<uint32_t> many(12, 0xC0A8640Au);  // 192.168.100.10, 14 characters
    std::string joined = "192.168.100.10";
    for (int i = 1; i < 7; i++)  // six make 94 characters, seven 110: the eighth would start at 112
        joined += ", 192.168.100.10";
    for (const Row &r : {Row{{}, ""}, Row{{0x7F000001u}, ""}, Row{{0x7F000101u, 0x0A000005u}, "10.0.0.5"},
                         Row{{0xC0A80114u, 0x7F000001u, 0xAC100001u}, "192.168.1.20, 172.16.0.1"}, Row{many, joined}}) {
        char text[128];
        netplay_format_addresses(r.addresses.data(), (int)r.addresses.size(), text, sizeof text);
        EXPECT_EQ(std::string(text), r.text);
        // An address may still be added to a text of up to 107 characters, which brings at most a
        // separator of 2 and an address of 15. That makes 124, which fits the 128 byte buffer with
        // its terminator.
        EXPECT_LE(std::strlen(text), 107u + 2 + 15);
    }
}

TEST_F(Session, LocalAddressesAreKeptFor30Seconds)
{
    // Drops any text kept by an earlier test, so that the 30 seconds count from the fake time set
    // next.
    netplay_forget_local_addresses();
    fake_now = 5000;
    const char *first = netplay_local_addresses();
    std::string text = first;
    EXPECT_EQ(text.find("127."), std::string::npos);
    // Compares pointers, not text: the second call must hand back the same storage.
    EXPECT_EQ(netplay_local_addresses(), first);
    // Within 30 s the text is not built again, even when it was empty.
    fake_now += 30000;
    EXPECT_EQ(std::string(netplay_local_addresses()), text);
    // One step past the 30 seconds. The text is compared by content, which stays equal after a
    // rebuild as long as the machine's addresses do not change.
    fake_now += 1;
    EXPECT_EQ(std::string(netplay_local_addresses()), text);
    // The kept text carries a fake time, so it is dropped before another test sets its own clock.
    netplay_forget_local_addresses();
}

TEST_F(Session, StoppingAnIdleSessionDoesNothing)
{
    netplay_stop("Netplay stopped");
    EXPECT_TRUE(side.said.empty());
    EXPECT_EQ(side.ended, 0);
    // The log was cleared before init_side, so this also requires that initialising logs nothing.
    EXPECT_TRUE(logged.empty());
}

// One row of the status table: a round_trip of 0 means that no ping has been measured, and waiting
// adds the closing note about the other player.
struct StatusCase {
    const char *name;
    uint32_t round_trip;
    int delay;
    int waiting;
    const char *text;
};
VANTREL_PRINT_CASE_BY_NAME(StatusCase)
struct Status : Session, ::testing::WithParamInterface<StatusCase> {};

TEST_P(Status, SaysPingAndTheSuggestedDelay)
{
    const StatusCase &c = GetParam();
    Raw other;
    // Puts the side straight into a running session as the guest, so the fields can be set by hand
    // without a real handshake.
    wire_side(side, NETPLAY_RUNNING, NETPLAY_ROLE_GUEST, other);
    np().round_trip = c.round_trip;
    np().delay = c.delay;
    np().waiting = c.waiting;
    EXPECT_STREQ(netplay_status_text(), c.text);
    other.close_fd();
}

// The rows pin both sides of each step: 25 ms suits delay 1 but 26 does not, 59 suits 2 but 60
// does not, and 93 suits 3 but 94 does not. At delay 4 even 500 ms brings no advice to go higher.
// When both notes apply, the delay advice comes before the waiting note.
const StatusCase status_cases[] = {
    {"no ping yet", 0, 2, 0, "Netplay: Player 2, delay 2"},
    {"no ping yet waiting", 0, 2, 1, "Netplay: Player 2, delay 2 (waiting for the other player)"},
    {"25 ms", 25, 1, 0, "Netplay: Player 2, delay 1, ping 25 ms"},
    {"26 ms", 26, 1, 0, "Netplay: Player 2, delay 1, ping 26 ms (a higher delay is suggested)"},
    {"59 ms", 59, 2, 0, "Netplay: Player 2, delay 2, ping 59 ms"},
    {"60 ms", 60, 2, 0, "Netplay: Player 2, delay 2, ping 60 ms (a higher delay is suggested)"},
    {"93 ms", 93, 3, 0, "Netplay: Player 2, delay 3, ping 93 ms"},
    {"94 ms", 94, 3, 1,
     "Netplay: Player 2, delay 3, ping 94 ms (a higher delay is suggested) (waiting for the other player)"},
    {"500 ms stays at 4", 500, 4, 0, "Netplay: Player 2, delay 4, ping 500 ms"},
    {"lower would do", 10, 3, 0, "Netplay: Player 2, delay 3, ping 10 ms (a lower delay would do)"},
};
INSTANTIATE_TEST_SUITE_P(Ping, Status, ::testing::ValuesIn(status_cases), case_name<StatusCase>);

TEST_F(Session, StatusWhileConnectingAndReconnecting)
{
    Raw other;
    wire_side(side, NETPLAY_HANDSHAKING, NETPLAY_ROLE_GUEST, other);
    EXPECT_STREQ(netplay_status_text(), "Netplay: connecting...");
    np().state = NETPLAY_RUNNING;
    // The state stays running while the connection is being restored, so this flag must take
    // precedence over the usual ping and delay text.
    np().reconnecting = 1;
    // 12999 ms must show as 12 s: the elapsed time is cut to whole seconds, not rounded to 13.
    np().reconnect_start = fake_now - 12999;
    EXPECT_STREQ(netplay_status_text(), "Netplay: connection lost, trying to get it back (12 s)...");
    other.close_fd();
}

}  // namespace
