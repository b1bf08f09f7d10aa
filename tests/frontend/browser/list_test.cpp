// What the list and grid draw and how the columns behave, decided without Windows: the
// region flags of a region text, console badges, badge and flag sizes, flag rows, the
// cover square, row heights, column widths before and after the first layout, fitting,
// a dragged column edge, the three sort keys and the selection kept off heading rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "browser_columns.h"
#include "browser_draw.h"
#include "browser_grid.h"
#include "browser_test_support.h"
#include "game_list.h"
#include "test_cases.h"

namespace {

// One region text and the flags it must give. The codes are listed in drawing order, because the
// test compares them position by position, and an empty list demands that the count is 0.
struct FlagCase {
    const char *name;
    const char *region;
    // With 1 a text that matches no region yields FLAG_UNKNOWN, with 0 it yields no code. It plays
    // no part once a name matches, as the five-name case shows.
    int fallback;
    std::vector<int> codes;
    // Set when a flag stands for something wider or other than the written name, as Europe does
    // for Germany, so the caller knows to draw the text as well. Names that match nothing leave it
    // 0.
    int inexact;
};
VANTREL_PRINT_CASE_BY_NAME(FlagCase)

const FlagCase flag_cases[] = {
    {"USA and Europe: two exact flags", "USA, Europe", 1, {FLAG_USA, FLAG_EUROPE}, 0},
    {"Germany: the Europe flag and the text", "Germany", 1, {FLAG_EUROPE}, 1},
    {"Asia and World: one globe and the text", "Asia, World", 1, {FLAG_WORLD}, 1},
    {"Unknown in the list: the question mark", "Unknown", 1, {FLAG_UNKNOWN}, 0},
    {"Unknown in the grid: no flag", "Unknown", 0, {}, 0},
    {"five names: the first four",
     "Japan,Korea, Brazil ,China,Taiwan",
     1,
     {FLAG_JAPAN, FLAG_KOREA, FLAG_BRAZIL, FLAG_CHINA},
     0},
    {"case and spaces ignored", "  usa ,hong kong", 0, {FLAG_USA, FLAG_HONG_KONG}, 0},
    {"a name must match whole", "US, Europe2, Hong", 0, {}, 0},
    {"UK is Europe, BR is Brazil", "UK, BR", 0, {FLAG_EUROPE, FLAG_BRAZIL}, 1},
    {"empty text", "", 1, {FLAG_UNKNOWN}, 0},
};

class RegionFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(RegionFlags, CodesOfTheRegionText)
{
    const FlagCase &c = GetParam();
    // The slots start at -1, so one that is counted in the result but never written fails the
    // comparison below.
    int codes[REGION_FLAG_CODES_MAX] = {-1, -1, -1, -1}, inexact = 0;
    int n = region_flag_codes(c.region, codes, c.fallback, &inexact);
    // Building the vector from the first n slots checks the count and the order together, and
    // ignores what lies behind n.
    EXPECT_EQ(std::vector<int>(codes, codes + n), c.codes);
    EXPECT_EQ(inexact, c.inexact);
    EXPECT_EQ(region_flag_codes(c.region, codes, c.fallback, nullptr), n) << "the inexact flag may be left out";
}
INSTANTIATE_TEST_SUITE_P(Regions, RegionFlags, ::testing::ValuesIn(flag_cases), case_name<FlagCase>);

// Case is ignored, but the name must match as a whole: "Mega Drive" without "/ Genesis" and "Sega
// Pico " with a trailing blank both find no badge.
TEST(ListDrawing, ConsoleBadgesIgnoreCase)
{
    struct {
        const char *console, *text;
        uint32_t fill;
    } cases[] = {{"Sega Pico", "PICO", 0x968700},
                 {"mega drive / GENESIS", "MD", 0xAF5A1E},
                 {"Mega CD / Sega CD", "MCD", 0x7D2DC3},
                 {"32x", "32X", 0x2D28B9},
                 {"game gear", "GG", 0x557D1E}};
    for (const auto &c : cases) {
        const ConsoleBadge *b = console_badge_for(c.console);
        // An assertion that ends the test, because the next lines read through the pointer.
        ASSERT_TRUE(b) << c.console;
        EXPECT_STREQ(b->text, c.text);
        EXPECT_EQ(b->fill, c.fill);
    }
    for (const char *none : {"Archive", "Mega Drive", "", "Sega Pico "})
        EXPECT_EQ(console_badge_for(none), nullptr) << none;
    // A null name is a valid question here and gets the same answer as an unknown one.
    EXPECT_EQ(console_badge_for(nullptr), nullptr);
}

// At 96 dpi the badge stays within 16 to 26 and the flag within 10 to 16. Between the bounds they
// follow the cell: 128 gives 21 and 14. Large text multiplies by 1.2 and drops the fraction, so 26
// becomes 31; 144 dpi multiplies by 1.5, so 26 becomes 39.
TEST(ListDrawing, BadgeAndFlagHeightsStayInTheirBounds)
{
    struct {
        int cell, dpi, large, badge, flag;
    } cases[] = {
        {48, 96, 0, 16, 10}, {96, 96, 0, 16, 10},  {128, 96, 0, 21, 14},  {256, 96, 0, 26, 16},
        {48, 96, 1, 19, 12}, {256, 96, 1, 31, 19}, {384, 144, 0, 39, 24}, {72, 144, 0, 24, 15},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(grid_badge_height(c.cell, c.dpi, c.large), c.badge)
            << c.cell << " at " << c.dpi << " large " << c.large;
        EXPECT_EQ(grid_flag_height(c.cell, c.dpi, c.large), c.flag)
            << c.cell << " at " << c.dpi << " large " << c.large;
    }
    // Negative as Windows font heights are when they mean the em height instead of the cell
    // height.
    EXPECT_EQ(grid_badge_font_height(16), -10) << "the em height is the badge less 6";
    EXPECT_EQ(grid_badge_font_height(12), -8) << "at least 14 less 6";
    // The large value fits the same factor of 1.2: 17 x 1.2 is 20.4, cut to 20.
    EXPECT_EQ(list_flag_height(96, 0), 17);
    EXPECT_EQ(list_flag_height(96, 1), 20);
}

TEST(ListDrawing, FlagRowsLeaveRoomForMissingPictures)
{
    int xs[4];
    // A width of 0 marks a picture that is missing. Its place is still reserved, so the flags
    // behind it do not slide over the spot where something else is drawn instead.
    const int widths[4] = {26, 0, 24, 26};
    // With height 17 the missing flag takes 25 (25.5 cut) and each gap is 3. The starts are 0, 26
    // + 3 = 29, 29 + 25 + 3 = 57 and 57 + 24 + 3 = 84; the last flag ends at 110, with no gap
    // after it.
    EXPECT_EQ(flag_row_layout(widths, 4, 17, xs), 26 + 3 + 25 + 3 + 24 + 3 + 26);
    EXPECT_EQ(std::vector<int>(xs, xs + 4), (std::vector<int>{0, 29, 57, 84})) << "1.5 heights for the missing one";
    EXPECT_EQ(flag_row_layout(widths, 2, 10, xs), 26 + 2 + 15) << "a gap of 2 below 15 pixels";
    // No flags means no width at all, not a lone gap.
    EXPECT_EQ(flag_row_layout(widths, 0, 17, xs), 0);
    // The three results fit a fifth of the flag height, rounded down.
    EXPECT_EQ(flag_row_gap(14), 2);
    EXPECT_EQ(flag_row_gap(15), 3);
    EXPECT_EQ(flag_row_gap(20), 4);
}

TEST(ListDrawing, GridOverlayPlaces)
{
    // The cover is 96 wide and its centre is 148, the number passed beside it in the calls below.
    DrawRect cover = {100, 20, 196, 116};
    CoverFrame box = {12, 0, 72, 96};  // a portrait box in a 96 cell
    // The cell starts at 148 - 48 = 100 and the box covers 112 to 184 of it. A margin of 3 puts
    // the right edge at 181, and the 20 passed in grows by 10 for the badge, so the left edge is
    // 151. Measuring from the cell instead would leave the badge beside a portrait cover.
    DrawRect badge = grid_badge_rect(cover, 148, 96, box, 20, 16, 96, 0);
    EXPECT_EQ(badge.top, 23);
    EXPECT_EQ(badge.right, 148 - 48 + 12 + 72 - 3) << "inside the cover's top right corner";
    EXPECT_EQ(badge.left, badge.right - 30);
    EXPECT_EQ(badge.bottom, 39);
    int x = 0, y = 0;
    // The same box and margin from the other corner: x is 115, and y is 103 so that a flag 10 high
    // ends 3 above the cover's bottom.
    grid_flags_origin(cover, 148, 96, box, 10, 96, 0, &x, &y);
    EXPECT_EQ(x, 148 - 48 + 12 + 3);
    EXPECT_EQ(y, 20 + 96 - 10 - 3) << "the bottom left corner";
    DrawRect card;
    // The card reaches 12 past the cell on both sides, 48 + 12 = 60 from the centre. The 34 is the
    // label height that grid_label_height gives below for the same dpi, and 400 is the width the
    // card must fit in.
    ASSERT_TRUE(grid_card_rect(cover, 148, 96, 34, 400, 96, 0, &card));
    EXPECT_EQ(card.left, 148 - 60);
    EXPECT_EQ(card.right, 148 + 60);
    EXPECT_EQ(card.top, 14);
    EXPECT_EQ(card.bottom, 20 + 96 + 34 + 16 - 6 - 8);
    // The cover stays the same while the centre moves, so the sideways place comes from the
    // centre. At 57 the left edge is -3 and the card is refused, at 58 it is -2 and passes; at 343
    // the right edge is 403, 3 past 400.
    EXPECT_FALSE(grid_card_rect(cover, 57, 96, 34, 400, 96, 0, &card)) << "3 pixels out on the left";
    EXPECT_TRUE(grid_card_rect(cover, 58, 96, 34, 400, 96, 0, &card));
    EXPECT_FALSE(grid_card_rect(cover, 343, 96, 34, 400, 96, 0, &card));
    // Two lines plus 4. A font of 13 is raised to 15 a line, a font of 20 is used as it is: 4 +
    // 40. Large text gives 4 + 2 x 18.
    EXPECT_EQ(grid_label_height(13, 96, 0), 4 + 30) << "at least 15 a line";
    EXPECT_EQ(grid_label_height(20, 96, 0), 44);
    EXPECT_EQ(grid_label_height(13, 96, 1), 40);
}

// What answer_icon replies and how often it was asked; the count is what proves that the cache was
// used.
struct IconAnswer {
    int calls = 0, ok = 1;
    DrawRect r;
};
// The context must point to an IconAnswer. The rectangle is written even when the reply is 0, so
// the refusal has to come from the return value and not from an empty rectangle.
int answer_icon(void *context, DrawRect *out)
{
    IconAnswer *a = (IconAnswer *)context;
    a->calls++;
    *out = a->r;
    return a->ok;
}

TEST(ListDrawing, TheCoverSquareIsMeasuredOnceAndCached)
{
    // A zeroed cache is not valid yet, so the first call has to ask the callback.
    CoverRectCache cache = {};
    IconAnswer icon;
    icon.r = {110, 14, 206, 110};
    DrawRect item = {100, 10, 216, 160}, out;
    // Item and icon share the centre 158, and the icon lies 4 below the item's top. The square is
    // placed by that centre and that offset.
    ASSERT_TRUE(cover_rect_of(item, 800, 96, &cache, answer_icon, &icon, &out));
    EXPECT_EQ(out.left, 158 - 48);
    EXPECT_EQ(out.top, 14);
    EXPECT_EQ(out.bottom, 110);
    DrawRect next = {300, 200, 416, 350};
    // The cache has to hold the offset from the item and not a position: this item's top of 200
    // plus the cached 4 gives 204, and its own centre 358 gives the left edge.
    ASSERT_TRUE(cover_rect_of(next, 800, 96, &cache, answer_icon, &icon, &out));
    EXPECT_EQ(icon.calls, 1) << "the second item comes from the cache";
    EXPECT_EQ(out.left, 358 - 48);
    EXPECT_EQ(out.top, 204);
    struct {
        const char *why;
        DrawRect item;
        int client;
    } refused[] = {{"narrower than a third", {0, 0, 31, 100}, 800},
                   {"no client area", {0, 0, 116, 100}, -1},
                   {"left of the list", {-116, 0, 0, 100}, 800},
                   {"right of it", {800, 0, 916, 100}, 800}};
    // The icon is still a good one here, so the refusals come from the item and the client width
    // alone. A third of 96 is 32, which 31 misses. An item that just touches an edge, ending at 0
    // or starting at 800, counts as outside.
    for (const auto &r : refused)
        EXPECT_FALSE(cover_rect_of(r.item, r.client, 96, &cache, answer_icon, &icon, &out)) << r.why;
    struct {
        const char *why;
        DrawRect icon;
        int ok;
    } bad_icons[] = {{"no icon rectangle", {110, 14, 206, 110}, 0},
                     {"narrower than half", {130, 14, 177, 110}, 1},
                     {"apart from the item", {110, 300, 206, 400}, 1},
                     {"off centre", {115, 14, 211, 110}, 1}};
    for (const auto &b : bad_icons) {
        // Emptied for each case, otherwise the measurement from above would answer and the bad
        // icon would never be looked at.
        cache = {};
        icon.r = b.icon;
        icon.ok = b.ok;
        // The limits behind the cases: 177 - 130 is 47 where half of 96 is 48, the icon at 300
        // starts below the item's bottom of 160, and the centre 163 is 5 away from the item's 158.
        EXPECT_FALSE(cover_rect_of(item, 800, 96, &cache, answer_icon, &icon, &out)) << b.why;
        // A refused measurement must not be stored, or it would misplace the covers of later
        // items.
        EXPECT_FALSE(cache.valid) << b.why;
    }
}

// The first argument is the density: 0 Compact, 1 Normal, 2 Expanded. The height is a multiple of
// the font height, cut to whole pixels, with a minimum that grows with the dpi. Normal fits a
// factor of 1.8: 16 gives 28.8, so 28, and 20 gives 36.
TEST(ListDrawing, RowHeights)
{
    EXPECT_EQ(list_row_height(0, 8, 96), 20) << "Compact with an 8-pixel font: the minimum";
    EXPECT_EQ(list_row_height(2, 16, 96), 38) << "Expanded: 2.4 x 16";
    EXPECT_EQ(list_row_height(1, 16, 96), 28);
    EXPECT_EQ(list_row_height(1, 8, 144), 36) << "the minimum scales";
    EXPECT_EQ(list_row_height(7, 20, 96), 36) << "an unknown density acts as Normal";
}

TEST(GridPictures, WheelSizesAndTheCeiling)
{
    int size = 96;
    // 120 is one notch of the mouse wheel, and negative turns make the pictures smaller.
    for (int step = 0; step < 6; step++) size = grid_wheel_size(size, 120);
    EXPECT_EQ(size, 256) << "six steps up from 96, the last clamped";
    EXPECT_EQ(grid_wheel_size(256, 120), 256);
    EXPECT_EQ(grid_wheel_size(48, -120), 48);
    EXPECT_EQ(grid_wheel_size(64, -120), 48);
    // Each picture counts as size x size x 4 bytes. 256 x 256 x 4 x 640 is exactly 167772160,
    // which is still allowed; one more picture is over. At size 48, 18204 pictures stay 4096 bytes
    // below the ceiling.
    EXPECT_FALSE(grid_images_over_ceiling(256, 640)) << "exactly 160 MiB";
    EXPECT_TRUE(grid_images_over_ceiling(256, 641));
    EXPECT_FALSE(grid_images_over_ceiling(48, 18204));
}

// Item tops that top_of reports, one for each item. A negative top means that the position cannot
// be read.
int row_tops[8];
// The index is not checked, so a test may ask about at most eight items.
int top_of(void *, int item, int *y)
{
    if (row_tops[item] < 0) return 0;
    *y = row_tops[item];
    return 1;
}

TEST(GridPictures, ItemsOfTheFirstRowAndTheTopBand)
{
    const int tops[] = {0, 0, 0, 150, 150, 150, 300, 300};
    std::memcpy(row_tops, tops, sizeof tops);
    // Items are counted while they share the first item's top: three lie at 0 and the fourth at
    // 150.
    EXPECT_EQ(grid_items_per_row_of(8, top_of, nullptr), 3);
    EXPECT_EQ(grid_items_per_row_of(3, top_of, nullptr), 3) << "one row of fewer than 200";
    // A single item says nothing about how many would fit beside it, so the answer is 0, unknown.
    EXPECT_EQ(grid_items_per_row_of(1, top_of, nullptr), 0);
    row_tops[1] = -1;
    EXPECT_EQ(grid_items_per_row_of(8, top_of, nullptr), 0) << "a position that cannot be read";
    // What is left above the first row after the label height of 34 and a gap of 8. For 40 that
    // would be -2, which becomes 0. Large text uses 40 and 9.
    EXPECT_EQ(grid_top_band(150, 96, 0), 150 - 34 - 8);
    EXPECT_EQ(grid_top_band(40, 96, 0), 0);
    EXPECT_EQ(grid_top_band(150, 96, 1), 150 - 40 - 9);
}

// Starts each test with Name, Console, Favorite and Genre shown, shares of 64 and 36 percent and a
// basis of 300 pixels at 96 dpi.
class BrowserColumnsTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        AppSettings &s = app_settings;
        s.browser_col_hidden = 0;
        s.browser_col_extra = 1;
        s.browser_col0_pct = 64;
        s.browser_col1_pct = 36;
        // A saved width of 0 means the default width of that column.
        for (int &w : s.browser_col_width) w = 0;
        s.large_ui = 0;
        browser_columns = BrowserColumns{{}, {}, 0, 0, 300, 96, 0};
        // Has to come after the masks are set, because it turns them into column_hidden.
        browser_columns_load();
    }
};

TEST_F(BrowserColumnsTest, WidthsBeforeAndAfterTheFirstLayout)
{
    // Favorite 56 and Genre 120 shown: Name and Console share 300 - 176.
    EXPECT_EQ(browser_name_console_space(), 124);
    // Whole-number division cuts both shares, 79.36 to 79 and 44.64 to 44, so together they may
    // fall a pixel short of the 124.
    EXPECT_EQ(browser_column_pixels(COLUMN_NAME), 124 * 64 / 100);
    EXPECT_EQ(browser_column_pixels(COLUMN_CONSOLE), 124 * 36 / 100);
    EXPECT_EQ(browser_column_pixels(COLUMN_FAVORITE), 56);
    EXPECT_EQ(browser_column_pixels(COLUMN_REGION), 0) << "hidden";
    // 300 - 56 - 280 would be -36, so the minimum of 100 takes over.
    app_settings.browser_col_width[3] = 280;  // wide Genre: the space stays at its least
    EXPECT_EQ(browser_name_console_space(), 100);
    app_settings.browser_col1_pct = 15;
    EXPECT_EQ(browser_column_pixels(COLUMN_CONSOLE), 15) << "no minimum before the first layout";
    // From here on the minimum of 20 applies and computed widths are kept.
    browser_columns.columns_laid_out = 1;
    EXPECT_EQ(browser_column_pixels(COLUMN_CONSOLE), 20) << "at least 20 afterwards";
    EXPECT_EQ(browser_column_pixels(COLUMN_TYPE), 0) << "hidden columns stay 0";
    app_settings.browser_col1_pct = 50;
    EXPECT_EQ(browser_column_pixels(COLUMN_CONSOLE), 20) << "the cache holds until a width input changes";
    // Code that writes a share or a width straight into the settings has to clear this flag, or
    // the old widths stay in use.
    browser_columns.column_widths_valid = 0;
    EXPECT_EQ(browser_column_pixels(COLUMN_CONSOLE), 50);
    browser_columns.large = 1;
    app_settings.browser_col_width[3] = 0;
    EXPECT_EQ(browser_default_column_width(COLUMN_GENRE), 141);
    browser_columns.dpi = 144;
    browser_columns.large = 0;
    // 56 x 1.5 for 144 dpi. Name has no default in pixels, since its width is a share of the
    // remaining space.
    EXPECT_EQ(browser_default_column_width(COLUMN_FAVORITE), 84);
    EXPECT_EQ(browser_default_column_width(COLUMN_NAME), 0);
}

// The pixel columns have to be fitted before the shares. Favorite and Genre take 410 of 300, which
// leaves the minimum of 100, and 80 of 100 plus one gives Console 81. Measured against the old 124
// it would get far less. The two shares are limited one by one and may add up to more than 100.
TEST_F(BrowserColumnsTest, FittingWithABasisOf300)
{
    const int fit[BROWSER_COLUMN_COUNT] = {400, 80, 150, 260, 0, 0, 0};
    browser_columns_fit(fit);
    EXPECT_EQ(app_settings.browser_col_width[COLUMN_FAVORITE], 150);
    EXPECT_EQ(app_settings.browser_col_width[COLUMN_GENRE], 260);
    EXPECT_EQ(app_settings.browser_col_width[COLUMN_REGION], 0) << "hidden columns are not fitted";
    EXPECT_EQ(browser_name_console_space(), 100);
    EXPECT_EQ(app_settings.browser_col0_pct, 90) << "Name at most 90 %";
    EXPECT_EQ(app_settings.browser_col1_pct, 81) << "the rounded-up share and one more";
    const int small[BROWSER_COLUMN_COUNT] = {1, 1, 5, 5, 0, 0, 0};
    // Both pixel columns are raised to 20, leaving 260. Name's 1 pixel is then less than 1 percent
    // and is raised to 5.
    browser_columns_fit(small);
    EXPECT_EQ(app_settings.browser_col_width[COLUMN_FAVORITE], 20);
    EXPECT_EQ(app_settings.browser_col0_pct, 5) << "the share of a narrow column is at least 5 %";
}

// Pixel columns save the dragged width and Name and Console save a share of their common space,
// each within its limits. The result is 1 when something was saved.
TEST_F(BrowserColumnsTest, ADraggedColumnEdgeIsSaved)
{
    EXPECT_EQ(browser_column_tracked(COLUMN_NAME, 2), 1);
    EXPECT_EQ(app_settings.browser_col0_pct, 5) << "Name dragged to 2 px";
    EXPECT_EQ(browser_column_tracked(COLUMN_GENRE, 3), 1);
    EXPECT_EQ(app_settings.browser_col_width[COLUMN_GENRE], 20) << "a pixel column dragged to 3 px";
    // The space is 300 - 56 - 20 = 224 by now, so 1000 pixels are far over 100 percent and are cut
    // to 90.
    browser_column_tracked(COLUMN_CONSOLE, 1000);
    EXPECT_EQ(app_settings.browser_col1_pct, 90);
    browser_column_tracked(COLUMN_FAVORITE, 77);
    EXPECT_EQ(app_settings.browser_col_width[COLUMN_FAVORITE], 77);
    EXPECT_EQ(browser_column_tracked(COLUMN_REGION, 200), 0) << "a hidden column keeps its width";
    EXPECT_EQ(app_settings.browser_col_width[COLUMN_REGION], 0);
    EXPECT_EQ(browser_column_tracked(9, 200), 0);
}

// The two masks have opposite senses: a set bit in browser_col_hidden hides a column, a set bit in
// browser_col_extra shows one. Flipping Genre therefore clears bit 1, while flipping Favorite sets
// bit 4.
TEST_F(BrowserColumnsTest, HidingWritesBothMasks)
{
    EXPECT_EQ(app_settings.browser_col_hidden, 0);
    EXPECT_EQ(app_settings.browser_col_extra, 1) << "the defaults: Name, Console, Favorite, Genre";
    browser_columns_flip(COLUMN_GENRE);
    EXPECT_EQ(app_settings.browser_col_extra, 0) << "all four extra columns hidden";
    browser_columns_flip(COLUMN_FAVORITE);
    browser_columns_flip(COLUMN_TYPE);
    EXPECT_EQ(app_settings.browser_col_hidden, 4);
    EXPECT_EQ(app_settings.browser_col_extra, 8);
    browser_columns_flip(COLUMN_NAME);
    EXPECT_EQ(browser_columns.column_hidden[COLUMN_NAME], 0) << "Name is never hidden";
    // Rebuilds the flags from the saved masks alone, which shows that both survive being written
    // and read back.
    browser_columns_load();
    EXPECT_EQ(browser_columns.column_hidden[COLUMN_FAVORITE], 1);
    EXPECT_EQ(browser_columns.column_hidden[COLUMN_TYPE], 0);
    EXPECT_EQ(browser_columns.column_hidden[COLUMN_REGION], 1);
}

TEST_F(BrowserColumnsTest, HeaderClicksChangeTheThreeSortKeys)
{
    AppSettings &s = app_settings;
    // Reads the settings anew at each call, as column and order of the first, second and third
    // key.
    auto keys = [&] {
        return std::vector<int>{s.browser_sort_column,     s.browser_sort_ascending, s.browser_sort2_column,
                                s.browser_sort2_ascending, s.browser_sort3_column,   s.browser_sort3_ascending};
    };
    s.browser_sort_column = 0;
    s.browser_sort_ascending = 1;
    // A column of -1 marks a key that is not in use.
    s.browser_sort2_column = s.browser_sort3_column = -1;
    s.browser_sort2_ascending = s.browser_sort3_ascending = 0;
    // The second argument tells whether Shift was held: 0 replaces the keys, 1 adds to them or
    // turns one.
    browser_sort_click(0, 0);
    EXPECT_EQ(keys(), (std::vector<int>{0, 0, -1, 0, -1, 0})) << "the first key's column turns its order";
    browser_sort_click(1, 1);
    browser_sort_click(3, 1);
    EXPECT_EQ(keys(), (std::vector<int>{0, 0, 1, 1, 3, 1}));
    browser_sort_click(4, 1);
    EXPECT_EQ(keys(), (std::vector<int>{0, 0, 1, 1, 4, 1})) << "a fourth column replaces the third key";
    browser_sort_click(1, 1);
    EXPECT_EQ(keys(), (std::vector<int>{0, 0, 1, 0, 4, 1})) << "Shift on a key's column turns that key";
    // The dropped keys lose their columns but keep their orders, here 0 and 1. An order means
    // nothing while its column is -1.
    browser_sort_click(5, 0);
    EXPECT_EQ(keys(), (std::vector<int>{5, 1, -1, 0, -1, 1})) << "a plain click on another column: one key";
}

TEST_F(BrowserColumnsTest, TheSelectionSkipsHeadingRows)
{
    GameList &g = game_list;
    // Values from 0 up are games, negative ones are rows that cannot be selected. The -100 shows
    // that this holds for negative values other than the two headings too.
    const int rows[] = {ROW_RECENT_HEADER, 0, ROW_ALL_HEADER, 1, 2, -100, 3};
    std::memcpy(g.rows, rows, sizeof rows);
    g.row_count = 7;
    // The second argument is the row selected before, and comparing it with the first gives the
    // direction in which the user was moving. Without it, moving up onto a heading would bounce
    // the selection back down.
    EXPECT_EQ(browser_selection_skip(2, 4), 1) << "a heading above the last selection: upwards";
    EXPECT_EQ(browser_selection_skip(2, 1), 3) << "below it: downwards";
    EXPECT_EQ(browser_selection_skip(0, -1), 1) << "the first selection goes down";
    EXPECT_EQ(browser_selection_skip(0, 4), 1) << "nothing above: the other way";
    EXPECT_EQ(browser_selection_skip(5, 2), 6);
    const int headings[] = {ROW_RECENT_HEADER, ROW_ALL_HEADER};
    std::memcpy(g.rows, headings, sizeof headings);
    // The array still holds game 1 in row 3 from before, so a search that ran past row_count would
    // return 3 instead of -1.
    g.row_count = 2;
    EXPECT_EQ(browser_selection_skip(1, 0), -1) << "no game at all";
}

}  // namespace
