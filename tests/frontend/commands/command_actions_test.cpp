// The command actions through command_run on the real machine: a table runs each
// command in a session (a test game open or none) and checks the setting and the
// settings file written, the session, the notice or status message, and the menu mark
// after the refresh. Then the edge cases of the speeds, slots, pages and choices, Fix
// Checksum with its boxes and save dialog answered here, Run Mega CD BIOS, the sound
// cores after a chip change, the log switch, Factory Reset and an input movie recorded
// and played through the commands.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "commands/command_actions.h"
#include "commands/commands.h"
#include "base/command_ids.h"
#include "core/cartridge/md_cart.h"
#include "core/config.h"
#include "core/core_state.h"
#include "core/io_chip.h"
#include "core/machine.h"
#include "core/sound_chips/opn2.h"
#include "core/sound_chips/soundchips.h"
#include "core/vdp.h"
#include "devices/devices_link.h"
#include "devices/input_frame.h"
#include "shell/frame_runner.h"
#include "shell/game_session.h"
#include "lib32x/lib32x_host.h"
#include "base/log.h"
#include "commands/menus.h"
#include "shell/movie.h"
#include "base/notify.h"
#include "ops/history_ops.h"
#include "ops/movie_ops.h"
#include "ops/shell_ops.h"
#include "ops/video_ops.h"
#include "base/paths.h"
#include "shell/runloop.h"
#include "settings/settings_file.h"
#include "shell_road.h"
#include "shell/state_slots.h"
#include "sound/vgm_log.h"
#include "sound/vgm_log_command.h"
#include "test_cases.h"
#include "core/bus.h"
#include "mcd_test_disc.h"

// A namespace of its own: the program's test files compile as one unit.
namespace command_actions_test {

// What the program's side was asked, and how it answers.
struct Program {
    std::vector<std::string> status;  // every status-bar text (notices end there too)
    std::vector<std::string> boxes;   // "title|text"
    std::vector<int> box_kinds;
    std::deque<int> answers;  // for the boxes, in order; empty: No
    std::string save_path;    // the save dialog's answer; "" cancels
    std::string save_proposed;
    std::string open_path;  // the open dialog's answer; "" cancels
    std::string opened_folder;
    // A restart_result of 1 stands for a restart that went ahead, and the Factory Reset test sets
    // 0 for one that failed. storyware_page starts at -1 because 0 is a real answer, sent when the
    // book is closed, so -1 can mean that the hook was not called.
    int saves = 0, refreshes = 0, restarts = 0, restart_result = 1, environment_logs = 0;
    int fullscreen_calls = 0, storyware_page = -1;
    std::vector<std::string> touched;  // the play history
    MenuContext marks{};               // as the last refresh saw the program
};
// The hooks below are plain function pointers and cannot carry a fixture with them, so they reach
// the running test's record through this pointer. SetUp points it at the record before it installs
// a hook, and TearDown clears it last. A hook called outside that span would go through a null
// pointer.
Program *program;

// Counting does not replace the save: the real settings_save runs too, so a test can check both
// that a command asked for a save and what ended up in the file.
void count_save(void)
{
    program->saves++;
    settings_save();
}
// Stands in for the menu redraw by taking a snapshot of the menu context. Checks of marks and
// greyed items read this snapshot, so they show the program as it was at the last refresh, and a
// command that changes something without refreshing leaves the old marks in place.
void refresh(void)
{
    program->refreshes++;
    menu_context_fill(&program->marks);
}
void record_status(const char *text) { program->status.push_back(text); }
int answer_box(const char *text, const char *title, int kind)
{
    program->boxes.push_back(std::string(title) + "|" + text);
    program->box_kinds.push_back(kind);
    // With no answer queued the box acts as if the user backed out: Cancel for a Yes/No/Cancel box
    // and No for the other kinds, information boxes included. A queued answer is used up by the
    // first box that comes, whatever its kind, so a test must queue answers in the order the boxes
    // appear.
    if (program->answers.empty()) return kind == COMMAND_BOX_YES_NO_CANCEL ? COMMAND_ANSWER_CANCEL : COMMAND_ANSWER_NO;
    int a = program->answers.front();
    program->answers.pop_front();
    return a;
}
// Of the dialog's texts just the proposed file name is kept. A save_proposed that is still empty
// after a command therefore shows that the dialog was not reached. The return value, not the
// copied path, tells the caller of a cancel.
int answer_save(const char *, const char *, const char *, const char *proposed, char *path, int size)
{
    program->save_proposed = proposed;
    std::snprintf(path, (size_t)size, "%s", program->save_path.c_str());
    return !program->save_path.empty();
}
// Answers from open_path in the same way as the save dialog: an empty path is copied and 0
// returned, which is a cancel.
int answer_open(int, const char *, const char *, const char *, char *path, int size)
{
    std::snprintf(path, (size_t)size, "%s", program->open_path.c_str());
    return !program->open_path.empty();
}
int restart(void)
{
    program->restarts++;
    return program->restart_result;
}

// Gives a native path the separators the program works with: /tmp/a/vantrel.ini becomes
// \tmp\a\vantrel.ini. On Windows, paths that have backslashes already come through unchanged.
std::string win(const std::string &native)
{
    std::string s = native;
    for (char &c : s)
        if (c == '/') c = '\\';
    return s;
}

// The way back from win for calls that reach the real file system. On Windows the text is returned
// as it came, because both separators work there; elsewhere a backslash would count as an ordinary
// character of a file name.
std::string native_path(const char *path)
{
    std::string s = path;
#ifndef _WIN32
    for (char &c : s)
        if (c == '\\') c = '/';
#endif
    return s;
}

// A file that cannot be opened gives an empty string and no error, so ini_value on a missing
// settings file ends in "<absent>". Binary mode keeps the line ends as they are in the file.
std::string read_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<uint8_t> read_bytes(const std::string &path) { return shell_road_read(path); }

// An existing file of that name is replaced, not appended to. The folder has to be there already,
// since the stream does not create it.
void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

// The value of key in [section] of an ini text; "<absent>" when it is not there.
std::string ini_value(const std::string &text, const std::string &section, const std::string &key)
{
    std::istringstream in(text);
    std::string line, current;
    while (std::getline(in, line)) {
        // The text was read in binary, so a CR LF line end leaves its CR here. Without this step a
        // value would compare as "1\r" and not as "1".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // For "[video]" the bracket is found at 6, so substr(1, 5) gives "video". The key is
        // compared together with its "=", so that asking for "vrr" cannot match a longer key that
        // begins with the same letters. An empty value such as "bezel=" gives "", which is not the
        // same as "<absent>". The first match in the section wins.
        if (!line.empty() && line[0] == '[') current = line.substr(1, line.find(']') - 1);
        else if (current == section && line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    }
    return "<absent>";
}

// A Mega Drive cartridge of size bytes: vectors to a loop at $200, the header's console
// name, ROM range and checksum (the sum of the words from $200 when right is set).
std::vector<uint8_t> md_rom(uint32_t size, uint32_t rom_end, bool right, const char *console = "SEGA MEGA DRIVE ")
{
    std::vector<uint8_t> rom(size);
    // i * 13 alone repeats its low byte after 256 bytes. The i >> 9 term adds one more for each
    // further 512 bytes, so neighbouring blocks differ and a sum over the wrong range does not
    // easily come out right.
    for (uint32_t i = 0x200; i < size; i++) rom[i] = (uint8_t)(i * 13 + (i >> 9));
    // The 68000 reads its words high byte first, so put32(4, 0x200) has to store 00 00 02 00.
    auto put32 = [&](uint32_t at, uint32_t v) {
        for (int k = 0; k < 4; k++) rom[at + k] = (uint8_t)(v >> (24 - 8 * k));
    };
    // The first two long words are the 68000's reset vectors: the initial stack pointer, then the
    // address where execution starts. That address is $200, the loop written just below.
    put32(0, 0x00FFFE00);
    put32(4, 0x200);
    rom[0x200] = 0x60;  // bra.s to itself
    rom[0x201] = 0xFE;
    // Copies exactly 16 bytes, so a caller's name must be padded with spaces to that length. The
    // name also chooses the machine: the tests that pass "SEGA PICO" padded this way get a Pico.
    std::memcpy(&rom[0x100], console, 16);
    std::memcpy(&rom[0x150], "COMMAND TEST                                    ", 48);
    std::memcpy(&rom[0x1F0], "JUE             ", 16);
    put32(0x1A0, 0);
    put32(0x1A4, rom_end);
    uint16_t sum = 0;
    // Summed after the filler and the loop opcode are in place, because both lie in the summed
    // area. The loop stops at the end of the file or at rom_end, whichever comes first: a rom_end
    // of $FFFF in a $20000-byte file makes $FFFE the last word added. The cast keeps the low 16
    // bits of each addition.
    for (uint32_t i = 0x200; i + 1 < size && i <= rom_end; i += 2) sum = (uint16_t)(sum + (rom[i] << 8 | rom[i + 1]));
    // An exclusive-or with a value that is not zero changes the sum whatever it is, so the stored
    // checksum is sure to be wrong. An arbitrary constant stored in its place could happen to be
    // the right one.
    if (!right) sum ^= 0x5A5A;
    rom[0x18E] = (uint8_t)(sum >> 8);
    rom[0x18F] = (uint8_t)sum;
    return rom;
}

// The tests' own reckoning of a checksum, against which the program's result is held. Both ends
// are inclusive and "to" is the odd address of a last byte: with to = $1FFFF the final word starts
// at $1FFFE. A range that runs past the file stops at its end.
uint16_t word_sum(const std::vector<uint8_t> &rom, uint32_t from, uint32_t to)
{
    uint16_t sum = 0;
    for (uint32_t i = from; i + 1 < to + 1 && i < rom.size(); i += 2)
        sum = (uint16_t)(sum + (rom[i] << 8 | rom[i + 1]));
    return sum;
}

// A Master System cartridge of NOPs with its "TMR SEGA" header.
std::vector<uint8_t> sms_rom(void)
{
    std::vector<uint8_t> rom(0x8000);
    std::memcpy(&rom[0x7FF0], "TMR SEGA", 8);
    rom[0x7FFF] = 0x4C;  // export Master System, 32 KiB
    return rom;
}

// The picture the machine draws into: 720 by 576 pixels of two bytes, which gives the pitch of
// 1440 bytes set in SetUp.
uint16_t pixels[720 * 576];
// Where present puts its checksums. Null, as it is outside the movie test, makes present do
// nothing.
std::vector<uint32_t> *shown;
// Takes the place of showing a frame: the whole buffer is reduced to one CRC, so two runs can be
// compared frame by frame without keeping their pictures. The list grows by one entry per
// presented frame.
void present(void)
{
    if (shown) shown->push_back((uint32_t)crc32(0, (const Bytef *)pixels, sizeof pixels));
}
// Pad bits worked out from the frame number alone, so a run can be repeated exactly. Frame 0 gives
// 0 % 5 == 0 and so 0x10; frame 1 gives 7 % 5 = 2 and so 1 << 2 | 1 = 5; frame 2 gives 14 % 5 = 4
// and so 2 << 2 | 0 = 8. The changes from frame to frame make a lost or shifted input show.
uint16_t pad_pattern(int frame)
{
    return (uint16_t)((frame * 7 + (frame >> 2)) % 5 == 0 ? 0x10 : (frame % 3) << 2 | (frame & 1));
}
// Counts the calls of pads_to_machine, not the pictures shown. The movie test sets it to 0 once
// recording has begun, so the pattern starts from its first value.
int input_frame;
int feed_pattern;
// Hands the pads of the input slots to the machine. With feed_pattern set, the first pad is then
// overwritten by the pattern; the copy must come first or it would wipe the pattern out. With
// feed_pattern at 0 the machine gets just what the slots hold.
void pads_to_machine(const InputSlots *slots)
{
    std::memcpy(input_state.pad, slots->pad, sizeof input_state.pad);
    if (feed_pattern) input_state.pad[0] = pad_pattern(input_frame);
    input_frame++;
}
// At file scope, so the address given to input_set_host stays valid for the whole test. TearDown
// takes the host away again with a null pointer.
InputHost test_input_host;

uint8_t model_now(void) { return console_model; }
uint8_t region_now(void) { return region_bits; }

// The machine's side of the save and reset rules, as the program binds it.
void bind_machine(void)
{
    // The binding tables hold plain function pointers. Functions with a fitting signature go in
    // directly, and the rest are wrapped in lambdas without captures, which convert to such
    // pointers. The wrappers read the globals when they are called, so a change of console or
    // region after this point is seen.
    state_machine.game_running = game_is_running;
    state_machine.is_32x = lib32x_active;
    state_machine.is_megacd = [] { return console_model == MODEL_MEGA_CD ? 1 : 0; };
    state_machine.is_pico = [] { return console_model == MODEL_PICO ? 1 : 0; };
    state_machine.rom_loaded = [] { return cart_rom_size() > 0 ? 1 : 0; };
    state_machine.rom_crc32 = rom_crc32;
    state_machine.core_state_save = [](uint8_t *buffer) { return (int)core_state_save(buffer); };
    state_machine.core_state_load = [](const uint8_t *buffer, int size) {
        return (int)core_state_load(buffer, (uint32_t)size);
    };
    state_machine.after_load = [] {};
    reset_machine.is_32x = lib32x_active;
    reset_machine.is_megacd = state_machine.is_megacd;
    reset_machine.console_model = model_now;
    reset_machine.bios_setting = [] { return (int)core_config.bios; };
    reset_machine.region_bits = region_now;
    reset_machine.pal_mode = [] { return (int)pal_mode; };
    reset_machine.show_side_border = [] { return app_settings.sms_show_side_border; };
    reset_machine.overscan = [] { return (int)core_config.overscan; };
    reset_machine.region_apply_preferred_order = region_apply_preferred_order;
    reset_machine.region_set_in_place = region_set_in_place;
    movie_machine.game_running = game_is_running;
    // Movies are told that no netplay runs, so the movie commands are tested for a single local
    // player.
    movie_machine.netplay_active = [] { return 0; };
    movie_machine.rom_crc32 = rom_crc32;
    movie_machine.state_save_to_file = state_save_to_file;
    movie_machine.state_load_from_file = state_load_from_file;
    movie_machine.temp_folder = [] {
        // Static, because the caller gets a bare pointer into the string: a local one would be
        // gone on return. The next call assigns the string again, so an earlier pointer should not
        // be kept across calls.
        static std::string t;
        t = win(std::filesystem::temp_directory_path().string()) + "\\";
        return t.c_str();
    };
    path_host = PathHost{};
    path_host.game_path = game_path;
    path_host.game_stem = game_stem;
    path_host.console_folder = game_console_folder;
    // The order matters: the host is emptied, then filled with the machine's functions, and the
    // two test hooks go in last, so that the filling cannot replace them.
    test_input_host = InputHost{};
    devices_fill_machine_host(&test_input_host);
    test_input_host.slots_out = pads_to_machine;
    test_input_host.movie_frame_input = movie_machine_input;
    input_set_host(&test_input_host);
    movie_ops_bind();
}

// The base of the tests here. GoogleTest builds a new object for each test, so the record starts
// empty and the saved copies below are taken in the constructor, before SetUp overwrites the
// program's global tables. SetUp binds the real machine with recorded answers in place of windows
// and dialogs, and TearDown puts the tables back.
class CommandSession : public ::testing::Test {
protected:
    Program record;
    std::string folder;  // native
    CommandHost saved_hooks = command_host;
    CommandActionHost saved_actions = command_action_host;
    NotifyHost saved_notify = notify_host;
    StateMachine saved_state = state_machine;
    ResetMachine saved_reset = reset_machine;
    MovieMachine saved_movie = movie_machine;
    PathHost saved_paths = path_host;

    void SetUp() override
    {
        program = &record;
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // A parameterised test has slashes in its names, which would turn into nested folders.
        // With this, the row "pause" gets the single folder
        // Commands_CommandRow-ChangesWhatItNames_pause.
        for (char &c : name)
            if (c == '/' || c == '\\') c = '_';
        // The process number keeps test programs that run at the same time out of one another's
        // folders, and the test's name does the same within one program.
        folder = (std::filesystem::temp_directory_path() /
                  ("vantrel-actions-" + std::to_string(platform_process_id())) / name)
                     .string();
        // A run that was cut off may have left files under the same name. Tests that expect a
        // missing settings file or a missing BIOS need an empty folder.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The base folder, the settings file and the log all move into the test's folder. The
        // tests delete the settings file and run Factory Reset, so these paths must be set before
        // a command runs.
        base_folder_choose_for(win(folder).c_str());
        settings_set_ini_path(win(folder + "/vantrel.ini").c_str());
        log_set_path(win(folder + "/test.log").c_str());
        // While this flag is set, settings_save writes nothing, as the Factory Reset test shows.
        // One left over from an earlier test would make the checks of the settings file fail here.
        factory_reset_pending = 0;
        shell_road_prepare();
        configured_port_kinds[0] = configured_port_kinds[1] = 1;  // Control Pads, as a first start has them
        // The program's paths keep their "\" separators (the BIOS path of Run Mega CD BIOS).
        platform_ops.path_kind = [](const char *p) { return shell_road_path_kind(native_path(p).c_str()); };
        // A second way to a message box, beside the command host's own. It is recorded in the same
        // lists with the title "Vantrel" and the warning kind, so a test checks a box in one
        // manner whichever way it came.
        platform_ops.message_box = [](const char *text, int) {
            program->boxes.push_back(std::string("Vantrel|") + text);
            program->box_kinds.push_back(COMMAND_BOX_WARNING);
            return 0;
        };
        app_settings.log = 0;
        bind_machine();
        frame_bitmap.data = pixels;
        frame_bitmap.width = 720;
        frame_bitmap.height = 576;
        frame_bitmap.pitch = 1440;
        video_ops.present = present;
        history_ops.touch = [](const char *path) { program->touched.push_back(path); };

        // The host is emptied before its hooks are set, so a hook not named here has its default
        // value and nothing carries over from the saved table. Both action hooks lead to
        // command_action, and a command therefore ends in the tested code by either one.
        command_host = CommandHost{};
        command_host.action = [](int id) { command_action(id); };
        command_host.early_command = [](int id) { command_action(id); };
        command_host.menu_refresh_state = refresh;
        command_host.settings_save = count_save;
        // Read through a hook at call time, so a test can force a rate after the game has been
        // opened.
        command_host.game_forced_rate = [] { return game_forced_sample_rate; };
        command_action_host = CommandActionHost{};
        CommandActionHost &h = command_action_host;
        h.message_box = answer_box;
        h.save_file = answer_save;
        h.open_file = answer_open;
        h.restart = restart;
        h.open_folder = [](const char *f) { program->opened_folder = f; };
        // Writes a line with a known text in addition to counting, so that the log test can check
        // where it stands among the other lines.
        h.log_environment = [] {
            program->environment_logs++;
            log_printf("Environment: test");
        };
        // No window is changed: the hook sets the setting as if the switch had worked. The call
        // count lets a row tell a refused command from one that switched to the state it was
        // already in.
        h.set_fullscreen = [](int on) {
            program->fullscreen_calls++;
            app_settings.fullscreen = on;
        };
        h.storyware_open = [](int page) { program->storyware_page = page; };
        notify_host.status_bar_text = record_status;
        // These globals outlive a test. Speed, pause, forced rate, the latched speed toggles,
        // turbo and the sound model go back to known values, since a row such as speed_faster
        // counts on starting from 100.
        game_speed = 100;
        game_paused = 0;
        game_forced_sample_rate = 0;
        input_clear_speed_toggles();
        input_turbo_enabled = 1;
        sound_model_choice = 0;
    }
    void TearDown() override
    {
        // The movie is stopped and the game closed while the hooks and folders of the test are
        // still in place, because both may need them. Then the settings writer is waited for: a
        // write still under way could otherwise land in the folder while it is deleted.
        movie_stop();
        if (game_running) game_close();
        settings_wait_writer();
        shell_ops_reset_all();
        input_set_host(nullptr);
        command_host = saved_hooks;
        command_action_host = saved_actions;
        notify_host = saved_notify;
        state_machine = saved_state;
        reset_machine = saved_reset;
        movie_machine = saved_movie;
        path_host = saved_paths;
        frame_bitmap.data = nullptr;
        shown = nullptr;
        feed_pattern = 0;
        log_set_path(nullptr);
        settings_set_ini_path(nullptr);
        base_folder_reset();
        // The form with an error code does not throw, so a file that is still held open does not
        // turn a passed test into a failed one.
        std::error_code e;
        std::filesystem::remove_all(folder, e);
        program = nullptr;
    }

    std::string path(const char *name) const { return folder + "/" + name; }
    // The settings are written in the background. Without the wait a test could read the file
    // before the command's change is in it, or find no file yet.
    std::string settings_text(void)
    {
        settings_wait_writer();
        return read_text(path("vantrel.ini"));
    }
    std::string log_text(void) { return read_text(path("test.log")); }
    // Puts the image into the test's own folder before it opens it, so files made beside the game
    // go away with the folder. Results of game_open other than 1 count as a failure.
    bool open(const std::vector<uint8_t> &rom, const char *name)
    {
        write_bytes(path(name), rom);
        return game_open(path(name).c_str()) == 1;
    }
    bool open_logo(void) { return game_open((std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin").c_str()) == 1; }
    void frames(int n)
    {
        for (int i = 0; i < n; i++) runloop_run_frame(1, 1);
    }
    // Every text the status bar got since the last look, then forgotten.
    std::vector<std::string> take_status(void)
    {
        // The swap empties the record in the same step, so the next look sees just the texts that
        // came after this one.
        std::vector<std::string> s;
        s.swap(record.status);
        return s;
    }
};

// ---- One row per command or group ------------------------------------------------------

enum RowGame { NO_GAME, MD_GAME };

// One case of the table test. The fields from section to after each have a value that leaves their
// check out, so a row states just what matters for its command. That null is "not asked" and "" is
// "no message" is a real difference: an empty string makes a message that does appear an error.
struct ActionRow {
    const char *name;
    int id;
    RowGame game;
    // Runs with the game open, because the opening may itself set what the row wants to prepare.
    void (*before)(void);               // after the game opened; null: the defaults
    const char *section, *key, *value;  // in the settings file afterwards; null: not asked
    const char *message;                // the last status text; "" none at all; null: not asked
    // The marked item need not be the command that ran: leave_fullscreen runs 704 and looks at the
    // mark of 310, and a renderer that is missing is checked by the mark on 313.
    int mark_id, mark;                  // menu_item_checked after the refresh; mark_id 0: not asked
    bool (*after)(void);                // the session afterwards; null: not asked
};
VANTREL_PRINT_CASE_BY_NAME(ActionRow)

class CommandRow : public CommandSession, public ::testing::WithParamInterface<ActionRow> {};

// Short names for the two settings structures. As references at namespace scope they can be used
// in lambdas without a capture, which the function pointers of ActionRow require.
AppSettings &S = app_settings;
CoreConfig &C = core_config;

// Rows for switches put the setting on its other side first: show_frame_rate starts with show_fps
// at 0 and expects 1 in the file, so the result cannot come from a default. A new row should do
// the same where it does not set a fixed value. The name becomes part of the test's name, so it
// must be unique and made of letters, digits and underscores.
const ActionRow rows[] = {
    // Emulation.
    {"pause", 200, MD_GAME, nullptr, nullptr, nullptr, nullptr, "Paused", 200, 1, [] { return game_paused == 1; }},
    {"resume", 200, MD_GAME, [] { game_paused = 1; }, nullptr, nullptr, nullptr, "Resumed", 200, 0,
     [] { return game_paused == 0; }},
    {"pause_without_a_game", 200, NO_GAME, nullptr, nullptr, nullptr, nullptr, "", 0, 0,
     [] { return game_paused == 0; }},
    {"fast_forward_while_paused", 2598, MD_GAME, [] { game_paused = 1; }, nullptr, nullptr, nullptr, "Fast forward",
     2598, 1, [] { return runloop_pacing.fast_forward_notice == 1; }},
    {"fast_forward_running", 2598, MD_GAME, nullptr, nullptr, nullptr, nullptr, "", 2598, 1,
     [] { return input_fast_forward_latched() == 1; }},
    {"normal_speed_while_paused", 2598, MD_GAME, [] { game_paused = 1, input_toggle_fast_forward(); }, nullptr,
     nullptr, nullptr, "Normal speed", 2598, 0, nullptr},
    {"rewind", 2597, MD_GAME, nullptr, nullptr, nullptr, nullptr, "Rewinding", 2597, 1, nullptr},
    {"rewind_off", 2597, MD_GAME, input_toggle_rewind, nullptr, nullptr, nullptr, "Rewind off", 2597, 0, nullptr},
    {"speed_faster", 2611, MD_GAME, nullptr, nullptr, nullptr, nullptr, "Speed 125%", 2611, 1,
     [] { return game_speed == 125; }},
    {"speed_slower", 2612, MD_GAME, nullptr, nullptr, nullptr, nullptr, "Speed 75%", 2612, 1,
     [] { return game_speed == 75; }},
    {"speed_normal", 2613, MD_GAME, [] { game_speed = 300; }, nullptr, nullptr, nullptr, "Normal speed", 2613, 1,
     [] { return game_speed == 100; }},
    {"select_slot", 125, NO_GAME, nullptr, "general", "state_slot", "5", "Slot 5 selected", 125, 1, nullptr},
    {"auto_resume", 2505, NO_GAME, [] { S.autosave = 0; }, "general", "autosave", "1", "", 2505, 1, nullptr},
    {"pause_when_inactive", 242, NO_GAME, [] { S.pause_on_focus_loss = 0; }, "general", "pause_on_focus_loss", "1",
     "", 242, 1, nullptr},
    {"run_ahead", 3031, NO_GAME, nullptr, "emulation", "run_ahead", "1", "", 3031, 1, nullptr},
    // View.
    {"show_status_bar", 2829, NO_GAME, [] { S.hide_statusbar = 1; }, "general", "hide_statusbar", "0", "", 2829, 1,
     nullptr},
    {"always_on_top", 312, NO_GAME, [] { S.always_on_top = 0; }, "general", "always_on_top", "1", "", 312, 1, nullptr},
    {"toolbar_in_fullscreen", 287, NO_GAME, [] { S.fullscreen_toolbar = 0; }, "general", "fullscreen_toolbar", "1",
     "", 287, 1, nullptr},
    // Video.
    {"fullscreen_without_a_game", 310, NO_GAME, nullptr, nullptr, nullptr, nullptr, "", 0, 0,
     [] { return program->fullscreen_calls == 0; }},
    {"fullscreen", 310, MD_GAME, nullptr, "video", "fullscreen", "1", "", 310, 1, nullptr},
    {"leave_fullscreen", 704, MD_GAME, [] { S.fullscreen = 1; }, "video", "fullscreen", "0", "", 310, 0, nullptr},
    {"leave_fullscreen_in_a_window", 704, MD_GAME, [] { S.fullscreen = 0; }, nullptr, nullptr, nullptr, "", 0, 0,
     [] { return program->fullscreen_calls == 0 && S.fullscreen == 0; }},
    {"skip_filter_with_shaders", 2836, NO_GAME, [] { S.shader_skip_filter = 0; }, "video", "shader_skip_filter", "1",
     "", 2836, 1, nullptr},
    {"deinterlacing_on", 337, MD_GAME, [] { S.deinterlacing = 0, C.interlaced_double_height = 0; }, "video",
     "deinterlacing", "1", "", 337, 1,
     [] {
         // Switching deinterlacing on keeps the old double-height value, here 0, in
         // deinterlacing_saved_mode and sets the live one to 1; deinterlacing_off below expects
         // the kept 0 back. In double_field_kept_while_deinterlacing the command therefore changes
         // the kept value to 1 and the live value stays as it was. The test clears
         // viewport.changed beforehand, so both low bits found here were set by the command.
         return C.interlaced_double_height == 1 && S.deinterlacing_saved_mode == 0 &&
                (frame_bitmap.viewport.changed & 3) == 3;
     }},
    {"deinterlacing_off", 337, NO_GAME,
     [] { S.deinterlacing = 1, S.deinterlacing_saved_mode = 0, C.interlaced_double_height = 1; }, "video",
     "interlaced_double_height", "0", "", 337, 0, nullptr},
    {"double_field", 441, NO_GAME, [] { S.deinterlacing = 0, C.interlaced_double_height = 0; }, "video",
     "interlaced_double_height", "1", "", 441, 1, nullptr},
    {"double_field_kept_while_deinterlacing", 441, NO_GAME,
     [] { S.deinterlacing = 1, S.deinterlacing_saved_mode = 0, C.interlaced_double_height = 1; }, "video",
     "deinterlacing_saved_mode", "1", "", 0, 0, [] { return C.interlaced_double_height == 1; }},
    {"flicker_blending", 2670, NO_GAME, [] { S.flicker_blend = 0; }, "video", "flicker_blend", "1", "", 2670, 1,
     nullptr},
    {"dither_smoothing", 2671, NO_GAME, [] { S.dither_smooth = 0; }, "video", "dither_smooth", "1", "", 2671, 1,
     nullptr},
    {"integer_scaling", 2502, NO_GAME, [] { S.integer_scale = 0; }, "video", "integer_scale", "1", "", 2502, 1,
     nullptr},
    {"brighten", 336, NO_GAME, [] { S.brighten = 0; }, "video", "brighten", "1", "", 336, 1, nullptr},
    {"lcd_ghosting_medium", 447, NO_GAME, nullptr, "video", "lcd_ghosting", "160", "", 447, 1, nullptr},
    {"lcd_ghosting_off", 445, NO_GAME, [] { C.lcd_ghosting = 200; }, "video", "lcd_ghosting", "0", "", 445, 1, nullptr},
    {"scanlines", 334, NO_GAME, nullptr, "video", "scanline_pct", "75", "", 334, 1, nullptr},
    {"aspect_ratio", 323, NO_GAME, nullptr, "video", "aspect", "3", "", 323, 1, nullptr},
    {"borders", 353, MD_GAME, nullptr, "video", "overscan", "3", "", 353, 1, nullptr},
    {"frameskip", 454, NO_GAME, nullptr, "video", "frameskip", "4", "", 454, 1, nullptr},
    {"renderer_gdi", 313, NO_GAME, [] { S.renderer = 1; }, "video", "renderer", "0", "", 313, 1, nullptr},
    // A renderer that cannot draw here leaves the setting and the mark on GDI, which does.
    {"renderer_direct3d_12_missing", 316, NO_GAME, nullptr, "video", "renderer", "0",
     "Direct3D 12 is not available here: the classic renderer draws (Direct3D 12 needs Windows 10)", 313, 1, nullptr},
    {"renderer_direct3d_9_missing", 314, NO_GAME, nullptr, "video", "renderer", "0",
     "Direct3D 9 is not available here: the classic renderer draws", 313, 1, nullptr},
    {"vsync", 395, NO_GAME, [] { S.vsync = 0; }, "video", "vsync", "1", "", 395, 1, nullptr},
    {"variable_refresh_with_gdi", 396, NO_GAME, [] { S.renderer = 0, S.vrr = 0; }, "video", "vrr", "1", "", 0, 0,
     nullptr},
    {"variable_refresh_missing", 396, NO_GAME, [] { S.renderer = 2, S.vrr = 0; }, "video", "vrr", "1",
     "Variable refresh is not available here (it needs Windows 10 and a driver that supports it)", 0, 0, nullptr},
    {"start_in_fullscreen", 311, NO_GAME, [] { S.fullscreen_on_load = 0; }, "video", "fullscreen_on_load", "1", "",
     311, 1, nullptr},
    // Audio.
    {"mute_all", 400, MD_GAME, [] { S.enabled = 1; }, "audio", "enabled", "0", "Sound muted", 400, 1, nullptr},
    {"unmute_all", 400, MD_GAME, [] { S.enabled = 0; }, "audio", "enabled", "1", "Sound unmuted", 400, 0, nullptr},
    {"mute_fm", 2503, NO_GAME, [] { S.mute_fm = 0; }, "audio", "mute_fm", "1", "FM sound muted", 2503, 1, nullptr},
    {"mute_psg", 2504, NO_GAME, [] { S.mute_psg = 0; }, "audio", "mute_psg", "1", "PSG sound muted", 2504, 1,
     nullptr},
    {"unmute_dac", 2515, NO_GAME, [] { S.mute_dac = 1; }, "audio", "mute_dac", "0", "DAC sound unmuted", 2515, 0,
     nullptr},
    {"mute_pwm", 2509, NO_GAME, [] { S.mute_pwm = 0; }, "audio", "mute_pwm", "1", "PWM sound muted", 2509, 1, nullptr},
    {"mute_cd_audio_of_a_cartridge", 2516, MD_GAME, [] { S.mute_cdda = 0; }, nullptr, nullptr, nullptr, "", 0, 0,
     [] { return S.mute_cdda == 0 && program->saves == 0; }},
    {"mute_cd_audio", 2516, NO_GAME, [] { S.mute_cdda = 0; }, "audio", "mute_cdda", "1", "CD audio muted", 2516, 1,
     nullptr},
    {"console_model_1", 2861, MD_GAME, nullptr, "audio", "low_pass_filter", "1", "Console Model: Model 1", 2861, 1,
     [] { return C.ym3438 == 1 && S.nuked_ym2612 == 1 && C.lowpass_factor == 0x9999 && sound_model_choice == 1; }},
    {"console_model_2", 2862, MD_GAME, [] { C.low_pass_filter = 1; }, "audio", "nuked_ym2612", "0",
     "Console Model: Model 2", 2862, 1, [] { return C.ym3438 == 1 && C.low_pass_filter == 0; }},
    {"high_quality_psg", 404, MD_GAME, [] { C.hq_psg = 0; }, "audio", "hq_psg", "1", "", 404, 1, nullptr},
    {"low_pass", 403, MD_GAME, [] { C.low_pass_filter = 0; }, "audio", "low_pass_filter", "1", "", 403, 1, nullptr},
    {"low_pass_off", 403, NO_GAME, [] { C.low_pass_filter = 1; }, "audio", "low_pass_filter", "0", "", 403, 0,
     nullptr},
    {"three_band_eq", 3655, NO_GAME, [] { C.low_pass_filter = 1; }, "audio", "low_pass_filter", "2", "", 3655, 1,
     nullptr},
    {"mono", 402, NO_GAME, [] { C.mono = 0; }, "audio", "mono", "1", "", 402, 1, nullptr},
    {"overdrive", 3556, NO_GAME, [] { S.overdrive = 0; }, "audio", "overdrive", "1", "", 3556, 1, nullptr},
    {"even_out_loudness", 3533, NO_GAME, [] { S.normalize = 0; }, "audio", "normalize", "1", "", 3533, 1, nullptr},
    {"stereo_width", 2702, NO_GAME, nullptr, "audio", "stereo_width", "2", "", 2702, 1, nullptr},
    // Input.
    {"background_input", 540, NO_GAME, [] { S.background_input = 0; }, "input", "background_input", "1", "", 540, 1,
     [] { return input_settings.background_input == 1; }},
    // Options.
    {"region_europe", 212, MD_GAME, nullptr, "system", "region", "2", "", 212, 1,
     [] { return region_bits == REGION_EUROPE && pal_mode == 1 && vdp.frame_lines == 313 && (io_registers[0] & 0xC0) == 0xC0; }},
    {"region_japan_ntsc", 213, MD_GAME, nullptr, "system", "region", "3", "", 213, 1,
     [] { return region_bits == REGION_JAPAN && pal_mode == 0 && vdp.frame_lines == 262; }},
    {"preferred_order", 4123, NO_GAME, nullptr, "system", "region_order", "3", "", 4123, 1, nullptr},
    {"force_pal", 267, MD_GAME, nullptr, "system", "vdp_mode", "2", "", 267, 1,
     [] { return pal_mode == 1 && vdp.frame_lines == 313; }},
    {"console_game_gear", 227, NO_GAME, nullptr, "system", "console", "64",
     "Console setting applies the next time a game is opened", 227, 1, nullptr},
    // The Settings window's commands.
    {"lock_on", 233, NO_GAME, nullptr, "system", "lock_on", "3",
     "Lock-on cartridge applies the next time a game is opened", 233, 1, nullptr},
    {"boot_from_bios", 240, NO_GAME, [] { C.bios = 0; }, "system", "bios", "3",
     "BIOS setting applies the next time a game is opened", 240, 1, nullptr},
    {"boot_from_bios_off", 240, NO_GAME, [] { C.bios = 1; }, "system", "bios", "0",
     "BIOS setting applies the next time a game is opened", 240, 0, nullptr},
    {"address_errors", 241, NO_GAME, [] { C.address_error = 0; }, "system", "address_error", "1", "", 241, 1, nullptr},
    {"disc_latency", 244, NO_GAME, [] { C.cd_latency = 0; }, "system", "cd_latency", "1", "", 244, 1, nullptr},
    {"invert_mouse", 245, NO_GAME, [] { C.invert_mouse = 0; }, "input", "invert_mouse", "1", "", 245, 1,
     [] { return input_settings.invert_mouse == 1; }},
    {"crosshair", 246, NO_GAME, [] { C.gun_cursor = C.gun_cursor_2 = 1; }, "input", "gun_cursor", "0", "", 246, 0,
     [] { return C.gun_cursor_2 == 0 && input_settings.gun_cursor == 0; }},
    {"alternate_timing", 247, NO_GAME, [] { S.alt_timing = 0; }, "video", "alt_timing", "1", "", 0, 0, nullptr},
    {"rewind_history_size", 2572, NO_GAME, nullptr, "general", "rewind_size", "2", "", 2572, 1, nullptr},
    {"show_frame_rate", 360, NO_GAME, [] { S.show_fps = 0; }, "video", "show_fps", "1", "", 360, 1, nullptr},
    {"extended_game_gear_screen", 362, NO_GAME, [] { C.gg_extended_screen = 0; }, "video", "gg_extended_screen", "1",
     "", 362, 1, nullptr},
    {"master_system_side_borders", 460, NO_GAME, [] { S.sms_show_side_border = 0; }, "video", "sms_show_side_border",
     "1", "", 460, 1, nullptr},
    {"fm_chip_ym3438_nuked", 411, MD_GAME, nullptr, "audio", "nuked_ym2612", "0", "", 411, 1,
     [] { return C.ym3438 == 1 && opn2_chip_type == OPN2_TYPE_YM3438; }},
    {"fm_chip_mame_enhanced", 414, MD_GAME, nullptr, "audio", "ym2612_core", "2", "", 414, 1,
     [] { return C.ym3438 == 0; }},
    {"sample_rate_22050", 420, NO_GAME, nullptr, "audio", "sample_rate", "22050", "", 420, 1, nullptr},
    {"sample_rate_48000", 422, NO_GAME, nullptr, "audio", "sample_rate", "48000", "", 422, 1, nullptr},
    {"screenshot_output", 467, NO_GAME, nullptr, "video", "screenshot_output", "2", "", 467, 1, nullptr},
    {"screenshot_size", 472, NO_GAME, nullptr, "video", "screenshot_size", "2", "", 0, 0,
     [] { return program->refreshes == 0; }},
    {"recording_size", 3731, NO_GAME, nullptr, "video", "recording_size", "1", "", 0, 0, nullptr},
    {"recording_quality", 3738, NO_GAME, nullptr, "video", "recording_quality", "3", "", 0, 0, nullptr},
    {"recording_shape", 3746, NO_GAME, nullptr, "video", "recording_tv_shape", "1", "", 0, 0, nullptr},
    {"port_a_device", 512, MD_GAME, nullptr, "input", "port_a", "2", "", 512, 1,
     [] { return input_state.system[0] == 2; }},
    {"port_b_device", 553, NO_GAME, nullptr, "input", "port_b", "3", "", 553, 1, nullptr},
    {"confine_mouse", 2820, NO_GAME, [] { S.confine_mouse = 0; }, "input", "confine_mouse", "1", "", 0, 0, nullptr},
    {"pause_on_pad_disconnect", 3531, NO_GAME, [] { S.pause_on_pad_disconnect = 0; }, "input",
     "pause_on_pad_disconnect", "1", "", 0, 0, nullptr},
    {"option_messages", 3590, NO_GAME, [] { S.option_messages = 0; }, "osd", "option_messages", "1", "", 0, 0,
     nullptr},
    {"show_messages", 2506, NO_GAME, [] { S.osd = 0; }, "general", "osd", "1", "", 2506, 1, nullptr},
    {"high_quality_fm", 3640, NO_GAME, [] { C.hq_fm = 0; }, "audio", "hq_fm", "1", "", 0, 0, nullptr},
    {"fm_unit_on", 3647, NO_GAME, nullptr, "audio", "ym2413_mode", "1", "", 0, 0, nullptr},
    {"fm_unit_auto", 3645, NO_GAME, [] { C.ym2413_mode = 0; }, "audio", "ym2413_mode", "2", "", 0, 0, nullptr},
    {"opll_table_driven", 3651, NO_GAME, [] { C.opll_nuked = 1; }, "audio", "opll_nuked", "0", "", 0, 0, nullptr},
    {"enhanced_vertical_scroll", 3925, NO_GAME, [] { C.enhanced_vscroll = 0; }, "video", "enhanced_vscroll", "1", "",
     0, 0, nullptr},
    {"lock_ups_off", 3926, NO_GAME, [] { C.no_lock_ups = 0; }, "system", "lock_ups", "0", "", 0, 0, nullptr},
    {"sprite_limit_removed", 3927, NO_GAME, [] { C.no_sprite_limit = 0; }, "system", "no_sprite_limit", "1",
     "Sprite limit removed", 0, 0, nullptr},
    {"sprite_limit_on", 3927, NO_GAME, [] { C.no_sprite_limit = 1; }, "system", "no_sprite_limit", "0",
     "Sprite limit on", 0, 0, nullptr},
    {"cd_image_cache", 3928, NO_GAME, [] { C.cd_image_cache = 0; }, "system", "cd_image_cache", "1",
     "CD image cache on (the next disc loaded)", 0, 0, nullptr},
    {"smooth_motion", 3929, NO_GAME, [] { S.sync_display = 0; }, "video", "sync_display", "1", "", 0, 0, nullptr},
    {"confirm_exit", 2602, NO_GAME, [] { S.confirm_exit = 0; }, "general", "confirm_exit", "1", "", 0, 0, nullptr},
    {"keep_awake_off", 2603, NO_GAME, [] { S.keep_awake = 1; }, "general", "keep_awake", "0", "", 0, 0, nullptr},
    {"mute_when_inactive", 2604, NO_GAME, [] { S.mute_unfocused = 0; }, "general", "mute_unfocused", "1", "", 0, 0,
     nullptr},
    {"one_instance", 3670, NO_GAME, [] { S.single_instance = 0; }, "general", "single_instance", "1", "", 0, 0,
     nullptr},
    {"crash_report", 3671, NO_GAME, [] { S.crash_report = 0; }, "general", "crash_report", "1", "", 0, 0, nullptr},
    {"bezel_image", 2673, NO_GAME, [] { program->open_path = "C:\\Bezels\\arcade.png"; }, "video", "bezel",
     "C:\\Bezels\\arcade.png", "", 0, 0, nullptr},
    {"remove_bezel", 2674, NO_GAME, [] { std::snprintf(S.bezel, sizeof S.bezel, "frame.png"); }, "video", "bezel", "",
     "", 0, 0, nullptr},
    {"lock_window_shape", 3797, NO_GAME, [] { S.keep_aspect = 0; }, "video", "keep_aspect", "1", "", 0, 0, nullptr},
    {"desktop_resolution", 2940, NO_GAME, [] { S.fullscreen_width = 1280; }, "video", "fullscreen_width", "0", "", 0,
     0, nullptr},
    {"automatic_adapter", 3040, NO_GAME, [] { std::snprintf(S.adapter, sizeof S.adapter, "Card"); }, "video",
     "adapter", "", "", 0, 0, nullptr},
    {"default_sound_device", 2900, NO_GAME, [] { std::snprintf(S.device, sizeof S.device, "Speakers"); }, "audio",
     "device", "", "", 0, 0, nullptr},
    {"current_monitor", 3010, NO_GAME, [] { std::snprintf(S.fullscreen_monitor, sizeof S.fullscreen_monitor, "X"); },
     "video", "fullscreen_monitor", "", "", 0, 0, nullptr},
    // Commands without a menu item.
    {"turbo_off", 2564, NO_GAME, nullptr, nullptr, nullptr, nullptr, "Turbo off", 0, 0,
     [] { return input_turbo_enabled == 0; }},
    {"turbo_on_without_a_button", 2564, NO_GAME, [] { input_turbo_enabled = 0, input_settings.players[0].turbo_mask = 0; },
     nullptr, nullptr, nullptr, "Turbo on (no button has Turbo set)", 0, 0, nullptr},
    {"turbo_on", 2564, NO_GAME, [] { input_turbo_enabled = 0, input_settings.players[0].turbo_mask = 0x10; }, nullptr,
     nullptr, nullptr, "Turbo on", 0, 0, nullptr},
    {"page_turning_outside_a_pico_game", 2805, MD_GAME, nullptr, nullptr, nullptr, nullptr,
     "Page turning is for Sega Pico games", 0, 0, [] { return program->storyware_page == -1; }},
    {"record_input_without_a_game", 2691, NO_GAME, nullptr, nullptr, nullptr, nullptr, "Open a game first", 0, 0,
     nullptr},
    {"open_vantrel_folder", 184, NO_GAME, nullptr, nullptr, nullptr, nullptr, "", 0, 0,
     [] { return program->opened_folder == base_folder; }},
};

// Runs one row in a fixed order: open the game, prepare the state, forget what that caused, run
// the command, then check the file, the messages, the marks and the session. What is cleared must
// be cleared between the preparation and the command, or the opening of the game could satisfy the
// checks.
TEST_P(CommandRow, ChangesWhatItNames)
{
    const ActionRow &r = GetParam();
    if (r.game == MD_GAME) {
        ASSERT_TRUE(open_logo());
    }
    if (r.before) r.before();
    // Opening a game can save, refresh and send messages too. From here on the counters and texts
    // belong to the command alone.
    record.saves = record.refreshes = 0;
    record.marks = MenuContext{};
    take_status();
    // With the old file gone, a value found afterwards has been written since. Otherwise a value
    // that was already right would hide a command that saves nothing.
    std::remove(path("vantrel.ini").c_str());
    frame_bitmap.viewport.changed = 0;

    command_run(r.id);

    if (r.key) {
        // At least one save is asked for and not exactly one, since a command may save more than
        // once on its way.
        EXPECT_GE(record.saves, 1) << "the settings file was not written";
        EXPECT_EQ(ini_value(settings_text(), r.section, r.key), r.value) << "[" << r.section << "] " << r.key;
    }
    std::vector<std::string> status = take_status();
    if (r.message && !r.message[0]) {
        // GoogleTest evaluates the text after << when the check has failed, so front() is not
        // called on an empty list.
        EXPECT_TRUE(status.empty()) << status.front();
    } else if (r.message) {
        // An assertion that ends the test here, because back() on the next line needs at least one
        // text. Earlier texts of the same command are allowed; the last one is what stays in the
        // status bar.
        ASSERT_FALSE(status.empty()) << "no message";
        EXPECT_EQ(status.back(), r.message);
    }
    if (r.mark_id) {
        // The marks were emptied before the command, so without a refresh the mark below would be
        // read from a blank context. This check gives that failure its own message.
        EXPECT_GE(record.refreshes, 1) << "the menu was not refreshed";
        EXPECT_EQ(menu_item_checked(r.mark_id, &record.marks), r.mark) << "mark of " << r.mark_id;
    }
    if (r.after) {
        EXPECT_TRUE(r.after());
    }
}

// Takes the test names from the name field, so a failure is reported as ChangesWhatItNames/pause
// and not by a row number, and one row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Commands, CommandRow, ::testing::ValuesIn(rows), case_name<ActionRow>);

// ---- Edge cases ------------------------------------------------------------------------

TEST_F(CommandSession, GameSpeedStopsAtItsEndsAndStepsFromBetweenTheSpeeds)
{
    ASSERT_TRUE(open_logo());
    // The first two starts are the ends of the range, where a further step changes nothing. The
    // starts 110 and 10 are not speeds of the list and act as 100 does: faster gives 125 from
    // both, and slower from 110 gives 75, not 100.
    struct {
        int from, id, to;
    } cases[] = {
        {400, 2611, 400}, {25, 2612, 25}, {110, 2611, 125}, {110, 2612, 75}, {10, 2611, 125}, {300, 2613, 100},
    };
    for (const auto &c : cases) {
        game_speed = c.from;
        command_run(c.id);
        EXPECT_EQ(game_speed, c.to) << c.from << " then " << c.id;
        // The same table is put to the stepping function by itself, so the command and the
        // function cannot drift apart.
        EXPECT_EQ(game_speed_step(c.from, c.id), c.to);
    }
}

TEST_F(CommandSession, NextAndPreviousSlotWrapWithoutWritingTheSettings)
{
    struct {
        // Ten slots, 0 to 9, form a ring: 702 from 9 comes round to 0, and 703 from 0 goes back to
        // 9. The third case is an ordinary step.
        int from, id, to;
    } cases[] = {{9, 702, 0}, {0, 703, 9}, {4, 702, 5}};
    for (const auto &c : cases) {
        app_settings.state_slot = c.from;
        take_status();
        command_run(c.id);
        EXPECT_EQ(app_settings.state_slot, c.to);
        ASSERT_FALSE(record.status.empty());
        EXPECT_EQ(record.status.back(), "Slot " + std::to_string(c.to) + " selected");
    }
    // Stepping through the slots changes the setting in memory without a save, unlike choosing a
    // slot by its own command, which the select_slot row expects to find in the file.
    EXPECT_EQ(record.saves, 0);
    EXPECT_FALSE(std::filesystem::exists(path("vantrel.ini")));
}

TEST_F(CommandSession, StorywarePagesOfAPicoGameStopAtTheLastPage)
{
    // The console name in the header is what makes this a Pico game. The check of the model
    // follows at once, because the page commands refuse on other consoles and the rest would fail
    // for a reason hard to see.
    ASSERT_TRUE(open(md_rom(0x20000, 0x1FFFF, true, "SEGA PICO       "), "book.md"));
    ASSERT_EQ(console_model, MODEL_PICO);
    // The page is set directly to the last one, 7. The next-page command must then keep it there,
    // yet still tell the storyware hook and the status bar, so the user sees that the key was
    // taken.
    pico_page = 7;
    command_run(2804);  // the next page
    EXPECT_EQ(pico_page, 7);
    EXPECT_EQ(record.storyware_page, 7);
    EXPECT_EQ(record.status.back(), "Pico page 7");
    pico_page = 1;
    command_run(2805);  // the previous page closes the book from page 1
    EXPECT_EQ(pico_page, 0);
    EXPECT_EQ(record.status.back(), "Storyware closed");
    EXPECT_EQ(record.storyware_page, 0);
}

TEST_F(CommandSession, InterfaceSizeAsksForTheRestartOnlyWhenItChanges)
{
    app_settings.large_ui = 0;
    command_run(3660);  // Normal while Normal is in use
    EXPECT_TRUE(record.boxes.empty());
    EXPECT_EQ(record.saves, 0);
    EXPECT_EQ(app_settings.large_ui, 0);

    // Answering No puts off the restart and not the choice: the new size is in memory and in the
    // file all the same. The Yes further down goes back to Normal, which is again a change and so
    // asks again.
    record.answers = {COMMAND_ANSWER_NO};
    command_run(3661);
    EXPECT_EQ(app_settings.large_ui, 1);
    EXPECT_EQ(ini_value(settings_text(), "video", "large_ui"), "1");
    ASSERT_EQ(record.boxes.size(), 1u);
    EXPECT_EQ(record.boxes[0], "Interface Size|Vantrel needs to restart for this to take effect.\n\nRestart now?");
    EXPECT_EQ(record.box_kinds[0], COMMAND_BOX_QUESTION);
    EXPECT_EQ(record.restarts, 0);

    record.answers = {COMMAND_ANSWER_YES};
    command_run(3660);
    EXPECT_EQ(app_settings.large_ui, 0);
    EXPECT_EQ(record.restarts, 1);
}

TEST_F(CommandSession, ConsoleChoicesStoreTheirCodes)
{
    // The command for entry k is 220 + k, while the stored codes are not consecutive: k = 7 is
    // command 227 and stores 0x40, which the settings file shows as 64. A new entry therefore
    // needs its place in this table as well as its command.
    const int codes[9] = {0, 1, 2, 3, 0x10, 0x20, 0x21, 0x40, 0x80};
    for (int k = 0; k < 9; k++) {
        take_status();
        command_run(220 + k);
        EXPECT_EQ(core_config.console, codes[k]) << 220 + k;
        EXPECT_EQ(ini_value(settings_text(), "system", "console"), std::to_string(codes[k]));
        ASSERT_EQ(record.status.size(), 1u);
        EXPECT_EQ(record.status[0], "Console setting applies the next time a game is opened");
        // Looks at the nine marks after each choice, because a choice has to take the mark away
        // from the item before it as well as set its own.
        for (int j = 0; j < 9; j++)
            EXPECT_EQ(menu_item_checked(220 + j, &record.marks), j == k ? 1 : 0) << "chose " << 220 + k;
    }
}

TEST_F(CommandSession, RunAheadHotkeyCyclesWithItsNoticeAndLogLine)
{
    // SetUp leaves the log off, and this test looks for a log line, so it has to be on before the
    // first command.
    app_settings.log = 1;
    app_settings.run_ahead = 0;
    const char *names[3] = {"1 Frame", "2 Frames", "Off"};
    // The start is 0, so the values run (k + 1) % 3 = 1, 2, 0, in step with the names. The log
    // keeps growing over the three rounds, but the three names differ, so each search can be met
    // just by its own round's line.
    for (int k = 0; k < 3; k++) {
        take_status();
        command_run(4132);
        EXPECT_EQ(app_settings.run_ahead, (k + 1) % 3);
        ASSERT_FALSE(record.status.empty());
        EXPECT_EQ(record.status.back(), std::string("Run-Ahead: ") + names[k]);
        EXPECT_NE(log_text().find(std::string("Run-Ahead (hotkey): ") + names[k] + "\n"), std::string::npos);
        EXPECT_EQ(ini_value(settings_text(), "emulation", "run_ahead"), std::to_string((k + 1) % 3));
    }
}

TEST_F(CommandSession, AForcedRateRefusesTheOtherSampleRates)
{
    ASSERT_TRUE(open_logo());
    // The opened game is not a 32X+ one, so the forced rate is set by hand, after the opening.
    // Command 420, for 22050, must then leave both the setting and the file alone, whereas 421
    // asks for the forced 44100 itself and is accepted.
    game_forced_sample_rate = 44100;
    app_settings.sample_rate = 48000;
    command_run(420);
    EXPECT_EQ(app_settings.sample_rate, 48000);
    EXPECT_EQ(record.status.back(), "A 32X+ game runs at 44100 Hz");
    EXPECT_EQ(record.saves, 0);
    command_run(421);
    EXPECT_EQ(app_settings.sample_rate, 44100);
}

// ---- Fix Checksum ------------------------------------------------------------------------

TEST_F(CommandSession, FixChecksumRefusesAPicoGame)
{
    // The stored checksum is wrong on purpose. With a right one the refusal could not be told from
    // a file that needs no fix.
    ASSERT_TRUE(open(md_rom(0x20000, 0x1FFFF, false, "SEGA PICO       "), "pico.md"));
    command_run(2803);
    ASSERT_EQ(record.boxes.size(), 1u);
    EXPECT_EQ(record.boxes[0], "Vantrel|Fix Checksum is for Mega Drive / Genesis games (not Master System, Game Gear, "
                               "SG-1000, Mega CD, 32X or Pico).");
    EXPECT_EQ(record.box_kinds[0], COMMAND_BOX_INFORMATION);
    EXPECT_TRUE(record.save_proposed.empty());
}

TEST_F(CommandSession, FixChecksumOfARightGameSaysSo)
{
    std::vector<uint8_t> rom = md_rom(0x20000, 0x1FFFF, true);
    ASSERT_TRUE(open(rom, "right.bin"));
    command_run(2803);
    ASSERT_EQ(record.boxes.size(), 1u);
    char text[128];
    // The expected number comes from word_sum over the same bytes, with four upper-case
    // hexadecimal digits as the box shows it.
    std::snprintf(text, sizeof text, "Vantrel|The checksum of the header (%04X) is right already.",
                  word_sum(rom, 0x200, 0x1FFFF));
    EXPECT_EQ(record.boxes[0], text);
    EXPECT_TRUE(record.save_proposed.empty()) << "no file to save";
}

TEST_F(CommandSession, FixChecksumWithTheRomEndFixedSavesBothFields)
{
    // A ROM End of $FFFF in a file of $20000 bytes describes the first half alone. The game really
    // ends at $1FFFF, and this difference is what makes the command ask its question before it
    // saves.
    std::vector<uint8_t> rom = md_rom(0x20000, 0x0FFFF, false);
    ASSERT_TRUE(open(rom, "short end.bin"));
    record.answers = {COMMAND_ANSWER_YES};
    record.save_path = win(path("short end (fixed).bin"));
    command_run(2803);
    EXPECT_EQ(record.save_proposed, "short end (fixed).bin");
    ASSERT_EQ(record.boxes.size(), 2u);
    EXPECT_EQ(record.boxes[0],
              "Vantrel|The ROM End in the header is $FFFF, but the game ends at $1FFFF.\n\nYes: set the ROM End to "
              "$1FFFF too, and make the checksum of the whole game.\nNo: leave the ROM End, and make the checksum of "
              "the header's range only.");
    EXPECT_EQ(record.box_kinds[0], COMMAND_BOX_YES_NO_CANCEL);
    std::vector<uint8_t> fixed = read_bytes(path("short end (fixed).bin"));
    ASSERT_EQ(fixed.size(), rom.size());
    // The four bytes are $0001FFFF with the high byte first, the address of the last byte of the
    // file.
    EXPECT_EQ(fixed[0x1A4], 0x00);
    EXPECT_EQ(fixed[0x1A5], 0x01);
    EXPECT_EQ(fixed[0x1A6], 0xFF);
    EXPECT_EQ(fixed[0x1A7], 0xFF);
    // Taken from the image before the fix, which is right here: the sum starts at $200, and both
    // changed fields lie below it, so changing the ROM End does not change the sum.
    uint16_t sum = word_sum(rom, 0x200, 0x1FFFF);
    EXPECT_EQ(fixed[0x18E] << 8 | fixed[0x18F], sum);
    // Everything else is the file as it was.
    for (size_t i = 0; i < rom.size(); i++)
        if ((i < 0x18E || i > 0x18F) && (i < 0x1A4 || i > 0x1A7)) {
            // An assertion that stops at the first wrong byte. A file that is off by one place
            // would otherwise report a failure for nearly all of its 131072 bytes.
            ASSERT_EQ(fixed[i], rom[i]) << i;
        }
    char done[512];
    std::snprintf(done, sizeof done,
                  "Vantrel|The checksum of the header is now %04X (it was %04X).\nThe ROM End is the end of the game "
                  "now.\n\nSaved:\n%s",
                  sum, rom[0x18E] << 8 | rom[0x18F], record.save_path.c_str());
    EXPECT_EQ(record.boxes[1], done);
}

TEST_F(CommandSession, FixChecksumOfTheHeaderRangeOnlyOrCancelled)
{
    std::vector<uint8_t> rom = md_rom(0x20000, 0x0FFFF, false);
    ASSERT_TRUE(open(rom, "range.bin"));
    // Cancel ends the command at the question. The save path is already set, so had the dialog
    // been reached it would have been accepted and the file would exist.
    record.answers = {COMMAND_ANSWER_CANCEL};
    record.save_path = win(path("range (fixed).bin"));
    command_run(2803);
    EXPECT_EQ(record.boxes.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(path("range (fixed).bin")));

    // The same open game is tried again with No, which also shows that the cancelled attempt left
    // nothing behind that blocks the next one. The checksum then covers $200 to $FFFF, the range
    // the header still names.
    record.answers = {COMMAND_ANSWER_NO};
    command_run(2803);
    std::vector<uint8_t> fixed = read_bytes(path("range (fixed).bin"));
    ASSERT_EQ(fixed.size(), rom.size());
    EXPECT_EQ(fixed[0x18E] << 8 | fixed[0x18F], word_sum(rom, 0x200, 0xFFFF));
    // The byte at $1A5 is the one that tells $0000FFFF from $0001FFFF; the two bytes after it are
    // FF in both.
    EXPECT_EQ(fixed[0x1A5], 0x00) << "the ROM End stays";
    EXPECT_EQ(fixed[0x1A6], 0xFF);
}

TEST_F(CommandSession, FixChecksumToAnUnwritablePlaceSaysSo)
{
    // The ROM End is right here and just the checksum is wrong, so no question comes first and the
    // warning is the one box. The save path lies in a folder that was not made, which makes the
    // write fail on every platform.
    ASSERT_TRUE(open(md_rom(0x20000, 0x1FFFF, false), "wrong.bin"));
    record.save_path = win(path("no such folder/wrong (fixed).bin"));
    command_run(2803);
    ASSERT_EQ(record.boxes.size(), 1u);
    EXPECT_EQ(record.boxes[0], "Vantrel|The file could not be written:\n\n" + record.save_path);
    EXPECT_EQ(record.box_kinds[0], COMMAND_BOX_WARNING);
}

// ---- Run Mega CD BIOS ------------------------------------------------------------------

TEST_F(CommandSession, RunMegaCdBiosWithoutItsFileNamesFileAndFolder)
{
    command_run(4101);
    ASSERT_EQ(record.boxes.size(), 1u);
    // The folder in the message is worked out by the program's own path_resolve. It lies under the
    // test's fresh base folder, so no BIOS of the computer the tests run on can be found by
    // accident.
    std::string folder_text = path_resolve("BIOS");
    EXPECT_EQ(record.boxes[0], "Vantrel|The Mega CD BIOS for Europe is missing.\n\nPut bios_CD_E.bin in the BIOS "
                               "folder:\n" +
                                   folder_text);
    EXPECT_EQ(record.box_kinds[0], COMMAND_BOX_WARNING);
    EXPECT_FALSE(game_is_running());
}

#ifdef VANTREL_MCD_BIOS
TEST_F(CommandSession, RunMegaCdBiosRunsItOutsideTheRecentFilesAndHistory)
{
#ifndef _WIN32
    GTEST_SKIP() << "the core loader reads the BIOS folder's \\ paths only on Windows";
#endif
    std::filesystem::create_directories(path("BIOS"));
    // Command 4100 is answered by the file with U in its name, as 4101 above names the one with E.
    // It is copied into the test's own BIOS folder, where the program looks for it.
    write_bytes(path("BIOS/bios_CD_U.bin"), read_bytes(std::string(VANTREL_MCD_BIOS) + "/bios_CD_U.bin"));
    command_run(4100);
    EXPECT_TRUE(record.boxes.empty()) << record.boxes.front();
    ASSERT_TRUE(game_is_running());
    EXPECT_EQ(console_model, MODEL_MEGA_CD);
    frames(30);
    EXPECT_TRUE(game_is_running());
    // The list must be empty from end to end and not merely lack the BIOS, since no other game has
    // been opened in this session.
    for (const auto &recent : app_settings.recent_files) EXPECT_STREQ(recent, "");
    EXPECT_TRUE(record.touched.empty());
    // The flag has to be back at 0 once the command is done, so that it does not apply to the game
    // opened next.
    EXPECT_EQ(open_without_history, 0);
}
#endif

#ifdef VANTREL_MCD_BIOS
// The loudest left sample of the next n frames' sound as the frame runner mixed it (the
// stand-in BIOS's PCM wave plays on the right).
int loudest(int n)
{
    // The peak runs over all n frames together, so a single loud sample is enough for a "greater
    // than" check, while a "less than" check needs the whole stretch to be quiet.
    int peak = 0;
    for (int i = 0; i < n; i++) {
        runloop_run_frame(1, 1);
        int count = 0;
        const int16_t *s = frame_runner_sound(&count);
        // The samples are left and right in turn and count is the number of pairs, so 2 * k picks
        // the left one. The widening to int comes before abs, because 32768, the size of the
        // lowest 16-bit value, does not fit in 16 bits.
        for (int k = 0; k < count; k++) peak = std::max(peak, std::abs((int)s[2 * k]));
    }
    return peak;
}

// The stand-in BIOS plays the disc's audio track: Mute: CD Audio silences it from the next
// frame, with and without run-ahead, and the volume setting is left as it was.
TEST_F(CommandSession, MuteCdAudioSilencesThePlayingTrackAndUnmutingBringsItBack)
{
    std::filesystem::create_directories(path("BIOS"));
    // All three regions are supplied, so the test does not depend on which one the disc leads to.
    // name + 5 skips "BIOS/" and leaves the bare file name for the source folder.
    for (const char *name : {"BIOS/bios_CD_U.bin", "BIOS/bios_CD_E.bin", "BIOS/bios_CD_J.bin"})
        write_bytes(path(name), read_bytes(std::string(VANTREL_MCD_BIOS) + "/" + (name + 5)));
    const std::vector<uint8_t> bin = mcd_disc_bin(900);
    ASSERT_TRUE(mcd_disc_write_file(path("game.bin"), bin.data(), bin.size()));
    const std::string cue = mcd_disc_cue("game.bin");
    ASSERT_TRUE(mcd_disc_write_file(path("game.cue"), cue.data(), cue.size()));
    app_settings.mute_cdda = 0;
    app_settings.run_ahead = 0;
    // The frame runner works with the settings it took last, so a changed setting has no effect on
    // the sound until this call. The test drives the frames itself and has to repeat it after each
    // change.
    frame_runner_take_settings();
    ASSERT_EQ(game_open(path("game.cue").c_str()), 1) << (record.boxes.empty() ? "" : record.boxes.back());
    ASSERT_EQ(console_model, MODEL_MEGA_CD);
    int started = 0;
    // Runs one frame at a time until one is louder than 4000 and gives up after 450. The BIOS
    // needs some time to start the track, and a fixed wait would be either too short or needlessly
    // long.
    for (int i = 0; i < 450 && !started; i++) started = loudest(1) > 4000;
    ASSERT_TRUE(started) << "the track never played";
    const int volume = core_config.cdda_volume;

    // Each round ends with the track unmuted, so the second one starts from sound again. The first
    // check of a round proves that there is something to silence; without it a track that had
    // stopped would pass as muted.
    for (int run_ahead : {0, 1}) {
        SCOPED_TRACE(run_ahead ? "run-ahead" : "no run-ahead");
        app_settings.run_ahead = run_ahead;
        frame_runner_take_settings();
        EXPECT_GT(loudest(10), 4000);
        command_run(2516);
        EXPECT_EQ(app_settings.mute_cdda, 1);
        EXPECT_EQ(take_status().back(), "CD audio muted");
        frame_runner_take_settings();  // as the run loop does at every tick
        loudest(2);                    // the step down to silence
        // A limit of 16 and not exact silence, which leaves room for a small remainder in the mix
        // yet is far below the 4000 of the playing track.
        EXPECT_LT(loudest(20), 16);
        EXPECT_EQ(core_config.cdda_volume, volume);
        command_run(2516);
        EXPECT_EQ(app_settings.mute_cdda, 0);
        frame_runner_take_settings();
        EXPECT_GT(loudest(10), 4000);
    }
    // Muting must not switch run-ahead off on its way; if it did, the second round would have
    // tested the same path as the first.
    EXPECT_EQ(app_settings.run_ahead, 1) << "run-ahead stayed on";
}
#endif

// ---- Sound cores, the log, Factory Reset ---------------------------------------------------

TEST_F(CommandSession, ChipCommandsLeaveTheChosenCoreRunning)
{
    // The size of the sound state serves as the sign of the core that is running. 410 and 411
    // share one block size, so the chip type tells them apart, and the 0 at 412 leaves that check
    // out. 412 stands between them so that the cycle core is left and entered again.
    ASSERT_TRUE(open_logo());
    struct {
        int id;
        uint32_t block;
        int type;
    } md[] = {
        {410, SOUND_BLOCK_OPN2_CYCLE, OPN2_TYPE_YM2612},
        {412, SOUND_BLOCK_YM2612, 0},
        {411, SOUND_BLOCK_OPN2_CYCLE, OPN2_TYPE_YM3438},
    };
    for (const auto &c : md) {
        command_run(c.id);
        // Two frames are run before the look, so the chosen core has to survive real emulation and
        // not just the moment of the command.
        frames(2);
        EXPECT_EQ(soundchips_state_size(), c.block) << c.id;
        if (c.type) {
            EXPECT_EQ(opn2_chip_type, c.type) << c.id;
        }
    }
    game_close();

    ASSERT_TRUE(open(sms_rom(), "fm.sms"));
    ASSERT_TRUE(console_model == MODEL_SMS || console_model == MODEL_SMS2);
    // The FM unit is switched on before its two cores are chosen, since it is their state that is
    // measured. The last line of the test makes sure that changing the core did not change this
    // setting.
    command_run(3647);  // the FM unit on
    struct {
        int id;
        uint32_t block;
    } sms[] = {{3650, SOUND_BLOCK_OPLL_CYCLE}, {3651, SOUND_BLOCK_YM2413}};
    for (const auto &c : sms) {
        command_run(c.id);
        frames(2);
        EXPECT_EQ(soundchips_state_size(), c.block) << c.id;
    }
    EXPECT_EQ(core_config.ym2413_mode, 1);
}

TEST_F(CommandSession, EnableLogWritesItsLineAndTheEnvironment)
{
    app_settings.log = 0;
    command_run(3530);
    EXPECT_EQ(app_settings.log, 1);
    EXPECT_EQ(record.environment_logs, 1);
    std::string log = log_text();
    EXPECT_NE(log.find("Logging switched on\n"), std::string::npos) << log;
    // The line about the switch has to come before the environment, which means the log must be on
    // by the time log_environment is called.
    EXPECT_LT(log.find("Logging switched on"), log.find("Environment: test"));
    EXPECT_EQ(ini_value(settings_text(), "general", "log"), "1");
    // The second call switches the log off again. The environment belongs to switching on, so its
    // count stays at 1.
    command_run(3530);
    EXPECT_EQ(record.environment_logs, 1);
}

TEST_F(CommandSession, FactoryResetDeletesTheSettingsAndRestartsOnlyWhenAsked)
{
    // Saves once so that there is a file at all. Without it the check after Yes would pass even if
    // the command deleted nothing.
    settings_save();
    std::string ini = path("vantrel.ini");
    settings_wait_writer();
    ASSERT_TRUE(std::filesystem::exists(ini));

    record.answers = {COMMAND_ANSWER_NO};
    command_run(3798);
    ASSERT_EQ(record.boxes.size(), 1u);
    // Searching backwards from position 0 can match at the start alone, so this tests how the text
    // begins and leaves the rest of the box free to change.
    EXPECT_EQ(record.boxes[0].rfind("Factory Reset|Put EVERYTHING back as a new copy of the program starts?\n\n", 0),
              0u);
    EXPECT_EQ(record.box_kinds[0], COMMAND_BOX_WARNING_YES_NO);
    EXPECT_TRUE(std::filesystem::exists(ini));
    EXPECT_EQ(record.restarts, 0);
    EXPECT_EQ(factory_reset_pending, 0);

    record.answers = {COMMAND_ANSWER_YES};
    command_run(3798);
    EXPECT_FALSE(std::filesystem::exists(ini));
    EXPECT_EQ(record.restarts, 1);
    settings_save();  // blocked until the restart
    settings_wait_writer();
    EXPECT_FALSE(std::filesystem::exists(ini));

    // A restart that did not happen gives the settings back to the file.
    factory_reset_pending = 0;
    // The earlier restart was only answered and the process lives on, so the flag had to be
    // cleared by hand. With the answer 0 the command has to undo its own work: it takes the flag
    // back, says so, and writes the settings again, although the file was already gone.
    record.restart_result = 0;
    record.answers = {COMMAND_ANSWER_YES};
    take_status();
    command_run(3798);
    EXPECT_EQ(factory_reset_pending, 0);
    EXPECT_EQ(record.status.back(), "The program could not be restarted");
    settings_wait_writer();
    EXPECT_TRUE(std::filesystem::exists(ini));
}

// A VGM log of the running game: the menus offer Stop Recording and no second log, and
// Stop Recording ends and writes the log while the game goes on.
TEST_F(CommandSession, StopRecordingWritesTheVgmLogWhileTheGameRuns)
{
    ASSERT_TRUE(open_logo());
    vgm_log_ops_bind();
    ASSERT_EQ(vgm_log_command(CMD_RECORD_VGM, nullptr), 1);
    ASSERT_TRUE(vgm_log_active());
    // The log command is called directly here, so the marks are refreshed by hand before they are
    // read. The same is done after the stop, as the marks would otherwise still show the log
    // running.
    refresh();
    EXPECT_EQ(record.marks.vgm, 1);
    EXPECT_EQ(menu_item_greyed(CMD_STOP_RECORDING, &record.marks), 0);
    for (int id : {CMD_RECORD_VGM, CMD_RECORD_AUDIO, CMD_RECORD_VIDEO, CMD_RECORD_GIF})
        EXPECT_EQ(menu_item_greyed(id, &record.marks), 1) << id;
    frames(60);

    take_status();
    ASSERT_EQ(vgm_log_command(CMD_STOP_RECORDING, nullptr), 1);
    EXPECT_FALSE(vgm_log_active());
    EXPECT_TRUE(game_running);
    EXPECT_EQ(record.status.back(), "Recording saved");
    refresh();
    EXPECT_EQ(record.marks.vgm, 0);
    EXPECT_EQ(menu_item_greyed(CMD_STOP_RECORDING, &record.marks), 1);
    EXPECT_EQ(menu_item_greyed(CMD_RECORD_VGM, &record.marks), 0);

    std::vector<std::string> logs;
    // The search goes through subfolders, so it does not depend on how the recordings are sorted
    // below that folder. Exactly one log is expected, as one was started.
    for (const auto &e : std::filesystem::recursive_directory_iterator(path("Recordings")))
        if (e.path().extension() == ".vgm") logs.push_back(e.path().string());
    ASSERT_EQ(logs.size(), 1u);
    std::vector<uint8_t> f = read_bytes(logs[0]);
    // The file must be longer than the header before its bytes are read by position, and a log
    // with nothing after the header would be no recording.
    ASSERT_GT(f.size(), (size_t)VGM_HEADER_MAIN);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "Vgm ");
    // In the VGM format 0x66 is the command that ends the sound data. Found as the last byte, it
    // shows that the stop finished the stream.
    EXPECT_EQ(f.back(), 0x66);
    // The count is stored low byte first. The top byte is made unsigned before its shift, since a
    // large one would otherwise reach the sign bit of an int.
    const uint32_t samples = f[0x18] | f[0x19] << 8 | f[0x1A] << 16 | (uint32_t)f[0x1B] << 24;
    // VGM time runs at 44100 samples a second: 735 for a frame of 1/60 second and 882 for one of
    // 1/50. The 60 frames run above therefore make 44100 samples, or 52920 on a PAL machine.
    EXPECT_EQ(samples, 60u * (pal_mode ? 882u : 735u));
}

// ---- Input movies -------------------------------------------------------------------------

#ifdef VANTREL_PROGRAMS
TEST_F(CommandSession, AnInputMovieRecordedAndPlayedGivesTheSameFrames)
{
#ifndef _WIN32
    GTEST_SKIP() << "the movie files are opened with the program's \\ paths, which only Windows reads";
#endif
    ASSERT_TRUE(game_open((std::string(VANTREL_PROGRAMS) + "/md_both_pads.bin").c_str()) == 1);
    // Recording starts in a game that is already running, so the playback has to bring that
    // starting point back and cannot rely on a fresh start.
    frames(10);
    std::vector<uint32_t> recorded, played;
    take_status();
    command_run(2691);
    ASSERT_EQ(record.status.back(), "Recording the input");
    feed_pattern = 1;
    input_frame = 0;
    shown = &recorded;
    frames(90);
    shown = nullptr;
    command_run(2693);
    feed_pattern = 0;
    int changes = 0;
    // Guards the comparison at the end: in a game that ignored the pads the two lists would be
    // equal even if the movie had lost its input. At most 89 changes are possible over 90 frames,
    // and more than 10 are asked for.
    for (size_t i = 1; i < recorded.size(); i++) changes += recorded[i] != recorded[i - 1];
    ASSERT_GT(changes, 10) << "the picture must follow the pads";

    // The recording is the one file of the input folder.
    std::string input_folder = folder + "/Recordings/Input";
    std::string movie;
    for (const auto &e : std::filesystem::recursive_directory_iterator(input_folder))
        if (e.path().extension() == ".vnm") movie = e.path().string();
    // Stops here if no movie was found, because the open dialog would answer an empty path as a
    // cancel and the failure would show up much later.
    ASSERT_FALSE(movie.empty());
    frames(20);  // the game goes on elsewhere before the playback
    record.open_path = win(movie);
    command_run(2692);
    EXPECT_TRUE(record.boxes.empty()) << record.boxes.front();
    // The pattern is off during the playback, so the pads the machine gets come from the movie.
    // The list is attached after the play command, just as it was attached after the record
    // command, so both cover the same 90 frames.
    shown = &played;
    frames(90);
    shown = nullptr;
    command_run(2693);
    // Compares number, order and content of the frames in one step: a picture that came one frame
    // late would already make the lists differ.
    EXPECT_EQ(played, recorded);
}
#endif

}  // namespace command_actions_test
