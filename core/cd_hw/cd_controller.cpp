// The CD controller: register file behind $05/$07, the decoder that stores the drive's
// sectors in the 16 KB buffer, host-data reads and the DMA (8 bytes per 128 units).
#include "cd_controller.h"

#include <algorithm>
#include <cstring>

#include "base/state_io.h"
#include "cd_drive.h"
#include "megacd_hw.h"
#include "megacd_pcm.h"
#include "megacd_sched.h"

namespace {

// Carries sectors from the CD drive through a 16 KB buffer to the CPUs or into memory.
// cdc_decoder_update stores a sector and signals it; register writes then set the address and
// count and start a transfer, which cdc_transfer_setup routes to host reads or to a DMA writer.
// cd_controller_dma_update moves the DMA's bytes according to elapsed time, and both routes finish
// in transfer_end. The controller's state is in megacd_hw.cdc, but its address register and
// transfer flags are in the gate array's registers.
constexpr int32_t DECI_LENGTH = 267000;   // 5.34 ms
constexpr uint32_t DMA_STEP_UNITS = 128;  // 8 bytes per step
constexpr uint32_t DMA_BYTE_UNITS = 16;

CdcState &cdc(void) { return megacd_hw.cdc; }

uint32_t address_register(void) { return mcd_reg_low(MCD_REG_CDC_MODE); }
void set_address_register(uint32_t v) { mcd_set_reg_low(MCD_REG_CDC_MODE, v); }
void step_address(void) { set_address_register((address_register() + 1) & cdc().reg_mask); }

uint32_t destination(void) { return mcd_reg_high(MCD_REG_CDC_MODE) & 7; }

void drop_level5(void)
{
    megacd_hw.irq_pending &= (uint8_t)~0x20;
    mcd_update_irq();
}

// The level-5 edge when none of the controller's interrupts was pending.
void level5_edge(void)
{
    // An edge that arrives while level 5 is masked is not recorded here.
    if (mcd_reg_low(MCD_REG_IRQ_MASK) & 0x20) {
        megacd_hw.irq_pending |= 0x20;
        mcd_update_irq();
    }
}

void deci_inactive(void)
{
    // The bits of ifstat are active low, so setting one withdraws the interrupt, while irq holds
    // the enabled and pending ones active high.
    cdc().ifstat |= CDC_DECI;
    cdc().irq &= (uint8_t)~CDC_DECI;
}

void deci_expire(void)
{
    // The decoder interrupt has no timer event; it lapses when a register access finds its end
    // time passed.
    if (cdc().deci_end < mcd_sub_time()) deci_inactive();
}

void stat2_from(uint32_t ctrl0, uint32_t ctrl1)
{
    CdcState &c = cdc();
    // With automatic mode on, bit 5 of the third sub-header byte supplies bit 2; otherwise that
    // bit is copied from ctrl1.
    c.stat[2] = (uint8_t)((ctrl0 & CDC_AUTORQ) ? (((c.head[1][2] >> 3) & 4) | (ctrl1 & 8)) : (ctrl1 & 0xC));
}

// End of a transfer at a time (the DMA's or the reader's).
void transfer_end(int32_t time)
{
    CdcState &c = cdc();
    // The counter holds the remaining bytes less one, so 0xFFFF means that none are left.
    c.dbc = 0xFFFF;
    c.ifstat = (uint8_t)((c.ifstat & ~CDC_DTEI) | CDC_DTEN | CDC_DTBSY);
    if (c.ifctrl & CDC_DTEI) {
        // If the decoder interrupt is still active at this time, the shared line is already
        // asserted and no new edge follows. Otherwise it is withdrawn first, so that a stale one
        // cannot suppress the edge.
        if ((c.irq & CDC_DECI) && c.deci_end >= time) {
            c.irq |= CDC_DTEI;
        } else {
            deci_inactive();
            if (!c.irq) level5_edge();
            c.irq |= CDC_DTEI;
        }
    }
    megacd_hw.regs[MCD_REG_CDC_MODE] |= MCD_EDT;
}

void latch_host_word(void)
{
    CdcState &c = cdc();
    const uint32_t a = c.dac & 0x3FFE;
    megacd_hw.regs[MCD_REG_HOST_DATA] = (uint16_t)(c.ram[a] << 8 | c.ram[a + 1]);
    c.dac += 2;
    c.dbc -= 2;
    // With four bytes to send the counter starts at 3, goes to 1 after the first word and to -1
    // after the second, which ends the transfer.
    if ((int16_t)c.dbc < 0) transfer_end(mcd_sub_time());
}

// Moves n bytes from the buffer as big-endian words into host-order word memory.
void copy_words(uint8_t *memory, uint32_t mask, uint32_t byte_address, uint32_t n)
{
    CdcState &c = cdc();
    // An odd count is rounded up to a whole word. Source and destination wrap separately, the
    // source at 16 KB and the destination at its mask.
    for (uint32_t i = 0; i < n; i += 2) {
        const uint32_t s = c.dac & 0x3FFF;
        const uint16_t w = (uint16_t)(c.ram[s] << 8 | c.ram[(s + 1) & 0x3FFF]);
        *reinterpret_cast<uint16_t *>(memory + (byte_address & mask)) = w;
        byte_address += 2;
        c.dac += 2;
    }
}

void dma_words(uint8_t *memory, uint32_t mask, uint32_t n)
{
    uint16_t &address = megacd_hw.regs[MCD_REG_DMA_ADDRESS];
    copy_words(memory, mask, (uint32_t)address * 8, n);
    // The address register counts units of 8 bytes, so a remainder below 8 does not advance it.
    address = (uint16_t)(address + n / 8);
}

}  // namespace

void cdc_init(void)
{
    CdcState &c = cdc();
    std::memset(&c, 0, sizeof c);
    // Must follow the clearing above. The mask sets where the register address wraps, and
    // cdc_reset leaves it alone.
    c.reg_mask = (megacd_hw.model == 2 || megacd_hw.model == 3) ? 31 : 15;
}

void cdc_reset(void)
{
    CdcState &c = cdc();
    // All ones means nothing is pending, as these bits are active low.
    c.ifstat = 0xFF;
    c.ifctrl = 0;
    c.stat[2] = 0;
    c.stat[3] = 0x80;
    set_address_register(0);
    c.ctrl0 = c.ctrl1 = 0;
    c.head[0][0] = c.head[0][1] = c.head[0][2] = 0;
    c.head[0][3] = 1;
    c.head[1][2] = c.head[1][3] = 0;
    c.stat[0] = c.stat[1] = 0;
    c.cycles = c.deci_end = 0;
    c.irq = 0;
    c.dma_writer = c.dma_suspended = nullptr;
    drop_level5();
}

void cdc_register_write(uint32_t data)
{
    CdcState &c = cdc();
    data &= 0xFF;
    const uint32_t r = address_register();
    switch (r) {
    // Register 0 returns without stepping, so the address stays at 0 until it is set again.
    case 0: return;
    case 1: {
        deci_expire();
        const uint8_t before = c.irq;
        // Enabling an interrupt that is already pending raises it at once, with an edge only if
        // neither was active before.
        c.irq = (uint8_t)(data & ~c.ifstat & (CDC_DECI | CDC_DTEI));
        if (!before && c.irq) level5_edge();
        // Switching data output off aborts a running transfer without an end-of-transfer
        // interrupt.
        if (!(data & CDC_DOUTEN)) {
            c.ifstat |= CDC_DTEN | CDC_DTBSY;
            c.dma_writer = c.dma_suspended = nullptr;
        }
        c.ifctrl = (uint8_t)data;
        break;
    }
    case 2: c.dbc = (uint16_t)((c.dbc & 0xFF00) | data); break;
    // Only four bits are taken, so a program can set a count of at most 12 bits.
    case 3: c.dbc = (uint16_t)((c.dbc & 0x00FF) | ((data & 0xF) << 8)); break;
    case 4: c.dac = (uint16_t)((c.dac & 0xFF00) | data); break;
    case 5: c.dac = (uint16_t)((c.dac & 0x00FF) | (data << 8)); break;
    case 6:
        if (c.ifctrl & CDC_DOUTEN) {
            // These bits must be cleared before the set-up call, which returns at once while DTEN
            // is still set.
            c.ifstat &= (uint8_t) ~(CDC_DTEN | CDC_DTBSY);
            megacd_hw.regs[MCD_REG_CDC_MODE] &= (uint16_t) ~(MCD_EDT | MCD_DSR | 0x3800);
            cdc_transfer_setup();
            // The DMA's clock starts now; cd_controller_dma_update measures its progress from
            // here.
            c.cycles = mcd_sub_time();
        }
        if (address_register() == 0) return;
        break;
    case 7:
        c.ifstat |= CDC_DTEI;
        c.irq &= (uint8_t)~CDC_DTEI;
        break;
    case 8: c.wa = (uint16_t)((c.wa & 0xFF00) | data); break;
    case 9: c.wa = (uint16_t)((c.wa & 0x00FF) | (data << 8)); break;
    case 10:
        c.stat[0] = (uint8_t)(data & 0x80);
        if (!(data & CDC_DECEN)) deci_inactive();
        // Passes the new value because ctrl0 still holds the old one at this point.
        stat2_from(data, c.ctrl1);
        c.ctrl0 = (uint8_t)data;
        break;
    case 11:
        stat2_from(c.ctrl0, data);
        c.ctrl1 = (uint8_t)data;
        break;
    case 12: c.pt = (uint16_t)((c.pt & 0xFF00) | data); break;
    case 13: c.pt = (uint16_t)((c.pt & 0x00FF) | (data << 8)); break;
    case 15:
        cdc_reset();
        // The reset has set the address to 0, and stepping would move it to 1.
        if (address_register() == 0) return;
        break;
    default: break;
    }
    step_address();
}

uint32_t cdc_register_read(void)
{
    CdcState &c = cdc();
    const uint32_t r = address_register();
    uint32_t v = 0xFF;
    // Bit 0 of ctrl1 chooses whether registers 4-7 show the header or the sub-header.
    const uint8_t *head = c.head[c.ctrl1 & 1];
    switch (r) {
    case 0: return 0xFF;
    case 1:
        deci_expire();
        v = c.ifstat;
        break;
    case 2: v = c.dbc & 0xFF; break;
    case 3: v = c.dbc >> 8; break;
    case 4:
    case 5:
    case 6:
    case 7: v = head[r - 4]; break;
    case 8: v = c.pt & 0xFF; break;
    case 9: v = c.pt >> 8; break;
    case 10: v = c.wa & 0xFF; break;
    case 11: v = c.wa >> 8; break;
    case 12: v = c.stat[0]; break;
    case 13: v = 0; break;
    case 14: v = c.stat[2]; break;
    case 15:
        // The status is taken before the read's side effects: it acknowledges the decoder
        // interrupt and marks the status as used until the next sector.
        v = c.stat[3];
        deci_inactive();
        c.stat[3] = 0x80;
        break;
    default: break;
    }
    step_address();
    return v;
}

uint32_t cd_controller_host_read(int cpu)
{
    // Reads run one word behind the buffer: the caller gets the word latched earlier, and the next
    // is latched for the following read.
    const uint32_t r = megacd_hw.regs[MCD_REG_HOST_DATA];
    const uint32_t mode = mcd_reg_high(MCD_REG_CDC_MODE);
    if ((mode & 0x47) != ((uint32_t)cpu & 0x47)) return r;
    // Once the end flag is set, the register already holds the last word, so it is returned
    // without another latch and the ready flag drops.
    if (mode & (MCD_EDT >> 8)) {
        megacd_hw.regs[MCD_REG_CDC_MODE] &= (uint16_t)~MCD_DSR;
        return r;
    }
    latch_host_word();
    return r;
}

void cdc_transfer_setup(void)
{
    CdcState &c = cdc();
    if (c.ifstat & CDC_DTEN) return;
    c.dma_writer = c.dma_suspended = nullptr;
    const uint32_t memory = mcd_reg_low(MCD_REG_MEMORY);
    switch (destination()) {
    case 2:
    case 3:
        // Ready is set before the first word is latched, so that the first host read already finds
        // data.
        megacd_hw.regs[MCD_REG_CDC_MODE] |= MCD_DSR;
        latch_host_word();
        break;
    case 4: c.dma_writer = cdc_dma_pcm; break;
    case 5:
        // While the sub CPU's bus is requested, the writer is only parked in dma_suspended, and
        // cd_controller_dma_update moves nothing.
        if (mcd_reg_low(MCD_REG_RESET) & MCD_SBRQ) c.dma_suspended = cd_controller_dma_prg_ram;
        else c.dma_writer = cd_controller_dma_prg_ram;
        break;
    case 7:
        if (memory & MCD_MODE_1M)
            c.dma_writer = (memory & MCD_RET) ? cdc_dma_word_ram_1m_bank0 : cdc_dma_word_ram_1m_bank1;
        else if (memory & MCD_RET) c.dma_suspended = cd_controller_dma_word_ram_2m;
        else c.dma_writer = cd_controller_dma_word_ram_2m;
        break;
    default: break;
    }
}

void cd_controller_dma_update(uint32_t time)
{
    CdcState &c = cdc();
    if (!c.dma_writer) return;
    // A time before the DMA's own (the sub CPU ran past the line's end) moves nothing.
    const int32_t ahead = (int32_t)time - c.cycles + 15;
    // The added 15 lets a step count slightly early: 113 units after the last one, 113 + 15 = 128
    // gives one step, while 112 gives none.
    const uint32_t steps = ahead > 0 ? (uint32_t)ahead >> 7 : 0;
    // As the counter is the byte count less one, 7 with one step due means that all 8 bytes go now
    // and the transfer ends.
    if ((uint32_t)c.dbc < steps * 8) {
        const uint32_t n = (uint32_t)c.dbc + 1;
        c.dma_writer(n);
        // The end time comes from the bytes moved, not from the caller's time, so the interrupt
        // and the wake-up are dated correctly even in a late update.
        c.cycles += (int32_t)(n * DMA_BYTE_UNITS);
        transfer_end(c.cycles);
        mcd_set_reg_high(MCD_REG_CDC_MODE, destination() | (MCD_EDT >> 8));
        mcd_wake_sub_at(MCD_POLL_CDC, c.cycles);
        c.dma_writer = c.dma_suspended = nullptr;
    } else if (steps > 0) {
        c.dma_writer(steps * 8);
        c.dbc = (uint16_t)(c.dbc - steps * 8);
        // Only whole steps are charged; the remaining time counts towards the next call.
        c.cycles += (int32_t)(steps * DMA_STEP_UNITS);
    }
}

void cd_controller_dma_prg_ram(uint32_t n) { dma_words(megacd_hw.prg_ram, MEGACD_PRG_RAM_SIZE - 2, n); }
void cd_controller_dma_word_ram_2m(uint32_t n)
{
    uint16_t &address = megacd_hw.regs[MCD_REG_DMA_ADDRESS];
    copy_words(megacd_hw.word_ram_2m, MEGACD_WORD_RAM_SIZE - 2, ((uint32_t)address * 8) & 0x3FFF8, n);
    address = (uint16_t)(address + n / 8);
}
void cdc_dma_word_ram_1m_bank0(uint32_t n)
{
    uint16_t &address = megacd_hw.regs[MCD_REG_DMA_ADDRESS];
    copy_words(megacd_hw.word_ram_1m[0], MEGACD_WORD_RAM_1M_SIZE - 2, ((uint32_t)address * 8) & 0x1FFF8, n);
    address = (uint16_t)(address + n / 8);
}
void cdc_dma_word_ram_1m_bank1(uint32_t n)
{
    uint16_t &address = megacd_hw.regs[MCD_REG_DMA_ADDRESS];
    copy_words(megacd_hw.word_ram_1m[1], MEGACD_WORD_RAM_1M_SIZE - 2, ((uint32_t)address * 8) & 0x1FFF8, n);
    address = (uint16_t)(address + n / 8);
}

void cdc_dma_pcm(uint32_t n)
{
    CdcState &c = cdc();
    uint8_t *window = megacd_pcm_wave_window();
    uint16_t &address = megacd_hw.regs[MCD_REG_DMA_ADDRESS];
    // Here the address register counts units of 4 bytes, and the destination wraps inside a 4 KB
    // window.
    uint32_t a = ((uint32_t)address * 4) & 0xFFF;
    for (uint32_t i = 0; i < n; i++) {
        window[a] = c.ram[c.dac & 0x3FFF];
        a = (a + 1) & 0xFFF;
        c.dac++;
    }
    address = (uint16_t)(address + n / 4);
}

void cdc_decoder_update(const uint8_t *header)
{
    CdcState &c = cdc();
    if (!(c.ctrl0 & CDC_DECEN)) return;
    c.ifstat &= (uint8_t)~CDC_DECI;
    static const uint8_t empty[4] = {0, 0, 0, 0};
    if (!header) header = empty;
    std::memcpy(c.head[0], header, 4);
    c.stat[3] = 0;
    c.deci_end = mcd_sub_time() + DECI_LENGTH;
    if (c.ifctrl & CDC_DECI) {
        // Only a pending transfer interrupt holds the edge back; a decoder interrupt left from the
        // previous sector does not.
        if (!(c.irq & CDC_DTEI)) level5_edge();
        c.irq |= CDC_DECI;
    }
    // Without the write request the header, status and interrupt are still updated, but the buffer
    // and its pointers stay as they are.
    if (!(c.ctrl0 & CDC_WRRQ)) return;
    // Both pointers advance by a full raw sector before the store, so pt names the start of the
    // newest sector.
    c.pt = (uint16_t)(c.pt + 2352);
    c.wa = (uint16_t)(c.wa + 2352);
    const uint32_t p = c.pt & 0x3FFF;
    std::memcpy(&c.ram[p], c.head[0], 4);
    uint32_t sector_end;
    if (c.head[0][3] == 1) {
        cd_drive_read_sector(&c.ram[p + 4], nullptr);
        sector_end = p + 2052;
    } else if (c.ctrl1 & CDC_MODRQ) {
        cd_drive_read_sector(&c.ram[p + 12], c.head[1]);
        // The sub-header is stored twice, at 4 and 8 bytes after the header, with the data behind
        // it at 12.
        std::memcpy(&c.ram[p + 4], c.head[1], 4);
        std::memcpy(&c.ram[p + 8], c.head[1], 4);
        sector_end = p + 2340;
    } else {
        // A read that gives nothing (an audio track) leaves the buffer and sub-header.
        cd_drive_read_sector(&c.ram[p + 4], c.head[1]);
        sector_end = p + 2332;
    }
    // Must follow the sector read, because it uses the sub-header that the read has just filled
    // in.
    if (c.head[0][3] != 1 && (c.ctrl0 & CDC_AUTORQ)) c.stat[2] = (uint8_t)(((c.head[1][2] >> 3) & 4) | (c.ctrl1 & 8));
    // A sector may run past 16 KB into spare room, and the excess is moved to the front to
    // complete the ring. One starting at 0x3F00 and ending at 18180 moves 1796 bytes.
    if (sector_end > CDC_RAM_SIZE) std::memmove(c.ram, &c.ram[CDC_RAM_SIZE], sector_end - CDC_RAM_SIZE);
}

namespace {

// DMA writer codes of the state block.
const CdDmaWriter kWriters[6] = {nullptr,
                                 cdc_dma_pcm,
                                 cd_controller_dma_prg_ram,
                                 cdc_dma_word_ram_1m_bank0,
                                 cdc_dma_word_ram_1m_bank1,
                                 cd_controller_dma_word_ram_2m};

uint8_t writer_code(const CdcState &c)
{
    // Starts at 1 because a null writer would match entry 0 and hide a suspended one. The table's
    // order is part of the stored format.
    for (uint8_t k = 1; k < 6; k++)
        if (c.dma_writer == kWriters[k]) return k;
    if (c.dma_suspended == cd_controller_dma_prg_ram) return 6;
    if (c.dma_suspended == cd_controller_dma_word_ram_2m) return 7;
    return 0;
}

}  // namespace

// The block ends in a code for the DMA writer: 0-5 the running writer, 6 and 7 a
// suspended one (see writer_code).
static void cdc_state_fields(StateIO &io, CdcState &c, uint8_t &code)
{
    state_u8(io, c.ifstat);
    state_u8(io, c.ifctrl);
    state_le16(io, c.dbc);
    state_le16(io, c.dac);
    state_le16(io, c.pt);
    state_le16(io, c.wa);
    state_u8(io, c.ctrl0);
    state_u8(io, c.ctrl1);
    state_bytes(io, c.head, 8);
    state_bytes(io, c.stat, 4);
    state_le32(io, c.cycles);
    state_le32(io, c.deci_end);
    state_bytes(io, c.ram, sizeof c.ram);
    state_u8(io, code);
}

uint32_t cdc_save_state(uint8_t *b)
{
    CdcState &c = cdc();
    uint8_t code = writer_code(c);
    StateIO io = state_writer(b);
    cdc_state_fields(io, c, code);
    return io.pos;
}

uint32_t cdc_load_state(const uint8_t *b, uint32_t length)
{
    // Too short a block returns 0 before anything is changed.
    if (!b || length < CDC_STATE_SIZE) return 0;
    CdcState &c = cdc();
    uint8_t code = 0;
    StateIO io = state_reader(b);
    cdc_state_fields(io, c, code);
    c.dma_writer = code < 6 ? kWriters[code] : nullptr;
    c.dma_suspended = code == 6 ? cd_controller_dma_prg_ram : code == 7 ? cd_controller_dma_word_ram_2m : nullptr;
    // The pending set is not stored, so it is rebuilt from the active-low status and the enable
    // bits.
    c.irq = (uint8_t)(~c.ifstat & c.ifctrl & 0x60);
    return io.pos;
}
