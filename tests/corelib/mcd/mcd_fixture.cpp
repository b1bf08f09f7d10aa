/*
 * Brings up a Mega-CD core for the tests and builds a three-track disc from two temporary files.
 * The core is started first, from a given BIOS image, and the disc table is then filled by hand in
 * the drive's global state. Tests steer that state either through the sub CPU's command registers
 * or by setting the position directly. On the way down the core closes the disc before the files
 * are deleted.
 */
#include "mcd_fixture.h"

#include <cstdio>
#include <cstring>

#include "media.h"

std::vector<uint16_t> McdTest::default_bios()
{
    std::vector<uint16_t> w(0x200, 0);
    w[0] = 0x00FF, w[1] = 0xFE00;  // SSP
    w[2] = 0x0000, w[3] = 0x0200;  // PC
    w[0x100] = 0x60FE;             // bra *
    return w;
}

std::vector<uint16_t> McdTest::load_words(const char *path)
{
    std::vector<uint16_t> w;
    FILE *f = std::fopen(path, "rb");
    if (!f) return w;
    int hi;
    while ((hi = std::fgetc(f)) != EOF) {
        int lo = std::fgetc(f);
        // An odd last byte becomes the high half of a word whose low half is 0.
        w.push_back((uint16_t)(hi << 8 | (lo == EOF ? 0 : lo)));
    }
    std::fclose(f);
    return w;
}

void McdTest::start(const std::vector<uint16_t> &bios)
{
    std::memset(&LumoIn, 0, sizeof LumoIn);
    LumoIn.option_word = OPT_DEFAULT & ~OPT_32X;
    LumoIn.region_order = 0x184;
    LumoIn.hardware = HW_MCD;
    LumoInit();
    ASSERT_EQ(LumoCreateMCD(bios.data(), (uint32_t)(bios.size() * 2)), 0);
    LumoMemSetupCD();
    LumoLoopPrepare();
    LumoPower();
    lmcd_prepare_frame();
    // Messages logged during the start are dropped, so a test sees just its own.
    LogCapture::lines.clear();
}

void McdTest::TearDown()
{
    LumoExit();
    LumoIn.hardware = 0;
}

void McdTest::put_prg(uint32_t a, const std::vector<uint16_t> &words)
{
    for (size_t i = 0; i < words.size(); i++) Lumo_mcd->prg_ram[a / 2 + i] = words[i];
}

void McdTest::release_sub(void) { LumoWrite8_mcd_io(0xA12001, 1); }

void McdDiscTest::SetUp()
{
    McdTest::SetUp();
    const std::string dir = ::testing::TempDir();
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string safe;
    // Parameterized test names contain a slash, which would otherwise be taken as a directory.
    for (char ch : name) safe += (ch == '/' ? '_' : ch);
    data_path = dir + "mcd_disc_" + safe + ".iso";
    audio_path = dir + "mcd_disc_" + safe + ".bin";
    std::vector<uint8_t> data(1000 * 2048);
    // A sector's bytes all hold the low byte of its number, so one byte tells which sector was
    // read.
    for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i / 2048);
    FILE *f = std::fopen(data_path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    f = std::fopen(audio_path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, 2352 * 16, f);  // enough to play from; the rest reads short
    std::fclose(f);

    std::memset(&cdd.toc, 0, sizeof cdd.toc);
    CdTocTrack *t = cdd.toc.tracks;
    t[0] = CdTocTrack{CT_ISO, nullptr, lm_open(data_path.c_str()), 0, 0, 1000, 0, 0};
    t[1] = CdTocTrack{CT_AUDIO_BIN, nullptr, lm_open(audio_path.c_str()), 0, 1000, 2000, 0, 0};
    // Track 3 has no handle, just an offset of 1000 sectors into track 2's file.
    t[2] = CdTocTrack{CT_AUDIO_BIN, nullptr, nullptr, 1000, 2000, 3000, 0, 0};
    t[3] = CdTocTrack{0, nullptr, nullptr, 0, 3000, 3000, 0, 0};
    ASSERT_NE(t[0].handle, nullptr);
    ASSERT_NE(t[1].handle, nullptr);
    cdd.toc.end = 3000;
    cdd.toc.last = 3;
    cdd.loaded = 1;
    cdd.sector_size = 2048;
}

void McdDiscTest::TearDown()
{
    McdTest::TearDown();  // closes the disc
    std::remove(data_path.c_str());
    std::remove(audio_path.c_str());
}

void McdDiscTest::command(const std::vector<uint8_t> &bytes)
{
    for (size_t i = 0; i < bytes.size() && i < 9; i++) Lumo_mcd->s68k_regs[0x42 + i] = bytes[i];
    // The command bytes fill $FF8042 to $FF804A; writing $FF804B after them makes the drive act.
    s68k_write8(0xFF804B, 0);
}

void McdDiscTest::at(int index, int32_t lba, uint8_t status)
{
    cdd.index = index;
    cdd.lba = lba;
    cdd.status = status;
    cdd.latency = 0;
}
