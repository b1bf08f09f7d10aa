// The Winsock side of netplay: two sessions in one process over 127.0.0.1 meet, prove
// the code with nonces from the system's random source, run frames in lockstep and part.
#include <winsock2.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "netplay/netplay_session.h"

// Runs two netplay sessions in one process, a host in sides[0] and a guest in sides[1], over
// loopback TCP. use() selects both the context that the netplay calls work on and the slot of said
// that hook_message fills, so each step switches side first. A test initialises both contexts,
// hosts, starts the join and then polls the sides in turn on one thread until both report running.
// At the end both are shut down and no context stays selected. log_printf prints nothing and
// returns the length the text would have.
int log_printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    return n;
}

namespace {

std::string said[2];
int current;
void hook_message(const char *text, int) { said[current] = text; }
const NetplayShellHost callbacks = [] {
    NetplayShellHost h = {};
    h.message = hook_message;
    return h;
}();

NetplayContext sides[2];
// The index and the context must move together; otherwise a message from one session would land in
// the other's slot of said.
void use(int i)
{
    current = i;
    netplay_use(&sides[i]);
}

int free_port(void)
{
    // A port in the upper range that nothing in this test holds.
    return 40000 + (int)(net_tick() % 20000);
}

// A stream to the port from a loopback address of choice, left blocking; INVALID_SOCKET
// when it cannot be made.
SOCKET connect_from(const char *from, int port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr(from);
    // sin_port is still 0 here, so the system picks a free local port and the same address can
    // call again and again.
    if (s == INVALID_SOCKET || bind(s, (sockaddr *)&a, sizeof a) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    a.sin_port = htons((u_short)port);
    if (connect(s, (sockaddr *)&a, sizeof a) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

}  // namespace

// A silent caller and one that hangs up and calls again without pause, from other
// addresses, keep no guest out: it meets the host within 3 seconds.
TEST(NetplayWinsock, AGuestGetsInPastASilentCallerAndOneThatCallsInALoop)
{
    for (int i = 0; i < 2; i++) {
        use(i);
        netplay_init(&callbacks);
    }
    int port = free_port();
    char error[300] = "";
    use(0);
    ASSERT_TRUE(netplay_host(port, "winsock", 2, error, sizeof error)) << error;
    // This stream stays open and sends nothing until the end of the test.
    SOCKET idle = connect_from("127.0.0.2", port);
    ASSERT_NE(idle, INVALID_SOCKET);
    int calls = 0;
    auto call_once = [&] {
        SOCKET s = connect_from("127.0.0.3", port);
        if (s != INVALID_SOCKET) calls++;
        // The host is polled between connecting and hanging up, so it runs while the call is still
        // open.
        use(0);
        netplay_poll();
        closesocket(s);
    };
    // These calls come before the guest starts, so the host already has a backlog of hang-ups when
    // the join begins.
    for (int i = 0; i < 20; i++) call_once();
    use(1);
    ASSERT_TRUE(netplay_join_start("127.0.0.1", port, "winsock", error, sizeof error)) << error;
    uint32_t start = net_tick();
    int joined = 0;
    bool met = false;
    while (!met && net_tick() - start < 3000) {
        call_once();
        use(1);
        // netplay_join_poll drives the guest until it gives a nonzero result; from then on the
        // guest is polled like the host.
        if (!joined) joined = netplay_join_poll(error, sizeof error);
        else netplay_poll();
        use(0);
        bool a = netplay_state() == NETPLAY_RUNNING;
        use(1);
        // Both sides must be running in the same pass; one side alone does not count as met.
        met = a && netplay_state() == NETPLAY_RUNNING;
        net_sleep(1);
    }
    EXPECT_TRUE(met) << error << " / " << said[0] << " after " << net_tick() - start << " ms";
    EXPECT_GE(calls, 20);
    closesocket(idle);
    for (int i = 0; i < 2; i++) {
        use(i);
        netplay_shutdown();
    }
    netplay_use(nullptr);
}

TEST(NetplayWinsock, TwoSessionsMeetPlayAndPart)
{
    uint8_t nonce[16];
    ASSERT_TRUE(net_random(nonce, sizeof nonce));
    for (int i = 0; i < 2; i++) {
        use(i);
        netplay_init(&callbacks);
    }
    int port = free_port();
    char error[300] = "";
    use(0);
    ASSERT_TRUE(netplay_host(port, "winsock", 2, error, sizeof error)) << error;
    use(1);
    ASSERT_TRUE(netplay_join_start("127.0.0.1", port, "winsock", error, sizeof error)) << error;
    uint32_t start = net_tick();
    int joined = 0;
    while (net_tick() - start < 5000) {
        use(0);
        netplay_poll();
        use(1);
        if (!joined) joined = netplay_join_poll(error, sizeof error);
        else netplay_poll();
        use(0);
        bool a = netplay_state() == NETPLAY_RUNNING;
        use(1);
        if (a && netplay_state() == NETPLAY_RUNNING) break;
        net_sleep(1);
    }
    ASSERT_EQ(joined, 1) << error;
    use(0);
    ASSERT_EQ(netplay_state(), NETPLAY_RUNNING) << said[0];
    EXPECT_NE(netplay_socket_event(), nullptr);
    uint32_t words[2][40];
    int frames[2] = {0, 0};
    start = net_tick();
    while ((frames[0] < 40 || frames[1] < 40) && net_tick() - start < 5000) {
        for (int i = 0; i < 2; i++) {
            use(i);
            netplay_poll();
            // A side that has its 40 frames stops playing but is still polled, so the slower side
            // can finish.
            if (frames[i] < 40 && netplay_frame_ready()) {
                netplay_begin_frame();
                // Each side offers its own word in p1, 0x100 + frame for the host and 0x200 +
                // frame for the guest; the exchange then fills in both players' words.
                uint16_t p1 = (uint16_t)((i + 1) * 0x100 + frames[i]), p2 = 0;
                netplay_exchange_input(&p1, &p2);
                netplay_end_frame();
                words[i][frames[i]++] = (uint32_t)p2 << 16 | p1;
            }
        }
        net_sleep(1);
    }
    ASSERT_EQ(frames[0], 40);
    ASSERT_EQ(frames[1], 40);
    for (int f = 0; f < 40; f++) EXPECT_EQ(words[0][f], words[1][f]) << f;
    // Input is played two frames after it was given: frame 39 carries the words of frame 37, 0x125
    // and 0x225, packed as 0x02250125.
    EXPECT_EQ(words[0][39], (uint32_t)(0x200 + 37) << 16 | (0x100 + 37));
    use(1);
    netplay_stop("Netplay stopped");
    use(0);
    start = net_tick();
    // Only the guest stopped; the host learns of it by polling.
    while (netplay_state() != NETPLAY_IDLE && net_tick() - start < 3000) {
        netplay_poll();
        net_sleep(1);
    }
    EXPECT_EQ(said[0], "The other player disconnected.");
    for (int i = 0; i < 2; i++) {
        use(i);
        netplay_shutdown();
    }
    netplay_use(nullptr);
}
