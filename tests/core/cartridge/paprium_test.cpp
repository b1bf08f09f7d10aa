// The Paprium controller on a synthetic 1 MiB ROM the test builds: the product code, the
// tables at their offsets and packed data from the test's own packers, driven by direct
// handler calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "audio_mix.h"
#include "backup_ram.h"
#include "cart_entry.h"
#include "cart_fakes.h"
#include "paprium.h"
#include "paprium_entry.h"
#include "tone_pitch.h"
#include "vdp.h"

namespace {

const uint32_t ROM_BYTES = 0x100000;
// Each table has 64 KB to itself, so the small offsets the tests use stay inside it. Packed data
// starts at DATA and has 0x2F77C bytes before it would reach the pointer SetUp stores at 0xAF77C.
const uint32_t MUSIC_TABLE = 0x20000, SFX_TABLE = 0x30000, GFX_TABLE = 0x40000, DATA = 0x80000;

// ---- Packers ------------------------------------------------------------------------

// Run-length data: runs of one byte (mode 1), literals (mode 0).
std::vector<uint8_t> pack_run_length(const std::vector<uint8_t> &in)
{
    // The first byte, 0x80, names the format. Each operation byte then holds a mode in bits 6-7
    // and a count in bits 0-5, hence the limit of 63, and a zero byte ends the data. Sixty-four
    // ones become 80 7F 01 01 01 00: a run of 63, one literal, the end.
    std::vector<uint8_t> out = {0x80};
    size_t i = 0;
    while (i < in.size()) {
        size_t run = 1;
        while (i + run < in.size() && in[i + run] == in[i] && run < 63) ++run;
        // Two equal bytes stay literals, since an operation byte and a value would save nothing
        // over them.
        if (run >= 3) {
            out.push_back(uint8_t(0x40 | run));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        size_t n = 0;
        while (i + n < in.size() && n < 63) {
            // Literals stop where a run of three begins. That cannot happen at n = 0, because the
            // test above has already taken such a run, so n is at least 1 and no stray zero byte
            // ends the data early.
            if (i + n + 2 < in.size() && in[i + n] == in[i + n + 1] && in[i + n] == in[i + n + 2]) break;
            ++n;
        }
        out.push_back(uint8_t(n));
        out.insert(out.end(), in.begin() + long(i), in.begin() + long(i + n));
        i += n;
    }
    out.push_back(0);
    return out;
}

// Counts of the opcode forms pack_lz has written, so a test can prove that its input reached each
// of them. A long length adds to extended as well as to the count of its own kind.
struct LzKinds {
    int short_match = 0, medium = 0, long_distance = 0, literal_run = 0, extended = 0;
};

// Writes the part of a length that did not fit its opcode: each zero byte stands for 255 and the
// first nonzero byte ends the number. r must be at least 1. The loop tests for more than 255, not
// 255 itself, so that the last byte is never zero: 255 is written as FF, 256 as 00 01 and 267 as
// 00 0C.
void lz_extension(std::vector<uint8_t> &out, size_t r)
{
    while (r > 255) {
        out.push_back(0);
        r -= 255;
    }
    out.push_back(uint8_t(r));
}

// LZ data with greedy matches: short matches (length 3-8 within 2 KB), medium ones
// (within 16 KB), far ones (to 48 KB), literal runs, with long lengths extended.
std::vector<uint8_t> pack_lz(const std::vector<uint8_t> &in, LzKinds *kinds)
{
    std::vector<uint8_t> out = {0x81};
    // head holds the latest position for each hash of three bytes and chain the one before it with
    // the same hash; -1 ends the walk.
    std::vector<int> head(1 << 16, -1), chain(in.size(), -1);
    // Reads three bytes, so callers check i + 3 <= in.size() first. Different triples may share a
    // hash; the byte comparison in the search sorts them out.
    auto hash = [&](size_t i) { return (in[i] * 251u + in[i + 1] * 13u + in[i + 2]) & 0xFFFF; };
    size_t i = 0, literal_start = 0;
    size_t last_match_at = 0;  // where the low bits of the previous match's opcode are
    bool have_match = false;
    // Writes the literals waiting since the last match. One to three fit in the two low bits that
    // match left clear; 4 to 18 get an opcode of n - 3, that is 1 to 15; longer runs write 0 and
    // extend n - 18. With no match before it a run needs at least four bytes, so the input must be
    // empty or at least four bytes long.
    auto flush_literals = [&](size_t end) {
        size_t n = end - literal_start;
        if (n == 0) return;
        if (have_match && n <= 3) {
            out[last_match_at] |= uint8_t(n);
        } else {
            if (n <= 18) {
                out.push_back(uint8_t(n - 3));
            } else {
                out.push_back(0);
                lz_extension(out, n - 18);
                ++kinds->extended;
            }
            ++kinds->literal_run;
        }
        out.insert(out.end(), in.begin() + long(literal_start), in.begin() + long(end));
    };
    while (i < in.size()) {
        size_t best_len = 0, best_dist = 0;
        if (i + 3 <= in.size() && i >= 4) {
            // Bounds the walk, which on repetitive input could otherwise visit thousands of
            // positions for each byte.
            int tries = 64;
            for (int j = head[hash(i)]; j >= 0 && tries-- > 0; j = chain[size_t(j)]) {
                const size_t dist = i - size_t(j);
                // The chain runs from the newest position to the oldest, so distances only grow
                // and the search can stop here. 0xBFFF is the limit because 0xBFFF - 0x4000 =
                // 0x7FFF, the largest value the far form's 15 distance bits hold.
                if (dist > 0xBFFF) break;
                size_t len = 0;
                while (i + len < in.size() && in[size_t(j) + len] == in[i + len] && len < 300) ++len;
                // A strict comparison keeps the nearest of equally long matches, which may allow a
                // shorter opcode form.
                if (len > best_len) {
                    best_len = len;
                    best_dist = dist;
                }
            }
        }
        // The data starts with a literal run of at least four bytes.
        const bool start_ok = have_match || i - literal_start >= 4;
        if (best_len >= 3 && start_ok) {
            flush_literals(i);
            size_t len = best_len, dist = best_dist;
            if (len <= 8 && dist <= 2048) {
                // Two bytes hold everything: lengths 5-8 in bits 5-6 under 0x80, lengths 3 and 4
                // as 0x40 and 0x60, the low three bits of distance - 1 in bits 2-4 and the other
                // eight in the second byte. Length 6 at distance 300 gives d = 299, so 0x80 | 0x20
                // | 0x0C = AC, then 299 >> 3 = 25 hex.
                const size_t d = dist - 1;
                uint8_t t = len >= 5 ? uint8_t(0x80 | ((len - 5) << 5)) : uint8_t(0x40 | (len == 4 ? 0x20 : 0));
                t |= uint8_t((d & 7) << 2);
                last_match_at = out.size();
                out.push_back(t);
                out.push_back(uint8_t(d >> 3));
                ++kinds->short_match;
            } else if (dist <= 0x4000) {
                const size_t d = dist - 1;
                // len - 2 lies between 1 and 31 here, so a zero in the low five bits is free to
                // announce an extended length. Length 40 at distance 5000 is 20 07 1C 4E: the
                // extension 40 - 33 = 7, then 4999 split into 7 << 2 and 78.
                if (len <= 33) {
                    out.push_back(uint8_t(0x20 | (len - 2)));
                } else {
                    out.push_back(0x20);
                    lz_extension(out, len - 33);
                    ++kinds->extended;
                }
                // In the two longer forms the spare low bits for literals are in the first
                // distance byte, not in the opcode, so the position is taken after the length has
                // been written.
                last_match_at = out.size();
                out.push_back(uint8_t((d & 63) << 2));
                out.push_back(uint8_t(d >> 6));
                ++kinds->medium;
            } else {
                // Distances here exceed 0x4000, so v is at least 1. That keeps the form apart from
                // the end mark 11 00 00, which reads as a far match with v = 0. Length 5 at
                // distance 40000 has v = 23616: bit 14 goes to bit 3 of the opcode, giving 1B,
                // then 00 71.
                const size_t v = dist - 0x4000;
                const uint8_t high = uint8_t(((v >> 14) & 1) << 3);
                if (len <= 9) {
                    out.push_back(uint8_t(0x10 | high | (len - 2)));
                } else {
                    out.push_back(uint8_t(0x10 | high));
                    lz_extension(out, len - 9);
                    ++kinds->extended;
                }
                last_match_at = out.size();
                out.push_back(uint8_t((v & 63) << 2));
                out.push_back(uint8_t((v >> 6) & 0xFF));
                ++kinds->long_distance;
            }
            have_match = true;
            // Positions inside the match enter the chains too, so a later match can start in the
            // middle of this one.
            for (size_t k = 0; k < len; ++k, ++i)
                if (i + 3 <= in.size()) {
                    chain[i] = head[hash(i)];
                    head[hash(i)] = int(i);
                }
            literal_start = i;
            continue;
        }
        if (i + 3 <= in.size()) {
            chain[i] = head[hash(i)];
            head[hash(i)] = int(i);
        }
        ++i;
    }
    // Literals after the last match are still waiting and must go out before the end mark.
    flush_literals(in.size());
    out.insert(out.end(), {0x11, 0x00, 0x00});
    return out;
}

// ---- The ROM and the controller ------------------------------------------------------

void rom_bytes(uint32_t at, const std::vector<uint8_t> &bytes)
{
    fake_rom_put(at, reinterpret_cast<const char *>(bytes.data()), uint32_t(bytes.size()));
}

// The tests put a command's parameters at 0x1E10 (P0), 0x1E12 (P1) and so on. They must be there
// before cmd, because the write to 0x1FEA starts the command.
void param(uint32_t address, uint16_t v) { paprium_write16(address, v); }
// The high byte selects the command and the low byte is its argument: 0xD102 is command 0xD1 with
// argument 2.
void cmd(uint16_t word) { paprium_write16(0x1FEA, word); }
// Reads a field of the controller's block in the host's byte order; memcpy makes an odd or
// unaligned offset harmless.
uint32_t block32(uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, paprium_state.block + at, 4);
    return v;
}
void block32_put(uint32_t at, uint32_t v) { std::memcpy(paprium_state.block + at, &v, 4); }
uint16_t block16(uint32_t at)
{
    uint16_t v;
    std::memcpy(&v, paprium_state.block + at, 2);
    return v;
}
// Unpacked data is kept as 16-bit words in host order, so on a little-endian host the byte the
// console sees at n lies at n ^ 1: byte 0 at index 1, byte 1 at index 0.
uint8_t out_byte(const std::vector<uint8_t> &out, size_t n) { return out[n ^ 1]; }

// Gives each test a fresh ROM, a loaded game and an installed controller. The tests poke
// parameters and state, run commands through cmd, and check either the block or the levels that
// mix rebuilds. The cartridge, audio and controller state is global, so anything a test changes
// beyond what SetUp renews has to be put back by that test.
class Paprium : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_cart_reset(ROM_BYTES);
        console_model = MODEL_MEGA_DRIVE;
        // The product code must be in the header before the load, since recognition happens there;
        // the assertion after the load confirms it.
        std::strcpy(rom_header_info.product_code, "T-574120-00");
        // The process number keeps test processes running side by side out of each other's
        // folders.
        folder = ::testing::TempDir() + "vantrel_paprium_" + std::to_string(getpid());
        std::filesystem::create_directories(folder);
        core_set_game_source(nullptr);
        // No pap.bin is written; the path matters for its folder, where the music test later
        // places the paprium directory.
        ASSERT_EQ(core_load_game((folder + "/pap.bin").c_str()), 1);
        ASSERT_TRUE(paprium_is_active());
        fake_rom_put_be32(0x10054, MUSIC_TABLE);
        // The effect and graphics tables are reached in two steps: the word at 0xAF77C leads to
        // 0xB0000, and the words 0x778 and 0x780 past that hold the table addresses. They are in
        // place before paprium_install runs.
        fake_rom_put_be32(0xAF77C, 0xB0000);
        fake_rom_put_be32(0xB0000 + 0x778, SFX_TABLE);
        fake_rom_put_be32(0xB0000 + 0x780, GFX_TABLE);
        fake_rom_put_be32(0x10014, 0xFFFFFFFF);  // no object data
        paprium_install();
        fake_audio_reset();
        core_audio_state.buffers[3] = bandbuf_create(4800);
        fake_deltas.clear();
    }
    void TearDown() override
    {
        core_release_game();
        fake_audio_reset();
        std::filesystem::remove_all(folder);
    }

    // The output levels of one mixer call of n samples, left or right.
    std::vector<int32_t> mix(int n, bool right = false)
    {
        // The fake records changes of level, not levels, so the sum must start from the last
        // output of the previous call. It is read before paprium_mix, which moves it on.
        const int32_t start = int32_t(block32(right ? PAP_LAST_RIGHT : PAP_LAST_LEFT));
        fake_deltas.clear();
        paprium_mix(n);
        std::vector<int32_t> level(size_t(n), 0);
        int32_t at = start;
        size_t d = 0;
        for (int i = 0; i < n; ++i) {
            // Several changes at one sample add up. The changes must come in order of time: one
            // that does not match the current sample holds back those after it.
            while (d < fake_deltas.size() && fake_deltas[d].time == uint32_t(i))
                at += right ? fake_deltas[d++].right : fake_deltas[d++].left;
            level[size_t(i)] = at;
        }
        return level;
    }

    std::string folder;
};

TEST_F(Paprium, AfterResetTheStatusWordsAndTheGenerator)
{
    // The seed is fixed before the install, which takes one step of the generator itself. The
    // expected values therefore begin at the second step, and each read shows bits 16-23 of the
    // next one.
    paprium_random_seed = 1;
    paprium_install();
    EXPECT_EQ(paprium_read16(0x1FE4), 0xFFBBu);
    EXPECT_EQ(paprium_read16(0x1FE6), 0xBCFFu);
    EXPECT_EQ(paprium_read16(0x1FEA), 0x7FFFu);
    EXPECT_EQ(paprium_read8(0x1800), 0u);
    EXPECT_EQ(block16(0x0192), 0x3634);
    EXPECT_EQ(block32(0x1560), 85753u);
    EXPECT_EQ(block32(PAP_ROW), 0xFFFFFFFFu);
    uint32_t seed = 1u * 1103515245u + 12345u;  // the set-up's own step
    for (int i = 0; i < 2; ++i) {
        seed = seed * 1103515245u + 12345u;
        EXPECT_EQ(paprium_read8(0x1880), (seed >> 16) & 0xFF) << "read " << i;
    }
    // The window shows the ROM's first 64 KB.
    fake_rom_put(0x4000, "\x12\x34", 2);
    // The window is a copy of the ROM, so the two new bytes show after another install.
    paprium_install();
    EXPECT_EQ(paprium_read16(0x4000), 0x1234u);
    EXPECT_EQ(paprium_read8(0x4001), 0x34u);
}

TEST_F(Paprium, RunLengthData)
{
    // The cases include modes 2 and 3, which pack_run_length does not produce. 0x83 0x02 copies
    // three bytes from two back, so after AA BB it yields AA BB AA, the third byte being one it
    // has just written. 0xC2 writes two zeros.
    struct Case {
        const char *name;
        std::vector<uint8_t> data;
        std::vector<uint8_t> out;
        int32_t result;
    } cases[] = {
        // The count is bits 0-5: 0x43 writes three bytes.
        {"repeat", {0x80, 0x43, 0x55, 0x00}, {0x55, 0x55, 0x55}, 0},
        {"literals", {0x80, 0x03, 1, 2, 3, 0x00}, {1, 2, 3}, 0},
        {"copy back", {0x80, 0x02, 0xAA, 0xBB, 0x83, 0x02, 0x00}, {0xAA, 0xBB, 0xAA, 0xBB, 0xAA}, 0},
        {"zeros", {0x80, 0x01, 7, 0xC2, 0x00}, {7, 0, 0}, 0},
        {"distance before the start", {0x80, 0x81, 0x05, 0x00}, {}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rom_bytes(DATA, c.data);
        // The 99 is a marker: success replaces it with the unpacked length, and a failure must
        // leave it alone.
        block32_put(PAP_STREAM_LEFT, 99);
        std::vector<uint8_t> out(16, 0xEE);
        EXPECT_EQ(paprium_decompress(DATA, out.data(), uint32_t(out.size())), c.result);
        for (size_t n = 0; n < c.out.size(); ++n) EXPECT_EQ(out_byte(out, n), c.out[n]) << "byte " << n;
        // The first byte past the expected output must still hold the filler, which shows that
        // nothing extra was written.
        EXPECT_EQ(out_byte(out, c.out.size()), 0xEE);
        EXPECT_EQ(block32(PAP_STREAM_LEFT), c.result == 0 ? c.out.size() : 99u);
    }
    rom_bytes(DATA, {0x7E});
    std::vector<uint8_t> out(4, 0);
    EXPECT_EQ(paprium_decompress(DATA, out.data(), 4), 0x7E) << "another format writes nothing";
}

TEST_F(Paprium, HandWorkedLzStreams)
{
    // Success here returns the unpacked length, where run-length data returns 0. In the second
    // case 0x19 holds two things: bits 2-7 are 6, so distance 7, and bits 0-1 ask for one literal,
    // the z. In the fourth, 0x40 0x10 means distance 129 with four bytes written, hence -1.
    struct Case {
        const char *name;
        std::vector<uint8_t> data;
        std::string out;
        int32_t result;
    } cases[] = {
        {"literal run and end", {0x81, 0x01, 'a', 'b', 'c', 'd', 0x11, 0, 0}, "abcd", 4},
        // run of four; a length-3 match at distance 1 (overlapping); a length-3 match at
        // distance 7 with one literal; a two-byte match at distance 2.
        {"every short kind",
         {0x81, 0x01, 'a', 'b', 'c', 'd', 0x40, 0x00, 0x21, 0x19, 0x00, 'z', 0x04, 0x00, 0x11, 0, 0},
         "abcddddabczcz",
         13},
        {"extended run", std::vector<uint8_t>{}, std::string(), 0},
        {"match before the start", {0x81, 0x01, 'a', 'b', 'c', 'd', 0x40, 0x10, 0x11, 0, 0}, "abcd", -1},
        {"cut off by the ROM's end", {}, "", -1},
    };
    // A run of 20 literals through the extension: 0x00, then 20 - 18.
    cases[2].data = {0x81, 0x00, 0x02};
    // The third case is completed before the loop runs; with empty data it would be taken for the
    // one at the ROM's end.
    for (int i = 0; i < 20; ++i) cases[2].data.push_back(uint8_t('A' + i));
    cases[2].data.insert(cases[2].data.end(), {0x11, 0, 0});
    cases[2].out = "ABCDEFGHIJKLMNOPQRST";
    cases[2].result = 20;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t at = DATA;
        if (c.data.empty()) {
            // The last three bytes of the ROM: 0x05 asks for 5 + 3 = 8 literals and one is left.
            at = ROM_BYTES - 3;
            rom_bytes(at, {0x81, 0x05, 'x'});
        } else {
            rom_bytes(at, c.data);
        }
        std::vector<uint8_t> out(64, 0);
        EXPECT_EQ(paprium_decompress(at, out.data(), 64), c.result);
        for (size_t n = 0; n < c.out.size(); ++n) EXPECT_EQ(char(out_byte(out, n)), c.out[n]) << "byte " << n;
    }
    // Output never passes the destination.
    rom_bytes(DATA, {0x81, 0x01, 'a', 'b', 'c', 'd', 0x40, 0x00, 0x11, 0, 0});
    // Four literals and a match of three need seven bytes, one more than there is room for.
    std::vector<uint8_t> small(6, 0);
    EXPECT_EQ(paprium_decompress(DATA, small.data(), 6), -1);
}

TEST_F(Paprium, PackedDataUnpacksToThePackersInput)
{
    std::vector<uint8_t> input;
    // A fixed seed gives the same sequence of numbers on each run. The values are taken from bit
    // 16 up because the low bits of such a generator repeat after short periods.
    uint32_t r = 12345;
    auto rnd = [&]() { return (r = r * 1103515245u + 12345u) >> 16; };
    // A step adds at most 399 bytes, so the input stays below 60,400 and fits the 64 KB output
    // buffer.
    while (input.size() < 60000) {
        const uint32_t kind = rnd() % 5;
        if (kind == 0 || input.size() < 64) {
            for (uint32_t n = 4 + rnd() % 40; n > 0; --n) input.push_back(uint8_t(rnd()));
        } else if (kind == 1) {
            input.insert(input.end(), 100 + rnd() % 300, uint8_t(rnd()));  // overlapping, extended
        } else {
            // The three ranges aim at the three match forms: up to 2000 for short, 3000-14999 for
            // medium and 20000-44999 for far, the last inside the packer's limit of 49151.
            const size_t far = kind == 2 ? 1 + rnd() % 2000 : kind == 3 ? 3000 + rnd() % 12000 : 20000 + rnd() % 25000;
            const size_t dist = far < input.size() ? far : input.size();
            const size_t len = 3 + rnd() % (kind == 2 ? 6 : 60);
            // The source moves along as the input grows, so a length greater than the distance
            // repeats bytes just added.
            for (size_t k = 0; k < len; ++k) input.push_back(input[input.size() - dist]);
        }
    }
    LzKinds kinds;
    const std::vector<uint8_t> lz = pack_lz(input, &kinds);
    // Without these counts the round trip could pass while an opcode form was never tried.
    EXPECT_GT(kinds.short_match, 0);
    EXPECT_GT(kinds.medium, 0);
    EXPECT_GT(kinds.long_distance, 0);
    EXPECT_GT(kinds.literal_run, 0);
    EXPECT_GT(kinds.extended, 0);
    ASSERT_LT(lz.size(), size_t(0x70000));
    rom_bytes(DATA, lz);
    std::vector<uint8_t> out(0x10000, 0);
    ASSERT_EQ(paprium_decompress(DATA, out.data(), uint32_t(out.size())), int32_t(input.size()));
    // ASSERT stops at the first wrong byte; after one error in LZ data the later matches would
    // copy it on thousands of times.
    for (size_t n = 0; n < input.size(); ++n) ASSERT_EQ(out_byte(out, n), input[n]) << "byte " << n;

    const std::vector<uint8_t> rl = pack_run_length(std::vector<uint8_t>(input.begin(), input.begin() + 20000));
    rom_bytes(DATA, rl);
    ASSERT_EQ(paprium_decompress(DATA, out.data(), uint32_t(out.size())), 0);
    EXPECT_EQ(block32(PAP_STREAM_LEFT), 20000u);
    for (size_t n = 0; n < 20000; ++n) ASSERT_EQ(out_byte(out, n), input[n]) << "byte " << n;
}

TEST_F(Paprium, StreamBlocksOfModeSeven)
{
    std::vector<uint8_t> input(5000);
    for (size_t i = 0; i < input.size(); ++i) input[i] = uint8_t(i * 7 / 5);
    rom_bytes(DATA, pack_run_length(input));
    param(0x1E10, 0x0100);  // P0: stream buffer offset
    param(0x1E12, DATA >> 16);
    param(0x1E14, DATA & 0xFFFF);
    cmd(0xDA07);
    ASSERT_EQ(block32(PAP_STREAM_LEFT), 5000u);
    // The 5000 bytes leave in blocks of at most 2048: 2048 + 2048 + 904.
    const uint32_t sizes[] = {2048, 2048, 904};
    uint32_t from = 0;
    for (uint32_t n : sizes) {
        // The word read at 0xC000 fetches the next block into the window; the byte reads that
        // follow look at it without moving on. The step of 97 is odd, so both halves of the words
        // are sampled.
        paprium_read16(0xC000);
        for (uint32_t i = 0; i < n; i += 97)
            ASSERT_EQ(paprium_read8(0xC000 + i), input[from + i]) << "block at " << from << " byte " << i;
        from += n;
    }
    EXPECT_EQ(block32(PAP_STREAM_LEFT), 0u);
    // A marker in the window makes a copy visible, and the same byte serves the position check
    // below.
    paprium_write8(0xC000, 0x5A);
    paprium_read16(0xC000);
    EXPECT_EQ(paprium_read8(0xC000), 0x5Au) << "the fourth read copies nothing";

    // A position past the buffer copies nothing.
    block32_put(PAP_STREAM_POS, 0xFF00);
    block32_put(PAP_STREAM_LEFT, 0x800);
    paprium_read16(0xC000);
    EXPECT_EQ(paprium_read8(0xC000), 0x5Au);
}

// One sound effect: entry d of the table, samples unsigned 8-bit at one clock each.
void put_effect(uint32_t d, uint32_t offset, const std::vector<uint8_t> &samples)
{
    // An entry is eight bytes: the samples' offset from the table's start, a format byte and a
    // 24-bit length, high byte first. A thousand samples give 01 00 03 E8.
    fake_rom_put_be32(SFX_TABLE + 8 * d, offset);
    const uint8_t format[4] = {0x01, uint8_t(samples.size() >> 16), uint8_t(samples.size() >> 8),
                               uint8_t(samples.size())};
    fake_rom_put(SFX_TABLE + 8 * d + 4, reinterpret_cast<const char *>(format), 4);
    rom_bytes(SFX_TABLE + offset, samples);
}

// Plays effect d on voice 0, the single bit in the mask P0, with pan 128. Starting again while the
// voice is busy replaces what it was playing.
void start_effect(uint32_t d, uint16_t volume, uint16_t flags)
{
    param(0x1E10, 0x01);
    param(0x1E12, volume);
    param(0x1E14, 128);
    param(0x1E16, flags);
    cmd(uint16_t(0xD100 | d));
}

TEST_F(Paprium, AnEchoedEffectReturnsAThirdAsLoud7999SamplesLater)
{
    put_effect(3, 0x100, {0xC0});
    cmd(0xCA80);  // master volume 128
    start_effect(3, 255, 0x4000);
    // The echo returns on one side, which the voice records; reading it lets the test listen to
    // that side instead of assuming one.
    const bool left_side = block32(PAPRIUM_VOICES + PAP_V_ECHO_SIDE) & 1;
    const std::vector<int32_t> l = mix(8005, !left_side);
    // Sample 0xC0 is 64 above the middle 0x80, or 16384 at 16 bits. Volume 255 makes that 4080 and
    // master volume 128 halves it to 2040. The echo is 4080 * 33 / 100 = 1346, then 673.
    const int32_t v = 255 * 16384 / 1024;
    const int32_t first = 128 * v / 256;
    EXPECT_EQ(l[0], first);
    EXPECT_EQ(l[1], 0);
    EXPECT_EQ(l[7998], 0);
    EXPECT_EQ(l[7999], 128 * (v * 33 / 100) / 256);
    EXPECT_EQ(l[8000], 0);
}

TEST_F(Paprium, MasterVolumeSilencesAndTheFlagDoublesClamped)
{
    put_effect(1, 0x200, std::vector<uint8_t>(100, 0xA0));
    // Sample 0xA0 is 32 above the middle, or 8192. Volume 200 gives 1600 and master 64 gives 400,
    // doubled to 800 by argument 8 of command 0x88. In the last case 4000 gives 32000, then 31875,
    // and doubling passes the 16-bit limit, so 32767 is expected.
    struct Case {
        uint16_t master, flags88;
        int32_t level;
    } cases[] = {
        {0xCA00, 0x8800, 0},
        {0xCA40, 0x8800, 64 * (200 * 8192 / 1024) / 256},
        {0xCA40, 0x8808, 2 * (64 * (200 * 8192 / 1024) / 256)},
        {0xCAFF, 0x8808, 32767},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.master);
        cmd(c.master);
        cmd(c.flags88);
        start_effect(1, c.master == 0xCAFF ? 4000 : 200, 0);
        const std::vector<int32_t> l = mix(10);
        EXPECT_EQ(l[5], c.level);
    }
    EXPECT_EQ(paprium_read8(0x1801), 0u);
    cmd(0x8803);
    EXPECT_EQ(paprium_read8(0x1801), 0xC0u);
}

TEST_F(Paprium, MusicFromItsFolderOrTheGamesArchive)
{
    // The pattern data of music 1.
    fake_rom_put_be32(MUSIC_TABLE + 4, 0x1000);
    // The pattern data exists from the start, so the zero music number below comes from the
    // missing sound file.
    rom_bytes(MUSIC_TABLE + 0x1000, pack_run_length(std::vector<uint8_t>(64, 1)));
    cmd(0x8C01);
    EXPECT_EQ(block32(PAP_MUSIC), 0u) << "its file is missing";

    const std::string raw = folder + "/tone.raw", mp3 = folder + "/tone.mp3";
    {
        std::ofstream o(raw, std::ios::binary);
        // Half a second of a 1000 Hz tone, mono, low byte first, as the encoder's options state.
        for (int i = 0; i < 44100 / 2; ++i) {
            const int16_t v = int16_t(std::lround(12000 * std::sin(2 * 3.14159265358979323846 * 1000.0 * i / 44100.0)));
            o.put(char(v & 0xFF));
            o.put(char(v >> 8));
        }
    }
    const std::string lame = "lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -m m -b 128 \"" + raw +
                             "\" \"" + mp3 + "\" 2>/dev/null";
    if (std::system(lame.c_str()) != 0 || !std::filesystem::exists(mp3)) GTEST_SKIP() << "lame is not installed";
    std::ifstream in(mp3, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char *name = paprium_track_name(1);
    ASSERT_STREQ(name, "02 90's Acid Dub Character Select.mp3");
    cmd(0xC9FF);
    cmd(0xCAFF);
    // Skips 200 samples so the start of the sound does not disturb the measurement, then measures
    // 9600, a fifth of a second. Two calls use 19,600 of the tone's roughly 24,000 samples at 48
    // kHz, so the one after the load still finds sound.
    auto pitch = [&]() {
        mix(200);
        const std::vector<int32_t> l = mix(9600);
        std::vector<int16_t> s(l.begin(), l.end());
        return tone_pitch_hz(s.data(), s.size(), 48000.0);
    };

    std::filesystem::create_directories(folder + "/paprium");
    std::filesystem::copy_file(mp3, folder + "/paprium/" + name);
    cmd(0x8C01);
    EXPECT_EQ(block32(PAP_MUSIC), 1u);
    EXPECT_NEAR(pitch(), 1000.0, 5.0) << "from the folder";
    // A loaded block whose music is not the one playing decodes its track again.
    std::vector<uint8_t> saved(PAPRIUM_BLOCK_BYTES);
    paprium_save_state(saved.data());
    cmd(0x8D00);
    mix(10);
    ASSERT_EQ(block32(PAP_MUSIC), 0u);
    ASSERT_EQ(paprium_load_state(saved.data(), PAPRIUM_BLOCK_BYTES), uint32_t(PAPRIUM_BLOCK_BYTES));
    EXPECT_NEAR(pitch(), 1000.0, 5.0) << "after the load";
    // With the copy in the folder gone, the tone below has to come from the archive.
    std::filesystem::remove(folder + "/paprium/" + name);

    for (const char *archive : {"/pap.zip", "/pap.7z"}) {
        SCOPED_TRACE(archive);
        core_set_game_source((folder + archive).c_str());
        // The name loaded differs from the archive's; the path set just before it is what
        // recognition must keep.
        core_load_game((folder + "/vtrlzip1.bin").c_str());
        ASSERT_STREQ(paprium_recognition.archive_path, (folder + archive).c_str());
        paprium_install();
        // The fake finds members by archive path, a bar and the member's name.
        fake_archive_members[folder + archive + "|" + name] = bytes;
        cmd(0xC9FF);
        cmd(0xCAFF);
        cmd(0x8C01);
        EXPECT_EQ(block32(PAP_MUSIC), 1u);
        EXPECT_NEAR(pitch(), 1000.0, 5.0);
        // The counter runs on through both passes, so the release is checked as a difference.
        const int releases = fake_archive_releases;
        core_release_game();
        EXPECT_EQ(fake_archive_releases, releases + 1) << "the archive is closed at release";
    }
    // The source path and the fake's members are global and would reach later tests.
    core_set_game_source(nullptr);
    fake_archive_members.clear();
}

TEST_F(Paprium, EffectsTakeAnIdleVoiceOrTheOldest)
{
    put_effect(2, 0x300, std::vector<uint8_t>(1000, 0x90));
    auto start_on = [&](uint16_t mask) {
        param(0x1E10, mask);
        param(0x1E12, 100);
        param(0x1E14, 128);
        param(0x1E16, 0);
        cmd(0xD102);
    };
    // Voices lie 100 bytes apart in the block.
    auto remaining = [&](int k) { return block32(PAPRIUM_VOICES + 100 * k + PAP_V_REMAINING); };
    start_on(0x06);
    EXPECT_EQ(remaining(1), 1000u) << "the first idle voice of the mask";
    mix(10);
    start_on(0x06);
    EXPECT_EQ(remaining(2), 1000u);
    // Voice 1 has now played 15 samples and voice 2 only 5, and with 1000 each both are still
    // busy. The third start must therefore take voice 1, which goes back to 1000 remaining and age
    // 0.
    mix(5);
    start_on(0x06);
    EXPECT_EQ(remaining(1), 1000u) << "both busy: the older one";
    EXPECT_EQ(block32(PAPRIUM_VOICES + 100 + PAP_V_AGE), 0u);
    // 0xD2 with P0 = 0 stops the voice its argument names (bit 1: voice 1).
    param(0x1E10, 0);
    cmd(0xD202);
    EXPECT_EQ(remaining(1), 0u);
    // 0xD3 sets volume, pan and looping.
    param(0x1E10, 77);
    param(0x1E12, 200);
    cmd(0xD304);
    EXPECT_EQ(block32(PAPRIUM_VOICES + 200 + PAP_V_VOLUME), 77u);
    EXPECT_EQ(block32(PAPRIUM_VOICES + 200 + PAP_V_PAN), 200u);
    EXPECT_EQ(block32(PAPRIUM_VOICES + 200 + PAP_V_LOOP), 1u);
}

TEST_F(Paprium, ThePatternPlayerMarksActiveChannelsEveryFourthFrame)
{
    fake_rom_put_be32(MUSIC_TABLE + 8, 0x1000);
    rom_bytes(MUSIC_TABLE + 0x1000, pack_run_length(std::vector<uint8_t>(16, 0)));
    cmd(0x8C02);  // its file is missing: the music is 0, the pattern still plays
    EXPECT_EQ(block32(PAP_ROW), 0u);
    // The test writes its pattern straight into the unpacked copy, which is why the packed data
    // above can be sixteen zeros. Single bytes go to swapped positions, as in 0x100 ^ 1, because
    // the block holds host-order words.
    uint8_t *p = paprium_state.block + PAPRIUM_PATTERN;
    p[0x09] = 2;  // rows
    p[0x0B] = 8;  // T = 16
    p[0x0D] = 1;  // one event word
    const uint16_t active = 0x100, quiet = 0x200;
    std::memcpy(p + 0xD8, &active, 2);
    // Entry 0 is the active channel and the other 25 are marked quiet, so a mark on a neighbour
    // would show.
    for (int i = 1; i < 26; ++i) std::memcpy(p + 0xD8 + 2 * (2 * i), &quiet, 2);
    p[0x100 ^ 1] = 3;               // the channel's byte at tick 0
    const uint16_t event = 0x0105;  // type 1, value 5
    // Events follow the T = 16 tick bytes that begin at 0x100. They are eight bytes apart and
    // numbered from 1, so number 3 lies at 0x100 + 16 + 2 * 8 = 0x120.
    std::memcpy(p + 16 - 8 + 8 * 3 + 0x100, &event, 2);
    // The player counts mixer calls as frames, whatever their length; three must change nothing
    // and the fourth runs the first tick.
    for (int frame = 0; frame < 3; ++frame) mix(10);
    EXPECT_EQ(block16(0x1B98), 0) << "not yet the fourth frame";
    mix(10);
    EXPECT_EQ(block16(0x1B98), 224);
    EXPECT_EQ(block16(0x1B9A), 224);
    EXPECT_EQ(block16(0x1B98 + 4), 0);
    EXPECT_EQ(block32(PAPRIUM_CHANNELS), 255u - 18u) << "255 minus the curve's value";
    EXPECT_EQ(block32(PAP_TICK), 1u);
    cmd(0x8D00);
    mix(10);
    EXPECT_EQ(block32(PAP_ROW), 0xFFFFFFFFu);
    EXPECT_EQ(block32(PAP_MUSIC), 0u);
}

TEST_F(Paprium, ThePictureIsUnpackedByColumnsAndCopiedScaled)
{
    // Row y of the packed picture: 32 bytes of two pixels, pixel x = (x + y) AND 15.
    std::vector<uint8_t> rows;
    // The packed picture runs along rows with the left pixel in the high half of a byte. Unpacked
    // it has one byte per pixel and runs down columns, so pixel x, y is found at 64 * x + y.
    for (int y = 0; y < 64; ++y)
        for (int i = 0; i < 32; ++i) rows.push_back(uint8_t((((2 * i + y) & 15) << 4) | ((2 * i + 1 + y) & 15)));
    rom_bytes(DATA, pack_run_length(rows));
    param(0x1E10, DATA >> 16);
    param(0x1E12, DATA & 0xFFFF);
    cmd(0xF400);
    for (int x : {0, 1, 17, 63})
        for (int y : {0, 5, 63})
            EXPECT_EQ(paprium_state.block[PAPRIUM_PICTURE + 64 * x + y], (x + y) & 15) << x << "," << y;
    // One picture column per output column (P2 = 64): column c shows picture bytes from c.
    param(0x1E10, 0);
    param(0x1E12, 128);
    param(0x1E14, 64);
    param(0x1E16, 0);
    paprium_write8(0x200, 0xEE);
    cmd(0xF500);
    // Columns 0 and 1 share the byte at $200 (row 0): picture bytes 0 and 1 of row 0.
    const uint8_t pic0 = paprium_state.block[PAPRIUM_PICTURE + 0], pic1 = paprium_state.block[PAPRIUM_PICTURE + 1];
    // These two bytes hold 0 and 1, so the expected value is 0x01, which also shows that the 0xEE
    // has been overwritten.
    EXPECT_EQ(paprium_read8(0x200), uint8_t((pic0 << 4) + (pic1 & 15)));
    // Outside P0-P1 even columns clear their byte and odd ones leave it.
    param(0x1E10, 4);
    paprium_write8(0x201, 0x33);
    cmd(0xF500);
    EXPECT_EQ(paprium_read8(0x200), 0u);
    param(0x1E14, 0);
    paprium_write8(0x200, 0x44);
    cmd(0xF500);
    EXPECT_EQ(paprium_read8(0x200), 0x44u) << "P2 = 0 does nothing";
}

TEST_F(Paprium, TheControlAreaKeepsItsRegisterByte)
{
    paprium_ctrl_write8(0xA14101, 0x37);
    EXPECT_EQ(paprium_ctrl_read8(0xA14101), 0x37u);
    EXPECT_EQ(paprium_ctrl_read8(0xA10001), 0x5Au) << "the rest is the I/O area";
    fake_rom_put(0x8000, "\xAB\xCD", 2);
    // Clearing the word in the window first means that the value below can come only from a new
    // copy of the ROM.
    paprium_write16(0x8000, 0);
    cmd(0x8400);
    EXPECT_EQ(paprium_read16(0x8000), 0xABCDu) << "0x84 refills the second half";
}

// Object 0 with one animation frame of pieces; graphics 1 unpacks to 32 bytes per tile.
void put_object(uint32_t pieces, uint16_t x, uint16_t y)
{
    uint8_t *o = paprium_state.objects;
    // Three links lead to the pieces: the word at 4 gives T, the word at T gives the frame, and
    // the frame's first three bytes give L, low byte first.
    const uint32_t T = 0x100, frame = 0x200, L = 0x1000;
    std::memcpy(o + 4, &T, 4);
    std::memcpy(o + T, &frame, 4);
    o[frame] = L & 0xFF;
    o[frame + 1] = (L >> 8) & 0xFF;
    o[frame + 2] = 0;
    o[frame + 3] = 0x80;
    o[L ^ 1] = uint8_t(pieces);
    // The piece count takes the first two bytes at L, so piece k uses bytes 2 to 9 from p. W at p
    // + 8 therefore ends just before the next piece's first field at p + 10.
    for (uint32_t k = 0; k < pieces; ++k) {
        uint8_t *p = o + L + 8 * k;
        p[2] = 0;
        p[3] = k == 0 ? 8 : 0;  // the first piece, without graphics, only moves along
        p[5] = 0;
        const uint16_t G = k == 0 ? 0 : 1, W = 0;
        std::memcpy(p + 6, &G, 2);
        std::memcpy(p + 8, &W, 2);
    }
    paprium_write16(0x0F80 + 10, 1);  // R: restart
    paprium_write16(0x0F80 + 12, x);
    paprium_write16(0x0F80 + 14, y);
    fake_rom_put_be32(GFX_TABLE + 4, 0x100);
    rom_bytes(GFX_TABLE + 0x100, pack_run_length(std::vector<uint8_t>(32, 0x77)));
}

TEST_F(Paprium, ObjectsStopAtNinetyFourSpritesAndTheListsEnd)
{
    // Of the 100 pieces 99 have graphics, more than the sprite limit allows, so the limit and not
    // the piece count ends the drawing.
    put_object(100, 200, 200);
    cmd(0xAE00);
    EXPECT_EQ(block16(0x1F16), 1);
    cmd(0xAD00);
    EXPECT_EQ(block16(0x1F18), 94) << "sprite count";
    // Entry 80 moves to the second list, so 93 pieces reach the count of 94.
    EXPECT_EQ(block16(0x1F16), 1 + 93) << "a DMA entry per piece with graphics, up to the limit";
    // Each drawn piece takes 32 bytes of staging memory from 0x2000 and of VRAM from 0x0200, so
    // both pointers rise by 93 * 32 = 2976.
    EXPECT_EQ(block32(PAP_ALLOC_RAM), 0x2000u + 93 * 32);
    EXPECT_EQ(block32(PAP_ALLOC_VRAM), 0x0200u + 93 * 32);
    EXPECT_EQ(block16(0x0B00 + 6), 208) << "moved by the piece without graphics";
    EXPECT_EQ(block16(0x0B00 + 2) & 0xFF, 1);
    EXPECT_EQ(block16(0x0B00 + 4), 0x0200 / 32);
    EXPECT_EQ(paprium_state.block[0x0B00 + 8 * 79 + 2], 1) << "entry 79 links to the second list";
    EXPECT_EQ(paprium_state.block[PAPRIUM_SPRITES2 + 2], 14);
    EXPECT_EQ(paprium_read8(0x2000), 0x77u) << "graphics staged";
    // The second DMA entry: 16 words from $2000 to VRAM $0200.
    const uint16_t dma[8] = {0x8F02, 0x9310, 0x9500, 0x9400, 0x9700, 0x9610, 0x4200, 0x0080};
    // Entries are sixteen bytes from 0x1400, so the second starts at 0x1410. The source is sent
    // halved: 0x2000 / 2 = 0x1000 gives 0x9500, 0x9610 and 0x9700. The last two words are the VRAM
    // write command for 0x0200 with the DMA bit set.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(block16(0x1410 + 2 * i), dma[i]) << "word " << i;
    cmd(0xAF02);
    EXPECT_EQ(paprium_state.block[PAPRIUM_SPRITES2 + 8 * 13 + 2], 0) << "the last entry ends the list";
    EXPECT_EQ(block16(0x1F1C), 1);
    cmd(0xAE00);
    // 112 bytes are the fourteen eight-byte entries of the second list, 0 to 13, the last being
    // the one whose link was checked above.
    EXPECT_EQ(std::memcmp(paprium_state.block + 0x1F20, paprium_state.block + PAPRIUM_SPRITES2, 112), 0);
    EXPECT_EQ(block16(0x1400 + 12), 0x7000);
    cmd(0xB000);
    EXPECT_EQ(block16(0x1F20), 0);
}

TEST_F(Paprium, ASaveSlotRoundTripsThroughBatteryRam)
{
    for (uint32_t i = 0; i < 1920; ++i) paprium_write8(0x3000 + i, uint8_t(i * 3));
    param(0x1E12, 0x3000);  // P1
    cmd(0xE002);
    // Slots count from 1 and hold 1920 bytes, so slot 2 starts at 1920. The comparison uses raw
    // block bytes, because the save keeps their order without swapping.
    EXPECT_EQ(backup_ram.data[1920 + 5], paprium_state.block[0x3000 + 5]);
    param(0x1E10, 0x5000);  // P0
    cmd(0xDF02);
    for (uint32_t i = 0; i < 1920; i += 37) ASSERT_EQ(paprium_read8(0x5000 + i), uint8_t(i * 3));
    paprium_write8(0x6000, 0x42);
    param(0x1E10, 0x6000);
    cmd(0xDF05);
    EXPECT_EQ(paprium_read8(0x6000), 0x42u) << "slot 5 does not exist";
}

TEST_F(Paprium, AVdpDmaCostsSixteenClocks)
{
    cpu68k_main_state.cycles = 1000;
    vdp.dma_end_cycle = 0;
    // The fake's cost stands for a long transfer. The controller's write must still leave the
    // clock just 16 past its start, so the 500 must not appear in the result.
    fake_vdp_control_cost = 500;
    paprium_vdp_control_write(0x8F02);
    EXPECT_EQ(cpu68k_main_state.cycles, 1016u);
    EXPECT_EQ(vdp.dma_end_cycle, 1016u) << "the bus is busy until then";
    fake_vdp_control_cost = 0;
}

TEST_F(Paprium, TheBlockRoundTripsAndBadValuesComeIntoRange)
{
    put_effect(3, 0x100, {0xC0});
    cmd(0xCA80);
    start_effect(3, 255, 0x4000);
    mix(100);
    std::vector<uint8_t> first(PAPRIUM_BLOCK_BYTES), again(PAPRIUM_BLOCK_BYTES);
    ASSERT_EQ(paprium_save_state(first.data()), uint32_t(PAPRIUM_BLOCK_BYTES));
    ASSERT_EQ(paprium_load_state(first.data(), PAPRIUM_BLOCK_BYTES), uint32_t(PAPRIUM_BLOCK_BYTES));
    // Saved again before any mixing, which would move positions and levels on and make the two
    // blocks differ.
    paprium_save_state(again.data());
    EXPECT_EQ(first, again);
    // The echo lines restart empty: nothing comes back 7,999 samples after the effect.
    const bool left_side = block32(PAPRIUM_VOICES + PAP_V_ECHO_SIDE) & 1;
    // The effect's single sample was played 100 samples ago, so an echo kept through the load
    // would appear near sample 7899, within these 8000.
    const std::vector<int32_t> l = mix(8000, !left_side);
    for (size_t i = 0; i < l.size(); i += 1) ASSERT_EQ(l[i], 0) << "sample " << i;

    // Through the cartridge entry points: the block follows the plain cartridge's.
    std::vector<uint8_t> whole(mdcart_state_size());
    const uint32_t size = mdcart_save_state(whole.data());
    EXPECT_EQ(size, whole.size());
    // One byte short is refused, and the result 0 says that nothing was taken.
    EXPECT_EQ(mdcart_load_state(whole.data(), size - 1), 0u);

    // Each case puts one 32-bit value into its own copy of the good block and states what the load
    // must turn it into. The echo position wraps at 8000, so 9000 becomes 1000; the other values
    // fall back to 0.
    struct Bad {
        const char *name;
        uint32_t at, value, expect;
    } bad[] = {
        {"echo position", PAP_ECHO_POS, 9000, 1000},
        {"stream position", PAP_STREAM_POS, 0x20000, 0},
        {"pattern row", PAP_ROW, 300, 0},
        {"frame pointer", PAP_FRAME_PTRS + 8, 0x90000, 0},
        {"voice position", PAPRIUM_VOICES + 100 + PAP_V_REMAINING, 50, 0},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        std::vector<uint8_t> block = first;
        std::memcpy(block.data() + b.at, &b.value, 4);
        // Fifty samples remaining is a fair number by itself; it is out of range once the position
        // stands at the ROM's end, so this case needs a second field.
        if (b.at == PAPRIUM_VOICES + 100 + PAP_V_REMAINING) {
            const uint32_t far = ROM_BYTES;
            std::memcpy(block.data() + PAPRIUM_VOICES + 100 + PAP_V_POSITION, &far, 4);
        }
        ASSERT_EQ(paprium_load_state(block.data(), PAPRIUM_BLOCK_BYTES), uint32_t(PAPRIUM_BLOCK_BYTES));
        EXPECT_EQ(block32(b.at), b.expect);
        // Mixing after the load shows that the corrected values can be played from.
        mix(10);
    }
    // The stream buffer holds 0x10000 bytes. From position 0x8000 at most 0x8000 can follow, so
    // the larger count is cut to that and not to zero.
    std::vector<uint8_t> block = first;
    const uint32_t left = 0x10000;
    std::memcpy(block.data() + PAP_STREAM_LEFT, &left, 4);
    const uint32_t pos = 0x8000;
    std::memcpy(block.data() + PAP_STREAM_POS, &pos, 4);
    paprium_load_state(block.data(), PAPRIUM_BLOCK_BYTES);
    EXPECT_EQ(block32(PAP_STREAM_LEFT), 0x8000u);
}

}  // namespace
