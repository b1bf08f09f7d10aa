// The two-wire EEPROM driven through the save-memory window as a game drives it, and the
// SPI EEPROM bit by bit.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "carthw_fixture.h"
#include "eeprom.h"
#include "test_cases.h"

namespace {

// Plays the 68000's side of the bus with word writes at 0x200000. clk and din are the bit
// positions of the two driven lines and must match eeprom_lines, which chip sees to. The chip
// judges a change by how long it stands, so t moves on with each one.
class TwoWire : public CartHwTest {
protected:
    uint32_t t = 1000;
    uint8_t clk = 1, din = 0;

    // make_rom comes first because it resets the save memory to a plain 16 KB. The EEPROM settings
    // are in place before insert, so the map and the power-on run with them.
    void chip(uint8_t type, uint8_t c = 1, uint8_t in = 0, uint8_t out = 0)
    {
        make_rom(0x80000);
        Lumo.sram.flags = SRAM_ENABLED | SRAM_EEPROM;
        Lumo.sram.start = 0x200000;
        Lumo.sram.end = 0x200001;
        Lumo.sram.eeprom_type = type;
        Lumo.sram.eeprom_lines[0] = clk = c;
        Lumo.sram.eeprom_lines[1] = din = in;
        Lumo.sram.eeprom_lines[2] = out;
        std::free(Lumo.sram.data);
        // 8 KB covers the largest type here, whose last address is 0x1FFF.
        Lumo.sram.size = 0x2000;
        Lumo.sram.data = static_cast<uint8_t *>(std::calloc(1, Lumo.sram.size));
        insert(nullptr);
        // Time starts again near 1000 cycles, so an older stamp must not be compared with it. The
        // bus is then left idle, both lines high.
        last_write = 0;
        lines(1, 1);
    }
    // The lines as the 68000 writes them, 20 cycles after the last write.
    void lines(int scl, int sda, uint32_t gap = 20)
    {
        t += gap;
        set_now(t);
        // With the clock on bit 9 and data on bit 8, both lines high make the word 0x300.
        m68k_write16(0x200000, (uint16_t)(scl << clk | sda << din));
    }
    // A START is SDA falling while SCL is high. SDA is raised with the clock low, since a rise
    // during a high clock would be a STOP.
    void start()
    {
        lines(0, 1);
        lines(1, 1);
        lines(1, 0);
    }
    // A STOP is SDA rising while SCL is high, so SDA is first brought low under a low clock.
    void stop()
    {
        lines(0, 0);
        lines(1, 0);
        lines(1, 1);
        lines(1, 1);  // the STOP is processed
    }
    // The data line holds still for the whole high clock; a change there would read as a START or
    // STOP.
    void bit(int b)
    {
        lines(0, b);
        lines(1, b);
        lines(0, b);
    }
    // The highest bit goes first. The ninth clock leaves SDA high for the chip to answer, and the
    // answer is not checked.
    void byte(uint32_t v)
    {
        for (int i = 7; i >= 0; i--) bit((v >> i) & 1);
        bit(1);  // acknowledge clock
    }
    // A read sampled while the clock is high.
    uint32_t read_bit()
    {
        lines(0, 1);
        lines(1, 1);
        // No line changes here: the wait lets the rising clock stand for 20 cycles before the
        // read.
        t += 20;
        set_now(t);
        uint32_t v = m68k_read16(0x200000) >> Lumo.sram.eeprom_lines[2] & 1;
        lines(0, 1);
        return v;
    }
    uint32_t read_byte()
    {
        uint32_t v = 0;
        for (int i = 0; i < 8; i++) v = v << 1 | read_bit();
        // A low SDA on the ninth clock asks for another byte, so calls can follow each other in a
        // sequential read.
        bit(0);  // the master's acknowledge
        return v;
    }
    // START and the address phase of a write at a (the device byte for types 2 and 3).
    void address(uint8_t type, uint32_t a, int read = 0)
    {
        start();
        if (type == 0) {
            // Type 0 packs a 7-bit address and the read flag into one byte: address 9 for reading
            // is 0x13. No repeated START is needed.
            byte((a << 1 | (uint32_t)read) & 0xFF);
            return;
        }
        // Type 2 carries address bits 8-10 in the device byte: 0x345 gives 0xA6, then 0x45. Type 3
        // sends 0xA0 and puts its upper five bits in a byte of their own.
        byte(0xA0 | ((type == 2 ? a >> 8 : 0) & 7) << 1);
        if (type == 3) byte((a >> 8) & 0x1F);
        byte(a & 0xFF);
        if (read) {
            start();  // a repeated START keeps the address
            byte(0xA1);
        }
    }
};

struct TwoWireCase {
    const char *name;
    uint8_t type;
    // The bit positions of clock, data in and data out, in that order.
    uint8_t lines[3];
    uint32_t page;  // bytes in a write page
    uint32_t last;  // the last byte address
};
VANTREL_PRINT_CASE_BY_NAME(TwoWireCase)
const TwoWireCase two_wire_cases[] = {
    {"type0", 0, {1, 0, 0}, 4, 0x7F},
    {"type2", 2, {1, 0, 0}, 16, 0x7FF},
    {"type3 lines", 3, {9, 8, 7}, 16, 0x1FFF},
};

class TwoWireTypes : public TwoWire, public ::testing::WithParamInterface<TwoWireCase> {};

// For type 0 the page is 0x7C-0x7F and writing starts at 0x7E. The bytes 0x10 to 0x14 land at
// 0x7E, 0x7F, 0x7C, 0x7D and again at 0x7E, where 0x14 replaces 0x10.
TEST_P(TwoWireTypes, WritesWrapWithinAPage)
{
    const TwoWireCase &c = GetParam();
    chip(c.type, c.lines[0], c.lines[1], c.lines[2]);
    uint32_t base = c.last + 1 - c.page;  // the last page
    address(c.type, base + c.page - 2);
    for (uint32_t i = 0; i <= c.page; i++) byte(0x10 + i);  // page + 1 bytes: the last two wrap to the page's start
    stop();
    const uint8_t *d = Lumo.sram.data;
    EXPECT_EQ(d[base + c.page - 2], 0x10 + c.page);
    EXPECT_EQ(d[base + c.page - 1], 0x11);
    EXPECT_EQ(d[base], 0x12);
    EXPECT_EQ(d[base + c.page - 3], 0x10 + c.page - 1);
    EXPECT_EQ(Lumo.sram.changed, 1);
    EXPECT_EQ(d[base - 1], 0);  // nothing outside the page
}

TEST_P(TwoWireTypes, SequentialReadsRunOnAndWrap)
{
    const TwoWireCase &c = GetParam();
    chip(c.type, c.lines[0], c.lines[1], c.lines[2]);
    Lumo.sram.data[c.last] = 0xA5;
    Lumo.sram.data[0] = 0x3C;
    // The same value sits at address 0 and just after the last byte, so the second read matches
    // whether the address wraps at the chip's size or runs on in the 8 KB buffer.
    Lumo.sram.data[(c.last + 1) & 0x1FFF] = 0x3C;
    address(c.type, c.last, 1);
    EXPECT_EQ(read_byte(), 0xA5u);
    EXPECT_EQ(read_byte(), 0x3Cu);
    stop();
}

INSTANTIATE_TEST_SUITE_P(Types, TwoWireTypes, ::testing::ValuesIn(two_wire_cases), case_name<TwoWireCase>);

// A change counts only once it has stood long enough, which shows when a later write arrives. The
// first rise is replaced after 10 cycles and leaves ee_cycle alone; the second stands for 20 and
// adds one.
TEST_F(TwoWire, ChangesWithin15CyclesReplaceEachOtherUnseen)
{
    chip(0);
    address(0, 5);
    uint8_t cycle = Lumo.m.ee_cycle;
    lines(1, 0);      // a rising clock...
    lines(0, 0, 10);  // ...replaced within 10 cycles
    lines(0, 0);
    lines(0, 0);
    EXPECT_EQ(Lumo.m.ee_cycle, cycle);
    lines(1, 0);
    lines(1, 0);  // held long enough: seen
    EXPECT_EQ(Lumo.m.ee_cycle, cycle + 1);
}

TEST_F(TwoWire, AReadLateInTheLowClockGivesTheNextBit)
{
    chip(0);
    // Bit 7 is 1 and bit 6 is 0, so the two reads below tell which bit is on the line.
    Lumo.sram.data[9] = 0x80;
    address(0, 9, 1);
    lines(0, 1);
    lines(1, 1);  // cycle 10: bit 7
    lines(0, 1);  // the clock falls
    t += 10;
    set_now(t);
    EXPECT_EQ(m68k_read16(0x200000) & 1, 1u);
    t += 20;
    set_now(t);
    EXPECT_EQ(m68k_read16(0x200000) & 1, 0u);  // 30 cycles on: bit 6
}

// The upper address bits, 3 for 0x345, go out in the first device byte only. The reading byte 0xA1
// has zeros there and must not clear them.
TEST_F(TwoWire, RepeatedStartKeepsTheAddress)
{
    chip(2);
    Lumo.sram.data[0x345] = 0x77;
    address(2, 0x345, 1);
    EXPECT_EQ(Lumo.m.ee_address & 0x7FF, 0x345);
    EXPECT_EQ(read_byte(), 0x77u);
}

TEST_F(TwoWire, AReadingDeviceByteSuppressesStores)
{
    chip(3);
    start();
    byte(0xA1);
    // Cleared after the device byte, so the flag reports on the three data bytes alone.
    Lumo.sram.changed = 0;
    for (int i = 0; i < 3; i++) byte(0x00);
    stop();
    EXPECT_EQ(Lumo.sram.changed, 0);
    for (uint32_t i = 0; i < 0x2000; i++) ASSERT_EQ(Lumo.sram.data[i], 0) << i;
}

TEST_F(TwoWire, ByteWritesGoThroughTheWordLatch)
{
    chip(0);
    t += 20;
    set_now(t);
    // An odd address drives the low half of the word, where bit 1 is the clock and bit 0 the data.
    m68k_write8(0x200001, 0x02);  // SCL high, SDA low from the odd byte
    t += 20;
    set_now(t);
    EXPECT_EQ(Lumo.m.eeprom_latch[1], 0x02);
    EXPECT_EQ(m68k_read8(0x200001) & 1, 0u);
    EXPECT_EQ(Lumo.m.ee_status & EE_ST_OPEN, EE_ST_OPEN);  // SDA fell with SCL high: START
}

// SPI ---------------------------------------------------------------------------------------
class Spi : public CartHwTest {
protected:
    // Bits of the port word; bit 0 carries the data into the chip. HOLD_OFF goes with nearly each
    // write, as the chip ignores clock edges without it.
    enum : uint32_t { HOLD_OFF = 4, CLOCK = 2, DESELECT = 8 };

    // The base SetUp clears the hooks and starts the machine, so it has to run before the module
    // is inserted.
    void SetUp() override
    {
        CartHwTest::SetUp();
        make_rom(0x100000);
        insert(carthw_pier_startup);
    }
    // DESELECT is raised first, so that its fall starts a new command even when the chip was still
    // selected.
    static void select()
    {
        eeprom_spi_write(HOLD_OFF | DESELECT);
        eeprom_spi_write(HOLD_OFF);
    }
    // Data is set while the clock is low and taken on the rising edge, highest bit first. Sending
    // 5 gives 00000101; fewer bits leave a command unfinished on purpose.
    static void send(uint32_t v, int bits = 8)
    {
        for (int i = bits - 1; i >= 0; i--) {
            uint32_t d = (v >> i) & 1;
            eeprom_spi_write(HOLD_OFF | d);
            eeprom_spi_write(HOLD_OFF | CLOCK | d);
        }
    }
    // One bit is read after each rising edge, so eight clocks build a byte from its highest bit
    // down.
    static uint32_t receive()
    {
        uint32_t v = 0;
        for (int i = 0; i < 8; i++) {
            eeprom_spi_write(HOLD_OFF);
            eeprom_spi_write(HOLD_OFF | CLOCK);
            v = v << 1 | eeprom_spi_read();
        }
        return v;
    }
    static void command(uint32_t op)
    {
        select();
        send(op);
        eeprom_spi_write(HOLD_OFF | DESELECT);
    }
    // Opcode 2, a 16-bit address, the data, then the deselect that ends it. Without command(6)
    // beforehand nothing is stored.
    static void write(uint32_t a, const std::vector<uint8_t> &bytes)
    {
        select();
        send(2);
        send(a, 16);
        for (uint8_t b : bytes) send(b);
        eeprom_spi_write(HOLD_OFF | DESELECT);
    }
    static std::vector<uint32_t> read(uint32_t a, int n)
    {
        select();
        send(3);
        send(a, 16);
        std::vector<uint32_t> v;
        for (int i = 0; i < n; i++) v.push_back(receive());
        eeprom_spi_write(HOLD_OFF | DESELECT);
        return v;
    }
    static uint32_t status()
    {
        select();
        send(5);
        uint32_t v = receive();
        EXPECT_EQ(receive(), v);  // sent again every 8 clocks
        eeprom_spi_write(HOLD_OFF | DESELECT);
        return v;
    }
};

// Opcode 6 sets the write-enable latch, which shows as 0x02 in the status, and opcode 4 clears it.
// The first write comes before either and must leave the byte at 0.
TEST_F(Spi, WriteNeedsWriteEnableAndReadsBack)
{
    write(0x1234, {0xAB});
    EXPECT_EQ(Lumo.sram.data[0x1234], 0);
    command(6);
    EXPECT_EQ(status(), 0x02u);
    write(0x1234, {0xAB, 0xCD});
    EXPECT_EQ(read(0x1234, 2), (std::vector<uint32_t>{0xAB, 0xCD}));
    EXPECT_EQ(status(), 0x02u);  // a write leaves the latch set
    command(4);
    EXPECT_EQ(status(), 0x00u);
}

// Pairs of addresses on both sides of each limit: 0x04 guards from 0xC000 up, 0x08 from 0x8000 up,
// and 0x0C the whole space.
struct SpiProtectCase {
    const char *name;
    uint32_t status;
    uint32_t addr;
    bool stored;
};
VANTREL_PRINT_CASE_BY_NAME(SpiProtectCase)
const SpiProtectCase spi_protect_cases[] = {
    {"none", 0x00, 0xFFFF, true},           {"upper quarter low", 0x04, 0xBFFF, true},
    {"upper quarter", 0x04, 0xC000, false}, {"upper half low", 0x08, 0x7FFF, true},
    {"upper half", 0x08, 0x8000, false},    {"all", 0x0C, 0x0000, false},
};

class SpiProtect : public Spi, public ::testing::WithParamInterface<SpiProtectCase> {};

TEST_P(SpiProtect, BlockProtectionGuardsItsRange)
{
    const SpiProtectCase &c = GetParam();
    command(6);
    select();
    send(1);
    // For 0x04 the byte sent is 0xF7, yet the status must read 0x06: bit 0x04 from the write and
    // 0x02 from the enable latch.
    send(c.status | 0xF3);  // only the protection bits are taken
    eeprom_spi_write(HOLD_OFF | DESELECT);
    EXPECT_EQ(status(), c.status | 2);
    write(c.addr, {0x5A});
    EXPECT_EQ(Lumo.sram.data[c.addr] == 0x5A, c.stored);
}
INSTANTIATE_TEST_SUITE_P(Ranges, SpiProtect, ::testing::ValuesIn(spi_protect_cases), case_name<SpiProtectCase>);

// 0x127F ends a 128-byte page, so the second byte goes back to 0x1200 and not on to 0x1280. Reads
// know no pages and run from 0xFFFF to 0.
TEST_F(Spi, PagesWrapAt128BytesAndReadsWrapTheSpace)
{
    command(6);
    write(0x127F, {1, 2});
    EXPECT_EQ(Lumo.sram.data[0x127F], 1);
    EXPECT_EQ(Lumo.sram.data[0x1200], 2);
    EXPECT_EQ(Lumo.sram.data[0x1280], 0);
    Lumo.sram.data[0xFFFF] = 0x11;
    Lumo.sram.data[0] = 0x22;
    EXPECT_EQ(read(0xFFFF, 2), (std::vector<uint32_t>{0x11, 0x22}));
}

TEST_F(Spi, HoldIgnoresEdgesButRecordsTheClock)
{
    command(6);
    select();
    // Seven of the eight bits of opcode 5 are sent, leaving a final 1 to clock in.
    send(5 >> 1, 7);                         // RDSR but its last bit
    eeprom_spi_write(CLOCK | 1);             // held: the edge is not seen...
    eeprom_spi_write(HOLD_OFF | CLOCK | 1);  // ...nor this one, the clock being high already
    EXPECT_EQ(spi_eeprom.state, SPI_OPCODE);
    // Lowering the clock with the hold off makes the next rise a real edge; it brings the eighth
    // bit and the chip moves on to sending data.
    eeprom_spi_write(HOLD_OFF | 1);
    eeprom_spi_write(HOLD_OFF | CLOCK | 1);
    EXPECT_EQ(spi_eeprom.state, SPI_DATA_OUT);
}

// With no buffer the write must pass without a store, and a read gives eight 1 bits, 0xFF.
TEST_F(Spi, WithoutSaveMemoryNothingIsStoredAndReadsAreOnes)
{
    std::free(Lumo.sram.data);
    Lumo.sram.data = nullptr;
    Lumo.sram.size = 0;
    command(6);
    write(0x10, {0});
    EXPECT_EQ(read(0x10, 1), (std::vector<uint32_t>{0xFF}));
}

// The copy is taken with the write-enable latch set and command(4) then clears it, so a status of
// 0x02 can only come from the restored chunk.
TEST_F(Spi, ChunkRestoresTheChipState)
{
    command(6);
    SpiEeprom saved = spi_eeprom;
    command(4);
    restore(66, &saved, sizeof saved);
    EXPECT_EQ(status(), 0x02u);
}

}  // namespace
