// The User Guide's marks, topics and paragraphs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/ui/settings_table.h"
#include "frontend/ui/translation.h"
#include "frontend/ui/user_guide.h"

namespace {

std::string marked(const char *text)
{
    char *m = user_guide_mark(text);
    std::string s = m ? m : "";
    std::free(m);
    return s;
}

TEST(UserGuide, MarkingRules)
{
    struct Case {
        const char *line, *marked;
    } cases[] = {
        {"FILE\r\n", "\x01" "FILE\r\n"},
        {"BIOS AND FIRMWARE FILES\r\n", "\x01" "BIOS AND FIRMWARE FILES\r\n"},
        {"32X\r\n", "32X\r\n"},                       // two capitals only
        {"OK, then\r\n", "OK, then\r\n"},             // a lower-case letter
        {"  Open Game... (Ctrl+O):\r\n", "\x02  Open Game... (Ctrl+O):\r\n"},
        {"   Indented three:\r\n", "   Indented three:\r\n"},  // not exactly two spaces
        {"  Ends without a colon\r\n", "  Ends without a colon\r\n"},
        {"  A:\r\n", "\x02  A:\r\n"},
        {"  :\r\n", "  :\r\n"},                        // not longer than three
        {"\tTab row:\r\n", "\tTab row:\r\n"},
        {"\x02  Where it is:\r\n", "\x02  Where it is:\r\n"},  // already marked
        {"\x01SETTINGS WINDOW\r\n", "\x01SETTINGS WINDOW\r\n"},
        {"   A plain paragraph.\r\n", "   A plain paragraph.\r\n"},
        {"\r\n", "\r\n"},
        {"LAST LINE", "\x01LAST LINE"},
    };
    tr_catalogue_drop();
    for (const Case &c : cases) EXPECT_EQ(marked(c.line), c.marked) << c.line;
}

TEST(UserGuide, TitleCase)
{
    struct Case {
        const char *upper, *title;
    } cases[] = {
        {"BIOS AND FIRMWARE FILES", "BIOS and Firmware Files"},
        {"SETTINGS WINDOW", "Settings Window"},
        {"FILE", "File"},
        {"CONTROLS AND MORE AND MORE", "Controls and More And More"},  // the first " And " only
        {"32X GAMES", "32x Games"},
    };
    for (const Case &c : cases) {
        char t[64];
        std::snprintf(t, sizeof t, "%s", c.upper);
        user_guide_title_case(t);
        EXPECT_STREQ(t, c.title);
    }
}

TEST(UserGuide, TopicsAtMostSixteen)
{
    tr_catalogue_drop();
    std::string text = "Opening paragraph.\r\n";
    for (int i = 0; i < 20; i++) text += "HEADING NUMBER " + std::string(1, (char)('A' + i)) + "\r\n   Text.\r\n";
    std::string m = marked(text.c_str());
    GuideTopic topics[GUIDE_TOPICS];
    int n = user_guide_topics(m.c_str(), topics);
    ASSERT_EQ(n, 16);
    EXPECT_STREQ(topics[0].title, "Introduction");
    EXPECT_EQ(topics[0].start, 0u);
    EXPECT_EQ(topics[0].end, std::strlen("Opening paragraph.\r\n"));
    EXPECT_STREQ(topics[1].title, "Heading Number A");
    EXPECT_EQ(topics[1].end, topics[2].start);
    EXPECT_STREQ(topics[15].title, "Heading Number O");
    EXPECT_EQ(topics[15].end, m.size());  // the later headings stay inside the last topic
    EXPECT_NE(m.substr(topics[15].start).find("HEADING NUMBER T"), std::string::npos);
}

TEST(UserGuide, TranslatedHeadingsAndSubHeadings)
{
    tr_catalogue_drop();
    tr_catalogue_insert(strdup("FILE"), strdup("DATEI"));
    tr_catalogue_insert(strdup("  Open Game:"), strdup("  \xE9\x96\x8B\xE3\x81\x8F\xEF\xBC\x9A"));
    tr_catalogue_insert(strdup("Introduction"), strdup("Einleitung"));
    tr_catalogue_active = 1;
    std::string m = marked("Hello.\r\nFILE\r\n  Open Game:\r\n   Opens a game.\r\n");
    GuideTopic topics[GUIDE_TOPICS];
    ASSERT_EQ(user_guide_topics(m.c_str(), topics), 2);
    EXPECT_STREQ(topics[0].title, "Einleitung");
    EXPECT_STREQ(topics[1].title, "Datei");
    char out[256];
    GuideParagraph p[8];
    int n = user_guide_paragraphs(m.c_str(), topics[1], 0, nullptr, nullptr, 0, out, sizeof out, p, 8);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(std::string(out), "Datei\r\xE9\x96\x8B\xE3\x81\x8F\rOpens a game.");
    EXPECT_EQ(p[1].kind, GUIDE_PARA_SUB_HEADING);
    tr_catalogue_drop();
}

TEST(UserGuide, ParagraphsOfATopic)
{
    tr_catalogue_drop();
    std::string m = marked("BIOS AND FIRMWARE FILES\r\n"
                           "   Put these files in the BIOS folder.\r\n"
                           "\r\n"
                           "Filename:\tDescription:\r\n"
                           "- bios_MD.bin\tThe Mega Drive start-up ROM (optional).\r\n"
                           "\tShader\tA shader chain.\r\n");
    GuideTopic topics[GUIDE_TOPICS];
    ASSERT_EQ(user_guide_topics(m.c_str(), topics), 2);
    EXPECT_STREQ(topics[1].title, "BIOS and Firmware Files");
    char out[512];
    GuideParagraph p[16];
    int n = user_guide_paragraphs(m.c_str(), topics[1], 0, nullptr, nullptr, 0, out, sizeof out, p, 16);
    ASSERT_EQ(n, 5);
    struct Expect {
        int kind;
        const char *text;
        size_t name;
        int header;
    } expect[] = {
        {GUIDE_PARA_HEADING, "BIOS and Firmware Files", 0, 0},
        {GUIDE_PARA_PLAIN, "Put these files in the BIOS folder.", 0, 0},
        {GUIDE_PARA_ROW, "Filename:\tDescription:", 9, 1},
        {GUIDE_PARA_ROW, "bios_MD.bin\tThe Mega Drive start-up ROM (optional).", 11, 0},
        {GUIDE_PARA_ROW, "\tShader\tA shader chain.", 0, 0},  // a leading tab: an empty name
    };
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p[i].kind, expect[i].kind);
        EXPECT_EQ(std::string(out + p[i].start, p[i].length), expect[i].text);
        EXPECT_EQ(p[i].name_length, expect[i].name);
        EXPECT_EQ(user_guide_row_is_header(out, p[i]), expect[i].header);
        if (i) {
            EXPECT_EQ(out[p[i].start - 1], '\r');
        }
    }
}

TEST(UserGuide, IntroductionAndLimits)
{
    tr_catalogue_drop();
    std::string m = marked("Welcome.\r\nFILE\r\n");
    GuideTopic topics[GUIDE_TOPICS];
    user_guide_topics(m.c_str(), topics);
    const char *credits[] = {"Line one", "Line two"};
    char out[256];
    GuideParagraph p[8];
    int n = user_guide_paragraphs(m.c_str(), topics[0], 1, "Vantrel", credits, 2, out, sizeof out, p, 8);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(std::string(out), " \rVantrel\rLine one\rLine two\rWelcome.");
    const int kinds[] = {GUIDE_PARA_LOGO_SPACER, GUIDE_PARA_TITLE, GUIDE_PARA_CREDIT, GUIDE_PARA_CREDIT,
                         GUIDE_PARA_PLAIN};
    for (int i = 0; i < n; i++) EXPECT_EQ(p[i].kind, kinds[i]) << i;
    // A small buffer or paragraph list stops at a whole paragraph.
    EXPECT_EQ(user_guide_paragraphs(m.c_str(), topics[0], 1, "Vantrel", credits, 2, out, 12, p, 8), 2);
    EXPECT_STREQ(out, " \rVantrel");
    EXPECT_EQ(user_guide_paragraphs(m.c_str(), topics[0], 1, "Vantrel", credits, 2, out, sizeof out, p, 3), 3);
}

TEST(UserGuide, SettingsChapterRowsHaveEmptyNames)
{
    tr_catalogue_drop();
    size_t n = settings_help_text(nullptr, 0);
    std::string help(n + 1, '\0');
    settings_help_text(&help[0], help.size());
    std::string m = marked(help.c_str());
    GuideTopic topics[GUIDE_TOPICS];
    ASSERT_EQ(user_guide_topics(m.c_str(), topics), 2);
    EXPECT_STREQ(topics[1].title, "Settings Window");
    std::vector<char> out(m.size() * 2);
    std::vector<GuideParagraph> p(GUIDE_PARAGRAPHS);
    int count = user_guide_paragraphs(m.c_str(), topics[1], 0, nullptr, nullptr, 0, out.data(), out.size(), p.data(),
                                      GUIDE_PARAGRAPHS);
    int rows = 0, subs = 0;
    for (int i = 0; i < count; i++) {
        rows += p[i].kind == GUIDE_PARA_ROW;
        subs += p[i].kind == GUIDE_PARA_SUB_HEADING;
        if (p[i].kind == GUIDE_PARA_ROW) {
            EXPECT_EQ(p[i].name_length, 0u);
        }
    }
    EXPECT_EQ(rows, 26 + 37 + 23 + 16 + 27 + 9);  // every labelled row but the groups
    EXPECT_EQ(subs, 1 + 6 + 29);                  // Where it is, the six tabs, the groups
}

TEST(UserGuide, BuiltTextHasAMenuSectionPerMenuThenTheChapters)
{
    tr_catalogue_drop();
    char *raw = user_guide_build_text();
    ASSERT_NE(raw, nullptr);
    std::string text = raw;
    std::free(raw);
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
    std::string m = marked(text.c_str());
    GuideTopic topics[GUIDE_TOPICS];
    int n = user_guide_topics(m.c_str(), topics);
    const char *const expect[] = {"Introduction", "File", "Emulation", "View", "Video", "Audio", "Input", "Tools",
                                  "Options", "Help", "Settings Window", "Controls Window", "Cheats Window",
                                  "Netplay Window", "BIOS and Firmware Files"};
    ASSERT_EQ(n, (int)(sizeof expect / sizeof *expect));
    for (int i = 0; i < n; i++) EXPECT_STREQ(topics[i].title, expect[i]);

    // Every item of a menu section is a sub-heading followed by its paragraphs.
    std::vector<char> out(m.size() * 2);
    std::vector<GuideParagraph> p(GUIDE_PARAGRAPHS);
    for (int t = 1; t <= 9; t++) {
        int count = user_guide_paragraphs(m.c_str(), topics[t], 0, nullptr, nullptr, 0, out.data(), out.size(),
                                          p.data(), GUIDE_PARAGRAPHS);
        ASSERT_GT(count, 2) << expect[t];
        EXPECT_EQ(p[0].kind, GUIDE_PARA_HEADING);
        for (int i = 1; i < count; i++) {
            EXPECT_TRUE(p[i].kind == GUIDE_PARA_SUB_HEADING || p[i].kind == GUIDE_PARA_PLAIN) << expect[t] << " " << i;
            if (p[i].kind == GUIDE_PARA_SUB_HEADING) {
                EXPECT_TRUE(i + 1 < count && p[i + 1].kind == GUIDE_PARA_PLAIN);
            }
        }
    }

    // The firmware table: a bold header row, then a row per file with only its name bold.
    int count = user_guide_paragraphs(m.c_str(), topics[14], 0, nullptr, nullptr, 0, out.data(), out.size(), p.data(),
                                      GUIDE_PARAGRAPHS);
    std::vector<std::string> names;
    for (int i = 0; i < count; i++)
        if (p[i].kind == GUIDE_PARA_ROW) {
            std::string row(out.data() + p[i].start, p[i].length);
            names.push_back(row.substr(0, p[i].name_length));
            EXPECT_EQ(user_guide_row_is_header(out.data(), p[i]) != 0, names.size() == 1) << row;
        }
    const char *const files[] = {"Filename:", "bios_MD.bin", "bios_CD_E.bin", "bios_CD_U.bin", "bios_CD_J.bin",
                                 "bios_E.sms", "bios_U.sms", "bios_J.sms", "bios.gg", "sk.bin", "sk2chip.bin",
                                 "areplay.bin", "ggenie.bin", "32X_G_BIOS.BIN", "32X_M_BIOS.BIN", "32X_S_BIOS.BIN"};
    ASSERT_EQ(names.size(), sizeof files / sizeof *files);
    for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(names[i], files[i]);
}

}  // namespace
