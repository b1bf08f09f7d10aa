// The CD drive: commands written to $42-$4A, status reports in $38-$41, the 75 Hz step
// that moves the head, passes each sector to the CD controller and the subcode to the
// sub CPU, and the CD audio it renders with the fader.
#include "cd_drive.h"

#include <cstdlib>
#include <cstring>

#include "bandbuf.h"
#include "base/config.h"
#include "base/host.h"
#include "base/machine_globals.h"
#include "base/state_io.h"
#include "cart_port.h"
#include "cd_controller.h"
#include "disc_image.h"
#include "megacd_hw.h"

namespace {

// Runs the drive as a state machine over one shared record and the nibble registers of the
// register file. cd_drive_command changes the status or leaves a pending one; cd_drive_tick then
// advances the head, and finish_seek turns a pending status into a new position plus a latency
// that later ticks count down. The audio-off bit joins the steps to the sound: the step functions
// set or clear it, and cd_drive_read_audio takes samples from the disc while it is clear. Audio
// and subcode are read sequentially, so a seek or scan has to reposition their sources along with
// the frame number.
constexpr int32_t LEAD_IN = 150;  // frames before 00:02:00
constexpr uint32_t CD_RATE = 44100;
constexpr uint32_t AUDIO_CHUNK = 1024;

// The drive's own space for the samples it reads (not the controller's buffer, whose
// sectors a program may still fetch).
int16_t audio_scratch[AUDIO_CHUNK * 2];

CdDriveState &drive(void) { return megacd_hw.drive; }
DiscToc &toc(void) { return disc_image.toc; }

// $38-$41 and $42-$4B: one digit (nibble) per byte of the register file.
uint32_t reg(uint32_t offset) { return mcd_reg_byte(offset) & 0xF; }
// The mask lets callers pass wider values, such as the inverted sum in checksum.
void set_reg(uint32_t offset, uint32_t v) { mcd_set_reg_byte(offset, v & 0xF); }

// Writes the whole high byte; audio_off tests bit 0 of it, where 1 means muted.
void set_audio_off(uint32_t off) { mcd_set_reg_high(MCD_REG_CDD_CONTROL, off); }
bool audio_off(void) { return (mcd_reg_high(MCD_REG_CDD_CONTROL) & 1) != 0; }

// The low digit of the inverted sum of $38-$40. A seek report holds 2 and $F, a sum of $11, which
// gives $E; stop, start_seek and the open-tray command store such results as constants, so
// changing their digits means changing those too.
void checksum(void)
{
    uint32_t sum = 0;
    for (uint32_t a = 0x38; a <= 0x40; a++) sum += reg(a);
    set_reg(0x41, ~sum);
}

void clear_values(void)
{
    for (uint32_t a = 0x3A; a <= 0x40; a++) set_reg(a, 0);
}

// Two decimal digits at offset.
void put_pair(uint32_t offset, uint32_t v)
{
    set_reg(offset, (v / 10) % 10);
    set_reg(offset + 1, v % 10);
}

// Minutes, seconds and frames of a frame count into $3A-$3F.
void put_msf(uint32_t frames)
{
    // Frame 0 of the disc, passed as 150, gives 00:02:00: 150 / 75 is 2 seconds with no frames
    // left over.
    put_pair(0x3A, frames / 4500);
    put_pair(0x3C, (frames / 75) % 60);
    put_pair(0x3E, frames % 75);
}

int32_t clamp16(int32_t v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : v; }

uint8_t bcd(uint32_t v) { return (uint8_t)(((v / 10) % 10) << 4 | (v % 10)); }

int32_t track_count(void) { return toc().last; }
// An index equal to the track count is a legal drive state, the lead-out, so code that looks up
// the current track has to pass this test first.
bool in_disc(int32_t index) { return index >= 0 && index < track_count(); }
const DiscTrack &track(int32_t index) { return toc().tracks[index]; }
bool data_track(int32_t index) { return in_disc(index) && track(index).type != DISC_TRACK_AUDIO; }
// The table entry after the last track holds the lead-out's start; with no tracks that is entry 0.
int32_t lead_out(void) { return toc().tracks[track_count() > 0 ? track_count() : 0].start; }

// Fills the digits for one report type at the current position. Types other than 0, 1, 2 and 15
// leave the registers as they were, so a table-of-contents answer survives later status commands.
void report_position(uint32_t type)
{
    CdDriveState &d = drive();
    switch (type) {
    case 0:
    // $F is what stop and start_seek leave in $39; it is answered as an absolute position, and $39
    // becomes 0.
    case 15:
        set_reg(0x39, 0);
        put_msf((uint32_t)(d.lba + LEAD_IN));
        set_reg(0x40, data_track(d.index) ? 4 : 0);
        break;
    case 1: {
        const int32_t start = in_disc(d.index) ? track(d.index).start : 0;
        // Before the track's start the distance is negative; the absolute value makes the time
        // count down to zero there.
        put_msf((uint32_t)std::abs(d.lba - start));
        set_reg(0x40, data_track(d.index) ? 4 : 0);
        break;
    }
    case 2:
        if (in_disc(d.index)) {
            put_pair(0x3A, (uint32_t)d.index + 1);
        } else {
            // Past the last track the number reads as the digits AA instead of a decimal track
            // number.
            set_reg(0x3A, 0xA);
            set_reg(0x3B, 0xA);
        }
        break;
    default: break;
    }
}

void status_command(void)
{
    CdDriveState &d = drive();
    // While more than 3 ticks of latency remain, $38 keeps the seeking code from start_seek,
    // although finish_seek has already put the final status in the record.
    if (d.latency <= 3) {
        set_reg(0x38, d.status);
        if (d.status >= CDD_PLAYING && d.status <= CDD_PAUSED) report_position(reg(0x39));
    }
    checksum();
}

void report_command(void)
{
    CdDriveState &d = drive();
    const uint32_t type = reg(0x45);
    // An unknown type leaves the previous report and its checksum untouched.
    if (type > 6) return;
    clear_values();
    set_reg(0x39, type);
    switch (type) {
    case 0:
    case 1:
    case 2:
        report_position(type);
        // report_position may change $39, so the requested type is stored again.
        set_reg(0x39, type);
        break;
    case 3: put_msf((uint32_t)(lead_out() + LEAD_IN)); break;
    case 4:
        put_pair(0x3A, 1);
        put_pair(0x3C, (uint32_t)track_count());
        break;
    case 5: {
        const int32_t n = (int32_t)(reg(0x46) * 10 + reg(0x47));
        // Tracks are numbered from 1 and looked up at n - 1, so 0 and numbers past the last track
        // are turned away before the lookup.
        if (n == 0 || n > track_count()) {
            set_reg(0x39, 0xF);
            break;
        }
        put_msf((uint32_t)(track(n - 1).start + LEAD_IN));
        // The tens digit of a frame count is at most 7, so bit 3 is free to mark a data track:
        // frame tens of 0 then read as 8.
        if (track(n - 1).type != DISC_TRACK_AUDIO) set_reg(0x3E, reg(0x3E) | 8);
        // Just the units digit of the track number fits here; track 12 gives 2.
        set_reg(0x40, (uint32_t)n % 10);
        break;
    }
    default: break;
    }
    set_reg(0x38, d.status);
    checksum();
}

void stop(void)
{
    CdDriveState &d = drive();
    set_audio_off(1);
    set_reg(0x39, 0xF);
    set_reg(0x38, 0);
    // Clears $3A-$40 after $38 and $39 are set to 0 and $F; their sum of 15 makes the checksum 0.
    // The stopped or no-disc code goes to the record and reaches $38 with a later report.
    clear_values();
    set_reg(0x41, 0);
    d.status = cd_drive_disc_loaded() ? CDD_STOPPED : CDD_NO_DISC;
    d.index = 0;
    d.lba = 0;
}

// Shows the seeking report at once but moves nothing. The target stays in $44-$49 until
// finish_seek reads it at the end of a tick, and the current status remains in force until then.
void start_seek(uint8_t pending)
{
    drive().pending = pending;
    set_reg(0x39, 0xF);
    set_reg(0x38, CDD_SEEKING);
    clear_values();
    set_reg(0x41, 0xE);
}

void seek_subcode(int32_t frame) { disc_image_seek_subcode(frame); }

// The seek that play and seek set up, carried out at the next step.
void finish_seek(void)
{
    CdDriveState &d = drive();
    // Decimal minutes, seconds and frames to a frame number: 00:02:00 gives 150 - 150 = 0. Times
    // below two seconds give negative frames.
    int32_t target = ((int32_t)(reg(0x44) * 10 + reg(0x45)) * 60 + (int32_t)(reg(0x46) * 10 + reg(0x47))) * 75 +
                     (int32_t)(reg(0x48) * 10 + reg(0x49)) - LEAD_IN;
    if (target > lead_out()) target = lead_out();
    const uint32_t l = core_config.cd_latency;
    // The fixed cost is added when no latency is left; a seek issued during another one adds its
    // distance to the remaining ticks. With a setting of 1, a move of 22,500 frames takes 12 + 10
    // = 22 ticks.
    if (d.latency == 0) d.latency = (int32_t)(l * 10 + 2);
    d.latency += (int32_t)(l * (uint32_t)std::abs(target - d.lba) / 2250u);
    d.lba = target;
    int32_t index = 0;
    // Picks the first track whose end lies past the target, so a gap before a track belongs to
    // that track. If none does, the index stays at the track count and the next playing step
    // reports the end of the disc.
    if (track_count() > 0 && target >= track(0).end) {
        index = track_count();
        for (int32_t j = 1; j < track_count(); j++) {
            if (track(j).end > target) {
                index = j;
                break;
            }
        }
    }
    int32_t frame = target;
    if (in_disc(index) && track(index).type == DISC_TRACK_AUDIO) {
        // In the gap before an audio track the file waits at the track's first frame while d.lba
        // stays at the target; play_step keeps the sound off until the two meet.
        if (frame < track(index).start) frame = track(index).start;
        cd_drive_seek_audio(index, frame);
    }
    seek_subcode(frame);
    d.index = index;
    set_audio_off(1);
    d.status = d.pending;
    d.pending = 0;
}

// Subcode of the frame into the buffer at $100, raising level 6.
void read_subcode(void)
{
    uint8_t raw[DISC_SUBCODE_BYTES];
    // Without subcode for this frame neither the pointer nor the interrupt changes.
    if (!disc_image_read_subcode(raw)) return;
    // The buffer is a ring of 64 words and the pointer a byte offset into it, kept even and below
    // 128: 0 moves to 98, then 196 wraps to 68.
    uint32_t pointer = (mcd_reg_low(MCD_REG_SUBCODE_POINTER) + 98) & 0x7E;
    mcd_set_reg_low(MCD_REG_SUBCODE_POINTER, pointer);
    for (uint32_t j = 0; j < 48; j++) {
        uint32_t w = 0;
        for (uint32_t half = 0; half < 2; half++) {
            const uint32_t s = 2 * j + half;
            uint32_t symbol = 0;
            // The raw data holds eight channels of 12 bytes each; a symbol collects the same bit
            // from all eight, the first channel in bit 7. Symbol 9 of channel 2 is byte 25,
            // shifted right by 6.
            for (uint32_t ch = 0; ch < 8; ch++) symbol = (symbol << 1) | ((raw[ch * 12 + s / 8] >> (7 - s % 8)) & 1);
            w = (w << 8) | symbol;
        }
        // The index wraps at 64 words, so a frame that starts at word 49 continues at word 0 after
        // 15 words.
        megacd_hw.regs[MCD_REG_SUBCODE + ((pointer / 2 + j) & 0x3F)] = (uint16_t)w;
    }
    mcd_raise_irq(6);
}

void play_step(void)
{
    CdDriveState &d = drive();
    // Checked before the track lookup, since the step that finishes the last track leaves the
    // index at the track count.
    if (d.index >= track_count()) {
        d.status = CDD_END_OF_DISC;
        return;
    }
    read_subcode();
    const DiscTrack &t = track(d.index);
    if (t.type != DISC_TRACK_AUDIO) {
        const uint32_t f = (uint32_t)(d.lba + LEAD_IN);
        const uint8_t header[4] = {bcd(f / 4500), bcd((f / 75) % 60), bcd(f % 75), (uint8_t)t.type};
        cdc_decoder_update(header);
    } else {
        // Sound starts at the track's first frame, not in the gap before it, and comes back here
        // after a pause or a track change.
        if (d.lba >= t.start) set_audio_off(0);
        cdc_decoder_update(nullptr);
    }
    // Moved after the decoder call, so a sector read during that call is the frame named in its
    // header.
    d.lba++;
    if (d.lba >= t.end) {
        // Positions the next track's audio before the index moves on; the sound stays off until
        // the next step reaches that track's start.
        if (d.index + 1 < track_count()) cd_drive_seek_audio(d.index + 1, track(d.index + 1).start);
        d.index++;
        set_audio_off(1);
    }
}

// Returns false when the scan ran off the disc.
bool scan_step(void)
{
    CdDriveState &d = drive();
    // Thirty frames per tick, forwards or backwards, is 30 times the playing speed.
    d.lba += d.scan_offset;
    if (in_disc(d.index) && d.lba >= track(d.index).end) {
        d.index++;
        if (d.index >= track_count()) {
            d.status = CDD_END_OF_DISC;
            set_audio_off(1);
            d.index = track_count();
            d.lba = lead_out();
            return false;
        }
        // Whatever overshoots a track's end is dropped, so a forward scan enters each track at its
        // start.
        d.lba = track(d.index).start;
    } else if (in_disc(d.index) && d.lba < track(d.index).start) {
        if (d.index > 0) {
            d.index--;
            // Scanning backwards enters the previous track at its end, and the next step goes 30
            // frames back from there.
            d.lba = track(d.index).end;
        } else {
            d.lba = 0;
        }
    }
    seek_subcode(d.lba);
    if (in_disc(d.index) && track(d.index).type == DISC_TRACK_AUDIO) {
        // Repositioned on each tick, so a scan plays short pieces of the audio it passes.
        cd_drive_seek_audio(d.index, d.lba);
        set_audio_off(0);
    } else {
        set_audio_off(1);
    }
    return true;
}

}  // namespace

int cd_drive_disc_loaded(void) { return disc_image.loaded; }
void cd_drive_set_disc_unloaded(void) { disc_image.loaded = 0; }
int cd_drive_tray_open(void) { return drive().status == CDD_TRAY_OPEN; }

void cd_drive_disc_swapped(void)
{
    CdDriveState &d = drive();
    d.lba = 0;
    d.index = 0;
    d.status = cd_drive_disc_loaded() ? CDD_STOPPED : CDD_NO_DISC;
}

// The volume is the 11 bits from bit 4 up: $4000 gives 1024, full volume.
uint16_t cd_drive_fader_from_register(uint32_t data) { return (uint16_t)((data >> 4) & 0x7FF); }

void cd_drive_reset(void)
{
    CdDriveState &d = drive();
    d.pending = 0;
    d.latency = 0;
    d.index = 0;
    d.lba = 0;
    d.volume = CDD_FULL_VOLUME;
    d.fader = CDD_FULL_VOLUME;
    d.status = cd_drive_disc_loaded() ? CDD_STOPPED : CDD_NO_DISC;
    d.last_sample[0] = d.last_sample[1] = 0;
}

void cd_drive_set_audio_rate(int rate)
{
    if (BandLimitedBuffer *b = core_audio_state.buffers[2]) bandbuf_set_rates(b, CD_RATE, rate);
}

void cd_drive_tick(void)
{
    CdDriveState &d = drive();
    // During latency the head stands still and the decoder is told that no sector passed, whatever
    // the status is.
    if (d.latency > 0) {
        d.latency--;
        cdc_decoder_update(nullptr);
    } else if (d.status == CDD_PLAYING) {
        play_step();
        // A seek still pending at the end of the disc waits for the next tick, which takes the
        // branch below and reaches finish_seek.
        if (d.status == CDD_END_OF_DISC) return;
    } else {
        cdc_decoder_update(nullptr);
        if (d.status == CDD_SCANNING && !scan_step()) return;
    }
    // Last in the tick, so the step above still ran with the old position and status.
    if (d.pending) finish_seek();
}

void cd_drive_command(void)
{
    CdDriveState &d = drive();
    switch (reg(0x42)) {
    case 0: status_command(); break;
    case 1: stop(); break;
    case 2: report_command(); break;
    case 3: start_seek(CDD_PLAYING); break;
    case 4: start_seek(CDD_PAUSED); break;
    case 6:
    case 10:
        // Pausing keeps the track and frame, so command 7 can go on from the same place.
        set_audio_off(1);
        set_reg(0x38, CDD_PAUSED);
        d.status = CDD_PAUSED;
        checksum();
        break;
    case 7:
        // The sound is not turned on here; play_step does that once it handles an audio frame.
        set_reg(0x38, CDD_PLAYING);
        d.status = CDD_PLAYING;
        checksum();
        break;
    case 8:
    case 9:
        d.scan_offset = reg(0x42) == 8 ? 30 : -30;
        set_reg(0x38, CDD_SCANNING);
        d.status = CDD_SCANNING;
        checksum();
        break;
    case 12:
        stop();
        disc_change_on_request();
        break;
    case 13:
        set_audio_off(1);
        set_reg(0x39, 0xF);
        set_reg(0x38, CDD_TRAY_OPEN);
        clear_values();
        set_reg(0x41, 0xB);
        d.status = CDD_TRAY_OPEN;
        d.index = 0;
        d.lba = 0;
        disc_change_on_request();
        break;
    default:
        set_reg(0x38, d.status);
        checksum();
        break;
    }
}

int cd_drive_read_sector(uint8_t *data, uint8_t *header)
{
    CdDriveState &d = drive();
    if (d.lba < 0 || !in_disc(d.index) || track(d.index).type == DISC_TRACK_AUDIO) return 0;
    // With other sector sizes the header pointer is withheld, which selects the plain user data.
    return disc_image_read_sector(d.lba, data, disc_image.sector_size == 2352 ? header : nullptr);
}

void cd_drive_seek_audio(int index, int32_t frame) { disc_image_seek_audio(index, frame); }

// Adds changes of level, not samples, to the buffer: last_sample carries the level from one call
// to the next, so a call begins without a step.
void cd_drive_read_audio(uint32_t samples)
{
    CdDriveState &d = drive();
    BandLimitedBuffer *buffer = core_audio_state.buffers[2];
    if (!buffer) return;
    if (!audio_off() && in_disc(d.index) && track(d.index).file) {
        const int32_t percent = core_config.cdda_volume;
        int32_t left = d.last_sample[0], right = d.last_sample[1];
        bool silent = false;
        for (uint32_t done = 0; done < samples && !silent;) {
            const uint32_t want = samples - done < AUDIO_CHUNK ? samples - done : AUDIO_CHUNK;
            const uint32_t got = disc_image_read_audio(d.index, audio_scratch, want);
            for (uint32_t i = 0; i < got; i++) {
                const int32_t v = d.volume;
                // The two low volume bits count only when the others are zero: 1023 scales by
                // 1020, but 3 by 3.
                const int32_t m = (v & 0x7FC) ? (v & 0x7FC) : (v & 3);
                // At volume 512 and 50 percent, a sample of 16384 becomes 8192, then 4096. The
                // clamp matters because the fader can go above 1024.
                const int32_t l = clamp16(percent * (audio_scratch[2 * i] * m / 1024) / 100);
                const int32_t r = clamp16(percent * (audio_scratch[2 * i + 1] * m / 1024) / 100);
                if (l != left || r != right) {
                    runahead_add_delta_linear(buffer, done + i, l - left, r - right);
                    left = l;
                    right = r;
                }
                // One step per sample avoids an audible jump; from full volume to zero takes 1,024
                // samples, about 23 ms.
                if (d.volume < d.fader) d.volume++;
                else if (d.volume > d.fader) d.volume--;
                if (d.volume == 0 && d.fader == 0) {
                    // Faded out: the rest of the frame is silence.
                    runahead_add_delta_linear(buffer, done + i + 1, -left, -right);
                    left = right = 0;
                    silent = true;
                    break;
                }
            }
            if (got < want) break;
            done += got;
        }
        d.last_sample[0] = (int16_t)left;
        d.last_sample[1] = (int16_t)right;
    } else if (d.last_sample[0] || d.last_sample[1]) {
        // When the sound is cut, the level returns to zero once; otherwise the last value would
        // remain as a constant offset.
        runahead_add_delta_linear(buffer, 0, -d.last_sample[0], -d.last_sample[1]);
        d.last_sample[0] = d.last_sample[1] = 0;
    }
    // Advanced in silence as well, so the buffer's time keeps up with the frame.
    bandbuf_advance(buffer, samples);
}

void cd_drive_update_audio(int samples)
{
    BandLimitedBuffer *buffer = core_audio_state.buffers[2];
    if (!buffer || samples <= 0) return;
    // Converts output samples to the 44,100 Hz samples needed to produce them.
    const uint32_t n = bandbuf_clocks_for(buffer, samples);
    // A hook that returns true takes the place of the drive's own rendering for this call.
    if (!mcd_cart_hooks.drive_audio((int)n)) cd_drive_read_audio(n);
}

// The status byte holds the pending status above the status; the old form ends
// before the audio position.
static void cd_drive_state_fields(StateIO &io, CdDriveState &d, uint8_t &status, uint32_t &audio_at, bool old)
{
    // Saving and loading share this list, so the order is the format: 25 bytes up to the status,
    // 33 with the rest. cd_drive_state_fits reads the track at byte 8 and the frame at byte 12 and
    // has to follow any change.
    state_le32(io, d.cycles);
    state_le32(io, d.latency);
    state_le32(io, d.index);
    state_le32(io, d.lba);
    state_le32(io, d.scan_offset);
    state_le16(io, d.volume);
    state_le16(io, d.fader);
    state_u8(io, status);
    if (old) return;
    state_le32(io, audio_at);
    state_le16(io, d.last_sample[0]);
    state_le16(io, d.last_sample[1]);
}

uint32_t cd_drive_save_state(uint8_t *b)
{
    CdDriveState &d = drive();
    uint8_t status = (uint8_t)(d.pending << 4 | (d.status & 0xF));
    uint32_t audio_at = in_disc(d.index) ? (uint32_t)disc_image_audio_position(d.index) : 0;
    StateIO io = state_writer(b);
    cd_drive_state_fields(io, d, status, audio_at, false);
    return io.pos;
}

bool cd_drive_state_fits(const uint8_t *b, uint32_t length, bool old)
{
    if (!b || length < (old ? CDD_STATE_SIZE_OLD : CDD_STATE_SIZE)) return false;
    const int32_t index = (int32_t)get_le32(b + 8);
    const int32_t lba = (int32_t)get_le32(b + 12);
    // An index equal to the track count is accepted because the lead-out is a valid place to save.
    return index >= 0 && index <= track_count() && lba >= -150 && lba <= lead_out();
}

uint32_t cd_drive_load_state(const uint8_t *b, uint32_t length, bool old)
{
    // Tested before the first field is read, as the reader writes straight into the live record.
    if (!cd_drive_state_fits(b, length, old)) return 0;
    CdDriveState &d = drive();
    uint8_t status = 0;
    uint32_t audio_at = 0;
    StateIO io = state_reader(b);
    cd_drive_state_fields(io, d, status, audio_at, old);
    // Keeps the range that cd_drive_fader_from_register produces, whatever the block holds.
    d.volume &= 0x7FF;
    d.fader &= 0x7FF;
    d.pending = status >> 4;
    d.status = status & 0xF;
    if (old) d.last_sample[0] = d.last_sample[1] = 0;
    if (in_disc(d.index) && track(d.index).type == DISC_TRACK_AUDIO) {
        // The old form has no audio position, so it is rebuilt from the frame, or from the track's
        // start when the frame lies in the gap before it.
        if (old) cd_drive_seek_audio(d.index, d.lba > track(d.index).start ? d.lba : track(d.index).start);
        else disc_image_set_audio_position(d.index, (int32_t)audio_at);
    }
    disc_image_seek_subcode(d.lba < 0 ? 0 : d.lba);
    return io.pos;
}
