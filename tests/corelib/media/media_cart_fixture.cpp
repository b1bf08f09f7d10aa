/*
 * Starts and stops the machine around a test and builds the cartridge images and files that the
 * test loads. LumoIn is zeroed and filled in before LumoInit runs, and the captured log is emptied
 * after it, so logged() counts only lines written since start-up. Paths are recorded even when the
 * write failed, and TearDown removes them once the machine is down.
 */
#include "media_cart_fixture.h"

#include <cstdio>
#include <cstring>

#include "cart.h"
#include "carthw.h"
#include "lumo.h"
#include "media_fixture.h"

void MediaLoadTest::SetUp()
{
    carthw_clear_hooks();
    std::memset(&LumoIn, 0, sizeof LumoIn);
    LumoIn.option_word = OPT_DEFAULT;
    LumoIn.region_order = 0x184;
    LumoInit();
    LogCapture::lines.clear();
}

void MediaLoadTest::TearDown()
{
    LumoExit();
    LumoIn.hardware = 0;
    LumoIn.quirks = 0;
    for (const std::string &p : paths) std::remove(p.c_str());
}

std::vector<uint8_t> MediaLoadTest::md_image(uint32_t size)
{
    std::vector<uint8_t> image(size, 0);
    put_long(image, 0, 0xFFFE00);
    put_long(image, 4, 0x200);
    put_text(image, 0x100, "SEGA MEGA DRIVE ");
    return image;
}

void MediaLoadTest::put_long(std::vector<uint8_t> &image, uint32_t at, uint32_t v)
{
    // Most significant byte first on every host: 0xFFFE00 is stored as 00 FF FE 00.
    for (int i = 0; i < 4; i++) image[at + i] = (uint8_t)(v >> (24 - 8 * i));
}

void MediaLoadTest::put_text(std::vector<uint8_t> &image, uint32_t at, const char *text)
{
    std::memcpy(&image[at], text, std::strlen(text));
}

std::string MediaLoadTest::write(const std::string &name, const std::vector<uint8_t> &bytes)
{
    std::string path = media_path(name);
    EXPECT_TRUE(media_write(path, bytes));
    paths.push_back(path);
    return path;
}

std::string MediaLoadTest::write_text(const std::string &name, const std::string &text)
{
    return write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

int MediaLoadTest::logged(const std::string &text)
{
    int n = 0;
    for (const CapturedLog &l : LogCapture::lines) n += l.text.find(text) != std::string::npos;
    return n;
}
