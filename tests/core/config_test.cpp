// Reading the core's options from a settings file: clamps, conversions, migrations.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "config.h"

namespace {

typedef std::map<std::string, long> Keys;  // "section/key" -> value

// Hands core_config_read one value out of the map that context points to. A key that is absent
// returns 0 and leaves *value alone, so "not in the file" stays distinct from a stored 0.
int read_key(void *context, const char *section, const char *key, long *value)
{
    const Keys *keys = static_cast<const Keys *>(context);
    auto it = keys->find(std::string(section) + "/" + key);
    if (it == keys->end()) return 0;
    *value = it->second;
    return 1;
}

// A file written by the current program: every revision key present.
Keys current_file(Keys extra)
{
    Keys k = {{"audio/opll_default_nuked", 1}, {"system/options_rev", 1}, {"general/defaults_rev", 5}};
    // The extras are assigned last, so a case may also replace one of the three revision keys set
    // above.
    for (auto &e : extra) k[e.first] = e.second;
    return k;
}

// Runs one complete read of keys. The const_cast is needed only because the reader's context is a
// plain void pointer; read_key casts it back to const and does nothing but look up.
CoreConfig read(const Keys &keys)
{
    CoreConfig c;
    core_config_read(&c, read_key, const_cast<Keys *>(&keys));
    return c;
}

// One row of the table: the file's keys, how to get at the result, and the number wanted. field
// returns long so that one table can check members of different types, or pack two members into
// one number.
struct ConfigCase {
    const char *name;
    Keys keys;
    std::function<long(const CoreConfig &)> field;
    long expected;
};

}  // namespace

TEST(CoreConfigRead, ClampsConvertsAndMigrates)
{
    // Some expected values are worked out. 60 percent of 65536 is 39321.6 and 99 percent is
    // 64880.64, both cut to whole numbers. A vscroll limit of 3 gives 8 and the clamped 7 gives
    // 16, which is (limit + 1) * 2. Two-member rows pack their results: crossovers 300 and 1200
    // become 30001200, and a gun cursor of 1 in both bytes becomes 11. Rows built with Keys
    // instead of current_file leave out revision keys on purpose, so that the migrations run.
    const ConfigCase cases[] = {
        {"lock_ups 0 is stored inverted", current_file({{"system/lock_ups", 0}}),
         [](const CoreConfig &c) { return c.no_lock_ups; }, 1},
        {"lock_ups 1 is stored inverted", current_file({{"system/lock_ups", 1}}),
         [](const CoreConfig &c) { return c.no_lock_ups; }, 0},
        {"crossed crossovers reset the low one",
         current_file({{"audio/eq_low_freq", 9000}, {"audio/eq_high_freq", 8000}}),
         [](const CoreConfig &c) { return c.eq_low_freq; }, 200},
        {"crossed crossovers reset the high one",
         current_file({{"audio/eq_low_freq", 1500}, {"audio/eq_high_freq", 1200}}),
         [](const CoreConfig &c) { return c.eq_high_freq; }, 8000},
        {"crossovers in order are kept", current_file({{"audio/eq_low_freq", 300}, {"audio/eq_high_freq", 1200}}),
         [](const CoreConfig &c) { return c.eq_low_freq * 100000L + c.eq_high_freq; }, 300 * 100000L + 1200},
        {"lowpass 60 percent", current_file({{"audio/lowpass_percent", 60}}),
         [](const CoreConfig &c) { return (long)c.lowpass_factor; }, 39321},
        {"lowpass 100 percent clamps to 99", current_file({{"audio/lowpass_percent", 100}}),
         [](const CoreConfig &c) { return (long)c.lowpass_factor; }, 64880},
        {"console 17 reads as automatic", current_file({{"system/console", 17}}),
         [](const CoreConfig &c) { return c.console; }, 0},
        {"console 300 reads as automatic", current_file({{"system/console", 300}}),
         [](const CoreConfig &c) { return c.console; }, 0},
        {"console 64 is kept", current_file({{"system/console", 64}}), [](const CoreConfig &c) { return c.console; },
         64},
        {"console 33 is kept", current_file({{"system/console", 33}}), [](const CoreConfig &c) { return c.console; },
         33},
        {"vscroll limit 3 stores 8", current_file({{"video/enhanced_vscroll_limit", 3}}),
         [](const CoreConfig &c) { return c.enhanced_vscroll_step; }, 8},
        {"vscroll limit 9 clamps to 7", current_file({{"video/enhanced_vscroll_limit", 9}}),
         [](const CoreConfig &c) { return c.enhanced_vscroll_step; }, 16},
        {"old ghosting 96", current_file({{"video/lcd_ghosting", 96}}),
         [](const CoreConfig &c) { return c.lcd_ghosting; }, 128},
        {"old ghosting 224", current_file({{"video/lcd_ghosting", 224}}),
         [](const CoreConfig &c) { return c.lcd_ghosting; }, 192},
        {"ghosting above 255 clamps", current_file({{"video/lcd_ghosting", 999}}),
         [](const CoreConfig &c) { return c.lcd_ghosting; }, 255},
        {"preamp above range", current_file({{"audio/psg_preamp", 500}}),
         [](const CoreConfig &c) { return c.psg_preamp; }, 200},
        {"preamp below range", current_file({{"audio/fm_preamp", -5}}), [](const CoreConfig &c) { return c.fm_preamp; },
         0},
        {"crossover below range", current_file({{"audio/eq_low_freq", 5}}),
         [](const CoreConfig &c) { return c.eq_low_freq; }, 20},
        {"region above range", current_file({{"system/region", 9}}), [](const CoreConfig &c) { return c.region; }, 4},
        {"player 2 pad type clamps", current_file({{"player2/pad_type", 7}}),
         [](const CoreConfig &c) { return c.pad_type[1]; }, 3},
        {"player 1 pad type read", current_file({{"player1/pad_type", 1}}),
         [](const CoreConfig &c) { return c.pad_type[0]; }, 1},
        {"cycle-exact OPLL off is kept once migrated", current_file({{"audio/opll_nuked", 0}}),
         [](const CoreConfig &c) { return c.opll_nuked; }, 0},
        {"cycle-exact OPLL forced without its revision key", Keys{{"audio/opll_nuked", 0}},
         [](const CoreConfig &c) { return c.opll_nuked; }, 1},
        {"cycle-exact OPLL forced with revision 0", Keys{{"audio/opll_nuked", 0}, {"audio/opll_default_nuked", 0}},
         [](const CoreConfig &c) { return c.opll_nuked; }, 1},
        {"gun cursor fills both bytes", current_file({{"input/gun_cursor", 1}}),
         [](const CoreConfig &c) { return c.gun_cursor * 10 + c.gun_cursor_2; }, 11},
        {"gun cursor off before options revision 1", Keys{{"input/gun_cursor", 1}, {"system/options_rev", 0}},
         [](const CoreConfig &c) { return c.gun_cursor * 10 + c.gun_cursor_2; }, 0},
        {"double height off up to defaults revision 3",
         Keys{{"video/interlaced_double_height", 1}, {"general/defaults_rev", 3}},
         [](const CoreConfig &c) { return c.interlaced_double_height; }, 0},
        {"double height kept from defaults revision 4",
         Keys{{"video/interlaced_double_height", 1}, {"general/defaults_rev", 4}},
         [](const CoreConfig &c) { return c.interlaced_double_height; }, 1},
        {"clock override is always 0", current_file({{"system/clock_override", 2}}),
         [](const CoreConfig &c) { return c.clock_override; }, 0},
    };
    for (const ConfigCase &tc : cases) {
        // The name is added to a failure message; without it a failure inside the loop would not
        // tell which row went wrong.
        SCOPED_TRACE(tc.name);
        // Each row reads into a new CoreConfig, so no row depends on the one before it. EXPECT
        // lets the remaining rows run after a mismatch.
        EXPECT_EQ(tc.field(read(tc.keys)), tc.expected);
    }
}

// With the revision keys current and nothing else in the file, no migration may change a value, so
// reading has to end up exactly where core_config_set_defaults does.
TEST(CoreConfigRead, CurrentFileWithoutCoreKeysGivesTheDefaults)
{
    CoreConfig defaults;
    core_config_set_defaults(&defaults);
    CoreConfig c = read(current_file({}));
    // Comparing the bytes of the whole struct also covers members that are not named below,
    // including ones added later. Padding takes part in the comparison too.
    EXPECT_EQ(0, std::memcmp(&c, &defaults, sizeof c));
    // The comparison above would still pass if the defaults changed on both sides, so these
    // literals pin the values themselves. 39321 is the same 60 percent factor as in the table.
    EXPECT_EQ(defaults.lowpass_factor, 39321u);
    EXPECT_EQ(defaults.enhanced_vscroll_step, 8);
    EXPECT_EQ(defaults.psg_preamp, 150);
    EXPECT_EQ(defaults.no_lock_ups, 0);
    for (int i = 0; i < 8; i++) EXPECT_EQ(defaults.pad_type[i], 3);
}

// A null reader must be accepted and acts like a file with no keys. The revision keys then count
// as missing too, so the migrations for old files apply: OPLL is forced to 1, and the gun cursor
// and double height are forced to 0.
TEST(CoreConfigRead, NoReaderGivesDefaultsWithMigrationsApplied)
{
    CoreConfig c;
    core_config_read(&c, nullptr, nullptr);
    EXPECT_EQ(c.opll_nuked, 1);
    EXPECT_EQ(c.gun_cursor, 0);
    EXPECT_EQ(c.interlaced_double_height, 0);
    EXPECT_EQ(c.address_error, 1);
}
