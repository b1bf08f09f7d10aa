// Two vantrel_headless runners in a netplay session over 127.0.0.1, each with its own
// pad script, once directly and once through a relay that drops the stream once: both
// must show the same pictures and state hashes, the host's script as player 1 and the
// guest's as player 2.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. spawn() passes it on, so the runners inherit the
// test's environment.
extern char **environ;

namespace {

// A prefix for file names, not a folder: callers append names such as host.out directly. The
// process number keeps test programs running side by side apart.
std::string dir(void) { return ::testing::TempDir() + "netplay_runners_" + std::to_string(getpid()) + "_"; }

void write_file(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The port in the address is left at 0, so the system picks a free one, and getsockname then tells
// which. The caller owns the returned socket, which is already listening.
int listener_on_free_port(int *port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, (sockaddr *)&a, sizeof a);
    listen(fd, 4);
    socklen_t len = sizeof a;
    getsockname(fd, (sockaddr *)&a, &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// The listener is closed before the number is returned, so that the host runner can bind the port
// itself.
int free_port(void)
{
    int port = 0;
    close(listener_on_free_port(&port));
    return port;
}

// Starts a program with its output and error streams sent to separate files. args[0] has to be a
// path, since posix_spawn does not search PATH.
pid_t spawn(const std::vector<std::string> &args, const std::string &out, const std::string &err)
{
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Standard output gets a file of its own because the tests compare it byte for byte, and
    // messages in it would spoil that.
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char *> argv;
    // The pointers refer to the strings in args, which outlive the call; the list must end in a
    // null pointer.
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

// The exit status, or -1 after the bounded wait (the runner is then ended).
int wait_for(pid_t pid, int seconds)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        // WNOHANG returns at once while the runner is still going, which keeps the wait bounded. A
        // runner ended by a signal has no exit status and also gives -1.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    // After the kill this wait collects the process, so no zombie is left behind.
    waitpid(pid, nullptr, 0);
    return -1;
}

// Silent callers from 127.0.0.2 on: each holds one connection to the host's port and
// calls again as soon as it is closed or refused, sending nothing.
struct Squatters {
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};  // connections made
    std::thread thread;
    void start(int port, int count)
    {
        thread = std::thread([this, port, count] { run(port, count); });
    }
    static int call(int port, int i)
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        // On Linux the send timeout bounds connect as well, so one call that gets no answer holds
        // the thread up for about a second at most.
        timeval limit = {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in from{}, to{};
        from.sin_family = to.sin_family = AF_INET;
        // Adding i to the last byte gives each caller a loopback address of its own: callers 0, 1
        // and 2 end in 2, 3 and 4.
        from.sin_addr.s_addr = htonl(0x7F000002u + (uint32_t)i);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons((uint16_t)port);
        if (bind(fd, (sockaddr *)&from, sizeof from) != 0 || connect(fd, (sockaddr *)&to, sizeof to) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
    void run(int port, int count)
    {
        // -1 marks a caller without a connection, which calls in the next round.
        std::vector<int> fds((size_t)count, -1);
        while (!stop) {
            for (int i = 0; i < count; i++) {
                int &fd = fds[(size_t)i];
                if (fd < 0) {
                    fd = call(port, i);
                    calls += fd >= 0;
                    continue;
                }
                char c;
                // Looks at the connection without waiting: 0 means the host closed it, EAGAIN that
                // it is open and quiet. A byte that does arrive is read and dropped.
                ssize_t n = recv(fd, &c, 1, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    close(fd);
                    fd = -1;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    ~Squatters()
    {
        stop = true;
        // The thread exists only once start has been called, and a relay that never drops the
        // stream never does so.
        if (thread.joinable()) thread.join();
    }
};

// Forwards between the guest and the host; drops the stream once after drop_after bytes
// came from the host, then calls after_drop before it takes the guest's next call.
struct Relay {
    int listener = -1, port = 0, host_port = 0;
    // 0 turns the deliberate drop off.
    size_t drop_after = 0;
    // Runs on the relay's thread, and has to be set before start, as the thread reads it without a
    // lock.
    std::function<void()> after_drop;
    std::atomic<bool> stop{false};
    std::atomic<int> drops{0};
    std::thread thread;
    void start(int to_port, size_t after)
    {
        host_port = to_port;
        drop_after = after;
        // The listener is open before the thread starts, so port is valid and can take calls as
        // soon as start returns.
        listener = listener_on_free_port(&port);
        thread = std::thread([this] { run(); });
    }
    void run(void)
    {
        size_t from_host = 0;
        // a is the guest's side and b the host's. They are opened and closed together, so either
        // both are -1 or neither is.
        int a = -1, b = -1;
        while (!stop) {
            // poll passes over negative descriptors and reports nothing for them, so the same
            // three entries serve with and without a connection.
            pollfd p[3] = {{listener, POLLIN, 0}, {a, POLLIN, 0}, {b, POLLIN, 0}};
            // The 20 ms limit is there so that stop is noticed on a quiet stream.
            if (poll(p, 3, 20) <= 0) continue;
            if (p[0].revents & POLLIN) {
                int c = accept(listener, nullptr, nullptr);
                int h = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                to.sin_port = htons((uint16_t)host_port);
                // The guest's call is kept only if the host can be reached too. Otherwise it is
                // closed, and the guest has to call again.
                if (c >= 0 && connect(h, (sockaddr *)&to, sizeof to) == 0) {
                    if (a >= 0) {
                        close(a);
                        close(b);
                    }
                    a = c;
                    b = h;
                } else {
                    if (c >= 0) close(c);
                    close(h);
                }
                // The results of this poll belong to the sockets just replaced, so they are not
                // used for the new pair.
                continue;
            }
            char buf[4096];
            bool broken = false;
            if (a >= 0 && (p[1].revents & (POLLIN | POLLHUP))) {
                ssize_t n = recv(a, buf, sizeof buf, 0);
                // A closed, failed or only partly forwarded stream counts as broken. MSG_NOSIGNAL
                // turns a write to a closed socket into an error instead of a signal that would
                // end the test program.
                broken = n <= 0 || send(b, buf, (size_t)n, MSG_NOSIGNAL) != n;
            }
            if (!broken && b >= 0 && (p[2].revents & (POLLIN | POLLHUP))) {
                ssize_t n = recv(b, buf, sizeof buf, 0);
                broken = n <= 0 || send(a, buf, (size_t)n, MSG_NOSIGNAL) != n;
                from_host += n > 0 ? (size_t)n : 0;
            }
            // Bytes are forwarded before they are counted, so the drop comes after a whole read:
            // with a limit of 3000 the host may have got somewhat more across. Checking drops
            // keeps it to one.
            if (broken || (drop_after && from_host > drop_after && drops == 0)) {
                close(a);
                close(b);
                a = b = -1;
                from_host = 0;
                // A stream that one of the runners ended is not counted, so drops holds only the
                // relay's own cuts.
                if (!broken) {
                    drops++;
                    // While this runs, the guest's next call waits in the listener's queue,
                    // because this same thread accepts it.
                    if (after_drop) after_drop();
                }
            }
        }
        if (a >= 0) {
            close(a);
            close(b);
        }
    }
    ~Relay()
    {
        stop = true;
        if (thread.joinable()) thread.join();
        // Closed only after the thread has ended, since the thread polls it.
        if (listener >= 0) close(listener);
    }
};

struct Runners : ::testing::Test {
    // Has to stay the first member: the four paths below are built from it, and members are
    // initialised in the order of declaration.
    std::string base = dir();
    std::string host_out = base + "host.out", guest_out = base + "guest.out";
    std::string host_err = base + "host.err", guest_err = base + "guest.err";
    void SetUp() override
    {
        write_file(base + "code.txt", "marmalade\n");
        write_file(base + "p1.txt", "0 -\n20 Up\n50 A+Left\n120 -\n300 B\n");
        write_file(base + "p2.txt", "0 Down\n40 -\n90 C+Right\n200 Up\n");
    }
    void TearDown() override
    {
        for (const char *f : {"code.txt", "p1.txt", "p2.txt", "host.out", "guest.out", "host.err", "guest.err"})
            std::remove((base + f).c_str());
    }
    // Runs both; true when both ended with status 0.
    bool run(int frames, int host_port, int join_port)
    {
        std::string n = std::to_string(frames);
        // Only the host is given a delay; the guest's command line has none.
        pid_t host = spawn({VANTREL_RUNNER, VANTREL_BOTH_PADS, n, "--input", base + "p1.txt", "--netplay-host",
                            std::to_string(host_port), "--netplay-code", base + "code.txt", "--netplay-delay", "2"},
                           host_out, host_err);
        pid_t guest = spawn({VANTREL_RUNNER, VANTREL_BOTH_PADS, n, "--input", base + "p2.txt", "--netplay-join",
                             "127.0.0.1:" + std::to_string(join_port), "--netplay-code", base + "code.txt"},
                            guest_out, guest_err);
        int g = wait_for(guest, 60);
        // The host is waited for even when the guest failed, so that no runner outlives the test.
        int h = wait_for(host, 60);
        EXPECT_EQ(h, 0) << read_file(host_err);
        EXPECT_EQ(g, 0) << read_file(guest_err);
        return h == 0 && g == 0;
    }
    // The picture lines and the hash lines of an output.
    static void counts(const std::string &out, int *pictures, int *hashes)
    {
        *pictures = *hashes = 0;
        size_t at = 0;
        while (at < out.size()) {
            size_t end = out.find('\n', at);
            (out.compare(at, 5, "hash ") == 0 ? *hashes : *pictures) += 1;
            at = end == std::string::npos ? out.size() : end + 1;
        }
    }
};

TEST_F(Runners, TwoRunnersShowTheSamePicturesAndHashes)
{
    int port = free_port();
    ASSERT_TRUE(run(1200, port, port));
    std::string host = read_file(host_out), guest = read_file(guest_out);
    int pictures = 0, hashes = 0;
    counts(host, &pictures, &hashes);
    EXPECT_EQ(pictures, 1200);
    // One hash line for every 60 frames: 1200 / 60 = 20.
    EXPECT_EQ(hashes, 20);
    EXPECT_EQ(host, guest);
    // Each script's changes show: the backdrop takes as many colours as the two scripts
    // make pad combinations (9 once the delay has passed).
    std::vector<std::string> seen;
    for (size_t at = 0; at < host.size(); at = host.find('\n', at) + 1) {
        std::string line = host.substr(at, host.find('\n', at) - at);
        if (line.compare(0, 5, "hash ") != 0 && std::find(seen.begin(), seen.end(), line) == seen.end())
            seen.push_back(line);
    }
    // The scripts change at frames 0, 20, 40, 50, 90, 120, 200 and 300, which makes eight
    // different pairs of pad states.
    EXPECT_GE(seen.size(), 8u);
}

TEST_F(Runners, ThroughARelayThatDropsTheStreamBothComeBackAndStayEqual)
{
    int port = free_port();
    Relay relay;
    relay.start(port, 3000);
    // The host listens on its own port while the guest calls the relay's, so the whole session
    // passes through the relay.
    ASSERT_TRUE(run(600, port, relay.port));
    EXPECT_EQ(relay.drops, 1);
    EXPECT_EQ(read_file(host_out), read_file(guest_out));
    for (const std::string &err : {read_file(host_err), read_file(guest_err)}) {
        EXPECT_NE(err.find("The connection was lost. Trying to get it back..."), std::string::npos) << err;
        EXPECT_NE(err.find("The connection is back. Carrying on."), std::string::npos) << err;
        // The session code must not turn up in the messages of either runner.
        EXPECT_EQ(err.find("marmalade"), std::string::npos);
    }
}

// Three callers from other addresses sit silent at the host's port from the moment the
// stream drops, calling again whenever they are closed: the guest still comes back, and
// both runners show what a session never cut shows.
TEST_F(Runners, SilentCallersAtTheHostsPortKeepNoGuestFromComingBack)
{
    // Enough frames to pass the last change in the scripts, at frame 300.
    const int frames = 360;
    int port = free_port();
    ASSERT_TRUE(run(frames, port, port));
    std::string uncut = read_file(host_out);
    port = free_port();
    // Declared before the relay so that it is destroyed after it: the relay's thread starts the
    // squatters, and that thread must have ended before they go.
    Squatters squatters;
    Relay relay;
    relay.after_drop = [&] {
        squatters.start(port, 3);
        // They reach the host, listening again, before the guest's next call is taken.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The wait is bounded, so callers that cannot get through show as a failed count below and
        // not as a hang.
        while (squatters.calls < 3 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    relay.start(port, 1500);
    ASSERT_TRUE(run(frames, port, relay.port));
    EXPECT_EQ(relay.drops, 1);
    EXPECT_GE(squatters.calls, 3);
    // Comparing with the uncut run is stricter than comparing the two runners with each other,
    // which could both have gone wrong in the same way.
    EXPECT_EQ(read_file(host_out), uncut);
    EXPECT_EQ(read_file(guest_out), uncut);
    for (const std::string &err : {read_file(host_err), read_file(guest_err)}) {
        EXPECT_NE(err.find("The connection was lost. Trying to get it back..."), std::string::npos) << err;
        EXPECT_NE(err.find("The connection is back. Carrying on."), std::string::npos) << err;
    }
}

}  // namespace
