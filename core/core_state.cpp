// Core save state: prefix of memories and I/O registers, then the video chip, sound,
// 68000, Z80 and cartridge (or Mega CD) blocks, all little-endian, no padding.
#include "core_state.h"

#include <cstring>

#include "base/bus_banks.h"
#include "base/state_io.h"
#include "bus.h"
#include "cartridge/md_cart.h"
#include "cartridge/sms_mappers.h"
#include "cd_hw/megacd_state.h"
#include "config.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "host.h"
#include "io_chip.h"
#include "machine.h"
#include "sound_chips/sn76489.h"
#include "sound_chips/soundchips.h"
#include "vdp.h"

const char core_state_signature[CORE_STATE_SIGNATURE_SIZE + 1] = "CALDRTH-QX 1.7.6";

namespace {

const uint8_t kMegaCdMarker[4] = {'S', 'C', 'D', '!'};

// Why a stream is refused.
const char kTooShort[] = "The file is too short to be a save state.";
const char kNotAState[] = "The file is not a save state of this program.";
const char kVersion[] = "The state was saved by a version this program cannot read.";
const char kCutShort[] = "The state ends before its last block.";
const char kNoFmCore[] = "The state's sound block names no FM core.";
const char kNoMegaCd[] = "The state is not one of a Mega CD game.";
const char kDiscRefused[] = "The state's Mega CD block does not fit the loaded disc.";

const char *load_error = "";

// The blocks of a stream: where each lies, found before anything is changed so that a
// short or damaged stream is refused whole.
struct StateLayout {
    uint32_t vdp;
    uint32_t sound;
    uint32_t sound_size;
    uint32_t cpu68k;  // 0 on 8-bit models
    uint32_t z80;
    uint32_t tail;  // the cartridge block, or the Mega CD marker
    uint32_t tail_size;
    uint32_t total;
};

// Room to keep the machine aside while a Mega CD block is tried.
uint8_t kept[CORE_STATE_MAX_SIZE];


// The variable tail's length is a property of the loaded game's set-up, which the
// stream must share: the running machine's blocks tell it.
uint32_t tail_block_size(const uint8_t *signature)
{
    if (console_model == MODEL_MEGA_CD) return sizeof kMegaCdMarker + megacd_stream_state_size(signature);
    if (model_is_md_family(console_model)) return mdcart_state_size();
    return eightbit_cart_state_size();
}

// Takes the next block of size bytes at *at when it fits inside length.
bool take_block(uint32_t *at, uint32_t size, uint32_t length, uint32_t *where)
{
    if (length - *at < size) return false;
    *where = *at;
    *at += size;
    return true;
}

// Fills layout and returns null when every block fits inside length, else the reason
// the stream is refused.
const char *state_layout(const uint8_t *buffer, uint32_t length, StateLayout *layout)
{
    uint32_t at = model_is_md_family(console_model) ? CORE_STATE_MD_PREFIX : CORE_STATE_8BIT_PREFIX;
    if (length < at || !take_block(&at, vdp_state_size(), length, &layout->vdp)) return kCutShort;
    // The sound block's first byte names the FM core: 1 the cycle-exact one, 0 the other.
    if (length - at < 1) return kCutShort;
    if (buffer[at] > 1) return kNoFmCore;
    layout->sound_size = soundchips_block_size(buffer[at]);
    if (!take_block(&at, layout->sound_size, length, &layout->sound)) return kCutShort;
    layout->cpu68k = 0;
    if (model_is_md_family(console_model) && !take_block(&at, main68k_state_size(), length, &layout->cpu68k))
        return kCutShort;
    if (!take_block(&at, z80_state_size(), length, &layout->z80)) return kCutShort;
    layout->tail_size = tail_block_size(buffer);
    if (!take_block(&at, layout->tail_size, length, &layout->tail)) return kCutShort;
    if (console_model == MODEL_MEGA_CD && std::memcmp(buffer + layout->tail, kMegaCdMarker, sizeof kMegaCdMarker) != 0)
        return kNoMegaCd;
    layout->total = at;
    return nullptr;
}

// Applies a stream that state_layout accepted. Returns false only when the Mega CD
// block itself is refused.
bool apply_state(const uint8_t *buffer, const StateLayout &layout)
{
    // The reset puts every handler, callback and renderer back for the model; the
    // blocks below then replay the saved registers through the normal writes. The
    // pattern cache outlives it: the VDP block converts only what differs.
    vdp_hold_pattern_cache(buffer + layout.vdp);
    core_reset_for_state();

    const uint8_t *p = buffer + CORE_STATE_SIGNATURE_SIZE;
    if (model_is_md_family(console_model)) {
        for (int bank = 0xC0; bank < 0xE0; bank += 8) {
            bus_set_bank(bank, mem68k_read8_vdp, mem68k_read16_vdp, mem68k_write8_vdp, mem68k_write16_vdp,
                         Z80BankHandler{zbank_read_vdp, zbank_write_vdp});
        }
        // Work RAM is held as host-order words and stored low byte first, which on
        // this little-endian host is the memory as it lies.
        std::memcpy(work_ram, p, sizeof work_ram);
        p += sizeof work_ram;
        std::memcpy(z80_ram, p, sizeof z80_ram);
        p += sizeof z80_ram;
        z80_bus_state = *p++ & 7;
        z80_bank = get_le32(p) & 0xFF8000;
        p += 4;
        io_load_state(p, io_state_size());
        if (z80_bus_state == Z80_BUS_GRANTED)
            bus_set_68k_bank(0xA0, mem68k_read8_z80, mem68k_read16_z80, mem68k_write8_z80, mem68k_write16_z80);
        else
            bus_set_68k_bank(0xA0, mem68k_read8_open_bus, mem68k_read16_open_bus, mem68k_write8_unused,
                             mem68k_write16_unused);
    } else {
        std::memcpy(work_ram, p, 0x2000);
        p += 0x2000;
        io_load_state(p, io_state_size());
    }

    vdp_load_state(buffer + layout.vdp, vdp_state_size());
    soundchips_load_state(buffer + layout.sound, layout.sound_size);
    if (model_is_md_family(console_model)) sn76489_configure(0, core_config.psg_preamp, 255);
    else sn76489_configure(0, core_config.psg_preamp, io_registers[6]);

    if (model_is_md_family(console_model)) main68k_load_state(buffer + layout.cpu68k, main68k_state_size());

    z80_load_state(buffer + layout.z80, z80_state_size());
    z80_state.irq_ack = z80_irq_ack_default;

    const uint8_t *tail = buffer + layout.tail;
    if (console_model == MODEL_MEGA_CD)
        return megacd_load_state(tail + sizeof kMegaCdMarker, layout.tail_size - sizeof kMegaCdMarker, buffer) != 0;
    if (model_is_md_family(console_model)) {
        mdcart_load_state(tail, layout.tail_size);
    } else {
        eightbit_cart_load_state(tail, layout.tail_size);
        eightbit_cart_memory_control((uint8_t)~io_registers[0x0E]);
    }
    return true;
}

}  // namespace

uint32_t main68k_state_size(void) { return CPU68K_STATE_SIZE; }

// A register goes through the CPU's own access, so a load sets it as the debugger
// would. The status register's S bit decides which of USP and SSP is A7: it is set
// before both stack pointers.
static void main68k_register(StateIO &io, int reg, bool word)
{
    state_register(io, reg, word, state_loading(io) ? 0 : cpu68k_main_read_register(reg), cpu68k_main_write_register);
}

static void main68k_state_fields(StateIO &io)
{
    for (int i = 0; i < 8; i++) main68k_register(io, CPU68K_REG_D0 + i, false);
    for (int i = 0; i < 8; i++) main68k_register(io, CPU68K_REG_A0 + i, false);
    main68k_register(io, CPU68K_REG_PC, false);
    main68k_register(io, CPU68K_REG_SR, true);
    main68k_register(io, CPU68K_REG_USP, false);
    main68k_register(io, CPU68K_REG_SSP, false);
    state_le32(io, cpu68k_main_state.cycles);
    state_le32(io, cpu68k_main_state.int_level);
    state_le32(io, cpu68k_main_state.stopped);
}

uint32_t main68k_save_state(uint8_t *buffer)
{
    StateIO io = state_writer(buffer);
    main68k_state_fields(io);
    return io.pos;
}

uint32_t main68k_load_state(const uint8_t *buffer, uint32_t length)
{
    if (!buffer || length < CPU68K_STATE_SIZE) return 0;
    StateIO io = state_reader(buffer);
    main68k_state_fields(io);
    // The refresh stall's phase is not stored: realign it as a reset does, or the
    // deadline left by the reset above would skip the stalls for most of the frame.
    cpu68k_main_state.refresh_deadline = (cpu68k_main_state.cycles / 896 + 1) * 896;
    cpu68k_main_state.int_level &= 0x700;
    // Polling parks exist only beside a Mega CD; the abort state is the sub CPU's.
    const uint32_t stopped = cpu68k_main_state.stopped;
    cpu68k_main_state.stopped =
        console_model == MODEL_MEGA_CD ? (stopped & ~CPU68K_ABORTED) : (stopped & (CPU68K_STOP | CPU68K_HALT));
    return io.pos;
}

int core_state_signature_ok(const uint8_t *b)
{
    if (std::memcmp(b, core_state_signature, 11) != 0) return 0;
    return b[11] >= 0x31 && b[11] <= 0x7F && b[13] >= 0x37 && b[13] <= 0x7F && b[15] >= 0x35 && b[15] <= 0x7F;
}

const char *core_state_error(void) { return load_error; }

int core_state_error_kind(void)
{
    if (!load_error[0]) return CORE_STATE_TAKEN;
    if (load_error == kVersion) return CORE_STATE_OTHER_VERSION;
    if (load_error == kNoMegaCd || load_error == kDiscRefused) return CORE_STATE_OTHER_GAME;
    if (load_error == kCutShort) return CORE_STATE_CUT_SHORT;
    return CORE_STATE_DAMAGED;
}

int32_t core_state_save(uint8_t *buffer)
{
    uint8_t *p = buffer;
    std::memcpy(p, core_state_signature, CORE_STATE_SIGNATURE_SIZE);
    p += CORE_STATE_SIGNATURE_SIZE;
    if (model_is_md_family(console_model)) {
        std::memcpy(p, work_ram, sizeof work_ram);
        p += sizeof work_ram;
        std::memcpy(p, z80_ram, sizeof z80_ram);
        p += sizeof z80_ram;
        *p++ = z80_bus_state;
        put_le32(p, z80_bank);
        p += 4;
    } else {
        std::memcpy(p, work_ram, 0x2000);
        p += 0x2000;
    }
    p += io_save_state(p);

    p += vdp_save_state(p);
    p += soundchips_save_state(p);
    if (model_is_md_family(console_model)) p += main68k_save_state(p);
    // The Z80 block's context and callback slots are written as 0: no host address
    // goes into a state, so equal machines give equal states.
    p += z80_save_state(p);

    if (console_model == MODEL_MEGA_CD) {
        std::memcpy(p, kMegaCdMarker, sizeof kMegaCdMarker);
        p += sizeof kMegaCdMarker;
        p += megacd_save_state(p);
    } else if (model_is_md_family(console_model)) {
        p += mdcart_save_state(p);
    } else {
        p += eightbit_cart_save_state(p);
    }
    return (int32_t)(p - buffer);
}

// Finds the stream's blocks for the running machine set-up; false with the reason set.
static bool stream_layout(const uint8_t *buffer, uint32_t length, StateLayout *layout)
{
    load_error = "";
    if (!buffer || length < CORE_STATE_SIGNATURE_SIZE) {
        load_error = kTooShort;
        return false;
    }
    if (!core_state_signature_ok(buffer)) {
        // The product word is there: only its version digits are not.
        load_error = std::memcmp(buffer, core_state_signature, 11) == 0 ? kVersion : kNotAState;
        return false;
    }
    if (const char *why = state_layout(buffer, length, layout)) {
        load_error = why;
        return false;
    }
    return true;
}

int32_t core_state_length(const uint8_t *buffer, uint32_t length)
{
    StateLayout layout;
    return stream_layout(buffer, length, &layout) ? (int32_t)layout.total : 0;
}

int32_t core_state_load(const uint8_t *buffer, uint32_t length)
{
    StateLayout layout;
    if (!stream_layout(buffer, length, &layout)) return 0;

    if (console_model != MODEL_MEGA_CD) {
        apply_state(buffer, layout);
        return (int32_t)layout.total;
    }
    // The Mega CD block can still refuse (a drive position the loaded disc does not
    // have): keep the running machine aside to put it back then.
    const uint32_t kept_size = (uint32_t)core_state_save(kept);
    StateLayout own;
    const bool own_ok = state_layout(kept, kept_size, &own) == nullptr;
    if (apply_state(buffer, layout)) return (int32_t)layout.total;
    if (own_ok) apply_state(kept, own);
    load_error = kDiscRefused;
    return 0;
}

// ---- What a state load does not restore ----------------------------------------------

namespace {

FrameViewport kept_viewport;
uint8_t kept_interlaced, kept_odd_field, kept_im2;
VdpLineFunc kept_bg, kept_sprites, kept_scanner;
Cpu68kPoll kept_poll[2];
uint32_t kept_refresh[2];

}  // namespace

void core_keep_unsaved_state(void)
{
    kept_viewport = frame_bitmap.viewport;
    kept_interlaced = vdp.interlaced;
    kept_odd_field = vdp.odd_field;
    kept_im2 = vdp.interlace_mode2;
    kept_bg = vdp.bg_renderer;
    kept_sprites = vdp.sprite_renderer;
    kept_scanner = vdp.sprite_scanner;
    kept_poll[0] = cpu68k_main_state.poll;
    kept_poll[1] = cpu68k_sub_state.poll;
    kept_refresh[0] = cpu68k_main_state.refresh_deadline;
    kept_refresh[1] = cpu68k_sub_state.refresh_deadline;
}

void core_restore_unsaved_state(void)
{
    frame_bitmap.viewport = kept_viewport;
    vdp.interlaced = kept_interlaced;
    vdp.odd_field = kept_odd_field;
    vdp.interlace_mode2 = kept_im2;
    vdp.bg_renderer = kept_bg;
    vdp.sprite_renderer = kept_sprites;
    vdp.sprite_scanner = kept_scanner;
    cpu68k_main_state.poll = kept_poll[0];
    cpu68k_sub_state.poll = kept_poll[1];
    cpu68k_main_state.refresh_deadline = kept_refresh[0];
    cpu68k_sub_state.refresh_deadline = kept_refresh[1];
}

// ---- Values a reset leaves ---------------------------------------------------------------

namespace {

// Where the video chip's registers and write FIFO lie in its block, and the cycle-exact
// FM core's output phase in the sound block.
const uint32_t vdp_registers_at = 66816;
const uint32_t vdp_fifo_at = 66864;
const uint32_t fm_phase_at = 1357;

// The state image in a zero-filled buffer; its length, 0 when none could be made.
uint32_t save_image(uint8_t *image)
{
    std::memset(image, 0, CORE_STATE_MAX_SIZE);
    int32_t n = core_state_save(image);
    return n > 0 ? (uint32_t)n : 0;
}

void clear_fifo(uint8_t *image, bool md)
{
    uint32_t start = md ? CORE_STATE_MD_PREFIX : CORE_STATE_8BIT_PREFIX;
    uint32_t n = save_image(image);
    if (n <= start + vdp_fifo_at + 7 || std::memcmp(image + start + vdp_registers_at, vdp.regs, 32) != 0) return;
    std::memset(image + start + vdp_fifo_at, 0, 8);
    core_state_load(image, n);
}

void clear_68000_registers(uint8_t *image)
{
    uint32_t start = CORE_STATE_MD_PREFIX + vdp_state_size() + soundchips_state_size();
    uint32_t n = save_image(image);
    if (n <= start + 77 || get_le32(image + start + CPU68K_STATE_PC) != cpu68k_main_read_register(CPU68K_REG_PC))
        return;
    std::memset(image + start, 0, 60);   // D0-D7, A0-A6 (A7 is the reset's stack pointer)
    image[start + CPU68K_STATE_SR] = 0;  // the condition codes, which a reset keeps
    std::memset(image + start + CPU68K_STATE_USP, 0, 4);
    core_state_load(image, n);
}

void clear_fm_phase(uint8_t *image)
{
    uint32_t sound = CORE_STATE_MD_PREFIX + vdp_state_size();
    uint32_t n = save_image(image);
    if (n <= sound + 1360 || image[sound] != 1) return;
    std::memset(image + sound + fm_phase_at, 0, 4);
    core_state_load(image, n);
}

}  // namespace

void core_state_clear_reset_leftovers(uint8_t *scratch)
{
    bool md = model_is_md_family(console_model);
    clear_fifo(scratch, md);
    if (!md) return;
    clear_68000_registers(scratch);
    clear_fm_phase(scratch);
}
