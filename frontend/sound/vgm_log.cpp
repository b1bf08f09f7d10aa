// The VGM sound log.
#include "vgm_log.h"

#include <cstdlib>
#include <cstring>

#include "byte_order.h"
#include "base/file_layer.h"
#include "host.h"
#include "base/log.h"
#include "core.h"
#include "base/notify.h"
#include "ops/lib32x_ops.h"
#include "ops/vgm_log_ops.h"
#include "base/paths.h"
#include "sound_shadow.h"

// Records sound chip writes as a VGM file that is built in memory and written out when the log
// ends. vgm_log_start opens the file, reserves the header and records the chips' present state, or
// for a 32X game hands the library a callback. Each later write first adds the wait up to its
// place in the frame and then its command, and vgm_log_frame waits out the rest of the frame.
// vgm_log_finish adds the end mark, fills in the header now that the lengths are known, and saves
// the file. The functions share the record v, whose open file means that a log runs.
VgmLogIo vgm_log_io = {std::realloc, std::fwrite};

namespace {

struct VgmLog {
    FILE *file;  // none: no log runs
    char path[1024];
    uint8_t *buffer;
    uint32_t length, capacity;
    int lib32x;
    uint32_t samples_per_frame;  // 735 at 60 Hz, 882 at 50 Hz
    uint32_t frame_unit;         // master clocks of the frame, 65536 for the 32X
    uint32_t waited;             // samples waited in this frame
    uint32_t total;              // samples of the whole log
    // A VGM command carries register and value together, so an address write is held here until
    // its data write comes.
    uint8_t port_address[2];
    int eight_bit;  // YM2413 rather than YM2612
    int pal;
    int incomplete;  // a command did not fit: the log ends before it
    uint32_t fm_writes, psg_writes, pwm_writes;
    uint16_t pwm_last[2];  // PWM left and right outputs last logged
    uint8_t pwm_logged[2];
};

VgmLog v;

const uint32_t kFirstCapacity = 64 * 1024;
const uint32_t kVgmRate = 44100;

uint32_t main_samples_per_frame(void) { return pal_mode ? 882 : 735; }
// 55 lies midway between the two frame rates, so a slightly uneven rate still picks the right one.
uint32_t lib32x_samples_per_frame(void) { return lib32x_ops.frame_rate() < 55.0 ? 882 : 735; }
uint32_t main_frame_unit(void)
{
    FrameGeometry g;
    core_picture_geometry(&g);
    return (g.lines ? (uint32_t)g.lines : (pal_mode ? 313u : 262u)) * 3420u;
}

// Appends whole commands; the first that does not fit ends the log there. One byte is
// always kept free for the end mark.
bool append(const uint8_t *bytes, uint32_t count)
{
    // Once a command is lost, later ones are refused too, even if they would fit, so the log has
    // no gap in its middle.
    if (v.incomplete || !v.buffer) return false;
    // With capacity 65536 and length 65534, two more bytes and the end mark need 65537, so the
    // buffer doubles to 131072.
    if (v.length + count + 1 > v.capacity) {
        uint32_t capacity = v.capacity;
        while (v.length + count + 1 > capacity) capacity *= 2;
        // A failed realloc leaves the old block valid, so the log up to here can still be saved.
        void *grown = vgm_log_io.grow(v.buffer, capacity);
        if (!grown) {
            v.incomplete = 1;
            return false;
        }
        v.buffer = (uint8_t *)grown;
        v.capacity = capacity;
    }
    std::memcpy(v.buffer + v.length, bytes, count);
    v.length += count;
    return true;
}

void command2(uint8_t a, uint8_t b)
{
    const uint8_t c[2] = {a, b};
    append(c, 2);
}

void command3(uint8_t a, uint8_t b, uint8_t d)
{
    const uint8_t c[3] = {a, b, d};
    append(c, 3);
}

uint32_t position(uint32_t time)
{
    // Scales master clocks to samples, rounding down: clock 448020 of 896040 at 735 samples is
    // sample 367. A zero frame_unit gives 0 rather than a division by zero.
    return v.frame_unit ? (uint32_t)((uint64_t)time * v.samples_per_frame / v.frame_unit) : 0;
}

// The chips' state at the start of a main-core log, from the shadow.
void write_starting_state(void)
{
    static ShadowWrite writes[SOUND_SHADOW_WRITES_MAX];
    const int count = sound_shadow_fm_writes(writes);
    // Command 0x51 writes the YM2413, 0x52 and 0x53 the YM2612's two ports, and 0x50 the PSG.
    for (int i = 0; i < count; i++)
        command3(v.eight_bit ? 0x51 : (uint8_t)(0x52 + writes[i].port), writes[i].reg, writes[i].value);
    uint8_t psg[SOUND_SHADOW_PSG_BYTES];
    sound_shadow_psg_bytes(psg);
    for (uint8_t byte : psg) command2(0x50, byte);
}

// Key off and the lowest volumes, so a player does not hang on held notes.
void write_silence(void)
{
    const SoundRegisterShadow &s = sound_shadow;
    if (v.eight_bit) {
        for (int r = 0x20; r <= 0x28; r++) {
            // Clears only bit 4, the key: 0x1B becomes 0x0B, so the pitch holds while the note is
            // released.
            if (s.fm_written[0][r]) command3(0x51, (uint8_t)r, s.fm_regs[0][r] & 0xEF);
        }
        // Clears the five rhythm key bits and leaves the rhythm mode bit as it was.
        if (s.fm_written[0][0x0E]) command3(0x51, 0x0E, s.fm_regs[0][0x0E] & 0xE0);
        // The low four bits are the attenuation; the instrument in the high four is kept.
        for (int r = 0x30; r <= 0x38; r++) command3(0x51, (uint8_t)r, s.fm_regs[0][r] | 0x0F);
    } else {
        static const uint8_t channels[6] = {0, 1, 2, 4, 5, 6};
        // A channel code with no operator bits releases all four operators.
        for (uint8_t c : channels) command3(0x52, 0x28, c);
        for (int j = 0; j < 16; j++) {
            if ((j & 3) == 3) continue;
            // 0x7F is the largest attenuation of an operator. Offsets whose low two bits are 3
            // belong to no channel.
            command3(0x52, (uint8_t)(0x40 + j), 0x7F);
            command3(0x53, (uint8_t)(0x40 + j), 0x7F);
        }
    }
    static const uint8_t psg_silent[4] = {0x9F, 0xBF, 0xDF, 0xFF};
    for (uint8_t b : psg_silent) command2(0x50, b);
}

void fill_header(void)
{
    uint8_t *h = v.buffer;
    const int pal = v.pal;
    std::memcpy(h, "Vgm ", 4);
    // VGM offsets count from their own field, so this one is the file length less 4.
    put_le32(h + 0x04, v.length - 4);
    put_le32(h + 0x08, v.lib32x ? 0x171 : 0x161);
    put_le32(h + 0x0C, pal ? 3546893 : 3579545);
    put_le32(h + 0x10, v.eight_bit ? 3579545 : 0);
    put_le32(h + 0x18, v.total);
    put_le32(h + 0x24, pal ? 50 : 60);
    put_le16(h + 0x28, 9);
    h[0x2A] = 16;
    put_le32(h + 0x2C, v.eight_bit ? 0 : pal ? 7600489 : 7670453);
    // Counted from 0x34, the data starts at 0x80 or 0x40; VGM_HEADER_32X and VGM_HEADER_MAIN have
    // to agree with that.
    put_le32(h + 0x34, v.lib32x ? 0x4C : 0x0C);
    if (v.lib32x) put_le32(h + 0x70, pal ? 22801467 : 23011361);
}

void forget(void)
{
    std::free(v.buffer);
    std::memset(&v, 0, sizeof v);
}

void drop_file(void)
{
    // The file is closed before it is deleted, and forget comes last because it wipes the path.
    file_close(v.file);
    platform_delete_file(v.path);
    forget();
}

}  // namespace

int vgm_log_active(void) { return v.file != nullptr; }

void vgm_log_append(const uint8_t *bytes, uint32_t count)
{
    if (v.file) append(bytes, count);
}

void vgm_log_wait_to(uint32_t p)
{
    // A time past the frame's end is held to the end, so that it cannot lengthen the frame.
    if (p > v.samples_per_frame) p = v.samples_per_frame;
    while (v.waited < p) {
        uint32_t n = p - v.waited < 0xFFFF ? p - v.waited : 0xFFFF;
        // Advances even when the append fails, or the loop would not end.
        v.waited += n;
        const uint8_t c[3] = {0x61, (uint8_t)n, (uint8_t)(n >> 8)};
        // Counts only waits that are in the buffer, so the header's total also fits a log that was
        // cut short.
        if (append(c, 3)) v.total += n;
    }
}

int vgm_log_start(const char *path)
{
    if (!game_running || v.file || !path) return 0;
    // The path must fit whole, since a failed log is deleted by this copy.
    if (std::strlen(path) >= sizeof v.path) return 0;
    FILE *f = file_open(path, "wb");
    if (!f) return 0;
    std::memset(&v, 0, sizeof v);
    std::snprintf(v.path, sizeof v.path, "%s", path);
    v.file = f;
    v.buffer = (uint8_t *)vgm_log_io.grow(nullptr, kFirstCapacity);
    if (!v.buffer) {
        drop_file();
        return 0;
    }
    v.capacity = kFirstCapacity;
    if (lib32x_ops.active()) {
        // These fields must be set before set_sound_log, because the callback needs them as soon
        // as the library replays its state.
        v.lib32x = 1;
        v.samples_per_frame = lib32x_samples_per_frame();
        v.pal = v.samples_per_frame == 882;
        v.frame_unit = 65536;
        v.length = VGM_HEADER_32X;
        std::memset(v.buffer, 0, VGM_HEADER_32X);
        log_printf("VGM recording of a 32X game started (%s)", path);
        // The library replays its sound state through the callback as it takes it.
        if (!lib32x_ops.set_sound_log(vgm_log_32x_callback)) {
            drop_file();
            return 0;
        }
        return 1;
    }
    v.samples_per_frame = main_samples_per_frame();
    v.pal = pal_mode != 0;
    v.frame_unit = main_frame_unit();
    v.eight_bit = !sound_shadow_is_ym2612();
    v.length = VGM_HEADER_MAIN;
    std::memset(v.buffer, 0, VGM_HEADER_MAIN);
    sound_shadow_install_hook();
    // The shadow has to be brought up to date before write_starting_state reads it.
    sound_shadow_refresh_cycle_exact();
    sound_shadow_refresh_table();
    // The game may have set an address before the log began and send only the data after it.
    std::memcpy(v.port_address, sound_shadow.address_latch, 2);
    write_starting_state();
    return 1;
}

void vgm_log_frame(void)
{
    if (!v.file) return;
    if (v.lib32x) {
        vgm_log_wait_to(v.samples_per_frame);
        v.waited = 0;
        v.samples_per_frame = lib32x_samples_per_frame();
        return;
    }
    // Waits out the old frame before the new size is read, so a change of timing counts from the
    // next frame.
    vgm_log_wait_to(v.samples_per_frame);
    v.waited = 0;
    v.frame_unit = main_frame_unit();
    v.samples_per_frame = main_samples_per_frame();
}

void vgm_log_fm_write(uint32_t time, uint32_t flags, uint32_t value)
{
    if (!v.file || v.lib32x) return;
    const int port = (flags >> 1) & 1;
    // A time at or before the samples already waited adds nothing; the log does not step back.
    vgm_log_wait_to(position(time));
    if (!(flags & 1)) {
        v.port_address[port] = (uint8_t)value;
    } else if (v.eight_bit) {
        // Bit 1 is the 8-bit consoles' FM control port, not a register.
        if (!port) command3(0x51, v.port_address[0], (uint8_t)value);
    } else {
        command3((uint8_t)(0x52 + port), v.port_address[port], (uint8_t)value);
    }
}

void vgm_log_psg_write(uint32_t time, uint8_t data)
{
    if (!v.file || v.lib32x) return;
    vgm_log_wait_to(position(time));
    command2(0x50, data);
}

void vgm_log_32x_callback(int chip, int reg, int value, int when)
{
    if (!v.file || !v.lib32x) return;
    // Counts calls, so address writes and skipped PWM repeats are included in the totals.
    if (chip == 1) v.fm_writes++;
    else if (chip == 2) v.psg_writes++;
    else if (chip == 3) v.pwm_writes++;
    vgm_log_wait_to(position(when < 0 ? 0 : (uint32_t)when));
    if (chip == 1) {
        const int port = (reg >> 1) & 1;
        if (!(reg & 1)) v.port_address[port] = (uint8_t)value;
        else command3((uint8_t)(0x52 + port), v.port_address[port], (uint8_t)value);
    } else if (chip == 2) {
        command2(0x50, (uint8_t)value);
    } else if (chip == 3) {
        const uint16_t level = (uint16_t)(value & 0xFFF);
        if (reg == 2 || reg == 3) {
            const int side = reg - 2;
            // A repeated level is dropped. pwm_logged lets the first level through even when it is
            // 0, the value pwm_last starts with.
            if (v.pwm_logged[side] && v.pwm_last[side] == level) return;
            v.pwm_logged[side] = 1;
            v.pwm_last[side] = level;
        }
        // Packs the register into the top four bits: register 2 with level 0x345 gives B2 23 45.
        command3(0xB2, (uint8_t)((reg << 4) | ((level >> 8) & 0x0F)), (uint8_t)level);
    }
}

void vgm_log_stop(void) { vgm_log_finish(); }

VgmLogEnd vgm_log_finish(void)
{
    if (!v.file) return VGM_LOG_NONE;
    if (v.lib32x) {
        // Detaches the callback first, so the library adds nothing while the log is being closed.
        lib32x_ops.set_sound_log(nullptr);
        log_printf("VGM recording of a 32X game ended: %u FM writes, %u PSG writes, %u PWM writes, %u samples (%u s)",
                   v.fm_writes, v.psg_writes, v.pwm_writes, v.total, v.total / kVgmRate);
    }
    const int cut = v.incomplete;
    if (!cut) write_silence();
    // Needs no growth check, since append keeps one byte free for it.
    v.buffer[v.length++] = 0x66;
    fill_header();
    const bool written = vgm_log_io.write(v.buffer, 1, v.length, v.file) == v.length;
    // Buffered data may reach the disk only at the close, so a failed close counts as a failed
    // write.
    const bool closed = file_close(v.file) == 0;
    v.file = nullptr;
    VgmLogEnd end = VGM_LOG_SAVED;
    if (!written || !closed) {
        platform_delete_file(v.path);
        notify("Could not write the sound log; the file was deleted");
        end = VGM_LOG_WRITE_FAILED;
    } else if (cut) {
        notify("Sound log saved, but incomplete: it ends where memory ran out");
        end = VGM_LOG_INCOMPLETE;
    } else {
        notify("Sound log saved");
    }
    forget();
    return end;
}

void vgm_log_ops_bind(void)
{
    vgm_log_ops.active = vgm_log_active;
    vgm_log_ops.frame = vgm_log_frame;
    vgm_log_ops.stop = vgm_log_stop;
}
