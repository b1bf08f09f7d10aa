/*
 * Runs a filter row on small pictures inside guarded buffers, and builds, transforms and prints
 * those pictures. The fixture swaps the xBRZ calls for counting fakes and frees the filter buffers
 * around each test, so no state carries over. A test makes a source picture, passes it to run_row
 * by name or index and compares the returned picture with an expected one. Checks here are
 * non-fatal: a failure is recorded and the helper still returns.
 */
#include "filter_test_support.h"

#include <cstring>
#include <sstream>

FakeXbrz fake_xbrz;

static int32_t fake_prepare(void)
{
    fake_xbrz.prepares++;
    return fake_xbrz.prepare_result;
}

static void fake_release(void) { fake_xbrz.releases++; }

static int32_t fake_scale(int32_t, const uint16_t *, int32_t, int32_t, int32_t, uint16_t *, int32_t)
{
    fake_xbrz.scales++;
    return fake_xbrz.scale_result;
}

// The fakes go in before the buffers are freed, so a release made by that call reaches the fake.
// The release count is cleared afterwards, so the test starts from zero.
void Filters::SetUp()
{
    saved_calls = render_filter_xbrz_calls;
    render_filter_xbrz_calls = {fake_prepare, fake_release, fake_scale};
    fake_xbrz = FakeXbrz{0, 0, 0, 1, 0};
    filter_buffer_refuse_in = 0;
    render_filter_free_all();
    fake_xbrz.releases = 0;
}

// Frees while the fakes are still installed, so the real release never answers for a fake prepare.
void Filters::TearDown()
{
    filter_buffer_refuse_in = 0;
    render_filter_free_all();
    render_filter_xbrz_calls = saved_calls;
}

Pic pic_rows(std::initializer_list<const char *> rows, const std::map<char, uint16_t> &key)
{
    // The first row sets the width, so the list must not be empty.
    Pic p((int32_t)strlen(*rows.begin()), (int32_t)rows.size());
    int32_t y = 0;
    for (const char *row : rows) {
        EXPECT_EQ((int32_t)strlen(row), p.w);
        for (int32_t x = 0; x < p.w; x++) {
            auto it = key.find(row[x]);
            EXPECT_NE(it, key.end()) << "letter " << row[x];
            // An unknown letter fails the test and is drawn as 0.
            p.at(x, y) = it == key.end() ? 0 : it->second;
        }
        y++;
    }
    return p;
}

Pic pic_blocks(const Pic &p, int32_t n)
{
    Pic out(p.w * n, p.h * n);
    for (int32_t y = 0; y < out.h; y++)
        for (int32_t x = 0; x < out.w; x++) out.at(x, y) = p.at(x / n, y / n);
    return out;
}

// x and y count blocks, not output pixels: with n = 3, block (2, 1) starts at pixel (6, 3).
Pic pic_block_at(const Pic &out, int32_t x, int32_t y, int32_t n)
{
    Pic b(n, n);
    for (int32_t r = 0; r < n; r++)
        for (int32_t c = 0; c < n; c++) b.at(c, r) = out.at(x * n + c, y * n + r);
    return b;
}

// The same seed and colour list give the same picture. The list must not be empty, since its size
// is the divisor; a colour listed twice is drawn more often.
Pic pic_random(int32_t w, int32_t h, std::initializer_list<uint16_t> colours, uint32_t seed)
{
    Pic p(w, h);
    std::vector<uint16_t> c(colours);
    for (auto &v : p.px) {
        seed = seed * 1664525u + 1013904223u;
        v = c[(seed >> 16) % c.size()];
    }
    return p;
}

// Bits 1 and 2 of t mirror x and y, then bit 4 swaps the axes, so 0 to 7 cover the eight
// symmetries. With t = 5, pixel (0, 0) of a 3 x 2 picture mirrors to (2, 0) and lands at (0, 2) of
// a 2 x 3 one.
Pic pic_transform(const Pic &p, int32_t t)
{
    bool swap = t & 4;
    Pic out(swap ? p.h : p.w, swap ? p.w : p.h);
    for (int32_t y = 0; y < p.h; y++)
        for (int32_t x = 0; x < p.w; x++) {
            int32_t u = (t & 1) ? p.w - 1 - x : x;
            int32_t v = (t & 2) ? p.h - 1 - y : y;
            if (swap) out.at(v, u) = p.at(x, y);
            else out.at(u, v) = p.at(x, y);
        }
    return out;
}

std::string pic_text(const Pic &p)
{
    std::ostringstream os;
    os << p.w << "x" << p.h << "\n";
    char buf[8];
    for (int32_t y = 0; y < p.h; y++) {
        for (int32_t x = 0; x < p.w; x++) {
            snprintf(buf, sizeof buf, "%04X ", p.at(x, y));
            os << buf;
        }
        os << "\n";
    }
    return os.str();
}

// GoogleTest finds this overload by argument type and uses it to show both pictures when a
// comparison fails.
void PrintTo(const Pic &p, std::ostream *os) { *os << "\n" << pic_text(p); }

int32_t row_index(const char *name)
{
    int32_t i = render_filter_find(name);
    EXPECT_GE(i, 0) << name;
    return i;
}

static Pic run_row_once(const RenderFilterRow *row, int32_t index, const Pic &src, uint16_t canary, int32_t *result)
{
    const int32_t n = row->scale;
    // Source rows 3 pixels longer than the picture, the rest canaries.
    const int32_t src_stride = src.w + 3;
    std::vector<uint16_t> source((size_t)src_stride * src.h, canary);
    for (int32_t y = 0; y < src.h; y++)
        for (int32_t x = 0; x < src.w; x++) source[(size_t)y * src_stride + x] = src.at(x, y);
    const std::vector<uint16_t> source_before = source;
    // Destination: 2 canary rows above and below, 5 canary pixels after each row.
    const int32_t ow = src.w * n, oh = src.h * n, dst_stride = ow + 5;
    std::vector<uint16_t> dest((size_t)dst_stride * (oh + 4), canary);
    // Starting two rows in keeps rows -2 and -1 inside the vector for the stray check below.
    // Pitches are passed in bytes, hence the doubled strides.
    uint16_t *origin = dest.data() + 2 * dst_stride;
    *result = render_filter_apply(index, source.data(), src_stride * 2, src.w, src.h, origin, dst_stride * 2);
    EXPECT_EQ(source, source_before) << row->name << ": source changed";
    Pic out(ow, oh);
    int32_t stray = 0;
    for (int32_t y = -2; y < oh + 2; y++)
        for (int32_t x = 0; x < dst_stride; x++) {
            uint16_t v = origin[(ptrdiff_t)y * dst_stride + x];
            if (y >= 0 && y < oh && x < ow) out.at(x, y) = v;
            else if (v != canary) stray++;
        }
    EXPECT_EQ(stray, 0) << row->name << ": pixels written outside the picture";
    return out;
}

// Two runs over different canaries: a pixel of the rectangle left unwritten differs.
Pic run_row(int32_t index, const Pic &src, int32_t *result)
{
    // An index without a row fails the test and returns an empty picture, leaving *result
    // untouched.
    const RenderFilterRow *row = render_filter_get(index);
    if (!row) {
        ADD_FAILURE() << "no row " << index;
        return Pic();
    }
    int32_t r1 = 0, r2 = 0;
    Pic first = run_row_once(row, index, src, 0xA55A, &r1);
    Pic second = run_row_once(row, index, src, 0x5AA5, &r2);
    EXPECT_EQ(r1, r2) << row->name;
    // Pictures are compared just on success: after a refusal the untouched destinations hold
    // different canaries.
    if (r1 == row->scale) {
        EXPECT_EQ(first, second) << row->name << ": not every output pixel written";
    }
    if (result) *result = r1;
    return first;
}

Pic run_row(const char *name, const Pic &src, int32_t *result) { return run_row(row_index(name), src, result); }
