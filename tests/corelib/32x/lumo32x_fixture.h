// The library's machine with the 32X adapter: a cartridge with a "SEGA 32X" header and the
// SH-2 copy fields, started as the 68000 starts it (ADEN and RES written).
#pragma once

#include "machine_fixture.h"

#include "lumo32x.h"
#include "lumo32x_map.h"

#include <cstddef>

// size bytes followed by a page that allows no access: a read past the end ends the test.
class Lumo32xGuardedBlock {
public:
    explicit Lumo32xGuardedBlock(size_t size);
    ~Lumo32xGuardedBlock();
    Lumo32xGuardedBlock(const Lumo32xGuardedBlock &) = delete;
    Lumo32xGuardedBlock &operator=(const Lumo32xGuardedBlock &) = delete;
    uint8_t *data() const { return base_ ? base_ + total_ - 0x10000 - size_ : nullptr; }

private:
    size_t size_, total_;
    uint8_t *base_ = nullptr;
};

class Lumo32xTest : public MachineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // An image of size bytes with the 32X header: SH-2 code copied from ROM src to SDRAM
    // dst, len bytes; entries and VBRs.
    void make_32x_image(uint32_t size, uint32_t src = 0x800, uint32_t dst = 0, uint32_t len = 0x40);
    // Inserts the image and starts the 32X through the adapter register (ADEN, RES).
    void start();
    // Both SH-2s stopped: the scheduler moves only their clocks.
    void hold_sh2s() { Lumo32x.regs[0] &= (uint16_t)~P32X_RES; }
    // A 64 KB image started, its SH-2s held.
    void start_held()
    {
        make_32x_image(0x10000);
        start();
        hold_sh2s();
    }

    // An assembled program's bytes (LUMO32X_PROGRAMS/name.bin) into the image at offset;
    // false when it cannot be read or does not fit.
    bool place(const char *name, uint32_t offset);
    // A whole assembled cartridge (LUMO32X_PROGRAMS/file) as the image; false when it
    // cannot be read.
    bool load_cartridge(const char *file);
    // The assembled SH-2 program at 0x800 of a 64 KB image (copied to SDRAM 0, 0x700
    // bytes), the 68000's code at 0x200 (by default: the 32X started, then an endless
    // loop), inserted and the frame loop prepared; false when the program cannot be read.
    bool boot_program(const char *sh2_program,
                      const std::vector<uint16_t> &m68k_code = {0x33FC, 0x0003, 0x00A1, 0x5100, 0x60FE});
    // Frames until comm register n holds value (at most limit frames); the frames run.
    static int frames_until(int comm, uint16_t value, int limit);
    // The DREQ test programs' stream in SDRAM from 0x1000: 1,024 words from 0x1234 up by
    // 0x1357, nothing after them. -1 when it is all there, else the first wrong word.
    static int dreq_stream_mismatch();

    static uint32_t sh2_read16(int cpu, uint32_t a);
    static uint32_t sh2_read32(int cpu, uint32_t a);
    static void sh2_write8(int cpu, uint32_t a, uint32_t v) { sh2s[cpu].write8_map[a >> 25](a, v, &sh2s[cpu]); }
    static void sh2_write16(int cpu, uint32_t a, uint32_t v) { sh2s[cpu].write16_map[a >> 25](a, v, &sh2s[cpu]); }
    static void sh2_write32(int cpu, uint32_t a, uint32_t v) { sh2s[cpu].write32_map[a >> 25](a, v, &sh2s[cpu]); }
};
