/*
 * Checks how a translation catalogue is chosen, named and listed, and which extended styles
 * windows get for a right-to-left language. Apart from the locale name test, each test first sets
 * up a pretend Languages folder with fake_languages, and the functions then answer from that
 * folder and its locale. A loaded catalogue is shared state, so the tests that load one drop it at
 * their end. The choice by locale and the display name run from tables, with one named case for
 * each rule.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/base/translation.h"
#include "test_cases.h"
#include "ui_test_host.h"

namespace {

// Builds a small catalogue with one header line and one translated entry. "Language: de" becomes a
// quoted line that ends in a backslash and an n, as PO files write a line end, and not in a real
// line break.
std::string po_with(const std::string &header, const std::string &msgstr = "x")
{
    return "msgid \"\"\nmsgstr \"\"\n\"" + header + "\\n\"\n\nmsgid \"Quit\"\nmsgstr \"" + msgstr + "\"\n";
}

// chosen is the file's name without its extension, in the file's own spelling. A third value of
// true in a file entry makes it a folder.
struct SystemCase {
    const char *name;
    const char *locale;
    std::vector<FakeFile> files;
    const char *chosen;  // "" none
};
VANTREL_PRINT_CASE_BY_NAME(SystemCase)

const SystemCase system_cases[] = {
    {"English locale loads nothing", "en-GB", {{"en_gb.po", po_with("Language: en_GB")}}, ""},
    {"full name over language", "pt-BR", {{"pt.po", po_with("")}, {"pt_BR.po", po_with("")}}, "pt_BR"},
    {"full name over language either order", "pt-BR", {{"pt_BR.po", po_with("")}, {"pt.po", po_with("")}}, "pt_BR"},
    {"language only", "pt-BR", {{"pt.po", po_with("")}}, "pt"},
    {"by header", "pt-BR", {{"Portugues.po", po_with("Language: pt_BR")}}, "Portugues"},
    {"by header language", "pt-BR", {{"Portugues.po", po_with("Language: pt_PT")}}, "Portugues"},
    {"long name needs its header", "pt-BR", {{"pt_Brasileiro.po", po_with("")}}, ""},
    {"other language", "pt-BR", {{"de.po", po_with("Language: de")}}, ""},
    {"Template and English skipped",
     "de-DE",
     {{"Template.po", po_with("Language: de_DE")}, {"english.po", po_with("Language: de_DE")}},
     ""},
    {"folders and other files skipped",
     "de-DE",
     {{"de.po", "", true}, {"de.txt", po_with("")}, {"de_DE.PO", po_with("")}},
     "de_DE"},
    {"no locale", "", {{"de.po", po_with("")}}, ""},
};

class SystemLanguage : public ::testing::TestWithParam<SystemCase> {};

// A full match such as pt_BR wins over the bare language pt in either file order. A name that is
// neither can still be chosen by its Language header, even one for another region: pt_PT serves
// pt-BR.
TEST_P(SystemLanguage, ChoosesTheBestFile)
{
    const SystemCase &c = GetParam();
    fake_languages(c.files, c.locale);
    char out[48] = "";
    int found = tr_choose_system_language(out, sizeof out);
    EXPECT_EQ(found, c.chosen[0] != 0);
    if (found) {
        EXPECT_STREQ(out, c.chosen);
    }
    // The word "system" is matched without regard to case and loads the file chosen above. The
    // result is 0 when there is none.
    EXPECT_EQ(load_language("sYSTEM"), c.chosen[0] ? 1 : 0);
    tr_catalogue_drop();
}

INSTANTIATE_TEST_SUITE_P(Languages, SystemLanguage, ::testing::ValuesIn(system_cases), case_name<SystemCase>);

TEST(Languages, NormalisedLocaleNames)
{
    char full[64], lang[16];
    // Leading blanks are skipped, letters become lower case, "-" becomes "_", and the name ends at
    // a quote or a backslash.
    locale_name_normalise("  pt-BR\" tail", full, lang);
    EXPECT_STREQ(full, "pt_br");
    EXPECT_STREQ(lang, "pt");
    locale_name_normalise("_x", full, lang);
    EXPECT_STREQ(full, "_x");
    EXPECT_STREQ(lang, "");
    // The 26 letters fit the full name, but the language part is cut to 15 characters so that its
    // end mark fits the 16 bytes.
    locale_name_normalise("abcdefghijklmnopqrstuvwxyz-Q\\n", full, lang);
    EXPECT_STREQ(full, "abcdefghijklmnopqrstuvwxyz_q");
    EXPECT_STREQ(lang, "abcdefghijklmno");
}

// Where "it" is shown, the header gave no usable name and the file name stands in. 48 letters do
// not fit the 48-byte buffer with their end mark. In the late case the field starts at offset
// 4091, so only its first four letters lie within the first 4095 bytes.
struct DisplayCase {
    const char *name;
    std::string contents;
    const char *shown;
};
VANTREL_PRINT_CASE_BY_NAME(DisplayCase)

const DisplayCase display_cases[] = {
    {"ends at the escaped line end", po_with("Language-Name:  Italiano"), "Italiano"},
    {"ends at a quote", "\"Language-Name: Italiano\"\n", "Italiano"},
    {"ends at a carriage return", "Language-Name: Italiano\r\nmore", "Italiano"},
    {"ends at a line feed", "Language-Name: Italiano\nmore", "Italiano"},
    {"ends at the end of the file", "Language-Name: Italiano", "Italiano"},
    {"non-ASCII", po_with("Language-Name: Portugu\xc3\xaas"), "Portugu\xc3\xaas"},
    {"empty value keeps the file name", po_with("Language-Name: "), "it"},
    {"too long keeps the file name", po_with("Language-Name: " + std::string(48, 'n')), "it"},
    {"beyond the first 4095 bytes", std::string(4090, '#') + "\nLanguage-Name: Late", "it"},
    {"no field", po_with("Language: it"), "it"},
};

class DisplayName : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayName, FromTheHeader)
{
    fake_languages({{"it.po", GetParam().contents}});
    char out[48];
    tr_language_display_name("it", out, sizeof out);
    EXPECT_STREQ(out, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Languages, DisplayName, ::testing::ValuesIn(display_cases), case_name<DisplayCase>);

TEST(Languages, MenuListsAtMost30Files)
{
    // Template and English are skipped when choosing by locale, but the menu lists them and they
    // use up two of its 30 places. That leaves 28 for the others, lang0 to lang27.
    std::vector<FakeFile> files = {{"Template.po", po_with("")}, {"English.po", po_with("")}};
    for (int i = 0; i < 31; i++) files.push_back({"lang" + std::to_string(i) + ".po", po_with("")});
    files.push_back({"Sub", "", true});
    fake_languages(files);
    LanguageMenuItem items[LANGUAGE_MENU_ITEMS];
    int checked = 0;
    int n = tr_language_menu_items(items, "LANG3", &checked);
    ASSERT_EQ(n, 33);
    EXPECT_EQ(items[0].id, 4000);
    EXPECT_STREQ(items[0].text, "System");
    EXPECT_EQ(items[1].id, 0);
    EXPECT_EQ(items[2].id, 4001);
    EXPECT_STREQ(items[2].text, "English");
    EXPECT_STREQ(items[3].text, "Template");
    EXPECT_STREQ(items[4].text, "English");
    EXPECT_EQ(items[32].id, 4031);
    EXPECT_STREQ(items[32].text, "lang27");
    // The name is matched without regard to case. lang3 is the sixth file, and the files start at
    // 4002, so its id is 4007.
    EXPECT_EQ(checked, 4007);
    tr_language_menu_items(items, "system", &checked);
    EXPECT_EQ(checked, 4000);
    // An empty name stands for the built-in English, as it does for command 4001 below.
    tr_language_menu_items(items, "", &checked);
    EXPECT_EQ(checked, 4001);

    char name[48];
    EXPECT_EQ(tr_language_for_command(4000, name, sizeof name), 1);
    EXPECT_STREQ(name, "System");
    EXPECT_EQ(tr_language_for_command(4001, name, sizeof name), 1);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(tr_language_for_command(4031, name, sizeof name), 1);
    EXPECT_STREQ(name, "lang27");
    EXPECT_EQ(tr_language_for_command(4032, name, sizeof name), 0);
    EXPECT_EQ(tr_language_for_command(3999, name, sizeof name), 0);
    // Commands are looked up in the folder as it is now: with a single file only 4002 names a
    // catalogue.
    fake_languages({{"a.po", po_with("")}});
    EXPECT_EQ(tr_language_for_command(4003, name, sizeof name), 0);
}

TEST(Languages, RightToLeftStyles)
{
    // These are the Windows bits WS_EX_RTLREADING, that bit together with WS_EX_LAYOUTRTL, and
    // WS_CHILD.
    const unsigned long reading = 0x2000, mirror = 0x402000, child = 0x40000000;
    fake_languages({{"ar.po", po_with("Language-Direction: RTL")}});
    ASSERT_EQ(load_language("ar"), 1);
    // A window of the registered class gets no extra style, while the unregistered SomeTop is
    // mirrored.
    register_own_class_name("VantrelWindow");
    struct {
        const char *cls;
        unsigned long style;
        int has_parent, owner_top;
        unsigned long want;
    } rows[] = {
        {"VantrelWindow", 0, 0, -1, 0},
        {"SomeTop", 0, 0, -1, mirror},
        {"msctls_statusbar32", child, 1, -1, mirror},
        {"VNBrowserBar", child, 1, -1, mirror},
        {"Button", child, 1, -1, reading},
        {"SysListView32", child, 1, -1, 0},
        {"Static", 0, 1, 1, reading},
        {"tooltips_class32", 0, 1, 0, 0},
        {"Popup", 0, 1, 0, mirror},
        {"Edit", 0, 1, -1, reading},
    };
    // As a child, a button gets the reading order only, the status bar is mirrored and a list view
    // is left alone. Static and Popup differ in owner_top as well as in class.
    for (const auto &r : rows) EXPECT_EQ(tr_rtl_ex_style(r.cls, r.style, r.has_parent, r.owner_top), r.want) << r.cls;
    tr_catalogue_drop();
    // Without a catalogue the same window that was mirrored above gets nothing.
    EXPECT_EQ(tr_rtl_ex_style("SomeTop", 0, 0, -1), 0u);
}

}  // namespace
