// Core save state: prefix of memories and I/O registers, then the video chip, sound,
// 68000, Z80 and cartridge (or Mega CD) blocks, all little-endian, no padding.
#include "core_state.h"

#include <cstring>

#include "bus.h"
#include "cartridge/md_cart.h"
#include "cartridge/sms_mappers.h"
#include "config.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "io_chip.h"
#include "machine.h"
#include "sound_chips/sn76489.h"
#include "sound_chips/soundchips.h"
#include "vdp.h"

const char core_state_signature[CORE_STATE_SIGNATURE_SIZE + 1] = "CALDRTH-QX 1.7.6";

namespace {

const uint8_t kMegaCdMarker[4] = {'S', 'C', 'D', '!'};

// A block loaders may take from a stream: where each lies, found before anything is
// changed so that a short or damaged stream is refused whole.
struct StateLayout {
    uint32_t vdp;
    uint32_t sound;
    uint32_t sound_size;
    uint32_t cpu68k;  // 0 on 8-bit models
    uint32_t z80;
    uint32_t tail;    // the cartridge block, or the Mega CD marker
    uint32_t tail_size;
    uint32_t total;
};

// Room to probe the block sizes of the running machine, and to keep the machine aside
// while a Mega CD block is tried.
uint8_t probe[CORE_STATE_MAX_SIZE];
uint8_t kept[CORE_STATE_MAX_SIZE];

void put32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

uint32_t get32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

bool md_family(void) { return model_is_md_family(console_model); }

bool version_175(const uint8_t* signature) {
    return signature[11] == '1' && signature[13] == '7' && signature[15] == '5';
}

// Sound block length from its first byte, which names the FM core the state ran.
uint32_t sound_block_size(uint8_t core) {
    if (md_family())
        return core ? SOUND_BLOCK_OPN2_CYCLE : SOUND_BLOCK_YM2612;
    return core ? SOUND_BLOCK_OPLL_CYCLE : SOUND_BLOCK_YM2413;
}

// The variable tail's length is a property of the loaded game's set-up, which the
// stream must share: the running machine tells it.
uint32_t tail_block_size(const uint8_t* signature) {
    if (console_model == MODEL_MEGA_CD) {
        uint32_t size = megacd_save_state(probe);
        // A 1.7.5 stream has the older, 8 bytes shorter CD drive block.
        if (version_175(signature) && size >= 8)
            size -= 8;
        return sizeof kMegaCdMarker + size;
    }
    if (md_family())
        return mdcart_save_state(probe);
    return (uint32_t)eightbit_cart_save_state(probe);
}

// Fills layout and returns true when every block fits inside length.
bool state_layout(const uint8_t* buffer, uint32_t length, StateLayout* layout) {
    uint32_t at = md_family() ? CORE_STATE_MD_PREFIX : CORE_STATE_8BIT_PREFIX;
    layout->vdp = at;
    if (length < at || length - at < VDP_SAVE_SIZE)
        return false;
    at += VDP_SAVE_SIZE;
    layout->sound = at;
    // The block's first byte names the FM core: 1 the cycle-exact one, 0 the other.
    if (length - at < 1 || buffer[at] > 1)
        return false;
    layout->sound_size = sound_block_size(buffer[at]);
    if (length - at < layout->sound_size)
        return false;
    at += layout->sound_size;
    layout->cpu68k = 0;
    if (md_family()) {
        layout->cpu68k = at;
        if (length - at < CORE_STATE_68K_SIZE)
            return false;
        at += CORE_STATE_68K_SIZE;
    }
    layout->z80 = at;
    if (length - at < CORE_STATE_Z80_SIZE)
        return false;
    at += CORE_STATE_Z80_SIZE;
    layout->tail = at;
    layout->tail_size = tail_block_size(buffer);
    if (length - at < layout->tail_size)
        return false;
    if (console_model == MODEL_MEGA_CD && std::memcmp(buffer + at, kMegaCdMarker, sizeof kMegaCdMarker) != 0)
        return false;
    layout->total = at + layout->tail_size;
    return true;
}

void set_main_bank(int bank, uint32_t (*r8)(uint32_t), uint32_t (*r16)(uint32_t), void (*w8)(uint32_t, uint32_t),
                   void (*w16)(uint32_t, uint32_t)) {
    Cpu68kMapEntry& e = cpu68k_main_state.memory_map[bank];
    e.read8 = r8;
    e.read16 = r16;
    e.write8 = w8;
    e.write16 = w16;
}

void save_68000(uint8_t* p) {
    for (int i = 0; i <= 16; i++)
        put32(p + 4 * i, cpu68k_main_read_register(i));
    const uint32_t sr = cpu68k_main_read_register(17);
    p[68] = (uint8_t)sr;
    p[69] = (uint8_t)(sr >> 8);
    put32(p + 70, cpu68k_main_read_register(19));
    put32(p + 74, cpu68k_main_read_register(20));
    put32(p + 78, cpu68k_main_state.cycles);
    put32(p + 82, cpu68k_main_state.int_level);
    put32(p + 86, cpu68k_main_state.stopped);
}

void load_68000(const uint8_t* p) {
    for (int i = 0; i <= 16; i++)
        cpu68k_main_write_register(i, get32(p + 4 * i));
    cpu68k_main_write_register(17, (uint32_t)p[68] | ((uint32_t)p[69] << 8));
    cpu68k_main_write_register(19, get32(p + 70));
    cpu68k_main_write_register(20, get32(p + 74));
    cpu68k_main_state.cycles = get32(p + 78);
    // The refresh stall's phase is not stored: realign it as a reset does, or the
    // deadline left by the reset above would skip the stalls for most of the frame.
    cpu68k_main_state.refresh_deadline = (cpu68k_main_state.cycles / 896 + 1) * 896;
    cpu68k_main_state.int_level = get32(p + 82) & 0x700;
    // Polling parks exist only beside a Mega CD; the abort state is the sub CPU's.
    const uint32_t stopped = get32(p + 86);
    cpu68k_main_state.stopped = console_model == MODEL_MEGA_CD ? (stopped & ~4u) : (stopped & 3);
}

// Applies a stream that state_layout accepted. Returns false only when the Mega CD
// block itself is refused.
bool apply_state(const uint8_t* buffer, const StateLayout& layout) {
    // The reset puts every handler, callback and renderer back for the model; the
    // blocks below then replay the saved registers through the normal writes.
    core_reset();

    const uint8_t* p = buffer + CORE_STATE_SIGNATURE_SIZE;
    if (md_family()) {
        for (int bank = 0xC0; bank < 0xE0; bank += 8) {
            set_main_bank(bank, mem68k_read8_vdp, mem68k_read16_vdp, mem68k_write8_vdp, mem68k_write16_vdp);
            z80_bank_map[bank] = Z80BankHandler{zbank_read_vdp, zbank_write_vdp};
        }
        // Work RAM is held as host-order words and stored low byte first, which on
        // this little-endian host is the memory as it lies.
        std::memcpy(work_ram, p, sizeof work_ram);
        p += sizeof work_ram;
        std::memcpy(z80_ram, p, sizeof z80_ram);
        p += sizeof z80_ram;
        z80_bus_state = *p++ & 7;
        z80_bank = get32(p) & 0xFF8000;
        p += 4;
        std::memcpy(io_registers, p, sizeof io_registers);
        if (z80_bus_state == 3)
            set_main_bank(0xA0, mem68k_read8_z80, mem68k_read16_z80, mem68k_write8_z80, mem68k_write16_z80);
        else
            set_main_bank(0xA0, mem68k_read8_open_bus, mem68k_read16_open_bus, mem68k_write8_unused,
                          mem68k_write16_unused);
        // The version register follows the machine, not the stream: a Mega CD stays
        // attached (bit 5 clear).
        io_registers[0] = (uint8_t)(region_bits | (console_model == MODEL_MEGA_CD ? 0 : 0x20));
    } else {
        std::memcpy(work_ram, p, 0x2000);
        p += 0x2000;
        std::memcpy(io_registers, p, sizeof io_registers);
        io_registers[0] = (uint8_t)((region_bits >> 1) | 0x80);
    }

    vdp_load_state(buffer + layout.vdp);
    soundchips_load_state(buffer + layout.sound, layout.sound_size);
    if (md_family())
        sn76489_configure(0, core_config.psg_preamp, 255);
    else
        sn76489_configure(0, core_config.psg_preamp, io_registers[6]);

    if (md_family())
        load_68000(buffer + layout.cpu68k);

    z80_load_state(buffer + layout.z80, CORE_STATE_Z80_SIZE);
    z80_state.irq_ack = z80_irq_ack_default;

    const uint8_t* tail = buffer + layout.tail;
    if (console_model == MODEL_MEGA_CD)
        return megacd_load_state(tail + sizeof kMegaCdMarker, buffer) != 0;
    if (md_family()) {
        mdcart_load_state(tail);
    } else {
        eightbit_cart_load_state(tail);
        eightbit_cart_memory_control((uint8_t)~io_registers[0x0E]);
    }
    return true;
}

}  // namespace

int core_state_signature_ok(const uint8_t* b) {
    if (std::memcmp(b, core_state_signature, 11) != 0)
        return 0;
    return b[11] >= 0x31 && b[11] <= 0x7F && b[13] >= 0x37 && b[13] <= 0x7F && b[15] >= 0x35 && b[15] <= 0x7F;
}

int32_t core_state_save(uint8_t* buffer) {
    uint8_t* p = buffer;
    std::memcpy(p, core_state_signature, CORE_STATE_SIGNATURE_SIZE);
    p += CORE_STATE_SIGNATURE_SIZE;
    if (md_family()) {
        std::memcpy(p, work_ram, sizeof work_ram);
        p += sizeof work_ram;
        std::memcpy(p, z80_ram, sizeof z80_ram);
        p += sizeof z80_ram;
        *p++ = z80_bus_state;
        put32(p, z80_bank);
        p += 4;
    } else {
        std::memcpy(p, work_ram, 0x2000);
        p += 0x2000;
    }
    std::memcpy(p, io_registers, sizeof io_registers);
    p += sizeof io_registers;

    p += vdp_save_state(p);
    p += soundchips_save_state(p);
    if (md_family()) {
        save_68000(p);
        p += CORE_STATE_68K_SIZE;
    }
    // The Z80 block's context and callback slots are written as 0: no host address
    // goes into a state, so equal machines give equal states.
    p += z80_save_state(p);

    if (console_model == MODEL_MEGA_CD) {
        std::memcpy(p, kMegaCdMarker, sizeof kMegaCdMarker);
        p += sizeof kMegaCdMarker;
        p += megacd_save_state(p);
    } else if (md_family()) {
        p += mdcart_save_state(p);
    } else {
        p += eightbit_cart_save_state(p);
    }
    return (int32_t)(p - buffer);
}

int32_t core_state_load(const uint8_t* buffer, uint32_t length) {
    if (!buffer || length < CORE_STATE_SIGNATURE_SIZE || !core_state_signature_ok(buffer))
        return 0;
    StateLayout layout;
    if (!state_layout(buffer, length, &layout))
        return 0;

    if (console_model != MODEL_MEGA_CD) {
        apply_state(buffer, layout);
        return (int32_t)layout.total;
    }
    // The Mega CD block can still refuse (a drive position the loaded disc does not
    // have): keep the running machine aside to put it back then.
    const uint32_t kept_size = (uint32_t)core_state_save(kept);
    StateLayout own;
    const bool own_ok = state_layout(kept, kept_size, &own);
    if (apply_state(buffer, layout))
        return (int32_t)layout.total;
    if (own_ok)
        apply_state(kept, own);
    return 0;
}
