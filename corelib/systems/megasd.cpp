// The MegaSD: identification words and a 2 KB data area over the ROM at $03F7F6-$03FFFF,
// commands that play, loop, pause and count the tracks of the disc beside the cartridge.
#include "megasd.h"

#include <cstring>

#include "carthw.h"
#include "lumo.h"
#include "lumo_bytes.h"
#include "lumo_host.h"
#include "mcd.h"
#include "mcd_cd.h"
#include "memmap.h"

// Lets a cartridge game play CD-audio tracks by writing to registers in the ROM's address range.
// MSD_MAGIC written to MSD_CTRL enables the interface and puts its read handlers over page 0x03. A
// word written to MSD_COMMAND then goes to msd_process, which takes longer arguments from the data
// area, answers in the result words and starts the drive through cdd_play_audio. msd_update moves
// the position on by one sector a call and loops or ends the track. Lumo_msd holds all the state
// these steps share.
MsdState Lumo_msd;

namespace {

enum : uint32_t {
    MSD_ID0 = 0xF7F6,
    MSD_ID1 = 0xF7F8,
    MSD_CTRL = 0xF7FA,
    MSD_RESULT1 = 0xF7FC,
    MSD_COMMAND = 0xF7FE,
    MSD_DATA = 0xF800,
    MSD_MAGIC = 0xCD54,
};

// The high word comes first: words 0x0001 and 0x2345 make 0x00012345.
uint32_t data_long(int word) { return (uint32_t)Lumo_msd.data[word] << 16 | Lumo_msd.data[word + 1]; }

// The data area and the sector fields keep their contents; track -1 is what stops msd_update from
// using them.
void msd_clear(void)
{
    Lumo_msd.flags = 0;
    Lumo_msd.track = -1;
    Lumo_msd.result[0] = Lumo_msd.result[1] = 0;
    LumoResetHook = nullptr;
}

void play_from(int track, int32_t sector)
{
    if (Lumo_mcd) Lumo_mcd->m.audio_sector_phase = 0;
    cdd_play_audio(track, sector);
    Lumo_msd.flags = (uint8_t)((Lumo_msd.flags | MSD_PLAYING) & ~MSD_PAUSED);
}

// Commands 0x11, 0x12 and 0x1A: track n from its start.
void play_track(uint16_t c, bool loop, int32_t offset, bool own_loop_counts)
{
    int n = c & 0xFF;
    // Checked before the table is indexed. A refused track clears both result words and leaves
    // what is playing alone.
    if (n < 1 || n > cdd.toc.last || n > CD_MAX_TRACKS) {
        Lumo_msd.result[0] = Lumo_msd.result[1] = 0;
        return;
    }
    const CdTocTrack &t = cdd.toc.tracks[n - 1];
    // A loop setting on the disc's track overrides the command: above zero it loops from its own
    // loop_start, below zero it plays once even for command 0x12. Zero leaves the command's
    // choice.
    if (own_loop_counts && t.loop != 0) {
        loop = t.loop > 0;
        offset = t.loop_start;
    }
    MsdState &m = Lumo_msd;
    m.track = (int16_t)(n - 1);
    m.loop = loop;
    m.start = m.current = t.start;
    m.end = t.end;
    // The offset counts from the track's start: start 1000 and offset 150 loop to sector 1150.
    m.loop_sector = t.start + offset;
    play_from(n - 1, t.start);
}

// Command 0x1B: from a sector to a sector, looping to a third.
void play_sectors(uint16_t c)
{
    MsdState &m = Lumo_msd;
    const CdToc &toc = cdd.toc;
    int32_t s = (int32_t)data_long(0);
    int last = toc.last < CD_MAX_TRACKS ? toc.last : CD_MAX_TRACKS;
    // The entry after the last track bounds the disc, so a start sector at or past it is refused.
    if (s < 0 || s >= toc.tracks[last].start) {
        m.result[0] = m.result[1] = 0;
        return;
    }
    int track = 0;
    // Finds the track holding s, with each end exclusive: for ends 1000 and 2500, sector 999 is in
    // track 0 and sector 1000 in track 1.
    if (s >= toc.tracks[0].end) {
        track = 1;
        while (track < last && toc.tracks[track].end <= s) track++;
    }
    m.track = (int16_t)track;
    m.start = m.current = s;
    m.end = (int32_t)data_long(2);
    m.loop_sector = (int32_t)data_long(4);
    m.loop = (c & 0xFF) != 0;
    play_from(track, s);
}

void map_reads(void) { cpu68k_map_read_funcs(0x030000, 0x03FFFF, msd_read8, msd_read16, 0); }

void control_write(uint32_t d)
{
    if (d == MSD_MAGIC) {
        // Writing the magic word again only maps the reads again; a playing track goes on.
        if (!(Lumo_msd.flags & MSD_ENABLED)) {
            Lumo_msd.flags = MSD_ENABLED;
            Lumo_msd.track = -1;
            LumoResetHook = msd_reset;
            // For a ROM this long the data area starts as the ROM words it covers, so reads there
            // give the same values once the handlers take over.
            if (Lumo.rom_size > 0x830000)
                for (int i = 0; i < 1024; i++) Lumo_msd.data[i] = Lumo.rom[(0x3F800 >> 1) + i];
        }
        map_reads();
    } else if (Lumo.rom_size > 0x30000) {
        cpu68k_map_read_mem(0x030000, 0x03FFFF, reinterpret_cast<uint8_t *>(Lumo.rom) + 0x30000, 0);
    }
}

}  // namespace

void msd_process(uint16_t c)
{
    MsdState &m = Lumo_msd;
    // Commands that finish at once replace this with 0. A play command that starts leaves its own
    // word here, such as 0x1103, until msd_update clears it.
    m.result[0] = c;
    if (c < 0x1000 || c >= 0x2800) {
        LPRINTF_ACCESS("%05i:%03i: unknown MEGASD command %02x\n", (int)Lumo.m.frame_count, (int)Lumo.m.scanline,
                       c >> 8);
        m.result[0] = m.result[1] = 0;
        return;
    }
    switch (c >> 8) {
    case 0x10: {
        static const uint8_t id[16] = {'M',  'E',  'G',  'A',  'S',  'D',  0x01, 0x04,
                                       0x07, 0x00, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78};
        for (int i = 0; i < 8; i++) m.data[i] = (uint16_t)(id[2 * i] << 8 | id[2 * i + 1]);
        m.result[0] = 0;
        break;
    }
    case 0x11: play_track(c, false, 0, true); break;
    case 0x12: play_track(c, true, 0, true); break;
    case 0x13:
        m.flags |= MSD_PAUSED;
        m.result[0] = 0;
        break;
    case 0x14:
        m.flags &= (uint8_t)~MSD_PAUSED;
        m.result[0] = 0;
        break;
    case 0x16:
        m.result[0] = 0;
        // A paused track still counts as playing, since pausing sets its own bit and leaves
        // MSD_PLAYING.
        m.result[1] = (m.flags & MSD_PLAYING) ? 0x100 : 0;
        break;
    case 0x1A: play_track(c, true, (int32_t)data_long(0), true); break;
    case 0x1B: play_sectors(c); break;
    case 0x27:
        m.result[0] = 0;
        // The track count goes in the high byte: 12 tracks read as 0x0C00.
        m.result[1] = (uint16_t)(cdd.toc.last << 8);
        break;
    default:
        LPRINTF_ACCESS("%05i:%03i: unknown MEGASD command %02x\n", (int)Lumo.m.frame_count, (int)Lumo.m.scanline,
                       c >> 8);
        m.result[0] = m.result[1] = 0;
        break;
    }
}

void msd_write16(uint32_t a, uint32_t d)
{
    uint32_t o = a & 0xFFFF;
    d &= 0xFFFF;
    // Tested before the enabled flag, because this register is how the interface gets enabled.
    // Only the low 16 address bits count, so pages 0x03 and 0x0B reach the same registers.
    if (o == MSD_CTRL) control_write(d);
    else if (!(Lumo_msd.flags & MSD_ENABLED)) return;
    else if (o == MSD_COMMAND) msd_process((uint16_t)d);
    else if (o >= MSD_DATA) Lumo_msd.data[(o >> 1) & 0x3FF] = (uint16_t)d;
}

// Byte writes reach only the data area; control and commands need a word write. An even address
// changes the high byte.
void msd_write8(uint32_t a, uint32_t d)
{
    uint32_t o = a & 0xFFFF;
    if (o < MSD_DATA || !(Lumo_msd.flags & MSD_ENABLED)) return;
    uint16_t &w = Lumo_msd.data[(o >> 1) & 0x3FF];
    w = (o & 1) ? (uint16_t)((w & 0xFF00) | (d & 0xFF)) : (uint16_t)((w & 0x00FF) | (d & 0xFF) << 8);
}

uint32_t msd_read16(uint32_t a)
{
    uint32_t o = a & 0xFFFE;
    switch (o) {
    case MSD_ID0: return 0x5241;
    case MSD_ID1: return 0x5445;
    case MSD_CTRL: return MSD_MAGIC;
    case MSD_RESULT1: return Lumo_msd.result[1];
    case MSD_COMMAND: return Lumo_msd.result[0];
    default: break;
    }
    if (o >= MSD_DATA) return Lumo_msd.data[(o >> 1) & 0x3FF];
    // Addresses below the data area that are not registers still show the ROM, or 0 past its end.
    uint32_t at = 0x030000 + o;
    return at < Lumo.rom_size ? Lumo.rom[at >> 1] : 0;
}

uint32_t msd_read8(uint32_t a)
{
    uint32_t w = msd_read16(a);
    return (a & 1) ? w & 0xFF : w >> 8;
}

void msd_update(void)
{
    MsdState &m = Lumo_msd;
    if (m.track < 0 || !(m.flags & MSD_PLAYING)) return;
    // Done before the pause test, so a command is also seen to finish while paused.
    m.result[0] = 0;
    if (m.flags & MSD_PAUSED) return;
    m.current++;
    // From start 100 with end 103, the second call reaches 102 and loops or stops there.
    if (m.current < m.end - 1) return;
    if (m.loop) {
        m.current = m.loop_sector;
        play_from(m.track, m.loop_sector);
    } else {
        m.flags = MSD_ENABLED;
        m.track = -1;
    }
}

void msd_reset(void)
{
    if (Lumo_msd.flags) msd_clear();
}

void msd_setup_maps(void)
{
    cpu68k_map_set(m68k_write8_map, 0x030000, 0x03FFFF, (uintptr_t)msd_write8, MAP_FLAG_HANDLER);
    cpu68k_map_set(m68k_write16_map, 0x030000, 0x03FFFF, (uintptr_t)msd_write16, MAP_FLAG_HANDLER);
    cpu68k_map_set(m68k_write8_map, 0x0B0000, 0x0BFFFF, (uintptr_t)msd_write8, MAP_FLAG_HANDLER);
    cpu68k_map_set(m68k_write16_map, 0x0B0000, 0x0BFFFF, (uintptr_t)msd_write16, MAP_FLAG_HANDLER);
    // Only writes are mapped here; reads stay on the ROM until the game sends the magic word
    // again.
    if (Lumo_msd.flags) msd_clear();
}

void msd_state_save(uint8_t *out)
{
    const MsdState &m = Lumo_msd;
    std::memset(out, 0, sizeof(MsdState));
    std::memcpy(out, m.data, sizeof m.data);
    put16(out + 2048, m.result[0]);
    put16(out + 2050, m.result[1]);
    out[2052] = m.flags;
    put16(out + 2054, (uint16_t)m.track);
    put32(out + 2056, (uint32_t)m.start);
    put32(out + 2060, (uint32_t)m.end);
    put32(out + 2064, (uint32_t)m.loop_sector);
    put32(out + 2068, (uint32_t)m.loop);
    put32(out + 2072, (uint32_t)m.current);
}

void msd_state_load(const uint8_t *data, uint32_t len)
{
    // A short chunk is filled out with zeros, so missing flags leave the interface off.
    uint8_t raw[sizeof(MsdState)] = {0};
    std::memcpy(raw, data, len < sizeof raw ? len : sizeof raw);
    MsdState &m = Lumo_msd;
    std::memcpy(m.data, raw, sizeof m.data);
    m.result[0] = (uint16_t)get16(raw + 2048);
    m.result[1] = (uint16_t)get16(raw + 2050);
    m.flags = raw[2052] & (MSD_ENABLED | MSD_PLAYING | MSD_PAUSED);
    m.track = (int16_t)get16(raw + 2054);
    m.start = (int32_t)get32(raw + 2056);
    m.end = (int32_t)get32(raw + 2060);
    m.loop_sector = (int32_t)get32(raw + 2064);
    m.loop = (int32_t)get32(raw + 2068);
    m.current = (int32_t)get32(raw + 2072);
    // A track outside the disc plays nothing.
    if (m.track < 0 || m.track >= cdd.toc.last) m.flags &= MSD_ENABLED;
}

void msd_state_loaded(void)
{
    MsdState &m = Lumo_msd;
    if (m.flags & MSD_ENABLED) {
        LumoResetHook = msd_reset;
        if (Lumo.rom_size) map_reads();
    }
    // Resumes at the saved position, not the track's start. play_from is not used because it would
    // clear MSD_PAUSED.
    if ((m.flags & MSD_PLAYING) && m.track >= 0) cdd_play_audio(m.track, m.current);
}
