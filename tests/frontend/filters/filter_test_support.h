// Pictures, canary-guarded runs of table rows and the common fixture of the filter tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "filter_common.h"

// Colours used by the hand-worked cases.
enum : uint16_t {
    K = 0x0000,  // black
    W = 0xFFFF,  // white
    RED = 0xF800,
    GREEN = 0x07E0,
    BLUE = 0x001F,
    M_WK = 0x7BEF,  // mean(white, black): 15, 31, 15
};

struct Pic {
    int32_t w = 0, h = 0;
    std::vector<uint16_t> px;
    Pic() = default;
    Pic(int32_t width, int32_t height, uint16_t fill = 0) : w(width), h(height), px((size_t)width * height, fill) {}
    uint16_t at(int32_t x, int32_t y) const { return px[(size_t)y * w + x]; }
    uint16_t &at(int32_t x, int32_t y) { return px[(size_t)y * w + x]; }
    bool operator==(const Pic &o) const { return w == o.w && h == o.h && px == o.px; }
    bool operator!=(const Pic &o) const { return !(*this == o); }
};

// A picture from rows of letters, each letter a colour of the key.
Pic pic_rows(std::initializer_list<const char *> rows, const std::map<char, uint16_t> &key);
// Each pixel as an n x n block.
Pic pic_blocks(const Pic &p, int32_t n);
// A picture of the given size drawn from the first colours of the list.
Pic pic_random(int32_t w, int32_t h, std::initializer_list<uint16_t> colours, uint32_t seed);
// The n x n block of output pixels that source pixel (x, y) became.
Pic pic_block_at(const Pic &out, int32_t x, int32_t y, int32_t n);
// The eight rotations and mirrors of the square, 0 being the identity.
Pic pic_transform(const Pic &p, int32_t t);

std::string pic_text(const Pic &p);
void PrintTo(const Pic &p, std::ostream *os);

int32_t row_index(const char *name);

// Runs a row through render_filter_apply with pitches larger than a row, canaries around
// the destination and beside the source rows; checks that only the output rectangle was
// written and that the source was left alone. Returns the output picture.
Pic run_row(int32_t index, const Pic &src, int32_t *result = nullptr);
Pic run_row(const char *name, const Pic &src, int32_t *result = nullptr);

// Stand-ins for the xBRZ scaler that count their calls.
struct FakeXbrz {
    int32_t prepares, releases, scales;
    int32_t prepare_result;
    int32_t scale_result;
};
extern FakeXbrz fake_xbrz;

// Every test starts after the filter memory is freed, with the counting xBRZ stand-ins
// and no refused allocation.
class Filters : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    RenderFilterXbrzCalls saved_calls{};
};
