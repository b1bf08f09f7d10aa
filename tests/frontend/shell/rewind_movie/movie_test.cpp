// Input movies: the .vnm layout written, old and new files played, foreign and damaged
// files refused before anything changes, and recorded input played back word for word.
#include "frontend/shell/movie.h"
#include "frontend/base/paths.h"
#include "core/byte_order.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Reported by the fake game and written into the movies that should be accepted; the case of a
// different game flips its lowest bit.
const uint32_t GAME_CRC = 0x1234ABCD;

// The game's side of the movie callbacks. Tests set running, netplay, crc, state and load_ok to
// steer the answers, and read loads, loaded and notices to see what the movie code did. The
// default state holds a zero byte in the middle, so code that took it for text would cut it short.
struct FakeGame {
    int running = 1;
    int netplay = 0;
    uint32_t crc = GAME_CRC;
    std::vector<uint8_t> state{'S', 'T', 'A', 'T', 'E', 0, 1, 2, 3};
    int load_ok = 1;
    int loads = 0;
    std::vector<uint8_t> loaded;
    std::string folder;
    std::vector<std::string> notices;
};
// The callbacks are plain functions without a context argument, so they reach the current test's
// game through this pointer. SetUp points it at a member of the fixture, so it is good only while
// that fixture lives.
FakeGame *game;

int fake_running(void) { return game->running; }
int fake_netplay(void) { return game->netplay; }
uint32_t fake_crc(void) { return game->crc; }
int fake_save(const char *path)
{
    FILE *f = std::fopen(path, "wb");
    if (!f) return 0;
    std::fwrite(game->state.data(), 1, game->state.size(), f);
    std::fclose(f);
    return 1;
}
int fake_load(const char *path)
{
    // Counted before the file is opened, so an attempt that fails counts as well. The refusal test
    // relies on this to show that no load was even tried.
    game->loads++;
    FILE *f = std::fopen(path, "rb");
    if (!f) return 0;
    game->loaded.clear();
    int c;
    while ((c = std::fgetc(f)) != EOF) game->loaded.push_back((uint8_t)c);
    std::fclose(f);
    // The bytes are kept in loaded even when load_ok makes the load report failure.
    return game->load_ok;
}
const char *fake_temp(void) { return game->folder.c_str(); }

}  // namespace

// The file layer's log lines go nowhere here.
int log_printf(const char *, ...) { return 0; }

// The notices of the shell, recorded for the checks.
void notify(const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A notice that arrives before the first SetUp has no game to go to and is dropped.
    if (game) game->notices.push_back(text);
}

namespace {

// A missing file gives an empty vector, the same as an empty file.
std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
    std::fclose(f);
    return bytes;
}

void write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Writes the low byte first whatever the byte order of the host: 0x1234ABCD becomes CD AB 34 12.
void add32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; i++) v.push_back((uint8_t)(x >> (8 * i)));
}

// Four bytes must exist from offset o on, so callers check the file's size first.
uint32_t at32(const std::vector<uint8_t> &v, size_t o) { return get_le32(&v[o]); }

// Eight pads of 2 bytes and sixteen analog words of 2 bytes make 48 bytes with no padding between
// them, so the tests may compare whole structs with memcmp.
struct Input {
    uint16_t pad[8];
    int16_t analog[8][2];
};

Input random_input(std::mt19937 &rng)
{
    Input in;
    for (int s = 0; s < 8; s++) {
        in.pad[s] = (uint16_t)rng();
        in.analog[s][0] = (int16_t)rng();
        in.analog[s][1] = (int16_t)rng();
    }
    return in;
}

// Builds the record slot by slot: pad, first analog word, second analog word, each low byte first,
// 8 * 6 = 48 bytes. This is not the order in memory: the pad of slot 1 is at byte 6 of the record
// but at byte 2 of Input, so copying the struct would give a wrong file.
std::vector<uint8_t> record_bytes(const Input &in)
{
    std::vector<uint8_t> r;
    for (int s = 0; s < 8; s++) {
        const uint16_t w[3] = {in.pad[s], (uint16_t)in.analog[s][0], (uint16_t)in.analog[s][1]};
        for (uint16_t x : w) {
            r.push_back((uint8_t)x);
            r.push_back((uint8_t)(x >> 8));
        }
    }
    return r;
}

// A movie file by hand: magic, optional version and record size, CRC, state, count, records.
std::vector<uint8_t> movie_bytes(const char *magic, uint32_t crc, const std::vector<uint8_t> &state,
                                 const std::vector<Input> &frames, uint32_t version = 2, uint32_t record_size = 48)
{
    // Takes exactly four characters and no terminator, so magic must have at least four.
    std::vector<uint8_t> v(magic, magic + 4);
    // Only a magic ending in 2 is followed by a version and a record size. After VNM1 the CRC
    // comes at once, which moves all later fields 8 bytes forward.
    if (magic[3] == '2') {
        add32(v, version);
        add32(v, record_size);
    }
    add32(v, crc);
    add32(v, (uint32_t)state.size());
    v.insert(v.end(), state.begin(), state.end());
    add32(v, (uint32_t)frames.size());
    for (const Input &in : frames) {
        std::vector<uint8_t> r = record_bytes(in);
        v.insert(v.end(), r.begin(), r.end());
    }
    return v;
}

// Gives each test a folder of its own, a fake game and the movie callbacks bound to that game.
// record and play_all drive the movie hook frame by frame with random input, and the tests compare
// what they return with each other or with bytes built by hand.
class Movie : public ::testing::Test {
protected:
    FakeGame fake_game;
    std::string folder;
    // The fixed seed makes each run use the same input, so a failure can be repeated.
    std::mt19937 rng{777};

    void SetUp() override
    {
        game = &fake_game;
        // Counts the tests within one process, while the process id separates programs running at
        // the same time; together they keep folder names from clashing.
        static int serial;
        std::filesystem::path dir =
            std::filesystem::temp_directory_path() /
            ("vnmtest" + std::to_string(platform_process_id()) + "_" + std::to_string(++serial));
        std::filesystem::create_directories(dir);
        folder = dir.generic_string();
        // The movie code gets this as a prefix for its temporary files, so it ends in a slash,
        // unlike folder itself.
        fake_game.folder = folder + "/";
        movie_machine = {fake_running, fake_netplay, fake_crc, fake_save, fake_load, fake_temp};
    }
    void TearDown() override
    {
        // A movie that a test left running has to end before its folder is removed.
        movie_stop();
        std::filesystem::remove_all(folder);
    }
    std::string path(const char *name) { return folder + "/" + name; }
    // Counts all entries in the folder, so a temporary file left behind shows up whatever its name
    // is.
    int files_in_folder()
    {
        int n = 0;
        for (auto &entry : std::filesystem::directory_iterator(folder)) {
            (void)entry;
            n++;
        }
        return n;
    }
    std::string last_notice() { return fake_game.notices.empty() ? "" : fake_game.notices.back(); }
    // Records the given number of random frames into file and returns them as the expected input
    // for a later playback. The movie is stopped on return, so the file is complete by then.
    std::vector<Input> record(const std::string &file, int frames)
    {
        std::vector<Input> seen;
        EXPECT_EQ(movie_record_start(file.c_str()), 1);
        EXPECT_EQ(last_notice(), "Recording input...");
        for (int i = 0; i < frames; i++) {
            Input in = random_input(rng);
            seen.push_back(in);
            // The hook may write to the arrays it is given, so it gets a copy and the original
            // stays for the comparison.
            Input copy = in;
            movie_frame_input(copy.pad, copy.analog);
            EXPECT_EQ(0, std::memcmp(&copy, &in, sizeof in));  // recording leaves input alone
        }
        movie_stop();
        return seen;
    }
    // Plays frames and returns what the hook turned the live input into, up to the stop.
    std::vector<Input> play_all(int limit)
    {
        std::vector<Input> out;
        for (int i = 0; i < limit && movie_active(); i++) {
            Input live = random_input(rng);
            Input before = live;
            movie_frame_input(live.pad, live.analog);
            // The call that finds no record left ends playback. Its input stays live and is not
            // added, so the size of the result is the number of frames played.
            if (!movie_active()) {
                EXPECT_EQ(0, std::memcmp(&live, &before, sizeof live));  // the end leaves input alone
                break;
            }
            out.push_back(live);
        }
        return out;
    }
};

TEST_F(Movie, WrittenFileHasTheHeaderLayoutAndRecords)
{
    std::vector<Input> seen = record(path("a.vnm"), 3);
    EXPECT_EQ(last_notice(), "Input recording saved (3 frames)");
    std::vector<uint8_t> f = read_file(path("a.vnm"));
    const size_t n = fake_game.state.size();
    // 20 bytes come before the state (magic, version, record size, CRC, state size) and 4 bytes of
    // frame count after it. With the 9-byte state and 3 records the file has 24 + 9 + 144 = 177
    // bytes.
    ASSERT_EQ(f.size(), 24 + n + 3 * 48);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "VNM2");
    EXPECT_EQ(at32(f, 4), 2u);
    EXPECT_EQ(at32(f, 8), 48u);
    EXPECT_EQ(at32(f, 12), GAME_CRC);
    EXPECT_EQ(at32(f, 16), n);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 20, f.begin() + 20 + n), fake_game.state);
    EXPECT_EQ(at32(f, 20 + n), 3u);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(std::vector<uint8_t>(f.begin() + 24 + n + 48 * i, f.begin() + 24 + n + 48 * (i + 1)),
                  record_bytes(seen[i]))
            << i;
    EXPECT_EQ(files_in_folder(), 1);  // no temporary state or movie file left behind
}

TEST_F(Movie, RecordThenPlayReproducesTheInputWords)
{
    std::vector<Input> seen = record(path("round.vnm"), 200);
    std::vector<uint8_t> recorded_state = fake_game.state;
    fake_game.state.assign({9, 9, 9});  // the game moved on since
    ASSERT_EQ(movie_play_start(path("round.vnm").c_str(), nullptr, 0), 1);
    EXPECT_EQ(last_notice(), "Playing the recording...");
    EXPECT_EQ(fake_game.loaded, recorded_state);
    EXPECT_TRUE(movie_active());
    // The limit is far above the 200 recorded frames, so the size checked next comes from the
    // movie's own end and not from the loop.
    std::vector<Input> played = play_all(1000);
    ASSERT_EQ(played.size(), seen.size());
    for (size_t i = 0; i < seen.size(); i++)
        ASSERT_EQ(0, std::memcmp(&played[i], &seen[i], sizeof(Input))) << "frame " << i;
    EXPECT_FALSE(movie_active());
    EXPECT_EQ(last_notice(), "Input playback stopped");
    EXPECT_EQ(files_in_folder(), 1);
}

TEST_F(Movie, OldAndEmptyFilesPlay)
{
    std::vector<Input> frames = {random_input(rng), random_input(rng)};
    // This header has 12 bytes before the state, not 20, so reading it with the newer offsets
    // would give a wrong state.
    write_file(path("old.vnm"), movie_bytes("VNM1", GAME_CRC, {1, 2, 3, 4}, frames));
    ASSERT_EQ(movie_play_start(path("old.vnm").c_str(), nullptr, 0), 1);
    EXPECT_EQ(fake_game.loaded, (std::vector<uint8_t>{1, 2, 3, 4}));
    std::vector<Input> played = play_all(10);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(0, std::memcmp(&played[1], &frames[1], sizeof(Input)));

    write_file(path("empty.vnm"), movie_bytes("VNM2", GAME_CRC, {}, {}));
    // A movie without records or state still starts successfully; it ends without replacing the
    // input of a single frame.
    ASSERT_EQ(movie_play_start(path("empty.vnm").c_str(), nullptr, 0), 1);
    EXPECT_TRUE(play_all(10).empty());
    EXPECT_FALSE(movie_active());
    EXPECT_EQ(last_notice(), "Input playback stopped");
}

TEST_F(Movie, DamagedAndForeignFilesAreRefusedBeforeAnythingChanges)
{
    const std::vector<uint8_t> state = {5, 6, 7, 8};
    const std::vector<Input> two = {random_input(rng), random_input(rng)};
    const std::vector<uint8_t> good = movie_bytes("VNM2", GAME_CRC, state, two);
    // Returns a copy of the good file with one 32-bit field overwritten, low byte first, so each
    // case differs from a valid movie in that field alone.
    auto with32 = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> v = good;
        for (int i = 0; i < 4; i++) v[offset + i] = (uint8_t)(value >> (8 * i));
        return v;
    };
    // The frame count follows the state, so with these 4 bytes of state it lies at offset 24.
    const size_t count_at = 20 + state.size();
    // The expected reason tells which check refused the file. A state size of 67108865 is one byte
    // over 64 MiB and breaks the limit, while 1000 is within the limit but runs past the end of
    // the file. A frame count of 3 fails because the file holds two records.
    struct {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *reason;
    } cases[] = {
        {"wrong magic", movie_bytes("VNM3", GAME_CRC, state, two), "That is not an input recording."},
        {"too short for a magic", {'V', 'N'}, "That is not an input recording."},
        {"no version", {'V', 'N', 'M', '2', 2, 0}, "The recording is damaged."},
        {"newer version", movie_bytes("VNM2", GAME_CRC, state, two, 3),
         "That recording was made by a newer version of the program."},
        {"other record size", movie_bytes("VNM2", GAME_CRC, state, two, 2, 40),
         "That recording uses a different controller layout."},
        {"cut before the state size", std::vector<uint8_t>(good.begin(), good.begin() + 18),
         "That is not an input recording."},
        {"state size over 64 MiB", with32(16, 67108865), "That is not an input recording."},
        {"other game", movie_bytes("VNM2", GAME_CRC ^ 1, state, two), "That recording was made for a different game."},
        {"state past the end", with32(16, 1000), "The recording is damaged."},
        {"no frame count", std::vector<uint8_t>(good.begin(), good.begin() + count_at), "The recording is damaged."},
        {"absurd frame count", with32(count_at, 0xFFFFFFFFu), "That is not an input recording."},
        {"one frame more than the file holds", with32(count_at, 3), "That is not an input recording."},
    };
    // A movie already playing must survive every refusal.
    write_file(path("running.vnm"), movie_bytes("VNM2", GAME_CRC, state, std::vector<Input>(50, random_input(rng))));
    ASSERT_EQ(movie_play_start(path("running.vnm").c_str(), nullptr, 0), 1);
    // Taken after the running movie has loaded its own state, so any later rise would come from a
    // refused file.
    int loads = fake_game.loads;
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path("bad.vnm"), c.bytes);
        // Cleared for each case, so a text left by the case before cannot satisfy the check.
        char reason[128] = "";
        EXPECT_EQ(movie_play_start(path("bad.vnm").c_str(), reason, sizeof reason), 0);
        EXPECT_STREQ(reason, c.reason);
        EXPECT_EQ(fake_game.loads, loads);
        EXPECT_TRUE(movie_active());
    }

    struct {
        const char *name;
        int running, netplay;
        const char *file;
        const char *reason;
    } situations[] = {
        {"no game", 0, 0, "running.vnm", "Open the game first."},
        {"netplay", 1, 1, "running.vnm", "Not during netplay."},
        {"missing file", 1, 0, "missing.vnm", "The file could not be opened."},
    };
    // Each row sets both flags, and the last one leaves the game running without netplay for the
    // check after the loop.
    for (auto &s : situations) {
        SCOPED_TRACE(s.name);
        fake_game.running = s.running;
        fake_game.netplay = s.netplay;
        char reason[128] = "";
        EXPECT_EQ(movie_play_start(path(s.file).c_str(), reason, sizeof reason), 0);
        EXPECT_STREQ(reason, s.reason);
        // Recording is refused in the same two situations and must not create its file. The
        // missing-file row is left out because it concerns playback only.
        if (!s.running || s.netplay) {
            EXPECT_EQ(movie_record_start(path("new.vnm").c_str()), 0);
            EXPECT_FALSE(std::filesystem::exists(path("new.vnm")));
        }
    }
    EXPECT_TRUE(movie_active());
}

TEST_F(Movie, RefusedStartingStateStopsInsteadOfPlaying)
{
    write_file(path("m.vnm"), movie_bytes("VNM2", GAME_CRC, {1, 2}, {random_input(rng)}));
    // The file itself is valid, so playback gets as far as loading the state and fails there,
    // later than the refusals tested above.
    fake_game.load_ok = 0;
    char reason[128] = "";
    EXPECT_EQ(movie_play_start(path("m.vnm").c_str(), reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "The starting state of the recording could not be loaded.");
    EXPECT_FALSE(movie_active());
    EXPECT_NE(last_notice(), "Playing the recording...");
    EXPECT_EQ(files_in_folder(), 1);  // the temporary state file is gone
}

TEST_F(Movie, OldFileIsReplacedOnlyByAFinishedRecording)
{
    write_file(path("keep.vnm"), {'O', 'L', 'D'});
    ASSERT_EQ(movie_record_start(path("keep.vnm").c_str()), 1);
    Input in = random_input(rng);
    // One frame is recorded so that the notice checked below has a count of 1.
    movie_frame_input(in.pad, in.analog);
    EXPECT_EQ(read_file(path("keep.vnm")), (std::vector<uint8_t>{'O', 'L', 'D'}));
    // Starting playback of another movie ends the recording first.
    write_file(path("other.vnm"), movie_bytes("VNM2", GAME_CRC, {1}, {}));
    ASSERT_EQ(movie_play_start(path("other.vnm").c_str(), nullptr, 0), 1);
    // All notices are searched, not just the last, because starting the other movie adds its own
    // notice after this one.
    EXPECT_EQ(std::count(fake_game.notices.begin(), fake_game.notices.end(), "Input recording saved (1 frames)"), 1);
    std::vector<uint8_t> f = read_file(path("keep.vnm"));
    // Has to hold before the first four bytes are read, since a missing file would give an empty
    // vector.
    ASSERT_GE(f.size(), 4u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "VNM2");
    movie_stop();
    // Only keep.vnm and other.vnm may remain.
    EXPECT_EQ(files_in_folder(), 2);
}

}  // namespace
