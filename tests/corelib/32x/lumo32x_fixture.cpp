/*
 * Gives the 32X tests a guarded memory block, a machine whose 32X state is cleared before each
 * test, and ways to build and run cartridges. The image is filled first, then inserted and the
 * frame loop prepared; after that the test or the 68000's code switches the adapter on. Other
 * helpers run frames or read SDRAM and the SH-2 maps directly.
 */
#include "lumo32x_fixture.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

Lumo32xGuardedBlock::Lumo32xGuardedBlock(size_t size) : size_(size)
{
    const size_t page = 0x10000;
    // Rounds up to whole 64 KB units and adds one for the guard. A size of 0x100 gives 0x20000,
    // and data() then starts at 0xFF00, so the last byte touches the guard.
    total_ = (size + page - 1) / page * page + page;
#if defined(_WIN32)
    base_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, total_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    if (base_) VirtualProtect(base_ + total_ - page, page, PAGE_NOACCESS, &old);
#else
    void *p = mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t *>(p);
    if (base_) mprotect(base_ + total_ - page, page, PROT_NONE);
#endif
}

Lumo32xGuardedBlock::~Lumo32xGuardedBlock()
{
    if (!base_) return;
#if defined(_WIN32)
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, total_);
#endif
}

void Lumo32xTest::SetUp()
{
    MachineTest::SetUp();
    std::memset(&Lumo32x, 0, sizeof Lumo32x);
    std::memset(q32x_event_times, 0, sizeof q32x_event_times);
    std::memset(&m68k_poll, 0, sizeof m68k_poll);
    event_time_next = 0;
}

void Lumo32xTest::TearDown()
{
    SekFinishIdleDet();  // as the cartridge's removal does: patches in the boot area first
    LumoUnload32x();
    LumoIn.hardware = 0;
    MachineTest::TearDown();
}

void Lumo32xTest::make_32x_image(uint32_t size, uint32_t src, uint32_t dst, uint32_t len)
{
    make_image(size);
    put_text(0x100, "SEGA 32X        ");
    put_words(0x18E, {0xBEEF});
    put_long(0x3D4, src);
    put_long(0x3D8, dst);
    put_long(0x3DC, len);
    put_long(0x3E0, 0x06000000 + dst);
    // The second entry lies 0x20 past the first, so len must be at least 0x24 to bring both loops
    // into SDRAM.
    put_long(0x3E4, 0x06000000 + dst + 0x20);
    put_long(0x3E8, 0x06000400);
    put_long(0x3EC, 0x06000500);
    put_words(0x200, {0x60FE});  // the 68000 waits
    // Both SH-2 entries: an endless loop.
    put_words(src, {0xAFFE, 0x0009});
    put_words(src + 0x20, {0xAFFE, 0x0009});
}

void Lumo32xTest::start()
{
    insert();
    LumoLoopPrepare();
    m68k_write16(0xA15100, P32X_ADEN | P32X_RES);
}

bool Lumo32xTest::place(const char *name, uint32_t offset)
{
#if defined(LUMO32X_PROGRAMS)
    std::ifstream f(std::string(LUMO32X_PROGRAMS) + "/" + name + ".bin", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // An unreadable file gives no bytes and fails here too, before the image is touched.
    if (bytes.empty() || offset + bytes.size() > image.size()) return false;
    std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
    return true;
#else
    (void)name;
    (void)offset;
    return false;
#endif
}

bool Lumo32xTest::load_cartridge(const char *file)
{
#if defined(LUMO32X_PROGRAMS)
    std::ifstream f(std::string(LUMO32X_PROGRAMS) + "/" + file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Under 64 KB counts as unreadable, and the old image stays.
    if (bytes.size() < 0x10000) return false;
    image = std::move(bytes);
    return true;
#else
    (void)file;
    return false;
#endif
}

bool Lumo32xTest::boot_program(const char *sh2_program, const std::vector<uint16_t> &m68k_code)
{
    make_32x_image(0x10000, 0x800, 0, 0x700);
    if (!place(sh2_program, 0x800)) return false;
    put_words(0x200, m68k_code);
    // Nothing here writes ADEN, unlike start(): the 68000 code must do it once frames run.
    insert();
    LumoLoopPrepare();
    return true;
}

int Lumo32xTest::frames_until(int comm, uint16_t value, int limit)
{
    int frames = 0;
    // Tested before each frame, so a value already there returns 0; a return of limit can mean it
    // came with the last frame or not at all.
    while (Lumo32x.regs[0x10 + comm] != value && frames < limit) {
        LumoFrame();
        frames++;
    }
    return frames;
}

int Lumo32xTest::dreq_stream_mismatch()
{
    uint16_t want = 0x1234;
    for (int i = 0; i < 1024; i++, want = (uint16_t)(want + 0x1357))
        if (Lumo32xMem->sdram[(0x1000 >> 1) + i] != want) return i;
    return Lumo32xMem->sdram[(0x1000 >> 1) + 1024] ? 1024 : -1;
}

uint32_t Lumo32xTest::sh2_read16(int cpu, uint32_t a)
{
    // The top seven bits pick a 32 MB region: 0x06001000 uses entry 3. The entry holds either a
    // handler or a memory base, with a mask for the offset.
    const Sh2MapEntry &e = sh2s[cpu].read16_map[a >> 25];
    if (lumo_map_is_handler(e.base)) return ((Sh2ReadHandler)lumo_map_base(e.base))(a, &sh2s[cpu]) & 0xFFFF;
    uint16_t v;
    std::memcpy(&v, (const uint8_t *)lumo_map_base(e.base) + (a & e.mask), 2);
    return v;
}

uint32_t Lumo32xTest::sh2_read32(int cpu, uint32_t a)
{
    const Sh2MapEntry &e = sh2s[cpu].read32_map[a >> 25];
    if (lumo_map_is_handler(e.base)) return ((Sh2ReadHandler)lumo_map_base(e.base))(a, &sh2s[cpu]);
    const uint8_t *p = (const uint8_t *)lumo_map_base(e.base) + (a & e.mask);
    uint16_t hi, lo;
    std::memcpy(&hi, p, 2);
    std::memcpy(&lo, p + 2, 2);
    // Memory holds host-order words, high word first, so 0x1234 then 0x5678 gives 0x12345678 on
    // any host.
    return (uint32_t)hi << 16 | lo;
}
