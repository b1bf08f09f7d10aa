/*
 * Builds a cartridge image as bytes in file order, converts it to the host-order words the machine
 * runs from, and powers the machine on. SetUp starts the library without a cartridge. A test then
 * calls make_image, which replaces the whole image, writes its own text, longs or words over it,
 * and calls insert last, because later changes to the image do not reach the copy. The machine
 * points into that copy, which the fixture owns, so TearDown clears the pointer.
 */
#include "machine_fixture.h"

#include <cstdlib>

void MachineTest::SetUp()
{
    std::memset(&LumoIn, 0, sizeof LumoIn);
    LumoIn.option_word = OPT_DEFAULT;
    LumoIn.region_order = 0x184;
    LumoInit();
    image.clear();
    rom.clear();
}

void MachineTest::TearDown()
{
    SekFinishIdleDet();  // as the cartridge's removal does, before the image goes
    LumoExit();
    Lumo.rom = nullptr;
    Lumo.rom_size = 0;
}

void MachineTest::make_image(uint32_t size)
{
    image.assign(size, 0);
    put_long(0, 0xFFFE00);
    put_long(4, 0x200);
    put_text(0x100, "SEGA MEGA DRIVE ");
    put_text(0x1F0, "JUE ");
}

// The terminator is not copied, and the image must already reach past the end of the text.
void MachineTest::put_text(uint32_t offset, const char *text) { std::memcpy(&image[offset], text, std::strlen(text)); }

void MachineTest::put_long(uint32_t offset, uint32_t v)
{
    for (int i = 0; i < 4; i++) image[offset + i] = (uint8_t)(v >> (24 - 8 * i));
}

void MachineTest::put_words(uint32_t offset, const std::vector<uint16_t> &words)
{
    for (size_t i = 0; i < words.size(); i++) {
        image[offset + 2 * i] = (uint8_t)(words[i] >> 8);
        image[offset + 2 * i + 1] = (uint8_t)words[i];
    }
}

void MachineTest::insert()
{
    uint32_t size = (uint32_t)image.size();
    // The size is rounded up to whole 64 KB pages. The two extra words leave room for the closing
    // branch when the image fills its last page: 0x10000 bytes give 0x8000 + 2 words.
    rom.assign(((size + 0xFFFF) & ~0xFFFFu) / 2 + 2, 0);
    for (uint32_t i = 0; i + 1 < size; i += 2) rom[i / 2] = (uint16_t)(image[i] << 8 | image[i + 1]);
    rom[size / 2] = 0x6000;  // BRA.W to itself after the image
    rom[size / 2 + 1] = 0xFFFE;
    Lumo.rom = rom.data();
    Lumo.rom_size = size;

    // Save RAM as the header gives it, else 0x200000-0x203FFF.
    std::free(Lumo.sram.data);
    // The old block is freed just before its pointer is cleared, so insert can run again within a
    // test.
    std::memset(&Lumo.sram, 0, sizeof Lumo.sram);
    uint32_t start = 0x200000, end = 0x203FFF;
    uint8_t flags = SRAM_ENABLED;
    // 0x1BC is the end of the two header longs read below, so a smaller image keeps the default
    // range.
    if (size >= 0x1BC && image[0x1B0] == 'R' && image[0x1B1] == 'A') {
        auto l = [this](uint32_t o) {
            return (uint32_t)image[o] << 24 | image[o + 1] << 16 | image[o + 2] << 8 | image[o + 3];
        };
        // The range is widened to whole words: 0x200001 to 0x203FFE becomes 0x200000 to 0x203FFF.
        // An end below the start leaves the default range in place.
        uint32_t s = l(0x1B4) & 0xFFFFFE, e = (l(0x1B8) & 0xFFFFFE) | 1;
        if (image[0x1B3] & 0x40) flags |= SRAM_EEPROM;
        if (e >= s) start = s, end = e;
    }
    Lumo.sram.start = start;
    Lumo.sram.end = end;
    Lumo.sram.flags = flags;
    // The end address is inclusive, so the default range gives 0x4000 bytes.
    Lumo.sram.size = (flags & SRAM_EEPROM) ? 0x2000 : end + 1 - start;
    Lumo.sram.data = static_cast<uint8_t *>(std::calloc(1, Lumo.sram.size));
    LumoMemSetup();
    LumoPower();
}

int MachineTest::logged(const std::string &text) const
{
    int n = 0;
    for (const CapturedLog &line : LogCapture::lines) n += line.text.find(text) != std::string::npos;
    return n;
}
