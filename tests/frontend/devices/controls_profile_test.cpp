// The profile reader, composer, names and button rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "controls_profile.h"
#include "tests/support/test_cases.h"

namespace {

// Gives the fields a line can change known nonzero values, apart from the second slots and combos,
// so a value the reader leaves alone can be told from one it sets to zero. Keys are 90 plus the
// row, and buttons have one bit per row.
ControlsProfile filled(void)
{
    ControlsProfile p = {};
    p.turbo_speed = 1;
    for (int i = 0; i < 2; i++) {
        p.pad_type[i] = 1;
        p.dead_zone[i] = 25;
        p.turbo[i] = 0x30;
        for (int r = 0; r < BINDING_ROWS; r++) {
            p.keys[i][r] = 90 + r;
            p.keys2[i][r] = 0;
            p.buttons[i][r] = (PadButtonMask)1 << r;
            p.buttons2[i][r] = 0;
        }
    }
    return p;
}

// Writes the exact bytes to a temporary file, so line ends such as CR LF reach the reader as
// given. Fields that the text doesn't set keep the values of p, which is passed by value and
// returned. combos may stay null; otherwise it reports that a combos line was seen.
ControlsProfile read_text(const std::string &text, ControlsProfile p = filled(), int *combos = nullptr)
{
    FILE *f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    controls_profile_read(f, &p, combos);
    std::fclose(f);
    return p;
}

struct ScalarCase {
    const char *name;
    const char *text;
    int turbo_speed, dead_zone0, dead_zone1, pad_type0;
};

// The four numbers are the values expected after reading, and 1, 25, 25, 1 means nothing changed
// from filled(). A turbo_speed out of range becomes 2 rather than the nearest limit, while dead
// zones are clamped to 0 to 100. The pad type keeps its low byte: 259 is 256 + 3 and gives 3. Keys
// must match exactly, so a leading space or a capital P makes the line unknown.
const ScalarCase scalar_cases[] = {
    {"turbo_rate_3_is_fastest", "turbo_rate=3\n", 4, 25, 25, 1},
    {"turbo_rate_7_keeps_low_bits", "turbo_rate=7\n", 3, 25, 25, 1},
    {"turbo_speed_out_of_range", "turbo_speed=9\n", 2, 25, 25, 1},
    {"turbo_speed_negative", "turbo_speed=-1\r\n", 2, 25, 25, 1},
    {"dead_zone_clamped_high", "p0.deadzone=150\n", 1, 100, 25, 1},
    {"dead_zone_clamped_low", "p1.deadzone=-5\n", 1, 25, 0, 1},
    {"player_digit_2_ignored", "p2.deadzone=50\n", 1, 25, 25, 1},
    {"missing_point_ignored", "p0deadzone=50\n", 1, 25, 25, 1},
    {"key_taken_exactly", " p0.deadzone=50\nP0.deadzone=50\n", 1, 25, 25, 1},
    {"comment_and_no_equals", "#turbo_speed=4\nturbo_speed 4\n", 1, 25, 25, 1},
    {"pad_type_byte", "p0.padtype=259\n", 1, 25, 25, 3},
    {"unknown_keys_skipped", "colour=red\np0.shape=2\n=\n", 1, 25, 25, 1},
};

class ProfileScalars : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(ProfileScalars, ReadAsShown)
{
    const ScalarCase &c = GetParam();
    ControlsProfile p = read_text(c.text);
    EXPECT_EQ(p.turbo_speed, c.turbo_speed);
    EXPECT_EQ(p.dead_zone[0], c.dead_zone0);
    EXPECT_EQ(p.dead_zone[1], c.dead_zone1);
    EXPECT_EQ(p.pad_type[0], c.pad_type0);
}

INSTANTIATE_TEST_SUITE_P(Lines, ProfileScalars, ::testing::ValuesIn(scalar_cases), case_name<ScalarCase>);

// A short list leaves the later slots as they were, so LEFT still holds its starting value of 90
// plus its row.
TEST(ProfileLists, TwoValuesSetOnlyUpAndDown)
{
    ControlsProfile p = read_text("p0.key=65,66\n");
    EXPECT_EQ(p.keys[0][ROW_UP], 65);
    EXPECT_EQ(p.keys[0][ROW_DOWN], 66);
    for (int r = ROW_LEFT; r < BINDING_ROWS; r++) EXPECT_EQ(p.keys[0][r], 90 + r);
}

// Unlike a short list, a value that isn't a number clears its own slot and those after it, and the
// 67 behind it is not used. A blank after a comma is allowed, and -1 in a mask list sets every
// bit.
TEST(ProfileLists, ANonNumberZeroesEveryLaterSlot)
{
    ControlsProfile p = read_text("p0.key=65,x,67\np1.button2=5, 6,-1\n");
    EXPECT_EQ(p.keys[0][ROW_UP], 65);
    for (int r = ROW_DOWN; r < BINDING_ROWS; r++) EXPECT_EQ(p.keys[0][r], 0);
    EXPECT_EQ(p.buttons2[1][0], 5u);
    EXPECT_EQ(p.buttons2[1][1], 6u);
    EXPECT_EQ(p.buttons2[1][2], ~(PadButtonMask)0);
}

TEST(ProfileLines, LongLinesAreCutAndTheirTailIsNoLine)
{
    // A 700-character combos line whose tail would read as a turbo_speed line.
    std::string line = "combos=" + std::string(593, 'a') + "turbo_speed=4\n";
    int seen = 0;
    // The p0.turbo line shows that reading goes on properly at the next real line after the long
    // one.
    ControlsProfile p = read_text(line + "p0.turbo=7\n", filled(), &seen);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(std::strlen(p.combos), 511u);
    EXPECT_EQ(p.turbo_speed, 1);
    EXPECT_EQ(p.turbo[0], 7u);
}

TEST(ProfileText, ReadBackComposesTheSameText)
{
    ControlsProfile p = filled();
    std::snprintf(p.combos, sizeof p.combos, "A+B=0x70");
    static char text[PROFILE_TEXT_MAX], again[PROFILE_TEXT_MAX];
    int n = controls_profile_compose(&p, text);
    EXPECT_EQ(n, (int)std::strlen(text));
    EXPECT_EQ(std::string(text, 27), "# Vantrel controls profile\n");
    // The leading line break in the search text makes sure the key stands at the start of its
    // line.
    EXPECT_NE(std::string(text).find("\np0.key=90,91,92"), std::string::npos);
    EXPECT_NE(std::string(text).find("\np0.button=1,2,4,8"), std::string::npos);
    // Reading into an empty profile instead of filled() means that a field the composer left out
    // would differ in the second text.
    ControlsProfile q = read_text(text, ControlsProfile{});
    controls_profile_compose(&q, again);
    EXPECT_STREQ(text, again);
    EXPECT_EQ(controls_profile_text_hash(text), controls_profile_text_hash(again));
    EXPECT_EQ(controls_profile_text_hash(""), 2166136261u);
}

// Guards the size of PROFILE_TEXT_MAX. With twelve rows, the four key lists take 572 characters,
// the four mask lists 1004 and the combos value 511. That makes 2087 before any names, so a buffer
// of 2048 would be too small.
TEST(ProfileText, LongestValuesAreComposedWhole)
{
    // Every mask 20 digits, every key 11 characters and a 511-character combos line.
    ControlsProfile p = {};
    for (int i = 0; i < 2; i++)
        for (int r = 0; r < BINDING_ROWS; r++) {
            p.keys[i][r] = p.keys2[i][r] = INT32_MIN;
            p.buttons[i][r] = p.buttons2[i][r] = ~(PadButtonMask)0;
        }
    p.turbo[0] = p.turbo[1] = UINT32_MAX;
    std::memset(p.combos, 'c', 511);
    p.combos[511] = 0;
    static char text[PROFILE_TEXT_MAX];
    int n = controls_profile_compose(&p, text);
    EXPECT_GT(n, 2047);
    EXPECT_LT(n, PROFILE_TEXT_MAX);
    // Stops the test before text[n - 1] could read in front of the buffer.
    ASSERT_GT(n, 0);
    EXPECT_EQ(text[n - 1], '\n');
    EXPECT_NE(std::string(text).find("combos=" + std::string(511, 'c') + "\n"), std::string::npos);
    ControlsProfile q = read_text(text, ControlsProfile{});
    EXPECT_EQ(q.buttons2[1][11], ~(PadButtonMask)0);
    EXPECT_EQ(q.keys[1][11], INT32_MIN);
}

struct NameCase {
    const char *name;
    const char *typed;
    const char *clean;
};

// Forbidden characters are removed first and trailing dots and outer blanks trimmed, so "My:Pad?."
// becomes "MyPad" and "..." becomes empty. Windows device names such as CON or LPT1 get an
// underscore in any case, as they can't be used as plain file names. In "..\\..\\evil" the
// backslashes go and the dots stay, which leaves one name without folders.
const NameCase name_cases[] = {
    {"con", "con", "con_"},
    {"lpt1", "Lpt1", "Lpt1_"},
    {"com9", "COM9", "COM9_"},
    {"com0_stays", "COM0", "COM0"},
    {"coma_stays", "COMA", "COMA"},
    {"nul_mixed_case", "nUl", "nUl_"},
    {"colon_question_dot", "My:Pad?.", "MyPad"},
    {"blanks_trimmed", "  two words  ", "two words"},
    {"all_forbidden", "a\\b/c*d\"e<f>g|h", "abcdefgh"},
    {"dots_after_cut", "...", ""},
    {"path_climb", "..\\..\\evil", "....evil"},
};

class ProfileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProfileNames, CleanAsShown)
{
    char out[PROFILE_NAME_MAX + 1];
    controls_profile_name_clean(GetParam().typed, out);
    EXPECT_STREQ(out, GetParam().clean);
}

INSTANTIATE_TEST_SUITE_P(Typed, ProfileNames, ::testing::ValuesIn(name_cases), case_name<NameCase>);

TEST(ProfileNamesLength, KeptTo63Characters)
{
    std::string typed(90, 'n');
    char out[PROFILE_NAME_MAX + 1];
    controls_profile_name_clean(typed.c_str(), out);
    EXPECT_EQ(std::strlen(out), 63u);
}

// Load and remove need an existing profile, and load also needs listed to be nonzero. Create needs
// a name that doesn't exist yet. Save needs a current profile and either a new name or the current
// name, in any case, with changes.
TEST(ProfileButtonRules, FollowNameListAndChanges)
{
    struct Case {
        const char *name;
        int exists, listed;
        const char *current;
        int changed;
        ProfileButtons want;  // load, create, save, remove
    };
    // With "old" current and changed, "OLD" can be saved because it is the same profile. "other"
    // can't, since saving would overwrite a different existing one.
    const Case cases[] = {
        {"", 0, 3, "", 0, {0, 0, 0, 0}},           {"fresh", 0, 3, "", 0, {0, 1, 0, 0}},
        {"old", 1, 3, "", 0, {1, 0, 0, 1}},        {"old", 1, 0, "", 0, {0, 0, 0, 1}},
        {"OLD", 1, 3, "old", 0, {1, 0, 0, 1}},     {"OLD", 1, 3, "old", 1, {1, 0, 1, 1}},
        {"renamed", 0, 3, "old", 0, {0, 1, 1, 0}}, {"other", 1, 3, "old", 1, {1, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        // Adds the typed and current names to a failure, since several cases share the same name.
        SCOPED_TRACE(std::string(c.name) + " / " + c.current);
        ProfileButtons b = controls_profile_buttons(c.name, c.exists, c.listed, c.current, c.changed);
        EXPECT_EQ(b.load, c.want.load);
        EXPECT_EQ(b.create, c.want.create);
        EXPECT_EQ(b.save, c.want.save);
        EXPECT_EQ(b.remove, c.want.remove);
    }
}

}  // namespace
