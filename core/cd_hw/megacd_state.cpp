// The Mega CD's block of the core save state: the gate array, the graphics ASIC, the CD
// controller, drive and PCM blocks, PRG-RAM, word RAM, both CPUs' poll records and the
// sub 68000, then a boot cartridge's own block. Memories are stored as the program
// holds them: host-order 16-bit words, low byte first.
#include "megacd_state.h"

#include <cstring>

#include "byte_order.h"
#include "cartridge/md_cart.h"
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
    AT_CDC = AT_GFX + GFX_STATE_SIZE,   // 554
    AT_DRIVE = AT_CDC + CDC_STATE_SIZE,  // 19,323
    AT_PCM = AT_DRIVE + CDD_STATE_SIZE,  // 19,356
    AT_PRG = AT_PCM + PCM_STATE_SIZE,    // 85,028
    AT_WORD = AT_PRG + MEGACD_PRG_RAM_SIZE,   // 609,316
    AT_MAIN_POLL = AT_WORD + MEGACD_WORD_RAM_SIZE,  // 871,460
    AT_SUB_POLL = AT_MAIN_POLL + 12,
    AT_HINT = AT_SUB_POLL + 12,
    AT_SUB_REGS = AT_HINT + 2,           // D0-D7, A0-A7, PC
    AT_SUB_SR = AT_SUB_REGS + 68,
    AT_SUB_USP = AT_SUB_SR + 2,
    AT_SUB_SSP = AT_SUB_USP + 4,
    AT_SUB_CYCLES = AT_SUB_SSP + 4,
    AT_SUB_LEVEL = AT_SUB_CYCLES + 4,
    AT_SUB_STOP = AT_SUB_LEVEL + 4,
    BLOCK_SIZE = AT_SUB_STOP + 4,        // 871,576
    OLD_FORM_SHIFT = CDD_STATE_SIZE - CDD_STATE_SIZE_OLD,
};
static_assert(BLOCK_SIZE == 871576, "the Mega CD block's size");

bool old_form(const uint8_t* signature) {
    return signature && signature[11] == '1' && signature[13] == '7' && signature[15] == '5';
}

uint32_t cartridge_block_size(void) { return megacd_hw.cd_area_bank ? mdcart_state_size() : 0; }

uint16_t* hint_word(void) {
    uint16_t* vectors = cpu68k_main_state.memory_map[megacd_hw.cd_area_bank].base;
    return vectors ? &vectors[0x72 >> 1] : nullptr;
}

void save_poll(uint8_t* b, const Cpu68kPoll& p) {
    put_le32(b, p.pc);
    put_le32(b + 4, p.cycle);
    put_le32(b + 8, p.detected);
}
Cpu68kPoll load_poll(const uint8_t* b) {
    Cpu68kPoll p{};
    p.pc = get_le32(b);
    p.cycle = get_le32(b + 4);
    p.detected = get_le32(b + 8);
    return p;
}

// Memories in the stored order: the file's 16-bit words low byte first are the host's
// words as they lie on this little-endian host.
void put_words(uint8_t* out, const uint8_t* memory, uint32_t size) {
    const uint16_t* w = reinterpret_cast<const uint16_t*>(memory);
    for (uint32_t i = 0; i < size / 2; i++)
        put_le16(out + 2 * i, w[i]);
}
void get_words(uint8_t* memory, const uint8_t* in, uint32_t size) {
    uint16_t* w = reinterpret_cast<uint16_t*>(memory);
    for (uint32_t i = 0; i < size / 2; i++)
        w[i] = get_le16(in + 2 * i);
}

bool mode_1m(void) { return (mcd_reg_low(MCD_REG_MEMORY) & MCD_MODE_1M) != 0; }

// The maps for the loaded modes, as the switching leaves them.
void rebuild_maps(void) {
    const uint32_t memory = mcd_reg_low(MCD_REG_MEMORY);
    megacd_main_prg_window(memory >> 6);
    if ((mcd_reg_low(MCD_REG_RESET) & 3) == MCD_SRES) {
        megacd_main_bank_open_bus(2);
        megacd_main_bank_open_bus(3);
    } else {
        megacd_main_bank_direct(2, nullptr);
        megacd_main_bank_direct(3, nullptr);
    }
    if (memory & MCD_MODE_1M)
        mcd_maps_word_ram_1m(memory & MCD_RET);
    else if (memory & MCD_RET)
        mcd_maps_word_ram_2m_main();
    else
        mcd_maps_word_ram_2m_sub();
}

}  // namespace

uint32_t megacd_state_size(void) { return BLOCK_SIZE + cartridge_block_size(); }

uint32_t megacd_stream_state_size(const uint8_t* signature) {
    return megacd_state_size() - (old_form(signature) ? OLD_FORM_SHIFT : 0);
}

uint32_t megacd_save_state(uint8_t* b) {
    const MegaCdHardware& hw = megacd_hw;
    for (uint32_t i = 0; i < 256; i++)
        put_le16(b + AT_REGS + 2 * i, hw.regs[i]);
    put_le32(b + AT_CYCLES, (uint32_t)hw.cycles);
    put_le32(b + AT_STOPWATCH, (uint32_t)hw.stopwatch_base);
    put_le32(b + AT_TIMER, (uint32_t)hw.timer_count);
    b[AT_IRQ] = hw.irq_pending;
    b[AT_DMNA] = hw.dmna_request;
    gfx_save_state(b + AT_GFX);
    cdc_save_state(b + AT_CDC);
    cd_drive_save_state(b + AT_DRIVE);
    megacd_pcm_save_state(b + AT_PCM);
    put_words(b + AT_PRG, hw.prg_ram, MEGACD_PRG_RAM_SIZE);
    if (mode_1m()) {
        put_words(b + AT_WORD, hw.word_ram_1m[0], MEGACD_WORD_RAM_1M_SIZE);
        put_words(b + AT_WORD + MEGACD_WORD_RAM_1M_SIZE, hw.word_ram_1m[1], MEGACD_WORD_RAM_1M_SIZE);
    } else {
        put_words(b + AT_WORD, hw.word_ram_2m, MEGACD_WORD_RAM_SIZE);
    }
    save_poll(b + AT_MAIN_POLL, cpu68k_main_state.poll);
    save_poll(b + AT_SUB_POLL, cpu68k_sub_state.poll);
    const uint16_t* hint = hint_word();
    put_le16(b + AT_HINT, hint ? *hint : 0xFFFF);
    const Cpu68kState& sub = cpu68k_sub_state;
    for (int i = 0; i < 16; i++)
        put_le32(b + AT_SUB_REGS + 4 * i, cpu68k_sub_read_register(CPU68K_REG_D0 + i));
    put_le32(b + AT_SUB_REGS + 64, cpu68k_sub_read_register(CPU68K_REG_PC));
    const uint32_t sr = cpu68k_sub_read_register(CPU68K_REG_SR);
    put_le16(b + AT_SUB_SR, sr);
    put_le32(b + AT_SUB_USP, cpu68k_sub_read_register(CPU68K_REG_USP));
    put_le32(b + AT_SUB_SSP, cpu68k_sub_read_register(CPU68K_REG_SSP));
    put_le32(b + AT_SUB_CYCLES, sub.cycles);
    put_le32(b + AT_SUB_LEVEL, sub.int_level);
    put_le32(b + AT_SUB_STOP, sub.stopped);
    if (sub.stopped & CPU68K_ABORTED) {
        // The undo copy of an instruction waiting for word RAM is not in the block: it is
        // stored undone, to run again after a load.
        for (int i = 0; i < 8; i++) {
            put_le32(b + AT_SUB_REGS + 4 * i, sub.saved_d[i]);
            put_le32(b + AT_SUB_REGS + 32 + 4 * i, sub.saved_a[i]);
        }
        put_le32(b + AT_SUB_REGS + 64, sub.prev_pc);
        put_le32(b + ((sr & 0x2000) ? AT_SUB_SSP : AT_SUB_USP), sub.saved_a[7]);
        put_le32(b + AT_SUB_STOP, sub.stopped & ~CPU68K_ABORTED);
    }
    uint32_t n = BLOCK_SIZE;
    if (hw.cd_area_bank)
        n += mdcart_save_state(b + n);
    return n;
}

uint32_t megacd_load_state(const uint8_t* buffer, uint32_t length, const uint8_t* signature) {
    MegaCdHardware& hw = megacd_hw;
    const bool old = old_form(signature);
    const uint32_t size = megacd_stream_state_size(signature);
    // The whole block is checked before anything changes.
    if (!buffer || length < size || !cd_drive_state_fits(buffer + AT_DRIVE))
        return 0;
    const uint32_t shift = old ? OLD_FORM_SHIFT : 0;
    const uint8_t* b = buffer;
    const uint8_t* later = buffer - shift;  // the fields after the drive block

    for (uint32_t i = 0; i < 256; i++)
        hw.regs[i] = get_le16(b + AT_REGS + 2 * i);
    hw.cycles = (int32_t)get_le32(b + AT_CYCLES);
    hw.stopwatch_base = (int32_t)get_le32(b + AT_STOPWATCH);
    hw.timer_count = (int32_t)get_le32(b + AT_TIMER);
    hw.irq_pending = b[AT_IRQ];
    hw.dmna_request = b[AT_DMNA] ? 1 : 0;
    gfx_load_state(b + AT_GFX);
    cdc_load_state(b + AT_CDC);
    cd_drive_load_state(b + AT_DRIVE, old);
    megacd_pcm_load_state(later + AT_PCM);
    get_words(hw.prg_ram, later + AT_PRG, MEGACD_PRG_RAM_SIZE);
    if (mode_1m()) {
        get_words(hw.word_ram_1m[0], later + AT_WORD, MEGACD_WORD_RAM_1M_SIZE);
        get_words(hw.word_ram_1m[1], later + AT_WORD + MEGACD_WORD_RAM_1M_SIZE, MEGACD_WORD_RAM_1M_SIZE);
    } else {
        get_words(hw.word_ram_2m, later + AT_WORD, MEGACD_WORD_RAM_SIZE);
    }
    rebuild_maps();
    cpu68k_main_state.poll = load_poll(later + AT_MAIN_POLL);
    cpu68k_sub_state.poll = load_poll(later + AT_SUB_POLL);
    if (uint16_t* hint = hint_word())
        *hint = get_le16(later + AT_HINT);
    for (int i = 0; i < 16; i++)
        cpu68k_sub_write_register(CPU68K_REG_D0 + i, get_le32(later + AT_SUB_REGS + 4 * i));
    cpu68k_sub_write_register(CPU68K_REG_PC, get_le32(later + AT_SUB_REGS + 64));
    cpu68k_sub_write_register(CPU68K_REG_SR, get_le16(later + AT_SUB_SR));
    cpu68k_sub_write_register(CPU68K_REG_USP, get_le32(later + AT_SUB_USP));
    cpu68k_sub_write_register(CPU68K_REG_SSP, get_le32(later + AT_SUB_SSP));
    cpu68k_sub_state.cycles = get_le32(later + AT_SUB_CYCLES);
    cpu68k_sub_state.int_level = get_le32(later + AT_SUB_LEVEL) & 0x700;
    cpu68k_sub_state.stopped = get_le32(later + AT_SUB_STOP) & ~CPU68K_ABORTED;
    uint32_t n = BLOCK_SIZE - shift;
    if (hw.cd_area_bank) {
        const uint32_t used = mdcart_load_state(buffer + n, length - n);
        if (!used)
            return 0;
        n += used;
    }
    return n;
}
