// The NTSC composite filter: output widths and bounds, the lead-in of widths that are not a
// multiple of 3, flat fields against the packed colour, fringes of each preset and the
// kept CRCs of a test-card line.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host.h"
#include "machine.h"
#include "ntsc.h"
#include "test_cases.h"

FrameBitmap frame_bitmap;

namespace {

struct Tables {
    void *md = std::malloc(MD_NTSC_TABLE_BYTES);
    void *sms = std::malloc(SMS_NTSC_TABLE_BYTES);
    ~Tables()
    {
        std::free(md);
        std::free(sms);
    }
    void build(int type)
    {
        md_ntsc_build_table(md, md_ntsc_preset(type));
        sms_ntsc_build_table(sms, sms_ntsc_preset(type));
    }
};

// A frame bitmap of exactly rows x width pixels on the heap, so ASan sees any write past it.
struct Rows {
    uint16_t *pixels;
    int width, rows;
    Rows(int w, int r) : width(w), rows(r)
    {
        pixels = (uint16_t *)std::calloc((size_t)w * r, 2);
        frame_bitmap.data = pixels;
        frame_bitmap.width = w;
        frame_bitmap.height = r;
        frame_bitmap.pitch = w * 2;
    }
    ~Rows()
    {
        std::free(pixels);
        frame_bitmap = FrameBitmap{};
    }
    uint16_t at(int row, int x) const { return pixels[(size_t)row * width + x]; }
};

uint16_t rgb565(int r5, int g6, int b5) { return (uint16_t)(r5 << 11 | g6 << 5 | b5); }
// The RGB565 value whose md or sms colour index is n (its top bits are the index).
uint16_t md_value(int n) { return rgb565((n & 7) << 2, ((n >> 3) & 7) << 3, ((n >> 6) & 7) << 2); }
uint16_t sms_value(int n) { return rgb565((n & 15) << 1, ((n >> 4) & 15) << 2, ((n >> 8) & 15) << 1); }

void md_line(Tables &t, const uint16_t *palette, const std::vector<uint8_t> &src, int row = 0)
{
    md_ntsc_filter_line(t.md, palette, src.data(), (int)src.size(), row);
}
void sms_line(Tables &t, const uint16_t *palette, const std::vector<uint8_t> &src, int row = 0)
{
    sms_ntsc_filter_line(t.sms, palette, src.data(), (int)src.size(), row);
}

TEST(NtscWidth, Widths256And320FillTheirRowsExactly)
{
    Tables t;
    t.build(NTSC_COMPOSITE);
    uint16_t palette[256] = {};
    palette[1] = 0xFFFF;
    std::vector<uint8_t> line(320, 1);
    {
        Rows r(640, 1);
        md_line(t, palette, line);
        for (int x = 0; x < 640; x++) ASSERT_NE(r.at(0, x), 0) << x;
    }
    line.resize(256);
    {
        Rows r(602, 1);
        sms_line(t, palette, line);
        EXPECT_EQ(sms_ntsc_out_width(256), 602);
        EXPECT_EQ(md_ntsc_out_width(320), 640);
        for (int x = 0; x < 602; x++) ASSERT_NE(r.at(0, x), 0) << x;
    }
}

// Wide lines stop at the row's end; rows outside the bitmap are not written.
TEST(NtscWidth, NothingIsWrittenPastTheRow)
{
    Tables t;
    t.build(NTSC_COMPOSITE);
    uint16_t palette[256] = {};
    palette[1] = 0xFFFF;
    std::vector<uint8_t> line(720, 1);
    Rows r(720, 2);
    md_line(t, palette, line, 0);
    sms_line(t, palette, line, 1);
    md_line(t, palette, line, 2);
    md_line(t, palette, line, -1);
    EXPECT_NE(r.at(0, 719), 0);
    EXPECT_NE(r.at(1, 719), 0);
    // Without a table the line is written as it is.
    std::vector<uint16_t> plain(720);
    frame_bitmap.data = plain.data();
    frame_bitmap.height = 1;
    md_ntsc_filter_line(nullptr, palette, line.data(), 3, 0);
    EXPECT_EQ(plain[2], 0xFFFF);
    EXPECT_EQ(plain[3], 0);
    frame_bitmap.data = r.pixels;
}

// One or two pixels beyond a multiple of 3 are taken in before the first chunk: the output
// of [lead-in..., S] differs from that of S only at the row's start.
TEST(NtscWidth, ExtraPixelsLeadInAtTheRowStart)
{
    Tables t;
    t.build(NTSC_COMPOSITE);
    uint16_t palette[256] = {};
    palette[1] = 0xFFFF;
    palette[2] = rgb565(31, 0, 0);
    std::vector<uint8_t> body(255);
    for (size_t i = 0; i < body.size(); i++) body[i] = i % 5 == 0 ? 2 : 0;
    Rows r(602, 3);
    sms_line(t, palette, body, 0);
    for (int extra = 1; extra <= 2; extra++) {
        std::vector<uint8_t> line(extra, 1);
        line.insert(line.end(), body.begin(), body.end());
        sms_line(t, palette, line, extra);
        int differ_first = -1, differ_last = -1;
        for (int x = 0; x < 602; x++)
            if (r.at(extra, x) != r.at(0, x)) {
                if (differ_first < 0) differ_first = x;
                differ_last = x;
            }
        EXPECT_EQ(differ_first, 0) << extra;
        EXPECT_GE(differ_last, 0) << extra;
        EXPECT_LT(differ_last, 21) << extra;  // the lead-in's kernel reach
    }
}

struct PresetCase {
    const char *name;
    int type;
};
const PresetCase presets[] = {{"Composite", NTSC_COMPOSITE}, {"SVideo", NTSC_SVIDEO}, {"RGB", NTSC_RGB}};

class NtscPreset : public ::testing::TestWithParam<PresetCase> {};
VANTREL_PRINT_CASE_BY_NAME(PresetCase)

// A flat field sums to the colour's packed value: the middle of the row is that value
// clamped and repacked, the same pixel everywhere.
TEST_P(NtscPreset, FlatFieldsGiveThePackedColour)
{
    Tables t;
    t.build(GetParam().type);
    Rows r(640, 1);
    uint16_t palette[256] = {};
    std::vector<uint8_t> line(320, 0);
    for (int n = 0; n < MD_NTSC_COLOURS; n++) {
        palette[0] = md_value(n);
        md_line(t, palette, line);
        uint16_t want = ntsc_word_to_rgb565(md_ntsc_flat_colour(md_ntsc_preset(GetParam().type), n));
        for (int x = 24; x < 616; x++) ASSERT_EQ(r.at(0, x), want) << "md colour " << n << " x " << x;
    }
    line.resize(255);
    for (int n = 0; n < SMS_NTSC_COLOURS; n += 37) {
        palette[0] = sms_value(n);
        sms_line(t, palette, line);
        uint16_t want = ntsc_word_to_rgb565(sms_ntsc_flat_colour(sms_ntsc_preset(GetParam().type), n));
        for (int x = 24; x < 580; x++) ASSERT_EQ(r.at(0, x), want) << "sms colour " << n << " x " << x;
    }
}

// White sums past full scale and clamps to white; black stays black.
TEST_P(NtscPreset, WhiteClampsAndNeverWraps)
{
    const NtscSetup *md = md_ntsc_preset(GetParam().type), *sms = sms_ntsc_preset(GetParam().type);
    EXPECT_EQ(ntsc_word_to_rgb565(md_ntsc_flat_colour(md, 511)), 0xFFFF);
    EXPECT_EQ(ntsc_word_to_rgb565(sms_ntsc_flat_colour(sms, 4095)), 0xFFFF);
    EXPECT_EQ(ntsc_word_to_rgb565(md_ntsc_flat_colour(md, 0)), 0x0000);
    // Red above full scale (field value past 767) still gives full red only.
    uint32_t over = (512u + 300u) << 21 | 512u << 11 | 512u << 1;
    EXPECT_EQ(ntsc_word_to_rgb565(over), 0xF800);
    uint32_t under = (512u - 40u) << 21 | (512u + 255u) << 11 | 512u << 1;
    EXPECT_EQ(ntsc_word_to_rgb565(under), 0x07E0);
}

INSTANTIATE_TEST_SUITE_P(Presets, NtscPreset, ::testing::ValuesIn(presets), case_name<PresetCase>);

// Largest difference between the channels of a pixel, in 5-bit steps.
int colour_spread(uint16_t p)
{
    int r = p >> 11, g = (p >> 6) & 31, b = p & 31;
    int hi = r > g ? r : g, lo = r < g ? r : g;
    if (b > hi) hi = b;
    if (b < lo) lo = b;
    return hi - lo;
}

TEST(NtscFringe, RgbShowsNoFringeWhereCompositeDoes)
{
    uint16_t palette[256] = {};
    palette[1] = 0xFFFF;
    std::vector<uint8_t> line(320, 0);
    for (int x = 160; x < 320; x++) line[x] = 1;
    int spread[4][2] = {};
    for (int type = NTSC_COMPOSITE; type <= NTSC_RGB; type++) {
        Tables t;
        t.build(type);
        Rows r(640, 2);
        md_line(t, palette, line, 0);
        std::vector<uint8_t> sline(line.begin(), line.begin() + 256);
        sms_line(t, palette, sline, 1);
        for (int x = 0; x < 640; x++) {
            int s0 = colour_spread(r.at(0, x)), s1 = x < 602 ? colour_spread(r.at(1, x)) : 0;
            if (s0 > spread[type][0]) spread[type][0] = s0;
            if (s1 > spread[type][1]) spread[type][1] = s1;
        }
    }
    EXPECT_LE(spread[NTSC_RGB][0], 1);
    EXPECT_LE(spread[NTSC_RGB][1], 1);
    EXPECT_GE(spread[NTSC_COMPOSITE][0], 3);
    EXPECT_GE(spread[NTSC_COMPOSITE][1], 3);
}

// The test card: eight colour bars, eight grey steps, one-pixel and two-pixel stripes.
void test_card(int width, uint16_t *palette, std::vector<uint8_t> *line)
{
    static const int bars[8][3] = {{31, 63, 31}, {31, 63, 0}, {0, 63, 31}, {0, 63, 0},
                                   {31, 0, 31},  {31, 0, 0},  {0, 0, 31},  {0, 0, 0}};
    for (int i = 0; i < 8; i++) {
        palette[1 + i] = rgb565(bars[i][0], bars[i][1], bars[i][2]);
        palette[9 + i] = rgb565(i * 31 / 7, i * 63 / 7, i * 31 / 7);
    }
    line->assign(width, 0);
    int bar = width / 20, step = width * 3 / 80, stripes = (width - 8 * bar - 8 * step) / 2;
    int x = 0;
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < bar; k++) (*line)[x++] = (uint8_t)(1 + i);
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < step; k++) (*line)[x++] = (uint8_t)(9 + i);
    for (int k = 0; k < stripes; k++) (*line)[x++] = (uint8_t)(k & 1 ? 16 : 9);
    for (int k = 0; x < width; k++) (*line)[x++] = (uint8_t)(k & 2 ? 16 : 9);
}

uint32_t row_crc(const Rows &r, int row, int n)
{
    return (uint32_t)crc32(0, (const Bytef *)(r.pixels + (size_t)row * r.width), (uInt)n * 2);
}

// Kept from a run whose pictures were looked at: bars bleed and the one-pixel stripes turn
// to artifact colours with Composite, blur to grey with S-Video and stay sharp with RGB.
TEST(NtscCard, PresetCrcsOfATestCardLine)
{
    static const uint32_t kept[4][2] = {
        {0, 0}, {0x3fa6a814, 0x819cb30b}, {0x29acbe21, 0x4dcdedb5}, {0x532c233e, 0x6a92699a}};
    uint16_t palette[256] = {};
    std::vector<uint8_t> md_card, sms_card;
    test_card(320, palette, &md_card);
    test_card(256, palette, &sms_card);
    for (int type = NTSC_COMPOSITE; type <= NTSC_RGB; type++) {
        Tables t;
        t.build(type);
        Rows r(640, 2);
        md_line(t, palette, md_card, 0);
        sms_line(t, palette, sms_card, 1);
        EXPECT_EQ(row_crc(r, 0, 640), kept[type][0]) << "md preset " << type;
        EXPECT_EQ(row_crc(r, 1, 602), kept[type][1]) << "sms preset " << type;
    }
}

}  // namespace
