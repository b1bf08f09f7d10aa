/*
 * Runs two netplay sides and scripted raw peers inside one test process. use() points both the
 * library context and the callbacks at one Side, so every netplay call depends on the last use(),
 * and the hooks read their answers from that Side's fields and record what happened there.
 * Netplay's own limits follow fake_now, which stands still until a test moves it, while the waits
 * here measure real time with net_tick(). Those waits poll the other end between tries, because
 * nothing else would move it on.
 */
#include "netplay_fixture.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "netplay/sha256.h"

uint32_t fake_now = 1000;
std::vector<std::string> logged;

// The host's log.
int log_printf(const char *format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    logged.push_back(line);
    return n;
}

namespace {

// Not owned. A Side has to be in use, and still alive, whenever a netplay call can reach a hook.
Side *current;
uint32_t fake_clock(void) { return fake_now; }

int hook_can_start(char *text, int size)
{
    if (current->refuse.empty()) return 1;
    std::snprintf(text, (size_t)size, "%s", current->refuse.c_str());
    return 0;
}

const char *const names[3] = {"First", "Second", "Third"};
void hook_settings(NetplaySettingsList *list)
{
    std::memcpy(list->game_hash, current->game, 32);
    list->count = current->count;
    for (int i = 0; i < current->count && i < 3; i++) {
        list->names[i] = names[i];
        list->values[i] = current->values[i];
    }
}
void hook_started(void) { current->started++; }
void hook_ended(void) { current->ended++; }
uint64_t hook_hash(void) { return current->hash; }
void hook_message(const char *text, int is_error) { current->said.push_back({text, is_error}); }

const NetplayShellHost callbacks = [] {
    NetplayShellHost h = {};
    h.can_start = hook_can_start;
    h.settings_fingerprint = hook_settings;
    h.session_started = hook_started;
    h.session_ended = hook_ended;
    h.state_hash = hook_hash;
    h.message = hook_message;
    return h;
}();

// Adds the flag to those already set. Without it a recv with nothing to read would block, and the
// side that should send could not be polled.
void nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

}  // namespace

void use(Side &side)
{
    current = &side;
    netplay_use(&side.context);
}

void init_side(Side &side)
{
    netplay_clock = fake_clock;
    use(side);
    netplay_init(&callbacks);
}

// Binds to port 0, lets the system pick and reads the number back. Closing the socket gives the
// port up again, so it should be used soon.
int free_port(void)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, (sockaddr *)&a, sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, (sockaddr *)&a, &len);
    close(fd);
    return ntohs(a.sin_port);
}

// Leaves the last side it polled current, so a caller that goes on to read a state has to call
// use() first.
void poll_once(Side *a, Side *b)
{
    if (a) {
        use(*a);
        netplay_poll();
    }
    if (b) {
        use(*b);
        netplay_poll();
    }
}

std::string last_said(Side &side) { return side.said.empty() ? std::string() : side.said.back().text; }

bool said_text(Side &side, const std::string &text)
{
    for (const Said &s : side.said)
        if (s.text == text) return true;
    return false;
}

// The length is two bytes, low byte first, and counts the type byte with the payload: a 17-byte
// hello gives 12 00, the type and 17 bytes, 20 in all.
std::vector<uint8_t> frame_msg(int type, const std::vector<uint8_t> &payload)
{
    std::vector<uint8_t> out;
    uint32_t n = (uint32_t)payload.size() + 1;
    out.push_back((uint8_t)n);
    out.push_back((uint8_t)(n >> 8));
    out.push_back((uint8_t)type);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool Raw::connect_to(int port, const char *from)
{
    fd = socket(AF_INET, SOCK_STREAM, 0);
    if (from) {
        sockaddr_in b{};
        b.sin_family = AF_INET;
        inet_pton(AF_INET, from, &b.sin_addr);
        if (bind(fd, (sockaddr *)&b, sizeof b) != 0) return false;
    }
    // A listener whose queue is full never answers: the connect gives up after 2 s.
    timeval limit = {2, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    if (connect(fd, (sockaddr *)&a, sizeof a) != 0) return false;
    nonblocking(fd);
    return true;
}

bool Raw::call(int port, const char *from)
{
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in b{};
    b.sin_family = AF_INET;
    inet_pton(AF_INET, from, &b.sin_addr);
    if (fd < 0 || bind(fd, (sockaddr *)&b, sizeof b) != 0) return false;
    // Set before connecting, unlike in connect_to, so a connection still on its way returns
    // EINPROGRESS and counts as started.
    nonblocking(fd);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    return connect(fd, (sockaddr *)&a, sizeof a) == 0 || errno == EINPROGRESS;
}

void Raw::send_bytes(const std::vector<uint8_t> &bytes)
{
    size_t at = 0;
    // send may take only part of the bytes. An error or a full buffer ends the loop without a
    // report, and MSG_NOSIGNAL makes a closed peer such an error instead of a SIGPIPE that would
    // end the test.
    while (at < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += (size_t)n;
    }
}

void Raw::send_msg(int type, const std::vector<uint8_t> &payload) { send_bytes(frame_msg(type, payload)); }

bool Raw::read_msg(int *type, std::vector<uint8_t> *payload, Side *pump, int wall_ms)
{
    uint32_t start = net_tick();
    for (;;) {
        if (in.size() >= 2) {
            size_t n = (size_t)(in[0] | in[1] << 8);
            // A message spans n + 2 bytes, so a host reply with 48 bytes of payload has n = 49 and
            // needs 51. Bytes beyond it stay buffered for the next call, and a length of 0 is
            // never taken.
            if (in.size() >= n + 2 && n >= 1) {
                *type = in[2];
                payload->assign(in.begin() + 3, in.begin() + 2 + (long)n);
                in.erase(in.begin(), in.begin() + 2 + (long)n);
                return true;
            }
        }
        uint8_t buf[2048];
        ssize_t got = recv(fd, buf, sizeof buf, 0);
        if (got > 0) {
            in.insert(in.end(), buf, buf + got);
            continue;
        }
        if (got == 0) return false;
        if (net_tick() - start > (uint32_t)wall_ms) return false;
        if (pump) poll_once(pump, nullptr);
        net_sleep(1);
    }
}

bool Raw::closed_by_peer(Side *pump, int wall_ms)
{
    uint32_t start = net_tick();
    for (;;) {
        uint8_t buf[2048];
        ssize_t got = recv(fd, buf, sizeof buf, 0);
        // A reset counts as closed too, as it can come when the other end closes with bytes
        // unread. Bytes that arrive first are kept for read_msg.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
        if (got > 0) {
            in.insert(in.end(), buf, buf + got);
            continue;
        }
        if (net_tick() - start > (uint32_t)wall_ms) return false;
        if (pump) poll_once(pump, nullptr);
        net_sleep(1);
    }
}

void Raw::close_fd(void)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

bool RawListener::open(const char *address)
{
    fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    if (bind(fd, (sockaddr *)&a, sizeof a) != 0 || listen(fd, 4) != 0) return false;
    socklen_t len = sizeof a;
    getsockname(fd, (sockaddr *)&a, &len);
    port = ntohs(a.sin_port);
    nonblocking(fd);
    return true;
}

bool RawListener::accept_into(Raw &raw, Side *pump, int wall_ms)
{
    uint32_t start = net_tick();
    for (;;) {
        int c = accept(fd, nullptr, nullptr);
        if (c >= 0) {
            // On Linux an accepted socket doesn't inherit the listener's non-blocking mode. raw.fd
            // is overwritten, so raw must not hold an open socket.
            nonblocking(c);
            raw.fd = c;
            return true;
        }
        if (net_tick() - start > (uint32_t)wall_ms) return false;
        if (pump) {
            use(*pump);
            netplay_poll();
            netplay_join_poll(nullptr, 0);
        }
        net_sleep(1);
    }
}

RawListener::~RawListener()
{
    if (fd >= 0) close(fd);
}

void wire_side(Side &side, int state, int role, Raw &other)
{
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    nonblocking(fds[0]);
    nonblocking(fds[1]);
    use(side);
    NetplaySession &s = np();
    s.peer = fds[0];
    s.state = state;
    s.role = role;
    s.delay = 2;
    s.port = free_port();
    other.fd = fds[1];
    // A running side goes through the real session start, and what that said is dropped so a test
    // sees only its own messages.
    if (state == NETPLAY_RUNNING) {
        netplay_start_session(2);
        side.said.clear();
        s.state = NETPLAY_RUNNING;
    }
}

void feed(Side &side, const std::vector<uint8_t> &bytes)
{
    use(side);
    NetplaySession &s = np();
    // Appended behind any bytes still unparsed, so a message can be fed in pieces; the caller
    // keeps the total within the receive buffer.
    std::memcpy(s.receive + s.receive_fill, bytes.data(), bytes.size());
    s.receive_fill += (uint32_t)bytes.size();
    netplay_parse_messages();
}

bool connect_pair(Side &host, Side &guest, const char *code, int delay, int *port_out, const char *address,
                  int join_port)
{
    int port = free_port();
    if (port_out) *port_out = port;
    use(host);
    char error[300] = "";
    if (!netplay_host(port, code, delay, error, sizeof error)) {
        ADD_FAILURE() << error;
        return false;
    }
    use(guest);
    if (!netplay_join_start(address, join_port ? join_port : port, code, error, sizeof error)) {
        ADD_FAILURE() << error;
        return false;
    }
    int joined = 0;
    uint32_t start = net_tick();
    while (joined == 0 && net_tick() - start < 3000) {
        use(guest);
        joined = netplay_join_poll(error, sizeof error);
        poll_once(&host, nullptr);
        net_sleep(1);
    }
    // 1 means that the stream is up; the handshake has yet to run and needs both sides polled.
    if (joined != 1) {
        ADD_FAILURE() << "join: " << error;
        return false;
    }
    return poll_until(&host, &guest, [&] {
        use(host);
        bool a = netplay_state() == NETPLAY_RUNNING;
        use(guest);
        return a && netplay_state() == NETPLAY_RUNNING;
    });
}

bool run_frame(Side &side, uint16_t pad, uint16_t *p1, uint16_t *p2)
{
    use(side);
    if (!netplay_frame_ready()) return false;
    netplay_begin_frame();
    *p1 = pad;
    *p2 = 0;
    // The side's own pad goes in as p1 on host and guest alike; after the call p1 and p2 hold
    // Player 1 and Player 2.
    netplay_exchange_input(p1, p2);
    netplay_end_frame();
    return true;
}
