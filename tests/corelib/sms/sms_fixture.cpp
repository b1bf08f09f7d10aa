/*
 * Starts and stops the emulated 8-bit console around each test, and gives tests short ways to
 * build a cartridge, reach memory through the Z80's maps and run code. A test first fills image
 * and then calls insert, which copies it into a guarded block and powers on, so later changes to
 * image do not reach the running machine. The console lives in the globals Lumo, LumoIn, LumoMem
 * and CZ80, which is why the helpers can be static.
 */
#include "sms_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draw.h"
#include "memmap.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {
const size_t GUARD = 0x10000;  // a whole allocation granule on every platform
}

void SmsTest::SetUp()
{
    std::memset(&LumoIn, 0, sizeof LumoIn);
    LumoIn.option_word = OPT_DEFAULT;
    LumoInit();
    LumoDrawSetOutFormat(OUT_FORMAT_8BIT, 0);
    image.clear();
}

void SmsTest::TearDown()
{
    std::free(Lumo.sram.data);
    std::memset(&Lumo.sram, 0, sizeof Lumo.sram);
    LumoDrawSetOutFormat(OUT_FORMAT_8BIT, 0);  // the 8-bit machines' finaliser too
    LumoDrawSetOutBuf(nullptr, 0);
    LumoIn.hardware = 0;
    Lumo.rom = nullptr;
    Lumo.rom_size = 0;
    release();
}

void SmsTest::release()
{
    if (!block) return;
#ifdef _WIN32
    VirtualFree(block, 0, MEM_RELEASE);
#else
    // munmap needs the guard counted in, since block_size holds only the accessible part.
    munmap(block, block_size + GUARD);
#endif
    block = nullptr;
}

void SmsTest::make_banked(uint32_t size)
{
    image.assign(size, 0);
    // Offset 0x4000 gets 2 and 0x6000 gets 3; the number wraps to 0 at 2 MB.
    for (uint32_t i = 0; i < size; i++) image[i] = (uint8_t)(i >> 13);
}

void SmsTest::put(uint32_t offset, const std::vector<uint8_t> &bytes)
{
    if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size(), 0);
    std::memcpy(&image[offset], bytes.data(), bytes.size());
}

void SmsTest::put_header(uint32_t at, uint32_t product, uint16_t checksum)
{
    std::vector<uint8_t> h(16, 0);
    std::memcpy(h.data(), "TMR SEGA", 8);
    h[10] = (uint8_t)checksum;
    h[11] = (uint8_t)(checksum >> 8);
    // Low byte first: 0x40207067 is stored as 67 70 20 40, so the region nibble lands in the last
    // byte.
    for (int i = 0; i < 4; i++) h[12 + i] = (uint8_t)(product >> (8 * i));
    put(at, h);
}

void SmsTest::insert(uint16_t hardware)
{
    release();
    // The smallest power of two from 64 KB that holds image: 0xA000 bytes get 0x10000, 0x10001 get
    // 0x20000. The gap after image is zero and readable, so only an access past the block faults.
    size_t size = 0x10000;
    while (size < image.size()) size <<= 1;
#ifdef _WIN32
    block = static_cast<uint8_t *>(VirtualAlloc(nullptr, size + GUARD, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    DWORD old;
    VirtualProtect(block + size, GUARD, PAGE_NOACCESS, &old);
#else
    void *p = mmap(nullptr, size + GUARD, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    block = static_cast<uint8_t *>(p);
    mprotect(block + size, GUARD, PROT_NONE);
#endif
    block_size = size;
    std::memcpy(block, image.data(), image.size());
    Lumo.rom = reinterpret_cast<uint16_t *>(block);
    Lumo.rom_size = (uint32_t)image.size();
    Lumo.rom_alloc_size = (uint32_t)size;
    LumoIn.hardware = hardware;
    std::free(Lumo.sram.data);
    std::memset(&Lumo.sram, 0, sizeof Lumo.sram);
    Lumo.sram.data = static_cast<uint8_t *>(std::calloc(1, 0x8000));
    Lumo.sram.size = 0x8000;
    LumoMemSetupMS();
    LumoPowerMS();
}

void SmsTest::load_program(const char *path)
{
    FILE *f = std::fopen(path, "rb");
    ASSERT_NE(f, nullptr) << path;
    image.assign(0x8000, 0);
    size_t n = std::fread(image.data(), 1, image.size(), f);
    std::fclose(f);
    ASSERT_GT(n, 0u);
}

void SmsTest::insert_demo(uint16_t hardware)
{
    load_program(SMS_DEMO);
    // make_banked replaces image, so the program's first 1 KB is kept aside and put back over bank
    // 0.
    std::vector<uint8_t> code(image.begin(), image.begin() + 0x400);
    make_banked(0x10000);
    put(0, code);
    LumoIn.sms_mapper = SMS_MAPPER_SEGA;
    insert(hardware);
    LumoIn.sms_mapper = 0;
    LumoDrawSetOutFormat(OUT_FORMAT_NONE, 0);
}

uint32_t SmsTest::picture_hash(void)
{
    // 32-bit FNV-1a over 192 rows of 256 pixels; the product wraps modulo 2^32 by design of the
    // hash.
    uint32_t h = 2166136261u;
    for (int row = 24; row < 216; row++)
        for (int x = 8; x < 264; x++) h = (h ^ LumoDraw2FB_[row * FRAME_STRIDE + x]) * 16777619u;
    return h;
}

uint8_t SmsTest::peek(uint16_t a)
{
    // An entry covers 1 KB. Its base is already offset by the window's start, so the whole address
    // is added, not the offset within the page.
    LumoMapEntry e = z80_read_map[a >> 10];
    if (lumo_map_is_handler(e)) return reinterpret_cast<Cz80ReadHandler>(lumo_map_base(e))(a);
    return *reinterpret_cast<const uint8_t *>(lumo_map_base(e) + a);
}

void SmsTest::poke(uint16_t a, uint8_t v)
{
    LumoMapEntry e = z80_write_map[a >> 10];
    if (lumo_map_is_handler(e)) reinterpret_cast<Cz80WriteHandler>(lumo_map_base(e))(a, v);
    else *reinterpret_cast<uint8_t *>(lumo_map_base(e) + a) = v;
}

void SmsTest::run(int32_t cycles)
{
    Lumo.z80_line_start = Lumo.z80_cycles;
    Lumo.z80_target = Lumo.z80_cycles + (uint32_t)cycles;
    Lumo.z80_cycles += (uint32_t)Cz80_Exec(&CZ80, cycles);
}

int SmsTest::logged(const std::string &text) const
{
    int n = 0;
    for (const CapturedLog &l : LogCapture::lines)
        if (l.text.find(text) != std::string::npos) n++;
    return n;
}
