/*
 * Feeds translation texts to the language loader and checks what can be looked up afterwards,
 * which entries are refused and what is logged. Case tables drive the parser, format signature and
 * setting name tests: fake_languages supplies the .po files by name, load_language reads one, and
 * tr_lookup or tr then asks for the result. tr_lookup gives null for an unknown text, while tr
 * gives back the English. The catalogue is global state shared by the tests, so those that fill it
 * by hand drop it first. Log checks call logged_lines once beforehand to discard older lines.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frontend/base/translation.h"
#include "test_cases.h"
#include "ui_test_host.h"

namespace {

struct Lookup {
    const char *msgid;
    const char *msgstr;  // null: no translation
};
// One .po text with the lookups expected after loading it. Its lookups may include texts that must
// not be found, such as the halves of a joined msgid, and rtl is the expected layout direction.
struct ParseCase {
    const char *name;
    const char *po;
    std::vector<Lookup> lookups;
    int rtl;
};
VANTREL_PRINT_CASE_BY_NAME(ParseCase)

const ParseCase parse_cases[] = {
    {"later msgid wins",
     "msgid \"Open\"\nmsgstr \"Ouvrir\"\n\nmsgid \"Open\"\nmsgstr \"Apri\"\n",
     {{"Open", "Apri"}},
     0},
    {"fuzzy drops that entry only",
     "#, fuzzy\nmsgid \"Pause\"\nmsgstr \"Pausa\"\n\nmsgid \"Reset\"\nmsgstr \"Azzera\"\n",
     {{"Pause", nullptr}, {"Reset", "Azzera"}},
     0},
    {"next msgid clears the fuzzy flag",
     "#, fuzzy, c-format\nmsgid \"A1\"\nmsgstr \"B1\"\nmsgid \"A2\"\nmsgstr \"B2\"\n",
     {{"A1", nullptr}, {"A2", "B2"}},
     0},
    {"continuation after a comment joins the msgid",
     "msgid \"Save\"\nmsgstr \"Salva\"\n# note\n\"State\"\nmsgstr \"Stato\"\n",
     {{"Save", "Salva"}, {"State", "Stato"}, {"SaveState", nullptr}},
     0},
    {"continuation after a comment inside an entry",
     "msgid \"Save\"\n#. note\n\"State\"\nmsgstr \"Stato\"\n",
     {{"SaveState", "Stato"}, {"Save", nullptr}},
     0},
    {"continuation lines join",
     "msgid \"\"\n\"Load \"\n\"Game\"\nmsgstr \"\"\n\"Carica \"\n  \"gioco\"  \n",
     {{"Load Game", "Carica gioco"}},
     0},
    {"escapes",
     "msgid \"a\\tb\\nc\\\"d\\\\e\\rf\\qg\"\nmsgstr \"x\\ty\"\n"
     "msgid \"end\\\nmsgstr \"fin\\\n",
     {{"a\tb\nc\"d\\e\rfqg", "x\ty"}, {"end\\", "fin\\"}},
     0},
    {"no header entry",
     "msgid \"\"\nmsgstr \"Language: it\\n\"\n\nmsgid \"Quit\"\nmsgstr \"Esci\"\n",
     {{"", nullptr}, {"Quit", "Esci"}},
     0},
    {"msgctxt and plural lines ignored",
     "msgctxt \"menu\"\nmsgid \"File\"\nmsgid_plural \"Files\"\nmsgstr[0] \"Archivio\"\nmsgstr \"Archivio\"\n",
     {{"File", "Archivio"}, {"Files", nullptr}},
     0},
    {"tab after the keyword and blanks around",
     "\tmsgid\t\"Tab\"   \n  msgstr\t \"Scheda\"\t \n",
     {{"Tab", "Scheda"}},
     0},
    {"empty msgstr left out", "msgid \"Stop\"\nmsgstr \"\"\n", {{"Stop", nullptr}}, 0},
    {"right to left",
     "msgid \"\"\nmsgstr \"Language-Direction: \t rTlx\\n\"\nmsgid \"Yes\"\nmsgstr \"Oui\"\n",
     {{"Yes", "Oui"}},
     1},
    {"left to right", "msgid \"\"\nmsgstr \"Language-Direction: LTR\\n\"\n", {}, 0},
    {"truncated in a string", "msgid \"Open\"\nmsgstr \"Ouv", {{"Open", "Ouv"}}, 0},
    {"truncated after msgid", "msgid \"Open\"\nmsgstr \"Ouvrir\"\nmsgid \"Close", {{"Open", "Ouvrir"}}, 0},
};

class Parse : public ::testing::TestWithParam<ParseCase> {};

// Builds the file bytes for a case, with an optional UTF-8 byte order mark and with LF turned into
// CR LF on request. It copies up to the first zero byte, so texts with embedded zeros need another
// route, as in BinaryAndHugeFiles.
std::string variant(const char *po, bool bom, bool crlf)
{
    std::string s = bom ? "\xEF\xBB\xBF" : "";
    for (const char *p = po; *p; p++) {
        if (*p == '\n' && crlf) s += '\r';
        s += *p;
    }
    return s;
}

TEST_P(Parse, EveryLineEndAndMark)
{
    const ParseCase &c = GetParam();
    // The two low bits of v pick the variant: 0 is plain, 1 adds the mark, 2 uses CR LF, 3 does
    // both. The expectations are the same for all four, so neither may leak into a msgid or
    // msgstr.
    for (int v = 0; v < 4; v++) {
        SCOPED_TRACE(v);
        fake_languages({{"it.po", variant(c.po, v & 1, v & 2)}});
        // Loads over the catalogue of the previous variant without a drop in between, so entries
        // expected to be missing also show that nothing was left behind.
        load_language("it");
        EXPECT_EQ(tr_layout_rtl, c.rtl);
        for (const Lookup &l : c.lookups) {
            const char *got = tr_lookup(l.msgid);
            if (l.msgstr) {
                // Stops at a missing entry, because EXPECT_STREQ would then only report a null
                // without the msgid.
                ASSERT_NE(got, nullptr) << l.msgid;
                EXPECT_STREQ(got, l.msgstr);
            } else {
                EXPECT_EQ(got, nullptr) << l.msgid;
            }
        }
    }
    tr_catalogue_drop();
}

INSTANTIATE_TEST_SUITE_P(Catalogue, Parse, ::testing::ValuesIn(parse_cases), case_name<ParseCase>);

// An English text, the signature it must record and whether the translation is accepted. A
// signature lists the conversions in order, each closed by a comma: "Slot %d: %s saved" gives
// "d,s,". Flags such as "-" and plain widths are left out, while length modifiers, I64 and "*" are
// kept.
struct SignatureCase {
    const char *name;
    const char *english, *translated;
    const char *signature;  // of the English
    int match;
};
VANTREL_PRINT_CASE_BY_NAME(SignatureCase)

const SignatureCase signature_cases[] = {
    {"same conversion", "Saved %s", "%s salvato", "s,", 1},
    {"other conversion", "Saved %s", "%d salvato", "s,", 0},
    {"width ignored", "%d", "%5d", "d,", 1},
    {"flags and width ignored", "%-10s", "%s", "s,", 1},
    {"order matters", "%s %d", "%d %s", "s,d,", 0},
    {"length modifier matters", "%d", "%ld", "d,", 0},
    {"slot example", "Slot %d: %s saved", "Salvato %d: %s", "d,s,", 1},
    {"stars and I64", "%-5.*lu %I64d", "%-5.*lu %I64d", "*lu,I64d,", 1},
    {"percent literal", "100%% done", "fatto al 100%%", "", 1},
    {"no conversions", "Quit", "Esci", "", 1},
    {"flag not skipped records nothing", "% d and %#x", "", "", 1},
    {"unknown letter", "%y", "", "", 1},
    {"ll and hh", "%llu %hhx %zu", "", "llu,hhx,zu,", 0},
    {"ends in a conversion", "%5", "", "", 1},
};

class Signature : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(Signature, RecordsAndCompares)
{
    const SignatureCase &c = GetParam();
    char sig[256];
    format_signature(c.english, sig);
    // Checks the recorded text as well as the verdict, since two signatures that are wrong in the
    // same way would still match.
    EXPECT_STREQ(sig, c.signature);
    EXPECT_EQ(format_signatures_match(c.english, c.translated), c.match);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, Signature, ::testing::ValuesIn(signature_cases), case_name<SignatureCase>);

// Each "%I64d" records five bytes, "I64d,". The test expects 49 entries, 245 bytes, out of 100,
// and the remainder of 0 shows that the last entry was not cut in the middle.
TEST(Signature, StopsBeforePassing255Bytes)
{
    std::string many;
    for (int i = 0; i < 100; i++) many += "%I64d";
    char sig[256];
    format_signature(many.c_str(), sig);
    size_t n = std::strlen(sig);
    EXPECT_EQ(n % 5, 0u);
    EXPECT_EQ(n / 5, 49u);
}

TEST(Catalogue, RefusedTranslationsAreLoggedWithASummary)
{
    // The first and third entries swap %s and %d and must be refused. The second keeps its %s and
    // must survive between them.
    fake_languages({{"it.po", "msgid \"Saved %s\"\nmsgstr \"%d salvato\"\n"
                              "msgid \"Loaded %s\"\nmsgstr \"%s caricato\"\n"
                              "msgid \"Slot %d\"\nmsgstr \"Posizione %s\"\n"}});
    logged_lines();
    // Refused entries do not fail the load: the file still counts as loaded and its good entry can
    // be used.
    EXPECT_EQ(load_language("it"), 1);
    EXPECT_EQ(tr_lookup("Saved %s"), nullptr);
    EXPECT_STREQ(tr_lookup("Loaded %s"), "%s caricato");
    EXPECT_EQ(tr_catalogue.rejected, 2);
    // The refusals are logged in file order, each with its English text, and the summary with the
    // count follows them.
    std::vector<std::string> want = {
        "Language file: translation not used, its % markers differ from the English: Saved %s",
        "Language file: translation not used, its % markers differ from the English: Slot %d",
        "Language file: 2 translations not used (their % markers differ from the English; tools/check_po.py shows "
        "which)"};
    EXPECT_EQ(logged_lines(), want);
    tr_catalogue_drop();
}

// Published values of the 32-bit FNV-1a hash. The empty text gives the offset basis 0x811C9DC5,
// since no byte has been mixed in yet.
TEST(Catalogue, FnvOneA)
{
    EXPECT_EQ(tr_hash(""), 0x811C9DC5u);
    EXPECT_EQ(tr_hash("a"), 0xE40C292Cu);
    EXPECT_EQ(tr_hash("foobar"), 0xBF9CF968u);
}

// Copies a text with its terminator into malloc memory for tr_catalogue_insert. The tests do not
// free these copies after handing them over.
char *heap(const std::string &s)
{
    char *p = (char *)std::malloc(s.size() + 1);
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

TEST(Catalogue, ThousandsOfRandomPairsAreFoundAgain)
{
    tr_catalogue_drop();
    // A fixed seed draws the same keys on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<std::string> keys;
    for (int i = 0; i < 5000; i++) {
        std::string k;
        // Keys are 1 to 24 bytes long and made of the values 1 to 255. Leaving out 0 keeps c_str()
        // equal to the whole key, and the high bytes check hashing and comparing beyond ASCII.
        int n = 1 + (int)(rng() % 24);
        for (int j = 0; j < n; j++) k += (char)(1 + rng() % 255);
        keys.push_back(k);
        ASSERT_EQ(tr_catalogue_insert(heap(k), heap("=" + k)), 1);
    }
    // The table is at most half full: with capacity 1024, count 512 passes (1024 < 1026) and 513
    // does not (1026 < 1026). Keys drawn twice are why the bound uses count and not 5000.
    EXPECT_LT(tr_catalogue.count * 2, tr_catalogue.capacity + 2);
    for (const std::string &k : keys) {
        const char *t = tr_lookup(k.c_str());
        ASSERT_NE(t, nullptr);
        // A key drawn twice holds its later (equal) translation.
        EXPECT_EQ(std::string(t), "=" + k);
    }
    EXPECT_EQ(tr_lookup("never inserted \x01"), nullptr);
    tr_catalogue_drop();
}

TEST(Catalogue, DoublesBeforeThe513thPair)
{
    tr_catalogue_drop();
    for (int i = 0; i < 513; i++) {
        tr_catalogue_insert(heap("k" + std::to_string(i)), heap("v"));
        // After i = 511 the table holds 512 pairs, half of 1024, and keeps its size. The pair with
        // i = 512 would pass half, so it finds 2048.
        EXPECT_EQ(tr_catalogue.capacity, i < 512 ? 1024u : 2048u) << i;
    }
    tr_catalogue_drop();
    // A dropped catalogue has no table at all, and a lookup in it must still return null.
    EXPECT_EQ(tr_catalogue.capacity, 0u);
    EXPECT_EQ(tr_lookup("k1"), nullptr);
}

struct NameCase {
    const char *name;
    const char *setting;
};
VANTREL_PRINT_CASE_BY_NAME(NameCase)

const NameCase unsafe_names[] = {
    {"backslash", "..\\it"},         {"slash", "sub/it"}, {"drive colon", "C:it"}, {"dot dot", "..it"},
    {"English any case", "eNGLISH"}, {"empty", ""},
};

class SettingName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SettingName, LoadsNoCatalogue)
{
    std::string po = "msgid \"Quit\"\nmsgstr \"Esci\"\n";
    // A file exists under every one of the refused names, so a result of 0 comes from the check of
    // the name and not from a missing file.
    fake_languages(
        {{"..\\it.po", po}, {"sub/it.po", po}, {"C:it.po", po}, {"..it.po", po}, {"eNGLISH.po", po}, {".po", po}});
    EXPECT_EQ(load_language(GetParam().setting), 0);
    EXPECT_EQ(tr_catalogue_active, 0);
    // With no catalogue active, tr hands back the English text.
    EXPECT_STREQ(tr("Quit"), "Quit");
}

INSTANTIATE_TEST_SUITE_P(Catalogue, SettingName, ::testing::ValuesIn(unsafe_names), case_name<NameCase>);

TEST(Catalogue, BinaryAndHugeFiles)
{
    // The zero inside the msgid ends it, so the entry is found as "A". The stray zeros and high
    // bytes on the following line must not stop the parser before "Quit".
    const char bytes[] = "msgid \"A\0B\"\nmsgstr \"x\"\n\0\0\xff\xfe\nmsgid \"Quit\"\nmsgstr \"Esci\"\n";
    // The explicit length keeps the embedded zeros and leaves out just the literal's own
    // terminator.
    std::string binary(bytes, sizeof bytes - 1);
    // One byte over the limit, the smallest size that must be refused.
    std::string huge(TR_CATALOGUE_MAX_BYTES + 1, '#');
    fake_languages({{"bin.po", binary}, {"huge.po", huge}});
    EXPECT_EQ(load_language("bin"), 1);
    EXPECT_STREQ(tr("Quit"), "Esci");
    EXPECT_STREQ(tr("A"), "x");
    logged_lines();
    EXPECT_EQ(load_language("huge"), 0);
    EXPECT_EQ(logged_lines(), std::vector<std::string>{"Language file: huge.po is larger than 16 MiB, not loaded"});
    EXPECT_EQ(load_language("missing"), 0);
}

}  // namespace
