// The Settings window's table and the User Guide chapter made from it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/ui/settings_table.h"
#include "frontend/base/translation.h"

namespace {

// Looks for the exact English label, with its colon, and returns the first match. Rows without a
// label are skipped, since strcmp cannot take null. Two rows that share a label, such as "FM
// Chip:", cannot be told apart this way.
const SettingsEntry *find_row(int tab, const char *label)
{
    for (int i = 0; i < settings_tabs[tab].count; i++) {
        const SettingsEntry &e = settings_tabs[tab].entries[i];
        if (e.label && std::strcmp(e.label, label) == 0) return &e;
    }
    return nullptr;
}

// Asks for the length first, with no buffer, then fills a string with one byte more for the
// closing zero. Both calls must report the same length, and the strlen check shows that no zero
// byte sits inside the text. The extra byte is cut off before returning.
std::string help_text(void)
{
    size_t n = settings_help_text(nullptr, 0);
    std::string s(n + 1, '\0');
    EXPECT_EQ(settings_help_text(&s[0], s.size()), n);
    EXPECT_EQ(std::strlen(s.c_str()), n);
    s.resize(n);
    return s;
}

// The row's line of the help text, from its tab to its CR LF.
std::string help_line(const std::string &text, const char *label)
{
    // The tab on each side makes the match exact, so "Shader" does not find "Shader
    // Parameters...". The label is given without its colon, as the help text prints it. A label
    // that is not found gives an empty string.
    size_t at = text.find(std::string("\t") + label + "\t");
    if (at == std::string::npos) return std::string();
    return text.substr(at, text.find("\r\n", at) - at);
}

// Puts one pair straight into the catalogue without a language file, so the active flag has to be
// set by hand. The catalogue gets heap copies of both texts and nothing here frees them; the test
// drops the catalogue before and after using it.
void translate(const char *english, const char *translated)
{
    tr_catalogue_insert(strdup(english), strdup(translated));
    tr_catalogue_active = 1;
}

// Checks the rules that the rest of the Settings code can count on for every row of every tab. The
// row counts are fixed on purpose: adding a row to a tab means raising its number here.
TEST(SettingsTable, TabsAndRows)
{
    const char *names[] = {"General", "Video", "Audio", "Input", "Emulation", "OSD"};
    const int counts[] = {35, 52, 36, 23, 40, 16};
    for (int t = 0; t < SETTINGS_TAB_COUNT; t++) {
        SCOPED_TRACE(names[t]);
        const SettingsTab &tab = settings_tabs[t];
        EXPECT_STREQ(tab.name, names[t]);
        EXPECT_EQ(tab.count, counts[t]);
        EXPECT_EQ(tab.flags, 0);
        int open_groups = 0;
        for (int i = 0; i < tab.count; i++) {
            const SettingsEntry &e = tab.entries[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(e.reserved, 0);
            // Rows that only arrange the page are the ones without a tooltip; every row the user
            // can operate must have one.
            bool frame_row =
                e.type == SETTINGS_GROUP || e.type == SETTINGS_GROUP_END || e.type == SETTINGS_COLUMN_BREAK;
            EXPECT_EQ(e.tooltip == nullptr, frame_row);
            if (e.tooltip) {
                EXPECT_GT(std::strlen(e.tooltip), 10u);
                EXPECT_EQ(e.tooltip[std::strlen(e.tooltip) - 1] == '\n', false);
            }
            // Choice rows must have a list of names, and other rows must not.
            EXPECT_EQ(e.choices != nullptr, e.type == SETTINGS_CHOICE);
            if (e.type == SETTINGS_CHOICE) {
                EXPECT_GE(e.choice_count, 2);
                for (int c = 0; c < e.choice_count; c++) EXPECT_TRUE(e.choices[c] && *e.choices[c]);
                // The colon belongs to the label in the table. The help text takes it off again
                // when it names the row.
                EXPECT_EQ(e.label[std::strlen(e.label) - 1], ':');
            }
            if (e.type == SETTINGS_GROUP) {
                // The old value is compared before it goes up, so opening a group inside another
                // one fails at that row.
                EXPECT_EQ(open_groups++, 0) << "groups do not nest";
            }
            if (e.type == SETTINGS_GROUP_END) {
                // The value before the decrement must be 1, so an end without a group fails as
                // well.
                EXPECT_EQ(open_groups--, 1);
            }
        }
        // A group left open at the end of a tab would pass the checks inside the loop and is
        // caught here.
        EXPECT_EQ(open_groups, 0);
    }
}

// A choice is sent as the row's first command plus its index, so a list and its command range must
// have the same length. Adding a name without a command for it would run into whatever command
// comes next.
TEST(SettingsTable, ChoiceCommandRanges)
{
    // First and last command of every Choice row: the range holds exactly its choices.
    struct Range {
        // Tab index, label, then the first and last command. Accent Color ends at 3719 although
        // the state tests also use 3720, because that accent is not one of the listed choices.
        int tab;
        const char *label;
        int first, last;
    } ranges[] = {
        {0, "View Mode:", 250, 251},
        {0, "Style:", 3662, 3663},
        {0, "Theme:", 4040, 4049},
        {0, "Accent Color:", 3700, 3719},
        {0, "Interface Size:", 3660, 3661},
        {0, "Toolbar Icon Size:", 3690, 3692},
        {0, "Cover Size:", 3680, 3686},
        {0, "Cover Frame:", 2840, 2842},
        {1, "Window Size:", 300, 309},
        {1, "Fullscreen Mode:", 2810, 2812},
        {1, "Scaling Filter:", 3915, 3919},
        {1, "Aspect Ratio:", 320, 323},
        {1, "Rotation:", 4104, 4107},
        {1, "Borders:", 350, 353},
        {1, "Interlaced Mode:", 440, 441},
        {1, "Border Color:", 2790, 2796},
        {1, "Renderer:", 313, 316},
        {1, "Limit Redraws:", 3510, 3514},
        {1, "Frameskip:", 450, 455},
        {1, "Recording Size:", 3730, 3733},
        {1, "Recording Quality:", 3735, 3739},
        {1, "Recording Shape:", 3745, 3747},
        {1, "Screenshot Output:", 465, 467},
        {1, "Screenshot Size:", 470, 473},
        {2, "Headphone Crossfeed:", 3770, 3773},
        {2, "Stereo Width:", 2700, 2703},
        {2, "Bass Boost:", 3520, 3523},
        {2, "FM Unit:", 3645, 3647},
        {2, "Sample Rate:", 420, 422},
        {2, "Audio Backend:", 3610, 3613},
        {3, "Stick Directions:", 3765, 3768},
        {3, "Mouse Speed:", 2720, 2724},
        {3, "Hide Mouse Pointer:", 3500, 3505},
        {3, "Gun Aim Offset X:", 4200, 4212},
        {3, "Gun Aim Offset Y:", 4230, 4242},
        {3, "Crosshair Shape:", 3900, 3908},
        {3, "Crosshair Color:", 3781, 3786},
        {3, "Crosshair Size:", 3790, 3793},
        {3, "Light Gun Border:", 365, 369},
        {4, "Region:", 210, 214},
        {4, "Preferred Region Order:", 4120, 4125},
        {4, "Force VDP Mode:", 265, 267},
        {4, "Console:", 220, 228},
        {4, "Lock-On Cartridge:", 230, 233},
        {4, "Vertical Scroll Limit:", 3930, 3937},
        {4, "CPU Speed:", 3940, 3947},
        {4, "Rewind Speed:", 3760, 3763},
        {4, "Rewind History Size:", 2570, 2573},
        {4, "Fast Forward Speed:", 3850, 3856},
        {4, "Run-Ahead:", 3030, 3032},
        {4, "Backup State:", 3540, 3544},
        {4, "Skip Intro on Launch:", 3600, 3606},
        {5, "Message Position:", 3570, 3573},
        {5, "Messages Shown:", 3630, 3636},
        {5, "Message Time:", 3591, 3597},
        {5, "Font Color:", 3620, 3627},
        {5, "Font Size:", 3580, 3583},
        {5, "Frame Rate Position:", 3585, 3588},
    };
    // Counting the Choice rows in the table and comparing with this list means that a new row
    // cannot be added without entering its range here.
    int choice_rows = 0;
    for (const SettingsTab &tab : settings_tabs)
        for (int i = 0; i < tab.count; i++) choice_rows += tab.entries[i].type == SETTINGS_CHOICE;
    int fm_rows = 2;  // the two "FM Chip:" rows share a label: checked below
    EXPECT_EQ(choice_rows, (int)(sizeof ranges / sizeof ranges[0]) + fm_rows);
    for (const Range &r : ranges) {
        const SettingsEntry *e = find_row(r.tab, r.label);
        // Stops the test on a label that is not found, since the row is read right after.
        ASSERT_NE(e, nullptr) << r.label;
        EXPECT_EQ(e->type, SETTINGS_CHOICE) << r.label;
        EXPECT_EQ(e->command, r.first) << r.label;
        // The last command is first + count - 1: Cover Size has seven choices, so 3680 + 7 - 1 =
        // 3686.
        EXPECT_EQ(e->command + e->choice_count - 1, r.last) << r.label;
    }
    // Taken by position because the label is shared. A row inserted above either of them in the
    // Audio tab shifts these indexes.
    const SettingsEntry &md = settings_tabs[2].entries[21], &sms = settings_tabs[2].entries[26];
    EXPECT_EQ(md.command, 410);
    EXPECT_EQ(md.choice_count, 5);
    EXPECT_EQ(sms.command, 3650);
    EXPECT_EQ(sms.choice_count, 2);
    // The FM chips are named by what each model is.
    EXPECT_STREQ(md.choices[0], "YM2612 (cycle-exact)");
    EXPECT_STREQ(md.choices[4], "YM3438 (table, enhanced)");
    EXPECT_STREQ(sms.choices[1], "YM2413 (table)");
}

// The reverse of sending a choice: the command is traced back to its row, and the distance from
// the row's first command picks the name. 4049 is 4040 + 9, the tenth theme. 415 is one past the
// five chips that start at 410, and 363 and 3724 belong to no Choice row, so all three give null.
TEST(SettingsTable, ChoiceNameOfACommand)
{
    struct Case {
        int command;
        const char *name;
    } cases[] = {
        {410, "YM2612 (cycle-exact)"},
        {411, "YM3438 (cycle-exact)"},
        {412, "YM2612 (table, discrete)"},
        {413, "YM3438 (table, ASIC)"},
        {414, "YM3438 (table, enhanced)"},
        {3650, "YM2413 (cycle-exact)"},
        {3651, "YM2413 (table)"},
        {4049, "Diamond"},
        {415, nullptr},
        {363, nullptr},
        {3724, nullptr},
    };
    for (const Case &c : cases) {
        const char *got = settings_choice_name(c.command);
        if (c.name) {
            EXPECT_STREQ(got, c.name) << c.command;
        } else {
            EXPECT_EQ(got, nullptr) << c.command;
        }
    }
}

// Compares four tooltips letter by letter, line feeds included. Changing one of these texts in the
// table means changing it here too, and the translations look texts up by their English wording.
TEST(SettingsTable, QuotedTooltips)
{
    EXPECT_STREQ(find_row(0, "Language:")->tooltip,
                 "The language of the menus, windows and messages. Changing it asks to restart the program.\n"
                 "System: the language of Windows, if there is a file for it in the Languages folder (English "
                 "if not).\nEnglish: the built-in text.\nOther names: a .po file of the Languages folder.");
    EXPECT_STREQ(find_row(1, "Shader:")->tooltip,
                 "Run a librashader (.slangp) shader chain on top of the picture. Direct3D 11 and 12 only.");
    EXPECT_STREQ(find_row(1, "Shader Parameters...")->tooltip,
                 "Adjust the loaded shader's own parameters (sharpness, curvature ...) while it runs, without "
                 "editing its preset file. Grayed until a shader that has settings is loaded.");
    EXPECT_STREQ(find_row(0, "Data Folders...")->tooltip,
                 "Choose where each folder beside the program is: BIOS, Cheats, Images (it holds the Bezels, "
                 "Covers and Pico Storyware folders), Languages, Profiles, Recordings, Saves, Screenshots, "
                 "Shaders and States. Files already in the old place are not moved.");
}

// Tells which entries count as a row in the page layout. A group title does not, and neither do
// the three shader rows, although they have controls: the Video page has a separate shader area
// below its first column.
TEST(SettingsTable, RowsThatTakeALine)
{
    struct Case {
        int tab;
        const char *label;
        int takes;
    } cases[] = {
        {0, "Language:", 1},
        {0, "Theme:", 1},
        {0, "Colorful Icons", 1},
        {0, "Clear Cover Cache", 1},
        {0, "View", 0},
        {1, "Render Filter:", 1},
        {1, "Shader:", 0},
        {1, "Shader Parameters...", 0},
        {1, "Skip Render Filter with Shaders", 0},
        {1, "Picture Adjustments...", 1},
    };
    for (const Case &c : cases) EXPECT_EQ(settings_entry_takes_line(find_row(c.tab, c.label)), c.takes) << c.label;
    for (const SettingsTab &tab : settings_tabs)
        for (int i = 0; i < tab.count; i++)
            if (tab.entries[i].type == SETTINGS_GROUP_END || tab.entries[i].type == SETTINGS_COLUMN_BREAK) {
                // Ends and breaks are found by type, because they are not rows a label could
                // identify.
                EXPECT_EQ(settings_entry_takes_line(&tab.entries[i]), 0);
            }
}

// The byte values 1 and 2 at the start of a line mark the chapter title and the headings. The
// lengths in the comparisons count them and the CR LF: 1 + 15 + 2 = 18 for the title and 1 + 2 +
// 12 + 2 = 17 for the first heading.
TEST(SettingsHelp, OpeningAndLength)
{
    // Texts go through the catalogue, so one left active by another test would change every length
    // below.
    tr_catalogue_drop();
    std::string text = help_text();
    size_t first_tab = text.find("\x02  General tab:\r\n");
    ASSERT_NE(first_tab, std::string::npos);
    // The length of the opening before the first tab, in bytes. Any change to the English
    // introduction changes this number.
    EXPECT_EQ(first_tab, 581u);
    EXPECT_EQ(text.compare(0, 18, "\x01SETTINGS WINDOW\r\n"), 0);
    EXPECT_EQ(text.compare(18, 17, "\x02  Where it is:\r\n"), 0);
    EXPECT_NE(text.find("\x02  View:\r\n"), std::string::npos);
    EXPECT_NE(text.find("\x02  OSD tab:\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// A row's line is a tab, the label without its colon, a tab and the tooltip. For a Choice with few
// and short names, the list of choices follows. Expected lines are built from the table's own
// tooltips, so rewording one of those does not break the test.
TEST(SettingsHelp, RowLines)
{
    tr_catalogue_drop();
    std::string text = help_text();
    struct Case {
        const char *label;
        std::string line;
    } cases[] = {
        {"Render Filter", "\tRender Filter\t" + std::string(find_row(1, "Render Filter:")->tooltip)},
        {"Shader", "\tShader\t" + std::string(find_row(1, "Shader:")->tooltip)},
        {"Rotation", "\tRotation\t" + std::string(find_row(1, "Rotation:")->tooltip) +
                         " Choices: None, 90 Degrees Clockwise, 180 Degrees, 90 Degrees Counterclockwise."},
        // Ten choices: no list.
        {"Window Size", "\tWindow Size\t" + std::string(find_row(1, "Window Size:")->tooltip)},
        // Line feeds of a tooltip become spaces.
        {"Language", "\tLanguage\tThe language of the menus, windows and messages. Changing it asks to restart "
                     "the program. System: the language of Windows, if there is a file for it in the Languages "
                     "folder (English if not). English: the built-in text. Other names: a .po file of the "
                     "Languages folder."},
    };
    for (const Case &c : cases) EXPECT_EQ(help_line(text, c.label), c.line) << c.label;
    // A Choice whose names are too long for one line gets none (Frameskip, 6 choices).
    EXPECT_EQ(help_line(text, "Frameskip").find("Choices:"), std::string::npos);
}

// Gives only some of the texts a translation and checks that the rest stays English. It also shows
// which pieces are looked up separately: the tab name, the word after it, each choice name and
// each line of a tooltip.
TEST(SettingsHelp, TranslatedLabels)
{
    tr_catalogue_drop();
    translate("Rotation:", "\xE5\x9B\x9E\xE8\xBB\xA2\xEF\xBC\x9A");  // ends in a full-width colon
    translate("Video", "Bild");
    // The leading space is part of the text looked up. The heading is joined from two entries,
    // "Bild" and " (Reiter):".
    translate(" tab:", " (Reiter):");
    translate("None", "Keine");
    translate("Language:", "Sprache:");
    translate("English: the built-in text.", "Englisch: der eingebaute Text.");
    std::string text = help_text();
    EXPECT_NE(text.find("\x02  Bild (Reiter):\r\n"), std::string::npos);
    // The colon of the translation is three bytes long in UTF-8 and must be removed whole, or this
    // search finds nothing.
    std::string rotation = help_line(text, "\xE5\x9B\x9E\xE8\xBB\xA2");
    EXPECT_NE(rotation, "");
    // Only "None" was translated, so the second choice stays in English.
    EXPECT_NE(rotation.find(" Choices: Keine, 90 Degrees"), std::string::npos);
    // The sentences before and after the translated line remain English, which shows that the
    // tooltip is translated line by line and joined with spaces afterwards.
    EXPECT_NE(help_line(text, "Sprache").find("(English if not). Englisch: der eingebaute Text. Other"),
              std::string::npos);
    tr_catalogue_drop();
}

// A buffer that is too small gets as many whole lines as fit, closed by a zero byte, and the
// return value is still the full length, so a caller can make a larger buffer and ask again.
TEST(SettingsHelp, SmallBufferHoldsWholeLines)
{
    tr_catalogue_drop();
    std::string full = help_text();
    // The small sizes lie around the line ends. The title needs 18 bytes and a closing zero, so 17
    // and 18 give an empty text and 19 is the first size that holds it. 36 holds the title and the
    // first heading exactly: 18 + 17 + 1.
    for (size_t size : {1, 17, 18, 19, 36, 700, 5000}) {
        SCOPED_TRACE(size);
        // Filled with a letter, not zeros, so that a missing closing zero is noticed.
        std::string buffer(size, 'x');
        EXPECT_EQ(settings_help_text(&buffer[0], size), full.size());
        std::string got = buffer.c_str();
        EXPECT_LT(got.size(), size);
        // What was written must be the beginning of the full text, not lines picked from further
        // on because they happen to be short enough.
        EXPECT_EQ(full.compare(0, got.size(), got), 0);
        if (!got.empty()) {
            EXPECT_EQ(got.substr(got.size() - 2), "\r\n");
        }
    }
    // The loop would also accept an empty result, so the exact fit is checked once more for its
    // content.
    std::string buffer(19, 'x');
    settings_help_text(&buffer[0], 19);
    EXPECT_STREQ(buffer.c_str(), "\x01SETTINGS WINDOW\r\n");
}

}  // namespace
