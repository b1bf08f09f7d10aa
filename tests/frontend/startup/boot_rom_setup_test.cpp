// The boot ROM image at start-up.
#include "frontend/startup/boot_rom_setup.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

// Byte i holds (i * 7 + 3) mod 256, so the image starts 3, 10, 17 and neighbouring bytes differ,
// which makes a swapped pair visible. The ten letters go in without their terminator and need a
// size of at least 0x12A.
static std::vector<uint8_t> genesis_image(size_t size)
{
    std::vector<uint8_t> img(size);
    for (size_t i = 0; i < size; i++) img[i] = (uint8_t)(i * 7 + 3);
    std::memcpy(&img[0x120], "GENESIS OS", 10);
    return img;
}

TEST(BootRom, ExactImageIsSwappedAndMirrored32Times)
{
    std::vector<uint8_t> rom(BOOT_ROM_BUFFER_BYTES, 0);
    // A start value that is neither 0 nor 0x80 shows the flag is replaced outright: OR-ing 0x80
    // into 0x21 would leave 0xA1.
    uint8_t bios = 0x21;
    std::vector<uint8_t> img = genesis_image(BOOT_ROM_IMAGE_BYTES);
    ASSERT_EQ(boot_rom_fill(rom.data(), &bios, img.data(), img.size()), BOOT_ROM_ACCEPTED);
    EXPECT_EQ(bios, 0x80);
    // Index i ^ 1 flips the lowest bit, so rom[0] must equal img[1] and rom[1] must equal img[0],
    // in each of the 32 copies.
    for (size_t copy = 0; copy < 32; copy++)
        for (size_t i = 0; i < BOOT_ROM_IMAGE_BYTES; i++)
            ASSERT_EQ(rom[copy * BOOT_ROM_IMAGE_BYTES + i], img[i ^ 1]) << copy << " " << i;
}

TEST(BootRom, RefusedImages)
{
    std::vector<uint8_t> rom(BOOT_ROM_BUFFER_BYTES, 0);
    uint8_t bios = 0x80;
    std::vector<uint8_t> img = genesis_image(BOOT_ROM_IMAGE_BYTES);

    // Short: 0xFF throughout, not loaded.
    EXPECT_EQ(boot_rom_fill(rom.data(), &bios, img.data(), 2047), BOOT_ROM_SHORT);
    EXPECT_EQ(bios, 0);
    // The buffer started as zeros, so the refusal itself must have filled it to the end.
    for (uint8_t b : rom) ASSERT_EQ(b, 0xFF);

    // Missing.
    bios = 0x80;
    EXPECT_EQ(boot_rom_fill(rom.data(), &bios, nullptr, 0), BOOT_ROM_MISSING);
    EXPECT_EQ(bios, 0);
    EXPECT_EQ(rom[0], 0xFF);

    // No "GENESIS OS": the bytes read stay unswapped, the rest 0xFF, not loaded.
    std::memcpy(&img[0x120], "GENESIS XX", 10);
    bios = 0x80;
    EXPECT_EQ(boot_rom_fill(rom.data(), &bios, img.data(), img.size()), BOOT_ROM_NOT_GENESIS);
    EXPECT_EQ(bios, 0);
    EXPECT_EQ(0, std::memcmp(rom.data(), img.data(), BOOT_ROM_IMAGE_BYTES));
    EXPECT_EQ(rom[BOOT_ROM_IMAGE_BYTES], 0xFF);

    // A longer file counts only its first 2 KB.
    std::vector<uint8_t> big = genesis_image(8192);
    EXPECT_EQ(boot_rom_fill(rom.data(), &bios, big.data(), big.size()), BOOT_ROM_ACCEPTED);
    // This is the second byte of the second copy; swapped, it comes from image byte 0, which is 3.
    EXPECT_EQ(rom[BOOT_ROM_IMAGE_BYTES + 1], big[0]);
}
