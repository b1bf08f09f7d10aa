// retro_serialize_size, retro_serialize, retro_unserialize and the memories the host reads
// in place (save RAM, work RAM, video memory).
#include "libretro_state.h"

#include <libretro.h>

#include <cstring>

#include "lumo.h"
#include "lumo_host.h"
#include "mcd.h"
#include "state.h"

static StateMemStream *mem_stream(void *stream) { return static_cast<StateMemStream *>(stream); }

// The span a read or write of n bytes takes at the position: n, or what is left (logged);
// the position moves past it.
static size_t take_span(StateMemStream *s, size_t n)
{
    const size_t left = s->pos < s->size ? s->size - s->pos : 0;
    if (n > left) {
        lprintf("savestate error: %u/%u\n", (unsigned)(s->pos + n), (unsigned)s->size);
        n = left;
    }
    s->pos += n;
    return n;
}

size_t state_read(void *dest, size_t size, size_t count, void *stream)
{
    StateMemStream *s = mem_stream(stream);
    const size_t at = s->pos;
    const size_t n = s->load_buf ? take_span(s, size * count) : 0;
    if (n) std::memcpy(dest, s->load_buf + at, n);
    return n;
}

size_t state_write(const void *src, size_t size, size_t count, void *stream)
{
    StateMemStream *s = mem_stream(stream);
    const size_t at = s->pos;
    const size_t n = s->save_buf ? take_span(s, size * count) : 0;
    if (n) std::memcpy(s->save_buf + at, src, n);
    return n;
}

size_t state_skip(const void *, size_t size, size_t count, void *stream)
{
    mem_stream(stream)->pos += size * count;
    return size * count;
}

int state_eof(void *stream)
{
    const StateMemStream *s = mem_stream(stream);
    return s->pos >= s->size ? 1 : 0;
}

int32_t state_fseek(void *stream, int32_t offset, int whence)
{
    StateMemStream *s = mem_stream(stream);
    int64_t base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = (int64_t)s->pos; break;
    case 2: base = (int64_t)s->size; break;
    default: return (int32_t)s->pos;
    }
    int64_t to = base + offset;
    // Over a host buffer the position stays inside it; the counting pass has none.
    if (to < 0) to = 0;
    if ((s->load_buf || s->save_buf) && to > (int64_t)s->size) to = (int64_t)s->size;
    s->pos = (size_t)to;
    return (int32_t)s->pos;
}

static void use_callbacks(StateAreaRead read, StateAreaWrite write, StateAreaEof eof)
{
    areaRead = read;
    areaWrite = write;
    areaEof = eof;
    areaSeek = state_fseek;
    areaClose = nullptr;
}

size_t retro_serialize_size(void)
{
    // A Mega Drive game may start the 32X later: its chunks are always counted.
    const uint16_t hardware = LumoIn.hardware;
    if (!(hardware & (HW_SMS | HW_PICO | HW_SVP))) LumoIn.hardware |= HW_32X;
    StateMemStream s = {nullptr, nullptr, 0, 0};
    use_callbacks(nullptr, state_skip, nullptr);
    const int r = state_save(&s);
    LumoIn.hardware = hardware;
    return r == 0 ? s.pos : 0;
}

bool retro_serialize(void *data, size_t size)
{
    if (!data) return false;
    StateMemStream s = {nullptr, static_cast<uint8_t *>(data), size, 0};
    use_callbacks(nullptr, state_write, nullptr);
    return state_save(&s) == 0;
}

bool retro_unserialize(const void *data, size_t size)
{
    if (!data) return false;
    StateMemStream s = {static_cast<const uint8_t *>(data), nullptr, size, 0};
    use_callbacks(state_read, nullptr, state_eof);
    return state_load(&s) == 0;
}

// A Mega CD game without a cartridge image keeps its saves in the backup RAM, or in the
// RAM cartridge while that is on.
static bool mcd_without_cartridge(void) { return (LumoIn.hardware & HW_MCD) && Lumo.rom_size == 0; }

void *retro_get_memory_data(unsigned id)
{
    switch (id) {
    case RETRO_MEMORY_SAVE_RAM:
        if (mcd_without_cartridge() && !(LumoIn.option_word & OPT_RAM_CART)) return Lumo_mcd ? Lumo_mcd->bram : nullptr;
        return Lumo.sram.data;
    case RETRO_MEMORY_SYSTEM_RAM:
        if (LumoIn.hardware & HW_SMS) return LumoMem.zram;
        return LumoMem.ram;
    case RETRO_MEMORY_VIDEO_RAM: return LumoMem.vram;
    case 4: return LumoMem.cram;
    default: return nullptr;
    }
}

// Save RAM that is all zeros is not reported once the game runs, so that a game that never
// saves leaves no file; but once it has held a byte other than 0 since the game was loaded
// (a loaded save, or any write that changed a byte) its size is reported again, so that an
// erased save reaches the file too.
static size_t save_ram_size(void)
{
    if (mcd_without_cartridge()) return (LumoIn.option_word & OPT_RAM_CART) ? 0x12000 : 0x2000;
    if (!Lumo.sram.data) return 0;
    if (Lumo.m.frame_count == 0 || Lumo.sram.changed) return Lumo.sram.size;
    uint8_t any = 0;
    for (uint32_t i = 0; i < Lumo.sram.size; i++) any |= Lumo.sram.data[i];
    return any ? Lumo.sram.size : 0;
}

size_t retro_get_memory_size(unsigned id)
{
    switch (id) {
    case RETRO_MEMORY_SAVE_RAM: return save_ram_size();
    case RETRO_MEMORY_SYSTEM_RAM: return (LumoIn.hardware & HW_SMS) ? 0x2000 : 0x10000;
    default: return 0;
    }
}
