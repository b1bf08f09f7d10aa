// plat_mmap and plat_mremap: zero-filled read-write blocks, the warning for a wanted
// address that is not granted, and a move to a new size that loses nothing on failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "lumo_host.h"
#include "platform_log_capture.h"
#include "test_cases.h"

namespace {

// A size no system maps.
const size_t too_big = std::numeric_limits<size_t>::max() & ~(size_t)0xFFFF;

// An empty range counts as matching, which the remap test relies on when a block shrinks or keeps
// its size and no new bytes follow.
bool all_bytes(const uint8_t *p, size_t n, uint8_t v)
{
    for (size_t i = 0; i < n; i++)
        if (p[i] != v) return false;
    return true;
}

struct SizeCase {
    const char *name;
    size_t size;
};
VANTREL_PRINT_CASE_BY_NAME(SizeCase)

const SizeCase size_cases[] = {
    {"one byte", 1},
    {"one page", 4096},
    {"32X memory", 0x1A0000},
    {"odd size", 0x100001},
};

class CorelibMmap : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CorelibMmap, GivesZeroFilledWritableAlignedMemory)
{
    size_t size = GetParam().size;
    LogCapture capture;
    uint8_t *p = static_cast<uint8_t *>(plat_mmap(0, size, 0, 0));
    ASSERT_NE(p, nullptr);
    // The low twelve bits must be clear, so the block starts on a 4,096-byte boundary whatever
    // size was asked for.
    EXPECT_EQ((uintptr_t)p & 0xFFF, 0u);
    EXPECT_TRUE(all_bytes(p, size, 0));
    // Writing the full size also touches the last byte of sizes that are not whole pages, such as
    // 0x100001.
    std::memset(p, 0xA5, size);
    EXPECT_TRUE(all_bytes(p, size, 0xA5));
    plat_munmap(p, size);
    EXPECT_TRUE(LogCapture::lines.empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, CorelibMmap, ::testing::ValuesIn(size_cases), case_name<SizeCase>);

// An address already in use is not granted: a warning, and the block elsewhere unless the
// address was fixed.
TEST(CorelibMmapAddress, NotGrantedWarnsAndFixedFails)
{
    const size_t size = 0x10000;
    // This block stays mapped through both passes, so the address asked for below is in use each
    // time.
    void *taken = plat_mmap(0, size, 0, 0);
    ASSERT_NE(taken, nullptr);
    for (int fixed = 0; fixed < 2; fixed++) {
        // A new capture for each pass empties the list, so the single line counted below belongs
        // to this pass alone.
        LogCapture capture;
        void *p = plat_mmap((uintptr_t)taken, size, 0, fixed);
        if (fixed) {
            EXPECT_EQ(p, nullptr);
        } else {
            ASSERT_NE(p, nullptr);
            EXPECT_NE(p, taken);
            plat_munmap(p, size);
        }
        ASSERT_EQ(LogCapture::lines.size(), 1u) << "fixed " << fixed;
        EXPECT_EQ(LogCapture::lines[0].level, RETRO_LOG_WARN);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the rest of the line is printed if it fails.
        EXPECT_EQ(LogCapture::lines[0].text.rfind("warning: wanted to map @", 0), 0u) << LogCapture::lines[0].text;
    }
    plat_munmap(taken, size);
}

TEST(CorelibMmapAddress, FailureIsNullWithAnError)
{
    LogCapture capture;
    // Clearing the low sixteen bits of the largest size_t leaves a value that reads as -65536 when
    // signed, with 32-bit and 64-bit sizes alike.
    EXPECT_EQ(plat_mmap(0, too_big, 0, 0), nullptr);
    ASSERT_EQ(LogCapture::lines.size(), 1u);
    EXPECT_EQ(LogCapture::lines[0].level, RETRO_LOG_ERROR);
    // The size is printed signed, as the system's size type.
    EXPECT_EQ(LogCapture::lines[0].text.rfind("mmap(00000000, -65536) failed: ", 0), 0u) << LogCapture::lines[0].text;
}

struct RemapCase {
    const char *name;
    size_t old_size;
    size_t new_size;
};
VANTREL_PRINT_CASE_BY_NAME(RemapCase)

const RemapCase remap_cases[] = {
    {"grow", 0x8000, 0x28000},
    {"shrink", 0x28000, 0x8000},
    {"same size", 0x4000, 0x4000},
    {"grow within a page", 100, 200},
};

class CorelibMremap : public ::testing::TestWithParam<RemapCase> {};

TEST_P(CorelibMremap, KeepsTheContentsAndZeroesTheRest)
{
    const RemapCase &c = GetParam();
    uint8_t *p = static_cast<uint8_t *>(plat_mmap(0, c.old_size, 0, 0));
    ASSERT_NE(p, nullptr);
    // As 7 is odd, the pattern repeats only after 256 bytes, so contents moved by a smaller
    // distance would not match.
    for (size_t i = 0; i < c.old_size; i++) p[i] = (uint8_t)(i * 7 + 1);
    // After a successful move only q is used and unmapped, with the new size; p must not be
    // touched again.
    uint8_t *q = static_cast<uint8_t *>(plat_mremap(p, c.old_size, c.new_size));
    ASSERT_NE(q, nullptr);
    // The smaller size bounds what can survive. Growing from 0x8000 to 0x28000 keeps 0x8000 bytes
    // and must give 0x20000 zero bytes after them.
    size_t kept = c.old_size < c.new_size ? c.old_size : c.new_size;
    bool same = true;
    for (size_t i = 0; i < kept; i++) same = same && q[i] == (uint8_t)(i * 7 + 1);
    EXPECT_TRUE(same);
    EXPECT_TRUE(all_bytes(q + kept, c.new_size - kept, 0));
    std::memset(q, 0, c.new_size);
    plat_munmap(q, c.new_size);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CorelibMremap, ::testing::ValuesIn(remap_cases), case_name<RemapCase>);

// A move that cannot be made returns NULL and leaves the old block as it was.
TEST(CorelibMremapFailure, OldBlockStaysValid)
{
    const size_t size = 0x10000;
    uint8_t *p = static_cast<uint8_t *>(plat_mmap(0, size, 0, 0));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x3C, size);
    {
        LogCapture capture;
        // On failure the caller still owns p, so the test goes on to read it, write it and unmap
        // it with its old size.
        EXPECT_EQ(plat_mremap(p, size, too_big), nullptr);
        EXPECT_EQ(LogCapture::lines.size(), 1u);
    }
    EXPECT_TRUE(all_bytes(p, size, 0x3C));
    std::memset(p, 0x11, size);
    EXPECT_TRUE(all_bytes(p, size, 0x11));
    plat_munmap(p, size);
}

}  // namespace
