// A Mega CD with no disc, started as the library starts one: the block made with a boot
// ROM, the maps built, the machine powered. The default boot ROM's main CPU loops at 0x200.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fm68k.h"
#include "lumo.h"
#include "mcd.h"
#include "cdda.h"
#include "mcd_cd.h"
#include "memmap.h"
#include "platform_log_capture.h"

class McdTest : public ::testing::Test {
protected:
    LogCapture log;

    void SetUp() override { start(default_bios()); }
    void TearDown() override;

    // A boot ROM (host words) whose main CPU loops at 0x200.
    static std::vector<uint16_t> default_bios();
    // The file of an assembled program as host words.
    static std::vector<uint16_t> load_words(const char *path);
    void start(const std::vector<uint16_t> &bios);

    // The two CPUs' presents, set between slices.
    static void main_at(uint32_t t)
    {
        Lumo.m68k_cycles = t;
        LumoCpuFM68k.cycles_left = 0;
    }
    static void sub_at(uint32_t t)
    {
        SekCycleCntS68k = SekCycleAimS68k = t;
        LumoCpuFS68k.cycles_left = 0;
    }
    // Program words put at a program-RAM address, and the sub CPU released to run them.
    static void put_prg(uint32_t a, const std::vector<uint16_t> &words);
    static void release_sub(void);
    static uint8_t *regs(void) { return Lumo_mcd->s68k_regs; }
    static McdMisc &misc(void) { return Lumo_mcd->m; }
};

// A three-track disc built straight into the drive's table: track 1 data (2,048-byte
// sectors 0-999, sector k of the file filled with k's low byte), tracks 2 and 3 audio in one
// raw file (sectors 1,000-1,999 and 2,000-2,999), the lead-out at 3,000.
class McdDiscTest : public McdTest {
protected:
    std::string data_path, audio_path;
    void SetUp() override;
    void TearDown() override;
    static void *data_handle(void) { return cdd.toc.tracks[0].handle; }
    static void *audio_handle(void) { return cdd.toc.tracks[1].handle; }
    // The command in $FF8042-$FF804A, run by a sub-CPU write of $FF804B.
    static void command(const std::vector<uint8_t> &bytes);
    // Sets the read position: track index, sector, status.
    static void at(int index, int32_t lba, uint8_t status);
    static uint8_t *report(void) { return Lumo_mcd->s68k_regs + 0x38; }
};
