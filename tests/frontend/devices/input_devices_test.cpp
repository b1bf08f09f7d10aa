/*
 * Checks how a device gets its default pad layout and how devices and inputs are found and named.
 * Device numbers 0 to 3 are XInput slots and joystick j is device 4 + j. A joystick starts from a
 * built-in layout chosen by vendor, and a matching database row then replaces single entries of
 * it. The tests fill the global joystick table and database directly, so the fixture empties both
 * before and after a test.
 */
#include "input_devices.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Builds the packed form that controller_db_load reads: the text length as four bytes, lowest
// first, then a zlib stream. A 15-byte text starts with 0F 00 00 00.
std::vector<uint8_t> pack_database(const std::string &text)
{
    // The worst-case size; compress2 replaces it with the number of bytes written, and the resize
    // below cuts the buffer to that.
    uLongf size = compressBound((uLong)text.size());
    std::vector<uint8_t> out(4 + size);
    uint32_t n = (uint32_t)text.size();
    for (int i = 0; i < 4; i++) out[i] = (uint8_t)(n >> (8 * i));
    compress2(out.data() + 4, &size, (const Bytef *)text.data(), (uLong)text.size(), 9);
    out.resize(4 + size);
    return out;
}

void add_joystick(int j, const char *name, uint32_t vendor, uint32_t product)
{
    std::memset(&input_joysticks[j], 0, sizeof input_joysticks[j]);
    std::snprintf(input_joysticks[j].name, sizeof input_joysticks[j].name, "%s", name);
    input_joysticks[j].vendor_id = vendor;
    input_joysticks[j].product_id = product;
    // The total grows but never shrinks here, so filling slot 0 again replaces that joystick and
    // keeps those after it.
    if (j + 1 > input_joystick_total) input_joystick_total = j + 1;
}

struct DevicesFixture : ::testing::Test {
    void SetUp() override
    {
        input_joystick_total = 0;
        // No source left behind: a test's packed database is gone when it ends.
        controller_db_set_source(nullptr, 0);
    }
    void TearDown() override
    {
        input_joystick_total = 0;
        // No source left behind: a test's packed database is gone when it ends.
        controller_db_set_source(nullptr, 0);
    }
};

// Button bN becomes bit N. The spare axes 2 to 5 take two bits each from bit 32, minus before
// plus: a3 is bits 34 and 35, and +a5 is 32 + 2 * 3 + 1 = 39. A value that names no usable input
// leaves the built-in entry in place.
TEST_F(DevicesFixture, DatabaseValuesFillRows)
{
    std::vector<uint8_t> db = pack_database(
        "0001:0002|x=b3,a=a3\n"
        "1234:ABCD|a=-a3,b=a3~,y=-a3~,x=b24,start=b23,back=a1,rightshoulder=a6,righttrigger=+a5,lefttrigger=b0\n"
        "1234:ABCE|x=b2\r\n");
    ASSERT_EQ(controller_db_load(db.data(), db.size()), 1);
    add_joystick(0, "Stick", 0x1234, 0xABCD);
    PadButtonMask m[BINDING_ROWS];
    input_device_default_buttons(4, m);
    EXPECT_EQ(m[ROW_B], 1ull << 34);  // -a3: Rx minus
    EXPECT_EQ(m[ROW_C], 1ull << 34);  // a3~: inverted, the minus half
    EXPECT_EQ(m[ROW_X], 1ull << 35);  // -a3~: back to plus
    EXPECT_EQ(m[ROW_A], 0x4u);        // b24 leaves the built-in row
    EXPECT_EQ(m[ROW_START], 1ull << 23);
    EXPECT_EQ(m[ROW_MODE], 0x40u);    // axis 1 is not a spare axis
    EXPECT_EQ(m[ROW_Y], 0x20u);       // axis 6 does not exist
    EXPECT_EQ(m[ROW_Z], 1ull << 39);  // +a5: Rz plus
    EXPECT_EQ(m[ROW_UP], 0x1000000u);

    add_joystick(1, "Other", 0x1234, 0xABCE);
    input_device_default_buttons(5, m);
    EXPECT_EQ(m[ROW_A], 0x4u);
    add_joystick(2, "Found", 0x0001, 0x0002);
    input_device_default_buttons(6, m);
    EXPECT_EQ(m[ROW_A], 0x8u);
    // An axis without a sign means its plus half, so a3 gives bit 35.
    EXPECT_EQ(m[ROW_B], 1ull << 35);
}

TEST_F(DevicesFixture, BadDatabaseStaysEmpty)
{
    std::vector<uint8_t> good = pack_database("1234:ABCD|x=b9\n");
    // In order: nothing at all, a cut-off length, a length of zero, a huge length with hardly any
    // data, and a stream missing its last three bytes.
    std::vector<std::vector<uint8_t>> bad = {
        {},
        {1, 0, 0},
        {0, 0, 0, 0, 0x78, 0x9C},
        {0xFF, 0xFF, 0xFF, 0x7F, 0x78, 0x9C},
        std::vector<uint8_t>(good.begin(), good.end() - 3),
    };
    std::vector<uint8_t> wrong_length = good;
    // Raises the low byte of the length from 15 to 16, so the stream is intact but unpacks to one
    // byte less than announced.
    wrong_length[0]++;
    bad.push_back(wrong_length);
    add_joystick(0, "Stick", 0x1234, 0xABCD);
    for (const auto &b : bad) {
        EXPECT_EQ(controller_db_load(b.data(), b.size()), 0);
        // A failed load must also leave no text behind for lookups to find.
        EXPECT_EQ(controller_db_find(0x1234, 0xABCD, nullptr), nullptr);
    }
    // The resource source is unpacked on first use.
    controller_db_set_source(good.data(), good.size());
    PadButtonMask m[BINDING_ROWS];
    input_device_default_buttons(4, m);
    EXPECT_EQ(m[ROW_A], 1ull << 9);
}

TEST_F(DevicesFixture, DatabaseKeysMatchWholeLinesAndNames)
{
    // Both decoys contain the wanted text as a tail: 91234:ABCD ends in the device's key and prex
    // ends in x. A plain substring search would give b1 or b5 instead of b6. The last line also
    // has no line end.
    const char text[] = "91234:ABCD|x=b1\n1234:ABCD|prex=b5,x=b6";
    controller_db_set_text(text, sizeof text - 1);
    add_joystick(0, "Stick", 0x1234, 0xABCD);
    PadButtonMask m[BINDING_ROWS];
    input_device_default_buttons(4, m);
    EXPECT_EQ(m[ROW_A], 1ull << 6);
}

// No database is set here, so the vendor number alone picks the layout; the product number 1 is
// arbitrary.
TEST_F(DevicesFixture, BuiltInLayoutsByVendor)
{
    struct Case {
        uint32_t vendor;
        PadButtonMask a, b, c, z, start, mode;
    } cases[] = {
        {0x046D, 0x4, 0x1, 0x2, 0x10, 0x80, 0x40},
        {0x054C, 0x1, 0x2, 0x4, 0x80, 0x200, 0x100},
        {0x057E, 0x4, 0x1, 0x2, 0x80, 0x200, 0x100},
    };
    for (const Case &c : cases) {
        add_joystick(0, "Pad", c.vendor, 1);
        PadButtonMask m[BINDING_ROWS];
        input_device_default_buttons(4, m);
        EXPECT_EQ(m[ROW_A], c.a) << std::hex << c.vendor;
        EXPECT_EQ(m[ROW_B], c.b);
        EXPECT_EQ(m[ROW_C], c.c);
        EXPECT_EQ(m[ROW_Z], c.z);
        EXPECT_EQ(m[ROW_START], c.start);
        EXPECT_EQ(m[ROW_MODE], c.mode);
        EXPECT_EQ(m[ROW_X], 0x8u);
        EXPECT_EQ(m[ROW_Y], 0x20u);
    }
}

// The program's own database, packed as the build packs it: real joysticks get the
// layouts of their rows over the built-in one.
TEST_F(DevicesFixture, ShippedDatabaseGivesRealJoysticksTheirLayouts)
{
    std::ifstream in(CONTROLLER_TABLE, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty text, so this stops the test and prints the
    // path.
    ASSERT_FALSE(text.empty()) << CONTROLLER_TABLE;
    // Has to stay alive through the lookups below, since the source is unpacked on first use.
    std::vector<uint8_t> db = pack_database(text);
    controller_db_set_source(db.data(), db.size());
    // Bits 24 to 27 in the row order up, down, left, right. The database rows used here leave them
    // as they are.
    const PadButtonMask dirs[4] = {0x1000000, 0x2000000, 0x4000000, 0x8000000};
    struct Case {
        const char *name;
        uint32_t vendor, product;
        PadButtonMask a, b, c, x, y, z, start, mode;
    } cases[] = {
        // righttrigger=a4: the Ry axis's plus half, over Sony's built-in button 8.
        {"PS4 Controller", 0x054C, 0x05C4, 0x1, 0x2, 0x4, 0x8, 0x20, 1ull << 37, 0x200, 0x100},
        {"8BitDo FC30 Pro", 0x2DC8, 0x9000, 0x10, 0x2, 0x1, 0x8, 0x80, 0x200, 0x800, 0x400},
        {"GreenAsia Joystick", 0x0E8F, 0x0003, 0x8, 0x4, 0x2, 0x1, 0x80, 0x20, 0x200, 0x100},
    };
    for (int j = 0; j < 3; j++) add_joystick(j, cases[j].name, cases[j].vendor, cases[j].product);
    for (int j = 0; j < 3; j++) {
        const Case &c = cases[j];
        PadButtonMask m[BINDING_ROWS];
        input_device_default_buttons(4 + j, m);
        for (int r = ROW_UP; r <= ROW_RIGHT; r++) EXPECT_EQ(m[r], dirs[r - ROW_UP]) << c.name;
        EXPECT_EQ(m[ROW_A], c.a) << c.name;
        EXPECT_EQ(m[ROW_B], c.b) << c.name;
        EXPECT_EQ(m[ROW_C], c.c) << c.name;
        EXPECT_EQ(m[ROW_X], c.x) << c.name;
        EXPECT_EQ(m[ROW_Y], c.y) << c.name;
        EXPECT_EQ(m[ROW_Z], c.z) << c.name;
        EXPECT_EQ(m[ROW_START], c.start) << c.name;
        EXPECT_EQ(m[ROW_MODE], c.mode) << c.name;
    }
}

// Defaults are swapped only while the primary buttons still look like a stock layout for the other
// kind of device. A swap returns 1 and clears the second set of buttons, which is why stray values
// are planted there first.
TEST_F(DevicesFixture, AdaptingDefaults)
{
    add_joystick(0, "Stick", 0x046D, 1);
    PadBinding b{};
    input_device_default_buttons(0, b.buttons);
    b.buttons2[ROW_A] = 0x77;
    b.device_index = 4;
    EXPECT_EQ(input_adapt_pad_defaults(&b), 1);
    EXPECT_EQ(b.buttons[ROW_UP], 0x1000000u);
    EXPECT_EQ(b.buttons2[ROW_A], 0u);
    // Back on XInput: a joystick direction mask brings the XInput layout back.
    b.device_index = 1;
    b.buttons2[ROW_B] = 5;
    EXPECT_EQ(input_adapt_pad_defaults(&b), 1);
    EXPECT_EQ(b.buttons[ROW_A], 0x4000u);
    EXPECT_EQ(b.buttons2[ROW_B], 0u);
    // A user's own layout is kept, and so is a joystick that is not listed.
    b.buttons[ROW_A] = 0x1;
    b.buttons2[ROW_B] = 5;
    EXPECT_EQ(input_adapt_pad_defaults(&b), 0);
    b.device_index = 9;
    // Restores the stock XInput layout, so that the missing joystick is the one reason left to
    // refuse.
    input_device_default_buttons(0, b.buttons);
    EXPECT_EQ(input_adapt_pad_defaults(&b), 0);
    EXPECT_EQ(b.buttons2[ROW_B], 5u);
}

TEST_F(DevicesFixture, FindJoystickByName)
{
    add_joystick(0, "Arcade Stick", 1, 1);
    add_joystick(1, "Twin Pad", 2, 2);
    add_joystick(2, "Twin Pad", 2, 2);
    // The result is a device number, and a skip of -1 skips nothing. The current device wins if
    // its name matches; otherwise the first match that is not skipped is taken, and with no match
    // the index comes back unchanged.
    struct Case {
        int index;
        const char *name;
        int skip;
        int want;
    } cases[] = {
        {5, "twin pad", -1, 5},  // the current one first, without case
        {4, "Twin Pad", -1, 5},
        {5, "Twin Pad", 5, 6},  // player 2 skips player 1's pad
        {11, "Arcade Stick", -1, 4},
        {6, "Missing", -1, 6},
        {2, "Twin Pad", -1, 2},  // an XInput slot is kept
        {5, "", -1, 5},
        {4, "Arcade Stick", 4, 4},  // only one, and it is skipped: unchanged
    };
    for (const Case &c : cases)
        EXPECT_EQ(input_find_joystick(c.index, c.name, c.skip), c.want) << c.index << " " << c.name;
}

// The same mask is named by device kind: 0x1 is D-Pad Up on XInput but Button 1 on a joystick. A
// mask without a name, such as two bits together or bit 40 just past the last axis, is printed as
// hex padded to at least nine digits.
TEST_F(DevicesFixture, InputNames)
{
    struct Case {
        int device;
        PadButtonMask mask;
        const char *want;
    } cases[] = {
        {0, 0x1, "D-Pad Up"},
        {0, 0x20, "Back"},
        {-1, 0x1000, "A"},
        {0, 0x20000, "RT"},
        {2, 0x200000, "RS Right"},
        {0, 0x400, "Pad 0x000000400"},
        {0, 0x3, "Pad 0x000000003"},
        {4, 0x1, "Button 1"},
        {4, 0x800000, "Button 24"},
        {4, 0x2000000, "D-Pad/Stick Down"},
        {4, 0x80000000ull, "RS Right"},
        {4, 1ull << 32, "Axis Z-"},
        {4, 1ull << 35, "Axis RX+"},
        {11, 1ull << 39, "Axis RZ+"},
        {4, 1ull << 40, "Pad 0x10000000000"},
    };
    for (const Case &c : cases) {
        char name[64];
        pad_button_name(c.device, c.mask, name, sizeof name);
        EXPECT_STREQ(name, c.want) << c.device << " " << std::hex << c.mask;
    }
    char name[64];
    pad_mask_display_name(4, 0, name, sizeof name);
    EXPECT_STREQ(name, "(Unassigned)");
    EXPECT_STREQ(binding_row_name(0), "Up");
    EXPECT_STREQ(binding_row_name(11), "Mode");
    // Rows run from 0 to 11, so 12 is the first one out of range.
    EXPECT_STREQ(binding_row_name(12), "?");
    EXPECT_STREQ(input_joystick_name(3), "");
}

}  // namespace
