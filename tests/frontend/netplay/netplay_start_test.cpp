// The start of the machine for a session, on the real machine with the shell as its host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "shell/battery_save.h"
#include "cartridge/md_cart.h"
#include "core/core_state.h"
#include "core/cpu_68000/cpu68k.h"
#include "core/sound_chips/soundchips.h"
#include "core/vdp.h"
#include "shell/frame_runner.h"
#include "shell/game_session.h"
#include "base/log.h"
#include "machine.h"
#include "netplay/netplay_session.h"
#include "netplay/netplay_hooks.h"
#include "ops/rewind_ops.h"
#include "ops/shell_ops.h"
#include "shell/runloop.h"
#include "shell_road.h"

namespace {

// The hooks below are plain function pointers and carry no context, so what they record sits in
// these globals, which SetUp() clears.
int rewinds;
std::string box;
void count_rewind(void) { rewinds++; }
void keep_box(const char *text) { box = text; }

class NetplayStart : public ::testing::Test {
protected:
    std::string log_file = ::testing::TempDir() + "netplay_start_test.log";
    std::vector<uint8_t> image = std::vector<uint8_t>(CORE_STATE_MAX_SIZE);
    // Copied while the fixture is constructed, before SetUp() puts keep_box into netplay_shell, so
    // TearDown() can give back the untouched table.
    NetplayShell shell_before = netplay_shell;
    void SetUp() override
    {
        shell_road_prepare();
        rewinds = 0;
        box.clear();
        rewind_ops.reset = count_rewind;
        netplay_shell.show_box_next_tick = keep_box;
        // Lines left by an earlier test would otherwise turn up in log_text().
        std::remove(log_file.c_str());
        log_set_path(log_file.c_str());
    }
    void TearDown() override
    {
        // Some tests have no game left at this point: TwoHistoriesStartFromOneState closes its own
        // and the 32X test opens none.
        if (game_running) game_close();
        log_set_path(nullptr);
        app_settings.log = 0;
        netplay_shell = shell_before;
        shell_ops_reset_all();
    }
    void open(const std::string &path)
    {
        ASSERT_EQ(game_open(path.c_str()), 1);
        for (int i = 0; i < 3; i++) runloop_run_frame(1, 1);
        // Cleared after the opening and its three frames, so a later count holds just the resets
        // made by the start under test.
        rewinds = 0;
    }
    std::string log_text() const
    {
        std::ifstream in(log_file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Besides returning the size, this writes a fresh state over image. Tests that compare image
    // afterwards depend on that side effect.
    uint32_t image_size(void) { return (uint32_t)core_state_save(image.data()); }
};

const uint32_t md_vdp = 73765;

TEST_F(NetplayStart, TheImageHoldsTheRegistersAndProgramCounterWhereTheCorrectionsLook)
{
    open(std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin");
    ASSERT_GT(image_size(), md_vdp + 66886u);
    EXPECT_EQ(std::memcmp(image.data() + md_vdp + 66816, vdp.regs, 32), 0);
    // The 68000 block follows the VDP and sound blocks, whose sizes are asked for at run time.
    uint32_t cpu = md_vdp + vdp_state_size() + soundchips_state_size();
    // The program counter is stored lowest byte first: bytes 00 02 00 00 give 0x00000200.
    uint32_t pc =
        (uint32_t)image[cpu + 64] | image[cpu + 65] << 8 | image[cpu + 66] << 16 | (uint32_t)image[cpu + 67] << 24;
    EXPECT_EQ(pc, cpu68k_main_read_register(CPU68K_REG_PC));
}

TEST_F(NetplayStart, AMegaDriveGameStartsWithClearedRegistersAndFifo)
{
    open(std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin");
    uint32_t any = 0;
    for (int r = CPU68K_REG_D0; r <= CPU68K_REG_A5; r++) any |= cpu68k_main_read_register(r);
    ASSERT_NE(any, 0u) << "the game must have used its registers for the test to mean anything";
    // Fills the entries with 0x1111, 0x2222, 0x3333 and 0x4444, so a FIFO that was left alone
    // cannot pass for a cleared one.
    for (int i = 0; i < 4; i++) vdp.fifo[i] = (uint16_t)(0x1111 * (i + 1));
    // The pause and the deadline get values that the start has to undo; both are checked below.
    game_paused = 1;
    pacing_deadline = 5.0;
    netplay_app_session_started();
    for (int r = CPU68K_REG_D0; r <= CPU68K_REG_A6; r++)
        EXPECT_EQ(cpu68k_main_read_register(r), 0u) << "register " << r;
    EXPECT_EQ(cpu68k_main_read_register(CPU68K_REG_USP), 0u);
    // A7 is the exception to the cleared registers: it holds the stack pointer from the first two
    // ROM words, high word first. Words 0x00FF and 0xFE00 would give 0x00FFFE00.
    const uint16_t *rom = (const uint16_t *)cart_rom_buffer();
    uint32_t reset_stack = (uint32_t)rom[0] << 16 | rom[1];
    EXPECT_EQ(cpu68k_main_read_register(CPU68K_REG_A7), reset_stack);
    for (int i = 0; i < 4; i++) EXPECT_EQ(vdp.fifo[i], 0) << i;
    EXPECT_EQ(game_paused, 0);
    EXPECT_EQ(pacing_deadline, 0.0);
    EXPECT_EQ(rewinds, 1);
    EXPECT_EQ(battery_saving_suspended(), 1);
    // Logging off: no fingerprint lines.
    EXPECT_EQ(log_text().find("Netplay start:"), std::string::npos);
}

// Two PCs reach the start after different histories: the restart must leave equal states.
TEST_F(NetplayStart, TwoHistoriesStartFromOneState)
{
    std::vector<std::vector<uint8_t>> starts;
    for (int frames : {0, 37, 121, 250, 401}) {
        open(std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin");
        for (int i = 0; i < frames; i++) runloop_run_frame(1, 1);
        // Makes the histories differ for certain, even if the game leaves A6 alone: after 37
        // frames it holds 0x00FF1025.
        cpu68k_main_write_register(CPU68K_REG_A6, 0x00FF1000u + (uint32_t)frames);
        netplay_app_session_started();
        std::vector<uint8_t> state(CORE_STATE_MAX_SIZE);
        state.resize((size_t)core_state_save(state.data()));
        starts.push_back(state);
        game_close();
    }
    for (size_t i = 1; i < starts.size(); i++) {
        // Must come before std::mismatch, which gets no end for the second range and would read
        // past a shorter state.
        ASSERT_EQ(starts[i].size(), starts[0].size());
        const auto diff = std::mismatch(starts[0].begin(), starts[0].end(), starts[i].begin());
        EXPECT_TRUE(diff.first == starts[0].end())
            << "history " << i << " differs at byte " << (diff.first - starts[0].begin())
            << " (the sound block starts at " << 73765 + vdp_state_size() << ", " << soundchips_state_size()
            << " bytes)";
    }
}

TEST_F(NetplayStart, WithLoggingOnTheStateIsFingerprintedPartByPart)
{
    app_settings.log = 1;
    open(std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin");
    netplay_app_session_started();
    std::string log = log_text();
    for (const char *part : {"Netplay start: state ", "Netplay start: header ", "Netplay start: work_ram ",
                             "Netplay start: vdp ", "Netplay start: sound ", "Netplay start: 68000 ",
                             "Netplay start: Z80 ", "Netplay start: cartridge map ", "Netplay start: cartridge rest "})
        EXPECT_NE(log.find(part), std::string::npos) << part;
    // A second start of the same game gives the same lines.
    size_t first = log.find("Netplay start: state ");
    std::string lines = log.substr(first);
    netplay_app_session_started();
    // The log file grows by appending, so the text beyond the first reading's length belongs to
    // the second start.
    std::string again = log_text().substr(log.size());
    // Keeps each line from "Netplay start: " to its end and drops what stands before it, which may
    // differ between two runs. A last line without a newline sets at to npos, which ends the loop.
    auto strip_times = [](std::string text) {
        std::string out;
        size_t at = 0;
        while ((at = text.find("Netplay start: ", at)) != std::string::npos) {
            size_t end = text.find('\n', at);
            out += text.substr(at, end - at) + "\n";
            at = end;
        }
        return out;
    };
    EXPECT_GE(std::count(lines.begin(), lines.end(), '\n'), 10);
    EXPECT_EQ(strip_times(again), strip_times(lines));
}

TEST_F(NetplayStart, AMasterSystemGameChangesOnlyItsFifo)
{
    // A 32 KB program that loops on one jump.
    std::string path = ::testing::TempDir() + "netplay_start_loop.sms";
    {
        std::vector<uint8_t> rom(32768, 0);
        rom[0] = 0xF3;  // di
        // The jump counts from the address after it: 3 - 2 = 1, its own first byte. With
        // interrupts disabled the program stays there.
        rom[1] = 0x18;  // jr -2
        rom[2] = 0xFE;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // open() reads it.
        std::ofstream(path, std::ios::binary).write((const char *)rom.data(), (std::streamsize)rom.size());
    }
    open(path);
    ASSERT_FALSE(model_is_md_family(console_model));
    uint32_t n = image_size();
    // 66871 is the last FIFO byte within the VDP block (66864 + 8 - 1), so the memset below stays
    // inside the saved state.
    ASSERT_GT(n, 8224u + 66871u);
    EXPECT_EQ(std::memcmp(image.data() + 8224 + 66816, vdp.regs, 32), 0);
    // Set after the image was taken. The copy does not contain these values, and its FIFO bytes
    // are zeroed anyway.
    vdp.fifo[0] = 0xBEEF;
    vdp.fifo[3] = 0x1234;
    std::vector<uint8_t> before(image.begin(), image.begin() + n);
    // The expected result is the old state with four 16-bit FIFO entries cleared and every other
    // byte the same.
    std::memset(before.data() + 8224 + 66864, 0, 8);
    // Called directly instead of through netplay_app_session_started(), so the comparison sees the
    // corrections alone.
    netplay_start_corrections();
    EXPECT_EQ(vdp.fifo[0], 0);
    EXPECT_EQ(vdp.fifo[3], 0);
    // This call also saves the corrected state into image, which the next line compares.
    EXPECT_EQ(image_size(), n);
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + n), before);
    std::remove(path.c_str());
}

int fake_32x(void) { return 1; }
int restart_fails(void) { return 0; }

TEST_F(NetplayStart, A32XGameThatCannotRestartEndsTheSession)
{
    NetplayContext context{};
    netplay_use(&context);
    netplay_init(&netplay_shell_host);
    netplay_shell.is_32x = fake_32x;
    netplay_shell.restart_32x = restart_fails;
    // Role and state are set by hand, so the start can be reached without a second player or a
    // connection.
    np().role = NETPLAY_ROLE_HOST;
    np().state = NETPLAY_HANDSHAKING;
    netplay_start_session(2);
    EXPECT_EQ(netplay_state(), NETPLAY_IDLE);
    EXPECT_EQ(box, "The 32X game could not be started again for netplay.");
    // Zero shows that the failed restart ended the start before the rewind reset.
    EXPECT_EQ(rewinds, 0);
    netplay_shutdown();
    // The context is a local variable, so it is detached before it goes out of scope.
    netplay_use(nullptr);
}

}  // namespace
