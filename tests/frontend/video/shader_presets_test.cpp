// The shader windows' decisions without Windows: the preset scan over a generated tree,
// the filter words, the row and in-use texts, and the slider arithmetic as a table.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "shader_presets.h"
#include "test_cases.h"

namespace shader_presets_test {

// A folder tree in memory: full path of a folder -> its entries.
struct Tree {
    // The keys are full paths such as "S\crt". The items keep the order they were added in, so any
    // sorting seen in a result was done by the scan.
    std::map<std::string, std::vector<ShaderFolderItem>> folders;
    // Each folder the scan asked for, which shows whether it went into one it should have left
    // alone.
    std::vector<std::string> listed;
    void add(const std::string &folder, const char *name, int is_folder = 0, int is_link = 0)
    {
        ShaderFolderItem item = {};
        std::snprintf(item.name, sizeof item.name, "%s", name);
        item.is_folder = is_folder;
        item.is_link = is_link;
        // The index operator creates the folder on first use, so a root needs no separate step.
        folders[folder].push_back(item);
    }
    // A file at the relative path, with its folders.
    void file(const std::string &root, const std::string &relative)
    {
        std::string folder = root;
        size_t start = 0, cut;
        // Takes one folder name per backslash. "crt\x.slangp" under "S" first adds the folder crt
        // to "S", then the file to "S\crt".
        while ((cut = relative.find('\\', start)) != std::string::npos) {
            std::string name = relative.substr(start, cut - start), inner = folder + "\\" + name;
            bool known = false;
            // Keeps a folder from being entered twice, which would list its presets twice. The
            // comparison minds case, so "crt" and "CRT" become two folders.
            for (auto &i : folders[folder]) known |= name == i.name;
            if (!known) add(folder, name.c_str(), 1);
            folder = inner;
            start = cut + 1;
        }
        add(folder, relative.substr(start).c_str());
    }
};
// The listing function has no parameter for the tree, so scan() sets this before it starts.
Tree *tree;

int list(const char *pattern, void (*visit)(void *, const ShaderFolderItem &), void *context)
{
    std::string p = pattern;
    // The scan asks in the Windows manner, with a pattern that ends in "\*"; the folder is what
    // comes before it.
    EXPECT_EQ(p.substr(p.size() - 2), "\\*");
    std::string folder = p.substr(0, p.size() - 2);
    tree->listed.push_back(folder);
    auto it = tree->folders.find(folder);
    // An unknown folder is a failed listing: 0, with no item visited.
    if (it == tree->folders.end()) return 0;
    // Windows lists these two in ordinary folders. A scan that followed them would find the same
    // presets again under other names.
    ShaderFolderItem dot = {}, dots = {};
    std::snprintf(dot.name, sizeof dot.name, ".");
    std::snprintf(dots.name, sizeof dots.name, "..");
    dot.is_folder = dots.is_folder = 1;
    visit(context, dot);
    visit(context, dots);
    for (const ShaderFolderItem &item : it->second) visit(context, item);
    return 1;
}

std::vector<std::string> scan(Tree &t, int max = SHADER_PRESETS_MAX)
{
    tree = &t;
    std::vector<ShaderPresetEntry> entries((size_t)max);
    int n = shader_preset_scan("S", entries.data(), max, list);
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) names.push_back(entries[(size_t)i].name);
    if (n) {
        // The path keeps the root it was found under, while the name in the list is relative to
        // it.
        EXPECT_EQ(std::string(entries[0].path).substr(0, 2), "S\\");
    }
    return names;
}

TEST(ShaderPresetScan, DepthNamesLinksAndOrder)
{
    Tree t;
    t.file("S", "crt\\crt-Royale.slangp");
    t.file("S", "CRT\\aperture.SLANGP");
    t.file("S", "b.slangp");
    t.file("S", "a.glslp");
    t.file("S", ".slangp");                                    // no name before the ending
    t.file("S", "1\\2\\3\\4\\5\\6\\7\\8\\deep.slangp");        // 8 levels down
    t.file("S", "1\\2\\3\\4\\5\\6\\7\\8\\9\\too.slangp");      // 9
    t.file("S", "1\\2\\3\\4\\5\\6\\7\\8\\9\\10\\far.slangp");  // 10
    // Added before the file below, so that file() finds the name already known and does not add a
    // second, ordinary folder beside the link.
    t.add("S", "linked", 1, 1);
    t.file("S", "linked\\hidden.slangp");
    // The ending is matched without regard to case and cut off. Sorting ignores case too: by plain
    // byte order "CRT" would come before "b". The presets 9 and 10 levels down are missing.
    EXPECT_EQ(scan(t),
              (std::vector<std::string>{"1\\2\\3\\4\\5\\6\\7\\8\\deep", "b", "CRT\\aperture", "crt\\crt-Royale"}));
    // Links are not merely left out of the result: the scan must never list them, as a link may
    // lead back up the tree.
    for (auto &f : t.listed) EXPECT_EQ(f.find("linked"), std::string::npos) << f;
}

TEST(ShaderPresetScan, LongPathsAreSkippedAndTheListStopsAt6000)
{
    Tree t;
    std::string deep(250, 'd');
    t.file("S", deep + "\\" + std::string(20, 'n') + ".slangp");  // relative name of 278 bytes
    t.file("S", deep + "\\ok.slangp");                            // 260: still too long
    t.file("S", std::string(240, 'e') + "\\ok.slangp");           // 250
    for (int i = 0; i < 6100; i++) t.file("S", "many\\" + std::to_string(100000 + i) + ".slangp");
    std::vector<std::string> names = scan(t);
    ASSERT_EQ(names.size(), 6000u);
    // The folder of e's sorts first and takes one place, so 5999 files of "many" remain, numbered
    // 100000 to 105998.
    EXPECT_EQ(names.back(), "many\\105998");
    // The limit is the size of the caller's array, not only the fixed maximum.
    EXPECT_EQ(scan(t, 3).size(), 3u);
    Tree small;
    small.file("S", std::string(240, 'e') + "\\ok.slangp");
    // The path of 250 bytes is kept, which shows that the two longer ones above were left out for
    // their length.
    EXPECT_EQ(scan(small), std::vector<std::string>{std::string(240, 'e') + "\\ok"});
}

TEST(ShaderFilterWords, TwoWordsInAnyOrderAndCase)
{
    ShaderFilter f;
    shader_filter_parse("  Royale   CRT ", &f);
    // Extra spaces at the ends and between words make no empty words.
    ASSERT_EQ(f.count, 2);
    // Words are stored in lower case, so matching can ignore case.
    EXPECT_STREQ(f.words[0], "royale");
    EXPECT_TRUE(shader_filter_matches(f, "crt\\CRT-royale", 259));
    EXPECT_TRUE(shader_filter_matches(f, "Royale\\crt", 259));
    EXPECT_FALSE(shader_filter_matches(f, "crt\\aperture", 259));
    shader_filter_parse("a b c d e f g h i j", &f);
    // Ten words were given; those after the eighth are dropped.
    EXPECT_EQ(f.count, 8);
    shader_filter_parse("", &f);
    // A filter without words lets everything through.
    EXPECT_TRUE(shader_filter_matches(f, "anything", 259));
    std::string long_text(300, 'x');
    shader_filter_parse(long_text.c_str(), &f);
    // An overlong word is cut to 127 characters rather than refused.
    EXPECT_EQ(std::strlen(f.words[0]), 127u);
}

TEST(ShaderPresetTexts, RowsInUseLineAndShortName)
{
    ShaderPresetEntry e = {};
    std::snprintf(e.name, sizeof e.name, "crt\\royale");
    std::snprintf(e.path, sizeof e.path, "C:\\V\\Shaders\\crt\\royale.slangp");
    char text[600];
    shader_preset_row_text(e, "c:\\v\\shaders\\CRT\\ROYALE.slangp", text, sizeof text);
    // The paths are compared without regard to case, as Windows does, so the row counts as in use.
    EXPECT_STREQ(text, "crt\\royale      (in use)");
    shader_preset_row_text(e, "", text, sizeof text);
    EXPECT_STREQ(text, "crt\\royale");
    shader_preset_in_use_name("c:\\v\\SHADERS\\crt\\royale.SLANGP", "C:\\V\\Shaders", text, sizeof text);
    EXPECT_STREQ(text, "crt\\royale");
    shader_preset_in_use_name("D:\\other\\x.slangp", "C:\\V\\Shaders", text, sizeof text);
    // A preset outside the shader folder keeps its whole path and loses only the ending.
    EXPECT_STREQ(text, "D:\\other\\x");
    shader_preset_in_use_name("C:\\V\\Shadersmore\\x.slangp", "C:\\V\\Shaders", text, sizeof text);
    // The folder's name is only the beginning of a longer one here, so it must not be cut off: the
    // match has to end at a backslash.
    EXPECT_STREQ(text, "C:\\V\\Shadersmore\\x");
    shader_preset_in_use_name("", "C:\\V\\Shaders", text, sizeof text);
    EXPECT_STREQ(text, "None");
    shader_preset_short_name("C:\\V\\Shaders\\crt\\crt.royale.slangp", text, sizeof text);
    // Only the last ending is removed, so a dot inside the name stays.
    EXPECT_STREQ(text, "crt.royale");
}

TEST(ShaderParamTexts, RowTextAndFilter)
{
    ShaderParameter p = {};
    std::snprintf(p.name, sizeof p.name, "CRT_GAMMA");
    // Dashes and spaces alone say nothing, so the row shows the name in brackets instead.
    std::snprintf(p.description, sizeof p.description, "--- ---");
    char text[200];
    shader_param_row_text(p, text, sizeof text);
    EXPECT_STREQ(text, "[CRT_GAMMA]");
    // Neither of the two bytes is an ASCII letter or digit, but the text must still count as a
    // real description.
    std::snprintf(p.description, sizeof p.description, "\xC3\xA9");  // é
    shader_param_row_text(p, text, sizeof text);
    EXPECT_STREQ(text, "\xC3\xA9");
    std::snprintf(p.description, sizeof p.description, "Scanline Strength");
    ShaderFilter f;
    shader_filter_parse("strength crt_gamma", &f);
    EXPECT_TRUE(shader_param_matches(p, f));  // one word in the text, one in the name
    shader_filter_parse("gamma bloom", &f);
    // "gamma" is in the name, but "bloom" is nowhere: each word has to be found.
    EXPECT_FALSE(shader_param_matches(p, f));
}

struct SliderCase {
    const char *name;
    float minimum, maximum, step, value;
    // With stepped 1 there is one position per step, up to 1000 of them. Otherwise the range is
    // divided into 1000 positions with a page of 25. A stepped page is a tenth of the maximum, at
    // least 1.
    int stepped, max, page, position;
};
VANTREL_PRINT_CASE_BY_NAME(SliderCase)
const SliderCase slider_cases[] = {
    {"one step", 0, 1, 1, 0.6f, 1, 1, 1, 1},
    {"ten steps", 0, 1, 0.1f, 0.34f, 1, 10, 1, 3},
    {"eleven steps", 0, 1.1f, 0.1f, 1.1f, 1, 11, 1, 11},
    {"a hundred steps", -5, 5, 0.1f, 0, 1, 100, 10, 50},
    {"a thousand steps", 0, 100, 0.1f, 100, 1, 1000, 100, 1000},
    {"n rounds to the nearest", 0, 1, 0.3f, 0.9f, 1, 3, 1, 3},
    {"too many steps", 0, 100.1f, 0.1f, 50, 0, 1000, 25, 500},
    {"step 0", -1, 1, 0, 0.5f, 0, 1000, 25, 750},
    {"minimum above maximum", 2, 1, 0.1f, 1.5f, 0, 1000, 25, 0},
    {"value below the range", 0, 1, 0.1f, -3, 1, 10, 1, 0},
    {"value above the range", 0, 1, 0, 9, 0, 1000, 25, 1000},
    {"value NaN", 0, 1, 0.1f, NAN, 1, 10, 1, 0},
};
class Slider : public ::testing::TestWithParam<SliderCase> {};
TEST_P(Slider, RangePageAndPosition)
{
    const SliderCase &c = GetParam();
    ShaderParameter p = {};
    p.minimum = c.minimum;
    p.maximum = c.maximum;
    p.step = c.step;
    // The value is passed separately from the parameter. In "ten steps" 0.34 / 0.1 = 3.4 gives
    // position 3; in "step 0" (0.5 + 1) / 2 of 1000 gives 750. Values outside the range go to the
    // nearer end, and NaN goes to 0.
    ShaderSlider s = shader_slider_for(p, c.value);
    EXPECT_EQ(s.stepped, c.stepped);
    EXPECT_EQ(s.max, c.max);
    EXPECT_EQ(s.page, c.page);
    EXPECT_EQ(s.line, 1);
    EXPECT_EQ(s.position, c.position);
}
INSTANTIATE_TEST_SUITE_P(All, Slider, ::testing::ValuesIn(slider_cases), case_name<SliderCase>);

TEST(SliderValue, PositionsGiveRoundedValues)
{
    ShaderParameter p = {};
    p.minimum = 0;
    p.maximum = 1;
    p.step = 0.1f;
    // Rounding to four decimals makes the result the nearest float to 0.3, so it can be compared
    // exactly and is saved as a short text.
    EXPECT_EQ(shader_slider_value(p, 3), 0.3f);
    EXPECT_EQ(shader_slider_value(p, 10), 1.0f);
    p.minimum = -1;
    p.step = 0;  // a thousandth of the range per position
    // The range is 2, so one position is 0.002 and the value is -1 + 0.002.
    EXPECT_EQ(shader_slider_value(p, 1), -0.998f);
    EXPECT_EQ(shader_slider_value(p, 1000), 1.0f);
    p.minimum = 0;
    p.maximum = 0.3f;
    // One thousandth of 0.3 is 0.0003, which four decimals can still hold.
    EXPECT_EQ(shader_slider_value(p, 1), 0.0003f);
    p.maximum = 0.01f;
    EXPECT_EQ(shader_slider_value(p, 7), 0.0001f);  // 0.00007 to 4 decimals
    // Half away from zero, on both sides.
    EXPECT_EQ(shader_round_4(0.00005), 0.0001);
    EXPECT_EQ(shader_round_4(-0.00005), -0.0001);
    EXPECT_EQ(shader_round_4(0.00004), 0.0);
    EXPECT_EQ(shader_round_4(1.23456), 1.2346);
}

}  // namespace shader_presets_test
