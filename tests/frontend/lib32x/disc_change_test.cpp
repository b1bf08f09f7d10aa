// The disc commands with injected answers to their boxes and Open dialog: the Mega CD disc
// swapped when the game opens its tray (and no frame run meanwhile), File > Change Disc,
// dropped files, and the Sega CD disc of the fake optical drive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "cd_hw/cd_drive.h"
#include "cd_hw/disc_image.h"
#include "cd_hw/megacd_hw.h"
#include "core/machine.h"
#include "shell/disc_change.h"
#include "shell/game_drop.h"
#include "shell/frame_runner.h"
#include "shell/game_session.h"
#include "base/log.h"
#include "mcd_test_disc.h"
#include "ops/cheat_ops.h"
#include "ops/core_frame_ops.h"
#include "base/notify.h"
#include "ops/history_ops.h"
#include "ops/notice_ops.h"
#include "ops/platform_ops.h"
#include "ops/shell_ops.h"
#include "shell/runloop.h"
#include "test_cases.h"
#include "../drive/drive_fake.h"

namespace {

// fake_box takes one answer from the front per box and gives 0, as for Cancel, once the queue is
// empty. A test therefore lists its answers just up to the last one that is not 0.
std::deque<int> answers;  // the boxes' answers, in order (1 OK or Retry)
std::vector<std::string> box_texts;
std::vector<int> box_kinds;
std::string chosen;  // the Open dialog's file; empty: cancelled
int preselected;
std::vector<std::string> notices, status_messages;
std::string asked_to_open;  // the path game_open asked the game list about
uint64_t frames_at_box = 0;
int ticks_in_box;
int in_frame_at_box;

// Stands in for the modal box. It records the text and kind, imitates what the run loop could do
// while a box is open, and then gives the next queued answer.
int fake_box(const char *text, int kind)
{
    box_texts.push_back(text);
    box_kinds.push_back(kind);
    // A modal pump tick or the menu timer while the box is open.
    in_frame_at_box = frame_runner_in_frame;
    // Sampled right before the tick, so a frame the tick runs shows as a difference in
    // frames_total.
    frames_at_box = frames_total;
    runloop_tick();
    // Adds 1 for a box during which frames_total moved, however many frames that was, so the value
    // counts boxes and not frames.
    ticks_in_box += frames_total != frames_at_box;
    if (answers.empty()) return 0;
    int a = answers.front();
    answers.pop_front();
    return a;
}
// Stands in for the Open dialog. The preselected type is stored before the check for a cancel, so
// a test can read it either way. The chosen path is cut to the caller's buffer by snprintf.
int fake_open(const char *title, const char *, const char *, int preselect, char *path, int size)
{
    EXPECT_STREQ(title, "Change Disc");
    preselected = preselect;
    if (chosen.empty()) return 0;
    std::snprintf(path, (size_t)size, "%s", chosen.c_str());
    return 1;
}
void note(const char *t) { notices.push_back(t); }
void status(const char *t) { status_messages.push_back(t); }
// Stored as the game list's lookup. Keeping the path shows that a dropped file got as far as being
// opened as a game, and the null answer means no list entry has to exist.
const char *asked(const char *path)
{
    asked_to_open = path;
    return nullptr;
}
int any_file(const char *) { return 1; }
// The count comes back in the notice: 2 here becomes "2 cheats added" in the table of dropped
// files.
int cheats_two(const char *) { return 2; }
void no_save(const char *) {}
int show_none(void) { return 0; }
void hide_none(int) {}
void nothing(void) {}
void no_wait(int) {}

// The sector count sets where the disc ends, and that is how the tests tell one image from
// another. The stream is a temporary, so the file is flushed and closed before the function
// returns and can be opened at once.
void write_iso(const std::string &path, int sectors)
{
    std::vector<uint8_t> d = mcd_disc_iso(sectors);
    std::ofstream(path, std::ios::binary).write((const char *)d.data(), (std::streamsize)d.size());
}

// Each test starts with disc A loaded, a Mega CD game running and the tray open, the state in
// which a request brings up the question. Tests for other cases change that state first.
class DiscChange : public ::testing::Test {
protected:
    std::string dir = ::testing::TempDir();
    std::string disc_a = dir + "disc_change_a.iso", disc_b = dir + "disc_change_b.iso";
    std::string junk = dir + "disc_change_junk.iso";

    void SetUp() override
    {
        settings_defaults();
        // Runs before the fakes below are assigned, so they are laid over the reset hooks and not
        // wiped by them.
        shell_ops_reset_all();
        // Filled by position, so the order must follow the struct's fields. hide_none and no_wait
        // have the same signature, and the compiler would not notice if those two were exchanged.
        disc_change_host = {fake_box, fake_open, show_none, hide_none, no_wait, nothing, nothing};
        notice_ops.notify = note;
        notice_ops.status_message = status;
        history_ops.system_name_of_file = asked;
        // Gives one answer for any path, because the dropped names in the table below are not
        // written to disk.
        platform_ops.path_kind = [](const char *) { return 1; };
        // Boxes raised through platform_ops go into the same list with a prefix, which tells them
        // from those of disc_change_host. No kind is stored for them, so box_kinds lines up with
        // box_texts only as long as none of these came earlier.
        platform_ops.message_box = [](const char *text, int) {
            box_texts.push_back(std::string("game_open: ") + text);
            return 0;
        };
        answers.clear();
        box_texts.clear();
        box_kinds.clear();
        chosen.clear();
        notices.clear();
        status_messages.clear();
        asked_to_open.clear();
        ticks_in_box = 0;
        write_iso(disc_a, 200);
        write_iso(disc_b, 400);
        std::ofstream(junk, std::ios::binary) << "not a disc";
        uint8_t header[DISC_HEADER_BYTES];
        // The header bytes are not looked at. A failed ASSERT in SetUp makes GoogleTest skip the
        // test body, so no test runs without disc A.
        ASSERT_GT(disc_image_open(disc_a.c_str(), header, sizeof header), 0);
        // The prompt depends on these three values together: game, model and drive status. The
        // quiet cases below show that it stays away when one of them is different.
        game_running = 1;
        console_model = MODEL_MEGA_CD;
        megacd_hw.drive.status = CDD_TRAY_OPEN;
    }
    void TearDown() override
    {
        game_running = 0;
        console_model = MODEL_MEGA_DRIVE;
        // Closes the image so that the next SetUp can write the same files afresh.
        disc_image_close();
        shell_ops_reset_all();
    }
};

TEST_F(DiscChange, TheOpenTrayCommandAsksAndTheChosenImageLoads)
{
    // Disc A has 200 sectors and disc B 400, so a different end of track 1 proves that the new
    // table of contents was taken over.
    int32_t a_end = disc_image.toc.tracks[0].end;
    answers = {1};
    chosen = disc_b;
    disc_change_on_request();
    ASSERT_EQ(box_texts.size(), 1u);
    EXPECT_EQ(box_texts[0], "This game is asking for a different disc.\n\nInsert the next disc and continue?");
    EXPECT_EQ(box_kinds[0], DISC_BOX_QUESTION);
    EXPECT_EQ(preselected, 1);
    EXPECT_NE(disc_image.toc.tracks[0].end, a_end);
    EXPECT_EQ(status_messages, std::vector<std::string>{"Disc changed"});
    EXPECT_EQ(megacd_hw.drive.status, CDD_TRAY_OPEN) << "left to the game's close-tray command";
}

TEST_F(DiscChange, ABadImageKeepsTheOldDisc)
{
    int32_t a_end = disc_image.toc.end;
    // One answer is enough for two boxes: the question takes the 1, and the warning about the
    // image finds the queue empty and gets 0.
    answers = {1};
    chosen = junk;
    disc_change_on_request();
    ASSERT_EQ(box_texts.size(), 2u);
    EXPECT_EQ(box_texts[1], "Could not read that disc image.");
    EXPECT_EQ(box_kinds[1], DISC_BOX_WARNING);
    EXPECT_EQ(disc_image.toc.end, a_end);
    EXPECT_TRUE(disc_image.loaded);
    uint8_t sector[2048];
    // The table of contents could survive in memory with the file already closed. Reading a sector
    // shows that the old image is still open as well.
    ASSERT_EQ(disc_image_read_sector(5, sector, nullptr), 1) << "the old disc still reads";
    EXPECT_EQ(sector[1], 5);
}

// The first two rows change the drive status, the third the model and the last the game flag. The
// values are put in over those of SetUp just before the request.
struct QuietCase {
    const char *name;
    int model;
    int status;
    int game;
};
VANTREL_PRINT_CASE_BY_NAME(QuietCase)
class DiscChangeQuiet : public DiscChange, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(DiscChangeQuiet, NothingIsAsked)
{
    const QuietCase &c = GetParam();
    console_model = (uint8_t)c.model;
    megacd_hw.drive.status = (uint8_t)c.status;
    game_running = c.game;
    disc_change_on_request();
    EXPECT_TRUE(box_texts.empty());
}
INSTANTIATE_TEST_SUITE_P(Cases, DiscChangeQuiet,
                         ::testing::Values(QuietCase{"close_tray_stopped", 0x84, CDD_STOPPED, 1},
                                           QuietCase{"close_tray_no_disc", 0x84, CDD_NO_DISC, 1},
                                           QuietCase{"not_mega_cd", 0x80, CDD_TRAY_OPEN, 1},
                                           QuietCase{"no_game", 0x84, CDD_TRAY_OPEN, 0}),
                         case_name<QuietCase>);

TEST_F(DiscChange, CancelKeepsTheDisc)
{
    int32_t a_end = disc_image.toc.end;
    // The first request ends at the question. The second gets past it and ends at the dialog, as
    // chosen is still empty from SetUp. That makes one box per request, two in all, and neither
    // may touch the disc.
    answers = {0};
    disc_change_on_request();
    answers = {1};  // OK, then the dialog is cancelled
    disc_change_on_request();
    EXPECT_EQ(box_texts.size(), 2u);
    EXPECT_EQ(disc_image.toc.end, a_end);
    EXPECT_TRUE(status_messages.empty());
}

// The CD drive asks from inside the machine's frame: no frame runs while the box is open.
void frame_with_open_tray(uint8_t, int) { disc_change_on_request(); }

TEST_F(DiscChange, NoFrameRunsWhileThePromptIsOpen)
{
    // The request now comes from within the machine's frame, and fake_box calls runloop_tick on
    // top of it. If that tick started a frame, the machine would be entered a second time while
    // its first frame is unfinished.
    core_frame_ops.run_frame = frame_with_open_tray;
    answers = {1};
    chosen = disc_b;
    uint64_t before = frames_total;
    runloop_run_frame(1, 1);
    ASSERT_EQ(box_texts.size(), 1u);
    EXPECT_EQ(in_frame_at_box, 1);
    EXPECT_EQ(ticks_in_box, 0);
    // The one frame is the outer call's own. The flag must also be down again afterwards, or later
    // ticks would go on holding frames back.
    EXPECT_EQ(frames_total, before + 1);
    EXPECT_EQ(frame_runner_in_frame, 0);
}

TEST_F(DiscChange, ChangeDiscClosesTheTray)
{
    // A playing drive at a position other than 0 makes both effects of the command visible: the
    // status becomes stopped and the position returns to 0. The game's own request, tested above,
    // leaves the status alone and asks a question first.
    megacd_hw.drive.status = CDD_PLAYING;
    megacd_hw.drive.lba = 1234;
    chosen = disc_b;
    disc_change_command();
    EXPECT_TRUE(box_texts.empty());
    EXPECT_EQ(preselected, 1);
    EXPECT_EQ(megacd_hw.drive.status, CDD_STOPPED);
    EXPECT_EQ(megacd_hw.drive.lba, 0);
    EXPECT_EQ(notices, std::vector<std::string>{"Disc changed"});

    chosen = junk;
    disc_change_command();
    ASSERT_EQ(box_texts.size(), 1u);
    EXPECT_EQ(box_texts[0], "Could not read that disc image.");
}

// ---- Dropped files ------------------------------------------------------------------------

struct DropCase {
    const char *name;
    const char *file;
    int game;
    const char *opened;  // what game_open was given, "" none
    const char *notice;  // the notice or status message, "" none
    int state;           // tried as a state file (a notice of its own)
};
VANTREL_PRINT_CASE_BY_NAME(DropCase)
class Drops : public DiscChange, public ::testing::WithParamInterface<DropCase> {};

// Sends one path through game_open_dropped and checks three ways out: the notice counter, the path
// handed on to be opened, and the text shown.
TEST_P(Drops, EachKindGoesItsWay)
{
    const DropCase &c = GetParam();
    game_running = c.game;
    cheat_ops.import_file = cheats_two;
    cheat_ops.save = no_save;
    std::string path = dir + c.file;
    // Compared before and after because SetUp does not set the counter back. In the state rows it
    // has to move although neither of the two text hooks receives anything.
    int notified = notify_count;
    game_open_dropped(path.c_str());
    EXPECT_EQ(notify_count != notified, c.state != 0);
    // The column works as a flag: any text in it means that the full path must have been asked
    // about, and "" that nothing was.
    EXPECT_EQ(asked_to_open, c.opened[0] ? path : std::string());
    std::vector<std::string> said = notices;
    // The table does not say which of the two hooks a text comes through, so both lists are
    // joined, notices first.
    said.insert(said.end(), status_messages.begin(), status_messages.end());
    if (c.notice[0]) {
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said[0], c.notice);
    } else {
        // The streamed said[0] is evaluated only if the check fails, and then the list has an
        // element.
        EXPECT_TRUE(said.empty()) << said[0];
    }
}
// A state slot is one digit: game.vn10 has two and is opened as a game. The upper-case rows show
// that the ending is matched without regard to case. Rows that leave out the last field get state
// 0.
INSTANTIATE_TEST_SUITE_P(
    Files, Drops,
    ::testing::Values(DropCase{"state_slot", "game.vn3", 1, "", "", 1},
                      DropCase{"state_upper", "game.VN7", 1, "", "", 1},
                      DropCase{"state_file", "game.vnstate", 1, "", "", 1},
                      DropCase{"two_digits", "game.vn10", 1, "yes", ""}, DropCase{"a_game", "game.md", 0, "yes", ""},
                      DropCase{"state_no_game", "game.vn3", 0, "", "Open a game first, then drop the file on it"},
                      DropCase{"cheats_no_game", "codes.cht", 0, "", "Open a game first, then drop the file on it"},
                      DropCase{"cheats", "codes.CHT", 1, "", "2 cheats added"}),
    case_name<DropCase>);

// ---- Drive discs --------------------------------------------------------------------------

TEST(DriveDiscMenu, EntryTexts)
{
    // A single & in a Windows menu text underlines the next letter, so each one in a disc's title
    // has to be doubled to be shown. An empty title still keeps the letter, colon and space.
    struct {
        DriveDiscEntry entry;
        const char *text;
    } rows[] = {
        {{'D', "SONIC CD"}, "D: SONIC CD"}, {{'E', "A&B"}, "E: A&&B"}, {{'F', "&&"}, "F: &&&&"}, {{'G', ""}, "G: "}};
    for (const auto &r : rows) {
        char text[160];
        drive_disc_menu_text(r.entry, text, sizeof text);
        EXPECT_STREQ(text, r.text);
    }
}

class DriveDiscs : public DiscChange {
protected:
    FakeDrive fake;
    std::string log_file = ::testing::TempDir() + "disc_change_drive.log";
    void SetUp() override
    {
        // The base goes first because it resets the hooks. Binding the drive before it would risk
        // losing the binding.
        DiscChange::SetUp();
        std::remove(log_file.c_str());
        log_set_path(log_file.c_str());
        app_settings.log = 1;
        drive_bind();
        fake_drive_install(&fake);
        fake.overseas = "SONIC THE HEDGEHOG CD";
        fake_drive_disc(&fake, {3150}, 4000);
    }
    void TearDown() override
    {
        // The drive is closed while the fake is still installed to receive the call, and the fake
        // is taken out before this object, which owns it, is destroyed.
        drive_close();
        fake_drive_install(nullptr);
        app_settings.log = 0;
        log_set_path(nullptr);
        DiscChange::TearDown();
    }
    std::string log_text()
    {
        std::ifstream in(log_file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(DriveDiscs, NoneFoundLogsTheReportAndSaysSo)
{
    fake.has_disc = 0;
    // An index of -1 means search the drives. An index from 0 picks an entry of the list found
    // earlier.
    game_open_drive_disc(-1);
    ASSERT_EQ(box_texts.size(), 1u);
    EXPECT_EQ(box_texts[0], "No Sega CD disc was found in an optical drive.");
    EXPECT_EQ(box_kinds[0], DISC_BOX_INFO);
    EXPECT_NE(log_text().find("D:"), std::string::npos) << log_text();
}

TEST_F(DriveDiscs, OneDiscOpensItsSheet)
{
    game_open_drive_disc(-1);
    ASSERT_NE(drive_sheet_path(), nullptr);
    EXPECT_EQ(drive_disc_count, 1);
    // game_open took the sheet: it reaches the Mega CD BIOS check (there is no BIOS here).
    ASSERT_EQ(box_texts.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(box_texts[0].rfind("game_open: Could not start this Mega CD game:\n\nSONIC THE HEDGEHOG CD.cue", 0), 0u)
        << box_texts[0];
    game_open_drive_disc(3);  // beyond the list: nothing
    EXPECT_EQ(box_texts.size(), 1u);
}

int two_discs(DriveDiscEntry *entries, int max)
{
    if (max < 2) return 0;
    entries[0] = DriveDiscEntry{'D', "SONIC CD"};
    entries[1] = DriveDiscEntry{'E', "NIGHT TRAP"};
    return 2;
}
int marked;
void mark(void) { marked++; }
char opened_letter;
// Answers 0, a failed open, so the test sees which drive was asked for without a game being
// started.
int open_letter(char letter)
{
    opened_letter = letter;
    return 0;
}

TEST_F(DriveDiscs, TwoDiscsMarkTheListAndAnEntryOpensItsDrive)
{
    // Kept so that the two replaced entries can be put back at the end of the test.
    DiscDriveCalls saved = disc_drive_calls;
    disc_drive_calls.list_sega_cds = two_discs;
    disc_drive_calls.open = open_letter;
    disc_change_host.drive_list_changed = mark;
    marked = 0;
    game_open_drive_disc(-1);
    ASSERT_EQ(box_texts.size(), 1u);
    EXPECT_EQ(box_texts[0],
              "More than one Sega CD disc was found: open the File menu again and choose one from the list.");
    EXPECT_EQ(box_kinds[0], DISC_BOX_INFO);
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(drive_disc_count, 2);
    // The File menu's second entry (command 4111): its drive does not open.
    game_open_drive_disc(1);
    EXPECT_EQ(opened_letter, 'E');
    ASSERT_EQ(box_texts.size(), 2u);
    EXPECT_EQ(box_texts[1], "The disc could not be opened.");
    EXPECT_EQ(box_kinds[1], DISC_BOX_WARNING);
    EXPECT_EQ(marked, 2);
    disc_drive_calls = saved;
}

TEST_F(DriveDiscs, TheSwapPromptRereadsTheDrive)
{
    ASSERT_TRUE(drive_open('D'));
    answers = {1};
    EXPECT_EQ(drive_disc_swap_prompt(), 1);
    ASSERT_EQ(box_texts.size(), 1u);
    EXPECT_EQ(box_texts[0], "This game is asking for a different disc.\n\nPut the next disc into drive D: (use the "
                            "drive's own eject button) and press OK.");
    fake.has_disc = 0;
    // The second prompt shows three boxes: the question (OK), no disc found (Retry), and no disc
    // found again (Cancel), which returns 0. With the box of the first prompt that is four, so
    // index 2 is the first of the two retry boxes.
    answers = {1, 1, 0};  // OK, Retry, Cancel
    EXPECT_EQ(drive_disc_swap_prompt(), 0);
    ASSERT_EQ(box_texts.size(), 4u);
    EXPECT_EQ(box_texts[2], "No Sega CD disc was found in drive D:.\n\nPut the disc in and try again?");
    EXPECT_EQ(box_kinds[3], DISC_BOX_RETRY);
}

}  // namespace
