// The CD controller: host reads, DMA into PRG-RAM while the main CPU holds the sub CPU's
// bus, sectors wrapping round the buffer, and its two interrupts.
#include <cstring>

#include "cd_hw/cd_controller.h"
#include "cd_hw/cd_drive.h"
#include "cd_hw/megacd_regs.h"
#include "cpu_68000/cpu68k.h"
#include "mcd_fixture.h"

namespace {

using CdController = MegaCdMachine;

// Register number to $FF8005, then its value to $FF8007. The number is selected again for each
// access, so the tests don't depend on where the last one left it.
void cdc_write(uint32_t r, uint32_t v)
{
    mcd_sub_reg_write8(0xFF8005, r);
    mcd_sub_reg_write8(0xFF8007, v);
}
uint32_t cdc_read(uint32_t r)
{
    mcd_sub_reg_write8(0xFF8005, r);
    return mcd_sub_reg_read8(0xFF8007);
}

// DBC, DAC and the destination, then DTRG with data output on (and the given interrupt
// enables).
void start_transfer(uint32_t destination, uint32_t bytes, uint32_t dac, uint32_t enables = 0)
{
    // The byte count goes in less one, split over registers 2 and 3: 64 bytes give 0x3F and 0. The
    // source 0x200 becomes 0x00 and 0x02 in registers 4 and 5. The write to register 6 starts the
    // transfer, so it has to come last.
    mcd_sub_reg_write8(0xFF8004, destination);
    cdc_write(1, CDC_DOUTEN | enables);
    cdc_write(2, (bytes - 1) & 0xFF);
    cdc_write(3, (bytes - 1) >> 8);
    cdc_write(4, dac & 0xFF);
    cdc_write(5, dac >> 8);
    cdc_write(6, 0);
}

bool edt(void) { return megacd_hw.regs[MCD_REG_CDC_MODE] & MCD_EDT; }
bool dsr(void) { return megacd_hw.regs[MCD_REG_CDC_MODE] & MCD_DSR; }

TEST_F(CdController, SubHostReadsOfAFourByteTransfer)
{
    const uint8_t bytes[4] = {0x12, 0x34, 0x56, 0x78};
    std::memcpy(&megacd_hw.cdc.ram[0x100], bytes, 4);
    start_transfer(3, 4, 0x100);
    EXPECT_TRUE(dsr());
    EXPECT_EQ(mcd_sub_reg_read16(0xFF8008), 0x1234u);
    EXPECT_TRUE(edt()) << "the first read latched the last word";
    EXPECT_TRUE(dsr());
    EXPECT_EQ(mcd_sub_reg_read16(0xFF8008), 0x5678u);
    EXPECT_FALSE(dsr());
    // Reads after the end repeat the last word; they don't run on into the buffer.
    for (int i = 0; i < 2; i++) EXPECT_EQ(mcd_sub_reg_read16(0xFF8008), 0x5678u);
    EXPECT_EQ(megacd_regs_read16(0xA12008), 0x5678u) << "not the main CPU's transfer";
}

TEST_F(CdController, PrgRamDmaWaitsWhileTheMainCpuHoldsTheBus)
{
    // Byte i holds i + 1, so the first word is 0x0102 and the last, from bytes 62 and 63, is
    // 0x3F40.
    for (uint32_t i = 0; i < 64; i++) megacd_hw.cdc.ram[0x200 + i] = (uint8_t)(i + 1);
    megacd_regs_write8(0xA12001, 3);  // reset released, bus requested
    ASSERT_TRUE(cpu68k_sub_state.stopped & CPU68K_HALT);
    mcd_sub_reg_write16(0xFF800A, 0x1000);  // PRG-RAM $8000
    start_transfer(5, 64, 0x200);
    // The register counts units of 8 bytes, 0x1000 * 8 = 0x8000. It is set again after
    // start_transfer, so the DMA begins there whatever the mode write did to it.
    megacd_hw.regs[MCD_REG_DMA_ADDRESS] = 0x1000;
    // The second half moves all 64 bytes in 64 * 16 = 1,024 units, so a target this late shows
    // that the held bus stops the DMA, not a lack of time.
    cd_controller_dma_update(100000);
    EXPECT_EQ(mcd_prg_word(0x8000), 0) << "nothing moves while the bus is held";
    EXPECT_FALSE(edt());

    // The main CPU's clock goes one line on before the write that drops the bus request and keeps
    // the reset released.
    cpu68k_main_state.cycles = 3420;
    megacd_regs_write8(0xA12001, 1);
    cd_controller_dma_update(megacd_hw.cdc.cycles + 64 * 16);
    EXPECT_EQ(mcd_prg_word(0x8000), 0x0102);
    EXPECT_EQ(mcd_prg_word(0x803E), 0x3F40);
    EXPECT_TRUE(edt());
    // 64 bytes are 8 units of 8, so the address ends at 0x1008.
    EXPECT_EQ(megacd_hw.regs[MCD_REG_DMA_ADDRESS], 0x1000 + 64 / 8);
}

TEST_F(CdController, ASectorPastTheBufferEndWrapsToItsStart)
{
    ASSERT_TRUE(mcd_open_iso(40));
    megacd_hw.drive.lba = 20;
    cdc_write(10, CDC_DECEN | CDC_WRRQ);
    // The decoder moves the pointer on by a sector's 2,352 bytes before it stores, so setting it
    // back by that much puts the block at 0x3F00.
    megacd_hw.cdc.pt = (uint16_t)(0x3F00 - 2352);
    // The header is in BCD: 00:02:20 is frame 2 * 75 + 20 = 170, and less the 150 of the lead-in
    // this is sector 20, the drive's position.
    const uint8_t header[4] = {0x00, 0x02, 0x20, 0x01};
    cdc_decoder_update(header);
    const uint8_t *ram = megacd_hw.cdc.ram;
    EXPECT_EQ(std::memcmp(&ram[0x3F00], header, 4), 0);
    // User data byte j of sector 20 sits at 0x3F04 + j, its tail at j - 0xFC.
    EXPECT_EQ(ram[0x3F04], mcd_iso_byte(20, 0));
    // The buffer ends at 0x4000, and 0x3F04 + 0xFC is exactly that, so byte 0xFC is the first to
    // wrap. The last one, 2047, lands on 2047 - 252 = 0x703.
    EXPECT_EQ(ram[0x0000], mcd_iso_byte(20, 0xFC));
    EXPECT_EQ(ram[0x0703], mcd_iso_byte(20, 2047));
}

TEST_F(CdController, AModeTwoSectorTheDriveCannotReadLeavesTheBuffer)
{
    ASSERT_TRUE(mcd_open_iso(40));
    // No sector of the image lies at -1, and the header's last byte says mode 2. Only the four
    // header bytes may then reach the buffer.
    megacd_hw.drive.lba = -1;
    cdc_write(10, CDC_DECEN | CDC_WRRQ);
    megacd_hw.cdc.pt = 0x1000 - 2352;
    // A fill the test can recognise: a byte that no longer reads 0x5A was written by the decoder.
    std::memset(&megacd_hw.cdc.ram[0x1000], 0x5A, 2400);
    const uint8_t header[4] = {0x00, 0x02, 0x00, 0x02};
    cdc_decoder_update(header);
    EXPECT_EQ(std::memcmp(&megacd_hw.cdc.ram[0x1000], header, 4), 0);
    int changed = 0;
    for (uint32_t i = 4; i < 2332; i++) changed += megacd_hw.cdc.ram[0x1000 + i] != 0x5A;
    EXPECT_EQ(changed, 0);
}

TEST_F(CdController, Stat3ReadEndsTheDecoderInterrupt)
{
    cdc_write(10, CDC_DECEN);
    cdc_write(1, CDC_DECI);
    cdc_decoder_update(nullptr);
    // The status bits are active low: 0 means the interrupt is raised. Reading register 15 ends
    // it, so the same bit reads as set afterwards, and a second read of register 15 returns 0x80
    // for no new status.
    EXPECT_EQ(cdc_read(1) & CDC_DECI, 0u) << "active";
    EXPECT_EQ(cdc_read(15), 0u) << "a new status";
    EXPECT_EQ(cdc_read(1) & CDC_DECI, CDC_DECI);
    EXPECT_EQ(cdc_read(15), 0x80u);
    EXPECT_EQ(megacd_hw.cdc.irq & CDC_DECI, 0);
}

struct EndCase {
    const char *name;
    bool deci_active;
    bool new_edge;
};

TEST_F(CdController, TransferEndWithTheDecoderInterruptActiveRaisesNoNewEdge)
{
    // Decoder and transfer end share level 5. The request is an edge, so a transfer that ends
    // while the decoder's flag still holds the line up adds no second one.
    const EndCase cases[] = {{"decoder_active", true, false}, {"decoder_idle", false, true}};
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.name);
        mcd_sub_reg_write8(0xFF8033, 1 << 5);
        // The second case expects no decoder flag, though the first leaves one set, so the
        // controller has to be cleared between the two.
        cdc_write(15, 0);
        cdc_write(10, CDC_DECEN);
        cdc_write(1, CDC_DOUTEN | CDC_DECI | CDC_DTEI);
        if (c.deci_active) {
            cdc_decoder_update(nullptr);
            EXPECT_TRUE(megacd_hw.irq_pending & (1 << 5));
        }
        // The acknowledge takes away the pending level but not the controller's own flag, so a
        // level 5 request seen below can only come from the transfer's end.
        megacd_sub_irq_ack(5);
        // Two bytes are a single word. It is latched at once as the last one, so the transfer ends
        // without a host read.
        start_transfer(3, 2, 0, CDC_DECI | CDC_DTEI);
        EXPECT_TRUE(edt());
        EXPECT_TRUE(megacd_hw.cdc.irq & CDC_DTEI);
        EXPECT_EQ((megacd_hw.irq_pending & (1 << 5)) != 0, c.new_edge);
        EXPECT_EQ((megacd_hw.cdc.irq & CDC_DECI) != 0, c.deci_active);
    }
}

}  // namespace
