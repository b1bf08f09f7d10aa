// The CD data controller: sectors from the drive kept in a 16 KB ring buffer, delivered to
// a CPU through the host data port or by DMA into word RAM, program RAM or PCM RAM. The
// sub CPU programs it through the register address in $FF8005 and data in $FF8007.
#include <cstring>

#include "lumo.h"
#include "lumo_bytes.h"
#include "mcd.h"
#include "mcd_cd.h"

// Sectors enter through lmcd_cdc_decoder_update, which stores header and user data in the ring at
// block_pointer. The sub CPU then sets host_address and byte_count through cdc_reg_w and starts a
// transfer with register 6; the data leaves a word at a time through cdc_host_r, or in one step in
// cdc_dma_update, with dma_code carrying the destination between the two. The decoder and the
// transfer end share interrupt level 5, and their pending bits in if_status are active low, so
// code that drops one source keeps the level up while the other is pending and enabled.
CdcState cdc;

namespace {

enum : uint8_t {
    IF_NO_TRANSFER = 0x02,
    IF_NOT_BUSY = 0x08,
    IF_DECODED = 0x20,  // clear: a decoder interrupt is pending (also the enable bit in if_control)
    IF_ENDED = 0x40,    // clear: a transfer-end interrupt is pending (also its enable)
    IF_OUTPUT = 0x02,   // if_control: data output enabled
    CTRL0_DECODE = 0x80,
    CTRL0_MIRROR = 0x10,
    CTRL0_STORE = 0x04,
    DEST_FLAGS_READY = 0x40,
    DEST_FLAGS_END = 0x80,
};

enum : uint32_t {
    DECODE_WINDOW = 67250,
    RING = 0x4000,
    SECTOR = 2352,
    // 16384 - 4 - 2048 = 14332: a header and its user bytes starting there end exactly at the
    // ring's end.
    LAST_WHOLE = RING - 4 - 2048,  // sectors stored above this run past the ring's end
};

uint8_t *regs(void) { return Lumo_mcd->s68k_regs; }

bool decoded_pending(void) { return !(cdc.if_status & IF_DECODED); }
bool ended_pending(void) { return !(cdc.if_status & IF_ENDED); }
bool decoded_enabled(void) { return cdc.if_control & IF_DECODED; }
bool ended_enabled(void) { return cdc.if_control & IF_ENDED; }

// A decoded-sector interrupt stops counting as pending 67,250 cycles after the sector.
void refresh(void)
{
    // Nothing runs when the window closes, so callers refresh before they rely on the pending bit.
    // The unsigned difference stays right when the cycle counter wraps. Only the status bit
    // changes here; the level itself is left alone.
    if (decoded_pending() && lmcd_s68k_now() - cdc.decode_time >= DECODE_WINDOW) cdc.if_status |= IF_DECODED;
}

void raise_level5(void)
{
    // lmcd_irq_s68k sets the pending level without looking at the mask, so bit 5 of $FF8033 has to
    // be tested here.
    if (regs()[0x33] & 0x20) lmcd_irq_s68k(5, 1);
}

void clear_level5(void) { lmcd_irq_s68k(5, 0); }

void status2_update(void)
{
    // Bits 2 and 3 of control1 show through, or bit 3 alone with CTRL0_MIRROR: a control1 of 0x0C
    // reads back as 0x0C or 0x08. Both control registers feed this, so a write to either must call
    // it.
    cdc.status_bytes[2] = (uint8_t)(cdc.control1 & ((cdc.control0 & CTRL0_MIRROR) ? 0x08 : 0x0C));
}

// The transfer-end interrupt made pending, and raised where allowed.
void transfer_end_pending(void)
{
    // An end that is already pending is not raised a second time. Below, a decoder interrupt that
    // is pending and enabled also suppresses the raise, since it has its own claim on level 5.
    if (ended_pending()) return;
    cdc.if_status &= (uint8_t)~IF_ENDED;
    refresh();
    if (ended_enabled() && !(decoded_pending() && decoded_enabled())) raise_level5();
}

void transfer_done(uint8_t dest)
{
    // The count reads as 0xFFFF once a transfer is over. The write to $FF8004 keeps the
    // destination, sets the end flag and drops the ready flag.
    cdc.byte_count = 0xFFFF;
    cdc.if_status |= IF_NO_TRANSFER | IF_NOT_BUSY;
    regs()[4] = (uint8_t)(dest | DEST_FLAGS_END);
}

void control_write(uint8_t v)
{
    refresh();
    // The new enable bits are tested against what is already pending, so enabling a source late
    // still raises its interrupt, and disabling the last active one lowers the level.
    if (((v & IF_ENDED) && ended_pending()) || ((v & IF_DECODED) && decoded_pending())) raise_level5();
    else clear_level5();
    // Turning data output off ends a host transfer: with IF_NO_TRANSFER set, cdc_host_r returns
    // 0xFFFF.
    if (!(v & IF_OUTPUT)) cdc.if_status |= IF_NO_TRANSFER | IF_NOT_BUSY;
    cdc.if_control = v;
}

// Word RAM as a DMA destination: in 1M mode the sub CPU's bank, in 2M mode only while the
// main CPU has handed it over (DMNA).
uint32_t word_ram_code(uint8_t mode)
{
    if (mode & MCD_MODE_1M) return (mode & MCD_MODE_RET) ? CDC_DMA_WRAM1M_0 : CDC_DMA_WRAM1M_1;
    return (mode & MCD_MODE_DMNA) ? CDC_DMA_WRAM2M : CDC_DMA_NONE;
}

void start_transfer(void)
{
    if (!(cdc.if_control & IF_OUTPUT)) return;
    uint8_t *r = regs();
    cdc.dma_code = 0;
    cdc.if_status &= (uint8_t)~IF_NOT_BUSY;
    // Drops the ready and end flags left by the previous transfer.
    r[4] &= 7;
    cdc.byte_count &= 0x0FFF;
    uint8_t dest = r[4];
    switch (dest) {
    case 2:
    case 3:
        // Destinations 2 (main CPU) and 3 (sub CPU) are read through the host port, so the data is
        // ready at once and no event is needed.
        cdc.if_status &= (uint8_t) ~(IF_NO_TRANSFER | IF_NOT_BUSY);
        r[4] |= DEST_FLAGS_READY;
        return;
    case 4: cdc.dma_code = CDC_DMA_PCM; break;
    case 5: cdc.dma_code = CDC_DMA_PRG; break;
    case 7: cdc.dma_code = word_ram_code(r[3]); break;
    default: log_access("invalid CDC tranfer destination (%d)\n", dest); return;
    }
    // The DMA is charged about 4 sub cycles a byte: a 2,048-byte sector has a count of 2047 and is
    // due after 8188 cycles. The data moves in one go when the event is handled.
    if (cdc.dma_code) lmcd_event_schedule_s68k(MCD_EV_DMA, (uint32_t)(cdc.byte_count & 0x0FFF) * 4);
}

void acknowledge(void)
{
    cdc.if_status |= IF_ENDED;
    // After a finished transfer this turns 0xFFFF into 0x0FFF, so register 3 reads 0x0F instead of
    // 0xFF.
    cdc.byte_count &= 0x0FFF;
    refresh();
    if (!(decoded_pending() && decoded_enabled())) clear_level5();
}

// Word copies from the ring into 68000 words; returns the words the target holds.
uint32_t copy_words(uint16_t *dst, uint32_t dst_words, uint32_t off_words, uint32_t words)
{
    // An offset at or past the end of the target leaves no room, rather than a wrapped unsigned
    // difference.
    uint32_t room = off_words < dst_words ? dst_words - off_words : 0;
    uint32_t n = words < room ? words : room;
    // The mask keeps the source even and inside the ring, so the two bytes of a word never
    // straddle the wrap: after 0x3FFE comes 0.
    uint32_t src = cdc.host_address & 0x3FFE;
    for (uint32_t i = 0; i < n; i++, src = (src + 2) & (RING - 1))
        dst[off_words + i] = (uint16_t)(cdc.buffer[src] << 8 | cdc.buffer[src + 1]);
    return n;
}

}  // namespace

void lmcd_cdc_init(void) { std::memset(&cdc, 0, sizeof cdc); }

void lmcd_cdc_reset(void)
{
    // The status bits are active low, so 0xFF means nothing pending and nothing in progress. The
    // ring, the byte count and the address pointers keep their values through a reset.
    cdc.if_status = 0xFF;
    cdc.if_control = 0;
    cdc.control0 = cdc.control1 = 0;
    std::memset(cdc.header, 0, sizeof cdc.header);
    cdc.header[3] = 1;
    std::memset(cdc.status_bytes, 0, sizeof cdc.status_bytes);
    cdc.status_bytes[3] = 0x80;
    cdc.decode_time = Lumo_mcd ? lmcd_s68k_now() : 0;
    cdc.dma_code = 0;
    if (Lumo_mcd) regs()[5] = 0;
}

uint8_t cdc_reg_r(void)
{
    uint8_t *r = regs();
    uint32_t a = r[5] & 0x1F;
    // Address 0 does not advance, so the register file stays there until a new address is set; the
    // others step by one and wrap from 31 to 0.
    if (a == 0) return 0xFF;
    r[5] = (uint8_t)((a + 1) & 0x1F);
    uint8_t v = 0xFF;
    switch (a) {
    case 1:
        refresh();
        v = cdc.if_status;
        break;
    case 2: v = (uint8_t)cdc.byte_count; break;
    case 3: v = (uint8_t)(cdc.byte_count >> 8); break;
    case 4:
    case 5:
    case 6:
    // Bit 0 of control1 selects the second header set, bytes 4 to 7.
    case 7: v = cdc.header[(cdc.control1 & 1) * 4 + (a - 4)]; break;
    case 8: v = (uint8_t)cdc.block_pointer; break;
    case 9: v = (uint8_t)(cdc.block_pointer >> 8); break;
    case 10: v = (uint8_t)cdc.write_address; break;
    case 11: v = (uint8_t)(cdc.write_address >> 8); break;
    case 12: v = cdc.status_bytes[0]; break;
    case 13: v = 0; break;
    case 14: v = cdc.status_bytes[2]; break;
    case 15:
        // Reading register 15 acknowledges the decoder interrupt. Its value returns to 0x80 until
        // the next decoded sector clears it, so a second read tells that nothing new has come.
        v = cdc.status_bytes[3];
        cdc.status_bytes[3] = 0x80;
        cdc.if_status |= IF_DECODED;
        if (!(ended_pending() && ended_enabled())) clear_level5();
        break;
    default: break;
    }
    return v;
}

void cdc_reg_w(uint8_t v)
{
    uint8_t *r = regs();
    uint32_t a = r[5] & 0x1F;
    if (a == 0) return;
    // Any write to register 15 resets the controller, and the address goes to 0 instead of
    // advancing to 16.
    if (a == 15) {
        lmcd_cdc_reset();
        r[5] = 0;
        return;
    }
    r[5] = (uint8_t)((a + 1) & 0x1F);
    switch (a) {
    case 1: control_write(v); break;
    case 2: cdc.byte_count = (uint16_t)((cdc.byte_count & 0xFF00) | v); break;
    // The count has 12 bits, so the upper half of the written byte is dropped.
    case 3: cdc.byte_count = (uint16_t)((cdc.byte_count & 0x00FF) | (v & 0x0F) << 8); break;
    case 4: cdc.host_address = (uint16_t)((cdc.host_address & 0xFF00) | v); break;
    case 5: cdc.host_address = (uint16_t)((cdc.host_address & 0x00FF) | v << 8); break;
    case 6: start_transfer(); break;
    case 7: acknowledge(); break;
    case 8: cdc.write_address = (uint16_t)((cdc.write_address & 0xFF00) | v); break;
    case 9: cdc.write_address = (uint16_t)((cdc.write_address & 0x00FF) | v << 8); break;
    case 10:
        // Switching the decoder off withdraws its interrupt; level 5 stays up only for an enabled
        // transfer end.
        if (!(v & CTRL0_DECODE)) {
            cdc.if_status |= IF_DECODED;
            if (!(ended_pending() && ended_enabled())) clear_level5();
        }
        cdc.control0 = v;
        status2_update();
        break;
    case 11:
        cdc.control1 = v;
        status2_update();
        break;
    case 12: cdc.block_pointer = (uint16_t)((cdc.block_pointer & 0xFF00) | v); break;
    case 13: cdc.block_pointer = (uint16_t)((cdc.block_pointer & 0x00FF) | v << 8); break;
    default: break;
    }
}

uint16_t cdc_host_r(int from_sub)
{
    if (!Lumo_mcd) return 0xFFFF;
    uint8_t *r = regs();
    // The sub CPU may lag behind the main one. When no data is ready yet, it is first brought
    // slightly past the main CPU's present, so that a transfer it was about to start is seen by
    // this read.
    if (!from_sub && !(r[4] & DEST_FLAGS_READY)) lmcd_sync_s68k(lumo_m68k_now() + 8);
    if (cdc.if_status & IF_NO_TRANSFER) return 0xFFFF;
    uint32_t at = cdc.host_address & 0x3FFE;
    uint16_t w = (uint16_t)(cdc.buffer[at] << 8 | cdc.buffer[at + 1]);
    uint8_t dest = r[4] & 7;
    if (!((dest == 2 && !from_sub) || (dest == 3 && from_sub)))
        return w;  // the other CPU looks without moving the transfer
    cdc.host_address = (uint16_t)(cdc.host_address + 2);
    cdc.byte_count = (uint16_t)(cdc.byte_count - 2);
    // The count is the length minus 1, so it goes below zero on the last word. For 8 bytes it
    // starts at 7 and the reads leave 5, 3, 1 and -1: the third read reports the end while one
    // word is still ready, the fourth closes the transfer.
    int16_t left = (int16_t)cdc.byte_count;
    if (left <= 0) {
        transfer_done(dest);
    } else if (left <= 2) {
        transfer_end_pending();
        r[4] = (uint8_t)(dest | DEST_FLAGS_READY | DEST_FLAGS_END);
    }
    return w;
}

void cdc_dma_update(void)
{
    McdState *mcd = Lumo_mcd;
    if (!mcd) return;
    uint8_t *r = regs();
    uint32_t n = (uint32_t)cdc.byte_count + 1;
    // The destination register counts units of 8 bytes, or of 4 for PCM RAM. It is written back
    // advanced, so a following DMA continues where this one stopped: 0x0100 is byte 0x800, and
    // 2,048 bytes later the register holds 0x0200.
    uint32_t a = (uint32_t)r[0x0A] << 8 | r[0x0B];
    uint16_t *dst = nullptr;
    uint32_t size = 0, mask = 0xFFFFFFFF;
    switch (cdc.dma_code) {
    case CDC_DMA_WRAM1M_0:
    case CDC_DMA_WRAM1M_1:
        dst = mcd->word_ram1M[cdc.dma_code - CDC_DMA_WRAM1M_0];
        size = MCD_WRAM_BANK, mask = 0x1FFF8;
        break;
    case CDC_DMA_WRAM2M: dst = mcd->word_ram2M, size = MCD_WRAM_SIZE, mask = 0x3FFF8; break;
    // No mask is needed: the largest register value, 0xFFFF, gives byte 0x7FFF8, still inside the
    // 512 KB.
    case CDC_DMA_PRG: dst = mcd->prg_ram, size = MCD_PRG_SIZE; break;
    default: break;
    }
    if (dst) {
        uint32_t off = (a * 8) & mask, words = n / 2;
        if (copy_words(dst, size / 2, off / 2, words) < words)
            log_access("cd dma %d oflow: %x %x\n", (int)cdc.dma_code, off, n);
        // The source moves by the full length even when the target had room for less.
        cdc.host_address = (uint16_t)(cdc.host_address + 2 * words);
        a += n / 8;
    } else if (cdc.dma_code == CDC_DMA_PCM) {
        uint8_t *bank = mcd->pcm_ram + (uint32_t)(mcd->pcm.bank & 0x0F) * 0x1000;
        uint32_t off = (a * 4) & 0xFFC, count = n;
        // PCM RAM is filled through its 4 KB window, and the part past the window is cut off, not
        // wrapped: at offset 0xE00 only 0x200 of 2,048 bytes are stored.
        if (off + count > 0x1000) {
            log_access("pcm dma oflow: %x %x\n", off, n);
            count = 0x1000 - off;
        }
        uint32_t src = cdc.host_address & 0x3FFE;
        for (uint32_t i = 0; i < count; i++) bank[off + i] = cdc.buffer[(src + i) & (RING - 1)];
        cdc.host_address = (uint16_t)(cdc.host_address + n);
        a += n / 4;
    } else {
        // Without a valid destination nothing is copied, but the addresses advance and the
        // transfer completes as usual.
        log_access("invalid dma: %d\n", (int)cdc.dma_code);
        cdc.host_address = (uint16_t)(cdc.host_address + n);
        a += n / 8;
    }
    r[0x0A] = (uint8_t)(a >> 8);
    r[0x0B] = (uint8_t)a;
    transfer_done(r[4] & 7);
    transfer_end_pending();
    cdc.dma_code = 0;
}

int lmcd_cdc_decoder_update(const uint8_t header[4])
{
    if (!(cdc.control0 & CTRL0_DECODE)) return 0;
    cdc.status_bytes[3] = 0;
    cdc.status_bytes[0] = 0x80;
    std::memcpy(cdc.header, header, 4);
    cdc.if_status &= (uint8_t)~IF_DECODED;
    cdc.decode_time = lmcd_s68k_now();
    if (decoded_enabled() && !(ended_pending() && ended_enabled())) raise_level5();
    if (!(cdc.control0 & CTRL0_STORE)) return 0;
    // The pointers advance before the store, so block_pointer names the sector just written. They
    // step by a raw sector's 2,352 bytes although only 2,052 are filled.
    cdc.block_pointer = (uint16_t)(cdc.block_pointer + SECTOR);
    cdc.write_address = (uint16_t)(cdc.write_address + SECTOR);
    uint32_t p = cdc.block_pointer & (RING - 1);
    std::memcpy(cdc.buffer + p, header, 4);
    cdd_read_data(cdc.buffer + p + 4);
    // The sector was written straight on into the spare area, and its tail is now copied to the
    // ring's start, where masked reads look for it. At 15000 that is 15000 + 2052 - 16384 = 668
    // bytes.
    if (p > LAST_WHOLE) std::memcpy(cdc.buffer, cdc.buffer + RING, p + 4 + 2048 - RING);
    return 1;
}

// Chunk 52: the record field by field, then the DMA mode byte.
static const uint8_t dma_mode_of_code[6] = {0, 3, 4, 5, 1, 2};
// The inverse of dma_mode_of_code, and the two must stay so: PCM, code 4, is saved as mode 1 and
// comes back as 4.
static const uint8_t dma_code_of_mode[6] = {
    0, CDC_DMA_PCM, CDC_DMA_PRG, CDC_DMA_WRAM1M_0, CDC_DMA_WRAM1M_1, CDC_DMA_WRAM2M};

uint32_t cdc_context_save(uint8_t *out)
{
    out[0] = cdc.if_status;
    out[1] = cdc.if_control;
    put16(out + 2, cdc.byte_count);
    put16(out + 4, cdc.host_address);
    put16(out + 6, cdc.block_pointer);
    put16(out + 8, cdc.write_address);
    out[10] = cdc.control0;
    out[11] = cdc.control1;
    std::memcpy(out + 12, cdc.header, 8);
    std::memcpy(out + 20, cdc.status_bytes, 4);
    put32(out + 24, cdc.decode_time);
    put32(out + 28, cdc.dma_code);
    std::memcpy(out + 32, cdc.buffer, sizeof cdc.buffer);
    out[CDC_CONTEXT_SIZE - 1] = cdc.dma_code < 6 ? dma_mode_of_code[cdc.dma_code] : 0;
    return CDC_CONTEXT_SIZE;
}

uint32_t cdc_context_load(const uint8_t *in)
{
    cdc.if_status = in[0];
    cdc.if_control = in[1];
    cdc.byte_count = (uint16_t)get16(in + 2);
    cdc.host_address = (uint16_t)get16(in + 4);
    cdc.block_pointer = (uint16_t)get16(in + 6);
    cdc.write_address = (uint16_t)get16(in + 8);
    cdc.control0 = in[10];
    cdc.control1 = in[11];
    std::memcpy(cdc.header, in + 12, 8);
    std::memcpy(cdc.status_bytes, in + 20, 4);
    cdc.decode_time = get32(in + 24);
    std::memcpy(cdc.buffer, in + 32, sizeof cdc.buffer);
    uint8_t mode = in[CDC_CONTEXT_SIZE - 1];
    // The destination comes from the mode byte; the code saved at offset 28 is not read. A mode
    // out of range means no DMA.
    cdc.dma_code = mode < 6 ? dma_code_of_mode[mode] : 0;
    return CDC_CONTEXT_SIZE;
}

uint32_t cdc_context_load_old(const uint8_t *in)
{
    std::memcpy(cdc.buffer, in, RING);
    cdc.if_status = in[67892];
    cdc.byte_count = (uint16_t)get16(in + 67896);
    cdc.host_address = (uint16_t)get16(in + 67900);
    // This layout supplies only the first header set; the second, like decode_time, keeps its
    // present value.
    std::memcpy(cdc.header, in + 67904, 4);
    cdc.block_pointer = (uint16_t)get16(in + 67908);
    cdc.write_address = (uint16_t)get16(in + 67912);
    std::memcpy(cdc.status_bytes, in + 67916, 4);
    cdc.if_control = in[67924];
    cdc.control0 = in[67928];
    cdc.control1 = in[67929];
    const uint8_t *r = Lumo_mcd->s68k_regs;
    // The gate-array registers must already be loaded, as the destination is worked out from
    // $FF8004 and the word RAM mode in $FF8003. Host port transfers, 2 and 3, need no code.
    switch (r[4] & 7) {
    case 5: cdc.dma_code = CDC_DMA_PRG; break;
    case 4: cdc.dma_code = CDC_DMA_PCM; break;
    case 7: cdc.dma_code = word_ram_code(r[3]); break;
    default: cdc.dma_code = 0; break;
    }
    return MCD_CONTEXT_LIMIT;
}
