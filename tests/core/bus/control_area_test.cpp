// The $A1xxxx control area through both of its doors: the 68000's byte and word handlers
// and the Z80's bank window, swept over every address of every page, with the cartridge
// hardware that answers there fitted and bare.
#include <cstring>
#include <string>

#include "bus.h"
#include "bus_test_util.h"
#include "cartridge/md_cart.h"
#include "cartridge/svp.h"
#include "io_chip.h"

namespace control_area_test {

namespace {

enum Path { R8_68K, R16_68K, W8_68K, W16_68K, READ_Z80, WRITE_Z80, PATHS };
const char *const path_names[PATHS] = {"68000 byte read",  "68000 word read", "68000 byte write",
                                       "68000 word write", "Z80 window read", "Z80 window write"};

uint32_t time_write_address, time_write_data;
uint32_t time_read(uint32_t address) { return 0x6100 | (address & 0x7F); }
void time_write(uint32_t address, uint32_t data)
{
    time_write_address = address;
    time_write_data = data;
}

SvpRecord svp_fake;

// The open bus of the sweep: bit 0 of each byte clear, so that the bus-request bit and the
// boot ROM's status bit show.
const uint16_t OPEN_WORD = 0xA4C2;

// fitted: the boot ROM mapped, with the BIOS option, time registers that read back and an SVP;
// bare: none of them (the time-register write handler is always set by the cartridge).
void set_up(bool fitted)
{
    bus_test_machine(MODEL_MEGA_DRIVE);
    reinterpret_cast<uint16_t *>(work_ram)[(TEST_PC & 0xFFFF) >> 1] = OPEN_WORD;
    m68k_w16(0xA11200, 0x0100);  // the Z80 runs, its bus not taken
    z80_state.cycles = 30000;
    md_cart.hw.time_read = fitted ? time_read : nullptr;
    md_cart.hw.time_write = time_write;
    time_write_address = time_write_data = 0;
    std::memset(&svp_fake, 0, sizeof svp_fake);
    svp_fake.ssp.gr[SSP_XST] = 0x5A3C0000u;
    svp_fake.ssp.gr[SSP_PM0] = 0x00010000u;
    svp_fake.ssp.emu_status = SSP_WAIT_XST;
    svp_record = fitted ? &svp_fake : nullptr;
    core_config.bios = fitted ? 1 : 0;
    bios_state = fitted ? BIOS_MD_BOOT_ROM : 0;
    std::memset(boot_rom, 0xEE, sizeof boot_rom);
    boot_rom_select(0);  // the boot ROM's status bit reads 0
}

// What a write may change, restored after every access so that each one starts alike.
struct Snapshot {
    uint32_t cpu_stopped, cpu_cycles;
    Cpu68kMapEntry bank0, z80_area;  // the boot ROM switch, the bus request
    Z80State z80;
    uint8_t bus_state;
    uint8_t io[16];
    uint32_t xst, pm0, dsp_status;
    uint32_t time_address, time_data;

    void take(void)
    {
        cpu_stopped = cpu68k_main_state.stopped;
        cpu_cycles = cpu68k_main_state.cycles;
        bank0 = cpu68k_main_state.memory_map[0];
        z80_area = cpu68k_main_state.memory_map[0xA0];
        z80 = z80_state;
        bus_state = z80_bus_state;
        std::memcpy(io, io_registers, sizeof io);
        xst = svp_fake.ssp.gr[SSP_XST];
        pm0 = svp_fake.ssp.gr[SSP_PM0];
        dsp_status = svp_fake.ssp.emu_status;
        time_address = time_write_address;
        time_data = time_write_data;
    }
    bool differs(void) const
    {
        return cpu68k_main_state.memory_map[0].base != bank0.base || z80_bus_state != bus_state ||
               std::memcmp(io, io_registers, sizeof io) != 0 || xst != svp_fake.ssp.gr[SSP_XST] ||
               pm0 != svp_fake.ssp.gr[SSP_PM0] || dsp_status != svp_fake.ssp.emu_status ||
               time_address != time_write_address || time_data != time_write_data;
    }
    void restore(void) const
    {
        cpu68k_main_state.stopped = cpu_stopped;
        cpu68k_main_state.cycles = cpu_cycles;
        cpu68k_main_state.memory_map[0] = bank0;
        cpu68k_main_state.memory_map[0xA0] = z80_area;
        z80_state = z80;
        z80_bus_state = bus_state;
        std::memcpy(io_registers, io, sizeof io);
        svp_fake.ssp.gr[SSP_XST] = xst;
        svp_fake.ssp.gr[SSP_PM0] = pm0;
        svp_fake.ssp.emu_status = dsp_status;
        time_write_address = time_address;
        time_write_data = time_data;
    }
};

void fnv(uint32_t *hash, uint32_t value)
{
    for (int i = 0; i < 4; i++) {
        *hash ^= (value >> (8 * i)) & 0xFF;
        *hash *= 16777619u;
    }
}

bool locked_up(Path path) { return path >= READ_Z80 ? z80_state.cycles == 0xFFFFFFFFu : m68k_halted(); }

// A read: 'L' a lock-up that reads the open bus (the 68000) or 0xFF (the Z80), 'o' the open
// bus, 'F' 0xFF, 'v' any other value. The value goes into the hash.
char read_token(Path path, uint32_t address, uint32_t *hash)
{
    Snapshot before;
    before.take();
    uint32_t value = path == R8_68K    ? mem68k_read8_ctrl_io(address) & 0xFF
                     : path == R16_68K ? mem68k_read16_ctrl_io(address) & 0xFFFF
                                       : zbank_read_ctrl_io(address) & 0xFF;
    bool z80 = path == READ_Z80;
    uint32_t open = path == R16_68K ? OPEN_WORD : (address & 1) ? OPEN_WORD & 0xFF : OPEN_WORD >> 8;
    uint32_t ff = path == R16_68K ? 0xFFFF : 0xFF;
    char token;
    if (locked_up(path)) token = value == (z80 ? 0xFF : open) ? 'L' : '?';
    else token = !z80 && value == open ? 'o' : value == ff ? 'F' : 'v';
    fnv(hash, value);
    before.restore();
    return token;
}

// A write of bit 0 clear and of bit 0 set: 'L' a lock-up, 'e' when either changed the
// machine, '-' when neither did. What each left goes into the hash.
char write_token(Path path, uint32_t address, uint32_t *hash)
{
    bool changed = false, locked = false;
    for (uint32_t data : {0x0000u, 0x0101u}) {
        Snapshot before;
        before.take();
        if (path == W8_68K) mem68k_write8_ctrl_io(address, data & 0xFF);
        else if (path == W16_68K) mem68k_write16_ctrl_io(address, data);
        else zbank_write_ctrl_io(address, data & 0xFF);
        locked |= locked_up(path);
        changed |= before.differs();
        fnv(hash, z80_bus_state | io_registers[1] << 8 | io_registers[7] << 16 | io_registers[4] << 24);
        fnv(hash, time_write_address ^ time_write_data << 24);
        fnv(hash, svp_fake.ssp.gr[SSP_XST] ^ svp_fake.ssp.gr[SSP_PM0] ^ svp_fake.ssp.emu_status);
        fnv(hash, cpu68k_main_state.memory_map[0].base == reinterpret_cast<uint16_t *>(boot_rom));
        before.restore();
    }
    return locked ? 'L' : changed ? 'e' : '-';
}

char access(Path path, uint32_t address, uint32_t *hash)
{
    bool read = path == R8_68K || path == R16_68K || path == READ_Z80;
    return read ? read_token(path, address, hash) : write_token(path, address, hash);
}

// A page's accesses as runs: "vv*16 oo*112" is sixteen even/odd byte pairs that read a
// value, then 112 pairs of open bus; word paths go by even addresses, one token each.
std::string page_runs(Path path, uint32_t page, uint32_t *hash)
{
    bool word = path == R16_68K || path == W16_68K;
    std::string out, last;
    int count = 0;
    for (uint32_t offset = 0; offset < 0x100; offset += 2) {
        uint32_t address = 0xA10000 | page << 8 | offset;
        std::string unit(1, access(path, address, hash));
        if (!word) unit += access(path, address | 1, hash);
        if (unit == last) {
            count++;
            continue;
        }
        if (count) out += (out.empty() ? "" : " ") + last + "*" + std::to_string(count);
        last = unit;
        count = 1;
    }
    return out + (out.empty() ? "" : " ") + last + "*" + std::to_string(count);
}

enum Fit { BOTH, FITTED, BARE };

struct PageRow {
    uint32_t page;
    Fit fit;
    const char *runs[PATHS];
};

const char *const all_lock[PATHS] = {"LL*128", "L*128", "LL*128", "L*128", "LL*128", "LL*128"};

// By path: 68000 byte read, word read, byte write, word write, Z80 read, Z80 write. Pages
// not listed lock both CPUs up. On $A100 the serial transmit registers (7, 10) read 0xFF,
// and writes change the data, control and transmit registers.
const PageRow rows[] = {
    {0x00,
     BOTH,
     {"vv*7 FF*1 vv*2 FF*1 vv*5 oo*112", "v*7 F*1 v*2 F*1 v*5 o*112", "--*1 -e*7 --*2 -e*1 --*2 -e*1 --*114",
      "-*1 e*7 -*2 e*1 -*2 e*1 -*114", "vv*7 FF*1 vv*2 FF*1 vv*5 FF*112", "--*1 -e*7 --*2 -e*1 --*2 -e*1 --*114"}},
    {0x10, BOTH, {"oo*128", "o*128", "--*128", "-*128", "FF*128", "--*128"}},
    {0x11, BOTH, {"vo*128", "v*128", "e-*128", "e*128", "FF*128", "e-*128"}},
    {0x12, BOTH, {"oo*128", "o*128", "e-*128", "e*128", "FF*128", "e-*128"}},
    {0x13, BOTH, {"oo*128", "o*128", "--*128", "-*128", "LL*128", "LL*128"}},
    {0x20, BOTH, {"oo*128", "o*128", "--*128", "-*128", "FF*128", "--*128"}},
    {0x30, FITTED, {"vv*128", "v*128", "ee*128", "e*128", "vv*128", "ee*128"}},
    {0x30, BARE, {"oo*128", "o*128", "ee*128", "e*128", "FF*128", "ee*128"}},
    {0x40, BOTH, {"oo*128", "o*128", "--*128", "-*128", "FF*128", "--*128"}},
    {0x41, FITTED, {"ov*128", "o*128", "-e*128", "-*128", "Fv*128", "-e*128"}},
    {0x41, BARE, {"oo*128", "o*128", "--*128", "-*128", "FF*128", "--*128"}},
    {0x44, BOTH, {"oo*128", "o*128", "--*128", "-*128", "FF*128", "--*128"}},
    {0x50, FITTED, {"vv*3 oo*125", "v*3 o*125", "--*128", "e*2 -*126", "FF*128", "--*128"}},
    {0x50, BARE, {"oo*128", "o*128", "--*128", "-*128", "FF*128", "--*128"}},
};

const PageRow *row_for(uint32_t page, bool fitted)
{
    for (const PageRow &r : rows)
        if (r.page == page && (r.fit == BOTH || (r.fit == FITTED) == fitted)) return &r;
    return nullptr;
}

}  // namespace

TEST(ControlArea, EveryPageAnswersBothCpusAsDecoded)
{
    uint32_t hash = 2166136261u;
    for (int fitted = 1; fitted >= 0; fitted--) {
        for (int path = 0; path < PATHS; path++) {
            set_up(fitted != 0);
            for (uint32_t page = 0; page < 0x100; page++) {
                SCOPED_TRACE(std::string(path_names[path]) + (fitted ? ", fitted" : ", bare") + ", page $A1" +
                             "0123456789ABCDEF"[page >> 4] + "0123456789ABCDEF"[page & 15]);
                const PageRow *row = row_for(page, fitted != 0);
                EXPECT_EQ(page_runs((Path)path, page, &hash), row ? row->runs[path] : all_lock[path]);
            }
        }
    }
    // The values read and the changes written, over the whole sweep, as the decode has
    // always answered them.
    EXPECT_EQ(hash, 1841579753u);
}

}  // namespace control_area_test
