// The Storyware model: the picture files' search order, decoding and blending, the aspect
// fit, the pen over the page, the window's size, the texts and the page commands.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frontend/ui/storyware.h"

namespace storyware_test {

// The fake disk: full path to file contents. A path that is not here cannot be opened.
std::map<std::string, std::vector<uint8_t>> files;
// The paths the loader tried, in order, with those that do not exist.
std::vector<std::string> opened;

// Low byte first, as BMP stores its numbers.
void put16(std::vector<uint8_t> &b, unsigned v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
void put32(std::vector<uint8_t> &b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A 32-bit bottom-up BMP of w x h (its header may claim another size); pixels B, G, R, A.
std::vector<uint8_t> bmp(int w, int h, const std::vector<uint32_t> &argb, int claimed_w = 0, int claimed_h = 0)
{
    std::vector<uint8_t> b = {'B', 'M'};
    // The size and the pixel data follow the real pixels even when the header claims other
    // dimensions. 54 is the 14-byte file header plus the 40-byte picture header.
    put32(b, (uint32_t)(54 + argb.size() * 4));
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, (uint32_t)(claimed_w ? claimed_w : w));
    put32(b, (uint32_t)(claimed_h ? claimed_h : h));
    put16(b, 1);
    put16(b, 32);
    // Six zero fields of 4 bytes complete the picture header: the 16 bytes written since its start
    // and these 24 make 40.
    for (int i = 0; i < 6; i++) put32(b, 0);
    // The caller lists rows from the top, but the file begins with the bottom one. Low byte first
    // turns an ARGB value into B, G, R, A.
    for (int y = h - 1; y >= 0; y--)
        for (int x = 0; x < w; x++) put32(b, argb[(size_t)(y * w + x)]);
    return b;
}

// Clears the fake disk and its log and points the model at them. A second call within a test
// starts the list of opened paths afresh.
void bind()
{
    files.clear();
    opened.clear();
    storyware_host = {
        [](const char *name) {
            // Static because the caller gets a pointer into it; the next call overwrites the path.
            static std::string full;
            full = std::string("D:\\Data\\") + name;
            return full.c_str();
        },
        [] { return "Book"; },
        [](const char *path) -> FILE * {
            // Logged before the lookup, so that misses count in the search order.
            opened.push_back(path);
            auto i = files.find(path);
            if (i == files.end()) return nullptr;
            // A temporary file that disappears when it is closed, rewound so that the reader
            // starts at the first byte. Closing it is left to the caller.
            FILE *f = std::tmpfile();
            std::fwrite(i->second.data(), 1, i->second.size(), f);
            std::rewind(f);
            return f;
        },
    };
}

TEST(Storyware, SearchOrderAndFolder)
{
    bind();
    StorywarePicture p = {};
    char folder[600];
    // With no file at all the load gives 0 but still fills in the game's folder, the place where
    // pictures are looked for first.
    EXPECT_EQ(storyware_load_page(2, &p, folder, sizeof folder), 0);
    EXPECT_STREQ(folder, "D:\\Data\\Images\\Pico-Storyware\\Book");
    std::vector<std::string> order;
    // Each extension is tried in the game's folder and then in the shared one before the next
    // extension, eight paths in all.
    for (const char *e : {"png", "jpg", "jpeg", "bmp"}) {
        order.push_back(std::string("D:\\Data\\Images\\Pico-Storyware\\Book\\Book_2.") + e);
        order.push_back(std::string("D:\\Data\\Images\\Pico-Storyware\\Book_2.") + e);
    }
    EXPECT_EQ(opened, order);

    // A broken file in the game's folder skips its extension's other place; the next
    // extension's file in the shared folder is used.
    bind();
    // Fully opaque pixels, which blending leaves as they are.
    std::vector<uint32_t> px(4, 0xFF102030);
    // Three bytes that are no picture: the file opens but cannot be decoded.
    files["D:\\Data\\Images\\Pico-Storyware\\Book\\Book_0.png"] = {1, 2, 3};
    files["D:\\Data\\Images\\Pico-Storyware\\Book_0.png"] = bmp(2, 2, px);
    files["D:\\Data\\Images\\Pico-Storyware\\Book_0.jpg"] = bmp(2, 2, px);
    ASSERT_EQ(storyware_load_page(0, &p, folder, sizeof folder), 1);
    // The good shared .png is not even opened. The .jpg that is used holds BMP data, so the
    // contents decide the format and not the name.
    EXPECT_EQ(opened, (std::vector<std::string>{"D:\\Data\\Images\\Pico-Storyware\\Book\\Book_0.png",
                                                "D:\\Data\\Images\\Pico-Storyware\\Book\\Book_0.jpg",
                                                "D:\\Data\\Images\\Pico-Storyware\\Book_0.jpg"}));
    EXPECT_EQ(p.width, 2);
    EXPECT_EQ(p.pixels[0], 0xFF102030u);
    storyware_picture_free(&p);
    EXPECT_EQ(p.pixels, nullptr);
}

TEST(Storyware, DecodingBlendsOverTheBackdropAndRefusesHugeSizes)
{
    StorywarePicture p = {};
    // Top row: opaque red, half-transparent white; bottom row: transparent, opaque blue.
    std::vector<uint8_t> b = bmp(2, 2, {0xFFFF0000, 0x80FFFFFF, 0x00FFFFFF, 0xFF0000FF});
    ASSERT_EQ(storyware_decode_memory(b.data(), b.size(), &p), 1);
    ASSERT_EQ(p.width, 2);
    ASSERT_EQ(p.height, 2);
    // Alpha 0x80 is 128, so white over the backdrop's 32 gives (32640 + 4064) / 255, which is 143
    // after rounding down.
    unsigned half = (255 * 128 + 127 * 32) / 255;
    EXPECT_EQ(p.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(p.pixels[1], 0xFF000000u | half << 16 | half << 8 | half);
    // A fully transparent pixel becomes the backdrop itself, and its alpha is opaque like that of
    // the others.
    EXPECT_EQ(p.pixels[2], 0xFF202020u);
    EXPECT_EQ(p.pixels[3], 0xFF0000FFu);
    storyware_picture_free(&p);

    // The sizes are merely claimed: the file holds one pixel. Too great a width or height is
    // refused by itself, and the last pair would overflow 32 bits if multiplied without care.
    struct {
        int w, h;
    } refused[] = {{8193, 1}, {1, 8193}, {100000, 100000}};
    for (auto r : refused) {
        std::vector<uint8_t> big = bmp(1, 1, {0xFF000000}, r.w, r.h);
        EXPECT_EQ(storyware_decode_memory(big.data(), big.size(), &p), 0) << r.w << "x" << r.h;
        EXPECT_EQ(p.pixels, nullptr);
    }
    // Twenty bytes end inside the 54-byte header.
    EXPECT_EQ(storyware_decode_memory(b.data(), 20, &p), 0);
    EXPECT_EQ(storyware_decode_memory(nullptr, 0, &p), 0);
}

TEST(Storyware, AspectFitAndClientSize)
{
    // In the first case the picture grows three times to 300 x 300, and the 100 left over is split
    // into 50 on each side. With an odd remainder of 101 the left or top gets 50 and the other
    // side 51.
    struct {
        StorywareRect r;
        int w, h;
        StorywareRect fit;
    } cases[] = {
        {{0, 0, 400, 300}, 100, 100, {50, 0, 350, 300}},  // lower than the picture: centred across
        {{0, 0, 300, 400}, 100, 100, {0, 50, 300, 350}},  // taller: centred down
        {{10, 20, 110, 70}, 0, 0, {10, 20, 110, 70}},     // no picture
        {{0, 0, 301, 100}, 200, 100, {50, 0, 250, 100}},  // odd difference
        {{0, 0, 100, 301}, 100, 200, {0, 50, 100, 250}},
    };
    for (const auto &c : cases) {
        StorywareRect f = storyware_fit_rect(c.r, c.w, c.h);
        EXPECT_EQ(f.left, c.fit.left);
        EXPECT_EQ(f.top, c.fit.top);
        EXPECT_EQ(f.right, c.fit.right);
        EXPECT_EQ(f.bottom, c.fit.bottom);
    }
    // Picture size, room and expected client size. A picture that fits keeps its size; 2000 x 1000
    // in a width of 1000 is halved. 4000 x 100 would become 1000 x 25, and its height is raised to
    // the least of 64.
    struct {
        int pw, ph, rw, rh, w, h;
    } sizes[] = {{640, 480, 2000, 2000, 640, 480},
                 {2000, 1000, 1000, 2000, 1000, 500},
                 {1000, 2000, 2000, 1000, 500, 1000},
                 {10, 20, 500, 500, 64, 64},
                 {4000, 100, 1000, 1000, 1000, 64}};
    for (const auto &s : sizes) {
        int w, h;
        storyware_client_size(s.pw, s.ph, s.rw, s.rh, &w, &h);
        EXPECT_EQ(w, s.w);
        EXPECT_EQ(h, s.h);
    }
}

TEST(Storyware, PenRunsOverThePageAndClampsOnTheBorder)
{
    // 321 x 252 pixels match the pen's range of 60 to 380 by 508 to 759 one to one, so (260, 126)
    // gives 160 + 60 = 220 and 126 + 508 = 634. Right and bottom lie outside: the last column is
    // 420.
    StorywareRect r = {100, 0, 421, 252};  // a narrow picture with a border on each side
    struct {
        int px, py, x, y, inside;
    } cases[] = {
        {100, 0, 60, 508, 1},  {420, 251, 380, 759, 1}, {260, 126, 220, 634, 1},
        {20, 100, 60, 608, 0}, {500, 300, 380, 759, 0}, {421, 0, 380, 508, 0},
    };
    for (const auto &c : cases) {
        int x, y, inside;
        // Gives 1 for points on the border too; there the position is clamped per axis and inside
        // is 0. (20, 100) has x held at 60 while y still follows to 608.
        ASSERT_EQ(storyware_pen_position(r, c.px, c.py, &x, &y, &inside), 1);
        EXPECT_EQ(x, c.x) << c.px;
        EXPECT_EQ(y, c.y) << c.py;
        EXPECT_EQ(inside, c.inside) << c.px << "," << c.py;
    }
    int x, y, inside;
    // A rectangle without width has no position to give, so the result is 0.
    EXPECT_EQ(storyware_pen_position({5, 5, 5, 100}, 5, 5, &x, &y, &inside), 0);
}

TEST(Storyware, TitlesTextsAndPageCommands)
{
    char text[1024];
    // Page 0 is the closed book and has its own wording in the title and the help text.
    storyware_title("Book", 0, text, sizeof text);
    EXPECT_STREQ(text, "Storyware - Book - closed");
    storyware_title("Book", 3, text, sizeof text);
    EXPECT_STREQ(text, "Storyware - Book - Page 3");
    storyware_help_text("Book", 0, "C:\\P\\Book", text, sizeof text);
    // rfind limited to position 0 finds the text just at the very start.
    EXPECT_EQ(std::string(text).rfind("No picture for the closed book.\n\n", 0), 0u);
    EXPECT_NE(std::string(text).find("(Book_1.png, Book_2.png ...;"), std::string::npos);
    EXPECT_NE(std::string(text).find(":\n\nC:\\P\\Book\n\nPage Up and Page Down turn the page."), std::string::npos);
    storyware_help_text("Book", 1, "", text, sizeof text);
    EXPECT_EQ(std::string(text).rfind("No picture for this page.", 0), 0u);

    // 2804 goes forward and stops at page 7, 2805 goes back and stops at 0. The notice is a format
    // that takes the page number, except for page 0, which has a fixed text.
    struct {
        int command, page, next;
        const char *notice;
    } cases[] = {{2804, 0, 1, "Pico page %d"},     {2804, 6, 7, "Pico page %d"},     {2804, 7, 7, "Pico page %d"},
                 {2805, 0, 0, "Storyware closed"}, {2805, 1, 0, "Storyware closed"}, {2805, 5, 4, "Pico page %d"}};
    for (const auto &c : cases) {
        const char *notice = nullptr;
        EXPECT_EQ(storyware_page_command(c.command, c.page, &notice), c.next);
        EXPECT_STREQ(notice, c.notice);
    }
    const char *notice = nullptr;
    // A command that is neither of the two gives -1, which cannot be a page.
    EXPECT_EQ(storyware_page_command(2806, 3, &notice), -1);
}

}  // namespace storyware_test
