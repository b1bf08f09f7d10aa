// The CD data controller: the register address, the decoder interrupt's window, the host
// data port, DMA into each memory, sectors stored at the ring's end, and its contexts.
#include "mcd_fixture.h"

#include <cstring>

#include "lumo_bytes.h"
#include "test_cases.h"

namespace mcd_cdc_test {

// The address is put straight into sub CPU register 5, past the gate array. The access itself may
// move it on, so it is set again for each call.
void reg_w(uint8_t a, uint8_t v)
{
    Lumo_mcd->s68k_regs[5] = a;
    cdc_reg_w(v);
}

// A read can change state too: reading 15 ends a pending decoder interrupt, so the order of reads
// in a test matters.
uint8_t reg_r(uint8_t a)
{
    Lumo_mcd->s68k_regs[5] = a;
    return cdc_reg_r();
}

bool level5(void) { return (Lumo_mcd->m.sub_irq_pending >> 5) & 1; }

// The ring filled with a pattern whose every byte pair differs.
void fill_ring(void)
{
    // Adding i >> 8 shifts the pattern from one 256-byte page to the next, so a copy that is a
    // page off shows: byte 0 is 0x00 but byte 256 is 0x01.
    for (uint32_t i = 0; i < 0x4000; i++) cdc.buffer[i] = (uint8_t)(i * 7 + (i >> 8));
}

// The high byte comes first and each byte's address is masked by itself, so a word at 0x3FFF would
// take its low byte from 0. Callers may pass addresses past the ring's end.
uint16_t ring_word(uint32_t at) { return (uint16_t)(cdc.buffer[at & 0x3FFF] << 8 | cdc.buffer[(at + 1) & 0x3FFF]); }

// The cases pin down how the address moves: 0 stays, 15 steps on after a read but returns to 0
// after a write, and 31 wraps to 0.
struct AddressCase {
    const char *name;
    uint8_t address;
    bool write;
    int read;  // the value read, -1 when not checked
    uint8_t next;
};
VANTREL_PRINT_CASE_BY_NAME(AddressCase)

const AddressCase address_cases[] = {
    {"read 0 stays", 0, false, 0xFF, 0},          {"write 0 stays", 0, true, -1, 0},
    {"read 4 is the header", 4, false, 0x00, 5},  {"read 7 is the mode byte", 7, false, 0x01, 8},
    {"read 13 is 0", 13, false, 0x00, 14},        {"write 14 moves to 15", 14, true, -1, 15},
    {"read 15 moves to 16", 15, false, 0x80, 16}, {"write 15 resets to 0", 15, true, -1, 0},
    {"read 16 is FF", 16, false, 0xFF, 17},       {"write 16 moves on", 16, true, -1, 17},
    {"read 31 wraps", 31, false, 0xFF, 0},
};

class McdCdcAddress : public McdTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(McdCdcAddress, AdvancesAsTheRegisterSays)
{
    const AddressCase &c = GetParam();
    if (c.write) {
        reg_w(c.address, 0x5A);
    } else {
        int v = reg_r(c.address);
        // A register read gives 0 to 255, which leaves -1 free to mark the write cases.
        EXPECT_EQ(v, c.read);
    }
    EXPECT_EQ(regs()[5], c.next);
}

INSTANTIATE_TEST_SUITE_P(Registers, McdCdcAddress, ::testing::ValuesIn(address_cases), case_name<AddressCase>);

TEST_F(McdTest, RegistersAreReachedThroughTheGateArray)
{
    // The address is set once and steps 2, 3, 4 with the two data writes. The high byte keeps 0xF2
    // & 0x0F = 2, hence a count of 0x0234.
    s68k_write8(0xFF8005, 2);
    s68k_write8(0xFF8007, 0x34);  // byte count low
    s68k_write8(0xFF8007, 0xF2);  // high, four bits kept
    EXPECT_EQ(cdc.byte_count, 0x0234);
    // The writes left the address at 4, so it goes back to 2 before the same two registers are
    // read.
    s68k_write8(0xFF8005, 2);
    EXPECT_EQ(s68k_read16(0xFF8006), 0x34);
    EXPECT_EQ(s68k_read16(0xFF8006), 0x02);
    EXPECT_EQ(regs()[5], 4);
}

TEST_F(McdDiscTest, TheDecoderInterruptCountsAsPendingFor67250Cycles)
{
    // Bit 5 lets level 5, the controller's interrupt, through to the sub CPU.
    regs()[0x33] = 0x20;
    reg_w(10, 0x80);  // decoder on
    reg_w(1, 0x20);   // decoder interrupt on
    sub_at(1000);
    const uint8_t header[4] = {0, 2, 0, 1};
    EXPECT_EQ(lmcd_cdc_decoder_update(header), 0);  // decoded, not stored
    EXPECT_TRUE(level5());
    EXPECT_EQ(std::memcmp(cdc.header, header, 4), 0);
    EXPECT_EQ(cdc.status_bytes[0], 0x80);
    // Bit 5 of register 1 is active low: 0 while the interrupt counts as pending. Counted from the
    // decode at 1000, it still reads 0 at 68249 and reads 1 from 68250.
    sub_at(1000 + 67249);
    EXPECT_EQ(reg_r(1) & 0x20, 0);
    sub_at(1000 + 67250);
    EXPECT_EQ(reg_r(1) & 0x20, 0x20);

    // Status byte 3 read serves it at once.
    sub_at(5000);
    // This decode opens a new window at 5000 that would last until 72250. Reading register 15
    // closes it with the clock standing still.
    lmcd_cdc_decoder_update(header);
    // The read returns the old 0 and leaves 0x80 in the stored byte, so the block is reported as
    // new once.
    EXPECT_EQ(reg_r(15), 0);
    EXPECT_EQ(cdc.status_bytes[3], 0x80);
    EXPECT_EQ(reg_r(1) & 0x20, 0x20);
    EXPECT_FALSE(level5());
}

TEST_F(McdDiscTest, TheDecoderStaysQuietWhileOff)
{
    const uint8_t header[4] = {1, 2, 3, 4};
    reg_w(10, 0x04);  // store without decoding
    EXPECT_EQ(lmcd_cdc_decoder_update(header), 0);
    // With the decode bit 0x80 clear, the store bit 0x04 has no effect: no interrupt flag falls
    // and the block pointer stays where it was.
    EXPECT_EQ(cdc.if_status, 0xFF);
    EXPECT_EQ(cdc.block_pointer, 0);
}

TEST_F(McdDiscTest, ASectorStoredNearTheRingsEndWrapsToItsStart)
{
    // A stored sector takes 4 header bytes and 2048 data bytes. From 14332 it ends exactly at
    // 16384 and fits; from 14336 it runs 4 bytes over; from 16380 just the header fits and the
    // data begins at 0.
    const struct {
        uint16_t pointer;  // where the sector lands
        bool wraps;
    } cases[] = {{14332, false}, {14336, true}, {16380, true}};
    for (const auto &c : cases) {
        // The filler lets the last check see the first byte that the sector must not touch.
        std::memset(cdc.buffer, 0xEE, sizeof cdc.buffer);
        // The decoder adds 2352 to the pointer before it stores, so the pointer starts one raw
        // sector below the wanted place.
        cdc.block_pointer = (uint16_t)(c.pointer - 2352);
        at(0, 9, CD_PLAY);
        reg_w(10, 0x84);  // decode and store
        const uint8_t header[4] = {0, 2, 0x09, 1};
        // The result is 1 when the sector was stored and 0 when it was decoded without storing.
        EXPECT_EQ(lmcd_cdc_decoder_update(header), 1);
        EXPECT_EQ(cdc.block_pointer, c.pointer);
        EXPECT_EQ(cdc.buffer[c.pointer & 0x3FFF], 0);        // the header
        EXPECT_EQ(cdc.buffer[(c.pointer + 4) & 0x3FFF], 9);  // sector 9's bytes
        uint32_t beyond = c.pointer + 4 + 2048 > 0x4000 ? c.pointer + 4 + 2048 - 0x4000 : 0;
        EXPECT_EQ(beyond > 0, c.wraps);
        // The buffer reaches past 0x4000, so a sector's overrun can be compared there with its
        // copy at the ring's start.
        for (uint32_t i = 0; i < beyond; i++) ASSERT_EQ(cdc.buffer[i], cdc.buffer[0x4000 + i]) << i;
        // In the case that just fits, beyond is 0, so this checks that the ring's first byte was
        // left alone.
        EXPECT_EQ(cdc.buffer[beyond], 0xEE);
    }
}

TEST_F(McdTest, TheHostPortDeliversATransferWordByWord)
{
    regs()[0x33] = 0x20;
    fill_ring();
    reg_w(1, 0x42);  // data output, transfer-end interrupt
    // The count register holds the length less one. Each word takes 2 off, so 7 goes to 5, 3, 1
    // and ends at 0xFFFF.
    reg_w(2, 7);     // 8 bytes
    reg_w(3, 0);
    reg_w(4, 0xFE);  // from 0x3FFE: the port wraps inside the ring
    reg_w(5, 0x3F);
    regs()[4] = 3;  // to the sub CPU
    // Writing register 6 starts the transfer, so the output bit, count, address and destination
    // must be in place first.
    reg_w(6, 0);
    EXPECT_EQ(regs()[4], 0x43);  // data set ready
    // These status bits are active low: both are 0 while the transfer runs.
    EXPECT_EQ(cdc.if_status & 0x0A, 0);

    // The main CPU looks without moving the transfer.
    EXPECT_EQ(cdc_host_r(0), ring_word(0x3FFE));
    EXPECT_EQ(cdc.host_address, 0x3FFE);
    // Bit 6 says a word is ready and bit 7 that the end is reached. Bit 7 rises after the third
    // read, with one word left, and bit 6 falls after the fourth. The interrupt comes with bit 7,
    // hence i >= 2.
    const uint8_t flags[4] = {0x43, 0x43, 0xC3, 0x83};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(s68k_read16(0xFF8008), ring_word(0x3FFE + 2 * i)) << i;
        EXPECT_EQ(regs()[4], flags[i]) << i;
        EXPECT_EQ(level5(), i >= 2) << i;
    }
    EXPECT_EQ(cdc.byte_count, 0xFFFF);
    EXPECT_EQ(cdc.if_status & 0x4A, 0x0A);  // transfer off, its end pending
    // Even the CPU that owned the transfer reads 0xFFFF once it is over.
    EXPECT_EQ(cdc_host_r(1), 0xFFFF);

    reg_w(7, 0);  // acknowledged
    EXPECT_EQ(cdc.if_status & 0x40, 0x40);
    EXPECT_FALSE(level5());
}

TEST_F(McdTest, TheMainCpuReadsItsTransferAtA12008)
{
    fill_ring();
    // The transfer-end interrupt stays off here; the end is followed through the flags in register
    // 4.
    reg_w(1, 0x02);
    reg_w(2, 3);  // 4 bytes
    reg_w(3, 0);
    reg_w(4, 0x20);
    reg_w(5, 0);
    regs()[4] = 2;  // to the main CPU
    reg_w(6, 0);
    EXPECT_EQ(s68k_read16(0xFF8008), ring_word(0x20));  // the sub CPU only looks
    EXPECT_EQ(cdc.host_address, 0x20);
    EXPECT_EQ(m68k_read16(0xA12008), ring_word(0x20));
    EXPECT_EQ(regs()[4], 0xC2);  // the last word is next
    EXPECT_EQ(m68k_read16(0xA12008), ring_word(0x22));
    EXPECT_EQ(regs()[4], 0x82);
    EXPECT_EQ(cdc.byte_count, 0xFFFF);
}

TEST_F(McdTest, ATransferNeedsDataOutputAndAValidDestination)
{
    // These destinations start neither a DMA nor its event, although data output is on and a count
    // is set.
    for (uint8_t dest : {0, 1, 6}) {
        reg_w(1, 0x02);
        reg_w(2, 3);
        regs()[4] = dest;
        reg_w(6, 0);
        EXPECT_EQ(cdc.dma_code, 0u) << (int)dest;
        EXPECT_EQ(lmcd_event_times[MCD_EV_DMA], 0u) << (int)dest;
    }
    // Destination 3 is valid, so it is the cleared output bit that stops this start: the ready
    // flag 0x40 never joins the 3.
    reg_w(1, 0);
    regs()[4] = 3;
    reg_w(6, 0);
    EXPECT_EQ(regs()[4], 3);  // not started
    EXPECT_EQ(cdc_host_r(1), 0xFFFF);
}

// The address counts in units of 8 bytes, or 4 for PCM RAM, and moves on by the length: 0x1000 +
// 64 / 8 = 0x1008, 0x0200 + 40 / 4 = 0x020A. It is 16 bits wide, so 0xFFFF + 2 becomes 0x0001.
struct DmaCase {
    const char *name;
    uint8_t dest, mode;  // $FF8004 and $FF8003
    uint16_t address;    // $FF800A
    uint32_t n;          // bytes
    uint32_t code;
    uint16_t next_address;
};
VANTREL_PRINT_CASE_BY_NAME(DmaCase)

const DmaCase dma_cases[] = {
    {"word RAM 2M", 7, MCD_MODE_DMNA, 0x1000, 64, CDC_DMA_WRAM2M, 0x1008},
    {"word RAM 1M bank 0", 7, MCD_MODE_1M | MCD_MODE_RET, 0x0100, 2048, CDC_DMA_WRAM1M_0, 0x0200},
    {"word RAM 1M bank 1", 7, MCD_MODE_1M, 0x0100, 32, CDC_DMA_WRAM1M_1, 0x0104},
    {"program RAM", 5, MCD_MODE_RET, 0xFFFF, 16, CDC_DMA_PRG, 0x0001},
    {"PCM RAM", 4, MCD_MODE_RET, 0x0200, 40, CDC_DMA_PCM, 0x020A},
    {"word RAM 2M at the end", 7, MCD_MODE_DMNA, 0x7FFE, 64, CDC_DMA_WRAM2M, 0x8006},
};

class McdCdcDma : public McdTest, public ::testing::WithParamInterface<DmaCase> {};

TEST_P(McdCdcDma, CopiesAtOnceWhenTheTimeComes)
{
    const DmaCase &c = GetParam();
    fill_ring();
    regs()[0x33] = 0x20;
    regs()[3] = c.mode;
    regs()[4] = c.dest;
    regs()[0x0A] = (uint8_t)(c.address >> 8);
    regs()[0x0B] = (uint8_t)c.address;
    Lumo_mcd->pcm.bank = 3;
    reg_w(1, 0x42);
    reg_w(2, (uint8_t)(c.n - 1));
    reg_w(3, (uint8_t)((c.n - 1) >> 8));
    reg_w(4, 0x10);
    reg_w(5, 0x00);
    sub_at(2000);
    reg_w(6, 0);
    ASSERT_EQ(cdc.dma_code, c.code);
    // The copy takes 4 cycles for each count: 64 bytes begun at 2000 give 2252, then 2253. The | 1
    // keeps the time from being 0, which stands for no event.
    uint32_t when = (2000 + (c.n - 1) * 4) | 1;
    EXPECT_EQ(lmcd_event_times[MCD_EV_DMA], when);
    // The memory is not filled bit by bit: before its time the code is still set, and one event
    // then does the whole copy.
    lmcd_run_events(when - 2);
    EXPECT_EQ(cdc.dma_code, c.code);  // not yet
    lmcd_run_events(when);

    EXPECT_EQ(cdc.dma_code, 0u);
    EXPECT_EQ(cdc.byte_count, 0xFFFF);
    // Bit 7 marks the end; the ready bit stays clear because no word waits at the host port.
    EXPECT_EQ(regs()[4], c.dest | 0x80);
    EXPECT_EQ((uint32_t)regs()[0x0A] << 8 | regs()[0x0B], (uint32_t)(uint16_t)c.next_address);
    EXPECT_TRUE(level5());
    EXPECT_EQ(cdc.host_address, 0x10 + c.n);
    if (c.code == CDC_DMA_PCM) {
        // The PCM window is one 4 KB bank: address 0x0200 * 4 = 0x800, in bank 3 at 0x3800. PCM
        // RAM is compared byte by byte, the others as words.
        const uint8_t *bank = Lumo_mcd->pcm_ram + 3 * 0x1000 + (c.address * 4 & 0xFFC);
        for (uint32_t i = 0; i < c.n; i++) ASSERT_EQ(bank[i], cdc.buffer[0x10 + i]) << i;
        return;
    }
    const uint16_t *mem = c.code == CDC_DMA_PRG      ? Lumo_mcd->prg_ram
                          : c.code == CDC_DMA_WRAM2M ? Lumo_mcd->word_ram2M
                                                     : Lumo_mcd->word_ram1M[c.code - CDC_DMA_WRAM1M_0];
    uint32_t mask = c.code == CDC_DMA_PRG ? 0xFFFFF : c.code == CDC_DMA_WRAM2M ? 0x3FFF8 : 0x1FFF8;
    uint32_t size = c.code == CDC_DMA_PRG ? MCD_PRG_SIZE : c.code == CDC_DMA_WRAM2M ? MCD_WRAM_SIZE : MCD_WRAM_BANK;
    uint32_t off = (uint32_t)c.address * 8 & mask;
    // The comparison stops at the memory's end: 0x7FFE * 8 = 0x3FFF0 leaves room for 16 of the 64
    // bytes.
    for (uint32_t i = 0; i < c.n / 2 && off + 2 * i < size; i++)
        ASSERT_EQ(mem[off / 2 + i], ring_word(0x10 + 2 * i)) << i;
}

INSTANTIATE_TEST_SUITE_P(Destinations, McdCdcDma, ::testing::ValuesIn(dma_cases), case_name<DmaCase>);

TEST_F(McdTest, ACopyPastTheMemorysEndIsCut)
{
    fill_ring();
    const uint16_t after_prg = Lumo_mcd->word_ram2M[0];
    regs()[3] = MCD_MODE_RET;
    regs()[0x0A] = 0xFF, regs()[0x0B] = 0xFF;  // the last 8 bytes of program RAM
    // The DMA state is set by hand and run at once, without the registers or the event.
    cdc.byte_count = 63;
    cdc.dma_code = CDC_DMA_PRG;
    cdc_dma_update();
    EXPECT_EQ(Lumo_mcd->prg_ram[MCD_PRG_SIZE / 2 - 1], ring_word(6));
    EXPECT_EQ(Lumo_mcd->word_ram2M[0], after_prg);  // what follows program RAM in the block
    // The source moves over the full 64 bytes although 8 were stored.
    EXPECT_EQ(cdc.host_address, 64);

    const uint8_t after_pcm = Lumo_mcd->s68k_regs[0];
    Lumo_mcd->pcm.bank = 15;
    // 0x03FF * 4 = 0xFFC, so 4 of the 16 bytes fit and the last one is ring byte 3.
    regs()[0x0A] = 0x03, regs()[0x0B] = 0xFF;  // 4 bytes before the last bank's end
    cdc.byte_count = 15;
    cdc.host_address = 0;
    cdc.dma_code = CDC_DMA_PCM;
    cdc_dma_update();
    EXPECT_EQ(Lumo_mcd->pcm_ram[0xFFFF], cdc.buffer[3]);
    EXPECT_EQ(Lumo_mcd->s68k_regs[0], after_pcm);  // what follows PCM RAM
}

TEST_F(McdTest, TheContextsRoundTripAndTheOldOneTakesItsDestinationFromTheGateArray)
{
    fill_ring();
    cdc.if_status = 0x9D, cdc.if_control = 0x62, cdc.byte_count = 0x0123, cdc.host_address = 0x3456;
    cdc.block_pointer = 0x1111, cdc.write_address = 0x2222, cdc.control0 = 0x84, cdc.control1 = 0x05;
    cdc.decode_time = 0xCAFEBABE;
    // The context numbers the destinations in its own way: code 1 is saved as 3 and code 4 as 1.
    // The load must turn them back.
    const uint32_t modes[6] = {0, 3, 4, 5, 1, 2};
    for (uint32_t code = 0; code < 6; code++) {
        cdc.dma_code = code;
        std::vector<uint8_t> block(CDC_CONTEXT_SIZE);
        ASSERT_EQ(lmcd_chunk_save(52, block.data()), CDC_CONTEXT_SIZE);
        EXPECT_EQ(block[CDC_CONTEXT_SIZE - 1], modes[code]);
        EXPECT_EQ(get16(&block[4]), 0x3456u);
        EXPECT_EQ(get32(&block[24]), 0xCAFEBABEu);
        CdcState kept = cdc;
        // Clearing the whole state first means a nonzero field that the context left out would
        // differ afterwards.
        std::memset(&cdc, 0, sizeof cdc);
        lmcd_chunk_load(52, block.data(), (uint32_t)block.size());
        EXPECT_EQ(std::memcmp(&kept, &cdc, sizeof cdc), 0) << code;
    }

    // The old context has no DMA code, so registers 4 and 3 must be set before it is loaded.
    // Destination 7 needs the mode to tell the word RAM layouts apart, and the host port's 3 gives
    // no DMA.
    const struct {
        uint8_t dest, mode;
        uint32_t code;
    } old_cases[] = {{5, 0, CDC_DMA_PRG},
                     {4, 0, CDC_DMA_PCM},
                     {7, MCD_MODE_1M | MCD_MODE_RET, CDC_DMA_WRAM1M_0},
                     {7, MCD_MODE_1M, CDC_DMA_WRAM1M_1},
                     {7, MCD_MODE_DMNA, CDC_DMA_WRAM2M},
                     {7, 0, CDC_DMA_NONE},
                     {3, MCD_MODE_DMNA, CDC_DMA_NONE}};
    std::vector<uint8_t> old(MCD_CONTEXT_LIMIT, 0);
    old[5] = 0x77;
    put16(&old[67900], 0x0ABC);
    old[67928] = 0x80;
    for (const auto &c : old_cases) {
        regs()[4] = c.dest;
        regs()[3] = c.mode;
        lmcd_chunk_load(19, old.data(), (uint32_t)old.size());
        EXPECT_EQ(cdc.dma_code, c.code) << (int)c.dest << " " << (int)c.mode;
    }
    EXPECT_EQ(cdc.buffer[5], 0x77);
    EXPECT_EQ(cdc.host_address, 0x0ABC);
    EXPECT_EQ(cdc.control0, 0x80);
    EXPECT_EQ(cdc.decode_time, 0xCAFEBABEu);  // kept
}

TEST_F(McdDiscTest, AReadDeliversItsSectorsToTheController)
{
    reg_w(10, 0x84);
    at(0, 0, CD_READY);
    command({3, 0, 0, 0, 0, 2, 0, 5});          // 00:02:05, sector 5
    for (int i = 0; i < 11; i++) cdd_update();  // the seek (latency 11, one counted), then 10 more ticks
    EXPECT_EQ(cdd.lba, 2);
    for (uint8_t sector : {2, 3}) {
        // The tick moves the block pointer, so the place of the next sector is worked out before
        // it.
        uint32_t p = (cdc.block_pointer + 2352u) & 0x3FFF;
        cdd_update();
        const uint8_t header[4] = {0x00, 0x02, sector, 0x01};  // 00:02:0n, mode 1
        EXPECT_EQ(std::memcmp(cdc.buffer + p, header, 4), 0) << (int)sector;
        EXPECT_EQ(cdc.buffer[p + 4], sector);
        EXPECT_EQ(std::memcmp(cdc.header, header, 4), 0);
    }
    EXPECT_EQ(cdd.lba, 4);
}

TEST_F(McdDiscTest, ASubProgramReadsSectorsThroughThePortAndByDmaIntoBothRams)
{
    std::vector<uint16_t> prog = load_words(MCD_CD_READ);
    ASSERT_FALSE(prog.empty()) << MCD_CD_READ;
    put_prg(0, prog);
    main_at(0);
    LumoWrite8_mcd_io(0xA12003, MCD_MODE_DMNA);  // word RAM to the sub CPU
    release_sub();
    bool done = false;
    for (int frame = 0; frame < 30 && !done; frame++) {
        lmcd_prepare_frame();
        // A frame is 262 lines of 488 main CPU cycles. The sync after it brings the sub CPU up to
        // the same time before its result is read.
        for (int line = 0; line < 262; line++) lmcd_run_cpus(488);
        lmcd_sync_s68k(Lumo.m68k_target);
        done = Lumo_mcd->prg_ram[0x1000 / 2] == 0x600D;
    }
    ASSERT_TRUE(done);
    for (uint32_t i = 0; i < 1024; i++) {
        ASSERT_EQ(Lumo_mcd->prg_ram[0x10000 / 2 + i], 0x0505) << i;   // sector 5 by the port
        ASSERT_EQ(Lumo_mcd->prg_ram[0x20000 / 2 + i], 0x0606) << i;   // sector 6 by DMA
        ASSERT_EQ(Lumo_mcd->word_ram2M[0x800 / 2 + i], 0x0707) << i;  // sector 7 by DMA
    }
    EXPECT_EQ(Lumo_mcd->prg_ram[0x20800 / 2], 0);  // nothing past the sectors
    EXPECT_EQ(Lumo_mcd->word_ram2M[0x1000 / 2], 0);
    EXPECT_EQ(Lumo_mcd->word_ram2M[0x7FE / 2], 0);
    // The word RAM copy began at byte 0x800, which is 0x0100 in units of 8, and 256 units later
    // stands at 0x0200.
    EXPECT_EQ(regs()[0x0A] << 8 | regs()[0x0B], 0x0100 + 2048 / 8);
}

}  // namespace mcd_cdc_test
