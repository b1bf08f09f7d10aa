#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/base/translation.h"
#include "test_cases.h"
#include "ui_test_host.h"

namespace {

const char *const catalogue =
    "msgid \"%s=%d\"\nmsgstr \"key translated %s=%d\"\n"
    "msgid \"%d%%\"\nmsgstr \"%d %% translated\"\n"
    "msgid \"OK\"\nmsgstr \"Va bene\"\n"
    "msgid \"volume=%d\"\nmsgstr \"volume tradotto=%d\"\n"
    "msgid \"Slot %d saved\"\nmsgstr \"Posizione %d salvata con successo, \xc3\xa8 tutto a posto\"\n"
    "msgid \"Open\"\nmsgstr \"Apri\"\n"
    "msgid \"Games\"\nmsgstr \"Giochi\"\n"
    "msgid \"All files\"\nmsgstr \"Tutti i file\"\n"
    "msgid \"Pause\"\nmsgstr \"Pausa\"\n"
    "msgid \"ab\"\nmsgstr \"AB\"\n"
    "msgid \"&Open Game...\"\nmsgstr \"&Apri gioco...\"\n";

class Texts : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_languages({{"it.po", catalogue}});
        ASSERT_EQ(load_language("it"), 1);
    }
    void TearDown() override { tr_catalogue_drop(); }
};

struct FormatCase {
    const char *name;
    const char *format;
    const char *used;  // the format format_string formats with
};
VANTREL_PRINT_CASE_BY_NAME(FormatCase)

const FormatCase format_cases[] = {
    {"key line", "%s=%d", "%s=%d"},
    {"named key line", "volume=%d", "volume=%d"},
    {"no two letters", "%d%%", "%d%%"},
    {"two letters", "OK", "Va bene"},
    {"a word", "Slot %d saved", "Posizione %d salvata con successo, \xc3\xa8 tutto a posto"},
    {"no translation", "Unknown %s", "Unknown %s"},
    {"ends inside a conversion", "Open %l", "Open %l"},
};

class FormatRule : public Texts, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatRule, LooksUpOnlyWords) { EXPECT_STREQ(format_translated(GetParam().format), GetParam().used); }

INSTANTIATE_TEST_SUITE_P(Texts, FormatRule, ::testing::ValuesIn(format_cases), case_name<FormatCase>);

TEST_F(Texts, FormatStringCutsALongTranslationAtACharacterBoundary)
{
    // Sized for the English "Slot 3 saved"; the translation is much longer and the cut
    // falls inside the two bytes of the accented letter.
    for (int size : {13, 36, 37}) {
        char *buffer = (char *)std::malloc((size_t)size);
        int n = format_string(buffer, size, "Slot %d saved", 3);
        EXPECT_LT(n, size);
        EXPECT_EQ((int)std::strlen(buffer), n);
        std::string full = "Posizione 3 salvata con successo, \xc3\xa8 tutto a posto";
        EXPECT_EQ(full.compare(0, (size_t)n, buffer), 0);
        if (size == 36) {
            EXPECT_EQ(n, 34);  // the accent would need bytes 35 and 36
        }
        std::free(buffer);
    }
    char b[64];
    EXPECT_EQ(format_string(b, sizeof b, "%s=%d", "a", 1), 3);
    EXPECT_STREQ(b, "a=1");
}

TEST_F(Texts, LinesKeepPrefixesAndLineEnds)
{
    char *t = tr_lines("Open\r\n\x01Pause\n\x02Games\r\nnone\n\nOK\n");
    EXPECT_STREQ(t, "Apri\r\n\x01Pausa\n\x02Giochi\r\nnone\n\nVa bene\n");
    std::free(t);
    t = tr_lines("");
    EXPECT_STREQ(t, "");
    std::free(t);
    EXPECT_EQ(tr_lines(nullptr), nullptr);
    std::string big(3000, 'x');
    t = tr_lines(("OK\n" + big + "\r").c_str());
    EXPECT_EQ(std::string(t), "Va bene\n" + big + "\r");
    std::free(t);
}

TEST_F(Texts, FileFilterAlwaysEndsInTwoNuls)
{
    const char filter[] = "Games\0*.md;*.bin\0All files\0*.*\0";
    const std::string whole("Giochi\0*.md;*.bin\0Tutti i file\0*.*\0\0", 37);
    for (int size : {2, 3, 20, 30, 36, 37, 64}) {
        SCOPED_TRACE(size);
        std::string out((size_t)size, '\x7f');
        tr_file_filter(filter, &out[0], size);
        // The bytes up to the first double NUL.
        size_t end = 0;
        while (!(out[end] == 0 && out[end + 1] == 0)) end++;
        EXPECT_LE(end + 2, (size_t)size);
        EXPECT_EQ(whole.compare(0, end, out, 0, end), 0);
        if (size >= 37) {
            EXPECT_EQ(out.compare(0, 37, whole), 0);
        }
    }
    char untouched[4] = "abc";
    tr_file_filter(filter, untouched, 1);
    EXPECT_STREQ(untouched, "abc");
}

TEST_F(Texts, DrawnTextsByLength)
{
    EXPECT_STREQ(tr_for_draw_text("ab", -1), "AB");
    EXPECT_STREQ(tr_for_draw_text("abc", 2), "AB");
    EXPECT_EQ(tr_for_draw_text("a", -1), nullptr);
    std::string long_text(200, 'a');
    EXPECT_EQ(tr_for_draw_text(long_text.c_str(), -1), nullptr);
    EXPECT_STREQ(tr_for_text_out("Open", 4), "Apri");
    EXPECT_EQ(tr_for_text_out("ab", 2), nullptr);
    EXPECT_EQ(tr_for_text_out(" Open", 5), nullptr);
    EXPECT_EQ(tr_for_text_out(long_text.c_str(), 200), nullptr);
}

TEST_F(Texts, MenuTextsKeepTheirShortcut)
{
    char out[300];
    tr_menu_text("&Open Game...\tCtrl+O", out);
    EXPECT_STREQ(out, "&Apri gioco...\tCtrl+O");
    tr_menu_text("Pause", out);
    EXPECT_STREQ(out, "Pausa");
    tr_menu_text("\tF1", out);
    EXPECT_STREQ(out, "\tF1");
    std::string long_text(400, 'z');
    tr_menu_text(long_text.c_str(), out);
    EXPECT_EQ(std::strlen(out), 255u);
}

TEST_F(Texts, ReverseLookupAndInactiveCatalogue)
{
    EXPECT_STREQ(tr_reverse_lookup("Apri"), "Open");
    EXPECT_STREQ(tr_reverse_lookup("Nothing"), "Nothing");
    tr_catalogue_drop();
    EXPECT_STREQ(tr("Open"), "Open");
    EXPECT_STREQ(format_translated("OK"), "OK");
    EXPECT_EQ(tr_for_draw_text("ab", -1), nullptr);
}

}  // namespace
