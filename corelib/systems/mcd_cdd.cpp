// The CD drive: the sub CPU's commands in $FF8042-$FF804B, the status report in
// $FF8038-$FF8041, the read position moved once per 75 Hz tick, data sectors handed to the
// data controller and audio tracks handed to the CD-audio player.
#include <cstdlib>
#include <cstring>

#include "cdda.h"
#include "lumo.h"
#include "lumo_bytes.h"
#include "lumo_host.h"
#include "mcd.h"
#include "mcd_cd.h"
#include "media.h"

CddDrive cdd;
int32_t read_pos = -1;

namespace {

enum : int {
    READ_BASE_LATENCY = 11,
    SECTORS_PER_LATENCY_TICK = 2250,
    READ_LEAD = 3,  // a read starts this many sectors early
    LEAD_IN = 150,  // the lead-in before sector 0, in frames
    SCAN_STEP = 30,
    RAW_SECTOR = 2352,
    RAW_SECTOR_HEAD = 16,  // sync and header before a raw sector's user bytes
    USER_BYTES = 2048,
};

// The status report and the command, one BCD digit or code per byte.
uint8_t *report(void) { return Lumo_mcd->s68k_regs + 0x38; }
uint8_t *command(void) { return Lumo_mcd->s68k_regs + 0x42; }
void set_audio_off(uint8_t off) { Lumo_mcd->s68k_regs[0x36] = off; }

void checksum(void)
{
    uint8_t *r = report();
    uint32_t sum = 0;
    for (int i = 0; i < 9; i++) sum += r[i];
    r[9] = (uint8_t)(~sum & 0x0F);
}

// Entries the drive may index: the tracks and the lead-out.
int last_track(void)
{
    int n = cdd.toc.last;
    return n < 0 ? 0 : (n > CD_TOC_ENTRIES - 1 ? CD_TOC_ENTRIES - 1 : n);
}

CdTocTrack &track(int i) { return cdd.toc.tracks[i < 0 ? 0 : (i >= CD_TOC_ENTRIES ? CD_TOC_ENTRIES - 1 : i)]; }
bool is_audio(int i) { return (track(i).type & CT_AUDIO) != 0; }

// The entry whose file holds track i's sectors (i itself or the nearest one below with a
// file), or -1.
int file_owner(int i)
{
    for (int j = i < CD_TOC_ENTRIES ? i : CD_TOC_ENTRIES - 1; j >= 0; j--)
        if (cdd.toc.tracks[j].handle) return j;
    return -1;
}

// Minutes, seconds and frames of frame count f (a minute is 4,500 frames).
struct Msf {
    uint32_t min, sec, fr;
};
Msf msf_of(int32_t f)
{
    uint32_t t = f < 0 ? 0 : (uint32_t)f;
    return Msf{t / 4500, (t / 75) % 60, t % 75};
}

// Six digits of frame count f from report byte 2 on.
void put_time(int32_t f)
{
    uint8_t *r = report();
    const Msf t = msf_of(f);
    r[2] = (uint8_t)(t.min / 10), r[3] = (uint8_t)(t.min % 10);
    r[4] = (uint8_t)(t.sec / 10), r[5] = (uint8_t)(t.sec % 10);
    r[6] = (uint8_t)(t.fr / 10), r[7] = (uint8_t)(t.fr % 10);
}

uint8_t bcd(uint32_t n) { return (uint8_t)((n / 10) << 4 | n % 10); }

void put_kind(void) { report()[8] = is_audio(cdd.index) ? 0 : 4; }

void put_absolute(void)
{
    put_time(cdd.lba + LEAD_IN);
    put_kind();
}

// The distance from the track's start: the status report takes its size, the table of
// contents holds it at 0.
void put_relative(bool held)
{
    int32_t rel = cdd.lba - track(cdd.index).start;
    put_time(held ? (rel > 0 ? rel : 0) : (rel < 0 ? -rel : rel));
    put_kind();
}

void put_track_number(void)
{
    uint8_t *r = report();
    if (cdd.index < last_track()) {
        r[2] = (uint8_t)((cdd.index + 1) / 10);
        r[3] = (uint8_t)((cdd.index + 1) % 10);
    } else {
        r[2] = r[3] = 0x0A;
    }
}

void position_data(int i, int32_t s)
{
    int owner = file_owner(i);
    if (owner < 0) return;
    int64_t pos = (int64_t)s * cdd.sector_size;
    if (pos < 0 || pos > 0x7FFFFFFF) return;
    lm_seek(static_cast<LmFile *>(cdd.toc.tracks[owner].handle), (int)pos, 0);
    read_pos = (int32_t)pos;
}

// Starts track i at disc sector s: audio to the player, data by placing its file (the
// lead-out has neither).
void start_track(int i, int32_t s)
{
    if (i >= last_track()) return;
    if (is_audio(i)) cdd_play_audio(i, s);
    else position_data(i, s);
}

// Track index 0 readied at its start, as after a stop.
void prepare_first(void)
{
    const CdTocTrack &t = cdd.toc.tracks[0];
    int32_t from = t.start > 0 ? t.start : 0;
    if (!(t.type & CT_AUDIO)) {
        position_data(0, from);
        return;
    }
    if (!t.handle) {
        // No file to play: silence rather than a stream the player cannot read.
        cdda_stop_play();
        return;
    }
    Lumo_mcd->cdda.stream = t.handle;
    Lumo_mcd->cdda.type = t.type;
    cdda_start_play(t.offset, from - t.start, t.end - t.start);
}

void seek(bool read)
{
    const uint8_t *c = command();
    int32_t f = ((10 * c[2] + c[3]) * 60 + 10 * c[4] + c[5]) * 75 + 10 * c[6] + c[7];
    int32_t t = f - LEAD_IN;
    uint32_t base = read ? (cdd.latency ? cdd.latency : (uint32_t)READ_BASE_LATENCY) : 0;
    int64_t distance = (int64_t)cdd.lba - t;
    cdd.latency = base + (uint32_t)((distance < 0 ? -distance : distance) / SECTORS_PER_LATENCY_TICK);

    int last = last_track(), i = 0;
    if (t >= cdd.toc.tracks[0].end) {
        i = 1;
        while (i < last && cdd.toc.tracks[i].end <= t) i++;
        if (i > last) i = last;
    }
    cdd.index = i;
    cdd.lba = t - READ_LEAD;
    int32_t at = cdd.lba > track(i).start ? cdd.lba : track(i).start;
    start_track(i, at);
}

void toc_query(void)
{
    uint8_t *r = report();
    const uint8_t *c = command();
    if (cdd.status == CD_STOP && cdd.loaded) cdd.status = CD_READY;
    uint8_t type = c[3];
    switch (type) {
    case 0: put_absolute(); break;
    case 1: put_relative(true); break;
    case 2:
        put_track_number();
        std::memset(r + 4, 0, 5);
        break;
    case 3:
        put_time(cdd.toc.end + LEAD_IN);
        r[8] = 0;
        break;
    case 4:
        r[2] = 0, r[3] = 1;
        r[4] = (uint8_t)(last_track() / 10), r[5] = (uint8_t)(last_track() % 10);
        r[6] = r[7] = r[8] = 0;
        break;
    case 5: {
        // The digits are used as stored; a number with no table entry reads as an unused one.
        int n = 10 * c[4] + c[5];
        int32_t start = n >= 1 && n <= CD_TOC_ENTRIES ? cdd.toc.tracks[n - 1].start : 0;
        put_time(start + LEAD_IN);
        r[8] = (uint8_t)(n % 10);
        if (n == 1) r[6] |= 8;
        break;
    }
    case 6: std::memset(r + 2, 0, 7); break;
    default: return;
    }
    r[0] = cdd.status;
    r[1] = type;
    checksum();
}

void status_report(void)
{
    uint8_t *r = report();
    if (cdd.latency) {
        checksum();
        return;
    }
    r[0] = cdd.status;
    switch (r[1]) {
    case 0x0F:
        r[1] = 0;
        // fall through
    case 0: put_absolute(); break;
    case 1: put_relative(false); break;
    case 2: put_track_number(); break;
    default: break;
    }
    checksum();
}

void stopped(void)
{
    uint8_t *r = report();
    set_audio_off(1);
    std::memset(r, 0, 9);
    r[9] = 0x0F;
    cdd.status = cdd.loaded ? CD_READY : CD_STOP;
}

// The next track entered while playing or scanning, at sector s.
void enter_track(int i, int32_t s)
{
    cdd.index = i;
    start_track(i, s > track(i).start ? s : track(i).start);
}

void end_of_disc(void)
{
    set_audio_off(1);
    cdd.status = CD_END;
}

void scan_step(void)
{
    int last = last_track();
    if (cdd.index >= last) {
        end_of_disc();
        cdd.lba = cdd.toc.end;
        return;
    }
    cdd.lba = (int32_t)((uint32_t)cdd.lba + (uint32_t)cdd.scan_offset);
    const CdTocTrack &t = track(cdd.index);
    if (cdd.lba >= t.end) {
        if (cdd.index + 1 >= last) {
            cdd.index = last;
            end_of_disc();
            cdd.lba = cdd.toc.end;
        } else {
            cdd.lba = track(cdd.index + 1).start;
            enter_track(cdd.index + 1, cdd.lba);
        }
    } else if (cdd.lba < t.start) {
        if (cdd.index == 0) {
            cdd.lba = 0;
            prepare_first();
        } else {
            const CdTocTrack &p = track(cdd.index - 1);
            cdd.lba = p.end > p.start ? p.end : p.start;
            enter_track(cdd.index - 1, cdd.lba);
        }
    }
    if (!is_audio(cdd.index)) set_audio_off(1);
}

void play_step(void)
{
    if (cdd.index >= last_track()) {
        cdd.status = CD_END;
        return;
    }
    const CdTocTrack &t = track(cdd.index);
    if ((t.type & CT_AUDIO) && cdd.lba >= t.start) set_audio_off(0);
    cdd.lba++;
    if (cdd.lba >= t.end) {
        set_audio_off(1);
        enter_track(cdd.index + 1, cdd.lba);
    }
}

// The current track restarted where a loaded position says.
void restart_loaded(void)
{
    int last = last_track();
    if (cdd.index > last) cdd.index = last;
    int32_t s = cdd.lba > track(cdd.index).start ? cdd.lba : track(cdd.index).start;
    start_track(cdd.index, s);
}

}  // namespace

void cdd_reset(void)
{
    cdd.cycles = cdd.latency = 0;
    cdd.index = cdd.lba = 0;
    cdd.status = CD_STOP;
    cdd.volume = 1024;
    read_pos = -1;
    if (!Lumo_mcd) return;
    Lumo_mcd->s68k_regs[0x36] = 1;
    Lumo_mcd->cdda.stream = nullptr;
}

void cdd_process(void)
{
    if (!Lumo_mcd) return;
    uint8_t *r = report();
    switch (command()[0] & 0x0F) {
    case 0x00: status_report(); return;
    case 0x01:
        stopped();
        cdd.index = cdd.lba = 0;
        prepare_first();
        return;
    case 0x02: toc_query(); return;
    case 0x03:
    case 0x04: {
        bool read = (command()[0] & 0x0F) == 0x03;
        r[0] = CD_SEEK;
        r[1] = 0x0F;
        std::memset(r + 2, 0, 7);
        r[9] = 0x0E;
        McdMisc &m = Lumo_mcd->m;
        if (!(m.run_flags & MCD_RUN_DRIVE_WAIT)) {
            m.run_flags |= MCD_RUN_DRIVE_WAIT;
            return;
        }
        seek(read);
        cdd.status = read ? CD_PLAY : CD_PAUSE;
        set_audio_off(1);
        return;
    }
    case 0x06:
    case 0x0A:
        r[0] = CD_PAUSE;
        set_audio_off(1);
        cdd.status = CD_PAUSE;
        break;
    case 0x07:
        r[0] = CD_PLAY;
        cdd.status = CD_PLAY;
        break;
    case 0x08:
    case 0x09:
        cdd.scan_offset = (command()[0] & 0x0F) == 0x08 ? SCAN_STEP : -SCAN_STEP;
        cdd.status = CD_SCAN;
        r[0] = CD_SCAN;
        break;
    case 0x0C:
        stopped();
        if (LumoIn.tray_close_cb) LumoIn.tray_close_cb();
        return;
    case 0x0D:
        set_audio_off(1);
        r[0] = CD_OPEN;
        std::memset(r + 1, 0, 8);
        r[9] = 0x0A;
        cdd.status = CD_OPEN;
        if (LumoIn.tray_open_cb) LumoIn.tray_open_cb();
        return;
    default: r[0] = cdd.status; break;
    }
    checksum();
}

void cdd_update(void)
{
    if (!Lumo_mcd) return;
    if (cdd.status == CD_PLAY && !is_audio(cdd.index) && cdd.latency == 0) {
        const Msf t = msf_of(cdd.lba + LEAD_IN);
        const uint8_t header[4] = {bcd(t.min), bcd(t.sec), bcd(t.fr), 1};  // mode 1
        lmcd_cdc_decoder_update(header);
    } else {
        static const uint8_t none[4] = {0, 0, 0, 0};
        lmcd_cdc_decoder_update(none);
    }
    McdMisc &m = Lumo_mcd->m;
    if (m.run_flags & MCD_RUN_DRIVE_WAIT) {
        cdd_process();
        m.run_flags &= ~MCD_RUN_DRIVE_WAIT;
    }
    if (cdd.latency) {
        cdd.latency--;
        return;
    }
    if (cdd.status == CD_PLAY) play_step();
    else if (cdd.status == CD_SCAN) scan_step();
}

void cdd_play_audio(int n, int s)
{
    if (!Lumo_mcd || n < 0 || n >= CD_TOC_ENTRIES || !is_audio(n)) return;
    int owner = file_owner(n);
    if (owner < 0) {
        // No file at or below the track: it stays silent.
        cdda_stop_play();
        return;
    }
    if (read_pos >= 0 && owner == cdd.index && !is_audio(owner)) return;  // the data track's file is being read
    const CdTocTrack &t = cdd.toc.tracks[n];
    Lumo_mcd->cdda.stream = cdd.toc.tracks[owner].handle;
    Lumo_mcd->cdda.type = t.type;
    cdda_start_play(t.offset, s - t.start, t.end - t.start);
}

void cdd_read_data(uint8_t *dst)
{
    if (cdd.index < 0 || cdd.index >= CD_TOC_ENTRIES) return;
    const CdTocTrack &t = cdd.toc.tracks[cdd.index];
    if ((t.type & CT_AUDIO) || cdd.lba < t.start || cdd.lba >= t.end) return;
    int owner = file_owner(cdd.index);
    if (owner < 0) return;
    LmFile *f = static_cast<LmFile *>(cdd.toc.tracks[owner].handle);
    int64_t pos = cdd.sector_size == RAW_SECTOR ? (int64_t)cdd.lba * RAW_SECTOR + RAW_SECTOR_HEAD
                                                : (int64_t)cdd.lba * cdd.sector_size;
    if (pos < 0 || pos > 0x7FFFFFFF) return;
    if (read_pos != pos) lm_seek(f, (int)pos, 0);
    int got = lm_read(dst, USER_BYTES, f);
    read_pos = (int32_t)pos + (got > 0 ? got : 0);
}

void cdd_unload(void)
{
    if (cdd.loaded) {
        cdda_stop_play();
        cdd.loaded = 0;
        if (cdd.status != CD_OPEN) cdd.status = CD_STOP;
    }
    cdd_toc_close();  // also a table filled by a load that went no further
    cdd.sector_size = 0;
}

uint32_t cdd_context_save(uint8_t *out)
{
    put32(out + 0, cdd.cycles);
    put32(out + 4, cdd.latency);
    put32(out + 8, (uint32_t)cdd.index);
    put32(out + 12, (uint32_t)cdd.lba);
    put32(out + 16, (uint32_t)cdd.scan_offset);
    put32(out + 20, cdd.volume);
    out[24] = cdd.status;
    return CDD_CONTEXT_SIZE;
}

uint32_t cdd_context_load(const uint8_t *in)
{
    cdd.cycles = get32(in + 0);
    cdd.latency = get32(in + 4);
    cdd.index = (int32_t)get32(in + 8);
    cdd.lba = (int32_t)get32(in + 12);
    cdd.scan_offset = (int32_t)get32(in + 16);
    cdd.volume = get32(in + 20);
    cdd.status = in[24];
    bool restart = cdd.index >= 0;
    if (cdd.index < 0) cdd.index = 0;
    if (restart) restart_loaded();
    else if (cdd.index > last_track()) cdd.index = last_track();
    return CDD_CONTEXT_SIZE;
}

void cdd_context_load_old(const uint8_t *in)
{
    cdd.lba = (int32_t)get32(in + 8);
    if (cdd.index < 0) cdd.index = 0;
    restart_loaded();
}
