// Opening and closing games over a fake file system, message boxes and core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "base/file_layer.h"
#include "shell/frame_runner.h"
#include "shell/game_session.h"
#include "core/core.h"
#include "ops/archive_ops.h"
#include "ops/audio_output_ops.h"
#include "ops/battery_ops.h"
#include "ops/cheat_ops.h"
#include "ops/core_binding_ops.h"
#include "ops/core_frame_ops.h"
#include "ops/history_ops.h"
#include "ops/lib32x_ops.h"
#include "ops/netplay_ops.h"
#include "ops/notice_ops.h"
#include "ops/platform_ops.h"
#include "ops/recorder_ops.h"
#include "ops/rewind_ops.h"
#include "ops/runloop_ops.h"
#include "ops/settings_file_ops.h"
#include "ops/shell_ops.h"
#include "ops/state_slot_ops.h"
#include "ops/video_ops.h"
#include "ops/window_ops.h"
#include "settings/settings_file.h"

namespace {

// Opens and closes games through game_open and game_close while every outside effect goes to fake
// hooks. The GameOpen fixture points the global fake at its own record; the hooks answer from its
// fields and log what they were asked, so a test sets fields, opens a game and reads the records.
// GameOpenMedia builds on it with a second record for archives, discs, the Shift key and the 32X
// library. The helper tests call pure functions directly, and the disc scan tests use real
// temporary files. The last test replaces many of the hooks to check the order of set-up and
// close.
struct Fake {
    std::map<std::string, int> paths;  // 1 file, 2 folder
    std::map<std::string, uint32_t> history;
    std::vector<std::string> boxes;
    // Runs in step with boxes: entry i is the kind of box i.
    std::vector<int> box_kinds;
    std::vector<std::string> status, notices, log, deleted, written, loaded;
    std::vector<std::string> calls;  // set-up and close steps in order
    int answer = 0;                  // message box answer
    int load_ok = 1;
    int resume_exists = 0;
    int ask_answer = 0, ask_never_again = 0, asked = 0;
    // -1 means the slot hook was not called, as 0 could be a real slot.
    int slot_loaded = -1, slot_saved = -1, slot_deleted = -1;
    int slot_load_result = 1;
};
Fake *fake;

// Stands in for the settings' list of recent files; an empty string is a free entry. It outlives
// each test, so SetUp clears it.
char recent[SETTINGS_RECENT_FILES][512];

// The lookup is exact, so a path has to be spelled in the same case as the one a test put into
// paths. Anything not listed is missing.
int path_kind(const char *p)
{
    auto it = fake->paths.find(p);
    return it == fake->paths.end() ? 0 : it->second;
}
int message_box(const char *text, int kind)
{
    fake->boxes.push_back(text);
    fake->box_kinds.push_back(kind);
    // Only a yes/no box passes on the prepared answer; a plain warning gives 0.
    return kind == BOX_YES_NO ? fake->answer : 0;
}
// Matches the end of the name without regard to case. Neither .gz nor .7z is listed, so the tests
// for those show what game_open does when no console is named.
const char *system_name(const char *p)
{
    size_t n = std::strlen(p);
    static const char *known[] = {".md", ".bin", ".sms", ".gg", ".zip", ".32x", ".iso", ".cue"};
    for (const char *k : known) {
        size_t m = std::strlen(k);
        if (n >= m && !strcasecmp(p + n - m, k)) return "Mega Drive";
    }
    return nullptr;
}
uint32_t last_played(const char *p)
{
    // 0 stands for a game that was never played, so tests that want a history entry store a
    // nonzero time.
    auto it = fake->history.find(p);
    return it == fake->history.end() ? 0 : it->second;
}
void history_remove(const char *p)
{
    fake->history.erase(p);
    fake->calls.push_back("history_remove");
}
int load_game(const char *p)
{
    fake->loaded.push_back(p);
    return fake->load_ok;
}
void status(const char *t) { fake->status.push_back(t); }
void note(const char *t) { fake->notices.push_back(t); }
void log_line(const char *t) { fake->log.push_back(t); }
// Takes the path out of the fake file system as well, so path_kind() then reports the file as
// gone. The resume marker tests depend on this.
void delete_file(const char *p)
{
    fake->deleted.push_back(p);
    fake->paths.erase(p);
}
int write_file(const char *p, const void *, int)
{
    fake->written.push_back(p);
    fake->paths[p] = 1;
    return 1;
}
// Gives the same path whatever game is open. The marker the session writes beside it has
// ".resuming" added to this name.
int resume_path(char *out, int size)
{
    if (!fake->resume_exists) return 0;
    std::snprintf(out, (size_t)size, "%s", "States\\MegaDrive\\game\\game.vn10");
    return 1;
}
int slot_load(int s)
{
    fake->slot_loaded = s;
    return fake->slot_load_result;
}
int slot_save(int s)
{
    fake->slot_saved = s;
    return 1;
}
void slot_delete(int s) { fake->slot_deleted = s; }
// The "Do not ask again" tick travels through the pointer, the choice itself through the return
// value: 1 resumes, 0 starts fresh.
int ask_resume(int *never)
{
    fake->asked++;
    *never = fake->ask_never_again;
    return fake->ask_answer;
}
// Not a whole number, so the intro skip test also sees how the frame count is rounded.
double rate(void) { return 59.92; }
void settings_save(void) { fake->calls.push_back("settings_save"); }
void recent_changed(void) { fake->calls.push_back("recent_changed"); }
void refilter(void) { fake->calls.push_back("refilter"); }

class GameOpen : public ::testing::Test {
protected:
    Fake f;
    AppSettings saved_settings;
    void SetUp() override
    {
        fake = &f;
        // Has to run before the assignments below, which it would otherwise undo.
        shell_ops_reset_all();
        platform_ops.path_kind = path_kind;
        platform_ops.message_box = message_box;
        platform_ops.delete_file = delete_file;
        platform_ops.write_file = write_file;
        history_ops.system_name_of_file = system_name;
        history_ops.last_played = last_played;
        history_ops.remove = history_remove;
        history_ops.refilter_list = refilter;
        core_binding_ops.load_game = load_game;
        notice_ops.status_text = status;
        notice_ops.notify = note;
        notice_ops.log_line = log_line;
        state_slot_ops.resume_point_path = resume_path;
        state_slot_ops.load = slot_load;
        state_slot_ops.save = slot_save;
        state_slot_ops.remove = slot_delete;
        state_slot_ops.ask_resume = ask_resume;
        core_frame_ops.frame_rate = rate;
        settings_file_ops.save = settings_save;
        window_ops.recent_menu_rebuild = recent_changed;
        // The settings the session reads, and the machine's model.
        saved_settings = app_settings;
        app_settings.autosave = 1;
        // 0 asks the user, 1 resumes without asking, 2 starts fresh without asking.
        app_settings.resume_choice = 0;
        app_settings.skip_intro_choice = 0;
        console_model = MODEL_MEGA_DRIVE;
        runloop_intro_skip_frames = -1;  // stays -1 while no intro skip is set
        std::memset(recent, 0, sizeof recent);
        game_recent_files = recent;
        game_recent_count = SETTINGS_RECENT_FILES;
        game_open_no_resume = 0;
        // A game left running by an earlier test is closed with this test's hooks in place. That
        // close writes log and status lines, which is why the records are emptied right after it.
        if (game_running) game_close();
        f.boxes.clear();
        f.log.clear();
        f.status.clear();
    }
    void TearDown() override
    {
        // Close while the hooks still point at this fixture's record. After the reset no hook
        // refers to the record, which dies with the fixture.
        if (game_running) game_close();
        shell_ops_reset_all();
        game_recent_files = nullptr;
        app_settings = saved_settings;
        console_model = MODEL_MEGA_DRIVE;
        runloop_intro_skip_frames = 0;
    }
};

TEST_F(GameOpen, MissingFileMessagesDependOnRecentFilesAndHistory)
{
    struct Case {
        bool in_recent, in_history;
        const char *text;
    } cases[] = {
        {false, false, "Could not find:\n\nC:\\g\\x.md"},
        {true, true, "Could not find:\n\nC:\\g\\x.md\n\nRemove it from the recent files and the recently played list?"},
        {true, false, "Could not find:\n\nC:\\g\\x.md\n\nRemove it from the recent files?"},
        {false, true, "Could not find:\n\nC:\\g\\x.md\n\nRemove it from the recently played list?"},
    };
    // The answer stays 0 in all four rows, so only the wording and the kind of box are checked
    // here. A file that is in neither list has nothing to remove and gets a plain warning.
    for (const Case &c : cases) {
        f.boxes.clear();
        f.box_kinds.clear();
        f.history.clear();
        std::memset(recent, 0, sizeof recent);
        if (c.in_recent) std::strcpy(recent[0], "c:\\G\\X.MD");  // case does not matter
        // The value only has to be nonzero to count as played.
        if (c.in_history) f.history["C:\\g\\x.md"] = 5;
        EXPECT_EQ(game_open("C:\\g\\x.md"), 0);
        ASSERT_EQ(f.boxes.size(), 1u);
        EXPECT_EQ(f.boxes[0], c.text);
        EXPECT_EQ(f.box_kinds[0], c.in_recent || c.in_history ? BOX_YES_NO : BOX_WARNING);
        EXPECT_TRUE(f.loaded.empty());
    }
}

TEST_F(GameOpen, YesRemovesEveryRecentCopyAndTheHistoryEntry)
{
    std::strcpy(recent[0], "a.md");
    std::strcpy(recent[1], "C:\\g\\x.md");
    std::strcpy(recent[2], "b.md");
    // The same path in another case counts as a second copy.
    std::strcpy(recent[3], "c:\\g\\X.md");
    std::strcpy(recent[4], "c.md");
    f.history["C:\\g\\x.md"] = 1;
    f.answer = 1;
    EXPECT_EQ(game_open("C:\\g\\x.md"), 0);
    EXPECT_STREQ(recent[0], "a.md");
    // Both copies go and the rest close up: a, X, b, X, c becomes a, b, c, with the freed entries
    // at the end empty.
    EXPECT_STREQ(recent[1], "b.md");
    EXPECT_STREQ(recent[2], "c.md");
    EXPECT_STREQ(recent[3], "");
    EXPECT_STREQ(recent[4], "");
    EXPECT_EQ(f.history.count("C:\\g\\x.md"), 0u);
    // Two recent copies were removed, yet each follow-up step runs once, and the settings are
    // saved only after the lists have changed.
    std::vector<std::string> want = {"history_remove", "recent_changed", "settings_save", "refilter"};
    EXPECT_EQ(f.calls, want);
}

TEST_F(GameOpen, NoLeavesTheListsAlone)
{
    std::strcpy(recent[0], "C:\\g\\x.md");
    f.answer = 0;
    EXPECT_EQ(game_open("C:\\g\\x.md"), 0);
    EXPECT_STREQ(recent[0], "C:\\g\\x.md");
    EXPECT_TRUE(f.calls.empty());
}

TEST_F(GameOpen, AFolderIsAMissingFile)
{
    f.paths["C:\\games"] = 2;
    // path_kind() answers 2 here, and game_open accepts only something that is a file.
    EXPECT_EQ(game_open("C:\\games"), 0);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0], "Could not find:\n\nC:\\games");
}

TEST_F(GameOpen, FileTypes)
{
    struct Case {
        const char *path;
        int opens;
    } cases[] = {
        {"C:\\g\\notes.txt", 0},  // no console: nothing at all
        {"C:\\g\\noext", 0},     {"C:\\g\\sonic.md.gz", 1}, {"C:\\g\\SONIC.GZ", 1}, {"C:\\g\\sonic.md", 1},
    };
    for (const Case &c : cases) {
        // The path exists in every row, so a refusal comes from the file type and not from a
        // missing file.
        f.paths[c.path] = 1;
        f.boxes.clear();
        f.loaded.clear();
        EXPECT_EQ(game_open(c.path), c.opens) << c.path;
        // An unknown type is refused silently, and so the box count cannot tell the two outcomes
        // apart; the return value and the load count do.
        EXPECT_TRUE(f.boxes.empty()) << c.path;
        EXPECT_EQ(f.loaded.size(), (size_t)c.opens) << c.path;
        // Without this the next row would begin by closing this row's game.
        if (game_running) game_close();
    }
}

TEST_F(GameOpen, AnArchiveNamingNoConsoleIsReportedUnreadable)
{
    // The console table names no console for a .7z without its reader, nor for a damaged zip.
    history_ops.system_name_of_file = [](const char *) -> const char * { return nullptr; };
    // The second name is in capitals, so the archive check must ignore case.
    for (const char *path : {"C:\\g\\game.7z", "C:\\g\\DAMAGED.ZIP"}) {
        f.paths[path] = 1;
        f.boxes.clear();
        f.status.clear();
        EXPECT_EQ(game_open(path), 0) << path;
        ASSERT_EQ(f.boxes.size(), 1u) << path;
        // A file that is plainly an archive gets a message, unlike the silent refusal of other
        // files without a console.
        EXPECT_EQ(f.boxes[0], std::string("Could not read the archive:\n\n") + path);
        EXPECT_TRUE(f.loaded.empty()) << path;
        EXPECT_FALSE(f.status.empty()) << path;
    }
}

TEST_F(GameOpen, EmptyPathDoesNothing)
{
    EXPECT_EQ(game_open(""), 0);
    EXPECT_EQ(game_open(nullptr), 0);
    EXPECT_TRUE(f.boxes.empty());
}

TEST_F(GameOpen, FailedLoadShowsTheLoadMessageAndLoadingFailed)
{
    f.paths["C:\\g\\bad.md"] = 1;
    f.load_ok = 0;
    EXPECT_EQ(game_open("C:\\g\\bad.md"), 0);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0],
              "Could not load:\n\nC:\\g\\bad.md\n\nThe file may be missing, unreadable, or not a supported game file.");
    ASSERT_FALSE(f.status.empty());
    EXPECT_EQ(f.status.back(), "Loading failed");
    EXPECT_EQ(game_running, 0);

    // The loader's own reason takes the place of the general one.
    core_binding_ops.load_error = [] { return "The archive is damaged: its contents do not check out."; };
    f.boxes.clear();
    // The file is the same and still fails; only load_error has changed, and its text replaces the
    // last paragraph of the box.
    EXPECT_EQ(game_open("C:\\g\\bad.md"), 0);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0], "Could not load:\n\nC:\\g\\bad.md\n\nThe archive is damaged: its contents do not check out.");
}

// A game cut to the ROM buffer runs, and the user is told.
TEST_F(GameOpen, AGameCutToTheRomBufferIsTold)
{
    f.paths["C:\\g\\big.md"] = 1;
    core_binding_ops.load_warning = [] { return "only its first 96 MB were loaded"; };
    EXPECT_EQ(game_open("C:\\g\\big.md"), 1);
    EXPECT_TRUE(f.boxes.empty());
    // Searched for rather than expected last, as opening may add notices of its own.
    EXPECT_NE(std::find(f.notices.begin(), f.notices.end(), "only its first 96 MB were loaded"), f.notices.end());
    game_close();
}

TEST_F(GameOpen, A32xCartridgeIsHandedToTheLibraryWhichIsAbsent)
{
    // No 32X library hook is set in this fixture, so after the reset the library counts as absent
    // and the open must fail with that reason.
    f.paths["C:\\g\\knuckles.32x"] = 1;
    EXPECT_EQ(game_open("C:\\g\\knuckles.32x"), 0);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0], "Could not start this 32X game.\n\nThe 32X core library is not available.");
    EXPECT_EQ(f.status.back(), "Loading failed");
    EXPECT_EQ(game_running, 0);
}

TEST_F(GameOpen, ADroppedCheatFileJoinsTheRunningGamesList)
{
    // Static so that the lambdas below, which cannot capture, can reach them. They keep their
    // contents between runs of the test, hence the clear.
    static int imported;
    static std::vector<std::string> saved;
    saved.clear();
    cheat_ops.import_file = [](const char *) { return imported; };
    cheat_ops.save = [](const char *stem) { saved.push_back(stem); };
    notice_ops.status_message = status;
    // 0 means the path is no cheat file and was not handled. A .cht path returns 1 even when it
    // cannot be used, as the next call shows with no game open.
    EXPECT_EQ(0, game_drop_cheat_file("C:\\g\\Sonic.md"));
    EXPECT_EQ(1, game_drop_cheat_file("C:\\c\\codes.CHT"));
    EXPECT_EQ(f.status.back(), "Open a game first, then drop the file on it");
    f.paths["C:\\g\\Sonic.md"] = 1;
    ASSERT_EQ(game_open("C:\\g\\Sonic.md"), 1);
    struct {
        int imported;
        const char *notice;
        // A running total over the rows: the list is saved only when something was added, so it
        // stays 0 for -1 and 0 cheats, then goes to 1 and 2.
        size_t saves;
    } cases[] = {{-1, "Could not read that cheat file", 0},
                 {0, "No cheats found in that file", 0},
                 {1, "1 cheat added", 1},
                 {3, "3 cheats added", 2}};
    for (const auto &c : cases) {
        imported = c.imported;
        EXPECT_EQ(1, game_drop_cheat_file("C:\\c\\codes.cht"));
        EXPECT_EQ(f.notices.back(), c.notice);
        EXPECT_EQ(c.saves, saved.size());
    }
    // The list is saved under the game's name without folder or extension.
    EXPECT_EQ("Sonic", saved.back());
}

TEST_F(GameOpen, SessionAndStatusAfterOpen)
{
    f.paths["C:\\g\\Sonic The Hedgehog (USA).md"] = 1;
    ASSERT_EQ(game_open("C:\\g\\Sonic The Hedgehog (USA).md"), 1);
    EXPECT_EQ(game_running, 1);
    EXPECT_EQ(game_paused, 0);
    EXPECT_STREQ(game_path(), "C:\\g\\Sonic The Hedgehog (USA).md");
    EXPECT_STREQ(game_name(), "Sonic The Hedgehog (USA)");
    EXPECT_STREQ(game_console_folder(), "MegaDrive");
    EXPECT_EQ(f.status.back(), "Running Sonic The Hedgehog (USA)");
    game_close();
    EXPECT_EQ(game_running, 0);
    // Closing empties the path and the console folder as well as clearing game_running.
    EXPECT_STREQ(game_path(), "");
    EXPECT_STREQ(game_console_folder(), "");
    EXPECT_EQ(f.status.back(), "Open a game to start, or drop one on this window");
    EXPECT_EQ(f.log.back(), "Game closed: Sonic The Hedgehog (USA)");
}

TEST_F(GameOpen, OpeningAnotherGameClosesTheRunningOne)
{
    f.paths["a.md"] = 1;
    f.paths["b.md"] = 1;
    ASSERT_EQ(game_open("a.md"), 1);
    ASSERT_EQ(game_open("b.md"), 1);
    int closed = 0;
    // Counts the close lines for a; exactly one shows that opening b closed it, and closed it
    // once.
    for (auto &l : f.log) closed += l == "Game closed: a";
    EXPECT_EQ(closed, 1);
    EXPECT_STREQ(game_name(), "b");
}

// ---- Resume point -----------------------------------------------------------------

// A marker left by a run that ended right after resuming: that start passes the point
// over, and neither it nor the close touches the file; the start after asks again.
TEST_F(GameOpen, ResumeMarkerLeftFromAnEarlierRunKeepsThePointForTheNextStart)
{
    f.paths["g.md"] = 1;
    f.resume_exists = 1;
    // Only the marker of the earlier run is put in place. The session finds it by the resume path
    // with ".resuming" added.
    f.paths["States\\MegaDrive\\game\\game.vn10.resuming"] = 1;
    ASSERT_EQ(game_open("g.md"), 1);
    EXPECT_EQ(f.asked, 0);
    EXPECT_EQ(f.slot_loaded, -1);
    // The marker is removed during this open. Left in place, it would block the resume point at
    // every later start.
    EXPECT_EQ(path_kind("States\\MegaDrive\\game\\game.vn10.resuming"), 0);
    ASSERT_EQ(f.notices.size(), 1u);
    EXPECT_EQ(f.notices[0], "The resume point was not loaded (the program ended right after loading it last time); "
                            "it is kept for the next start");
    game_close();
    // Both the delete and the save are ruled out: either one would destroy the point the notice
    // promised to keep.
    EXPECT_EQ(f.slot_deleted, -1);
    EXPECT_EQ(f.slot_saved, -1);
    ASSERT_EQ(game_open("g.md"), 1);
    // With the marker gone, the second open offers the point as usual.
    EXPECT_EQ(f.asked, 1);
}

// Resume was chosen but the point was refused: the file stays for a later try.
TEST_F(GameOpen, ARefusedResumePointIsNotSavedOver)
{
    f.paths["g.md"] = 1;
    f.resume_exists = 1;
    app_settings.resume_choice = 1;
    // The load is tried but refused, as with a state that does not fit.
    f.slot_load_result = 0;
    ASSERT_EQ(game_open("g.md"), 1);
    EXPECT_EQ(f.slot_loaded, 10);
    ASSERT_FALSE(f.notices.empty());
    EXPECT_EQ(f.notices.back(), "The resume point could not be loaded; it is kept (this session is not saved over it)");
    game_close();
    // Normally a close saves into slot 10. After a refused load it must not, or the kept point
    // would be lost.
    EXPECT_EQ(f.slot_saved, -1);
    EXPECT_EQ(f.slot_deleted, -1);
    f.slot_load_result = 1;
    ASSERT_EQ(game_open("g.md"), 1);
    game_close();
    // Once a load works, saving at close is back, so the block holds for the refused session only.
    EXPECT_EQ(f.slot_saved, 10);
}

// The states of a same-named other ROM: this game's saves are named apart, and the
// user is told after the open's own status text.
TEST_F(GameOpen, SavesNamedApartAreToldAfterTheRunningText)
{
    static int forgotten;
    // A static keeps its value when the test is repeated in one process, so it is set to 0 here.
    forgotten = 0;
    // Returning 1 says that the text in notice is to be shown to the user.
    state_slot_ops.save_name_choose = [](char *notice, int size) {
        std::snprintf(notice, (size_t)size, "%s", "apart");
        return 1;
    };
    state_slot_ops.save_name_forget = [] { forgotten++; };
    f.paths["g.md"] = 1;
    ASSERT_EQ(game_open("g.md"), 1);
    ASSERT_FALSE(f.notices.empty());
    EXPECT_EQ(f.notices.back(), "apart");
    ASSERT_FALSE(f.status.empty());
    EXPECT_EQ(f.status.back(), "Running g");
    game_close();
    // The chosen save name belongs to one session and is dropped once, at its close.
    EXPECT_EQ(forgotten, 1);
}

TEST_F(GameOpen, ResumeChoices)
{
    struct Case {
        int setting, ask_answer, never_again;
        // What each row should give: whether the user was asked, whether slot 10 was loaded, and
        // the setting afterwards, where -1 means unchanged.
        int asked, loaded, stored;
    } cases[] = {
        {1, 0, 0, 0, 1, -1},  // always resume
        {2, 1, 0, 0, 0, -1},  // always fresh
        {0, 1, 0, 1, 1, -1},  // ask: Resume
        {0, 0, 0, 1, 0, -1},  // ask: Start Fresh
        {0, 1, 1, 1, 1, 1},   // ticked "Do not ask again"
        {0, 0, 1, 1, 0, 2},
    };
    for (const Case &c : cases) {
        f.resume_exists = 1;
        // Set anew for each row, because a ticked box writes the answer into this setting: row
        // five leaves 1 and row six leaves 2.
        app_settings.resume_choice = c.setting;
        f.ask_answer = c.ask_answer;
        f.ask_never_again = c.never_again;
        f.asked = 0;
        f.slot_loaded = -1;
        f.written.clear();
        f.paths["g.md"] = 1;
        ASSERT_EQ(game_open("g.md"), 1);
        EXPECT_EQ(f.asked, c.asked) << c.setting;
        EXPECT_EQ(f.slot_loaded, c.loaded ? 10 : -1);
        EXPECT_EQ(app_settings.resume_choice, c.stored < 0 ? c.setting : c.stored);  // -1: left as it was
        // The marker is the one file written, and only when a point is loaded. A fresh start has
        // nothing to guard against.
        EXPECT_EQ(f.written.size(), (size_t)c.loaded);
        EXPECT_EQ(resume_marker_path[0] != 0, c.loaded != 0);
        game_close();
        // A normal close ends the danger the marker stands for, so its path is cleared even though
        // few or no frames have run.
        EXPECT_EQ(resume_marker_path[0], 0);
    }
}

TEST_F(GameOpen, ResumeMarkerGoesAfter120Frames)
{
    f.resume_exists = 1;
    app_settings.resume_choice = 1;
    f.paths["g.md"] = 1;
    ASSERT_EQ(game_open("g.md"), 1);
    std::string marker = "States\\MegaDrive\\game\\game.vn10.resuming";
    EXPECT_EQ(path_kind(marker.c_str()), 1);
    // After 119 frames the marker must still be there, so that a program ending early finds it at
    // the next start. The 120th call removes the file and clears the path.
    for (int i = 0; i < 119; i++) game_session_frame_done();
    EXPECT_EQ(path_kind(marker.c_str()), 1);
    game_session_frame_done();
    EXPECT_EQ(path_kind(marker.c_str()), 0);
    EXPECT_EQ(resume_marker_path[0], 0);
}

TEST_F(GameOpen, NoResumeOrIntroSkipWithAStateSlotOnTheCommandLine)
{
    f.resume_exists = 1;
    app_settings.resume_choice = 1;
    app_settings.skip_intro_choice = 1;
    f.paths["g.md"] = 1;
    // Set by hand, as the command line would do it, and put back to 0 after the open because it is
    // a global that affects later opens.
    game_open_no_resume = 1;
    ASSERT_EQ(game_open("g.md"), 1);
    game_open_no_resume = 0;
    EXPECT_EQ(f.slot_loaded, -1);
    // Still the -1 from SetUp, so the open did not write to it at all, not even a 0.
    EXPECT_EQ(runloop_intro_skip_frames, -1);
}

TEST_F(GameOpen, IntroSkipFramesAndItsNotice)
{
    f.paths["g.md"] = 1;
    app_settings.skip_intro_choice = 7;  // (7 - 1) mod 6 = 0: five seconds
    ASSERT_EQ(game_open("g.md"), 1);
    // 5 * 59.92 is 299.6, which the cast cuts to 299 frames.
    EXPECT_EQ(runloop_intro_skip_frames, (int)(5 * 59.92));
    ASSERT_FALSE(f.notices.empty());
    EXPECT_EQ(f.notices.back(), "Skipping the intro (press a button to stop)");
}

TEST_F(GameOpen, ClosingSavesTheResumePointOrDeletesItWhenDiscarded)
{
    f.paths["g.md"] = 1;
    ASSERT_EQ(game_open("g.md"), 1);
    game_close();
    EXPECT_EQ(f.slot_saved, 10);
    // Reset so that a save by the second close can be told from the first one's.
    f.slot_saved = -1;
    ASSERT_EQ(game_open("g.md"), 1);
    resume_point_discard = 1;
    game_close();
    EXPECT_EQ(f.slot_saved, -1);
    EXPECT_EQ(f.slot_deleted, 10);
    // The request counts for one close only; left set, it would delete the next game's resume
    // point too.
    EXPECT_EQ(resume_point_discard, 0);
}

// ---- Pure helpers -----------------------------------------------------------------

TEST(GameSessionHelpers, IntroSkipSeconds)
{
    // The choices go round in sixes of five seconds: ((n - 1) mod 6 + 1) * 5. So 6 gives 30, 7
    // starts again at 5, and 12 gives 30. Zero and below mean no skip.
    int want[][2] = {{-1, 0}, {0, 0}, {1, 5}, {2, 10}, {6, 30}, {7, 5}, {12, 30}, {13, 5}};
    for (auto &w : want) EXPECT_EQ(game_intro_skip_seconds(w[0]), w[1]) << w[0];
}

TEST(GameSessionHelpers, StemCutAtACharacterBoundary)
{
    char out[GAME_STEM_MAX];
    // Only the last dot of the file name ends the stem; the dot in the folder "a.b" and the one in
    // "game.name" do not.
    game_stem_from_path("C:\\a.b\\game.name.md", out);
    EXPECT_STREQ(out, "game.name");
    game_stem_from_path("dir/noext", out);
    EXPECT_STREQ(out, "noext");
    // 126 ASCII bytes then a 3-byte character: byte 127 would split it.
    std::string name(126, 'a');
    // These three bytes take positions 126 to 128. A stem of 127 bytes would keep only the first
    // of them, so the cut moves back to 126.
    name += "\xE2\x82\xAC";
    name += "tail.md";
    game_stem_from_path(name.c_str(), out);
    EXPECT_EQ(std::strlen(out), 126u);
    // With single-byte characters the full 127 bytes are kept and only the "c" behind them is
    // dropped.
    std::string exact(127, 'b');
    game_stem_from_path((exact + "c.md").c_str(), out);
    EXPECT_EQ(std::string(out), exact);
}

TEST(GameSessionHelpers, ConsoleFolders)
{
    struct Case {
        uint8_t model;
        // These inputs matter when one model has several folders. Model 0x84 is MegaDrive with no
        // disc and boot 0x40, but MegaCD with a disc or with boot 0; model 0x80 moves to 32X when
        // lib32x is 1.
        int disc, boot, lib32x;
        const char *folder;
    } cases[] = {
        {0x84, 0, 0x40, 0, "MegaDrive"}, {0x84, 1, 0x40, 0, "MegaCD"},    {0x84, 0, 0, 0, "MegaCD"},
        {0x80, 0, 0, 1, "32X"},          {0x82, 0, 0, 0, "Pico"},         {0x80, 0, 0, 0, "MegaDrive"},
        {0x81, 0, 0, 0, "Other"},        {0x40, 0, 0, 0, "GameGear"},     {0x41, 0, 0, 0, "GameGear"},
        {0x20, 0, 0, 0, "MasterSystem"}, {0x21, 0, 0, 0, "MasterSystem"}, {0x10, 0, 0, 0, "MasterSystem"},
        {0x01, 0, 0, 0, "SG1000"},       {0x03, 0, 0, 0, "SG1000"},       {0x00, 0, 0, 0, "Other"},
        {0x30, 0, 0, 0, "Other"},
    };
    // The model is cast for the failure text because a uint8_t would be printed as a character.
    for (const Case &c : cases)
        EXPECT_STREQ(game_console_folder_for(c.model, c.disc, c.boot, c.lib32x), c.folder) << (int)c.model;
}

TEST(GameSessionHelpers, DiscImageNames)
{
    EXPECT_TRUE(is_disc_image_name("a.CUE"));
    EXPECT_TRUE(is_disc_image_name("x/y.chd"));
    EXPECT_TRUE(is_disc_image_name("b.iso"));
    EXPECT_FALSE(is_disc_image_name("c.bin"));
    // The extension needs its dot, so a file simply called "cue" is no disc image.
    EXPECT_FALSE(is_disc_image_name("cue"));
}

// ---- Region order -------------------------------------------------------------------

TEST(RegionOrder, HeaderRegionsAndOrders)
{
    struct Case {
        const char *header;
        int order;
        // The region the core picked on its own. The order is applied only when that pick agrees
        // with the header.
        uint8_t current;
        // The expected return value: 1 when the order was applied, even if the region comes out
        // the same, as in the first row; 0 when everything was left alone.
        int changed;
        uint8_t region, pal;
    } cases[] = {
        {"JUE ", 0, 0x80, 1, 0x80, 0},                                       // USA first
        {"JUE ", 2, 0x80, 1, 0xC0, 1},                                       // EUR first
        {"JUE ", 4, 0x80, 1, 0x00, 0},                                       // JPN first
        {"JE  ", 0, 0x00, 1, 0xC0, 1},                                       // USA missing: Europe next
        {"JE  ", 5, 0x00, 1, 0x00, 0},       {"JUE ", 0, 0xC0, 0, 0xC0, 1},  // the core chose otherwise: left alone
        {"EUR ", 4, 0xC0, 1, 0xC0, 1},                                       // one region: the order cannot move it
        {"EUR ", 0, 0x80, 0, 0x80, 0},                                       // the core did not take Europe
        {"USA", 2, 0x80, 1, 0x80, 0},        {"jap ", 0, 0x00, 1, 0x00, 0},
        {"F   ", 2, 0x80, 1, 0xC0, 1},  // hex F: Japan, USA and Europe
        {"5   ", 3, 0x80, 1, 0x00, 0},  // hex 5: Japan and USA; EUR->JPN->USA picks Japan
        {"8   ", 0, 0xC0, 1, 0xC0, 1},       {"    ", 0, 0x80, 0, 0x80, 0},  // no region at all
        {"\x04\x01  ", 2, 0x80, 1, 0x80, 0},                                 // raw bytes: USA and Japan; no Europe
        {"UE  ", 7, 0x80, 0, 0x80, 0},                                       // order out of range
    };
    for (const Case &c : cases) {
        // Builds a consistent starting point from the region: bit 0x40 set, as in 0xC0, means PAL
        // and 53203424 Hz; 0x80 and 0x00 mean no PAL and 53693175 Hz.
        RegionChoice r = {c.current, (uint8_t)(c.current & 0x40 ? 1 : 0), c.current & 0x40 ? 53203424u : 53693175u};
        EXPECT_EQ(region_order_choose(c.header, c.order, &r), c.changed) << c.header << " order " << c.order;
        EXPECT_EQ(r.region_bits, c.region) << c.header << " order " << c.order;
        EXPECT_EQ(r.pal_mode, c.pal) << c.header;
        // The clock has to change together with the PAL flag; one without the other would run the
        // machine at the wrong speed.
        EXPECT_EQ(r.clock_hz, c.pal ? 53203424u : 53693175u) << c.header;
    }
}

// ---- The 32X disc check ---------------------------------------------------------------

TEST(Disc32xScan, FindsBothWordsAcrossAChunkBorder)
{
    const char *path = "disc32x_scan_test.bin";
    // One chunk of 1048576 bytes and a little more, so that the scan needs a second read.
    std::vector<uint8_t> data(1048576 + 4096, 0);
    // "SEGA 32X" straddles the first chunk's end.
    std::memcpy(&data[1048576 - 4], "SEGA 32X", 8);
    // The second word lies well inside the first chunk, so the two flags are found in different
    // places and must be kept from one read to the next.
    std::memcpy(&data[100], "MARS", 4);
    FILE *w = std::fopen(path, "wb");
    ASSERT_NE(w, nullptr);
    std::fwrite(data.data(), 1, data.size(), w);
    std::fclose(w);
    FILE *r = std::fopen(path, "rb");
    Disc32xScan s;
    EXPECT_EQ(disc32x_scan(r, &s), 1);
    EXPECT_EQ(s.mars, 1);
    EXPECT_EQ(s.sega32x, 1);
    std::fclose(r);
    std::remove(path);
}

TEST(Disc32xScan, MarsAloneOrATinyFileIsNoMatch)
{
    const char *path = "disc32x_scan_small.bin";
    struct Case {
        const char *bytes;
        // Given separately because the files hold just these bytes, without the string's closing
        // zero.
        size_t size;
    } cases[] = {{"MARS", 4}, {"SEGA 32", 7}, {"MARS....", 8}, {"xxMARSxxSEGA 32Xx", 17}};
    // Only the last row holds both words. The first two are even shorter than the eight bytes of
    // "SEGA 32X".
    int want[] = {0, 0, 0, 1};
    for (int i = 0; i < 4; i++) {
        // Opening with "wb" empties the file, so nothing of the row before remains.
        FILE *w = std::fopen(path, "wb");
        std::fwrite(cases[i].bytes, 1, cases[i].size, w);
        std::fclose(w);
        FILE *r = std::fopen(path, "rb");
        Disc32xScan s;
        EXPECT_EQ(disc32x_scan(r, &s), want[i]) << i;
        std::fclose(r);
    }
    std::remove(path);
}

}  // namespace

// ---- Archives, drive discs, Mega CD and the 32X -------------------------------------

namespace {

// Answers and records for the hooks that only GameOpenMedia installs. The defaults describe a
// readable, empty archive list, no disc, no Shift and no file named by a sheet.
struct Extra {
    ArchiveListing list = {};
    int listable = 1;
    int pick_ok = 0, picks = 0;
    int unpack_kind = UNPACK_AS_IS;
    int drive_ok = 0;
    int disc = 0, shift = 0, header32x = 0;
    // Null makes cue_first() report that the sheet names no file.
    const char *cue_file = nullptr;
    std::vector<std::string> lib32x_paths;
};
Extra *x;

int list_archive(const char *, ArchiveListing *out)
{
    *out = x->list;
    return x->listable;
}
int pick(const char *, char *name, int size)
{
    // Counted before the check, so a picker the user cancels is recorded as shown.
    x->picks++;
    if (!x->pick_ok) return 0;
    std::snprintf(name, (size_t)size, "%s", "b.md");
    return 1;
}
// Hands the path back unchanged whatever the result, so an UNPACK_FAILED case differs only in its
// return value.
int unpack_game(const char *path, char *out, int size)
{
    std::snprintf(out, (size_t)size, "%s", path);
    return x->unpack_kind;
}
int drive_ok(const char *) { return x->drive_ok; }
int disc_loaded(void) { return x->disc; }
int shift(void) { return x->shift; }
int header32x(void) { return x->header32x; }
int cue_first(const char *, char *out, int size)
{
    if (!x->cue_file) return 0;
    std::snprintf(out, (size_t)size, "%s", x->cue_file);
    return 1;
}
// Stands for a library that is not there: it notes the path, fills in the reason and fails every
// time.
int lib32x(const char *path, char *error, int size)
{
    x->lib32x_paths.push_back(path);
    std::snprintf(error, (size_t)size, "%s", "The 32X core library is not available.");
    return 0;
}

class GameOpenMedia : public GameOpen {
protected:
    Extra e;
    void SetUp() override
    {
        // The base comes first because it resets every hook; run later, it would remove the ones
        // set below.
        GameOpen::SetUp();
        x = &e;
        archive_ops.list = list_archive;
        archive_ops.pick_game = pick;
        archive_ops.unpack_game = unpack_game;
        archive_ops.drive_path_available = drive_ok;
        core_binding_ops.disc_loaded = disc_loaded;
        platform_ops.shift_held = shift;
        core_binding_ops.is_32x_header = header32x;
        archive_ops.cue_first_file = cue_first;
        lib32x_ops.load_game = lib32x;
        factory_reset_pending = 1;  // the disc lists change; no settings file is written
        app_settings.disc32x_count = 0;
        app_settings.disc_plain_count = 0;
    }
    void TearDown() override
    {
        factory_reset_pending = 0;
        // The disc lists are global settings, so they are emptied here and do not carry over into
        // the next test.
        app_settings.disc32x_count = 0;
        app_settings.disc_plain_count = 0;
        GameOpen::TearDown();
    }
};

TEST_F(GameOpenMedia, ArchivePickerOpensOnlyForSeveralGamesWithoutADisc)
{
    f.paths["C:\\g\\set.zip"] = 1;
    struct Case {
        int games, has_disc, pick_ok;
        int picks, opens;
        const char *log;
    } cases[] = {
        {2, 0, 0, 1, 0, "Archive: 2 games, none picked"},
        {2, 0, 1, 1, 1, "Archive: 2 games, picked 'b.md'"},
        {2, 1, 0, 0, 1, nullptr},  // a disc image name is in it
        {1, 0, 0, 0, 1, nullptr},
        {512, 0, 1, 1, 1, "Archive: 512 games, picked 'b.md'"},
    };
    for (const Case &c : cases) {
        // The listing alone decides about the picker: two or more games and no disc image. A
        // single game or a disc opens directly.
        e.list = ArchiveListing{c.games, c.has_disc, ""};
        e.pick_ok = c.pick_ok;
        e.picks = 0;
        f.log.clear();
        f.loaded.clear();
        EXPECT_EQ(game_open("C:\\g\\set.zip"), c.opens) << c.games << " " << c.has_disc;
        EXPECT_EQ(e.picks, c.picks);
        EXPECT_EQ(f.loaded.size(), (size_t)c.opens);
        if (c.log) {
            ASSERT_FALSE(f.log.empty());
            // The archive line must come first in the log, before anything the load itself writes.
            EXPECT_EQ(f.log[0], c.log);
        }
        // Holds the archive only when a game was picked from it. The third row checks that the
        // second row's pick does not linger.
        EXPECT_STREQ(archive_pick_path, c.pick_ok && c.picks ? "C:\\g\\set.zip" : "");
        if (game_running) game_close();
    }
}

TEST_F(GameOpenMedia, UnreadableArchive)
{
    f.paths["C:\\g\\bad.zip"] = 1;
    e.unpack_kind = UNPACK_FAILED;
    // The list is empty here, so no picker is involved; the failure comes from unpacking, before
    // the core is asked to load.
    EXPECT_EQ(game_open("C:\\g\\bad.zip"), 0);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0], "Could not read the archive:\n\nC:\\g\\bad.zip");
    EXPECT_EQ(f.status.back(), "Loading failed");
    EXPECT_TRUE(f.loaded.empty());
}

TEST_F(GameOpenMedia, DriveDiscThatIsNoLongerInADrive)
{
    // A "disc:" path is not looked up in the fake file system; the drive hook decides, and it says
    // no. The box shows the name without the prefix.
    EXPECT_EQ(game_open("disc:\\SONIC CD.cue"), 0);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0],
              "This disc was not found in an optical drive:\n\nSONIC CD.cue\n\nInsert it and try File > Open Disc from "
              "Drive...");
}

TEST_F(GameOpenMedia, ShiftTakesADiscOffThe32xListAndTheNextOpenStartsItPlainly)
{
    const char *disc = "C:\\cd\\game.iso";
    f.paths[disc] = 1;
    // The fake load does not set a model, so the test sets the one a real disc load would leave.
    console_model = MODEL_MEGA_CD;
    e.disc = 1;
    disc32x_list_add(disc);
    e.shift = 1;
    ASSERT_EQ(game_open(disc), 1);
    // Shift moves the disc from one list to the other; leaving it on both would make the next open
    // ambiguous.
    EXPECT_FALSE(disc32x_list_contains(disc));
    EXPECT_TRUE(disc_plain_list_contains(disc));
    ASSERT_FALSE(f.notices.empty());
    EXPECT_EQ(f.notices[0], "This disc is no longer started with the 32X");
    EXPECT_TRUE(e.lib32x_paths.empty());
    game_close();
    // Without Shift the plain list decides: no check, no library.
    e.shift = 0;
    // The header now asks for the 32X, which would send the disc to the library if the plain list
    // were not consulted first.
    e.header32x = 1;
    f.log.clear();
    ASSERT_EQ(game_open(disc), 1);
    EXPECT_TRUE(e.lib32x_paths.empty());
    for (auto &l : f.log) EXPECT_EQ(l.find("Mega CD + 32X"), std::string::npos) << l;
}

TEST_F(GameOpenMedia, ADiscThatNeedsThe32xGoesToTheAbsentLibrary)
{
    const char *disc = "C:\\cd\\mars.iso";
    f.paths[disc] = 1;
    console_model = MODEL_MEGA_CD;
    e.disc = 1;
    e.header32x = 1;
    EXPECT_EQ(game_open(disc), 0);
    ASSERT_EQ(e.lib32x_paths.size(), 1u);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(
        f.boxes[0],
        "Could not start this Mega CD + 32X disc.\n\nThe 32X core library is not available.\n\nIt needs the Mega CD "
        "BIOS for its region in the BIOS folder (bios_CD_U.bin, bios_CD_E.bin or bios_CD_J.bin), and a disc as a "
        ".cue sheet, an .iso or a .chd.");
    EXPECT_EQ(f.status.back(), "Loading failed");
    // A disc is remembered for the 32X only when the start worked. The forced sample rate below
    // must be 0 again for the same reason.
    EXPECT_FALSE(disc32x_list_contains(disc));
    EXPECT_EQ(game_forced_sample_rate, 0);
}

// A drive disc's 32X check reads through the drive; those reads are not counted against it.
FILE *drive_file;
// Counts calls of the statistics hook; the test sets it to 0 before each open.
int drive_resets;
// The null check matters: with no drive file open, drive_file is null and a null argument would
// otherwise match it.
int is_drive_file(FILE *file) { return file && file == drive_file; }
FILE *open_drive_file(const char *, const char *)
{
    drive_file = std::tmpfile();
    // Rewound so that the scan reads from the start. The text contains neither "SEGA 32X" nor
    // "MARS", so the disc is judged a plain one.
    if (drive_file) std::fputs("SEGADISCSYSTEM  no 32X here", drive_file), std::rewind(drive_file);
    return drive_file;
}
size_t read_drive_file(void *buffer, size_t size, size_t count, FILE *file)
{
    return std::fread(buffer, size, count, file);
}
int seek_drive_file(FILE *file, long offset, int whence) { return std::fseek(file, offset, whence) ? -1 : 0; }
int close_drive_file(FILE *file)
{
    // Forgotten before closing, because a file opened later may get the same address and would be
    // taken for the drive's.
    drive_file = nullptr;
    return std::fclose(file);
}
void count_drive_reset(void) { drive_resets++; }

TEST_F(GameOpenMedia, TheScanOfADriveDiscZeroesTheDrivesStatistics)
{
    // Kept and put back by the test itself, since the fixture does not save this table.
    DiscDriveHost saved = disc_drive_host;
    disc_drive_host.is_drive_file = is_drive_file;
    disc_drive_host.open = open_drive_file;
    disc_drive_host.read = read_drive_file;
    disc_drive_host.seek = seek_drive_file;
    disc_drive_host.close = close_drive_file;
    archive_ops.reset_drive_statistics = count_drive_reset;
    console_model = MODEL_MEGA_CD;
    e.disc = 1;
    e.drive_ok = 1;
    // The sheet's first file is what the check has to read, so the sheet must name one.
    e.cue_file = "track01.bin";
    drive_resets = 0;
    ASSERT_EQ(game_open("disc:\\GAME.cue"), 1);
    EXPECT_EQ(drive_resets, 1);
    EXPECT_TRUE(std::any_of(f.log.begin(), f.log.end(), [](const std::string &l) {
        // The line must start with the first text and hold the second somewhere after it.
        return l.find("Disc 32X check") == 0 && l.find("does not look like a 32X disc") != std::string::npos;
    }));
    game_close();
    // A disc in a file is scanned with nobody's statistics to reset.
    f.paths["C:\\cd\\plain.iso"] = 1;
    drive_resets = 0;
    ASSERT_EQ(game_open("C:\\cd\\plain.iso"), 1);
    EXPECT_EQ(drive_resets, 0);
    game_close();
    disc_drive_host = saved;
}

TEST_F(GameOpenMedia, MegaCdWithoutItsBiosNamesTheFile)
{
    f.paths["C:\\cd\\game.cue"] = 1;
    console_model = MODEL_MEGA_CD;
    // Together with the Mega CD model this gives the BIOS message in place of the general load
    // failure. The box names the sheet without its folder but the BIOS folder as well.
    f.load_ok = 0;
    EXPECT_EQ(game_open("C:\\cd\\game.cue"), 0);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0],
              "Could not start this Mega CD game:\n\ngame.cue\n\nThe Mega CD BIOS for its region (bios_CD_U.bin) is "
              "missing.\n\nIt belongs in the BIOS folder:\nBIOS");
}

TEST_F(GameOpenMedia, ASheetThatLoadedNoDiscIsAFailedDisc)
{
    f.paths["C:\\cd\\game.cue"] = 1;
    // The load itself reports success here; that no disc is present afterwards is what makes the
    // open fail.
    e.disc = 0;
    EXPECT_EQ(game_open("C:\\cd\\game.cue"), 0);
    ASSERT_EQ(f.boxes.size(), 1u);
    // Comparing with 0 checks the beginning of the text only, so the advice that follows may be
    // reworded freely.
    EXPECT_EQ(f.boxes[0].find("Could not read this disc:\n\nC:\\cd\\game.cue\n\nThe files"), 0u);
    EXPECT_EQ(game_running, 0);
    // The sheet names a track that is not beside it: the box says which.
    e.cue_file = "game (Track 1).bin";
    f.boxes.clear();
    EXPECT_EQ(game_open("C:\\cd\\game.cue"), 0);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].find("Could not read this disc:\n\nC:\\cd\\game.cue\n\nThe sheet asks for this file, which is "
                              "not in the same folder:\ngame (Track 1).bin\n\n"),
              0u);
    EXPECT_NE(std::find(f.log.begin(), f.log.end(),
                        "Disc sheet C:\\cd\\game.cue asks for the file 'game (Track 1).bin' (not found beside it)"),
              f.log.end());
}

// A sheet too short to be read as a cartridge, refused by the loader for its missing track,
// is a failed disc just as a longer one is; a disc image refused for what it holds is told
// by the loader's reason, even after a Mega CD game.
TEST_F(GameOpenMedia, ARefusedSheetOrImageNamesItsCause)
{
    f.paths["C:\\cd\\short.cue"] = 1;
    f.load_ok = 0;
    console_model = MODEL_MEGA_CD;
    // The setup matches MegaCdWithoutItsBiosNamesTheFile except for this name. A track the sheet
    // asks for and does not find outranks the BIOS message.
    e.cue_file = "short.bin";
    EXPECT_EQ(game_open("C:\\cd\\short.cue"), 0);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].find("Could not read this disc:\n\nC:\\cd\\short.cue\n\nThe sheet asks for this file, which "
                              "is not in the same folder:\nshort.bin\n\n"),
              0u)
        << f.boxes[0];
    e.cue_file = nullptr;
    f.boxes.clear();
    f.paths["C:\\cd\\long.iso"] = 1;
    // The model is still Mega CD and the load still fails, but a reason for refusing the disc also
    // outranks the BIOS message.
    core_binding_ops.disc_refusal = [] { return "The disc is longer than 99 minutes, more than a CD holds."; };
    EXPECT_EQ(game_open("C:\\cd\\long.iso"), 0);
    EXPECT_EQ(f.boxes, (std::vector<std::string>{"Could not load:\n\nC:\\cd\\long.iso\n\nThe disc is longer than 99 "
                                                 "minutes, more than a CD holds."}));
}

}  // namespace

// ---- The order of the set-up and of the close ----------------------------------------------

namespace {

// The list the lambdas below write to; a global because they cannot capture.
std::vector<std::string> *steps;
// Makes a lambda without captures, which turns into a plain function pointer. It fits only hooks
// without arguments or result, so the others are written out in the test.
#define STEP(name) [] { steps->push_back(name); }

TEST_F(GameOpen, SetUpAndCloseRunInTheirFixedOrder)
{
    std::vector<std::string> seen;
    steps = &seen;
    // Returning 0 lets the set-up go on, as the later steps in the expected order show.
    core_binding_ops.audio_init = [](int) {
        steps->push_back("audio_init");
        return 0;
    };
    core_binding_ops.system_init = STEP("system_init");
    battery_ops.load = STEP("battery_load");
    // One hook serves both directions, so its argument picks the name: the browser is hidden on
    // open and shown on close.
    history_ops.show = [](int show) { steps->push_back(show ? "browser_show" : "browser_hide"); };
    rewind_ops.reset = STEP("rewind_reset");
    audio_output_ops.reconfigure = STEP("audio_output");
    core_binding_ops.system_reset = STEP("system_reset");
    state_slot_ops.border_apply = STEP("border");
    cheat_ops.load = [](const char *) { steps->push_back("cheats_load"); };
    video_ops.clear_frame = STEP("clear_frame");
    core_binding_ops.log_open_lines = STEP("open_lines");
    runloop_ops.session_start = STEP("session_start");
    settings_file_ops.recent_files_push = [](const char *) { steps->push_back("recent"); };
    history_ops.touch = [](const char *) { steps->push_back("history"); };
    // Replaces the fixture's slot_save, so the save at close appears in the order and not in
    // slot_saved.
    state_slot_ops.save = [](int) {
        steps->push_back("resume_save");
        return 1;
    };
    recorder_ops.stop = STEP("recording_stop");
    netplay_ops.stop = STEP("netplay_stop");
    history_ops.game_closed = STEP("history_closed");
    cheat_ops.save = [](const char *) { steps->push_back("cheats_save"); };
    battery_ops.save = [](int) { steps->push_back("battery_save"); };
    core_binding_ops.release_cartridge = STEP("cart_release");
    lib32x_ops.close = STEP("lib32x_close");
    core_binding_ops.audio_free = STEP("audio_free");
    audio_output_ops.flush = STEP("audio_flush");
    video_ops.fullscreen_leave = STEP("fullscreen_leave");
    state_slot_ops.undo_forget = STEP("undo_forget");
    f.paths["g.md"] = 1;
    ASSERT_EQ(game_open("g.md"), 1);
    // The whole list is compared, so a step that is added, dropped or run twice fails the test
    // just as a swapped one does. Battery memory, for example, is loaded after system_init and
    // before system_reset.
    std::vector<std::string> open_order = {
        "audio_init", "system_init", "battery_load", "browser_hide", "rewind_reset",  "audio_output", "system_reset",
        "border",     "cheats_load", "clear_frame",  "open_lines",   "session_start", "recent",       "history"};
    EXPECT_EQ(seen, open_order);
    seen.clear();
    game_close();
    // Both saves of the game's memory, resume_save and battery_save, come before cart_release. The
    // browser appears last, when everything else has been put away.
    std::vector<std::string> close_order = {"resume_save", "recording_stop", "netplay_stop", "history_closed",
                                            "cheats_save", "battery_save",   "cart_release", "lib32x_close",
                                            "audio_free",  "audio_flush",    "clear_frame",  "fullscreen_leave",
                                            "undo_forget", "rewind_reset",   "browser_show"};
    EXPECT_EQ(seen, close_order);
    // The list is a local that ends here. The hooks still point at these lambdas until TearDown
    // resets them, but the game is already closed, so no further close runs them.
    steps = nullptr;
}

#undef STEP

}  // namespace
