// State slots: the files of a slot with their exact names, .crc text and thumbnail,
// loading with the ROM check and its question, one level of undo for save and load,
// the failures and their notices, and a save killed half-way.
#include "frontend/shell/state_slots.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/byte_order.h"
#include "frontend/base/app_settings.h"
#include "frontend/shell/battery_save.h"
#include "frontend/base/whole_files.h"
#include "saves_support.h"

namespace state_slots_test {

namespace {

// Exactly 16 characters, so the copies and compares of 16 bytes take the text without its closing
// null.
const char SIGNATURE[] = "CALDRTH-QX 1.7.6";

// Plays the emulated machine. A state made from it is the 16 signature bytes and the 3000 machine
// bytes, 3016 in all. Tests change the fields to turn it into another game or to make it fail, and
// read the counters and questions to see what the slot code called.
struct FakeCore {
    int is32x = 0, megacd = 0, pico = 0, rom = 1;
    uint32_t crc = 0x00ABCDEF;
    std::vector<uint8_t> machine = std::vector<uint8_t>(3000, 1);
    std::vector<uint8_t> speech = std::vector<uint8_t>(140, 7);
    int save_fails = 0;
    int loads = 0, after_loads = 0, field_resets = 0;
    int answer = 0;
    std::vector<std::string> questions;
    uint16_t picture_colour = 0xF800;
    unsigned long now = 5000;
    const char *refusal = "";  // the core's reason for a refused state
};
// The hooks are plain functions without a context argument, so they find the fixture's FakeCore
// through this pointer. It is set in SetUp and null again after TearDown, and the fakes that read
// it do not check it.
FakeCore *core;

int fake_running(void) { return save_game && save_game->running; }
int fake_32x(void) { return core->is32x; }
int fake_megacd(void) { return core->megacd; }
int fake_pico(void) { return core->pico; }
int fake_rom(void) { return core->rom; }
uint32_t fake_crc(void) { return core->crc; }
// Returns the bytes written, 3016 with the default machine; 0 stands for a state that could not be
// made.
int fake_save(uint8_t *out)
{
    if (core->save_fails) return 0;
    std::memcpy(out, SIGNATURE, 16);
    std::memcpy(out + 16, core->machine.data(), core->machine.size());
    return 16 + (int)core->machine.size();
}
// Counts the call before checking anything, so a refused state counts too and an unchanged counter
// proves the core was never asked. Bytes after the first 3016 are ignored: a state with something
// behind it loads here, and refusing it is left to the caller.
int fake_load(const uint8_t *in, int size)
{
    core->loads++;
    int n = 16 + (int)core->machine.size();
    if (size < n || std::memcmp(in, SIGNATURE, 16) != 0) return 0;
    std::memcpy(core->machine.data(), in + 16, core->machine.size());
    return n;
}
const char *fake_error(void) { return core->refusal; }
int fake_pcm_save(uint8_t *out)
{
    std::memcpy(out, core->speech.data(), core->speech.size());
    return (int)core->speech.size();
}
// Takes the last 140 bytes of what it gets, so the result is the same whether it is handed the
// speech block alone or a buffer that ends with it.
int fake_pcm_load(const uint8_t *state, int size)
{
    if (size < 140) return 0;
    core->speech.assign(state + size - 140, state + size);
    return 1;
}
// Tells how many bytes the state's own blocks take, 3016 for a good one however much follows, or 0
// if it is cut short or has another signature. SetUp does not install it; the test of overlong
// states does.
int fake_length(const uint8_t *in, int size)
{
    int n = 16 + (int)core->machine.size();
    return size >= n && std::memcmp(in, SIGNATURE, 16) == 0 ? n : 0;
}
int fake_bound32(void) { return 0x200000; }
// Needs room for the full 3016 bytes before it writes, and answers 0 for a smaller buffer.
int fake_save32(uint8_t *out, int capacity) { return capacity >= 16 + 3000 ? fake_save(out) : 0; }
int fake_load32(const uint8_t *in, int size)
{
    // The library takes what it is given before it finds the state bad.
    if (size >= 16 + 3000) std::memcpy(core->machine.data(), in + 16, core->machine.size());
    else std::fill(core->machine.begin(), core->machine.end(), 0xDD);
    // By now the machine is already overwritten. For 100 bytes of 'q' it is full of 0xDD and the
    // answer is 0, so the running game can come back only from a copy made before the call.
    return fake_load(in, size) > 0;
}
int no(void) { return 0; }
void field_reset(void) { core->field_resets++; }
// Draws one flat 320 by 224 picture in picture_colour, so changing that field is enough to make
// the next thumbnail differ. The pitch is in bytes, two for each pixel.
int thumb(const char *path)
{
    std::vector<uint16_t> pic(320 * 224, core->picture_colour);
    return state_thumbnail_write_picture(path, pic.data(), 320 * 2, 320, 224);
}
int ask(const char *text)
{
    core->questions.push_back(text);
    return core->answer;
}
void after_load(void) { core->after_loads++; }
unsigned long tick(void) { return core->now; }

// Puts the fakes between the slot code and the machine on top of the scratch folder and game of
// SavesTest. The slot code reads its hooks from the global state_machine, so a test may swap a
// single hook there and leave the cleaning up to TearDown.
class Slots : public SavesTest {
protected:
    // The base goes first, because it sets up the folder, the log and save_game, which
    // fake_running reads.
    void SetUp() override
    {
        SavesTest::SetUp();
        core = &fake;
        saved = state_machine;
        // Filled by position, so the order must match the members of StateMachine; two hooks of
        // the same type could change places without an error. The null entries are optional hooks,
        // some of which single tests fill in.
        state_machine = {fake_running, fake_32x,      fake_megacd,   fake_pico,    fake_rom,    fake_crc,    fake_save,
                         fake_load,    fake_pcm_save, fake_pcm_load, fake_bound32, fake_save32, fake_load32, no,
                         field_reset,  thumb,         ask,           after_load,   tick,        nullptr,     nullptr,
                         fake_error,   nullptr,       nullptr,       nullptr};
        // The undo memory belongs to the slot code and outlives a fixture, so a save or load of an
        // earlier test could otherwise still be undone here.
        state_undo_save_forget();
        state_undo_load_forget();
    }
    void TearDown() override
    {
        // Brings back the whole table, including hooks a test replaced, before the pointer the
        // fakes depend on is cleared.
        state_machine = saved;
        core = nullptr;
        SavesTest::TearDown();
    }
    // Slot 3 with ".crc" gives Sonic.vn3.crc in the game's States folder. The name comes from
    // game.stem, so it stays the plain one even when the program has chosen a name with a
    // checksum.
    std::string slot_file(int slot, const char *suffix = "", const char *console = nullptr)
    {
        return game_file("States", (".vn" + std::to_string(slot) + suffix).c_str(), console);
    }
    std::string states_folder() { return folder + "/States/" + game.console + "/" + game.stem; }
    FakeCore fake;
    StateMachine saved;
};

uint32_t le32(const std::vector<uint8_t> &v, size_t at) { return get_le32(&v[at]); }

}  // namespace

TEST_F(Slots, SlotThreeWritesItsThreeFilesAndNothingElse)
{
    ASSERT_EQ(1, state_slot_save(3));
    // The whole list is compared, so a fourth file with the game's name in that folder would fail
    // the test too.
    EXPECT_EQ((std::vector<std::string>{"Sonic.vn3", "Sonic.vn3.bmp", "Sonic.vn3.crc"}),
              files_containing(states_folder(), "Sonic"));
    EXPECT_TRUE(files_containing(folder, ".tmp").empty());
    std::vector<uint8_t> crc = read_bytes(slot_file(3, ".crc"));
    // The checksum is written as eight capital hexadecimal digits, with leading zeros kept, and a
    // line end.
    EXPECT_EQ("00ABCDEF\n", std::string(crc.begin(), crc.end()));
    EXPECT_EQ(16u + 3000u, read_bytes(slot_file(3)).size());

    std::vector<uint8_t> bmp = read_bytes(slot_file(3, ".bmp"));
    ASSERT_EQ((size_t)THUMB_FILE_BYTES, bmp.size());
    // 54 bytes of headers and 128 * 96 pixels of 3 bytes: 54 + 36864 = 36918. A row takes 384
    // bytes, a multiple of four, so the format asks for no padding.
    EXPECT_EQ(36918u, bmp.size());
    EXPECT_EQ('B', bmp[0]);
    EXPECT_EQ('M', bmp[1]);
    // The header fields in turn: file size, start of the pixels, width, height and bits per pixel.
    EXPECT_EQ(36918u, le32(bmp, 2));
    EXPECT_EQ(54u, le32(bmp, 10));
    EXPECT_EQ(128u, le32(bmp, 18));
    EXPECT_EQ(96u, le32(bmp, 22));
    EXPECT_EQ(24, bmp[28]);
    // Red in RGB565 comes out as blue 0, green 0, red 255.
    EXPECT_EQ(0, bmp[54]);
    EXPECT_EQ(0, bmp[55]);
    EXPECT_EQ(255, bmp[56]);
    EXPECT_TRUE(noticed("Saved to slot 3"));
    EXPECT_NE(std::string::npos, log_text().find("State saved: slot 3"));
}

TEST_F(Slots, ThumbnailSamplesThePictureBottomUp)
{
    // Top half white, bottom half black: the first rows of the file are the bottom.
    std::vector<uint16_t> pic(256 * 192, 0xFFFF);
    std::fill(pic.begin() + 256 * 96, pic.end(), 0);
    std::vector<uint8_t> bmp(THUMB_FILE_BYTES);
    state_thumbnail_build(pic.data(), 256 * 2, 256, 192, bmp.data());
    EXPECT_EQ(0, bmp[54]);
    // Row 95 starts at 54 + 95 * 384 = 36534 and is the top of the picture, hence white. The next
    // two checks sit on either side of the border: the last byte of row 47 is still black and the
    // first of row 48 already white.
    EXPECT_EQ(255, bmp[54 + 95 * 384]);
    EXPECT_EQ(0, bmp[54 + 47 * 384 + 383]);
    EXPECT_EQ(255, bmp[54 + 48 * 384]);
}

TEST_F(Slots, LoadRestoresAndUndoLoadPutsTheRunningGameBack)
{
    ASSERT_EQ(1, state_slot_save(3));
    std::vector<uint8_t> saved_machine = fake.machine;
    // The running game gets bytes of 9, the slot holds bytes of 1, so the two comparisons below
    // can tell a load from an undo.
    std::fill(fake.machine.begin(), fake.machine.end(), 9);
    std::vector<uint8_t> running = fake.machine;
    ASSERT_EQ(1, state_slot_load(3));
    EXPECT_EQ(saved_machine, fake.machine);
    EXPECT_TRUE(noticed("Loaded slot 3"));
    EXPECT_EQ(1, fake.after_loads);
    EXPECT_EQ(1, fake.field_resets);
    ASSERT_TRUE(state_undo_load_possible());
    state_undo_load();
    EXPECT_EQ(running, fake.machine);
    EXPECT_TRUE(noticed("Load undone"));
    // The undo uses up the kept copy, so a second undo has nothing to go back to.
    EXPECT_FALSE(state_undo_load_possible());
}

TEST_F(Slots, StateOfAnotherRomAsksExceptForTheResumePoint)
{
    ASSERT_EQ(1, state_slot_save(3));
    ASSERT_EQ(1, state_slot_save(STATE_SLOT_RESUME));
    // Changes the running game's checksum only; the .crc files written above still say 00ABCDEF.
    // The name is not chosen anew either, so both loads below find the first ROM's files.
    fake.crc = 0x12345678;
    std::vector<uint8_t> running(3000, 5);
    fake.machine = running;

    fake.answer = 0;
    EXPECT_EQ(0, state_slot_load(3));
    EXPECT_EQ(running, fake.machine);
    ASSERT_EQ(1u, fake.questions.size());
    EXPECT_EQ("This state was saved from a different ROM (checksum 00ABCDEF; this game's is 12345678).\n\n"
              "Two files with the same name but different contents share their saves. Loading it will most "
              "likely crash the game.\n\nLoad it anyway?",
              fake.questions[0]);
    EXPECT_NE(
        std::string::npos,
        log_text().find("State not loaded: it was saved from a ROM with checksum 00ABCDEF, this one has 12345678"));

    // The resume point is refused without asking: the list of questions stays at the one from slot
    // 3.
    EXPECT_EQ(0, state_slot_load(STATE_SLOT_RESUME));
    EXPECT_EQ(1u, fake.questions.size());

    fake.answer = 1;
    // A yes loads the state in spite of the checksum, and the machine goes from bytes of 5 to the
    // saved bytes of 1.
    EXPECT_EQ(1, state_slot_load(3));
    EXPECT_EQ(std::vector<uint8_t>(3000, 1), fake.machine);
}

namespace {
// The cart_ram hook takes no argument, so it reaches the test's own buffer through this pointer.
// The buffer is a local of that test, and the pointer holds only while the test runs.
std::vector<uint8_t> *cart_ram_of_test;
uint8_t *test_cart_ram(void) { return cart_ram_of_test->data(); }
}  // namespace

// Two ROMs with one file name: the second one's saves go by a name with its CRC32, the
// first one's states, resume point and battery save stay byte for byte, and each
// finds its own again.
TEST_F(Slots, ASameNamedOtherRomNeverTouchesTheFirstOnesSaves)
{
    std::vector<uint8_t> cart(BATTERY_CART_BYTES, 0x11);
    cart_ram_of_test = &cart;
    BatteryMachine saved_battery = battery_machine;
    battery_machine.game_running = fake_running;
    battery_machine.cart_ram = test_cart_ram;
    char notice[400];
    // The answer 0 means that the game saves under its plain name; 1, further down, that a name
    // with the checksum was chosen and the notice filled in.
    ASSERT_EQ(0, state_save_name_choose(notice, sizeof notice));  // nothing saved yet
    EXPECT_STREQ("", notice);
    ASSERT_EQ(1, state_slot_save(3));
    ASSERT_EQ(1, state_slot_save(STATE_SLOT_RESUME));
    ASSERT_EQ(1, battery_ram_save(1));
    // The files of slot 3 and of the resume point, whose number in file names is 10. Their bytes
    // are kept to be compared after the other game has saved the same slots.
    const char *kept[] = {".vn3", ".vn3.crc", ".vn3.bmp", ".vn10", ".vn10.crc", ".vn10.bmp"};
    std::vector<std::vector<uint8_t>> before;
    for (const char *ext : kept) before.push_back(read_bytes(game_file("States", ext)));
    std::vector<uint8_t> srm = read_bytes(game_file("Saves", ".srm"));
    ASSERT_EQ(cart, srm);

    // The other game opens: its battery RAM is not filled from the first one's file.
    state_save_name_forget();
    // Same stem, but another checksum, machine and cartridge RAM. The bytes 1 and 0x11 mark the
    // first game, 9 and 0x22 the second, so any mix-up shows in the contents.
    fake.crc = 0x12345678;
    fake.machine.assign(3000, 9);
    cart.assign(BATTERY_CART_BYTES, 0x22);
    ASSERT_EQ(1, state_save_name_choose(notice, sizeof notice));
    EXPECT_STREQ("Another game named Sonic has saves here; they are kept, and this game saves as Sonic [12345678]",
                 notice);
    // There is no battery file under the new name yet, so the RAM must stay at 0x22; 0x11 would
    // mean that the first game's file was read.
    battery_ram_load();
    EXPECT_EQ(std::vector<uint8_t>(BATTERY_CART_BYTES, 0x22), cart);
    ASSERT_EQ(1, state_slot_save(3));
    ASSERT_EQ(1, state_slot_save(STATE_SLOT_RESUME));
    ASSERT_EQ(1, battery_ram_save(1));
    for (size_t i = 0; i < before.size(); i++)
        EXPECT_EQ(before[i], read_bytes(game_file("States", kept[i]))) << kept[i];
    EXPECT_EQ(srm, read_bytes(game_file("Saves", ".srm")));
    // The chosen name serves as folder and as file name. It is spelled out because the fixture's
    // helpers build paths from the plain stem.
    std::string apart = folder + "/States/MegaDrive/Sonic [12345678]/Sonic [12345678].vn10";
    EXPECT_TRUE(exists(apart));
    EXPECT_EQ(std::vector<uint8_t>(BATTERY_CART_BYTES, 0x22),
              read_bytes(folder + "/Saves/MegaDrive/Sonic [12345678]/Sonic [12345678].srm"));

    // Each finds its own saves the next time.
    state_save_name_forget();
    // Zeroed so that the bytes of 9 checked below can only come from the resume file.
    fake.machine.assign(3000, 0);
    ASSERT_EQ(1, state_save_name_choose(notice, sizeof notice));
    EXPECT_EQ(1, state_slot_load(STATE_SLOT_RESUME));
    EXPECT_EQ(std::vector<uint8_t>(3000, 9), fake.machine);
    state_save_name_forget();
    fake.crc = 0x00ABCDEF;
    // With the first checksum back, the plain name is chosen again and the resume point gives
    // bytes of 1.
    ASSERT_EQ(0, state_save_name_choose(notice, sizeof notice));
    EXPECT_EQ(1, state_slot_load(STATE_SLOT_RESUME));
    EXPECT_EQ(std::vector<uint8_t>(3000, 1), fake.machine);
    // Each game loaded only files with its own checksum, so nobody had to be asked.
    EXPECT_TRUE(fake.questions.empty());
    battery_machine = saved_battery;
}

TEST_F(Slots, CrcFilesThatPassWithoutAQuestion)
{
    ASSERT_EQ(1, state_slot_save(2));
    const struct {
        const char *crc_text;
        int rom;
    } cases[] = {
        {"00000000\n", 1},  // no checksum known
        {nullptr, 1},       // no .crc file
        {"DEADBEEF\n", 0},  // nothing to check without the game's own
        {"00abcdef\n", 1},  // hexadecimal in either case
    };
    for (const auto &c : cases) {
        std::string crc = slot_file(2, ".crc");
        // Removed in each round, since the save above and the earlier cases leave a .crc file
        // behind and the second case needs there to be none.
        std::filesystem::remove(crc);
        if (c.crc_text) write_bytes(crc, std::vector<uint8_t>(c.crc_text, c.crc_text + std::strlen(c.crc_text)));
        fake.rom = c.rom;
        // The game's own checksum is 00ABCDEF throughout. DEADBEEF therefore passes only because
        // that case sets rom to 0, while the last case passes as a match.
        EXPECT_EQ(1, state_crc_check((states_folder() + "/Sonic.vn2").c_str(), 2))
            << (c.crc_text ? c.crc_text : "none");
    }
    EXPECT_TRUE(fake.questions.empty());
}

// A Mega CD disc (by its data track) and a 32X game (by its CRC) are told apart from a
// same-named other one as a cartridge is: each keeps its checksum beside its states, and
// the other's resume point stays byte for byte; a game without a checksum writes none.
TEST_F(Slots, DiscsAnd32XGamesAreToldApartFromSameNamedOthers)
{
    const struct {
        const char *kind, *console, *stem;
        int megacd, is32x;
        uint32_t crc;  // the first one's; the other's is one more
        const char *crc_text;
    } kinds[] = {{"Mega CD disc", "MegaCD", "Sonic CD", 1, 0, 0x0D15C001, "0D15C001\n"},
                 {"32X game", "32X", "Knuckles", 0, 1, 0x032C0001, "032C0001\n"}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.kind);
        game.console = k.console;
        game.stem = k.stem;
        fake.megacd = k.megacd;
        fake.is32x = k.is32x;
        fake.crc = k.crc;
        fake.machine.assign(3000, 1);
        char notice[400];
        // Drops the name chosen in the round before, so that this game's is worked out from its
        // own files.
        state_save_name_forget();
        ASSERT_EQ(0, state_save_name_choose(notice, sizeof notice));
        ASSERT_EQ(1, state_slot_save(STATE_SLOT_RESUME));
        std::vector<uint8_t> crc_file = read_bytes(slot_file(STATE_SLOT_RESUME, ".crc"));
        EXPECT_EQ(std::string(crc_file.begin(), crc_file.end()), k.crc_text);
        std::vector<uint8_t> first = read_bytes(slot_file(STATE_SLOT_RESUME));

        // The other one opens, runs, and closes.
        state_save_name_forget();
        // One more is enough to be another game: 0D15C001 becomes 0D15C002, which no longer
        // matches the .crc file beside the resume point.
        fake.crc = k.crc + 1;
        fake.machine.assign(3000, 2);
        ASSERT_EQ(1, state_save_name_choose(notice, sizeof notice));
        EXPECT_EQ(0, state_slot_load(STATE_SLOT_RESUME)) << "nothing of the first one's";
        ASSERT_EQ(1, state_slot_save(STATE_SLOT_RESUME));
        // slot_file still gives the plain path, so this compares the first game's file with its
        // bytes from before the other game saved.
        EXPECT_EQ(first, read_bytes(slot_file(STATE_SLOT_RESUME)));

        // The first one finds its own again.
        state_save_name_forget();
        fake.crc = k.crc;
        ASSERT_EQ(0, state_save_name_choose(notice, sizeof notice));
        EXPECT_EQ(1, state_slot_load(STATE_SLOT_RESUME));
        EXPECT_EQ(std::vector<uint8_t>(3000, 1), fake.machine);
        // Its slot 3 loaded by another game of the name asks first.
        ASSERT_EQ(1, state_slot_save(3));
        // The checksum changes but the name is not forgotten this time, so slot 3 is looked for
        // under the plain name. The first game's state is found there and the mismatch leads to a
        // question, which the answer 0 turns down.
        fake.crc = k.crc + 1;
        fake.answer = 0;
        EXPECT_EQ(0, state_slot_load(3));
        EXPECT_EQ(1u, fake.questions.size());
        fake.questions.clear();
        state_save_name_forget();
    }
    fake.megacd = fake.is32x = 0;
    // With no ROM checksum to give, the state is saved all the same, but without a .crc file.
    fake.rom = 0;
    ASSERT_EQ(1, state_slot_save(1));
    EXPECT_FALSE(exists(slot_file(1, ".crc")));
}

// A resume point that cannot be written (here a folder stands where its file goes, as the
// full disk's failed write does) is told in a box; a slot in a notice.
TEST_F(Slots, AResumePointThatCannotBeWrittenIsToldInABox)
{
    std::filesystem::create_directories(slot_file(STATE_SLOT_RESUME));
    EXPECT_EQ(0, state_slot_save(STATE_SLOT_RESUME));
    EXPECT_EQ((std::vector<std::string>{"The resume point could not be written, so this game will not resume where "
                                        "you left it. Check that the States folder exists, is not read-only, is not "
                                        "full and that no other program holds the file."}),
              game.boxes);
    std::string log_now = log_text();
    size_t told = log_now.find("The resume point ");
    ASSERT_NE(std::string::npos, told);
    // Searched from where the box's text stands in the log, so the file name must come after that
    // message and not from an earlier line.
    EXPECT_NE(std::string::npos, log_now.find("Sonic.vn10 could not be written", told));
    std::filesystem::create_directories(slot_file(3));
    game.boxes.clear();
    EXPECT_EQ(0, state_slot_save(3));
    EXPECT_TRUE(game.boxes.empty());
    // Also shows that the resume point's failure raised no notice: the list was not cleared since,
    // and holds the slot's message alone.
    EXPECT_EQ(std::vector<std::string>{"Could not write slot 3"}, game.notices);
    // A state that cannot be made at all stays silent.
    fake.save_fails = 1;
    EXPECT_EQ(0, state_slot_save(STATE_SLOT_RESUME));
    EXPECT_TRUE(game.boxes.empty());
}

TEST_F(Slots, UndoSaveIntoAnEmptySlotRemovesStateAndThumbnail)
{
    // The slot had no file before this save, so going back means deleting what it wrote, not
    // restoring anything.
    ASSERT_EQ(1, state_slot_save(4));
    ASSERT_TRUE(state_undo_save_possible());
    state_undo_save_command();
    EXPECT_FALSE(exists(slot_file(4)));
    EXPECT_FALSE(exists(slot_file(4, ".bmp")));
    EXPECT_TRUE(noticed("Save undone (slot 4)"));
    EXPECT_FALSE(state_undo_save_possible());
    game.notices.clear();
    // Only one save can be undone. The second command must do nothing and stay silent, which the
    // cleared list of notices shows.
    state_undo_save_command();  // nothing more to undo
    EXPECT_TRUE(game.notices.empty());
}

TEST_F(Slots, UndoSaveAfterAnOverwriteRestoresBothFilesByteForByte)
{
    ASSERT_EQ(1, state_slot_save(4));
    std::vector<uint8_t> old_state = read_bytes(slot_file(4));
    std::vector<uint8_t> old_thumb = read_bytes(slot_file(4, ".bmp"));
    std::fill(fake.machine.begin(), fake.machine.end(), 0x33);
    // Full green in place of red. Together with the new machine bytes this makes both files differ
    // from the first save.
    fake.picture_colour = 0x07E0;
    ASSERT_EQ(1, state_slot_save(4));
    // Makes sure that the second save really replaced both files; otherwise the comparisons after
    // the undo would pass without an undo having worked.
    ASSERT_NE(old_state, read_bytes(slot_file(4)));
    ASSERT_NE(old_thumb, read_bytes(slot_file(4, ".bmp")));
    state_undo_save_command();
    EXPECT_EQ(old_state, read_bytes(slot_file(4)));
    EXPECT_EQ(old_thumb, read_bytes(slot_file(4, ".bmp")));
    EXPECT_TRUE(files_containing(folder, ".tmp").empty());
}

TEST_F(Slots, UndoSaveOverAStateInAnotherConsoleFolderLeavesThatOne)
{
    std::vector<uint8_t> pico_state = {'o', 'l', 'd'};
    // Puts a state of the same slot number and game name in a console folder other than the
    // running game's. Both the save into MegaDrive and its undo must leave those three bytes as
    // they are.
    write_bytes(slot_file(6, "", "Pico"), pico_state);
    ASSERT_EQ(1, state_slot_save(6));
    EXPECT_TRUE(exists(slot_file(6)));
    state_undo_save_command();
    EXPECT_FALSE(exists(slot_file(6)));
    EXPECT_EQ(pico_state, read_bytes(slot_file(6, "", "Pico")));
}

TEST_F(Slots, FailuresAndTheirNotices)
{
    struct Case {
        int slot;
        std::vector<uint8_t> content;  // empty with missing set: no file
        bool missing;
        const char *notice;  // null: silent
    };
    std::vector<uint8_t> foreign(40, 'x');
    // Three kinds of bad input: no file, a file of zero bytes, and 40 bytes without the signature.
    // The same cause is worded differently for a numbered slot and for a file of the user's
    // choice, and a missing resume point says nothing, as that is the normal case of a game not
    // played before.
    const Case cases[] = {
        {5, {}, true, "Slot 5 is empty"},
        {STATE_SLOT_FILE, {}, true, "Could not open that state file"},
        {STATE_SLOT_RESUME, {}, true, nullptr},
        {5, {}, false, "Slot 5 could not be read"},
        {STATE_SLOT_FILE, {}, false, "That state file could not be read"},
        {5, foreign, false, "Slot 5 was saved by a different version"},
        {STATE_SLOT_FILE, foreign, false, "That state file was saved by a different version or another game"},
    };
    std::vector<uint8_t> running = fake.machine;
    for (const Case &c : cases) {
        game.notices.clear();
        std::string path = c.slot == STATE_SLOT_FILE ? folder + "/chosen.vnstate" : slot_file(c.slot);
        // A path is used by several cases, so the file of an earlier one must go before the
        // missing or new content is set up.
        std::filesystem::remove(path);
        if (!c.missing) write_bytes(path, c.content);
        std::string wpath = path;
        // The program is handed the path with backslashes, while the test reads and writes the
        // same file by its native path.
        std::replace(wpath.begin(), wpath.end(), '/', '\\');
        EXPECT_EQ(0, state_load_file(wpath.c_str(), c.slot)) << c.slot;
        if (c.notice) EXPECT_EQ(std::vector<std::string>{c.notice}, game.notices);
        else EXPECT_TRUE(game.notices.empty());
        EXPECT_EQ(running, fake.machine);
    }
    // A load that was refused must not leave an undo behind, as the game never changed.
    EXPECT_FALSE(state_undo_load_possible());

    // A state that cannot be made is never written.
    fake.save_fails = 1;
    game.notices.clear();
    EXPECT_EQ(0, state_slot_save(7));
    EXPECT_EQ(std::vector<std::string>{"Could not write slot 7"}, game.notices);
    EXPECT_FALSE(exists(slot_file(7)));
    EXPECT_EQ(0, state_slot_save(STATE_SLOT_RESUME));
    EXPECT_FALSE(exists(slot_file(STATE_SLOT_RESUME)));
}

TEST_F(Slots, ARefusedStateShowsTheCoresReasonUnderTheNotice)
{
    std::vector<uint8_t> foreign(40, 'x');
    fake.refusal = "The state ends before its last block.";
    const struct {
        int slot;
        const char *notice;
    } cases[] = {
        {5, "Slot 5 was saved by a different version"},
        {STATE_SLOT_FILE, "That state file was saved by a different version or another game"},
    };
    for (const auto &c : cases) {
        game.notices.clear();
        std::string path = c.slot == STATE_SLOT_FILE ? folder + "/chosen.vnstate" : slot_file(c.slot);
        write_bytes(path, foreign);
        EXPECT_EQ(0, state_load_file(path.c_str(), c.slot));
        // The order counts: first what happened to the slot or file, then the reason from the core
        // as a notice of its own.
        EXPECT_EQ((std::vector<std::string>{c.notice, fake.refusal}), game.notices);
    }
    // The core library gives no reason of the main core's.
    fake.is32x = 1;
    game.notices.clear();
    write_bytes(slot_file(5), foreign);
    EXPECT_EQ(0, state_load_file(slot_file(5).c_str(), 5));
    EXPECT_EQ(std::vector<std::string>{"Slot 5 was saved by a different version"}, game.notices);
}

// The notice names what is wrong with a refused state.
TEST_F(Slots, ARefusedStateIsCalledDamagedOfAnotherVersionOrOfAnotherGame)
{
    // Static because a lambda used as a plain function pointer cannot capture; each case sets it
    // before loading.
    static int kind;
    state_machine.core_state_error_kind = [] { return kind; };
    fake.refusal = "";
    const struct {
        int kind;
        const char *slot_notice, *file_notice;
    } cases[] = {
        {CORE_STATE_DAMAGED, "Slot 5 is damaged", "That state file is damaged or is not a state"},
        {CORE_STATE_OTHER_VERSION, "Slot 5 was saved by a different version",
         "That state file was saved by a different version or another game"},
        {CORE_STATE_OTHER_GAME, "Slot 5 was saved by another game", "That state file was saved by another game"},
        {CORE_STATE_CUT_SHORT, "Slot 5 is cut short or was saved by another game",
         "That state file is cut short or was saved by another game"},
    };
    std::vector<uint8_t> refused(40, 'x');
    // The 40 bytes are the same in all cases, so the wording can only follow from the kind the
    // hook reports.
    write_bytes(slot_file(5), refused);
    write_bytes(folder + "/chosen.vnstate", refused);
    for (const auto &c : cases) {
        kind = c.kind;
        game.notices.clear();
        EXPECT_EQ(0, state_load_file(slot_file(5).c_str(), 5));
        EXPECT_EQ(0, state_load_file((folder + "/chosen.vnstate").c_str(), STATE_SLOT_FILE));
        // Two loads per case, the slot first and the chosen file second, so the list must hold
        // their two notices in that order.
        EXPECT_EQ((std::vector<std::string>{c.slot_notice, c.file_notice}), game.notices) << c.kind;
    }
}

// A 32X state the library refused is named by what its stream shows, as the main core's
// are; without the host's look at it, it is of a different version.
TEST_F(Slots, ARefused32xStateIsNamedByItsCause)
{
    fake.is32x = 1;
    game.console = "32X";
    static std::vector<uint8_t> seen;
    // Keeps a copy of what it is given, so the test can check below that the hook saw all 100
    // bytes of the refused file.
    state_machine.lib32x_refusal_kind = [](const uint8_t *state, int size) {
        seen.assign(state, state + size);
        return (int)CORE_STATE_CUT_SHORT;
    };
    std::vector<uint8_t> refused(100, 'q');
    write_bytes(slot_file(8), refused);
    EXPECT_EQ(0, state_slot_load(8));
    EXPECT_EQ(std::vector<std::string>{"Slot 8 is cut short or was saved by another game"}, game.notices);
    EXPECT_EQ(refused, seen);
    // With the hook gone the cause is unknown, and the same file now gets the wording for a
    // different version.
    state_machine.lib32x_refusal_kind = nullptr;
    game.notices.clear();
    EXPECT_EQ(0, state_slot_load(8));
    EXPECT_EQ(std::vector<std::string>{"Slot 8 was saved by a different version"}, game.notices);
}

TEST_F(Slots, RefusedThirtyTwoXLoadPutsTheRunningGameBack)
{
    fake.is32x = 1;
    game.console = "32X";
    std::vector<uint8_t> running = fake.machine;
    // Too short for the fake library, which fills the machine with 0xDD before it refuses. The
    // check on the running bytes passes only if the slot code puts them back afterwards.
    write_bytes(slot_file(8), std::vector<uint8_t>(100, 'q'));
    EXPECT_EQ(0, state_slot_load(8));
    EXPECT_EQ(running, fake.machine);
}

TEST_F(Slots, KilledWhileSavingLeavesThePreviousSlotFile)
{
    ASSERT_EQ(1, state_slot_save(3));
    std::vector<uint8_t> before = read_bytes(slot_file(3));
    std::fill(fake.machine.begin(), fake.machine.end(), 0x44);
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The block runs in a child process. In the threadsafe style the child starts this test from
    // the beginning, so it first saves the same bytes of 1 again in the same folder. The hook then
    // ends it when the new state is ready but not yet moved over the slot file. Exit code 7 proves
    // that this point was reached; 0 would mean that the save ran past it.
    EXPECT_EXIT(
        {
            file_write_atomic_before_move = [](const char *, const char *) { std::_Exit(7); };
            state_slot_save(3);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(before, read_bytes(slot_file(3)));
}

TEST_F(Slots, DeleteRemovesTheSlotFromEveryConsoleFolder)
{
    ASSERT_EQ(1, state_slot_save(9));
    // Parts of slot 9 lie in two more console folders, one of them with a thumbnail and no state.
    // Slot 8 is there to show that its neighbour is left alone.
    write_bytes(slot_file(9, "", "Pico"), {1});
    write_bytes(slot_file(9, ".crc", "Pico"), {2});
    write_bytes(slot_file(9, ".bmp", "GameGear"), {3});
    write_bytes(slot_file(8), {4});
    state_slot_delete(9);
    // Searches the whole scratch folder, so it covers any console folder and the .crc and .bmp
    // files as well.
    EXPECT_TRUE(files_containing(folder, ".vn9").empty());
    EXPECT_TRUE(exists(slot_file(8)));
}

TEST_F(Slots, StateFilesOfTheUsersChoice)
{
    std::string path = folder + "/mine.vnstate";
    std::string wpath = path;
    std::replace(wpath.begin(), wpath.end(), '/', '\\');
    ASSERT_EQ(1, state_save_to_file(wpath.c_str()));
    EXPECT_TRUE(noticed("State saved to the file"));
    // A file of the user's choice gets no checksum beside it, unlike a slot.
    EXPECT_FALSE(exists(path + ".crc"));
    std::vector<uint8_t> saved_machine = fake.machine;
    std::fill(fake.machine.begin(), fake.machine.end(), 0);
    ASSERT_EQ(1, state_load_from_file(wpath.c_str()));
    EXPECT_EQ(saved_machine, fake.machine);
    EXPECT_TRUE(noticed("State loaded from the file"));
    // The folders on the way do not exist and are not made, so the write fails and the notice
    // tells it.
    EXPECT_EQ(0, state_to_file_notice((folder + "\\no\\such\\folder\\x.vnstate").c_str()));
    EXPECT_TRUE(noticed("Could not write the state file"));
    // With no game running, both a load from a good file and a save into a slot answer 0.
    game.running = 0;
    EXPECT_EQ(0, state_load_from_file(wpath.c_str()));
    EXPECT_EQ(0, state_slot_save(1));
}

TEST_F(Slots, PicoSpeechBlockFollowsTheCoreState)
{
    fake.pico = 1;
    std::vector<uint8_t> buffer(STATE_BUFFER_BYTES);
    int n = state_to_buffer(buffer.data());
    // Signature, machine and the speech chip's 140 bytes make 3156, so the speech block begins at
    // offset 3016.
    ASSERT_EQ(16 + 3000 + 140, n);
    EXPECT_EQ(7, buffer[16 + 3000]);
    // Changes one speech byte in the buffer, to see that the load takes the block from there and
    // does not keep the old one. The load's own result counts the core's 3016 bytes without the
    // speech block.
    buffer[16 + 3000] = 8;
    ASSERT_EQ(16 + 3000, state_from_buffer(buffer.data(), n));
    EXPECT_EQ(140u, fake.speech.size());
    EXPECT_EQ(8, fake.speech[0]);
    fake.pico = 0;
    EXPECT_EQ(16 + 3000, state_to_buffer(buffer.data()));
}

// A main-core state is its blocks and, for a Pico game, the speech chip's block after
// them: a file that holds more is refused with its reason before anything of the running
// game changes, while every shape the program writes loads.
TEST_F(Slots, AStateLongerThanItsBlocksIsRefusedWithItsReason)
{
    // The length check works through this hook, which is null in the other tests.
    state_machine.core_state_length = fake_length;
    ASSERT_EQ(1, state_slot_save(4));
    const std::vector<uint8_t> state = read_bytes(slot_file(4));
    ASSERT_EQ(16u + 3000u, state.size());
    // Returns a copy of the saved state with more bytes behind it; the state itself stays as
    // written for the next case.
    auto with = [&](std::vector<uint8_t> more) {
        std::vector<uint8_t> v = state;
        v.insert(v.end(), more.begin(), more.end());
        return v;
    };
    std::vector<uint8_t> speech(140, 7), speech_and_one = speech;
    speech_and_one.push_back(0);
    const char longer[] = "The state holds more bytes than its blocks take.";
    // The saved state has 3016 bytes. 3017 are refused, 3156 pass for a Pico game only, and 3157
    // are too many even there. The last case is bigger than the state buffer and has a reason of
    // its own.
    const struct {
        const char *name;
        int pico;
        std::vector<uint8_t> bytes;
        const char *reason;  // null: it loads
    } cases[] = {
        {"as written", 0, state, nullptr},
        {"one byte appended", 0, with({0}), longer},
        {"a Pico game's with its speech block", 1, with(speech), nullptr},
        {"a Pico game's without it", 1, state, nullptr},
        {"a Pico game's with a byte more", 1, with(speech_and_one), longer},
        {"a speech block behind another game's state", 0, with(speech), longer},
        {"longer than any state", 0, with(std::vector<uint8_t>(STATE_BUFFER_BYTES, 0)),
         "The file is longer than any save state can be."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.pico = c.pico;
        write_bytes(slot_file(4), c.bytes);
        // Set anew for each case: 0x55 afterwards means the game was left alone, 1 that the state
        // was loaded.
        std::fill(fake.machine.begin(), fake.machine.end(), 0x55);
        game.notices.clear();
        // The counter runs on over the cases, so the value before the load is kept to compare
        // with.
        int loads = fake.loads;
        if (c.reason) {
            EXPECT_EQ(0, state_slot_load(4));
            EXPECT_EQ((std::vector<std::string>{"Slot 4 is damaged", c.reason}), game.notices);
            EXPECT_EQ(loads, fake.loads) << "the core never saw it";
            EXPECT_EQ(std::vector<uint8_t>(3000, 0x55), fake.machine);
        } else {
            EXPECT_EQ(1, state_slot_load(4));
            EXPECT_EQ(std::vector<std::string>{"Loaded slot 4"}, game.notices);
            EXPECT_EQ(std::vector<uint8_t>(3000, 1), fake.machine);
        }
    }
}

TEST_F(Slots, SlotLabelsAndBackupsFollowTheFiles)
{
    char text[128];
    state_slot_label(2, "F2", text, sizeof text);
    // The ampersand marks the menu's access key and the tab sets off the hotkey, as Windows menus
    // expect.
    EXPECT_STREQ("Slot &2 - Empty\tF2", text);
    ASSERT_EQ(1, state_slot_save(2));
    state_slot_label(2, "", text, sizeof text);
    EXPECT_EQ(0, std::strncmp(text, "Slot &2 - ", 10));
    // The time depends on when the test runs, so only the length is compared with a sample: 10
    // characters in front and 20 for time and date.
    EXPECT_EQ(std::strlen("Slot &2 - 12:34:56  01/02/2026"), std::strlen(text)) << text;
    // 30 characters, a tab and 50 more make 81, which would fit in the 128 of text. The label
    // still leaves the hotkey out, so its limit is not the size of the caller's buffer.
    state_slot_label(2, std::string(50, 'K').c_str(), text, sizeof text);
    EXPECT_EQ(nullptr, std::strchr(text, '\t'));  // too long together
    game.running = 0;
    state_slot_label(2, "F2", text, sizeof text);
    EXPECT_STREQ("Slot &2\tF2", text);
    game.running = 1;

    char small[23];
    // A buffer of 23 bytes is too small for this function, which answers 0.
    EXPECT_EQ(0, state_file_time_text((states_folder() + "/Sonic.vn2").c_str(), small, sizeof small));

    // Index 1 belongs to the file .bk2. This first look at time 5000 finds nothing, and the answer
    // is remembered, so the file written next is not noticed at once.
    EXPECT_FALSE(backup_state_exists(1));
    write_bytes(game_file("States", ".bk2"), {1});
    EXPECT_FALSE(backup_state_exists(1));  // looked at less than a second ago
    // The clock goes from 5000 to 6001, more than a second after the last look, so the folder is
    // looked at again.
    fake.now += 1001;
    EXPECT_TRUE(backup_state_exists(1));
    EXPECT_FALSE(backup_state_exists(0));
    EXPECT_FALSE(backup_state_exists(3));
}

TEST_F(Slots, CheatListOfTheOpenGameIsSavedAndReloadedByItsName)
{
    static std::vector<std::string> calls;
    // The list is static, as the lambdas below cannot capture, so it would keep the calls of an
    // earlier run of this test.
    calls.clear();
    cheats_save_current();  // no cheat module: nothing happens
    state_machine.cheats_save_for_game = [](const char *stem) { calls.push_back(std::string("save ") + stem); };
    state_machine.cheats_reload_if_changed = [](const char *stem) { calls.push_back(std::string("reload ") + stem); };
    cheats_save_current();
    cheats_reload_current();
    game.running = 0;
    cheats_save_current();
    cheats_reload_current();
    // Just two calls are expected: those made before the hooks were set and after the game was
    // closed leave no trace.
    EXPECT_EQ((std::vector<std::string>{"save Sonic", "reload Sonic"}), calls);
}

namespace {
// The slot commands take plain functions for refreshing and for storing the settings, so these
// count in globals, which the test sets to zero first.
int refreshes, settings_saves;
void count_refresh(void) { refreshes++; }
void count_settings_save(void) { settings_saves++; }
}  // namespace

// The menu and hotkey commands of the slots reach the slot functions with the right slot.
TEST_F(Slots, SlotCommandsSaveLoadSelectAndUndo)
{
    refreshes = settings_saves = 0;
    // The answer is 1 for an id that belongs to the slots, whether or not the command could do
    // anything, and 0 for one that does not.
    auto run = [](int id) { return state_slot_command(id, count_refresh, count_settings_save); };
    EXPECT_EQ(1, run(123));  // Select State Slot: Slot 3
    EXPECT_EQ(3, app_settings.state_slot);
    EXPECT_TRUE(noticed("Slot 3 selected"));
    EXPECT_EQ(1, settings_saves);
    EXPECT_EQ(1, run(103));  // Save State to Selected Slot
    EXPECT_TRUE(exists(slot_file(3)));
    // Bytes of 4 mark the running game, so the load from slot 3 shows as 1 and its undo as 4
    // again. Those bytes of 4 are then what goes into slot 5.
    fake.machine.assign(3000, 4);
    EXPECT_EQ(1, run(102));  // Load State from Selected Slot
    EXPECT_EQ(std::vector<uint8_t>(3000, 1), fake.machine);
    EXPECT_EQ(1, run(260));  // Undo Load State
    EXPECT_EQ(std::vector<uint8_t>(3000, 4), fake.machine);

    EXPECT_EQ(1, run(2555));  // Save State to Slot 5
    EXPECT_TRUE(exists(slot_file(5)));
    fake.machine.assign(3000, 6);
    EXPECT_EQ(1, run(2545));  // Load State from Slot 5
    EXPECT_EQ(std::vector<uint8_t>(3000, 4), fake.machine);
    // The latest save is the one into slot 5, so that is undone and slot 3 is left out of it.
    EXPECT_EQ(1, run(2560));  // Undo Save State: slot 5 was empty
    EXPECT_FALSE(exists(slot_file(5)));

    // Next and previous wrap around and are not stored.
    int saves = settings_saves;
    // Slots run from 0 to 9: next goes from 9 to 0 and previous back to 9. The count of stored
    // settings must not move, unlike after choosing a slot directly.
    app_settings.state_slot = 9;
    EXPECT_EQ(1, run(702));
    EXPECT_EQ(0, app_settings.state_slot);
    EXPECT_EQ(1, run(703));
    EXPECT_EQ(9, app_settings.state_slot);
    EXPECT_EQ(saves, settings_saves);
    EXPECT_GE(refreshes, 6);

    // Without a game nothing loads or saves; other ids are not slot commands.
    game.running = 0;
    // The fake core counts refused loads too, so a count still at 0 shows that the command stopped
    // before reaching it.
    fake.loads = 0;
    EXPECT_EQ(1, run(2543));
    EXPECT_EQ(1, run(2553));
    EXPECT_EQ(0, fake.loads);
    EXPECT_EQ(0, run(104));
    // One past the undo command 2560, the end of this run of ids.
    EXPECT_EQ(0, run(2561));
}

}  // namespace state_slots_test
