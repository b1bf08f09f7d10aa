// Netplay hooks: the start refusals in their order, the shared settings list with its
// limit and a game hash without cheat patches, and a state hash free of host addresses.
#include "frontend/netplay/netplay_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/cpu_z80/z80.h"
#include "core/machine.h"
#include "saves_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace netplay_hooks_test {

namespace {

// State behind the fake shell functions. The order list records when patches leave, when the
// digest runs and when patches return, and pad_index starts at 1 because the tests use -1 for a
// pad that netplay refuses.
struct FakeNetGame {
    int running = 1, megacd = 0, pad_index = 1;
    std::vector<uint8_t> rom = std::vector<uint8_t>(4096, 0x4E);
    std::vector<std::pair<uint32_t, uint8_t>> patches;  // address, patched byte
    std::vector<uint8_t> originals;
    int patched = 1;
    std::vector<std::string> order;
    std::string box;
    int menus = 0;
};
// The shell table holds plain function pointers, which carry no object, so the fakes reach the
// current test's data through this pointer. It is set from SetUp to TearDown only.
FakeNetGame *net;

int fake_running(void) { return net->running; }
int fake_megacd(void) { return net->megacd; }
int fake_pad(void) { return net->pad_index; }
int no(void) { return 0; }
uint64_t no_hash(void) { return 0; }
// A careless state writer that copies the Z80 record raw, host pointers and all.
int raw_save(uint8_t *out)
{
    // The text is exactly 16 characters, so its terminating zero is not copied and the Z80 record
    // starts at offset 16.
    std::memcpy(out, "CALDRTH-QX 1.7.6", 16);
    std::memcpy(out + 16, &z80_state, sizeof z80_state);
    return 16 + (int)sizeof z80_state;
}
const uint8_t *fake_rom(uint32_t *size)
{
    *size = (uint32_t)net->rom.size();
    return net->rom.data();
}
void remove_patches(void)
{
    net->order.push_back("remove");
    // originals runs parallel to patches, and the bytes are put back only while the patches are
    // in. A second call in a row therefore changes nothing in the ROM, though it is still
    // recorded.
    if (net->patched)
        for (size_t i = 0; i < net->patches.size(); i++) net->rom[net->patches[i].first] = net->originals[i];
    net->patched = 0;
}
void rebuild(void)
{
    net->order.push_back("rebuild");
    for (auto &p : net->patches) net->rom[p.first] = p.second;
    net->patched = 1;
}
// A stand-in digest: what the hook hands over is what the test checks.
void digest(const void *data, uint32_t size, uint8_t out[32])
{
    net->order.push_back("hash");
    uint64_t h = netplay_fnv1a64((const uint8_t *)data, (int)size);
    // Only the first 8 bytes carry the FNV hash. The other 24 are zeroed so that the tests can
    // compare all 32 bytes.
    std::memset(out, 0, 32);
    std::memcpy(out, &h, 8);
}
void values(int32_t v[NETPLAY_SHELL_ITEMS])
{
    // Each value gives away its index: item 26 must arrive as 126, so a shifted or swapped entry
    // shows up.
    for (int i = 0; i < NETPLAY_SHELL_ITEMS; i++) v[i] = 100 + i;
}
void menus(void) { net->menus++; }
void box(const char *text) { net->box = text; }

class Netplay : public SavesTest {
protected:
    void SetUp() override
    {
        SavesTest::SetUp();
        net = &fake;
        saved = netplay_shell;
        netplay_shell = {fake_running,   fake_megacd, fake_pad, no,     no_hash, raw_save, fake_rom,
                         remove_patches, rebuild,     digest,   values, menus,   nullptr,  box};
        // The hook keeps the game hash between calls, so one worked out in an earlier test has to
        // be dropped here.
        netplay_hook_game_changed();
    }
    void TearDown() override
    {
        netplay_shell = saved;
        net = nullptr;
        SavesTest::TearDown();
    }
    void add_patch(uint32_t address, uint8_t value)
    {
        fake.patches.push_back({address, value});
        // The original byte must be read before the next line overwrites it, or remove_patches
        // would have nothing to restore.
        fake.originals.push_back(fake.rom[address]);
        fake.rom[address] = value;
    }
    FakeNetGame fake;
    NetplayShell saved;
};

}  // namespace

TEST_F(Netplay, StartRefusalsComeInOrder)
{
    // Each row cures only the refusal reported by the row before and leaves the later ones in
    // force. The first row also has a Mega CD game and a bad pad, yet must answer that no game is
    // loaded.
    const struct {
        int running, megacd, pad;
        const char *text;
    } cases[] = {
        {0, 1, -1, "Load a game first."},
        {1, 1, -1, "Netplay supports cartridge games only, not Sega CD."},
        {1, 0, -1, "Netplay needs a plain Control Pad on both ports (Input > Controls > Extras)."},
        {1, 0, 1, ""},
    };
    for (const auto &c : cases) {
        fake.running = c.running;
        fake.megacd = c.megacd;
        fake.pad_index = c.pad;
        char text[128] = "";
        EXPECT_EQ(c.text[0] ? 0 : 1, netplay_hook_can_start(text, sizeof text));
        EXPECT_STREQ(c.text, text);
    }
    fake.running = 0;
    // Five bytes hold four characters and the terminator, so "Load a game first." must be cut to
    // "Load" without running past the buffer.
    char small[5];
    EXPECT_EQ(0, netplay_hook_can_start(small, sizeof small));
    EXPECT_STREQ("Load", small);
}

TEST_F(Netplay, SettingsListAppendsWithinItsLimit)
{
    NetplaySettingsList list{};
    netplay_hook_settings(&list);
    ASSERT_EQ(NETPLAY_SHELL_ITEMS, list.count);
    EXPECT_STREQ("Cheats (both PCs need the same ones switched on)", list.names[0]);
    EXPECT_STREQ("Pad Type, Player 2", list.names[26]);
    EXPECT_EQ(126, list.values[26]);

    NetplaySettingsList full{};
    // With 30 entries taken and room for 32, just the first two shell items fit, at indexes 30 and
    // 31. The rest must be dropped and the count must stop at 32.
    full.count = 30;
    netplay_hook_settings(&full);
    EXPECT_EQ(32, full.count);
    EXPECT_STREQ("Cheats (both PCs need the same ones switched on)", full.names[30]);
    EXPECT_STREQ("32X Game", full.names[31]);
}

TEST_F(Netplay, GameHashLeavesCheatPatchesOutAndIsKeptPerGame)
{
    NetplaySettingsList plain{};
    netplay_hook_settings(&plain);
    // Without this the second list would reuse the hash kept from the first, and the patched ROM
    // would never be hashed.
    netplay_hook_game_changed();
    add_patch(0x200, 0x71);
    fake.order.clear();
    NetplaySettingsList patched{};
    netplay_hook_settings(&patched);
    EXPECT_EQ(0, std::memcmp(plain.game_hash, patched.game_hash, 32));
    // The patches have to be out while the digest reads the ROM and back in afterwards, or the
    // running game would lose its cheats. The next check reads the patched byte to confirm that.
    EXPECT_EQ((std::vector<std::string>{"remove", "hash", "rebuild"}), fake.order);
    EXPECT_EQ(0x71, fake.rom[0x200]);

    // Worked out once per game.
    fake.order.clear();
    NetplaySettingsList again{};
    netplay_hook_settings(&again);
    EXPECT_TRUE(fake.order.empty());
    EXPECT_EQ(0, std::memcmp(plain.game_hash, again.game_hash, 32));
}

TEST_F(Netplay, EndAndMessages)
{
    netplay_hook_ended();
    EXPECT_EQ(1, fake.menus);
    // A nonzero second argument sends the text to the message box, cut here from 900 to 699
    // characters. Zero sends it to the notices instead.
    netplay_hook_message(std::string(900, 'm').c_str(), 1);
    EXPECT_EQ(699u, fake.box.size());
    EXPECT_TRUE(game.notices.empty());
    netplay_hook_message("Peer left", 0);
    EXPECT_TRUE(noticed("Peer left"));
    EXPECT_STREQ("Sonic", netplay_hook_game_name());
}

namespace {

// The hash of a fixed machine whose Z80 record holds this process's own addresses.
uint64_t hash_of_fixed_machine(void)
{
    static int anchor;
    void *heap = std::malloc(64);
    // Clearing the whole record first makes each call start from the same registers, so the two
    // pointers below are all that can differ between processes.
    z80_state = Z80State{};
    z80_state.pc = 0x1234;
    z80_state.context = heap;
    z80_state.irq_ack = (Z80IrqAck)(void *)&anchor;
    uint64_t h = netplay_hook_state_hash();
    EXPECT_EQ(heap, z80_state.context);  // put back afterwards
    std::free(heap);
    return h;
}

std::string own_program(void)
{
#ifdef _WIN32
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, n);
#else
    return std::filesystem::read_symlink("/proc/self/exe").string();
#endif
}

}  // namespace

TEST_F(Netplay, StateHashPrintsForAnotherProcess)
{
    // Under a normal run this test skips itself. It does its work in the child process started by
    // the test below, which sets the variable and reads the printed line.
    if (!std::getenv("VANTREL_PRINT_STATE_HASH")) GTEST_SKIP() << "run by the two-process check";
    std::printf("state-hash=%016llx\n", (unsigned long long)hash_of_fixed_machine());
}

TEST_F(Netplay, StateHashIgnoresHostAddressesAcrossProcesses)
{
    uint64_t here = hash_of_fixed_machine();
    // A hash equal to that of no data would mean that no state was hashed, and the comparisons
    // below would then hold for any machine.
    EXPECT_NE(netplay_fnv1a64(nullptr, 0), here);
    // Other addresses in this process.
    std::vector<char> elsewhere(4096);
    // The registers stay as hash_of_fixed_machine left them and only the pointers change, one of
    // them to null, so an equal hash shows that neither takes part.
    z80_state.context = elsewhere.data() + 123;
    z80_state.irq_ack = nullptr;
    uint64_t again = netplay_hook_state_hash();
    EXPECT_EQ(here, again);

    // A separately started copy of this program, with its own addresses.
    std::string program = own_program();
#ifdef _WIN32
    _putenv_s("VANTREL_PRINT_STATE_HASH", "1");
    // _popen hands the line to cmd.exe, which strips the outermost quotes. The inner pair is then
    // left to protect spaces in the program's path.
    std::string command = "\"\"" + program + "\" --gtest_filter=Netplay.StateHashPrintsForAnotherProcess\"";
    FILE *p = _popen(command.c_str(), "r");
#else
    setenv("VANTREL_PRINT_STATE_HASH", "1", 1);
    std::string command = "'" + program + "' --gtest_filter=Netplay.StateHashPrintsForAnotherProcess";
    FILE *p = popen(command.c_str(), "r");
#endif
    ASSERT_TRUE(p);
    char line[256];
    std::string other;
    // The child also prints the test framework's own lines, so only the one with the 11-character
    // prefix counts, and the 16 digits after it are taken without the newline. If no such line
    // comes, other stays empty and the final comparison fails.
    while (std::fgets(line, sizeof line, p))
        if (!std::strncmp(line, "state-hash=", 11)) other = std::string(line + 11, 16);
#ifdef _WIN32
    _pclose(p);
    // An empty value deletes the variable on Windows, so the printing test goes back to skipping
    // itself in this process.
    _putenv_s("VANTREL_PRINT_STATE_HASH", "");
#else
    pclose(p);
    unsetenv("VANTREL_PRINT_STATE_HASH");
#endif
    char mine[32];
    std::snprintf(mine, sizeof mine, "%016llx", (unsigned long long)here);
    EXPECT_EQ(std::string(mine), other);
}

TEST(NetplayHash, FnvOfNothingIsTheOffsetBasis)
{
    EXPECT_EQ(14695981039346656037ull, netplay_fnv1a64(nullptr, 0));
    const uint8_t a = 'a';
    EXPECT_EQ(0xaf63dc4c8601ec8cull, netplay_fnv1a64(&a, 1));
}

TEST(NetplayValues, ItemsReadTheirSettings)
{
    CoreConfig c{};
    c.low_pass_filter = 1;
    c.lowpass_factor = 39321;  // 60 %
    c.ym2612_core = 2;
    c.ym3438 = 1;
    c.ym2413_mode = 3;
    c.opll_nuked = 1;
    c.hq_fm = 1;
    c.hq_psg = 0;
    c.no_lock_ups = 1;
    c.pad_type[1] = 1;
    NetplayValueSources s{};
    s.cheats_fingerprint = 0x89ABCDEF;
    s.sample_rate = 48000;
    s.port_b = 5;
    s.console_model = MODEL_MEGA_DRIVE;
    int32_t v[NETPLAY_SHELL_ITEMS];
    netplay_setting_values_build(c, s, v);
    // Looks items up by name rather than index, so reordering the list does not break the checks.
    // An unknown name is reported as a failure of its own.
    auto item = [&](const char *name) {
        for (int i = 0; i < NETPLAY_SHELL_ITEMS; i++)
            if (!std::strcmp(netplay_setting_names[i], name)) return v[i];
        ADD_FAILURE() << name;
        return -1;
    };
    EXPECT_EQ((int32_t)0x89ABCDEF, item("Cheats (both PCs need the same ones switched on)"));
    EXPECT_EQ(39321, item("Low-Pass Filter"));
    // Four settings share one number, a byte each: the lowest is ym2612_core (2), the third is
    // ym2413_mode (3), and the two flags set to 1 fill the other two.
    EXPECT_EQ(0x01030102, item("FM Chip"));
    // hq_fm sits at bit 8, so with hq_psg off the value is 0x100 and not 1.
    EXPECT_EQ(0x100, item("High-Quality PSG / FM"));
    EXPECT_EQ(1, item("DTACK"));
    EXPECT_EQ(48000, item("Sample Rate"));
    EXPECT_EQ(5, item("Port B Device"));
    EXPECT_EQ(0x80, item("System Hardware"));
    EXPECT_EQ(1, item("Pad Type, Player 2"));
    // The equaliser is no low-pass filter.
    c.low_pass_filter = 2;
    // lowpass_factor still holds 39321 here, so the 0 must come from the filter type alone.
    netplay_setting_values_build(c, s, v);
    EXPECT_EQ(0, item("Low-Pass Filter"));
}

}  // namespace netplay_hooks_test
