// Resets and region changes: the order of the machine calls (battery RAM saved before
// the machine starts again and loaded after it), Undo Load forgotten, the region values
// written in place, and the Master System side border.
#include <string>
#include <vector>

#include "frontend/shell/battery_save.h"
#include "frontend/shell/state_slots.h"
#include "saves_support.h"

namespace {

// The -1 values and the offset of 999 mean "never called". No expected result in these tests
// equals them, so a call that was skipped can be told from one that passed a real value.
struct FakeReset {
    int is32x = 0, megacd = 0, bios = 0, pal = 0, height = 224, border = 0, overscan = 0;
    uint8_t model = 0x80, region = 0x80;
    std::vector<std::string> calls;
    int version = -1, pal_set = -1, lines = -1, jump = -1, offset = 999;
    std::vector<uint8_t> cart = std::vector<uint8_t>(BATTERY_CART_BYTES, 0x5A);
};
FakeReset *rs;

// A lambda without captures converts to a plain function pointer, which the machine table needs.
// It can still log because rs lives at namespace scope.
#define CALL(name) [] { rs->calls.push_back(name); }
int running(void) { return save_game && save_game->running; }
int r32(void) { return rs->is32x; }
int rcd(void) { return rs->megacd; }
uint8_t rmodel(void) { return rs->model; }
int rbios(void) { return rs->bios; }
uint8_t rregion(void) { return rs->region; }
int rpal(void) { return rs->pal; }
int rheight(void) { return rs->height; }
int rborder(void) { return rs->border; }
int roverscan(void) { return rs->overscan; }
void r32reset(int hard) { rs->calls.push_back(hard ? "32x hard" : "32x soft"); }
void in_place(uint8_t version, int pal, int lines, int jump)
{
    rs->calls.push_back("in place");
    rs->version = version;
    rs->pal_set = pal;
    rs->lines = lines;
    rs->jump = jump;
}
void left(int offset)
{
    rs->calls.push_back("border");
    rs->offset = offset;
}
uint8_t *cart(void)
{
    // Saving and loading both look the memory up here and leave the same entry. Only its place
    // before or after "init" tells which of the two it was.
    rs->calls.push_back("battery");
    return rs->cart.data();
}
uint8_t *none(void) { return nullptr; }
uint8_t *none_sized(uint32_t *s)
{
    *s = 0;
    return nullptr;
}
// A state that can be saved and loaded, so that Undo Load becomes possible.
int save_state(uint8_t *out)
{
    // One byte is a whole state here: the size returned is 1, and load_state accepts whatever size
    // it is given.
    out[0] = 1;
    return 1;
}
int load_state(const uint8_t *, int size) { return size; }

class Reset : public SavesTest {
protected:
    void SetUp() override
    {
        SavesTest::SetUp();
        rs = &fake;
        saved_reset = reset_machine;
        saved_battery = battery_machine;
        saved_state = state_machine;
        // The table is filled by position, so the entries must follow the member order of
        // ResetMachine. Many share one type, and two swapped entries would still compile and only
        // log the wrong name.
        reset_machine = {r32,
                         rcd,
                         rmodel,
                         rbios,
                         rregion,
                         rpal,
                         rheight,
                         rborder,
                         roverscan,
                         r32reset,
                         CALL("init"),
                         CALL("reset"),
                         CALL("soft reset"),
                         CALL("region order"),
                         in_place,
                         CALL("audio init"),
                         left,
                         CALL("search dropped"),
                         CALL("patches out"),
                         CALL("delay"),
                         CALL("rebuild"),
                         CALL("flush"),
                         CALL("clear frame"),
                         CALL("rewind reset")};
        // Just the cartridge memory exists in these tests. The Mega CD, RAM cartridge and 32X
        // memories answer null, so each "battery" entry stands for the cartridge.
        battery_machine = {running, r32, rcd, cart, none, none_sized, none_sized};
        state_machine.game_running = running;
        state_machine.core_state_save = save_state;
        state_machine.core_state_load = load_state;
        battery_saving_suspend(0);
    }
    void TearDown() override
    {
        // The real tables go back before rs is cleared, since the fakes read through rs and would
        // otherwise be left reachable with a null pointer.
        reset_machine = saved_reset;
        battery_machine = saved_battery;
        state_machine = saved_state;
        rs = nullptr;
        SavesTest::TearDown();
    }
    // Loads slot 0 so that Undo Load is possible.
    void make_undo_load_possible()
    {
        ASSERT_EQ(1, state_slot_save(0));
        ASSERT_EQ(1, state_slot_load(0));
        ASSERT_TRUE(state_undo_load_possible());
        // Saving and loading the slot may log calls of their own, so the list is emptied to leave
        // only what the test triggers.
        fake.calls.clear();
    }
    // The calls without the battery-RAM lookups, which the checksum also makes.
    std::vector<std::string> machine_calls()
    {
        std::vector<std::string> out;
        // Runs of "battery" shrink to one entry: battery, battery, init, battery becomes battery,
        // init, battery. The tests can then check the order without depending on how many lookups
        // a save makes.
        for (auto &c : fake.calls)
            if (c != "battery" || out.empty() || out.back() != "battery") out.push_back(c);
        return out;
    }
    FakeReset fake;
    ResetMachine saved_reset;
    BatteryMachine saved_battery;
    StateMachine saved_state;
};

}  // namespace

TEST_F(Reset, SoftHardAnd32XResetsCallTheMachineInOrder)
{
    // In every row the cheat patches come out before the machine is reset and are rebuilt after
    // the delay. The 32X rows go through one reset call that is told hard or soft, in place of the
    // separate init and reset steps.
    const struct {
        int is32x, hard;
        std::vector<std::string> calls;
        const char *notice;
    } cases[] = {
        {0, 0, {"search dropped", "patches out", "soft reset", "delay", "rebuild", "flush"}, "Reset"},
        {0,
         1,
         {"search dropped", "patches out", "rewind reset", "battery", "init", "battery", "reset", "delay", "rebuild",
          "flush"},
         "Hard reset"},
        {1, 1, {"patches out", "32x hard", "delay", "rebuild", "flush"}, "Hard reset"},
        {1, 0, {"patches out", "32x soft", "delay", "rebuild", "flush"}, "Reset"},
    };
    for (const auto &c : cases) {
        fake.is32x = c.is32x;
        // Needed again for every row, because the reset of the row before has already forgotten
        // the undo state.
        make_undo_load_possible();
        game.notices.clear();
        game_reset(c.hard);
        EXPECT_EQ(c.calls, machine_calls()) << c.is32x << c.hard;
        EXPECT_EQ(std::vector<std::string>{c.notice}, game.notices);
        EXPECT_FALSE(state_undo_load_possible());
    }
}

TEST_F(Reset, HardResetWritesBatteryRamAndReleasesTheNetplayHold)
{
    battery_saving_suspend(1);
    // The first hard reset still finds saving suspended and writes nothing, but lifts the hold on
    // its way. The second one, with nothing else changed, must therefore write the file.
    game_reset(1);
    EXPECT_FALSE(exists(game_file("Saves", ".srm")));  // still held while the session ran
    EXPECT_FALSE(battery_saving_suspended());
    game_reset(1);
    EXPECT_EQ(fake.cart, read_bytes(game_file("Saves", ".srm")));
    EXPECT_NE(std::string::npos, log_text().find("Game hard reset"));
}

TEST_F(Reset, RegionIsAppliedInPlaceWithItsValues)
{
    // For model 0x80 the version is region, 0x20 and the low bit of bios combined: 0xC0 with bios
    // 1 gives 0xE1. The other models here get 0x80 combined with half the region, so 0x80 gives
    // 0xC0 and bios plays no part. Lines are 313 for PAL and 262 otherwise, while jump depends on
    // both PAL and height: 224 lines give 234 or, with PAL, 258.
    const struct {
        uint8_t model, region;
        int bios, pal, height, version, lines, jump;
    } cases[] = {
        {0x80, 0x80, 0, 0, 224, 0xA0, 262, 234}, {0x80, 0xC0, 1, 1, 240, 0xE1, 313, 266},
        {0x80, 0x00, 0, 0, 240, 0x20, 262, 262}, {0x40, 0x80, 1, 0, 192, 0xC0, 262, 218},
        {0x20, 0xC0, 0, 1, 192, 0xE0, 313, 242}, {0x10, 0x40, 0, 1, 224, 0xA0, 313, 258},
    };
    for (const auto &c : cases) {
        // Assigning a fresh value empties the call list and restores the "never called" marks,
        // while rs keeps pointing at the same object.
        fake = FakeReset{};
        fake.model = c.model;
        fake.region = c.region;
        fake.bios = c.bios;
        fake.pal = c.pal;
        fake.height = c.height;
        game_apply_region();
        EXPECT_EQ(c.version, fake.version) << (int)c.model;
        EXPECT_EQ(c.pal, fake.pal_set);
        EXPECT_EQ(c.lines, fake.lines);
        EXPECT_EQ(c.jump, fake.jump);
        EXPECT_EQ(fake.calls.front(), "region order");
        // Only the first call and the last five are pinned down. What happens between them is
        // judged by the recorded values.
        EXPECT_EQ((std::vector<std::string>{"audio init", "delay", "rebuild", "flush", "clear frame"}),
                  std::vector<std::string>(fake.calls.end() - 5, fake.calls.end()));
    }
}

TEST_F(Reset, RegionChangeRestartsMachinesWhoseBiosPicksTheRegion)
{
    // The bios setting matters only together with the model: 0x20 restarts with bios 1 here but is
    // changed in place with bios 0 in the test above, as are 0x40 and 0x80 with bios 1. A Mega CD
    // restarts even with bios 0.
    const struct {
        int megacd;
        uint8_t model;
        int bios;
    } cases[] = {{1, 0x84, 0}, {0, 0x20, 1}, {0, 0x21, 3}};
    for (const auto &c : cases) {
        fake.megacd = c.megacd;
        fake.model = c.model;
        fake.bios = c.bios;
        make_undo_load_possible();
        game_apply_region();
        std::vector<std::string> calls = machine_calls();
        std::vector<std::string> head(calls.begin(), calls.begin() + 6);
        EXPECT_EQ((std::vector<std::string>{"region order", "patches out", "battery", "init", "battery", "reset"}),
                  head);
        // Still -1, so the in-place path was not taken in this row or any before it.
        EXPECT_EQ(-1, fake.version);
        EXPECT_FALSE(state_undo_load_possible());
    }
}

TEST_F(Reset, MasterSystemSideBorder)
{
    // An overscan of 2 gives 14 whatever the border setting. With 0 or 1 the border setting
    // decides: -8 when it is off, 0 when it is on.
    const struct {
        uint8_t model;
        int border, overscan, offset;
    } cases[] = {
        {0x20, 0, 0, -8},  {0x21, 0, 1, -8}, {0x10, 1, 0, 0},
        {0x20, 1, 2, 14},  {0x20, 0, 2, 14}, {0x40, 0, 0, 999},  // Game Gear: its window is left alone
        {0x80, 0, 0, 999},
    };
    for (const auto &c : cases) {
        fake.offset = 999;
        fake.model = c.model;
        fake.border = c.border;
        fake.overscan = c.overscan;
        sms_border_apply();
        EXPECT_EQ(c.offset, fake.offset) << (int)c.model << c.border << c.overscan;
    }
    // The border and overscan left from the last row would give model 0x20 an offset of -8, so an
    // untouched 999 shows that nothing is applied without a running game.
    game.running = 0;
    fake.model = 0x20;
    fake.offset = 999;
    sms_border_apply();
    EXPECT_EQ(999, fake.offset);
}
