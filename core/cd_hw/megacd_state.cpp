// The Mega CD's block of the core save state: the gate array, the graphics ASIC, the CD
// controller, drive and PCM blocks, PRG-RAM, word RAM, both CPUs' poll records and the
// sub 68000, then a boot cartridge's own block. Memories are stored as the program
// holds them: host-order 16-bit words, low byte first.
#include "megacd_state.h"

#include <cstring>

#include "base/state_io.h"
#include "cart_port.h"
#include "cd_controller.h"
#include "cd_drive.h"
#include "cpu_68000/cpu68k.h"
#include "gfx_asic.h"
#include "megacd_hw.h"
#include "megacd_maps.h"
#include "megacd_pcm.h"
#include "megacd_regs.h"

namespace {

// Offsets of the current form; in a 1.7.5 stream everything after the drive block lies
// 8 bytes earlier.
enum : uint32_t {
    AT_REGS = 0,
    AT_CYCLES = 512,
    AT_STOPWATCH = 516,
    AT_TIMER = 520,
    AT_IRQ = 524,
    AT_DMNA = 525,
    AT_GFX = 526,
    AT_CDC = AT_GFX + GFX_STATE_SIZE,               // 554
    AT_DRIVE = AT_CDC + CDC_STATE_SIZE,             // 19,323
    AT_PCM = AT_DRIVE + CDD_STATE_SIZE,             // 19,356
    AT_PRG = AT_PCM + PCM_STATE_SIZE,               // 85,028
    AT_WORD = AT_PRG + MEGACD_PRG_RAM_SIZE,         // 609,316
    AT_MAIN_POLL = AT_WORD + MEGACD_WORD_RAM_SIZE,  // 871,460
    AT_SUB_POLL = AT_MAIN_POLL + 12,
    AT_HINT = AT_SUB_POLL + 12,
    AT_SUB_REGS = AT_HINT + 2,  // D0-D7, A0-A7, PC
    AT_SUB_SR = AT_SUB_REGS + 68,
    AT_SUB_USP = AT_SUB_SR + 2,
    AT_SUB_SSP = AT_SUB_USP + 4,
    AT_SUB_CYCLES = AT_SUB_SSP + 4,
    AT_SUB_LEVEL = AT_SUB_CYCLES + 4,
    AT_SUB_STOP = AT_SUB_LEVEL + 4,
    BLOCK_SIZE = AT_SUB_STOP + 4,  // 871,576
    OLD_FORM_SHIFT = CDD_STATE_SIZE - CDD_STATE_SIZE_OLD,
};
static_assert(BLOCK_SIZE == 871576, "the Mega CD block's size");

bool old_form(const uint8_t *signature)
{
    return signature && signature[11] == '1' && signature[13] == '7' && signature[15] == '5';
}

uint32_t cartridge_block_size(void) { return megacd_hw.cd_area_bank ? mcd_cart_hooks.state_size() : 0; }

uint16_t *hint_word(void)
{
    uint16_t *vectors = cpu68k_main_state.memory_map[megacd_hw.cd_area_bank].base;
    return vectors ? &vectors[0x72 >> 1] : nullptr;
}

void poll_fields(StateIO &io, Cpu68kPoll &p)
{
    state_le32(io, p.pc);
    state_le32(io, p.cycle);
    state_le32(io, p.detected);
}

// Memories in the stored order: the file's 16-bit words low byte first are the host's
// words as they lie on this little-endian host, so the block is the memory's bytes.
void memory_words(StateIO &io, uint8_t *memory, uint32_t size) { state_bytes(io, memory, size); }

// A part's own block, saved and loaded by the part.
void part_block(StateIO &io, uint32_t size, uint32_t (*save)(uint8_t *), uint32_t (*load)(const uint8_t *, uint32_t))
{
    if (state_loading(io)) load(io.in + io.pos, size);
    else save(io.out + io.pos);
    io.pos += size;
}

bool mode_1m(void) { return (mcd_reg_low(MCD_REG_MEMORY) & MCD_MODE_1M) != 0; }

// The maps for the loaded modes, as the switching leaves them.
void rebuild_maps(void)
{
    const uint32_t memory = mcd_reg_low(MCD_REG_MEMORY);
    megacd_main_prg_window(memory >> 6);
    if ((mcd_reg_low(MCD_REG_RESET) & 3) == MCD_SRES) {
        megacd_main_bank_open_bus(2);
        megacd_main_bank_open_bus(3);
    } else {
        megacd_main_bank_direct(2, nullptr);
        megacd_main_bank_direct(3, nullptr);
    }
    if (memory & MCD_MODE_1M) mcd_maps_word_ram_1m(memory & MCD_RET);
    else if (memory & MCD_RET) mcd_maps_word_ram_2m_main();
    else mcd_maps_word_ram_2m_sub();
}

}  // namespace

uint32_t megacd_state_size(void) { return BLOCK_SIZE + cartridge_block_size(); }

uint32_t megacd_stream_state_size(const uint8_t *signature)
{
    return megacd_state_size() - (old_form(signature) ? OLD_FORM_SHIFT : 0);
}

namespace {

// The sub CPU's value the block holds. The undo copy of an instruction waiting for word
// RAM is not in the block: the instruction is stored undone, to run again after a load.
uint32_t sub_stored_register(int reg, uint32_t sr)
{
    const Cpu68kState &sub = cpu68k_sub_state;
    if (sub.stopped & CPU68K_ABORTED) {
        if (reg >= CPU68K_REG_D0 && reg <= CPU68K_REG_D7) return sub.saved_d[reg - CPU68K_REG_D0];
        if (reg >= CPU68K_REG_A0 && reg <= CPU68K_REG_A7) return sub.saved_a[reg - CPU68K_REG_A0];
        if (reg == CPU68K_REG_PC) return sub.prev_pc;
        if (reg == ((sr & 0x2000) ? CPU68K_REG_SSP : CPU68K_REG_USP)) return sub.saved_a[7];
    }
    return cpu68k_sub_read_register(reg);
}

// A sub CPU register goes through the CPU's own access; the status register comes
// before the stack pointers, as its S bit decides which of them is A7.
void sub_register(StateIO &io, int reg, bool word, uint32_t sr)
{
    state_register(io, reg, word, state_loading(io) ? 0 : sub_stored_register(reg, sr), cpu68k_sub_write_register);
}

// The block in stored order (old: the 1.7.5 form, with the shorter drive block). A
// load applies the parts and the CPU registers as the walk reaches them, and rebuilds
// the maps for the loaded modes before the CPUs' fields.
void megacd_state_fields(StateIO &io, bool old)
{
    MegaCdHardware &hw = megacd_hw;
    for (uint16_t &reg : hw.regs) state_le16(io, reg);
    state_le32(io, hw.cycles);
    state_le32(io, hw.stopwatch_base);
    state_le32(io, hw.timer_count);
    state_u8(io, hw.irq_pending);
    state_u8(io, hw.dmna_request);
    if (state_loading(io)) hw.dmna_request = hw.dmna_request ? 1 : 0;
    part_block(io, GFX_STATE_SIZE, gfx_save_state, gfx_load_state);
    part_block(io, CDC_STATE_SIZE, cdc_save_state, cdc_load_state);
    if (state_loading(io))
        io.pos += cd_drive_load_state(io.in + io.pos, old ? CDD_STATE_SIZE_OLD : CDD_STATE_SIZE, old);
    else io.pos += cd_drive_save_state(io.out + io.pos);
    part_block(io, PCM_STATE_SIZE, megacd_pcm_save_state, megacd_pcm_load_state);
    memory_words(io, hw.prg_ram, MEGACD_PRG_RAM_SIZE);
    if (mode_1m()) {
        memory_words(io, hw.word_ram_1m[0], MEGACD_WORD_RAM_1M_SIZE);
        memory_words(io, hw.word_ram_1m[1], MEGACD_WORD_RAM_1M_SIZE);
    } else {
        memory_words(io, hw.word_ram_2m, MEGACD_WORD_RAM_SIZE);
    }
    if (state_loading(io)) rebuild_maps();
    poll_fields(io, cpu68k_main_state.poll);
    poll_fields(io, cpu68k_sub_state.poll);
    uint16_t *hint = hint_word();
    uint16_t hint_value = hint ? *hint : 0xFFFF;
    state_le16(io, hint_value);
    if (state_loading(io) && hint) *hint = hint_value;
    Cpu68kState &sub = cpu68k_sub_state;
    const uint32_t sr = state_loading(io) ? 0 : cpu68k_sub_read_register(CPU68K_REG_SR);
    for (int i = 0; i < 16; i++) sub_register(io, CPU68K_REG_D0 + i, false, sr);
    sub_register(io, CPU68K_REG_PC, false, sr);
    sub_register(io, CPU68K_REG_SR, true, sr);
    sub_register(io, CPU68K_REG_USP, false, sr);
    sub_register(io, CPU68K_REG_SSP, false, sr);
    state_le32(io, sub.cycles);
    state_le32(io, sub.int_level);
    uint32_t stopped = sub.stopped & ~CPU68K_ABORTED;
    state_le32(io, stopped);
    if (state_loading(io)) {
        sub.int_level &= 0x700;
        sub.stopped = stopped;
    }
}

}  // namespace

uint32_t megacd_save_state(uint8_t *b)
{
    StateIO io = state_writer(b);
    megacd_state_fields(io, false);
    uint32_t n = io.pos;
    if (megacd_hw.cd_area_bank) n += mcd_cart_hooks.save_state(b + n);
    return n;
}

uint32_t megacd_load_state(const uint8_t *buffer, uint32_t length, const uint8_t *signature)
{
    const bool old = old_form(signature);
    const uint32_t size = megacd_stream_state_size(signature);
    // The whole block is checked before anything changes.
    if (!buffer || length < size || !cd_drive_state_fits(buffer + AT_DRIVE, length - AT_DRIVE, old)) return 0;
    StateIO io = state_reader(buffer);
    megacd_state_fields(io, old);
    uint32_t n = io.pos;
    if (megacd_hw.cd_area_bank) {
        const uint32_t used = mcd_cart_hooks.load_state(buffer + n, length - n);
        if (!used) return 0;
        n += used;
    }
    return n;
}
