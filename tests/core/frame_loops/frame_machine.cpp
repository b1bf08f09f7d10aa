#include "frame_machine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "config.h"
#include "frame_loops.h"
#include "input_devices.h"
#include "machine.h"
#include "rom_loader.h"
#include "test_machine.h"

namespace {

std::vector<uint16_t> bitmap(720 * 576);

}  // namespace

std::vector<uint8_t> frame_md_rom(const std::vector<uint16_t> &vdp_words)
{
    std::vector<uint8_t> rom(0x800, 0);
    rom_put_md_header(rom, "SEGA MEGA DRIVE ");
    rom_put32(rom, 28 * 4, 0x320);  // level 4: line interrupt
    rom_put_words(rom, 0x200,
                  {
                      0x46FC, 0x2700,                  // move.w #$2700,sr
                      0x33FC, 0x0100, 0x00A1, 0x1100,  // move.w #$100,$A11100  (bus request)
                      0x33FC, 0x0100, 0x00A1, 0x1200,  // move.w #$100,$A11200  (reset released)
                      0x43F8, 0x0500,                  // lea $500,a1
                      0x45F9, 0x00A0, 0x0000,          // lea $A00000,a2
                      0x323C, 0x004F,                  // move.w #$4F,d1
                      0x14D9,                          // zcopy: move.b (a1)+,(a2)+
                      0x51C9, 0xFFFC,                  // dbra d1,zcopy
                      0x33FC, 0x0000, 0x00A1, 0x1100,  // move.w #0,$A11100  (the Z80 runs)
                      0x41F9, 0x00C0, 0x0004,          // lea $C00004,a0
                      0x43F8, 0x0400,                  // lea $400,a1
                      0x3019,                          // regs: move.w (a1)+,d0
                      0x6704,                          // beq.s done
                      0x3080,                          // move.w d0,(a0)
                      0x60F8,                          // bra.s regs
                      0x46FC, 0x2000,                  // done: move.w #$2000,sr
                      0x60FE,                          // idle: bra.s idle
                  });
    rom_put_words(rom, 0x300, {0x52B9, 0x00FF, 0x0000, 0x4E73});  // addq.l #1,$FF0000; rte
    rom_put_words(rom, 0x320, {0x52B9, 0x00FF, 0x0004, 0x4E73});  // addq.l #1,$FF0004; rte
    rom_put_words(rom, 0x340, {0x4E73});                          // rte
    std::vector<uint16_t> table = vdp_words;
    table.push_back(0);
    rom_put_words(rom, 0x400, table);
    // Z80: di; ld sp,$2000; im 1; ei; idle: halt; jr idle
    rom_put_bytes(rom, 0x500, {0xF3, 0x31, 0x00, 0x20, 0xED, 0x56, 0xFB, 0x76, 0x18, 0xFD});
    // $38: push af; ld a,($1F00); inc a; ld ($1F00),a; pop af; ei; reti
    rom_put_bytes(rom, 0x538, {0xF5, 0x3A, 0x00, 0x1F, 0x3C, 0x32, 0x00, 0x1F, 0xF1, 0xFB, 0xED, 0x4D});
    return rom;
}

std::vector<uint8_t> frame_sms_rom(const std::vector<uint8_t> &vdp_pairs)
{
    std::vector<uint8_t> rom(0x8000, 0);
    // di; im 1; ld sp,$DFF0; ld hl,$C100; ld ($C030),hl; ld hl,$0080; ld b,n; ld c,$BF;
    // otir; ei; idle: halt; jr idle
    rom_put_bytes(rom, 0x00,
                  {0xF3,
                   0xED,
                   0x56,
                   0x31,
                   0xF0,
                   0xDF,
                   0x21,
                   0x00,
                   0xC1,
                   0x22,
                   0x30,
                   0xC0,
                   0x21,
                   0x80,
                   0x00,
                   0x06,
                   (uint8_t)vdp_pairs.size(),
                   0x0E,
                   0xBF,
                   0xED,
                   0xB3,
                   0xFB,
                   0x76,
                   0x18,
                   0xFD});
    // $38: push af; push hl; in a,($BF); bit 7,a; jr nz,frame
    //      in a,($7E); ld hl,($C030); ld (hl),a; inc l; ld ($C030),hl; ld hl,$C021; inc (hl); jr out
    // frame: ld hl,$C020; inc (hl)
    // out: pop hl; pop af; ei; reti
    rom_put_bytes(rom, 0x38,
                  {0xF5, 0xE5, 0xDB, 0xBF, 0xCB, 0x7F, 0x20, 0x10, 0xDB, 0x7E, 0x2A, 0x30, 0xC0, 0x77, 0x2C, 0x22, 0x30,
                   0xC0, 0x21, 0x21, 0xC0, 0x34, 0x18, 0x04, 0x21, 0x20, 0xC0, 0x34, 0xE1, 0xF1, 0xFB, 0xED, 0x4D});
    // $66: push hl; ld hl,$C022; inc (hl); pop hl; retn
    rom_put_bytes(rom, 0x66, {0xE5, 0x21, 0x22, 0xC0, 0x34, 0xE1, 0xED, 0x45});
    rom_put_bytes(rom, 0x80, vdp_pairs);
    // $A0: di; idle: halt; jr idle
    rom_put_bytes(rom, 0xA0, {0xF3, 0x76, 0x18, 0xFD});
    std::memcpy(rom.data() + 0x7FF0, "TMR SEGA", 8);
    return rom;
}

bool frame_machine_load(const std::vector<uint8_t> &image, const char *ext, const FrameMachineOptions &options)
{
    // One file per test: the tests may run in parallel processes.
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = t ? std::string(t->test_suite_name()) + "_" + t->name() : "frame_game";
    for (char &ch : name)
        if (!isalnum((unsigned char)ch)) ch = '_';
    std::string path = ::testing::TempDir() + name + ext;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);

    test_machine_prepare(bitmap.data());
    core_config.region = options.region;
    core_config.overscan = options.overscan;
    int loaded = rom_load_game(path.c_str());
    std::remove(path.c_str());
    if (!loaded) return false;
    core_init();
    core_reset();
    return true;
}

void frame_machine_run(int skip) { test_machine_run_frame(skip); }

uint32_t frame_md_long(uint32_t address)
{
    // Work RAM holds host-order words.
    const uint16_t *w = reinterpret_cast<const uint16_t *>(work_ram + (address & 0xFFFE));
    return ((uint32_t)w[0] << 16) | w[1];
}

uint8_t frame_sms_byte(uint32_t address) { return work_ram[address & 0x1FFF]; }

void frame_bitmap_fill(uint16_t value)
{
    for (uint16_t &p : bitmap) p = value;
}

std::vector<int> frame_bitmap_written_rows(void)
{
    std::vector<int> rows;
    for (int y = 0; y < 576; y++) {
        for (int x = 0; x < 720; x++) {
            if (bitmap[(size_t)y * 720 + x] != FRAME_UNWRITTEN) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}
