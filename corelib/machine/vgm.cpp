// The VGM player. Times are VGM samples at 44.1 kHz: 735 a frame at 60 Hz, 882 at 50 Hz.
#include "vgm.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cart.h"
#include "cpu_glue.h"
#include "cz80.h"
#include "lumo.h"
#include "lumo_bytes.h"
#include "lumo_systems.h"
#include "sn76496.h"
#include "sound.h"
#include "ym2612.h"

// Decodes a register log into calls on the emulated sound chips. vgm_load unpacks the file into
// one buffer, gives the machine a cartridge if it has none, and sets g_vgm, the state that the
// frame loop, vgm_reset and vgm_finish share. The frame loop then calls vgm_command once per
// command; it moves pos, writes the chips at their present time and adds waits to the caller's
// sample count. Data blocks and streams hold offsets into the buffer rather than copies, so the
// buffer must outlive them. Setting pos to data_len is how a decoder ends playback.
VgmState *g_vgm;

namespace {

const uint32_t READ_STEP = 0x80000;
const uint32_t FIRST_READ = 0x10000;  // the buffer doubles from here up to READ_STEP
// vgm_command reads operands without checking the file's end. The furthest it reaches is byte 11
// of command 0x68, so 16 zero bytes after the data keep a cut-off last command inside the buffer.
const uint32_t PAD_BYTES = 16;

// The per-command messages: the 64-bit builds write them.
#define vgm_log(...) log_access(__VA_ARGS__)

uint32_t rd24(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16; }

// A stream set running; the loops over the streams stop after the highest one ever started
// (a log may name many streams and start few).
void stream_run(VgmState *v, VgmStream *s)
{
    s->flags |= VGM_STREAM_RUNNING;
    v->streams_active = 1;
    const uint32_t end = (uint32_t)(s - v->streams) + 1;
    if (end > v->stream_started_end) v->stream_started_end = end;
}

// 0xFF is taken before stream_get, which refuses that id. Any other id not seen before is created
// here, harmlessly stopped.
void stop_streams(VgmState *v, size_t offset, uint32_t id)
{
    if (id == 0xFF) {
        for (uint32_t i = 0; i < v->stream_started_end; i++) v->streams[i].flags &= (uint8_t)~VGM_STREAM_RUNNING;
        v->streams_active = 0;
        return;
    }
    VgmStream *s = stream_get(v, offset, id);
    if (!s) return;
    s->flags &= (uint8_t)~VGM_STREAM_RUNNING;
    bool running = false;
    for (uint32_t i = 0; i < v->stream_started_end; i++) {
        if (v->streams[i].flags & VGM_STREAM_RUNNING) {
            // The streams still running are marked due so that the DAC level is worked out again
            // without the one just stopped.
            v->streams[i].flags |= VGM_STREAM_DUE;
            running = true;
        }
    }
    v->streams_active = running;
}

// Sets pos itself, since the length varies: 7 header bytes, then the payload. A payload running
// past the file ends playback, as there is no place to resume from.
void data_block(VgmState *v, size_t at)
{
    const uint8_t *d = v->data + at;
    uint32_t type = d[2], size = get32(d + 3);
    uint64_t payload = at + 7;
    if (payload + size > v->data_len) {
        vgm_log("vgm: %06zx: broken data block, len=%u\n", at, size);
        v->pos = v->data_len;
        return;
    }
    if (type == 0x00 || type == 0x02) {
        if (v->block_count < VGM_MAX_BLOCKS) {
            VgmDataBlock &b = v->blocks[v->block_count++];
            // Only offsets are kept. The size check above and the cap on file size keep them
            // within 32 bits.
            b.start = b.cur = (uint32_t)payload;
            b.end = (uint32_t)payload + size;
        } else {
            vgm_log("vgm: %06zx: too many data blocks\n", at);
        }
    } else if (type == 0xC1 && size >= 2) {
        // The payload's first two bytes are the destination in wave RAM and the rest is the data,
        // hence size - 2. A block too short for that prefix goes to the log branch.
        const uint8_t *p = v->data + payload;
        rf5c164_write(at, p + 2, 0, (uint32_t)get16(p), size - 2, size - 2);
    } else {
        vgm_log("vgm: %06zx: unhandled data block type %02x, len %x\n", at, type, size);
    }
    v->pos = payload + size;
}

void pcm_copy(VgmState *v, size_t at)
{
    const uint8_t *d = v->data + at;
    if (d[2] != 2) {
        vgm_log("vgm: %06zx: unhandled pcm ram type %02x\n", at, d[2]);
        return;
    }
    uint32_t o = rd24(d + 3), dst = rd24(d + 6), s = rd24(d + 9);
    // The length field has 24 bits, so zero stands for 0x1000000, one more than it can hold.
    if (s == 0) s = 0x1000000;
    const VgmDataBlock &b = v->blocks[0];
    uint32_t a = b.end > b.start ? b.end - b.start : 0;
    if (o >= a || (uint64_t)o + s > a) {
        vgm_log("vgm: %06zx: broken ram write %x->%x l=%x/%zx\n", at, o, dst, s, (size_t)a);
        return;
    }
    rf5c164_write(at, v->data + b.start, o, dst, s, a);
}

// Plays the next byte of block 0. At the block's end the level falls to 0 and cur stays put, until
// command 0xE0 moves it.
void dac_from_block0(VgmState *v, size_t at, int32_t sum)
{
    VgmDataBlock &b = v->blocks[0];
    int32_t value = 0;
    if (b.cur < b.end) {
        // Unsigned bytes are centred on 0x80 and scaled by 64: 0x80 gives 0, 0xFF gives 8128 and
        // 0x00 gives -8192.
        value = ((int32_t)v->data[b.cur] - 0x80) << 6;
        b.cur++;
    } else {
        vgm_log("vgm: %06zx: dac %x/%x\n", at, b.cur, b.end);
    }
    v->dac_direct = value;
    vgm_dac_out(v, sum);
}

// Starts a stream at a byte offset in block 0. The stream is stopped first, so a refused start
// leaves it silent rather than playing its old data.
void stream_start(VgmState *v, size_t at, const uint8_t *d)
{
    VgmStream *s = stream_get(v, at, d[1]);
    if (!s) return;
    s->flags &= (uint8_t)~VGM_STREAM_RUNNING;
    uint32_t offset = get32(d + 2), mode = d[6], length = get32(d + 7);
    const VgmDataBlock &b = v->blocks[0];
    uint32_t block_length = b.end > b.start ? b.end - b.start : 0;
    // The offset must be checked here because try_start_stream adds it to the block's start
    // unchecked.
    if (offset != 0xFFFFFFFF && offset >= block_length) {
        if (!(s->flags & VGM_STREAM_FAILED)) vgm_log("vgm: %06zx: stream start: bad offset %x\n", at, offset);
        s->flags |= VGM_STREAM_FAILED;
        return;
    }
    // 0xFFFFFFFF: the block's start.
    if (offset == 0xFFFFFFFF) offset = 0;
    // The low four bits of the mode byte say how to read the length; the high four are flags.
    if (try_start_stream(v, s, at, 0, offset, length, mode & 0x0F, mode & 0xF0)) stream_run(v, s);
}

}  // namespace

// One command at pos; waits add to *t.
void vgm_command(VgmState *v, uint32_t *t, uint32_t frame, int32_t sum)
{
    size_t at = (size_t)v->pos;
    const uint8_t *d = v->data + at;
    uint8_t c = d[0];
    uint32_t length = 1, wait = 0;
    uint32_t version = get32(v->data + 8);
    switch (c) {
    case 0x4F:
        ono_sn.panning = d[1];
        length = 2;
        break;
    case 0x50:
        // The PSG is run up to the present before the register changes, so the write takes effect
        // at its own place in the frame. The FM and DAC writes below keep the same order.
        LsndDoPSG(vgm_chip_time());
        SN76496Write(d[1]);
        length = 2;
        break;
    case 0x51:
        Lumo.snd.fm_unit_on = 1;
        length = 3;
        break;
    case 0x52:
        ym2612.address = d[1];
        ym2612.addr_a1 = 0;
        ym2612.regs[d[1]] = d[2];
        if (d[1] == 0x2A) {
            LsndDoDAC(vgm_chip_time());
            // DAC data bypasses YM2612Write_. The level is remembered without the streams' sum, so
            // that vgm_dac_out can later add a fresh sum to it. A byte of 0xC0 gives 4096.
            v->dac_direct = ((int32_t)d[2] - 0x80) << 6;
            ym2612.dacout = v->dac_direct + sum;
        } else {
            LsndDoFM(vgm_chip_time());
            YM2612Write_(1, d[2]);
        }
        length = 3;
        break;
    case 0x53:
        ym2612.address = d[1];
        ym2612.addr_a1 = 1;
        // The second register bank is kept from index 0x100 up.
        ym2612.regs[0x100 + d[1]] = d[2];
        LsndDoFM(vgm_chip_time());
        YM2612Write_(1, d[2]);
        length = 3;
        break;
    case 0x61:
        wait = get16(d + 1);
        length = 3;
        break;
    case 0x62: wait = 735; break;
    case 0x63: wait = 882; break;
    case 0x66: {
        // The loop offset counts from its own field at 0x1C, and zero means the log does not loop.
        // This case returns early because pos is already final.
        uint32_t loop = get32(v->data + 0x1C);
        if (!loop) {
            v->pos = v->data_len;
        } else if ((uint64_t)loop + 0x1C >= v->data_len) {
            vgm_log("vgm: %06zx: broken loop_offset %x\n", at, loop);
            v->pos = v->data_len;
        } else {
            v->pos = (uint64_t)loop + 0x1C;
        }
        return;
    }
    case 0x67: data_block(v, at); return;
    case 0x68:
        pcm_copy(v, at);
        length = 12;
        break;
    case 0x90: {
        VgmStream *s = stream_get(v, at, d[1]);
        if (s) {
            // These settings are only stored; try_start_stream looks at them when the stream
            // starts.
            s->chip_type = d[2];
            s->port = d[3];
            s->command = d[4];
        }
        length = 5;
        break;
    }
    case 0x91:
        if (stream_get(v, at, d[1]) && (d[3] != 1 || d[4] != 0))
            vgm_log("vgm: %06zx: unhandled step %02x,%02x\n", at, d[3], d[4]);
        length = 5;
        break;
    case 0x92: {
        VgmStream *s = stream_get(v, at, d[1]);
        // Turns a rate in Hz into bytes per 44.1 kHz sample with 24 fraction bits: 22050 Hz gives
        // 0x800000, half a byte. The product needs 64 bits, since even 256 << 24 overflows 32.
        if (s) s->step = (uint32_t)(((uint64_t)get32(d + 2) << 24) / 44100);
        length = 6;
        break;
    }
    case 0x93:
        stream_start(v, at, d);
        length = 11;
        break;
    case 0x94:
        stop_streams(v, at, d[1]);
        length = 2;
        break;
    case 0x95: {
        VgmStream *s = stream_get(v, at, d[1]);
        // Plays a whole block chosen by number: offset 0 and length mode 0 run it to its end.
        if (s && try_start_stream(v, s, at, get16(d + 2), 0, 0, 0, d[4])) stream_run(v, s);
        length = 5;
        break;
    }
    case 0xB1:
        if (LumoSystems.mcd.pcm_ram()) LumoSystems.mcd.pcm_write(d[1], d[2]);
        else vgm_log("vgm: %06zx: no Mega CD for PCM write %02x\n", at, d[1]);
        length = 3;
        break;
    case 0xE0: {
        VgmDataBlock &b = v->blocks[0];
        uint32_t o = get32(d + 1), a = b.end > b.start ? b.end - b.start : 0;
        // The seek is relative to block 0's start. One out of range leaves the read place as it
        // was.
        if (o < a) b.cur = b.start + o;
        else vgm_log("vgm: %06zx: cmd E0 out of range: %x/%x\n", at, o, a);
        length = 5;
        break;
    }
    default:
        // The ranges by their high nibble: the short waits, the DAC writes with a wait, and
        // the commands of other chips, skipped by their length.
        switch (c >> 4) {
        // 0x70 waits 1 sample and 0x7F waits 16, whereas 0x80 to 0x8F below wait 0 to 15.
        case 0x7: wait = (c & 0xF) + 1u; break;
        case 0x8:
            dac_from_block0(v, at, sum);
            wait = c & 0xF;
            break;
        case 0x3: length = 2; break;
        case 0x4:
            // These commands grew from one operand byte to two with version 1.60, so the wrong
            // length would put every later command out of step.
            if (c <= 0x4E) length = version >= 0x160 ? 3 : 2;
            break;
        case 0x5:
            if (c >= 0x54) length = 3;
            break;
        case 0xA:
        case 0xB: length = 3; break;
        case 0xC:
        case 0xD: length = 4; break;
        case 0xE:
        case 0xF:
            if (c >= 0xE1) length = 5;
            break;
        default: break;
        }
        break;
    }
    v->pos = at + length;
    if (wait) {
        *t += wait;
        v->samples_done = *t;
        // The chips' time stops at the frame's end even when the wait goes further; vgm_frame
        // carries the rest over.
        vgm_set_time(*t < frame ? *t : frame);
    }
}

namespace {

// Where the commands start: 0x40, or the data offset field's place; -1 past the file.
int64_t data_start(const VgmState *v)
{
    // The field is relative to its own place: 0x0C gives 0x40, the same start that a zero field
    // stands for.
    uint32_t d = get32(v->data + 0x34);
    if (!d) return 0x40;
    if (v->data_len < (uint64_t)d + 0x34) return -1;
    return (int64_t)d + 0x34;
}

// Callers must first check that data_start is not negative, because the cast would turn -1 into a
// huge position. Clearing block_count lets the replayed data blocks fill the table from entry 0
// again.
void restart(VgmState *v)
{
    v->pos = (uint64_t)data_start(v);
    v->samples_done = 0;
    v->block_count = 0;
    Lumo.m.pal = get32(v->data + 0x24) == 50;
    LsndReset();
    if (uint8_t *bank = LumoSystems.mcd.pcm_bank()) *bank = 0;
    Lumo.snd.fm_unit_on = 0;
}

void free_state(VgmState *v)
{
    if (!v) return;
    std::free(v->streams);
    std::free(v->data);
    std::free(v);
}

// Releases whatever the load had gathered, v being null if nothing was, and gives the -1 that
// vgm_load returns.
int load_failed(const char *path, VgmState *v)
{
    lprintf("%05i:%03i: vgm: %s: failed\n", (int)Lumo.m.frame_count, (int)Lumo.m.scanline, path);
    free_state(v);
    return -1;
}

}  // namespace

// Growing the array may move it, so a stream pointer must not be kept across a call with another
// id. New entries are zeroed: stopped, with no rate set.
VgmStream *stream_get(VgmState *v, size_t offset, uint32_t id)
{
    if (id < v->stream_count) return &v->streams[id];
    if (id != 0xFF) {
        VgmStream *grown = (VgmStream *)std::realloc(v->streams, sizeof(VgmStream) * (id + 1));
        if (grown) {
            std::memset(grown + v->stream_count, 0, sizeof(VgmStream) * (id + 1 - v->stream_count));
            v->streams = grown;
            v->stream_count = id + 1;
            return &grown[id];
        }
    }
    vgm_log("vgm: %06zx: broken stream %02x\n", offset, id);
    return nullptr;
}

int try_start_stream(VgmState *v, VgmStream *s, size_t offset, uint32_t block_id, uint32_t data_offset, uint32_t length,
                     uint32_t length_mode, uint32_t flags)
{
    // Command 0x95 carries a 16-bit block number, hence the bound. Table entries never filled have
    // start and end both zero and fail here too.
    if (block_id > 255 || v->blocks[block_id].start >= v->blocks[block_id].end) {
        if (!(s->flags & VGM_STREAM_FAILED)) vgm_log("vgm: %06zx: stream start: bad block id %02x\n", offset, block_id);
        s->flags |= VGM_STREAM_FAILED;
        return 0;
    }
    if (s->step == 0) {
        if (!(s->flags & VGM_STREAM_FAILED)) vgm_log("vgm: %06zx: stream start: no sample rate\n", offset);
        s->flags |= VGM_STREAM_FAILED;
        return 0;
    }
    if (s->chip_type != 2 && s->command != 0x2A && !(s->flags & VGM_STREAM_FAILED)) {
        // An unfamiliar chip setup is logged but does not stop the stream from starting.
        vgm_log("vgm: %06zx: stream start: unhandled chip config: %02x %02x\n", offset, s->chip_type, s->command);
        s->flags |= VGM_STREAM_FAILED;
    }
    if (flags && !(s->flags & VGM_STREAM_WARNED)) {
        vgm_log("vgm: %06zx: stream start: ignoring flags %02x\n", offset, flags);
        s->flags |= VGM_STREAM_WARNED;
    }
    const VgmDataBlock &b = v->blocks[block_id];
    s->block_id = (uint8_t)block_id;
    s->frac = 0;
    s->pos = b.start + data_offset;
    s->end = b.end;
    // Mode 1 counts bytes: offset 200 and length 300 in a block of 1000 play bytes 200 to 499. A
    // length too long for the block, or another mode, plays to the block's end.
    if (length_mode == 1) {
        if (s->end - s->pos >= length) {
            s->end = s->pos + length;
        } else if (!(s->flags & VGM_STREAM_BAD_LENGTH)) {
            vgm_log("vgm: %06zx: stream start: bad length @%d %d/%d\n", offset, (int)s->pos, (int)length,
                    (int)(s->end - s->pos));
            s->flags |= VGM_STREAM_BAD_LENGTH;
        }
    } else if (length_mode != 0 && !(s->flags & VGM_STREAM_WARNED)) {
        vgm_log("vgm: %06zx: stream start: length mode %02x\n", offset, length_mode);
        s->flags |= VGM_STREAM_WARNED;
    }
    // Makes the first byte reach the DAC at once instead of after the first step.
    s->flags |= VGM_STREAM_DUE;
    return 1;
}

int rf5c164_write(size_t offset, const uint8_t *src, uint32_t source, uint32_t destination, uint32_t count,
                  size_t source_length)
{
    uint8_t *bank = LumoSystems.mcd.pcm_bank();
    // The bank selects a 4 KB page: bank 3 with destination 0x100 writes at 0x3100. The copy may
    // end exactly at 0x10000 but not go past it.
    uint32_t at = (bank ? *bank : 0) * 4096u + destination;
    if (at > 0xFFFF || (uint64_t)at + count > 0x10000) {
        vgm_log("vgm: %06zx: broken ram write %x->%x l=%x/%zx\n", offset, source, destination, count, source_length);
        return -1;
    }
    uint8_t *ram = LumoSystems.mcd.pcm_ram();
    if (!ram) {
        vgm_log("vgm: %06zx: no Mega CD for PCM RAM write\n", offset);
        return -1;
    }
    std::memcpy(ram + at, src + source, count);
    return 0;
}

int vgm_load(const char *path)
{
    // zlib hands uncompressed files through unchanged, so both kinds of log take this path.
    gzFile gz = path ? gzopen(path, "rb") : nullptr;
    if (!gz) {
        std::perror("gzopen");
        return load_failed(path ? path : "", nullptr);
    }
    VgmState *v = (VgmState *)std::calloc(1, sizeof(VgmState));
    bool ok = v != nullptr;
    while (ok && !gzeof(gz)) {
        // The limit is tested against a full step whatever the actual step is, so loading stops a
        // little short of the cap.
        if (v->data_len + READ_STEP > VGM_MAX_BYTES) {
            lprintf("%05i:%03i: vgm: %s: larger than %u MiB\n", (int)Lumo.m.frame_count, (int)Lumo.m.scanline, path,
                    VGM_MAX_BYTES >> 20);
            ok = false;
            break;
        }
        // Most logs are small: the buffer starts small and doubles up to whole steps.
        const uint32_t step = v->data_len >= READ_STEP   ? READ_STEP
                              : v->data_len > FIRST_READ ? (uint32_t)v->data_len
                                                         : FIRST_READ;
        // On failure realloc leaves the old buffer in v->data, where load_failed frees it.
        uint8_t *grown = (uint8_t *)std::realloc(v->data, (size_t)v->data_len + step + PAD_BYTES);
        if (!grown) {
            ok = false;
            break;
        }
        v->data = grown;
        int got = gzread(gz, v->data + v->data_len, step);
        // A read error ends the loop without clearing ok; what was read so far goes on to the
        // checks below.
        if (got <= 0) {
            int code = 0;
            const char *text = gzerror(gz, &code);
            if (code != 0 && code != 1) log_event("gzfread error %d: %s\n\n", code, text);
            break;
        }
        v->data_len += (uint64_t)got;
    }
    int rc = gzclose(gz);
    if (rc != 0) log_event("gzclose error %d\n", rc);
    if (!ok || v->data_len == 0) return load_failed(path, v);
    std::memset(v->data + v->data_len, 0, PAD_BYTES);
    // More than 64 bytes means that the header fields read from here on, the last at 0x34, are
    // present.
    if (v->data_len <= 64) {
        log_event("%s: file too small: %zd\n", path, (ptrdiff_t)v->data_len);
        return load_failed(path, v);
    }
    if (std::memcmp(v->data, "Vgm ", 4) != 0) {
        log_event("%s: wrong ident\n", path);
        return load_failed(path, v);
    }
    if (data_start(v) < 0) {
        log_event("%s: broken data_offset %x\n", path, get32(v->data + 0x34));
        return load_failed(path, v);
    }
    uint32_t version = get32(v->data + 8);
    Lumo.m.pal = get32(v->data + 0x24) == 50;
    log_event("vgm v%x.%02x pal=%d\n", version >> 8, version & 0xFF, (int)Lumo.m.pal);

    // A silent cartridge for the machine around the chips.
    uint8_t *rom = nullptr;
    uint32_t rom_size = Lumo.rom_size;
    if (!Lumo.rom) {
        rom = LumoCartAlloc(0x10000, 0);
        if (!rom) return load_failed(path, v);
        rom_size = 0x10000;
        std::memset(rom, 0, rom_size);
    } else {
        rom = (uint8_t *)Lumo.rom;
    }
    LumoIn.hardware |= HW_MCD | HW_VGM;
    LumoCartInsert(rom, rom_size, nullptr);
    restart(v);
    // Set only once all checks have passed, so a failed load never leaves g_vgm pointing at freed
    // state.
    g_vgm = v;
    return 0;
}

void vgm_reset(void)
{
    VgmState *v = g_vgm;
    if (!v) return;
    if (data_start(v) < 0) {
        log_event("%s: broken data_offset %x\n", "", get32(v->data + 0x34));
        return;
    }
    restart(v);
}

void vgm_finish(void)
{
    // A second call does no harm: the pointer is cleared here and free_state accepts null.
    free_state(g_vgm);
    g_vgm = nullptr;
}
