/*
 * Runs a host and a joiner on one thread by selecting a side's context before each netplay call.
 * The fixture gives both sides the same callbacks and a clock that moves only when a test moves
 * it, while the waiting helpers measure real time with net_tick(). After host_session and
 * join_session, pump_for polls the two sides in turn until the test's condition holds. Log lines
 * also come from router threads, so their list is guarded by a spin lock.
 */
#include "netplay_router_test.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "netplay/discovery.h"
#include "netplay/upnp.h"
#include "netplay_router_fakes.h"

uint32_t fake_time = 5000;
std::string game_title;
std::vector<std::string> side_said[2];

namespace {

// The router threads log too.
std::atomic_flag log_lock = ATOMIC_FLAG_INIT;
// Touched only while log_lock is held. SetUp does not empty it, so lines of earlier tests in the
// same process remain.
std::vector<std::string> log_lines;

NetplayContext sides[2];
// The side selected last by use_side; hook_message files each text under it.
int current;
// Nonzero from a successful join_session until netplay_join_poll reports a result.
int joining;

uint32_t fake_clock(void) { return fake_time; }
const char *hook_game(void) { return game_title.c_str(); }
void hook_message(const char *text, int) { side_said[current].push_back(text); }
const NetplayShellHost callbacks = [] {
    NetplayShellHost h = {};
    h.game_name = hook_game;
    h.message = hook_message;
    return h;
}();

}  // namespace

int log_printf(const char *format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    // Formatting is done before taking the lock, to hold it briefly. A longer text is cut to 1023
    // characters, but n is still its full length.
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    while (log_lock.test_and_set())
        ;
    log_lines.push_back(line);
    log_lock.clear();
    return n;
}

std::vector<std::string> logged_with(const std::string &prefix)
{
    std::vector<std::string> out;
    while (log_lock.test_and_set())
        ;
    for (const std::string &line : log_lines)
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    log_lock.clear();
    return out;
}

// The index and the context must change together, or messages would be filed under the wrong side.
void use_side(int i)
{
    current = i;
    netplay_use(&sides[i]);
}

int state_of(int i)
{
    use_side(i);
    return netplay_state();
}

int free_tcp_port(void)
{
    NetSocket s;
    int port = 0;
    if (net_listen_on(LOOPBACK, 0, &s) == NET_LISTEN_OK) port = net_local_port(s);
    net_close(s);
    return port;
}

bool host_session(int port, const char *code)
{
    use_side(0);
    char error[300] = "";
    bool ok = netplay_host(port, code, 2, error, sizeof error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

bool join_session(int port, const char *code)
{
    use_side(1);
    char error[300] = "";
    bool ok = netplay_join_start("127.0.0.1", port, code, error, sizeof error);
    EXPECT_TRUE(ok) << error;
    joining = ok;
    return ok;
}

bool pump_for(bool (*done)(void), int wall_ms)
{
    uint32_t start = net_tick();
    // The condition is tested before the time limit, so one that already holds succeeds without a
    // poll. After the first round done() runs with side 1 selected.
    while (!done()) {
        if (net_tick() - start > (uint32_t)wall_ms) return false;
        use_side(0);
        netplay_poll();
        use_side(1);
        if (joining) {
            char error[300];
            // Any nonzero result, success or failure, ends the join; from the next round side 1 is
            // polled like side 0.
            if (netplay_join_poll(error, sizeof error) != 0) joining = 0;
        } else {
            netplay_poll();
        }
        net_sleep(1);
    }
    return true;
}

bool router_idle(int wall_ms)
{
    uint32_t start = net_tick();
    while (upnp_busy()) {
        if (net_tick() - start > (uint32_t)wall_ms) return false;
        net_sleep(2);
    }
    return true;
}

bool Asker::open(void)
{
    s = net_udp_open();
    if (s == NET_INVALID || !net_udp_bind(s, LOOPBACK, 0, false)) return false;
    net_set_blocking(s, false);
    return true;
}

void Asker::ask(int port, int version)
{
    uint8_t query[6];
    discovery_build_query(query);
    // Overwrites the version byte of a query that is otherwise well formed, so a test can ask with
    // another version.
    query[5] = (uint8_t)version;
    net_send_to(s, LOOPBACK, port, query, sizeof query);
}

bool Asker::answer(std::vector<uint8_t> *out, int side, int wall_ms)
{
    uint32_t start = net_tick();
    while (net_tick() - start < (uint32_t)wall_ms) {
        use_side(side);
        // The side must be polled here, since it shares this thread and could not answer
        // otherwise.
        netplay_poll();
        uint8_t data[256];
        int n = net_recv_from(s, data, sizeof data, nullptr, nullptr);
        if (n > 0) {
            out->assign(data, data + n);
            return true;
        }
        net_sleep(1);
    }
    return false;
}

int Asker::drain(void)
{
    int n = 0;
    uint8_t data[256];
    // Gives datagrams already sent time to arrive. No side is polled, so no new answers are
    // provoked.
    net_sleep(50);
    while (net_recv_from(s, data, sizeof data, nullptr, nullptr) > 0) n++;
    return n;
}

void RouterTest::SetUp()
{
    ASSERT_TRUE(net_startup());
    netplay_clock = fake_clock;
    net_endpoints.discovery_port = free_udp_port();
    game_title.clear();
    joining = 0;
    for (int i = 0; i < 2; i++) {
        side_said[i].clear();
        use_side(i);
        netplay_init(&callbacks);
    }
}

void RouterTest::TearDown()
{
    for (int i = 1; i >= 0; i--) {
        use_side(i);
        netplay_shutdown();
    }
    // The order matters: sides shut down first, then router work finishes, then the port is closed
    // and that work awaited too. The sockets layer goes last because the earlier steps may still
    // use it.
    EXPECT_TRUE(router_idle(10000));
    upnp_close_port();
    router_idle(10000);
    netplay_use(nullptr);
    net_cleanup();
}
