// The command line's game options applied at start-up.
#include "frontend/startup/game_options.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace game_options_test {

namespace {
// Shared recorder for the tests below: the hooks append what they were asked to do, and each test
// compares that list with the expected order. The hooks are lambdas without captures, so what they
// read or change has to live at this level. Options pass through the real command-line parser
// before they are applied, so both steps are exercised together.
std::vector<std::string> calls;
bool running;
bool open_succeeds;
bool state_load_closes;
int fullscreen_on_load, audio_enabled, scale, state_slot;
// Holds the fullscreen setting as it stood at the moment of opening, which the value left after
// the call cannot show once a temporary override has been undone.
int fullscreen_during_open;

GameOptionHost hooks(void)
{
    GameOptionHost h = {};
    h.fullscreen_on_load = &fullscreen_on_load;
    h.audio_enabled = &audio_enabled;
    h.scale = &scale;
    h.state_slot = &state_slot;
    h.game_open = [](const char *path, int no_resume) {
        fullscreen_during_open = fullscreen_on_load;
        calls.push_back(std::string("open ") + path + (no_resume ? " no-resume" : ""));
        // The open hook returns nothing; success is visible only through game_running, so this
        // flag is what lets the later steps go ahead or stops them.
        running = open_succeeds;
    };
    h.game_running = [] { return running ? 1 : 0; };
    h.state_load_file = [](const char *p) {
        calls.push_back(std::string("state-file ") + p);
        if (state_load_closes) running = false;
    };
    h.pause = [] { calls.push_back("pause"); };
    // The slot is read when the hook runs, so the recorded number shows that the option had been
    // stored before the load was asked for.
    h.load_selected_slot = [] { calls.push_back("load slot " + std::to_string(state_slot)); };
    h.post_close = [] { calls.push_back("close"); };
    h.show_browser = [] { calls.push_back("browser"); };
    h.path_too_long = [] { calls.push_back("too long"); };
    return h;
}

// Runs one command line from a known state. Everything is reset first because the variables
// outlive each call, and -9 can be neither fullscreen value, so it would show that no game was
// opened.
std::vector<std::string> apply(std::vector<const char *> args)
{
    calls.clear();
    running = false;
    fullscreen_on_load = 0;
    audio_enabled = 1;
    scale = 2;
    state_slot = 5;
    fullscreen_during_open = -9;
    // The parser takes argv as main gets it, with the program name first, so the rows can list
    // just the options.
    args.insert(args.begin(), "Vantrel.exe");
    CommandLineOptions o;
    command_line_parse_args((int)args.size(), args.data(), &o);
    GameOptionHost h = hooks();
    game_options_apply(&o, &h);
    return calls;
}
}  // namespace

TEST(GameOptions, Table)
{
    const std::string long_path(600, 'g');
    open_succeeds = true;
    state_load_closes = false;
    using V = std::vector<std::string>;
    // Slot 12 still suppresses the resume question but loads nothing, whereas slot 3 loads after
    // the opening. A state file leaves the resume question on, and the pause comes after the state
    // is loaded. With a path that is too long, -x does post a close, unlike -x without any path.
    struct {
        std::vector<const char *> args;
        V want;
    } rows[] = {
        {{}, V{"browser"}},
        {{"g.md"}, V{"open g.md"}},
        {{"-s", "12", "g.md"}, V{"open g.md no-resume"}},  // no resume question, no state
        {{"-s", "3", "g.md"}, V{"open g.md no-resume", "load slot 3"}},
        {{"-p", "--state-file", "a.vnstate", "g.md"}, V{"open g.md", "state-file a.vnstate", "pause"}},
        {{"-x"}, V{"browser"}},  // no game: nothing to close
        {{"-p", long_path.c_str()}, V{"too long", "browser"}},
        {{"-x", long_path.c_str()}, V{"too long", "close", "browser"}},
    };
    for (auto &r : rows) {
        EXPECT_EQ(apply(r.args), r.want) << (r.args.empty() ? "(none)" : r.args[0]);
    }
}

TEST(GameOptions, SettingsChangedByTheOptions)
{
    open_succeeds = true;
    state_load_closes = false;
    // An unacceptable scale leaves the setting alone: 11 keeps the 2 from the reset, while 3 is
    // taken.
    apply({"--scale", "11", "g.md"});
    EXPECT_EQ(scale, 2);
    apply({"--scale", "3", "g.md"});
    EXPECT_EQ(scale, 3);
    apply({"--mute", "g.md"});
    EXPECT_EQ(audio_enabled, 0);
    apply({"-s", "3", "g.md"});
    EXPECT_EQ(state_slot, 3);
    // The fullscreen override holds for this opening only.
    apply({"-f", "-w", "g.md"});
    EXPECT_EQ(fullscreen_during_open, 0);
    apply({"-f", "g.md"});
    EXPECT_EQ(fullscreen_during_open, 1);
    // The opening saw 1, yet the stored setting is back to 0, so the override does not leak into
    // the user's settings.
    EXPECT_EQ(fullscreen_on_load, 0);
    apply({"g.md"});
    EXPECT_EQ(fullscreen_during_open, 0);
}

TEST(GameOptions, FailuresStopTheChainAndExitOnClose)
{
    open_succeeds = false;
    state_load_closes = false;
    // After a failed opening neither the slot nor the pause is tried. With -x the close is still
    // posted, and the browser is shown either way.
    EXPECT_EQ(apply({"-x", "-p", "-s", "1", "bad.md"}),
              (std::vector<std::string>{"open bad.md no-resume", "close", "browser"}));
    EXPECT_EQ(apply({"-p", "bad.md"}), (std::vector<std::string>{"open bad.md", "browser"}));

    // A state file that closes the game: no pause, no slot, back to the list.
    open_succeeds = true;
    // The opening succeeds but loading the state ends the game, so whether a game is running has
    // to be asked again after the load.
    state_load_closes = true;
    EXPECT_EQ(apply({"-x", "-p", "-s", "1", "--state-file", "broken.vnstate", "g.md"}),
              (std::vector<std::string>{"open g.md no-resume", "state-file broken.vnstate", "close", "browser"}));
}

}  // namespace game_options_test
