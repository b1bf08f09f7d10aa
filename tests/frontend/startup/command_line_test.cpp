// Command-line parsing: every option, alias and the value rules.
#include "frontend/startup/command_line.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The defaults describe a parse that was given nothing, so a row states just what its arguments
// change. For fullscreen, scale and slot, -1 means no choice was made, since 0 is a meaningful
// value for fullscreen and slot.
struct Expect {
    std::string game;
    int fullscreen = -1, exit_on_close = 0, help = 0, restarted = 0, mute = 0, paused = 0;
    int scale = -1, slot = -1, slot_given = 0;
    std::string state_file, profile;
};

struct Row {
    const char *what;
    std::vector<std::string> args;
    Expect want;
};

Expect E(std::string game = "")
{
    Expect e;
    e.game = game;
    return e;
}
// Takes its Expect by value, so the edit touches a copy. The parameter is a plain function
// pointer, so the lambdas in the table can't capture variables.
Expect with(Expect e, void (*f)(Expect &))
{
    f(e);
    return e;
}

// Puts a program path in front because argument 0 is not an option. The pointers in argv borrow
// the strings in args, which must stay alive and unchanged until the parser returns.
CommandLineOptions parse(const std::vector<std::string> &args)
{
    std::vector<const char *> argv{"C:\\Vantrel\\Vantrel.exe"};
    for (auto &a : args) argv.push_back(a.c_str());
    CommandLineOptions o;
    command_line_parse_args((int)argv.size(), argv.data(), &o);
    return o;
}

}  // namespace

TEST(CommandLine, TableOfCases)
{
    // Longer than the parser accepts for a game path. The row that uses it expects an empty path
    // plus the too-long flag, in contrast to the profile name, which is cut to 63 characters.
    const std::string long_path(600, 'a');
    // A bad value is still used up: "--scale 11 g.md" leaves scale at -1 and takes g.md as the
    // game, not "11". An option that lacks its value at the end of the line changes nothing, and a
    // game path before it is kept.
    const std::vector<Row> rows = {
        {"nothing", {}, E()},
        {"a game", {"game.md"}, E("game.md")},
        {"later paths ignored", {"a.md", "b.md"}, E("a.md")},
        {"lone dash is a path", {"-"}, E("-")},
        {"-f", {"-f", "g.md"}, with(E("g.md"), [](Expect &e) { e.fullscreen = 1; })},
        {"--fullscreen any case", {"--FullScreen"}, with(E(), [](Expect &e) { e.fullscreen = 1; })},
        {"-f then -w: last wins", {"-f", "-w"}, with(E(), [](Expect &e) { e.fullscreen = 0; })},
        {"-windowed with one dash", {"-windowed"}, with(E(), [](Expect &e) { e.fullscreen = 0; })},
        {"--f is -f", {"--f"}, with(E(), [](Expect &e) { e.fullscreen = 1; })},
        {"-x", {"-x"}, with(E(), [](Expect &e) { e.exit_on_close = 1; })},
        {"--exit-on-close", {"--exit-on-close"}, with(E(), [](Expect &e) { e.exit_on_close = 1; })},
        {"--quit-on-close", {"--quit-on-close"}, with(E(), [](Expect &e) { e.exit_on_close = 1; })},
        {"-h", {"-h"}, with(E(), [](Expect &e) { e.help = 1; })},
        {"--help", {"--HELP"}, with(E(), [](Expect &e) { e.help = 1; })},
        {"-?", {"-?"}, with(E(), [](Expect &e) { e.help = 1; })},
        {"--restarted", {"--restarted"}, with(E(), [](Expect &e) { e.restarted = 1; })},
        {"-m -p",
         {"-m", "--paused"},
         with(E(),
              [](Expect &e) {
                  e.mute = 1;
                  e.paused = 1;
              })},
        {"--scale 3", {"--scale", "3", "g.md"}, with(E("g.md"), [](Expect &e) { e.scale = 3; })},
        {"--scale 11 out of range, value consumed",
         {"--scale", "11", "g.md"},
         with(E("g.md"), [](Expect &e) { e.scale = -1; })},
        {"--scale 0", {"--scale", "0"}, E()},
        {"--scale not a number", {"--scale", "big"}, E()},
        {"--scale last is skipped", {"g.md", "--scale"}, E("g.md")},
        {"-s 3",
         {"-s", "3", "g.md"},
         with(E("g.md"),
              [](Expect &e) {
                  // Two fields are needed because "-s 12" also counts as given yet leaves the slot
                  // at -1. The pair tells a rejected slot number from no slot option at all.
                  e.slot = 3;
                  e.slot_given = 1;
              })},
        {"-s 12: given, no slot", {"-s", "12", "g.md"}, with(E("g.md"), [](Expect &e) { e.slot_given = 1; })},
        {"--state 0",
         {"--state", "0"},
         with(E(),
              [](Expect &e) {
                  // Slot 0 is a valid choice, so code that tests the slot for zero would mistake
                  // it for no slot.
                  e.slot = 0;
                  e.slot_given = 1;
              })},
        {"-s last ends parsing", {"g.md", "-s"}, E("g.md")},
        {"--state-file",
         {"--state-file", "x.vnstate", "g.md"},
         with(E("g.md"), [](Expect &e) { e.state_file = "x.vnstate"; })},
        {"--state-file last is skipped", {"--state-file"}, E()},
        {"--profile", {"--profile", "Arcade", "g.md"}, with(E("g.md"), [](Expect &e) { e.profile = "Arcade"; })},
        {"--profile cut to 63",
         {"--profile", std::string(80, 'p')},
         with(E(), [](Expect &e) { e.profile = std::string(63, 'p'); })},
        {"--config consumed", {"--config", "other.ini", "g.md"}, E("g.md")},
        {"--after-pid consumed", {"--after-pid", "1234", "g.md"}, E("g.md")},
        {"--config last is skipped", {"g.md", "--config"}, E("g.md")},
        {"unknown option ignored", {"--turbo", "g.md"}, E("g.md")},
        {"double dash alone ignored", {"--", "g.md"}, E("g.md")},
        {"three dashes unknown", {"---f"}, E()},
        {"too long path not cut", {long_path}, E()},
        {"restart line",
         {"--restarted", "--after-pid", "77", "--config", "C:\\v\\vantrel.ini", "C:\\g\\Sonic.md"},
         with(E("C:\\g\\Sonic.md"), [](Expect &e) { e.restarted = 1; })},
    };
    for (const Row &row : rows) {
        // Adds the row's name to a failure message; the checks below are shared by the whole table
        // and would not show which row failed.
        SCOPED_TRACE(row.what);
        CommandLineOptions o = parse(row.args);
        const Expect &w = row.want;
        // Wrapping the text in std::string compares characters; comparing raw char pointers would
        // compare addresses.
        EXPECT_EQ(std::string(o.game_path), w.game);
        EXPECT_EQ(o.fullscreen_override, w.fullscreen);
        EXPECT_EQ(o.exit_on_close, w.exit_on_close);
        EXPECT_EQ(o.show_help, w.help);
        EXPECT_EQ(o.restarted, w.restarted);
        EXPECT_EQ(o.mute, w.mute);
        EXPECT_EQ(o.paused, w.paused);
        EXPECT_EQ(o.scale, w.scale);
        EXPECT_EQ(o.state_slot, w.slot);
        EXPECT_EQ(o.state_slot_given, w.slot_given);
        EXPECT_EQ(std::string(o.state_file), w.state_file);
        EXPECT_EQ(std::string(o.profile), w.profile);
        // The expected flag is derived from the row's name rather than from a field of Expect.
        // Renaming that row means changing this string too, or the check expects 0 where the
        // parser reports 1.
        EXPECT_EQ(o.game_path_too_long, row.what == std::string("too long path not cut"));
    }
}

TEST(CommandLine, SecondParseReplacesTheFirst)
{
    CommandLineOptions o = parse({"-f", "-m", "--scale", "4", "a.md"});
    // Makes sure the first parse really set a scale; without that, finding -1 afterwards would not
    // show that the old value was cleared.
    ASSERT_EQ(o.scale, 4);
    std::vector<const char *> argv{"Vantrel.exe", "b.md"};
    // The same struct is passed again without being reset, so the parser has to put back the
    // defaults for options that the second command line leaves out.
    command_line_parse_args(2, argv.data(), &o);
    EXPECT_STREQ(o.game_path, "b.md");
    EXPECT_EQ(o.fullscreen_override, -1);
    EXPECT_EQ(o.mute, 0);
    EXPECT_EQ(o.scale, -1);
}

TEST(CommandLine, AfterPidWaitList)
{
    struct Case {
        std::vector<const char *> argv;
        // The expected numbers stand in command-line order: "--after-pid 1 --after-pid 2" must
        // give 1, then 2. An empty list means that the value was missing or refused, as with
        // 99999999999, which exceeds the 32-bit limit of 4294967295.
        std::vector<uint32_t> pids;
    } cases[] = {
        {{"exe", "--after-pid", "1234"}, {1234}},
        {{"exe", "-AFTER-PID", "99", "g.md"}, {99}},
        {{"exe", "--after-pid", "1", "--after-pid", "2"}, {1, 2}},
        {{"exe", "--after-pid"}, {}},          // last argument: no value
        {{"exe", "--after-pid", "12ab"}, {}},  // not a number
        {{"exe", "--after-pid", "-5"}, {}},
        {{"exe", "--after-pid", "99999999999"}, {}},  // beyond 32 bits
        {{"exe", "after-pid", "5"}, {}},              // no dash: a path
    };
    for (auto &c : cases) {
        // Left unset on purpose of the count: just the first n entries are read back. Four places
        // are enough, as the longest case yields two.
        uint32_t pids[4];
        int n = command_line_after_pids((int)c.argv.size(), c.argv.data(), pids, 4);
        // Must be a fatal check, because the loop below indexes the expected list up to n and
        // would run past its end if the parser returned too many.
        ASSERT_EQ(n, (int)c.pids.size()) << c.argv[1];
        for (int i = 0; i < n; i++) EXPECT_EQ(pids[i], c.pids[i]);
    }
}

TEST(CommandLine, HelpTextListsEveryOption)
{
    std::string help = command_line_help_text();
    // rfind with start position 0 can match only at the very beginning, so this tests that the
    // text starts with the usage line.
    EXPECT_EQ(help.rfind("Vantrel [options] <rom>\n\n", 0), 0u);
    // The value names are part of the search text: a bare "--state" would also be found inside
    // "--state-file", so its own entry could vanish unnoticed.
    for (const char *opt : {"--fullscreen", "--windowed", "--exit-on-close", "--state N", "--state-file FILE", "--mute",
                            "--paused", "--scale N", "--config FILE", "--profile NAME", "--help"})
        EXPECT_NE(help.find(opt), std::string::npos) << opt;
    EXPECT_NE(help.back(), '\n');
}
