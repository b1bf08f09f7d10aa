// The Winsock side of netplay: two sessions in one process over 127.0.0.1 meet, prove
// the code with nonces from the system's random source, run frames in lockstep and part.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "netplay/netplay_session.h"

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
const NetplayCallbacks callbacks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, hook_message, nullptr};

NetplayContext sides[2];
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

}  // namespace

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
        if (!joined)
            joined = netplay_join_poll(error, sizeof error);
        else
            netplay_poll();
        use(0);
        bool a = netplay_state() == NETPLAY_RUNNING;
        use(1);
        if (a && netplay_state() == NETPLAY_RUNNING)
            break;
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
            if (frames[i] < 40 && netplay_frame_ready()) {
                netplay_begin_frame();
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
    for (int f = 0; f < 40; f++)
        EXPECT_EQ(words[0][f], words[1][f]) << f;
    EXPECT_EQ(words[0][39], (uint32_t)(0x200 + 37) << 16 | (0x100 + 37));
    use(1);
    netplay_stop("Netplay stopped");
    use(0);
    start = net_tick();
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
