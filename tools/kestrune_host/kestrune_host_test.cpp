// The test host against the fake core, in-process: the arguments, the answers to the
// environment commands and their refusals, the outputs and states. Each test runs many
// host runs, so a Windows build starts few processes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "headless_files.h"
#include "host_library.h"
#include "kestrune_host.h"
#include "mcd_test_disc.h"
#include "test_cases.h"
#include "tone_pitch.h"

namespace {

// Each test has a folder of its own: CTest runs them at the same time.
std::string test_folder(void)
{
    std::string path =
        std::string(KESTRUNE_HOST_TEST_DIR) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
#ifdef _WIN32
    CreateDirectoryA(path.c_str(), nullptr);
#else
    mkdir(path.c_str(), 0777);
#endif
    return path;
}

std::string read_text(const std::string &path)
{
    std::string text;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

void write_text(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    return lines;
}

struct HostResult {
    int status;
    std::vector<std::string> crcs;
    std::string err;
    std::string log;
};

// One host run with the given arguments after the program name, the library's log kept
// apart from the host's messages.
HostResult run_host(const std::string &dir, std::vector<std::string> args, const char *refuse = nullptr,
                    uint32_t version = 2, uint32_t language = 0)
{
    const std::string out_path = dir + "/out.txt", err_path = dir + "/err.txt", log_path = dir + "/log.txt";
    std::remove(log_path.c_str());
    KestruneHostSetup setup;
    kestrune_host_setup_defaults(&setup);
    setup.out = std::fopen(out_path.c_str(), "wb");
    setup.err = std::fopen(err_path.c_str(), "wb");
    setup.log_path = log_path.c_str();
    setup.core_options_version = version;
    setup.language = language;
    char error[200];
    EXPECT_EQ(kestrune_host_refuse(&setup, refuse, error, sizeof error), 1) << error;
    std::vector<const char *> argv{"kestrune_host"};
    for (const std::string &a : args) argv.push_back(a.c_str());
    HostResult r;
    r.status = kestrune_host_run((int)argv.size(), argv.data(), &setup);
    std::fclose(setup.out);
    std::fclose(setup.err);
    r.crcs = lines_of(read_text(out_path));
    r.err = read_text(err_path);
    r.log = read_text(log_path);
    return r;
}

class KestruneHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = test_folder();
        write_text(dir + "/game.bin", "FAKEGAME");
        write_text(dir + "/bad.bin", "BAD GAME");
        write_text(dir + "/state.bad", "FAKE0123");
    }
    std::string at_dir(const char *text) const
    {
        std::string s = text;
        for (size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, dir);
        return s;
    }
    std::string dir;
};

// What the fake core draws in a frame: its bars, the pad's libretro word in the top-left
// block, the frame count in the bottom row.
std::vector<uint16_t> fake_picture(uint16_t pad_word, unsigned frame)
{
    static const uint16_t bars[8] = {0xFFFF, 0xFFE0, 0x07FF, 0x07E0, 0xF81F, 0xF800, 0x001F, 0x0000};
    std::vector<uint16_t> p(96 * 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 96; x++) p[y * 96 + x] = y < 8 && x < 8 ? pad_word : bars[x / 12];
    for (int x = 0; x < 16; x++) p[63 * 96 + x] = (frame >> x) & 1 ? 0xFFFF : 0;
    return p;
}

std::string crc_text(const std::vector<uint16_t> &picture)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x",
                  (unsigned)headless_crc_of_picture(HeadlessPicture{picture.data(), 96, 64, 192}));
    return text;
}

struct RunCase {
    const char *name;
    std::vector<std::string> args;  // after LIBRARY GAME FRAMES; "@" is the test folder
    const char *library;            // NULL: the fake core
    const char *game;               // in the test folder
    const char *refuse;
    uint32_t version;
    uint32_t language;
    int status;
    std::vector<const char *> log_has;  // "@" is the test folder
    std::vector<const char *> log_lacks;
    const char *err_has;
};

TEST_F(KestruneHost, AnswersAndRefusalsReachTheLibrary)
{
    const RunCase cases[] = {
        {"defaults",
         {},
         nullptr,
         "game.bin",
         nullptr,
         2,
         0,
         0,
         {"fake: options version 2, language 0\n", "fake: fake_bars=normal\n", "fake: system folder @\n",
          "fake: game game.bin in @\n", "host: library version 2\n", "fake: deinit after 3 frames\n"},
         {"host files", "not answered"},
         ""},
        {"options version 1 and a language",
         {"--set", "fake_bars=reversed"},
         nullptr,
         "game.bin",
         nullptr,
         1,
         3,
         0,
         {"fake: options version 1, language 3\n", "fake: fake_bars=reversed\n"},
         {},
         ""},
        {"plain variables",
         {"--set", "fake_bars=reversed"},
         nullptr,
         "game.bin",
         nullptr,
         0,
         5,
         0,
         {"fake: options version 0, language 0\n", "fake: fake_bars=reversed\n"},
         {},
         ""},
        {"refused option version",
         {},
         nullptr,
         "game.bin",
         "52",
         2,
         0,
         0,
         {"fake: options version 0, language 0\n", "fake: fake_bars=normal\n"},
         {},
         ""},
        {"refused variable", {}, nullptr, "game.bin", "15", 2, 0, 0, {"fake: fake_bars unanswered\n"}, {}, ""},
        {"system folder given",
         {"--system", "@/bios"},
         nullptr,
         "game.bin",
         nullptr,
         2,
         0,
         0,
         {"fake: system folder @/bios\n"},
         {},
         ""},
        {"refused system folder",
         {"--system", "@/bios"},
         nullptr,
         "game.bin",
         "9",
         2,
         0,
         0,
         {"fake: no system folder\n"},
         {},
         ""},
        {"refused log", {}, nullptr, "game.bin", "27", 2, 0, 0, {"host: library version 2\n"}, {"fake:"}, ""},
        {"refused pixel format",
         {},
         nullptr,
         "game.bin",
         "10",
         2,
         0,
         2,
         {"fake: RGB565 refused\n"},
         {},
         "refused the game"},
        {"refused game", {}, nullptr, "bad.bin", nullptr, 2, 0, 2, {}, {}, "refused the game"},
        {"missing game", {}, nullptr, "none.bin", nullptr, 2, 0, 1, {}, {}, "cannot open"},
        {"unknown option",
         {"--set", "fake_colour=red"},
         nullptr,
         "game.bin",
         nullptr,
         2,
         0,
         1,
         {},
         {},
         "no core option \"fake_colour\""},
        {"unknown value",
         {"--set", "fake_bars=sideways"},
         nullptr,
         "game.bin",
         nullptr,
         2,
         0,
         1,
         {},
         {},
         "\"sideways\" is not a value of the core option \"fake_bars\""},
        {"bad state",
         {"--load-state", "@/state.bad"},
         nullptr,
         "game.bin",
         nullptr,
         2,
         0,
         2,
         {},
         {},
         "refused the state"},
        {"save after the last frame",
         {"--save-state", "4", "@/s.bin"},
         nullptr,
         "game.bin",
         nullptr,
         2,
         0,
         1,
         {},
         {},
         "after the last"},
        {"missing library", {}, "@/none.so", "game.bin", nullptr, 2, 0, 4, {}, {}, "cannot load"},
        {"missing entry point",
         {},
         KESTRUNE_FAKE_CORE_PARTIAL,
         "game.bin",
         nullptr,
         2,
         0,
         4,
         {},
         {},
         "lacks the entry point retro_reset"},
    };
    for (const RunCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{c.library ? at_dir(c.library) : KESTRUNE_FAKE_CORE, dir + "/" + c.game, "3"};
        for (const std::string &a : c.args) args.push_back(at_dir(a.c_str()));
        HostResult r = run_host(dir, args, c.refuse, c.version, c.language);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.crcs.size(), c.status == 0 ? 3u : 0u);
        for (const char *text : c.log_has)
            EXPECT_NE(r.log.find(at_dir(text)), std::string::npos) << text << " in\n" << r.log;
        for (const char *text : c.log_lacks) EXPECT_EQ(r.log.find(text), std::string::npos) << text << " in\n" << r.log;
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    }
}

TEST_F(KestruneHost, BadArgumentsAreRefused)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {KESTRUNE_FAKE_CORE, "game.bin"},
        {KESTRUNE_FAKE_CORE, "game.bin", "0"},
        {KESTRUNE_FAKE_CORE, "game.bin", "-3"},
        {KESTRUNE_FAKE_CORE, "game.bin", "3", "--png"},
        {KESTRUNE_FAKE_CORE, "game.bin", "3", "--set", "novalue"},
        {KESTRUNE_FAKE_CORE, "game.bin", "3", "--save-state", "0", "x"},
        {KESTRUNE_FAKE_CORE, "game.bin", "3", "--frames"},
        {KESTRUNE_FAKE_CORE, "game.bin", "3", "extra"},
        {KESTRUNE_FAKE_CORE, "game.bin", "3", "--swap-disc", "0", "x"},
        {KESTRUNE_FAKE_CORE, "game.bin", "3", "--swap-disc", "4", "x"},
        {KESTRUNE_FAKE_CORE, "game.bin", "3", "--swap-disc", "2"},
        {KESTRUNE_FAKE_CORE, "game.bin", "3", "--ram"},
    };
    for (const std::vector<std::string> &args : cases) {
        HostResult r = run_host(dir, args);
        EXPECT_EQ(r.status, KESTRUNE_HOST_BAD_ARGUMENTS) << r.err;
        EXPECT_NE(r.err.find("usage: kestrune_host LIBRARY GAME FRAMES"), std::string::npos) << r.err;
        EXPECT_TRUE(r.crcs.empty());
    }
    KestruneHostSetup setup;
    kestrune_host_setup_defaults(&setup);
    char error[200];
    for (const char *list : {"", "15,", "x", "-1", "0x", "15,,9"})
        EXPECT_EQ(kestrune_host_refuse(&setup, list, error, sizeof error), list[0] ? 0 : 1) << list;
    EXPECT_EQ(kestrune_host_refuse(&setup, "15,0x10033", error, sizeof error), 1);
    ASSERT_EQ(setup.refused_count, 2);
    EXPECT_EQ(setup.refused[1], 0x10033u);
}

// The frames, the pad script (through whole pad words and, refused, button by button),
// the last picture and the sound.
TEST_F(KestruneHost, FramesPictureAndSound)
{
    write_text(dir + "/pad.txt", "0 -\n2 A+Start\n4 Up+C+Mode\n");
    // A (0x40) and Start (0x80) are the libretro Y and Start buttons (ids 1 and 3); Up,
    // C and Mode are Up, A and Select (ids 4, 8 and 2).
    const uint16_t words[6] = {0, 0, 0x000A, 0x000A, 0x0114, 0x0114};
    for (const char *refuse : {(const char *)nullptr, "0x10033"}) {
        SCOPED_TRACE(refuse ? "button by button" : "whole words");
        std::remove((dir + "/last.png").c_str());
        std::remove((dir + "/sound.wav").c_str());
        HostResult r = run_host(dir,
                                {KESTRUNE_FAKE_CORE, dir + "/game.bin", "6", "--input", dir + "/pad.txt", "--png",
                                 dir + "/last.png", "--wav", dir + "/sound.wav"},
                                refuse);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.crcs.size(), 6u);
        for (unsigned f = 0; f < 6; f++) EXPECT_EQ(r.crcs[f], crc_text(fake_picture(words[f], f))) << "frame " << f;

        std::vector<uint16_t> last = fake_picture(words[5], 5);
        uint8_t *png = nullptr;
        size_t png_size = headless_encode_png(HeadlessPicture{last.data(), 96, 64, 192}, &png);
        ASSERT_GT(png_size, 0u);
        EXPECT_EQ(read_text(dir + "/last.png"), std::string((const char *)png, png_size));
        std::free(png);

        std::string wav = read_text(dir + "/sound.wav");
        ASSERT_EQ(wav.size(), 44u + 6 * 735 * 4);
        const uint8_t *w = (const uint8_t *)wav.data();
        EXPECT_EQ(w[24] | w[25] << 8 | w[26] << 16, 44100);
        // The square wave goes on across frames: sample 735 is of period 14, low.
        int16_t left = (int16_t)(w[44 + 735 * 4] | w[45 + 735 * 4] << 8);
        EXPECT_EQ(left, -8000);
        int16_t left_high = (int16_t)(w[44 + 750 * 4] | w[45 + 750 * 4] << 8);
        EXPECT_EQ(left_high, 8000);
    }
}

// A caller in the same process sees each frame's picture as it is made, and ends the run
// early by answering 0.
struct SeenFrames {
    std::vector<std::string> crcs;
    uint32_t stop_after;
    bool ram_shown;
};

int note_frame(void *context, uint32_t frame, const HeadlessPicture &picture, const uint8_t *ram, size_t ram_size)
{
    SeenFrames *seen = static_cast<SeenFrames *>(context);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", (unsigned)headless_crc_of_picture(picture));
    seen->crcs.push_back(text);
    seen->ram_shown = seen->ram_shown || ram || ram_size;
    return frame < seen->stop_after;
}

TEST_F(KestruneHost, EachFrameReachesTheCaller)
{
    write_text(dir + "/pad.txt", "1 A+Start\n");
    for (uint32_t stop : {2u, 9u}) {
        SCOPED_TRACE(stop);
        SeenFrames seen{{}, stop, false};
        KestruneHostSetup setup;
        kestrune_host_setup_defaults(&setup);
        setup.out = nullptr;
        setup.err = nullptr;
        setup.frame_done = note_frame;
        setup.frame_context = &seen;
        const std::string game = dir + "/game.bin", pad = dir + "/pad.txt";
        const char *argv[] = {"kestrune_host", KESTRUNE_FAKE_CORE, game.c_str(), "5", "--input", pad.c_str()};
        EXPECT_EQ(kestrune_host_run(6, argv, &setup), KESTRUNE_HOST_DONE);
        const size_t frames = stop < 5 ? stop + 1 : 5;
        ASSERT_EQ(seen.crcs.size(), frames);
        for (unsigned f = 0; f < frames; f++)
            EXPECT_EQ(seen.crcs[f], crc_text(fake_picture(f ? 0x000A : 0, f))) << "frame " << f;
        EXPECT_FALSE(seen.ram_shown);  // the fake core shows no work RAM
    }
}

// A state saved after frame 4 and loaded into a new run continues the same frames.
TEST_F(KestruneHost, StatesContinueTheRun)
{
    std::remove((dir + "/s.bin").c_str());
    HostResult whole = run_host(dir, {KESTRUNE_FAKE_CORE, dir + "/game.bin", "7", "--save-state", "4", dir + "/s.bin"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(whole.crcs.size(), 7u);
    EXPECT_EQ(read_text(dir + "/s.bin").size(), 12u);
    HostResult rest = run_host(dir, {KESTRUNE_FAKE_CORE, dir + "/game.bin", "3", "--load-state", dir + "/s.bin"});
    ASSERT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(rest.crcs, std::vector<std::string>(whole.crcs.begin() + 4, whole.crcs.end()));
    EXPECT_NE(rest.crcs[0], whole.crcs[0]);
    // The fake core has no disc control: a swap ends the run after its frame.
    HostResult swap =
        run_host(dir, {KESTRUNE_FAKE_CORE, dir + "/game.bin", "3", "--swap-disc", "2", dir + "/game.bin"});
    EXPECT_EQ(swap.status, KESTRUNE_HOST_REFUSED);
    EXPECT_EQ(swap.crcs.size(), 2u);
    EXPECT_NE(swap.err.find("the library has no disc control"), std::string::npos) << swap.err;
}

// The core library of this build loads (dlopen, or LoadLibraryEx under Wine), so a link or
// load-time fault shows at once.
TEST(KestruneLibrary, Loads)
{
    char error[300] = "";
    void *library = host_library_open(KESTRUNE_LIBRARY, error, sizeof error);
    EXPECT_NE(library, nullptr) << KESTRUNE_LIBRARY << ": " << error;
    host_library_close(library);
}

// The demo ROMs and an assembled Master System program through the library's entry points:
// 600 frames give the same CRC sequence in every build, with the Accurate and the Good
// renderer alike (the demos change no colour during the picture). The sequences are kept as
// a digest and the last frame's CRC. A state saved after frame 300 and loaded into a new
// run gives the last 300 frames again.
struct DemoCase {
    const char *name;
    uint64_t digest;  // FNV-1a of the 600 CRC lines
    const char *last;
    const char *game;  // null: the test data's md/NAME.bin
};
VANTREL_PRINT_CASE_BY_NAME(DemoCase)

const DemoCase demo_cases[] = {
    {"sega-logo", 0xbe175879b725451aull, "7fadac18", nullptr},
    {"fading-test", 0x4c45512c04a21551ull, "6be8d6e9", nullptr},
    {"console", 0xc1a2d34743dfa603ull, "794ddfad", nullptr},
    {"sms-demo", 0x1ed614e7f5224eb3ull, "6e9bf54e", KESTRUNE_SMS_DEMO},
};

class KestruneDemo : public ::testing::TestWithParam<DemoCase> {};

TEST_P(KestruneDemo, FramesGiveTheirCrcs)
{
    const DemoCase &c = GetParam();
    const std::string dir = std::string(KESTRUNE_HOST_TEST_DIR) + "/demo_" + c.name;
#ifdef _WIN32
    CreateDirectoryA(dir.c_str(), nullptr);
#else
    mkdir(dir.c_str(), 0777);
#endif
    const std::string game = c.game ? c.game : std::string(VANTREL_TESTDATA) + "/md/" + c.name + ".bin";
    const std::string state = dir + "/frame300.state";
    std::remove(state.c_str());
    std::vector<std::string> whole;
    for (const char *renderer : {"kestrune_renderer=accurate", "kestrune_renderer=good"}) {
        SCOPED_TRACE(renderer);
        std::vector<std::string> args = {KESTRUNE_LIBRARY, game, "600", "--set", renderer};
        if (whole.empty()) args.insert(args.end(), {"--save-state", "300", state});
        HostResult r = run_host(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.crcs.size(), 600u);
        uint64_t h = 0xcbf29ce484222325ull;
        for (const std::string &line : r.crcs)
            for (char ch : line + "\n") h = (h ^ (uint8_t)ch) * 0x100000001b3ull;
        EXPECT_EQ(h, c.digest);
        EXPECT_EQ(r.crcs.back(), c.last);
        if (whole.empty()) whole = r.crcs;
    }
    HostResult rest = run_host(dir, {KESTRUNE_LIBRARY, game, "300", "--load-state", state});
    ASSERT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(rest.crcs, std::vector<std::string>(whole.begin() + 300, whole.end()));
}

INSTANTIATE_TEST_SUITE_P(Roms, KestruneDemo, ::testing::ValuesIn(demo_cases), case_name<DemoCase>);

uint64_t fnv1a(const std::string &bytes, uint64_t h = 0xcbf29ce484222325ull)
{
    for (char ch : bytes) h = (h ^ (uint8_t)ch) * 0x100000001b3ull;
    return h;
}

std::string own_folder(const char *name)
{
    const std::string dir = std::string(KESTRUNE_HOST_TEST_DIR) + "/" + name;
#ifdef _WIN32
    CreateDirectoryA(dir.c_str(), nullptr);
#else
    mkdir(dir.c_str(), 0777);
#endif
    return dir;
}

// A word of the 68000's work RAM in the library's dump: 16-bit words in host order.
uint16_t ram_word(const std::string &dump, uint32_t address)
{
    const uint8_t *d = (const uint8_t *)dump.data() + (address & 0xFFFE);
    uint16_t w;
    std::memcpy(&w, d, 2);
    return w;
}

#if defined(KESTRUNE_32X_CARTRIDGE)

// The assembled 32X cartridge (both SH-2s drawing, a PWM tone, the 68000 filling the DREQ
// FIFO): 120 frames give the same picture CRCs and sound bytes in every build, kept as
// digests; no DREQ word is dropped. A state saved after frame 60 and loaded into a new run
// gives the last 60 frames again.
TEST(Kestrune32x, FramesAndSoundAreTheSameInEveryBuild)
{
    const std::string dir = own_folder("x32_cartridge");
    const std::string state = dir + "/frame60.state", wav = dir + "/sound.wav";
    std::remove(state.c_str());
    HostResult whole =
        run_host(dir, {KESTRUNE_LIBRARY, KESTRUNE_32X_CARTRIDGE, "120", "--wav", wav, "--save-state", "60", state});
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(whole.crcs.size(), 120u);
    EXPECT_NE(whole.crcs[60], whole.crcs[61]);  // the picture moves
    std::string lines;
    for (const std::string &line : whole.crcs) lines += line + "\n";
    EXPECT_EQ(fnv1a(lines), 0x59c9b2365a4f9cd2ull) << std::hex << fnv1a(lines);
    const std::string sound = read_text(wav);
    ASSERT_EQ(sound.size(), 44u + 120 * 735 * 4);
    EXPECT_EQ(fnv1a(sound), 0xc0b59e7a5e6ef5b6ull) << std::hex << fnv1a(sound);
    EXPECT_NE(whole.log.find("32X startup\n"), std::string::npos) << whole.log;
    EXPECT_EQ(whole.log.find("DREQ FIFO overflow!\n"), std::string::npos) << whole.log;

    HostResult rest = run_host(dir, {KESTRUNE_LIBRARY, KESTRUNE_32X_CARTRIDGE, "60", "--load-state", state});
    ASSERT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(rest.crcs, std::vector<std::string>(whole.crcs.begin() + 60, whole.crcs.end()));
}
#endif

#if defined(KESTRUNE_32X_ILLEGAL_CARTRIDGE)
// Both SH-2s loop over an undefined opcode, each pass a diagnostic: ten seconds of it
// leave a short log, the message written a few times and then counted once a second.
TEST(Kestrune32x, AnUndefinedOpcodeInALoopLeavesAShortLog)
{
    const std::string dir = own_folder("x32_illegal");
    HostResult r = run_host(dir, {KESTRUNE_LIBRARY, KESTRUNE_32X_ILLEGAL_CARTRIDGE, "600"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.crcs.size(), 600u);
    const std::vector<std::string> lines = lines_of(r.log);
    EXPECT_LT(lines.size(), 2000u);
    size_t illegal = 0, counts = 0;
    unsigned long counted = 0;
    for (const std::string &line : lines) {
        illegal += line.find("SH2: Illegal opcode at 0600") != std::string::npos;
        unsigned n = 0;
        if (std::sscanf(line.c_str(), "[info] (the last message was repeated %u times)", &n) == 1) {
            counts++;
            counted += n;
        }
    }
    EXPECT_GE(illegal, 3u);
    EXPECT_GE(counts, 9u);  // about once a second
    EXPECT_LE(counts, 12u);
    EXPECT_GT(counted, 600ul * 1000);  // the passes still counted: thousands a frame
}
#endif

#if defined(KESTRUNE_32X_VINT_MASKED_CARTRIDGE)
// A V interrupt that came while both SH-2s masked it, taken by the slave when it unmasks
// it after the VBLANK (x32_vint_masked_sh2.s): its handler's 6 in comm 6's low byte, the
// slave's 1 in the high byte, and nothing from the master in comm 7, as the 68000 copied
// them into its work RAM.
TEST(Kestrune32x, SlaveTakesTheVInterruptHeldWhileMasked)
{
    const std::string dir = own_folder("x32_vint_masked");
    HostResult r =
        run_host(dir, {KESTRUNE_LIBRARY, KESTRUNE_32X_VINT_MASKED_CARTRIDGE, "10", "--ram", dir + "/ram.bin"});
    ASSERT_EQ(r.status, 0) << r.err << r.log;
    const std::string ram = read_text(dir + "/ram.bin");
    ASSERT_EQ(ram.size(), 0x10000u);
    EXPECT_EQ(ram_word(ram, 0xFF0000), 0x0106);
    EXPECT_EQ(ram_word(ram, 0xFF0002), 0);
}
#endif

#if defined(KESTRUNE_MCD_BOOT)
// The left channel of a 16-bit stereo WAV file.
std::vector<int16_t> wav_left(const std::string &wav)
{
    std::vector<int16_t> left;
    const uint8_t *w = (const uint8_t *)wav.data();
    for (size_t at = 44; at + 4 <= wav.size(); at += 4) left.push_back((int16_t)(w[at] | w[at + 1] << 8));
    return left;
}

// The first sample at or after from that is plainly not silence.
size_t first_sound(const std::vector<int16_t> &s, size_t from)
{
    while (from < s.size() && std::abs(s[from]) < 1000) from++;
    return from;
}

// A sine's pitch and peak level (from its mean square) over count samples from from.
void tone_of(const std::vector<int16_t> &s, size_t from, size_t count, double *hz, double *level)
{
    ASSERT_LE(from + count, s.size());
    double sum = 0;
    for (size_t i = from; i < from + count; i++) sum += (double)s[i] * s[i];
    *level = std::sqrt(2 * sum / (double)count);
    *hz = tone_pitch_hz(&s[from], count, 44100);
}

// The data of the first chunk id in a library state ("LumoSEXT", version, then chunks of
// an id byte and a 32-bit length).
std::string state_chunk(const std::string &state, int id)
{
    for (size_t at = 12; at + 5 <= state.size();) {
        const uint8_t *h = (const uint8_t *)state.data() + at;
        const size_t length = h[1] | h[2] << 8 | h[3] << 16 | (size_t)h[4] << 24;
        if (h[0] == id) return state.substr(at + 5, length);
        at += 5 + length;
    }
    return "";
}

// Whole discs through the library's entry points, booted by the tests' own boot ROM in the
// system folder. Disc 1 is an ISO data track and a WAV track, disc 2 an ISO and an Ogg
// Vorbis track (made by oggenc where it is). The boot ROM's sub program reads sectors 16-18
// through the host data port and by DMA into program RAM and word RAM, and the main CPU
// copies them into work RAM; then it plays track 2 from 150 sectors after its start, asks
// the drive for the disc length in a loop and plays track 2 again on another disc, with
// one DMA after another between. The host swaps the discs after frame 270 through the
// disc control. A state saved after frame 150, in the middle of the track and of a DMA,
// gives the same last 300 frames.
TEST(KestruneMegaCd, DiscReadsPlaysSwapsAndResumesFromAState)
{
    const std::string dir = own_folder("mcd_disc"), bios = own_folder("mcd_disc/system");
    const std::string boot = read_text(KESTRUNE_MCD_BOOT);
    ASSERT_FALSE(boot.empty()) << KESTRUNE_MCD_BOOT;
    write_text(bios + "/bios_CD_U.bin", boot);
    const std::vector<uint8_t> iso_a = mcd_disc_iso(300), iso_b = mcd_disc_iso(400);
    ASSERT_TRUE(mcd_disc_write_file(dir + "/a.iso", iso_a.data(), iso_a.size()));
    ASSERT_TRUE(mcd_disc_write_file(dir + "/b.iso", iso_b.data(), iso_b.size()));
    write_text(dir + "/a.wav", read_text(KESTRUNE_MCD_TONE_WAV));
    write_text(dir + "/a.cue", "FILE \"a.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                               "FILE \"a.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
#if defined(KESTRUNE_MCD_TONE_OGG)
    const bool with_ogg = true;
    write_text(dir + "/b.ogg", read_text(KESTRUNE_MCD_TONE_OGG));
    write_text(dir + "/b.cue", "FILE \"b.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                               "FILE \"b.ogg\" OGG\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
#else
    const bool with_ogg = false;
    write_text(dir + "/b.cue", "FILE \"b.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
#endif
    const std::string state = dir + "/frame150.state", wav = dir + "/whole.wav", rest_wav = dir + "/rest.wav";
    std::remove(state.c_str());
    HostResult whole =
        run_host(dir, {KESTRUNE_LIBRARY, dir + "/a.cue", "450", "--system", bios, "--wav", wav, "--ram",
                       dir + "/ram.bin", "--save-state", "150", state, "--swap-disc", "270", dir + "/b.cue"});
    ASSERT_EQ(whole.status, 0) << whole.err << whole.log;
    ASSERT_EQ(whole.crcs.size(), 450u);
    EXPECT_NE(whole.log.find("switching to disk 1: \"" + dir + "/b.cue\""), std::string::npos) << whole.log;

    // The sectors, against the image.
    const std::string ram = read_text(dir + "/ram.bin");
    ASSERT_EQ(ram.size(), 0x10000u);
    EXPECT_EQ(ram_word(ram, 0xFFFE00), 0x600D);
    EXPECT_EQ(ram_word(ram, 0xFFFE02), 0) << "an exception on the main CPU";
    EXPECT_EQ(ram_word(ram, 0xFF200E), 0) << "an exception on the sub CPU";
    for (uint32_t k = 0; k < 3; k++) {
        bool same = true;
        for (uint32_t j = 0; j < 2048 && same; j += 2)
            same = ram_word(ram, 0xFF0000 + k * 0x800 + j) ==
                   (iso_a[(16 + k) * 2048 + j] << 8 | iso_a[(16 + k) * 2048 + j + 1]);
        EXPECT_TRUE(same) << "sector " << 16 + k
                          << (k == 0   ? " (host port)"
                              : k == 1 ? " (DMA, program RAM)"
                                       : " (DMA, word RAM)");
    }
    // The drive's table is the second disc's: 400 + 630 sectors end at 00:15:55 (+ 2 s),
    // two tracks; track 2 was played on each disc, and the DMAs went on.
    EXPECT_EQ(ram_word(ram, 0xFF2002), with_ogg ? 0x0000 : 0x0000);
    EXPECT_EQ(ram_word(ram, 0xFF2004), with_ogg ? 0x1555 : 0x0725) << std::hex << ram_word(ram, 0xFF2004);
    EXPECT_EQ(ram_word(ram, 0xFF2006), with_ogg ? 2 : 1);
    EXPECT_EQ(ram_word(ram, 0xFF2008), 2) << "plays started";
    EXPECT_GT(ram_word(ram, 0xFF2000), 1000) << "DMAs";

    // Track 2 of each disc from 150 sectors after its start, where the tone is 1,000 Hz
    // (WAV) or 1,200 Hz (Ogg) and no longer 500 or 600 Hz, mixed at 5/8 of 12,000; the
    // output fold keeps 7/8 of the whole mix.
    const double level_want = 12000.0 * 5 / 8 * 7 / 8;
    const std::string whole_sound = read_text(wav);
    ASSERT_EQ(whole_sound.size(), 44u + 450 * 735 * 4);
    const std::vector<int16_t> left = wav_left(whole_sound);
    const size_t wav_start = first_sound(left, 0), swap_at = 270 * 735;
    ASSERT_LT(wav_start, 120u * 735) << "the WAV track starts";
    double hz, level;
    tone_of(left, wav_start + 8820, 88200, &hz, &level);
    EXPECT_NEAR(hz, 1000.0, 5.0);
    EXPECT_NEAR(level, level_want, level_want * 0.01);
    if (with_ogg) {
        const size_t ogg_start = first_sound(left, swap_at);
        ASSERT_LT(ogg_start, swap_at + 60 * 735) << "the Ogg track starts";
        tone_of(left, ogg_start + 8820, 88200, &hz, &level);
        EXPECT_NEAR(hz, 1200.0, 6.0);
        EXPECT_NEAR(level, level_want, level_want * 0.03);
    }

    // At the save, the drive plays track 2 and a DMA to program RAM is on its way.
    const std::string saved = read_text(state);
    const std::string cdc = state_chunk(saved, 52), drive = state_chunk(saved, 53);
    ASSERT_EQ(cdc.size(), 18769u);
    ASSERT_EQ(drive.size(), 25u);
    EXPECT_EQ((uint8_t)cdc[18768], 2) << "the DMA mode byte: program RAM";
    EXPECT_EQ(drive[24], 1) << "the drive's status: playing";
    EXPECT_EQ(drive[8], 1) << "the drive's track index";

    HostResult rest = run_host(dir, {KESTRUNE_LIBRARY, dir + "/a.cue", "300", "--system", bios, "--wav", rest_wav,
                                     "--load-state", state, "--swap-disc", "120", dir + "/b.cue"});
    ASSERT_EQ(rest.status, 0) << rest.err << rest.log;
    EXPECT_EQ(rest.crcs, std::vector<std::string>(whole.crcs.begin() + 150, whole.crcs.end()));
    // The track goes on at its pitch and level after the load. It does not go on from the
    // same sample: the drive's sector and the phase in it put the stream back elsewhere in
    // the sector, and the output fold's filters are not in the state. Once the second disc
    // is played from its start, the sound is the same byte for byte.
    const std::string rest_sound = read_text(rest_wav);
    ASSERT_EQ(rest_sound.size(), 44u + 300 * 735 * 4);
    const std::vector<int16_t> rest_left = wav_left(rest_sound);
    tone_of(rest_left, 0, 110 * 735, &hz, &level);
    EXPECT_NEAR(hz, 1000.0, 5.0);
    EXPECT_NEAR(level, level_want, level_want * 0.01);
    const size_t same_from = 44 + 130 * 735 * 4;
    EXPECT_TRUE(rest_sound.compare(same_from, std::string::npos, whole_sound, same_from + 150 * 735 * 4,
                                   std::string::npos) == 0)
        << "the sound after the second disc started";

    std::string lines;
    for (const std::string &line : whole.crcs) lines += line + "\n";
    // The same in every build (kept from the native one's run).
    if (with_ogg) {
        EXPECT_EQ(fnv1a(lines), 0xb300aaa36d4593fdull) << std::hex << fnv1a(lines);
        EXPECT_EQ(fnv1a(whole_sound), 0x7c4da5659d7157cfull) << std::hex << fnv1a(whole_sound);
    }
}

#if defined(KESTRUNE_32X_CD_PROGRAM)
// The Mega CD with the 32X: a disc whose sector 18 is a program (x32_cd_disc.s), started by
// the tests' boot ROM, switches the 32X on, hands the master SH-2 its program through the
// frame buffer and writes "_CD_" to comm 0, then has the sub program run DMAs. Both SH-2s
// draw: the master lines 0-7, the
// slave lines 8-15 of the packed-pixel picture (byte x of line n is (x + 16 (n & 15)) &
// 0xFF; palette entry i = i x 0x421, whose bit 15 is the priority, carried in RGB565 bit 5),
// all over the Mega Drive's backdrop.
TEST(KestruneMegaCd32x, ADiscStartsBothSh2sThroughTheFrameBuffer)
{
    const std::string dir = own_folder("mcd_32x"), bios = own_folder("mcd_32x/system");
    write_text(bios + "/bios_CD_U.bin", read_text(KESTRUNE_MCD_BOOT));
    const std::string program = read_text(KESTRUNE_32X_CD_PROGRAM);
    ASSERT_GT(program.size(), 4u);
    ASSERT_LE(program.size(), 2048u);
    std::vector<uint8_t> iso = mcd_disc_iso(60);
    std::fill(iso.begin() + 18 * 2048, iso.begin() + 19 * 2048, 0);
    std::copy(program.begin(), program.end(), iso.begin() + 18 * 2048);
    ASSERT_TRUE(mcd_disc_write_file(dir + "/x32.iso", iso.data(), iso.size()));
    HostResult r =
        run_host(dir, {KESTRUNE_LIBRARY, dir + "/x32.iso", "60", "--system", bios, "--ram", dir + "/ram.bin"});
    ASSERT_EQ(r.status, 0) << r.err << r.log;
    EXPECT_NE(r.log.find("32X startup\n"), std::string::npos) << r.log;
    // With the 32X on, the sub CPU runs on (the 32X frame loop runs the Mega CD's) and the
    // 68000 reaches the gate array through the 32X's I/O handlers.
    const std::string ram = read_text(dir + "/ram.bin");
    ASSERT_EQ(ram.size(), 0x10000u);
    EXPECT_GT(ram_word(ram, 0xFF2000), 10);
    EXPECT_GT(ram_word(ram, 0xFF2002), ram_word(ram, 0xFF2000) + 200) << "DMAs in 20 frames";
    EXPECT_EQ(ram_word(ram, 0xFF2004) >> 8, 4) << "the sub CPU's flag";
    std::vector<uint16_t> want(320 * 224);
    for (int n = 0; n < 224; n++)
        for (int x = 0; x < 320; x++) {
            const uint16_t e = (uint16_t)((((x + 16 * (n & 15)) & 0xFF) * 0x421) & 0xFFFF);
            want[n * 320 + x] = (uint16_t)(((e << 11) & 0xF800) | ((e << 1) & 0x07C0) | ((e >> 10) & 0x3F));
        }
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x",
                  (unsigned)headless_crc_of_picture(HeadlessPicture{want.data(), 320, 224, 640}));
    EXPECT_EQ(r.crcs.back(), crc);
}
#endif

#if defined(KESTRUNE_MEGASD_CART)
// The stretches of at least 300 samples that are plainly silent: {first, length}.
std::vector<std::pair<size_t, size_t>> silences(const std::vector<int16_t> &s)
{
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < s.size();) {
        size_t j = i;
        while (j < s.size() && std::abs(s[j]) < 300) j++;
        if (j - i >= 300) runs.push_back({i, j - i});
        i = j + 1;
    }
    return runs;
}

// The MegaSD with no boot ROM: Game.md beside Game.cue (an ISO of 150 sectors and two WAV
// tracks) runs the cartridge program of megasd_cart.s through the library's entry points.
// Its result words are in work RAM; the WAV file holds the tracks as the commands played
// them (a sector is 588 samples at 44.1 kHz).
TEST(KestruneMegaSd, TheCartridgeProgramRunsEveryCommandAndTheTracksPlayAsTold)
{
    const std::string dir = own_folder("megasd");
    write_text(dir + "/Game.md", read_text(KESTRUNE_MEGASD_CART));
    write_text(dir + "/t2.wav", read_text(KESTRUNE_MEGASD_TRACK2));
    write_text(dir + "/t3.wav", read_text(KESTRUNE_MEGASD_TRACK3));
    const std::vector<uint8_t> iso = mcd_disc_iso(150);
    ASSERT_TRUE(mcd_disc_write_file(dir + "/Game.iso", iso.data(), iso.size()));
    write_text(dir + "/Game.cue", "FILE \"Game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                  "FILE \"t2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                                  "FILE \"t3.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n");
    HostResult r = run_host(dir, {KESTRUNE_LIBRARY, dir + "/Game.cue", "420", "--system", dir + "/none", "--wav",
                                  dir + "/sound.wav", "--ram", dir + "/ram.bin"});
    ASSERT_EQ(r.status, 0) << r.err << r.log;
    EXPECT_NE(r.log.find("found MSU rom: " + dir + "/Game.md"), std::string::npos) << r.log;
    const std::string ram = read_text(dir + "/ram.bin");
    ASSERT_EQ(ram.size(), 0x10000u);
    ASSERT_EQ(ram_word(ram, 0xFF007E), 0x600D) << "the program ran to its end";
    const uint16_t want[] = {
        0x5A5A, 0x6B6B, 0x5241, 0x5445, 0xCD54, 0,      0xBEEF, 0x0077,                  // port and data area
        0,      0,      0x4D45, 0x4741, 0x5344, 0x0104, 0x0700, 0xFFFF, 0x1234, 0x5678,  // identify
        0,      0x0300, 0,      0,      0,      0x0300, 0,      0,      0,      0,  // count, track 9, unknown, status
        0x1103, 0,                                                                  // track 3 once
    };
    for (size_t i = 0; i < sizeof want / sizeof *want; i++)
        EXPECT_EQ(ram_word(ram, 0xFF0000 + 2 * (uint32_t)i), want[i]) << "word " << i;
    const uint16_t frames_played = ram_word(ram, 0xFF003C);
    EXPECT_GE(frames_played, 23);  // 29 sectors: the last one is not played
    EXPECT_LE(frames_played, 24);
    const uint16_t want_after[] = {
        0x1202, 0,     0,      0x100,        // track 2 looped; playing
        0,      0x100, 0,      0x100,        // pause; still playing
        0,      0x100, 0x1A02, 0x100,        // resume; looped from sector 20
        0x1B01, 0x100, 0x1B00, 0x100, 0, 0,  // sectors 165-175 looped, then once; stopped
    };
    for (size_t i = 0; i < sizeof want_after / sizeof *want_after; i++)
        EXPECT_EQ(ram_word(ram, 0xFF003E + 2 * (uint32_t)i), want_after[i]) << "word " << 31 + i;

    const std::vector<int16_t> left = wav_left(read_text(dir + "/sound.wav"));
    const auto quiet = silences(left);
    // Before track 3; after it; three restarts of the looped track 2 at its silent first
    // sector; the pause; a fourth restart; 0x1A starting track 2 again; the end.
    ASSERT_EQ(quiet.size(), 9u);
    // The MegaSD moves a sector at each 75 Hz tick; a start or restart at a tick sounds
    // from the frame's sound in which that tick falls, so the lengths hold within a frame.
    double hz, level;
    const size_t t3 = quiet[0].first + quiet[0].second;
    EXPECT_NEAR((double)(quiet[1].first - t3), 28 * 588, 735) << "track 3: sectors 1-28";
    tone_of(left, t3 + 588, 20 * 588, &hz, &level);
    EXPECT_NEAR(hz, 700, 3.5);
    for (int k = 2; k <= 3; k++)
        EXPECT_NEAR((double)(quiet[k + 1].first - quiet[k].first), 39 * 588, 735) << "restart " << k;
    const size_t pass = quiet[2].first + quiet[2].second;
    EXPECT_NEAR((double)(quiet[3].first - pass), 38 * 588, 735) << "one pass: sectors 1-38";
    tone_of(left, pass + 588, 17 * 588, &hz, &level);
    EXPECT_NEAR(hz, 1000, 5);
    tone_of(left, pass + 20 * 588, 17 * 588, &hz, &level);
    EXPECT_NEAR(hz, 1500, 7.5);
    EXPECT_NEAR((double)quiet[5].second, 20 * 735, 735) << "the pause";
    // 0x1A loops to sector 20: after its first pass, 1,500 Hz without a break.
    const size_t from_1a = quiet[7].first + quiet[7].second;
    tone_of(left, from_1a + 39 * 588, 30000, &hz, &level);
    EXPECT_NEAR(hz, 1500, 7.5);
    // 90 frames of it, 60 of 0x1B looping, and 0x1B once: 9 sectors.
    EXPECT_NEAR((double)quiet[8].first, (double)from_1a + 150 * 735 + 9 * 588, 735 + 588);
    EXPECT_EQ(quiet[8].first + quiet[8].second, left.size());
}
#endif
#endif

// A Pico program streams a 500 Hz tone to the speech chip while the 68000 runs; the pitch
// of the host's WAV over the second second, by the upward crossings of the left channel's
// mean, is within 1 %.
TEST(KestrunePico, AStreamedToneKeepsItsPitchInTheFramesSound)
{
    const std::string dir = test_folder();
    HostResult r = run_host(dir, {KESTRUNE_LIBRARY, KESTRUNE_PICO_TONE, "120", "--wav", dir + "/tone.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string wav = read_text(dir + "/tone.wav");
    ASSERT_GT(wav.size(), 44u);
    const uint8_t *w = (const uint8_t *)wav.data();
    const uint32_t rate = (uint32_t)(w[24] | w[25] << 8 | w[26] << 16);
    const size_t frames = (wav.size() - 44) / 4;
    ASSERT_GT(frames, 2 * (size_t)rate - 2000);
    std::vector<int16_t> left;
    for (size_t i = frames - rate; i < frames; i++) left.push_back((int16_t)(w[44 + 4 * i] | w[45 + 4 * i] << 8));
    int crossings = 0;
    const double hz = tone_pitch_hz(left.data(), left.size(), rate, &crossings);
    ASSERT_GT(crossings, 400);
    EXPECT_NEAR(hz, 500.0, 5.0);
}

// The records of a library state, id and length, up to its end record.
std::vector<std::pair<int, uint32_t>> state_records(const std::string &state)
{
    std::vector<std::pair<int, uint32_t>> records;
    for (size_t at = 12; at + 5 <= state.size();) {
        const uint8_t *h = (const uint8_t *)state.data() + at;
        const uint32_t length = (uint32_t)(h[1] | h[2] << 8 | h[3] << 16 | (uint32_t)h[4] << 24);
        records.push_back({h[0], length});
        if (h[0] == 0 && length == 0) break;
        at += 5 + length;
    }
    return records;
}

// The records docs/save_states.md lists, with their lengths, in the order each machine writes
// them: a state of every machine the library runs (the 32X and the Mega CD where this build
// assembles their programs), the same in every build.
TEST(KestruneStateLayout, EachMachineWritesTheRecordsOfTheWrittenLayout)
{
    typedef std::vector<std::pair<int, uint32_t>> Records;
    const Records md = {{1, 96}, {2, 65536}, {6, 128},   {24, 16}, {61, 80}, {60, 683}, {59, 21}, {10, 112},
                        {9, 96}, {4, 8192},  {3, 65536}, {5, 128}, {7, 32},  {58, 376}, {8, 64}};
    const Records sms = {{25, 96}, {10, 112}, {9, 96}, {4, 8192}, {3, 65536}, {5, 128}, {7, 32}, {58, 376}, {8, 64}};
    const Records pico = {{1, 96},   {2, 65536}, {6, 128}, {24, 16}, {61, 80},  {55, 52}, {56, 152},
                          {10, 112}, {3, 65536}, {5, 128}, {7, 32},  {58, 376}, {8, 64}};
    const Records x32 = {{26, 160}, {27, 4096}, {28, 512},  {29, 160},    {30, 4096},   {31, 512}, {32, 192},
                         {33, 256}, {34, 2048}, {35, 1024}, {36, 262144}, {37, 262144}, {38, 512}, {39, 64}};
    const Records mcd = {{12, 96}, {13, 524288}, {14, 262144}, {15, 65536}, {16, 8192}, {17, 512}, {18, 136},
                         {23, 64}, {50, 64},     {51, 28},     {52, 18769}, {53, 25},   {57, 2104}};
    auto with = [](Records a, const Records &b) {
        a.insert(a.end(), b.begin(), b.end());
        a.push_back({0, 0});
        return a;
    };
    const std::string dir = own_folder("state_layout"), system = own_folder("state_layout/system");
    struct Machine {
        const char *name;
        std::string game;
        Records records;
    };
    std::vector<Machine> machines = {
        {"Mega Drive", std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin", with(md, {})},
        {"Master System", KESTRUNE_SMS_DEMO, with(sms, {})},
        {"Pico", KESTRUNE_PICO_TONE, with(pico, {})},
    };
#if defined(KESTRUNE_32X_CARTRIDGE)
    machines.push_back({"32X", KESTRUNE_32X_CARTRIDGE, with(md, x32)});
#endif
#if defined(KESTRUNE_MCD_BOOT)
    write_text(system + "/bios_CD_U.bin", read_text(KESTRUNE_MCD_BOOT));
    const std::vector<uint8_t> iso = mcd_disc_iso(60);
    ASSERT_TRUE(mcd_disc_write_file(dir + "/disc.iso", iso.data(), iso.size()));
    machines.push_back({"Mega CD", dir + "/disc.iso", with(md, mcd)});
#endif
    for (const Machine &m : machines) {
        SCOPED_TRACE(m.name);
        const std::string state = dir + "/state.bin";
        std::remove(state.c_str());
        HostResult r = run_host(dir, {KESTRUNE_LIBRARY, m.game, "10", "--system", system, "--save-state", "10", state});
        ASSERT_EQ(r.status, 0) << r.err << r.log;
        const std::string s = read_text(state);
        ASSERT_GT(s.size(), 12u);
        EXPECT_EQ(s.substr(0, 8), "LumoSEXT");
        EXPECT_EQ((uint8_t)s[8] | (uint8_t)s[9] << 8 | (uint8_t)s[10] << 16 | (uint8_t)s[11] << 24, 401);
        EXPECT_EQ(state_records(s), m.records);
    }
}

}  // namespace
