/*
 * Runs a two-player session without a window: connect to the other side, then step the machine one
 * frame at a time, and only when netplay says that the frame is ready. The session code calls back
 * through a table of functions, which restart the machine at session start and hash its state on
 * request. The caller enters at headless_netplay_run, which initialises netplay before anything
 * else and shuts it down on each way out. Waiting is done by polling with short sleeps, so each
 * wait has its own time limit.
 */
#include "headless_netplay.h"

#include <cstring>
#include <vector>

#include "core_state.h"
#include "cpu_z80/z80.h"
#include "headless_machine.h"
#include "netplay/net_platform.h"
#include "netplay/netplay.h"
#include "netplay/sha256.h"
#include "cartridge/md_cart.h"

namespace {

const uint32_t connect_limit_ms = 20000;
const uint32_t stall_limit_ms = 30000;
const uint32_t linger_ms = 2000;

// Scratch space for state_hash, allocated once at the largest image size so that hashing allocates
// nothing.
std::vector<uint8_t> image(CORE_STATE_MAX_SIZE);

void settings(NetplaySettingsList *list)
{
    // The game is identified by a hash of its ROM image; the settings list itself stays empty.
    sha256_buffer(cart_rom_buffer(), cart_rom_size(), list->game_hash);
    list->count = 0;
}

// FNV-1a 64 of the state image, the Z80's host pointers left out.
uint64_t state_hash(void)
{
    // The two host pointers differ between processes, so they are nulled for the save and put back
    // straight after it. The emulation needs them again before the next frame runs.
    void *context = z80_state.context;
    Z80IrqAck ack = z80_state.irq_ack;
    z80_state.context = nullptr;
    z80_state.irq_ack = nullptr;
    // Clearing first means that any byte the save leaves unwritten hashes as zero and not as a
    // leftover of the previous image.
    std::memset(image.data(), 0, image.size());
    int32_t n = core_state_save(image.data());
    z80_state.context = context;
    z80_state.irq_ack = ack;
    uint64_t h = 14695981039346656037ull;
    for (int32_t i = 0; i < n; i++) {
        h ^= image[(size_t)i];
        h *= 1099511628211ull;
    }
    return h;
}

// Both sides must begin from a freshly restarted machine, so a failed restart ends the session.
void started(void)
{
    if (!headless_restart()) netplay_stop(nullptr);
}

// Every text of the session is in the log (stderr) already.
void message(const char *, int) {}
void log_line(const char *text) { std::fprintf(stderr, "vantrel_headless: %s\n", text); }

const NetplayShellHost callbacks = [] {
    NetplayShellHost h = {};
    h.settings_fingerprint = settings;
    h.session_started = started;
    h.state_hash = state_hash;
    h.message = message;
    return h;
}();

// Polls until the session runs, falls back to idle or runs out of time. The start tick comes from
// the caller, so time already spent connecting counts against the same limit.
bool handshake_done(uint32_t start)
{
    while (netplay_state() != NETPLAY_IDLE && netplay_state() != NETPLAY_RUNNING &&
           net_tick() - start < connect_limit_ms) {
        netplay_poll();
        net_sleep(1);
    }
    return netplay_state() == NETPLAY_RUNNING;
}

// The host waits for its guest; the guest tries again until the host is there.
bool connect(const HeadlessNetplay &o, const char *code)
{
    char error[300] = "";
    uint32_t start = net_tick();
    if (o.host_port > 0) {
        if (!netplay_host(o.host_port, code, o.delay, error, sizeof error)) {
            log_line(error);
            return false;
        }
        return handshake_done(start);
    }
    while (net_tick() - start < connect_limit_ms) {
        if (!netplay_join_start(o.join_address, o.join_port, code, error, sizeof error)) {
            log_line(error);
            return false;
        }
        // 0 means the attempt is still pending and 1 that it connected; any other result falls
        // through to the pause and a new attempt.
        int r = 0;
        while ((r = netplay_join_poll(error, sizeof error)) == 0 && net_tick() - start < connect_limit_ms) net_sleep(2);
        // Still pending means that the time ran out, so the open attempt is cancelled before
        // leaving.
        if (r == 0) {
            netplay_join_cancel();
            break;
        }
        if (r == 1 && handshake_done(start)) return true;
        net_sleep(100);
    }
    log_line("no session in time");
    return false;
}

}  // namespace

int headless_netplay_read_code(const char *path, char *code, int size, char *error, int error_size)
{
    code[0] = 0;
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        std::snprintf(error, (size_t)error_size, "cannot read the code file %s", path);
        return 0;
    }
    char line[128] = "";
    if (!std::fgets(line, sizeof line, f)) line[0] = 0;
    std::fclose(f);
    line[std::strcspn(line, "\r\n")] = 0;
    // A line longer than the buffer is cut at 127 characters, which is still over the limit and so
    // refused. An empty file gives an empty code and counts as success.
    if (std::strlen(line) > NETPLAY_CODE_MAX) {
        secure_wipe(line, sizeof line);
        std::snprintf(error, (size_t)error_size, "the session code is longer than %d characters", NETPLAY_CODE_MAX);
        return 0;
    }
    std::snprintf(code, (size_t)size, "%s", line);
    secure_wipe(line, sizeof line);
    return 1;
}

int headless_netplay_run(const HeadlessNetplay &options, unsigned long frames, const HeadlessInputScript &script,
                         FILE *out)
{
    netplay_init(&callbacks);
    char code[NETPLAY_CODE_MAX + 1] = "";
    if (options.code_file) {
        char error[200];
        if (!headless_netplay_read_code(options.code_file, code, sizeof code, error, sizeof error)) {
            log_line(error);
            netplay_shutdown();
            return HEADLESS_NETPLAY_FAILED;
        }
    }
    bool connected = connect(options, code);
    // The code is needed only for connecting, so it is wiped whether or not that worked.
    secure_wipe(code, sizeof code);
    if (!connected) {
        netplay_shutdown();
        return HEADLESS_NETPLAY_FAILED;
    }
    int status = 0;
    for (unsigned long f = 0; f < frames && status == 0; f++) {
        // The stall limit starts afresh for each frame; it bounds one wait, not the whole run.
        uint32_t wait_start = net_tick();
        for (;;) {
            netplay_poll();
            if (netplay_state() != NETPLAY_RUNNING) {
                status = HEADLESS_NETPLAY_FAILED;
                break;
            }
            if (netplay_frame_ready()) break;
            if (net_tick() - wait_start > stall_limit_ms) {
                status = HEADLESS_NETPLAY_TIMEOUT;
                break;
            }
            net_sleep(1);
        }
        if (status) break;
        netplay_begin_frame();
        // The local script goes in through p1; after the exchange the two words are the pads of
        // both players for this frame.
        uint16_t p1 = headless_input_at(script, (uint32_t)f), p2 = 0;
        netplay_exchange_input(&p1, &p2);
        headless_run_frame_pads(p1, p2);
        if (!options.quiet) std::fprintf(out, "%08x\n", (unsigned)headless_picture_crc());
        netplay_end_frame();
        // Frames count from 0, so the hashes follow frames 59, 119, 179 and so on.
        if (f % 60 == 59) std::fprintf(out, "hash %lu %016llx\n", f, (unsigned long long)state_hash());
    }
    std::fflush(out);
    // The other side may still be running its last frames: stay until it leaves, a while.
    uint32_t linger = net_tick();
    while (status == 0 && netplay_state() == NETPLAY_RUNNING && net_tick() - linger < linger_ms) {
        netplay_poll();
        net_sleep(2);
    }
    netplay_shutdown();
    return status;
}
