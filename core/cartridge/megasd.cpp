// The MegaSD add-on: its command port and overlay RAM, CD audio playback with fades and
// loops over the disc image's tracks, data sector reads, the enhanced mapper and the ROM
// write enable, and its state block.
#include "megasd.h"

#include <cstring>

#include "backup_ram.h"
#include "base/bus_banks.h"
#include "base/machine_globals.h"
#include "base/state_io.h"
#include "cd_hw/cd_drive.h"
#include "cd_hw/disc_image.h"
#include "cd_hw/megacd_hw.h"
#include "cd_hw/megacd_pcm.h"
#include "md_cart.h"

// Handles the MegaSD's unlock word, command words and mapper writes, and turns them into changes
// to the CD drive, the memory map and one shared record. Code on the 68000 first writes the unlock
// word to expose the port, puts any arguments in the overlay RAM, then writes a command word that
// is carried out at once. Play commands only set up the drive and the sample counters;
// megasd_update_audio later spends those counters and acts on fades, track ends and loops. Mapper
// writes repoint bank bases and swap write handlers. Saving and loading pass through one field
// list, so both directions keep the same layout.
MegaSdState megasd_state;

namespace {

// Absolute disc time starts two seconds, at 75 frames each, before sector 0, so absolute frame 150
// is sector 0.
constexpr int32_t LEAD_IN = 150;
constexpr uint16_t FULL_VOLUME = 1024;
constexpr uint8_t MODE_BACKUP_RAM = 0x80, MODE_PCM = 0x81;
constexpr uint8_t ENHANCED_ON = 0x80, WRITE_ENABLE = 0x20;
constexpr uint32_t PORT_ID = 0x03F7F6, PORT_UNLOCK = 0x03F7FA, PORT_STATUS = 0x03F7FC, PORT_COMMAND = 0x03F7FE,
                   OVERLAY_START = 0x03F800;
constexpr uint16_t UNLOCK_WORD = 0xCD54;
constexpr uint32_t WINDOW = 0x80000;  // 512 KB

MegaSdState &sd(void) { return megasd_state; }
CdDriveState &drive(void) { return megacd_hw.drive; }
DiscToc &toc(void) { return disc_image.toc; }
bool on_mega_cd(void) { return console_model == MODEL_MEGA_CD; }

int32_t track_count(void) { return toc().last; }
const DiscTrack &track(int32_t t) { return toc().tracks[t]; }
bool disc_loaded(void) { return cd_drive_disc_loaded() != 0; }
// Track numbers are 0-based here. A number outside the disc fails both this test and data_track,
// so neither is the plain opposite of the other.
bool audio_track(int32_t t) { return t >= 0 && t < track_count() && track(t).type == DISC_TRACK_AUDIO; }
bool data_track(int32_t t) { return t >= 0 && t < track_count() && track(t).type != DISC_TRACK_AUDIO; }

// The CD-audio stop bit: bit 0 of gate-array byte $36.
bool stopped(void) { return (mcd_reg_high(MCD_REG_CDD_CONTROL) & 1) != 0; }
void set_stop(bool on)
{
    const uint32_t v = mcd_reg_high(MCD_REG_CDD_CONTROL);
    // Changes bit 0 alone and writes the other bits of the byte back as they were read.
    mcd_set_reg_high(MCD_REG_CDD_CONTROL, on ? (v | 1) : (v & ~1u));
}

void set_volume(uint16_t v)
{
    drive().volume = v;
    drive().fader = v;
}

// Cancels a running fade and puts back the level it started from. Does nothing when no fade runs,
// so a volume set by command stays.
void end_fade(void)
{
    if (sd().fade_left > 0) {
        sd().fade_left = 0;
        set_volume(sd().fade_volume);
    }
}

// Joins the bytes by hand because the overlay is big-endian whatever the host's byte order, and
// the offset need not be aligned.
uint32_t overlay_long(uint32_t at)
{
    const uint8_t *o = sd().overlay + at;
    return (uint32_t)o[0] << 24 | (uint32_t)o[1] << 16 | (uint32_t)o[2] << 8 | o[3];
}
// A big-endian absolute frame count of the overlay as a drive sector.
int32_t overlay_sector(uint32_t at) { return (int32_t)overlay_long(at) - LEAD_IN; }

// Shared by both play commands. Ending the fade here keeps a new track from starting at a
// half-faded level or being stopped by the old fade's counter. The caller sets the end and loop
// fields.
void start_playing(int32_t t, int32_t sector)
{
    cd_drive_seek_audio(t, sector);
    drive().index = t;
    drive().lba = sector;
    drive().status = CDD_PLAYING;
    set_stop(false);
    end_fade();
}

// Where playback of track t ends: end_sector on the end track, else the track's end.
int32_t end_of(int32_t t) { return t == sd().end_track ? sd().end_sector : track(t).end; }

// A sector holds 588 stereo samples, so 75 sectors give 44,100, one second.
int32_t samples_between(int32_t from, int32_t to) { return (to - from) * (int32_t)MEGASD_SECTOR_SAMPLES; }

// Plays one track to its end. The low byte d is a 1-based track number; a number off the disc or a
// data track leaves everything as it was.
void play_track(uint32_t c, uint32_t d)
{
    if (!disc_loaded() || d < 1 || (int32_t)d > track_count() || !audio_track((int32_t)d - 1)) return;
    const int32_t t = (int32_t)d - 1;
    const DiscTrack &tr = track(t);
    MegaSdState &s = sd();
    s.end_track = (uint8_t)t;
    s.end_sector = tr.end;
    start_playing(t, tr.start);
    s.track_left = samples_between(tr.start, tr.end);
    int32_t point = tr.start;
    if (tr.loop) {
        // A loop setting from the disc image wins over the command. Adding 1 turns -1 into 0, play
        // once, and 0 into 1, which loops.
        s.loop_mode = (uint8_t)(tr.loop + 1);
        point = tr.start + tr.loop_offset;
    } else {
        // Bit 1 of the command code picks looping: 0x11 gives 0, while 0x12 and 0x1A give 2.
        s.loop_mode = (uint8_t)(c & 2);
        // Command 0x1A takes its loop point from the overlay as an offset from the track's start,
        // so no lead-in is subtracted.
        if (c == 0x1A) point = tr.start + (int32_t)overlay_long(0);
    }
    // A loop point outside the track falls back to its start, so the loop length is positive for a
    // track that has sectors.
    s.loop_start = (point >= tr.start && point < tr.end) ? point : tr.start;
    s.loop_track = (uint8_t)t;
}

// Plays between two absolute times in the overlay: start at offset 0, end at 4, loop point at 8.
// The end may lie in a later track.
void play_range(uint32_t d)
{
    if (!disc_loaded() || track_count() <= 0) return;
    MegaSdState &s = sd();
    int32_t from = overlay_sector(0);
    const int32_t to = overlay_sector(4);
    int32_t t = 0;
    // Picks the first track that ends after the start time. With ends at 1000 and 3000, a start of
    // 1500 picks track 1. A start past the last track leaves t at -1 and the command is dropped.
    if (from >= track(0).end) {
        t = -1;
        for (int32_t i = 1; i < track_count(); i++)
            if (track(i).end > from) {
                t = i;
                break;
            }
    }
    if (t < 0 || t >= track_count() || !audio_track(t)) return;
    const DiscTrack &tr = track(t);
    // A start that falls in the gap before the track moves up to the track's first sector.
    if (from < tr.start) from = tr.start;
    start_playing(t, from);
    if (from < to) {
        s.end_track = (uint8_t)t;
        // The end lies beyond this track, so look for the later track that holds it; if none does,
        // play to the end of the disc.
        if (to >= tr.end) {
            int32_t e = -1;
            for (int32_t i = t + 1; i < track_count(); i++)
                if (track(i).end > to) {
                    e = i;
                    break;
                }
            if (e < 0) {
                s.end_track = (uint8_t)(track_count() - 1);
                s.end_sector = track(track_count() - 1).end;
            } else {
                s.end_track = (uint8_t)e;
                s.end_sector = to;
            }
        } else {
            s.end_sector = to;
        }
    } else {
        // An end at or before the start means no end was given, and the track plays to its own
        // end.
        s.end_sector = tr.end;
        s.end_track = (uint8_t)t;
    }
    // Counts the first track alone. megasd_update_audio reloads the counter at each track change
    // until end_track is reached.
    s.track_left = samples_between(from, s.end_track == t ? s.end_sector : tr.end);
    int32_t u;
    if (tr.loop) {
        s.loop_mode = (uint8_t)(tr.loop + 1);
        u = tr.start + tr.loop_offset;
    } else {
        s.loop_mode = (uint8_t)(d & 1);
        u = (d & 1) ? overlay_sector(8) : tr.start;
    }
    // The loop point must lie inside the first track and before the end sector, or the loop would
    // have no length; otherwise it becomes the track's start.
    if (u < tr.start || u >= tr.end || u >= s.end_sector) u = tr.start;
    s.loop_start = u;
    s.loop_track = (uint8_t)t;
}

// The high byte of the word is the command and the low byte its argument. Longer arguments and
// replies go through the overlay, and short answers through the status word.
void command(uint32_t word)
{
    const uint32_t c = word >> 8, d = word & 0xFF;
    MegaSdState &s = sd();
    CdDriveState &dr = drive();
    switch (c) {
    case 0x10: {
        static const uint8_t id[16] = {'M',  'E',  'G',  'A',  'S',  'D',  0x01, 0x04,
                                       0x07, 0x00, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78};
        std::memcpy(s.overlay, id, sizeof id);
        break;
    }
    case 0x11:
    case 0x12:
    case 0x1A: play_track(c, d); break;
    case 0x13:
        if (stopped()) break;
        // Any older fade is ended first, so the volume saved below is the full level and not a
        // partly faded one.
        end_fade();
        s.fade_left = (int32_t)(d * MEGASD_SECTOR_SAMPLES);
        // A length of zero pauses at once. Otherwise d counts sectors, so 75 fades over one
        // second, and the pause comes when the samples run out.
        if (d == 0) {
            set_stop(true);
            dr.status = CDD_PAUSED;
        } else {
            s.fade_volume = dr.volume;
            s.fade_length = d * MEGASD_SECTOR_SAMPLES;
        }
        break;
    case 0x14:
        if (dr.status == CDD_PAUSED) {
            set_stop(false);
            dr.status = CDD_PLAYING;
        }
        break;
    case 0x15: {
        // Scales 0-255 to 0-1024: 255 gives 1024 and 128 gives 514.
        const uint16_t v = (uint16_t)(d * FULL_VOLUME / 255);
        // During a fade the new level becomes the one being scaled down, since setting the drive's
        // volume directly would be overwritten at the next audio step.
        if (s.fade_left > 0) s.fade_volume = v;
        else set_volume(v);
        break;
    }
    // The answer comes from the stop bit and not the drive status, because a data seek leaves the
    // drive status playing with audio stopped.
    case 0x16: s.status = stopped() ? 0 : 1; break;
    case 0x17: {
        if (!disc_loaded() || !data_track(0)) break;
        const int32_t sector = overlay_sector(0);
        if (sector >= 0 && sector < track(0).end) {
            dr.index = 0;
            dr.status = CDD_PLAYING;
            // Audio is stopped while the drive counts as playing; that status is what commands
            // 0x18 and 0x19 test before they read or step.
            set_stop(true);
            dr.lba = sector;
        }
        break;
    }
    case 0x18:
        if (disc_loaded() && dr.status == CDD_PLAYING && data_track(dr.index)) cd_drive_read_sector(s.overlay, nullptr);
        break;
    case 0x19:
        // Steps to the next sector and stays on the last one of the first track, so repeated
        // commands cannot run into the track behind it.
        if (disc_loaded() && dr.status == CDD_PLAYING && data_track(dr.index) && dr.lba < track(0).end - 1) dr.lba++;
        break;
    case 0x1B: play_range(d); break;
    default:
        if (c >= 0x1C && c <= 0x21) s.status = 0;
        break;
    }
}

// Bank $03's ROM, read through its base as the map has it.
uint32_t rom_read8(uint32_t address)
{
    const uint8_t *base = (const uint8_t *)cpu68k_main_state.memory_map[3].base;
    // The XOR picks the right byte because ROM words are kept in the host's order: even address 0
    // is the high byte, at offset 1.
    return base[(address & 0xFFFF) ^ 1];
}
uint32_t rom_read16(uint32_t address) { return cpu68k_main_state.memory_map[3].base[(address & 0xFFFF) >> 1]; }

Cpu68kMapEntry *map(void) { return cpu68k_main_state.memory_map; }
uint16_t *rom_page(uint32_t value)
{
    // Pages are 512 KB: page 3 starts at 0x180000. The 0x780000 mask keeps four page bits, the ROM
    // mask mirrors small games, and the remainder keeps the offset inside the buffer.
    return (uint16_t *)(md_cart.rom + (((value << 19) & md_cart.rom_mask & 0x780000) % MD_ROM_CAPACITY));
}

void port_back_on_bank3(void)
{
    map()[3].write8 = megasd_write8;
    map()[3].write16 = megasd_write16;
}

// Writes to banks 0 to last are ignored (the port keeps bank $03), or go straight into
// the ROM buffer.
void lock_banks(uint32_t last)
{
    for (uint32_t b = 0; b <= last; b++) {
        map()[b].write8 = mem68k_write8_unused;
        map()[b].write16 = mem68k_write16_unused;
        z80_bank_map[b].write = zbank_write_unused;
    }
    // The loop has just taken the handlers off bank $03 as well; without this the unlock word and
    // commands would be ignored.
    port_back_on_bank3();
}

void unlock_banks(uint32_t last)
{
    // Bank $03 is in the range too, so the port's write handlers are gone until lock_banks puts
    // them back.
    for (uint32_t b = 0; b <= last; b++) {
        map()[b].write8 = nullptr;
        map()[b].write16 = nullptr;
        z80_bank_map[b].write = nullptr;
    }
}

// Rebuilds banks $38-$3F from mode and write_enable, so it has to run after either one changes.
// Write enable covers all three choices, battery RAM and PCM chip included.
void map_top_window(void)
{
    const MegaSdState &s = sd();
    const bool w = s.write_enable != 0;
    for (uint32_t b = 0x38; b <= 0x3F; b++) {
        if (s.mode == MODE_BACKUP_RAM) {
            map()[b].base = (uint16_t *)backup_ram.data;
            bus_set_bank(b, sram_read8, sram_read16, w ? sram_write8 : mem68k_write8_unused,
                         w ? sram_write16 : mem68k_write16_unused,
                         Z80BankHandler{sram_read8, w ? sram_write8 : zbank_write_unused});
        } else if (s.mode == MODE_PCM) {
            bus_set_bank(b, megasd_pcm_read8, megasd_pcm_read16, w ? megasd_pcm_write8 : mem68k_write8_unused,
                         w ? megasd_pcm_write16 : mem68k_write16_unused,
                         Z80BankHandler{megasd_pcm_read8, w ? megasd_pcm_write8 : zbank_write_unused});
        } else {
            // The base points to 16-bit words, so a 64 KB bank is a step of MD_BANK / 2.
            map()[b].base = rom_page(s.mode) + (b & 7) * (MD_BANK / 2);
            bus_set_bank(b, nullptr, nullptr, w ? nullptr : mem68k_write8_unused, w ? nullptr : mem68k_write16_unused,
                         Z80BankHandler{nullptr, w ? nullptr : zbank_write_unused});
        }
    }
}

// The time of an access by the main 68000, in the Mega CD's clock.
int32_t pcm_time(void)
{
    // The product is formed in 64 bits because cycles times cycles_per_line can pass the 32-bit
    // range before the division.
    return (int32_t)((int64_t)cpu68k_main_state.cycles * megacd_hw.cycles_per_line / MCLOCKS_PER_LINE);
}
// Two addresses make one chip address, so $380003 gives 1, and the 16 KB pattern repeats through
// the window.
uint32_t pcm_index(uint32_t address) { return (address >> 1) & 0x1FFF; }

}  // namespace

void megasd_reset(void)
{
    MegaSdState &s = sd();
    std::memset(&s, 0, sizeof s);
    // Page 7 is the ROM at 0x380000, where banks $38-$3F lie in a plain 4 MB map.
    s.mode = 7;
    bus_set_68k_bank(3, megasd_read8, megasd_read16, megasd_write8, megasd_write16);
    z80_bank_map[3].read = megasd_read8;
    // On a Mega CD these parts belong to the machine, so resetting the cartridge leaves them
    // alone.
    if (!on_mega_cd()) {
        megacd_line_clock_init();
        megacd_pcm_reset();
        cd_drive_reset();
        set_stop(true);
    }
}

uint32_t megasd_read8(uint32_t address)
{
    address &= 0xFFFFFF;
    // While the overlay is hidden, the whole bank reads as the ROM.
    if (!sd().overlay_on || address < PORT_ID) return rom_read8(address);
    if (address >= OVERLAY_START) return sd().overlay[address & 0x7FF];
    switch (address) {
    case 0x03F7F6: return 'B';
    case 0x03F7F7: return 'A';
    case 0x03F7F8: return 'T';
    case 0x03F7F9: return 'E';
    case 0x03F7FA: return 0xCD;
    case 0x03F7FB: return 0x54;
    case 0x03F7FC: return sd().status >> 8;
    case 0x03F7FD: return sd().status & 0xFF;
    default: return 0;
    }
}

uint32_t megasd_read16(uint32_t address)
{
    address &= 0xFFFFFE;
    if (!sd().overlay_on || address < PORT_ID) return rom_read16(address);
    if (address >= OVERLAY_START) {
        const uint32_t a = address & 0x7FE;
        return (uint32_t)sd().overlay[a] << 8 | sd().overlay[a + 1];
    }
    switch (address) {
    case 0x03F7F6: return 0x4241;
    case 0x03F7F8: return 0x5445;
    case PORT_UNLOCK: return UNLOCK_WORD;
    case PORT_STATUS: return sd().status;
    default: return 0;
    }
}

void megasd_write8(uint32_t address, uint32_t data)
{
    address &= 0xFFFFFF;
    // Bytes reach the overlay RAM alone; the unlock and command registers respond to word writes.
    if (sd().overlay_on && address >= OVERLAY_START) sd().overlay[address & 0x7FF] = (uint8_t)data;
}

void megasd_write16(uint32_t address, uint32_t data)
{
    address &= 0xFFFFFE;
    data &= 0xFFFF;
    // Tested before overlay_on, since this write is what turns the port on. Any other value hides
    // it again.
    if (address == PORT_UNLOCK) {
        sd().overlay_on = data == UNLOCK_WORD;
        return;
    }
    if (!sd().overlay_on) return;
    if (address >= OVERLAY_START) {
        const uint32_t a = address & 0x7FE;
        sd().overlay[a] = (uint8_t)(data >> 8);
        sd().overlay[a + 1] = (uint8_t)data;
    } else if (address == PORT_COMMAND) {
        command(data);
    }
}

void megasd_mapper_write(uint32_t address, uint32_t data)
{
    MegaSdState &s = sd();
    const uint32_t reg = address & 0xF;
    data &= 0xFF;
    if (reg == 0) {
        if (!(data & ENHANCED_ON)) {
            s.enhanced = 0;
            s.write_enable = 0;
            // Leaving enhanced mode puts the first 512 KB of ROM back at address 0; windows 1 to 6
            // keep their pages.
            for (uint32_t b = 0; b < 8; b++) map()[b].base = (uint16_t *)(md_cart.rom + b * MD_BANK);
            lock_banks(0x37);
        } else {
            s.enhanced = 1;
            s.write_enable = (uint8_t)(data & WRITE_ENABLE);
            for (uint32_t b = 0; b < 8; b++) map()[b].base = rom_page(s.bank0_page) + b * (MD_BANK / 2);
            if (s.write_enable) unlock_banks(0x37);
            else lock_banks(0x37);
        }
        // Write enable may have changed, and the calls above stop at bank $37, so the top window
        // is rebuilt separately.
        map_top_window();
    } else if (reg == 0xF) {
        s.mode = (uint8_t)data;
        map_top_window();
    } else if (reg & 1) {
        // Odd registers pick a window: 3 gives window 1, banks $08-$0F, and 0xD gives window 6,
        // banks $30-$37. Register 1 works in enhanced mode alone, so the vectors stay put
        // otherwise.
        const uint32_t w = (reg & 0xE) / 2;
        if (w == 0 && !s.enhanced) return;
        for (uint32_t b = 0; b < 8; b++) map()[8 * w + b].base = rom_page(data) + b * (MD_BANK / 2);
    }
}

void megasd_rom_write_enable(uint32_t address, uint32_t data)
{
    if ((address & 0xFF) != 0xFF) return;
    // The value 0x57 opens all 64 banks for writing, and any other value closes them.
    if ((data & 0xFF) == 0x57) unlock_banks(0x3F);
    else lock_banks(0x3F);
}

uint32_t megasd_pcm_read8(uint32_t address)
{
    return (address & 1) ? megacd_pcm_read(pcm_index(address), pcm_time()) & 0xFF : 0;
}
uint32_t megasd_pcm_read16(uint32_t address) { return megacd_pcm_read(pcm_index(address), pcm_time()) & 0xFF; }
void megasd_pcm_write8(uint32_t address, uint32_t data)
{
    if (address & 1) megacd_pcm_write(pcm_index(address), data & 0xFF, pcm_time());
}
void megasd_pcm_write16(uint32_t address, uint32_t data)
{
    megacd_pcm_write(pcm_index(address), data & 0xFF, pcm_time());
}

// Cuts the request into runs that stop exactly where a fade or track ends. For 735 samples with
// 100 left in the track, it reads 100, moves to the next track or loop point, then reads 635.
void megasd_update_audio(int samples)
{
    MegaSdState &s = sd();
    CdDriveState &dr = drive();
    int32_t n = samples;
    while (n > 0) {
        if (stopped()) {
            // The rest is still requested when stopped, so the drive accounts for the full number
            // of samples.
            cd_drive_read_audio((uint32_t)n);
            return;
        }
        int32_t k = n;
        if (s.fade_left > 0 && s.fade_left < k) k = s.fade_left;
        if (s.track_left > 0 && s.track_left < k) k = s.track_left;
        cd_drive_read_audio((uint32_t)k);
        n -= k;
        if (s.fade_left > 0) {
            s.fade_left -= k;
            if (s.fade_left <= 0 || s.fade_length == 0) {
                s.fade_left = 0;
                set_stop(true);
                dr.status = CDD_PAUSED;
                // With audio stopped, the level goes back to the one before the fade, so command
                // 0x14 resumes at normal volume.
                set_volume(s.fade_volume);
            } else {
                // The level falls in a straight line, once per run: from 1024 with half the fade
                // left it is 512. The wide product avoids overflow.
                set_volume((uint16_t)((uint64_t)s.fade_volume * (uint32_t)s.fade_left / s.fade_length));
            }
        }
        if (s.track_left > 0) {
            s.track_left -= k;
            if (s.track_left <= 0) {
                // Tracks before end_track lead into the next one; the loop is considered once the
                // end track is done.
                if (dr.index < s.end_track && dr.index + 1 < track_count()) {
                    const int32_t t = dr.index + 1;
                    cd_drive_seek_audio(t, track(t).start);
                    dr.index = t;
                    s.track_left = samples_between(track(t).start, end_of(t));
                } else if (s.loop_mode && s.loop_track < track_count()) {
                    const int32_t t = s.loop_track;
                    cd_drive_seek_audio(t, s.loop_start);
                    dr.index = t;
                    // If the loop restarts in a track before end_track, end_of gives that track's
                    // own end and playback runs on through the later tracks again.
                    s.track_left = samples_between(s.loop_start, end_of(t));
                } else {
                    dr.status = 0;
                    set_stop(true);
                }
            }
        }
    }
}

uint32_t megasd_state_size(void)
{
    // The extra byte is the drive control byte with the stop bit.
    return MEGASD_BLOCK_BYTES + (on_mega_cd() ? 0 : CDD_STATE_SIZE + PCM_STATE_SIZE + 1);
}

// Works in both directions, so the order here is the saved format. The sizes add up to
// MEGASD_BLOCK_BYTES: 8 bytes, two words, five longs and 2048 overlay bytes make 2080.
static void megasd_state_fields(StateIO &io, MegaSdState &s)
{
    uint8_t *bytes[8] = {&s.enhanced,   &s.bank0_page, &s.mode,       &s.write_enable,
                         &s.overlay_on, &s.loop_mode,  &s.loop_track, &s.end_track};
    for (uint8_t *byte : bytes) state_u8(io, *byte);
    state_le16(io, s.status);
    state_le16(io, s.fade_volume);
    state_le32(io, s.fade_length);
    state_le32(io, s.fade_left);
    state_le32(io, s.track_left);
    state_le32(io, s.loop_start);
    state_le32(io, s.end_sector);
    state_bytes(io, s.overlay, sizeof s.overlay);
}

// Without a Mega CD the cartridge's own drive, PCM chip and drive control byte follow.
uint32_t megasd_save_state(uint8_t *b)
{
    StateIO io = state_writer(b);
    megasd_state_fields(io, sd());
    uint32_t n = io.pos;
    if (!on_mega_cd()) {
        n += cd_drive_save_state(b + n);
        n += megacd_pcm_save_state(b + n);
        b[n++] = mcd_reg_high(MCD_REG_CDD_CONTROL);
    }
    return n;
}

bool megasd_state_fits(const uint8_t *b, uint32_t length)
{
    // The length test comes first, so the subtraction for the drive block cannot wrap around.
    return b && length >= megasd_state_size() &&
           (on_mega_cd() || cd_drive_state_fits(b + MEGASD_BLOCK_BYTES, length - MEGASD_BLOCK_BYTES, false));
}

uint32_t megasd_load_state(const uint8_t *b, uint32_t length)
{
    // Everything is checked before the first field is read, which is what leaves the running state
    // untouched on failure.
    if (!megasd_state_fits(b, length)) return 0;
    MegaSdState &s = sd();
    StateIO io = state_reader(b);
    megasd_state_fields(io, s);
    s.enhanced = s.enhanced ? 1 : 0;
    s.bank0_page = 0;
    s.write_enable &= WRITE_ENABLE;
    s.overlay_on = s.overlay_on ? 1 : 0;
    uint32_t n = io.pos;
    if (!on_mega_cd()) {
        n += cd_drive_load_state(b + n, length - n, false);
        n += megacd_pcm_load_state(b + n, length - n);
        mcd_set_reg_high(MCD_REG_CDD_CONTROL, b[n++]);
    }
    const uint8_t last = (uint8_t)(track_count() > 0 ? track_count() - 1 : 0);
    // Saved track numbers may not exist on the disc now loaded, and they index its track table.
    // With no tracks both become 0.
    if (s.loop_track >= track_count()) s.loop_track = last;
    if (s.end_track >= track_count()) s.end_track = last;
    // Held to what the hardware can hold: a fade never louder than full nor longer than its length.
    if (s.fade_volume > FULL_VOLUME) s.fade_volume = FULL_VOLUME;
    if (s.fade_left < 0) s.fade_left = 0;
    // A fade without a length cannot be scaled, so it is dropped. This follows the drive's own
    // load, which would otherwise overwrite the volume set here.
    if (s.fade_left > 0 && s.fade_length == 0) {
        s.fade_left = 0;
        set_volume(s.fade_volume);
    }
    if ((uint32_t)s.fade_left > s.fade_length) s.fade_left = (int32_t)s.fade_length;
    return n;
}
