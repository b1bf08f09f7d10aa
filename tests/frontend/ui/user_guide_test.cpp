// The User Guide's marks, topics and paragraphs, and its entries against the menu resource.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/base/command_ids.h"
#include "frontend/devices/hotkeys.h"
#include "frontend/ui/settings_table.h"
#include "frontend/base/translation.h"
#include "frontend/ui/user_guide.h"

namespace {

// Copies the marked text and frees the heap block that user_guide_mark returns. A null result
// becomes an empty string, which then fails the caller's checks.
std::string marked(const char *text)
{
    char *m = user_guide_mark(text);
    std::string s = m ? m : "";
    std::free(m);
    return s;
}

// The whole guide in English; empty when out of memory.
std::string built_text(void)
{
    tr_catalogue_drop();
    char *raw = user_guide_build_text();
    std::string text = raw ? raw : "";
    std::free(raw);
    return text;
}

TEST(UserGuide, MarkingRules)
{
    // A leading \x01 marks a heading and \x02 a sub-heading. The \x01 is a literal of its own
    // before FILE and BIOS because F and B are hex digits and would be taken into the escape.
    struct Case {
        const char *line, *marked;
    } cases[] = {
        {"FILE\r\n", "\x01"
                     "FILE\r\n"},
        {"BIOS AND FIRMWARE FILES\r\n", "\x01"
                                        "BIOS AND FIRMWARE FILES\r\n"},
        {"32X\r\n", "32X\r\n"},            // two capitals only
        {"OK, then\r\n", "OK, then\r\n"},  // a lower-case letter
        {"  Open Game... (Ctrl+O):\r\n", "\x02  Open Game... (Ctrl+O):\r\n"},
        {"   Indented three:\r\n", "   Indented three:\r\n"},  // not exactly two spaces
        {"  Ends without a colon\r\n", "  Ends without a colon\r\n"},
        {"  A:\r\n", "\x02  A:\r\n"},
        {"  :\r\n", "  :\r\n"},  // not longer than three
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
        // user_guide_title_case works in place, so each string is first copied to a writable
        // buffer. 32X GAMES becomes 32x Games because a letter after a digit does not start a
        // word.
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
    // Makes headings A to T, five more than fit: the introduction takes one of the 16 topics, so A
    // to O get their own.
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
    // The sub-heading loses its two leading spaces and its last three bytes, which stand where the
    // English text has the colon. The heading goes from DATEI to Datei, so title case also applies
    // to a translation.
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
    // Text that opens with a heading still has an introduction as topic 0, so the heading is topic
    // 1.
    ASSERT_EQ(user_guide_topics(m.c_str(), topics), 2);
    EXPECT_STREQ(topics[1].title, "BIOS and Firmware Files");
    char out[512];
    GuideParagraph p[16];
    // The six lines give 5 paragraphs since the empty one is dropped. The 0 and null arguments
    // leave out the logo, title and credits that IntroductionAndLimits asks for.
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
        // start and length are byte positions in out, and name_length counts up to the first tab:
        // 9 for Filename:, 11 for bios_MD.bin. The dash and the indentation of the plain paragraph
        // are gone; a leading tab stays.
        EXPECT_EQ(std::string(out + p[i].start, p[i].length), expect[i].text);
        EXPECT_EQ(p[i].name_length, expect[i].name);
        EXPECT_EQ(user_guide_row_is_header(out, p[i]), expect[i].header);
        // Paragraphs are joined by a single '\r' that is not part of either one's length.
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
    // The first call, with no buffer, returns the length; the second fills n + 1 bytes, the extra
    // one for the terminator.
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
    // The total is 138. Adding or removing a labelled settings row changes it, so the matching
    // addend has to change too.
    EXPECT_EQ(rows, 26 + 37 + 23 + 16 + 27 + 9);  // every labelled row but the groups
    EXPECT_EQ(subs, 1 + 6 + 29);                  // Where it is, the six tabs, the groups
}

TEST(UserGuide, BuiltTextHasAMenuSectionPerMenuThenTheChapters)
{
    std::string text = built_text();
    ASSERT_FALSE(text.empty());
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
    std::string m = marked(text.c_str());
    GuideTopic topics[GUIDE_TOPICS];
    int n = user_guide_topics(m.c_str(), topics);
    const char *const expect[] = {"Introduction",
                                  "File",
                                  "Emulation",
                                  "View",
                                  "Video",
                                  "Audio",
                                  "Input",
                                  "Tools",
                                  "Options",
                                  "Help",
                                  "Settings Window",
                                  "Controls and Hotkeys",
                                  "Cheats and Debugger",
                                  "Netplay Window",
                                  "Game List and Storyware",
                                  "BIOS and Firmware Files"};
    // 16 is also the limit that TopicsAtMostSixteen checks, so the list is full. A heading added
    // before the last would leave the BIOS chapter inside the topic before it, and topics[15]
    // below would be another chapter.
    ASSERT_EQ(n, (int)(sizeof expect / sizeof *expect));
    for (int i = 0; i < n; i++) EXPECT_STREQ(topics[i].title, expect[i]);

    // A menu section: its heading, then items (sub-headings or rows), each with its text.
    std::vector<char> out(m.size() * 2);
    std::vector<GuideParagraph> p(GUIDE_PARAGRAPHS);
    // Topics 1 to 9 are the menus File to Help; 0 is the introduction, and the chapters from 10 on
    // do not follow these rules.
    for (int t = 1; t <= 9; t++) {
        int count = user_guide_paragraphs(m.c_str(), topics[t], 0, nullptr, nullptr, 0, out.data(), out.size(),
                                          p.data(), GUIDE_PARAGRAPHS);
        ASSERT_GT(count, 2) << expect[t];
        EXPECT_EQ(p[0].kind, GUIDE_PARA_HEADING);
        for (int i = 1; i < count; i++) {
            SCOPED_TRACE(std::string(expect[t]) + ": " + std::string(out.data() + p[i].start, p[i].length));
            EXPECT_NE(p[i].kind, GUIDE_PARA_HEADING);
            if (p[i].kind == GUIDE_PARA_SUB_HEADING) {
                // A sub-heading must have text under it, so it may be neither the last paragraph
                // nor followed by another sub-heading.
                EXPECT_TRUE(i + 1 < count && p[i + 1].kind != GUIDE_PARA_SUB_HEADING);
            }
            if (p[i].kind == GUIDE_PARA_ROW) {
                EXPECT_GT(p[i].name_length, 0u);
                // The length counts the name, the tab and the description. A 4-letter name needs
                // at least 6, since 5 would be a row with nothing after its tab.
                EXPECT_GT(p[i].length, p[i].name_length + 1);
            }
        }
    }

    // The firmware table: a bold header row, then a row per file with only its name bold.
    int count = user_guide_paragraphs(m.c_str(), topics[15], 0, nullptr, nullptr, 0, out.data(), out.size(), p.data(),
                                      GUIDE_PARAGRAPHS);
    std::vector<std::string> names;
    for (int i = 0; i < count; i++)
        if (p[i].kind == GUIDE_PARA_ROW) {
            std::string row(out.data() + p[i].start, p[i].length);
            names.push_back(row.substr(0, p[i].name_length));
            // The name is pushed before the check, so the size is 1 just for the first row: that
            // one must be the header and the rest must not.
            EXPECT_EQ(user_guide_row_is_header(out.data(), p[i]) != 0, names.size() == 1) << row;
        }
    const char *const files[] = {"Filename:",     "bios_MD.bin",    "bios_CD_E.bin",  "bios_CD_U.bin",
                                 "bios_CD_J.bin", "bios_E.sms",     "bios_U.sms",     "bios_J.sms",
                                 "bios.gg",       "sk.bin",         "sk2chip.bin",    "areplay.bin",
                                 "ggenie.bin",    "32X_G_BIOS.BIN", "32X_M_BIOS.BIN", "32X_S_BIOS.BIN"};
    ASSERT_EQ(names.size(), sizeof files / sizeof *files);
    for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(names[i], files[i]);
}

// ---- The guide against the menu resource ---------------------------------------------------

// One item of the main menu as the resource holds it: a submenu with its items, or a
// command with the text the menu shows (label and shortcut).
struct MenuNode {
    std::string label, shortcut;
    int command = 0;
    std::vector<MenuNode> items;
    bool popup = false;
};

// The text between the first pair of quotes, with its '&' access marks taken out.
std::string quoted(const std::string &line, std::string *rest)
{
    size_t a = line.find('"'), b = line.find('"', a + 1);
    if (a == std::string::npos || b == std::string::npos) return "";
    if (rest) *rest = line.substr(b + 1);
    std::string t;
    for (char c : line.substr(a + 1, b - a - 1))
        if (c != '&') t += c;
    return t;
}

// The value of a command named in the menu resource: the resource names each command
// from frontend/base/command_ids.h, beside the resources folder.
int command_value(const std::string &field)
{
    static std::vector<std::pair<std::string, int>> values;
    if (values.empty()) {
        std::string rc = VANTREL_MENU_RC;
        // Turns a path such as ui/resources/menu.rc into ui/base/command_ids.h by cutting at the
        // last "resources/".
        std::ifstream in(rc.substr(0, rc.rfind("resources/")) + "base/command_ids.h");
        char name[64];
        int value;
        // Takes a line when a decimal number follows the name. A define whose value starts with
        // something else, such as a bracket or another name, is passed over.
        for (std::string line; std::getline(in, line);)
            if (std::sscanf(line.c_str(), "#define %63s %d", name, &value) == 2) values.push_back({name, value});
    }
    char name[64] = "";
    std::sscanf(field.c_str(), " %63[A-Z0-9_]", name);
    for (const auto &v : values)
        if (v.first == name) return v.second;
    // A field with a plain number such as 105 matches no name and is converted here; an unknown
    // name gives 0.
    return std::atoi(field.c_str());
}

// Resource 2 of the program's resource script, read as text.
bool read_main_menu(MenuNode &root)
{
    std::ifstream in(VANTREL_MENU_RC);
    std::string line;
    // The line must begin with 2 MENU at its first column, since find has to return 0. When the
    // file cannot be opened or has no such line, the failed stream makes the function return
    // false.
    while (std::getline(in, line) && line.find("2 MENU") != 0) {
    }
    if (!in) return false;
    // A stack of the blocks being read. The root is on it from the start, so the menu's own BEGIN
    // finds no pending popup and adds nothing.
    std::vector<MenuNode *> open{&root};
    MenuNode *pending = nullptr;  // a POPUP waiting for its BEGIN
    while (std::getline(in, line)) {
        size_t first = line.find_first_not_of(" \t");
        std::string s = first == std::string::npos ? "" : line.substr(first);
        if (!s.compare(0, 5, "BEGIN")) {
            if (pending) open.push_back(pending);
            pending = nullptr;
        } else if (!s.compare(0, 3, "END")) {
            // The END that pops the root is the end of the menu; a file that stops before it gives
            // false.
            open.pop_back();
            if (open.empty()) return true;
        } else if (!s.compare(0, 5, "POPUP")) {
            MenuNode popup;
            popup.label = quoted(s, nullptr);
            popup.popup = true;
            open.back()->items.push_back(popup);
            // The pointer into the parent's vector stays good because, between the popup's BEGIN
            // and END, new items go to open.back(), which is the popup or one inside it. A push to
            // the parent in that time could move its nodes.
            pending = &open.back()->items.back();
        } else if (!s.compare(0, 9, "MENUITEM ") && s.find("SEPARATOR") == std::string::npos) {
            std::string rest;
            MenuNode item;
            std::string text = quoted(s, &rest);
            // The resource is read as source text, so the tab is the two characters backslash and
            // t. Hence the + 2 below to reach the shortcut.
            size_t tab = text.find("\\t");
            item.label = text.substr(0, tab);
            if (tab != std::string::npos) item.shortcut = text.substr(tab + 2);
            item.command = command_value(rest.substr(rest.find(',') + 1));
            open.back()->items.push_back(item);
        }
    }
    return false;
}

// Key names as Windows gives them on a US keyboard for the keys the defaults use.
int us_key_name(int vk, char *out, int size)
{
    const char *name = vk == 187 ? "=" : vk == 189 ? "-" : nullptr;
    if (!name) return 0;
    std::snprintf(out, (size_t)size, "%s", name);
    return 1;
}

// The entry name the guide gives an item: its label and, when the menu shows one, its
// shortcut in brackets, as the menu shows it with the default hotkeys.
std::string entry_name(const MenuNode &item)
{
    // The items that the program builds anew when it makes the menu.
    if (item.command == CMD_RECENT_FIRST) return "(Nothing Yet)";
    std::string label = item.label, keys = item.shortcut;
    char text[200];
    std::string resource = item.label + (item.shortcut.empty() ? "" : "\t" + item.shortcut);
    // A nonzero result replaces the resource's shortcut with the one in text, and a text without a
    // tab means that the menu shows none. Open Game... with Ctrl+O becomes Open Game... (Ctrl+O).
    if (hotkey_menu_text(resource.c_str(), item.command, text, sizeof text)) {
        const char *tab = std::strchr(text, '\t');
        keys = tab ? tab + 1 : "";
    }
    return keys.empty() ? label : label + " (" + keys + ")";
}

// Where the Settings window offers a command: "Video tab, Window Size", or "" for nowhere.
std::string settings_place(int command)
{
    // The first matching row in table order wins, so a command offered on two tabs is expected
    // under the earlier one.
    for (const SettingsTab &tab : settings_tabs)
        for (int i = 0; i < tab.count; i++) {
            const SettingsEntry &e = tab.entries[i];
            bool here = false;
            switch (e.type) {
            case SETTINGS_CHECK:
            case SETTINGS_BUTTON: here = command == e.command; break;
            // A choice owns a run of command numbers: one that starts at 100 with 3 choices covers
            // 100, 101 and 102, not 103.
            case SETTINGS_CHOICE: here = command >= e.command && command < e.command + e.choice_count; break;
            case SETTINGS_RUNTIME_LIST:
                here =
                    e.command == CMD_LANGUAGE_SYSTEM && command >= CMD_LANGUAGE_SYSTEM && command <= CMD_LANGUAGE_LAST;
                break;
            case SETTINGS_RENDER_FILTER:
                here = command == CMD_RENDER_FILTER_NONE ||
                       (command >= CMD_RENDER_FILTER_FIRST && command <= CMD_RENDER_FILTER_LAST);
                break;
            case SETTINGS_SHADER: here = command == CMD_SHADER_PRESET || command == CMD_SHADER_NONE; break;
            default: break;
            }
            if (!here) continue;
            std::string label = e.label;
            if (!label.empty() && label.back() == ':') label.pop_back();
            return std::string(tab.name) + " tab, " + label;
        }
    return "";
}

// The entries of one topic: sub-headings and rows, each with the text of the sub-heading
// block it stands in (from a sub-heading to the next).
struct GuideEntry {
    std::string name;
    // Index into TopicEntries::blocks. Rows under one sub-heading share it, so a Settings place
    // named anywhere in that block counts for them all.
    int block;
};
struct TopicEntries {
    std::vector<GuideEntry> entries;
    std::vector<std::string> blocks;
};

TopicEntries entries_of(const std::string &m, const GuideTopic &topic)
{
    std::vector<char> out(m.size() * 2);
    std::vector<GuideParagraph> p(GUIDE_PARAGRAPHS);
    int count = user_guide_paragraphs(m.c_str(), topic, 0, nullptr, nullptr, 0, out.data(), out.size(), p.data(),
                                      GUIDE_PARAGRAPHS);
    TopicEntries t;
    t.blocks.push_back("");
    for (int i = 0; i < count; i++) {
        std::string text(out.data() + p[i].start, p[i].length);
        // The new block is opened before the text is added, so a sub-heading's own line is the
        // first of its block.
        if (p[i].kind == GUIDE_PARA_SUB_HEADING) t.blocks.push_back("");
        t.blocks.back() += text + "\n";
        int block = (int)t.blocks.size() - 1;
        if (p[i].kind == GUIDE_PARA_SUB_HEADING) t.entries.push_back({text, block});
        if (p[i].kind == GUIDE_PARA_ROW) t.entries.push_back({text.substr(0, p[i].name_length), block});
    }
    return t;
}

// An entry stands for an item when it carries the item's name, alone or after the path of
// its submenus ("Visual Effects > Color Correction").
bool names_item(const std::string &entry, const std::string &name)
{
    if (entry == name) return true;
    // The separator is part of the tail, so the name Correction does not match Visual Effects >
    // Color Correction, but Color Correction does.
    std::string tail = " > " + name;
    return entry.size() > tail.size() && entry.compare(entry.size() - tail.size(), tail.size(), tail) == 0;
}

// The text names a place of the Settings window, the label ending there.
bool names_place(const std::string &text, const std::string &mention)
{
    // A label that goes on is not a match: when looking for Window Size, the text Window Size
    // Limit is passed over and the search continues one character further.
    for (size_t at = text.find(mention); at != std::string::npos; at = text.find(mention, at + 1)) {
        size_t end = at + mention.size();
        if (end == text.size() || std::strchr(".,;)\n", text[end])) return true;
    }
    return false;
}

int find_entry(const TopicEntries &t, const std::string &name, int from, int to)
{
    for (int i = from; i < to; i++)
        if (names_item(t.entries[i].name, name)) return i;
    return -1;
}

// The items of a submenu are found in menu order between the submenu's own entry and the
// entry of the item after it; every item whose command the Settings window offers names
// that place in its block or in the block of a submenu around it.
void match_items(const TopicEntries &t, const std::vector<MenuNode> &items, int from, int to, const std::string &path,
                 std::vector<int> around, int *checked)
{
    // at moves forward only, so an entry that stands too early for the menu's order is not found
    // even though the topic has it.
    int at = from;
    for (size_t i = 0; i < items.size(); i++) {
        const MenuNode &item = items[i];
        std::string name = item.popup ? item.label : entry_name(item);
        std::string where = path + " > " + item.label;
        int k = find_entry(t, name, at, to);
        if (k < 0) {
            ADD_FAILURE() << where << ": the guide has no entry \"" << name << "\"";
            // at stays where it was, so one absent entry does not spoil the search for the items
            // after it. The items of an absent submenu are skipped with it.
            continue;
        }
        ++*checked;
        if (item.popup) {
            // Bounds the submenu's entries. With the submenu at 4 and the next item at 9, its
            // items are looked for in 5 to 8 and at becomes 9. For the last item, or when the next
            // one is not found, the range runs to the end of the parent's.
            int end = to;
            if (i + 1 < items.size()) {
                const MenuNode &next = items[i + 1];
                int n = find_entry(t, next.popup ? next.label : entry_name(next), k + 1, to);
                if (n >= 0) end = n;
            }
            // A copy for each submenu, so its block counts for the items inside it and not for the
            // siblings after it.
            std::vector<int> inner = around;
            inner.push_back(t.entries[k].block);
            match_items(t, item.items, k + 1, end, where, inner, checked);
            at = end;
            continue;
        }
        at = k + 1;
        std::string place = settings_place(item.command);
        if (place.empty()) continue;
        std::string mention = "Settings window: " + place;
        bool named = names_place(t.blocks[t.entries[k].block], mention);
        // An enclosing submenu may name the place once for all its items, so one match in any of
        // these blocks is enough.
        for (int b : around) named |= names_place(t.blocks[b], mention);
        EXPECT_TRUE(named) << where << ": its text does not say \"" << mention << "\"";
    }
}

TEST(UserGuide, EveryMenuItemHasItsEntry)
{
    MenuNode menu;
    ASSERT_TRUE(read_main_menu(menu)) << VANTREL_MENU_RC;
    // Hotkeys and key names are set before the guide is built and before entry_name runs, so that
    // both work from the same defaults whatever the keyboard.
    hotkey_set_defaults(hotkey_settings.keys);
    hotkey_settings.disabled = 0;
    hotkey_host.key_name = us_key_name;
    std::string text = built_text();
    ASSERT_FALSE(text.empty());
    std::string m = marked(text.c_str());
    GuideTopic topics[GUIDE_TOPICS];
    int topic_count = user_guide_topics(m.c_str(), topics);

    int items = 0, popups = 0, checked = 0;
    std::vector<const MenuNode *> stack{&menu};
    while (!stack.empty()) {
        const MenuNode *node = stack.back();
        stack.pop_back();
        for (const MenuNode &item : node->items) {
            (item.popup ? popups : items)++;
            if (item.popup) stack.push_back(&item);
        }
    }
    // Fixed totals catch a menu that was read only in part, which the matching below would
    // otherwise accept. A menu change has to update them.
    EXPECT_EQ(items, 254);
    EXPECT_EQ(popups, 53);

    for (const MenuNode &top : menu.items) {
        int topic = -1;
        for (int i = 1; i < topic_count; i++)
            if (top.label == topics[i].title) topic = i;
        if (topic < 0) {
            ADD_FAILURE() << "the guide has no section for the " << top.label << " menu";
            continue;
        }
        TopicEntries t = entries_of(m, topics[topic]);
        // match_items counts the items it is given, so the top menu itself is counted here to
        // reach 254 + 53 = 307.
        ++checked;
        match_items(t, top.items, 0, (int)t.entries.size(), top.label, {}, &checked);
    }
    EXPECT_EQ(checked, items + popups);
    hotkey_host.key_name = nullptr;
}

// Every place of the Settings window that the guide names exists: the tab, and a row of
// it with that label.
TEST(UserGuide, TheSettingsItNamesExist)
{
    std::string text = built_text();
    ASSERT_FALSE(text.empty());
    const std::string lead = "Settings window: ";
    int mentions = 0;
    for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
        mentions++;
        std::string rest = text.substr(at + lead.size(), 80);
        SCOPED_TRACE(rest);
        const SettingsTab *tab = nullptr;
        for (const SettingsTab &t : settings_tabs)
            if (rest.compare(0, std::strlen(t.name) + 6, std::string(t.name) + " tab, ") == 0) tab = &t;
        ASSERT_NE(tab, nullptr) << "no such tab";
        // The 6 is the length of " tab, ". For "Video tab, Window Size." this cuts 5 + 6 = 11
        // characters and leaves "Window Size."
        std::string label_part = rest.substr(std::strlen(tab->name) + 6);
        size_t longest = 0;
        for (int i = 0; i < tab->count; i++) {
            if (!tab->entries[i].label || tab->entries[i].type == SETTINGS_GROUP) continue;
            std::string label = tab->entries[i].label;
            if (!label.empty() && label.back() == ':') label.pop_back();
            // The label has to end at punctuation or at the end of the 80 characters, so a row
            // called Window does not pass for Window Size.
            if (label.size() > longest && label_part.compare(0, label.size(), label) == 0 &&
                (label_part.size() == label.size() || std::strchr(".,;)", label_part[label.size()])))
                longest = label.size();
        }
        EXPECT_GT(longest, 0u) << "no such row on the " << tab->name << " tab";
    }
    // Guards against an empty pass: if the lead text were reworded in the guide, the loop would
    // run zero times and check nothing.
    EXPECT_GT(mentions, 60);
}

}  // namespace
