// The birthday table, the credits text, colours, scroll and typed word, the seven-click
// counters with a fake clock and player, and the logo wobble.
#include "toasts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_cases.h"

// The toast and easter egg logic is tested here without any window: tables drive the birthday
// lookup and the typed word, and direct calls cover the credits, the click counters and the
// wobble. The counters reach the clock and the sound player through easter_egg_host, which the
// fixture points at a plain variable and a recording function. Tests therefore move time by hand
// and read the sounds back from a list.
struct BirthdayCase {
    const char *name;
    int month, day;
    const char *text;  // null: no toast
};
VANTREL_PRINT_CASE_BY_NAME(BirthdayCase)

class BirthdayLookup : public ::testing::TestWithParam<BirthdayCase> {};

TEST_P(BirthdayLookup, GivesTheDaysText)
{
    const BirthdayCase &c = GetParam();
    const char *text = birthday_text_for(c.month, c.day);
    if (!c.text) {
        EXPECT_EQ(text, nullptr);
        return;
    }
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.text);
}

// The last three rows are misses: the right day one month late, a month of 14 that is out of
// range, and a date with no entry.
static const BirthdayCase birthday_cases[] = {
    {"genesis", 8, 14, "Happy birthday, Genesis! (USA, 1989)"},
    {"sg1000", 7, 15, "Happy birthday, SG-1000! (Japan, 1983)"},
    {"mark3", 10, 20, "Happy birthday, Master System! (Mark III, Japan, 1985)"},
    {"game gear usa", 4, 26, "Happy birthday, Game Gear! (USA, 1991)"},
    {"super 32x", 12, 3, "Happy birthday, Super 32X! (Japan, 1994)"},
    {"day after", 8, 15, nullptr},
    {"month swapped", 14, 8, nullptr},
    {"new year", 1, 1, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Days, BirthdayLookup, ::testing::ValuesIn(birthday_cases), case_name<BirthdayCase>);

TEST(Toast, KeepsAtMost159Characters)
{
    // 200 characters go in and the first 159 stay. Null then empties the kept text instead of
    // leaving the old one.
    std::string long_text(200, 'x');
    toast_keep_text(long_text.c_str());
    EXPECT_EQ(std::string(toast_text), std::string(159, 'x'));
    toast_keep_text(nullptr);
    EXPECT_STREQ(toast_text, "");
}

TEST(Credits, LinesAndColours)
{
    // Red sits in the low byte, green in the next and blue above it, as in a Windows COLORREF.
    const uint32_t blue = 80 | 140 << 8 | 255u << 16, white = 0xFFFFFF, grey = 170 | 170 << 8 | 170 << 16;
    struct Row {
        int line;
        const char *text;
        uint32_t colour;
    } rows[] = {
        {0, "VANTREL", blue},
        {1, "", grey},
        {2, "Windows Emulator", white},
        {3, "The Vantrel team", grey},
        {5, "Caldrith Core", white},
        {8, "Original Orvelle", white},
        {11, "Kestrune (32X)", white},
        {14, "Cycle-exact OPN2 / OPLL", white},
        {15, "The Vantrel team", grey},
        {17, "Thanks for playing!", white},
        {18, "", grey},
        {19, "(click or press a key)", white},
    };
    for (const Row &r : rows) {
        EXPECT_STREQ(credits_lines[r.line], r.text) << r.line;
        EXPECT_EQ(credits_line_colour(r.line), r.colour) << r.line;
    }
    for (int empty : {1, 4, 7, 10, 13, 16, 18}) EXPECT_STREQ(credits_lines[empty], "") << empty;
    for (int name : {3, 6, 9, 12, 15}) EXPECT_EQ(credits_line_colour(name), grey) << name;
}

TEST(Credits, ScrollRuns1020TicksThenCloses)
{
    // The call that returns false is not counted: 1020 ticks go on scrolling and the one after
    // them ends the loop.
    int position = CREDITS_SCROLL_START, ticks = 0;
    while (credits_scroll_tick(&position)) ticks++;
    EXPECT_EQ(ticks, 1020);
    EXPECT_EQ(position, CREDITS_SCROLL_END);
}

TEST(Credits, LineDrawnOnlyWhenItsBandTouchesTheClient)
{
    EXPECT_FALSE(credits_line_visible(420, 0, 420));  // starts just below
    EXPECT_TRUE(credits_line_visible(419, 0, 420));
    EXPECT_TRUE(credits_line_visible(-27, 0, 420));
    EXPECT_FALSE(credits_line_visible(-28, 0, 420));  // just above
    EXPECT_TRUE(credits_line_visible(-28, 1, 420));
}

// The list and modifier states apply to the last key only; the keys before it are fed with the
// list shown and nothing held. A row that expects no word because of them thus shows that the
// final letter was refused.
struct KeyCase {
    const char *name;
    std::vector<int> keys;        // negative: the key repeated (bit 30)
    int list_shown, ctrl_or_alt;  // for the last key
    int words;                    // times the product word was seen
};
VANTREL_PRINT_CASE_BY_NAME(KeyCase)

class CreditsWord : public ::testing::TestWithParam<KeyCase> {};

TEST_P(CreditsWord, SeenOnlyAsTheRulesSay)
{
    const KeyCase &c = GetParam();
    CreditsKeys keys = {};
    int words = 0;
    for (size_t i = 0; i < c.keys.size(); i++) {
        bool last = i + 1 == c.keys.size();
        int vk = c.keys[i] < 0 ? -c.keys[i] : c.keys[i];
        // Bit 30 of a key message's lParam says the key was already down, which marks an
        // auto-repeat. A plain 1 is a first press with a repeat count of one.
        uint32_t flags = c.keys[i] < 0 ? 1u << 30 : 1;
        if (credits_keys_feed(&keys, vk, flags, last ? c.list_shown : 1, last ? c.ctrl_or_alt : 0) == CREDITS_KEY_WORD)
            words++;
    }
    EXPECT_EQ(words, c.words);
}

// Shift and caps lock codes leave the letters collected so far alone, but a digit empties them, so
// R and L after the 1 cannot finish the word. The codes are virtual keys, so 'v' (0x76) is F7 and
// not a letter.
static const KeyCase key_cases[] = {
    {"word", {'V', 'T', 'R', 'L'}, 1, 0, 1},
    {"typed twice", {'V', 'T', 'R', 'L', 'V', 'T', 'R', 'L'}, 1, 0, 2},
    {"after other letters", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'V', 'T', 'R', 'L'}, 1, 0, 1},
    {"shift and caps lock leave the letters", {'V', 0x10, 'T', 0x14, 'R', 0xA0, 'L'}, 1, 0, 1},
    {"repeated key ignored", {'V', 'T', 'R', -'R', 'L'}, 1, 0, 1},
    {"a game running", {'V', 'T', 'R', 'L'}, 0, 0, 0},
    {"ctrl or alt held", {'V', 'T', 'R', 'L'}, 1, 1, 0},
    {"a digit clears", {'V', 'T', '1', 'R', 'L'}, 1, 0, 0},
    {"word broken", {'V', 'T', 'X', 'R', 'L'}, 1, 0, 0},
    {"lower case keys are not letters", {'v', 't', 'r', 'l'}, 1, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Keys, CreditsWord, ::testing::ValuesIn(key_cases), case_name<KeyCase>);

TEST(CreditsWord, BufferHoldsAtMostSevenLetters)
{
    CreditsKeys keys = {};
    // Ten letters go in and the oldest three, A to C, drop out.
    for (char c : std::string("ABCDEFGHIJ")) credits_keys_feed(&keys, c, 1, 1, 0);
    EXPECT_EQ(keys.count, 7);
    EXPECT_EQ(std::string(keys.letters, 7), "DEFGHIJ");
}

// The easter eggs' clock and player, faked.
static uint32_t fake_now;
static std::vector<int> played;
static uint32_t fake_clock(void) { return fake_now; }
static int fake_play(int resource)
{
    played.push_back(resource);
    return 1;
}

class EasterEggs : public ::testing::Test {
protected:
    void SetUp() override
    {
        easter_egg_host = {fake_clock, fake_play};
        fake_now = 100000;
        played.clear();
        // The counters are globals of the tested code, so clicks left by one test would count
        // towards the row of the next.
        logo_clicks.count = about_clicks.count = accent_clicks.count = 0;
    }
};

TEST_F(EasterEggs, SevenQuickLogoClicksPlayTheSoundAndStartAgain)
{
    // A gap of exactly 1500 ms still counts as quick. The clock also moves after the sixth click,
    // so the seventh comes at the same limit.
    for (int i = 0; i < 6; i++, fake_now += 1500) easter_egg_logo_click();
    EXPECT_TRUE(played.empty());
    easter_egg_logo_click();
    EXPECT_EQ(played, std::vector<int>{SOUND_LOGO_CLICKS});
    for (int i = 0; i < 6; i++, fake_now += 100) easter_egg_logo_click();
    EXPECT_EQ(played.size(), 1u) << "the count starts again after the seventh";
    easter_egg_logo_click();
    EXPECT_EQ(played.size(), 2u);
}

TEST_F(EasterEggs, APauseOverTheWindowCountsAsTheFirstClick)
{
    for (int i = 0; i < 6; i++, fake_now += 100) easter_egg_logo_click();
    // The loop has already added 100 after its sixth click, so this brings the gap to 1501 ms, one
    // more than allowed.
    fake_now += 1501 - 100;
    easter_egg_logo_click();  // first of a new row
    for (int i = 0; i < 5; i++) easter_egg_logo_click();
    EXPECT_TRUE(played.empty());
    easter_egg_logo_click();
    EXPECT_EQ(played, std::vector<int>{SOUND_LOGO_CLICKS});
}

TEST_F(EasterEggs, AClickBesideTheAboutIconStartsTheCountAgain)
{
    // The clock stands still, so only the click beside the icon can break the row. Had it been
    // ignored, the next click on the icon would be the seventh and play the sound; instead it is
    // the first of a new row, and six more are needed.
    for (int i = 0; i < 6; i++) easter_egg_about_click_on_icon(1);
    easter_egg_about_click_on_icon(0);
    easter_egg_about_click_on_icon(1);
    EXPECT_TRUE(played.empty());
    for (int i = 0; i < 6; i++) easter_egg_about_click_on_icon(1);
    EXPECT_EQ(played, std::vector<int>{SOUND_ABOUT_CLICKS});
}

TEST_F(EasterEggs, SeventhQuickRightClickOnTheAccentListAnswers1)
{
    std::vector<int> answers;
    // This counter allows gaps of up to 3000 ms and reports by its return value, not by a sound.
    // The eighth click answers 0 and opens a new row.
    for (int i = 0; i < 8; i++, fake_now += 3000) answers.push_back(easter_egg_accent_right_click());
    EXPECT_EQ(answers, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0}));
    // The loop has already moved the clock by 3000 after the eighth click. If this extra
    // millisecond did not drop that click, the sixth one below would be the seventh of its row and
    // answer 1.
    fake_now += 1;  // 3,001 ms after the last
    for (int i = 0; i < 6; i++) EXPECT_EQ(easter_egg_accent_right_click(), 0);
    EXPECT_EQ(easter_egg_accent_right_click(), 1);
    EXPECT_TRUE(played.empty());
}

TEST(LogoWobble, FollowsTheDampedSineCutToAWholeNumber)
{
    // The offset swings through zero, from 8 at 70 to -6 at 200, and is over by 700. The amplitude
    // of 1000 at 701 would make even a small remainder visible.
    struct Row {
        int t, amplitude, offset;
    } rows[] = {{0, 10, 0},    {45, 10, 7},  {70, 10, 8},    {200, 10, -6}, {350, 12, 5},
                {500, 10, -2}, {700, 10, 0}, {701, 1000, 0}, {1000, 40, 0}};
    for (const Row &r : rows) EXPECT_EQ(easter_egg_logo_wobble(r.t, r.amplitude), r.offset) << r.t;
}
