/*
 * Turns a copy of the game's sound chip registers into text lines, operator fields and envelope
 * points. The FM and PSG pages take a new SoundSnapshot on each request, and its kind decides what
 * can be decoded: 0 leaves a message to show, 2 has no four-operator channels. The PWM page takes
 * no snapshot and asks the 32X library directly. The FM Channel page returns no text here, since
 * its painter takes its own snapshot and calls the channel, operator and envelope functions.
 */
#include "sound_view.h"

#include <cstdio>
#include <cstring>

#include "machine.h"
#include "memory_spaces.h"
#include "ops/lib32x_ops.h"
#include "base/translation.h"
#include "sound/sound_shadow.h"

// A return value of 2 means a YM2413 register set; sound_view_take_snapshot takes every other
// value as the YM2612 kind.
int (*sound_view_snapshot_source)(uint8_t regs[512], uint8_t key_on[8], uint32_t tones[3], uint8_t volumes[4],
                                  uint8_t *noise) = sound_shadow_snapshot;

namespace {

// Chip clocks in Hz, NTSC and PAL, chosen by pal(). The pitches and the sample rate shown are
// worked out from them, not measured.
constexpr uint32_t FM_CLOCK_NTSC = 7670454, FM_CLOCK_PAL = 7600489;
constexpr uint32_t PSG_CLOCK_NTSC = 3579545, PSG_CLOCK_PAL = 3546895;
constexpr uint32_t PWM_CLOCK_NTSC = 23011361, PWM_CLOCK_PAL = 22801467;

const char *const channel_options[6] = {"Channel 1", "Channel 2", "Channel 3", "Channel 4", "Channel 5", "Channel 6"};

// The rows stand in the order of the SOUND_PAGE_ numbers, so moving one means changing the enum
// too.
const ChipViewPage sound_pages[SOUND_PAGES] = {
    {"FM Chip", false, nullptr, 0, 1, {}, 0, false, 0, false},
    {"PSG", false, nullptr, 0, 1, {}, 0, false, 0, false},
    {"PWM (32X)", false, nullptr, 0, 1, {}, 0, false, 0, false},
    {"FM Channel", false, channel_options, 6, 1, {}, 0, true, 0, false},
};

// A 32X game runs in the library, so its frame rate decides: about 50 is below 55 and means PAL,
// about 60 means NTSC.
bool pal(void) { return memory_game_32x() ? lib32x_ops.frame_rate() < 55 : pal_mode != 0; }
const char *on_off(bool b) { return tr(b ? "on" : "off"); }

// Channels 4 to 6 have their registers in the second 256 bytes of the snapshot.
int bank(int channel) { return channel >= 4 ? 256 : 0; }
int ch(int channel) { return (channel - 1) % 3; }
// Channel 5 with base A4 reads index 256 + A4 + 1, which is 1A5: second bank, second channel of
// its group.
int creg(const SoundSnapshot &s, int channel, int base) { return s.fm[bank(channel) + base + ch(channel)]; }
// The key bytes follow the chip's own channel codes, which skip 3: channels 1-3 are at 0-2 and
// channels 4-6 at 4-6.
int keys_byte(const SoundSnapshot &s, int channel) { return s.key_on[channel <= 3 ? channel - 1 : channel]; }
// Bit 1 is the left speaker and bit 0 the right, so 2 gives L.
const char *pan_text(int pan)
{
    static const char *const texts[4] = {"off", "R", "L", "L+R"};
    return texts[pan & 3];
}
// Bit i stands for operator i + 1: a key byte of 5 gives "1-3-". The fifth char is the terminator.
void keys_text(const SoundSnapshot &s, int channel, char out[5])
{
    int k = keys_byte(s, channel);
    for (int i = 0; i < 4; i++) out[i] = (k >> i) & 1 ? (char)('1' + i) : '-';
    out[4] = 0;
}

struct ChannelFields {
    int fnum, block, hz, algorithm, feedback, pan, ams, pms;
    char keys[5];
};
// Gathers what the FM page and the FM Channel page both print about a channel, so the two cannot
// decode it differently.
ChannelFields channel_fields(const SoundSnapshot &s, int channel)
{
    ChannelFields f{};
    sound_view_channel_frequency(s, channel, &f.fnum, &f.block);
    f.hz = sound_view_hz(f.fnum, f.block, pal());
    // B0 holds the feedback above the algorithm: 3A gives algorithm 2, feedback 7. B4 holds the
    // pan in its top two bits, then AMS, then PMS in the lowest three.
    int b0 = creg(s, channel, 0xB0), b4 = creg(s, channel, 0xB4);
    f.algorithm = b0 & 7;
    f.feedback = (b0 >> 3) & 7;
    f.pan = (b4 >> 6) & 3;
    f.ams = (b4 >> 4) & 3;
    f.pms = b4 & 7;
    keys_text(s, channel, f.keys);
    return f;
}

// Needs room for at least one line, which sound_view_text_page has checked; the first line is
// written without a test.
int fm_page(const SoundSnapshot &s, ChipViewLine *lines, int room)
{
    int n = 0;
    // This chip has no per-channel operator registers to decode, so its 64 registers are shown
    // raw, eight to a row.
    if (s.kind == 2) {
        format_string(lines[n++], CHIP_VIEW_LINE, "FM unit (YM2413), registers 00 to 3F");
        for (int row = 0; row < 8 && n < room; row++) {
            const uint8_t *r = s.fm + row * 8;
            std::snprintf(lines[n++], CHIP_VIEW_LINE, "%02X:  %02X %02X %02X %02X %02X %02X %02X %02X", row * 8, r[0],
                          r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
        }
        return n;
    }
    // Timer A is 10 bits, the upper eight in register 24 and the lower two in 25: FF and 3 give
    // 3FF. The top two bits of register 27 are the channel 3 mode.
    int lfo = s.fm[0x22], mode27 = s.fm[0x27];
    format_string(lines[n++], CHIP_VIEW_LINE,
                  "FM (YM2612 / YM3438)    DAC %s,  LFO %s %d,  Channel 3 mode %d,  Timer A %03X, Timer B %02X",
                  on_off(s.fm[0x2B] & 0x80), on_off(lfo & 8), lfo & 7, (mode27 >> 6) & 3,
                  (s.fm[0x24] << 2) | (s.fm[0x25] & 3), s.fm[0x26]);
    if (room <= 5) return n;
    // A channel is written only when its heading and four operator lines all fit, so none is cut
    // in half. The whole page takes 1 + 6 * 5 = 31 lines.
    for (int c = 1; c <= 6 && room - n >= 5; c++) {
        ChannelFields f = channel_fields(s, c);
        format_string(
            lines[n++], CHIP_VIEW_LINE,
            "Channel %d  keys %c%c%c%c   F-number %03X  block %d  %6d Hz   algorithm %d  feedback %d  pan %s  "
            "AMS %d  PMS %d",
            c, f.keys[0], f.keys[1], f.keys[2], f.keys[3], f.fnum, f.block, f.hz, f.algorithm, f.feedback,
            pan_text(f.pan), f.ams, f.pms);
        for (int op = 1; op <= 4; op++) {
            SoundFmOperator o = sound_view_operator(s, c, op);
            format_string(lines[n++], CHIP_VIEW_LINE,
                          "    Op%d  level %3d  multiple %2d  detune %d  attack %2d  decay %2d  sustain rate %2d  "
                          "sustain level %2d  release %2d",
                          op, o.level, o.multiple, o.detune, o.attack, o.decay, o.sustain_rate, o.sustain_level,
                          o.release);
        }
    }
    return n;
}

int psg_page(const SoundSnapshot &s, ChipViewLine *lines, int room)
{
    int n = 0;
    uint32_t clock = pal() ? PSG_CLOCK_PAL : PSG_CLOCK_NTSC;
    format_string(lines[n++], CHIP_VIEW_LINE, "PSG (SN76489)");
    for (int t = 0; t < 3 && n < room; t++) {
        // A period of 0 is shown as 0 Hz, which also avoids dividing by it. A period of 254 on
        // NTSC gives 3579545 / 8128 = 440 Hz.
        uint32_t period = s.tones[t] & 0x3FF;
        int hz = period ? (int)(clock / (period * 32)) : 0;
        // The register holds attenuation, so it is turned round: 0 prints as volume 15 and 15 as
        // volume 0.
        format_string(lines[n++], CHIP_VIEW_LINE, "Tone %d   period %-4u  %5d Hz   volume %2d of 15", t + 1, period, hz,
                      15 - (s.volumes[t] & 15));
    }
    // Indexed by the low two bits of the noise register; 3 makes the noise follow the third tone's
    // period. Bit 2 chooses white or periodic noise.
    static const char *const rates[4] = {"high", "medium", "low", "tone 3"};
    if (n < room)
        format_string(lines[n++], CHIP_VIEW_LINE, "Noise    %s, rate %s   volume %2d of 15",
                      tr(s.noise & 4 ? "white" : "periodic"), tr(rates[s.noise & 3]), 15 - (s.volumes[3] & 15));
    return n;
}

// The two messages go straight to lines[0], which relies on the caller having checked that room is
// above 0.
int pwm_page(ChipViewLine *lines, int room)
{
    int n = 0;
    if (!memory_game_32x()) {
        format_string(lines[0], CHIP_VIEW_LINE, "The PWM sound chip is the 32X's: this game has none.");
        return 1;
    }
    Lib32xPwmState p{};
    if (!lib32x_ops.pwm_state(&p)) {
        format_string(lines[0], CHIP_VIEW_LINE,
                      "The 32X library has no PWM view: use the Plugins folder of the newest zip.");
        return 1;
    }
    static const char *const sources[4] = {"off", "left", "right", "(undefined)"};
    uint32_t clock = pal() ? PWM_CLOCK_PAL : PWM_CLOCK_NTSC;
    // The lines are built here first and copied as far as room allows. Seven is the exact number
    // used when the cycle is not 0, so another line needs a larger array.
    ChipViewLine out[7];
    int k = 0;
    format_string(out[k++], CHIP_VIEW_LINE, "32X PWM (pulse width modulation) sound chip");
    format_string(
        out[k++], CHIP_VIEW_LINE,
        "Control %04X:  left channel plays %s,  right channel plays %s,  interrupt every %d samples (now every %d)",
        p.control, tr(sources[p.control & 3]), tr(sources[(p.control >> 2) & 3]), (int)p.interval_programmed,
        (int)p.interval_now);
    // A cycle of 0 must not reach the division. With a cycle of 1047 on NTSC the rate is 23011361
    // / 1047 = 21978 Hz.
    if (p.cycle) {
        format_string(out[k++], CHIP_VIEW_LINE, "Cycle %u:  %s", p.cycle, "");
        format_string(out[k++], CHIP_VIEW_LINE, "Sample rate  %d Hz  (%d Hz clock divided by the cycle)",
                      (int)(clock / p.cycle), (int)clock);
    } else {
        format_string(out[k++], CHIP_VIEW_LINE, "Cycle %u:  %s", 0u, tr("the chip is stopped"));
    }
    format_string(out[k++], CHIP_VIEW_LINE, " ");
    // The cast to 16 bits gives the samples their sign: FFFF prints as -1.
    format_string(out[k++], CHIP_VIEW_LINE, "Last sample played:  left %6d   right %6d", (int)(int16_t)p.out_left,
                  (int)(int16_t)p.out_right);
    format_string(out[k++], CHIP_VIEW_LINE, "Waiting in the FIFOs (of 3):  left %d   right %d", (int)p.fifo_left,
                  (int)p.fifo_right);
    for (int i = 0; i < k && n < room; i++) std::memcpy(lines[n++], out[i], CHIP_VIEW_LINE);
    return n;
}

}  // namespace

// The FM Channel page is painted by the window layer.
#ifdef _WIN32
#define FM_CHANNEL_PAINTER sound_view_draw_fm_channel
#else
// Elsewhere the descriptor has no painter, so this code links without the Windows drawing file.
#define FM_CHANNEL_PAINTER nullptr
#endif
const ChipViewDescriptor sound_view_descriptor = {"Sound Viewer",       sound_pages, SOUND_PAGES,
                                                  sound_view_text_page, nullptr,     nullptr,
                                                  FM_CHANNEL_PAINTER,   nullptr,     nullptr};

// Fills s from whichever core runs the game. A kind of 0 afterwards means that only the message
// may be used.
void sound_view_take_snapshot(SoundSnapshot &s)
{
    // Clearing first leaves kind at 0 and the message empty, so the failing path below only has to
    // write its text.
    std::memset(&s, 0, sizeof s);
    if (memory_game_32x()) {
        if (lib32x_ops.sound_state(s.fm, s.key_on, s.tones, s.volumes, &s.noise)) {
            s.kind = 1;
        } else {
            format_string(s.message, sizeof s.message,
                          "The 32X library has no sound chip view: use the Plugins folder of the newest zip.");
        }
        return;
    }
    s.kind = sound_view_snapshot_source(s.fm, s.key_on, s.tones, s.volumes, &s.noise) == 2 ? 2 : 1;
}

// Collects one operator's fields from its registers at 30 to 90, each masked to the bits it uses.
// Level is an attenuation, so 0 is the loudest.
SoundFmOperator sound_view_operator(const SoundSnapshot &s, int channel, int op)
{
    // The chip stores the operators in the order 1, 3, 2, 4, hence 8 for operator 2 and 4 for
    // operator 3. Entry 0 is filler that lets op be the index. The level of channel 5, operator 2
    // is at 40 + 256 + 1 + 8 = 149 hex.
    static const int offsets[5] = {0, 0, 8, 4, 12};
    int at = bank(channel) + ch(channel) + offsets[op < 1 || op > 4 ? 1 : op];
    auto r = [&](int base) { return (int)s.fm[base + at]; };
    SoundFmOperator o{};
    o.detune = (r(0x30) >> 4) & 7;
    o.multiple = r(0x30) & 15;
    o.level = r(0x40) & 0x7F;
    o.key_scale = (r(0x50) >> 6) & 3;
    o.attack = r(0x50) & 31;
    o.am = (r(0x60) >> 7) & 1;
    o.decay = r(0x60) & 31;
    o.sustain_rate = r(0x70) & 31;
    o.sustain_level = (r(0x80) >> 4) & 15;
    o.release = r(0x80) & 15;
    o.ssg_eg = r(0x90) & 15;
    o.keyed = (keys_byte(s, channel) >> (op - 1)) & 1;
    return o;
}

void sound_view_channel_frequency(const SoundSnapshot &s, int channel, int *fnum, int *block)
{
    // The high register holds the block above the top three bits of the F-number: 22 and 69 hex
    // give block 4 and F-number 269.
    int hi = creg(s, channel, 0xA4), lo = creg(s, channel, 0xA0);
    *fnum = ((hi & 7) << 8) | lo;
    *block = (hi >> 3) & 7;
}

int sound_view_hz(int fnum, int block, bool is_pal)
{
    // The product needs 64 bits, as 2047 times the clock is over 15 billion.
    uint64_t clock = is_pal ? FM_CLOCK_PAL : FM_CLOCK_NTSC;
    // Each block step halves the shift's divisor and so doubles the pitch. F-number 269 hex (617)
    // in block 4 on NTSC is 32865764 >> 17 = 250 Hz.
    return (int)(((uint64_t)fnum * clock / 144) >> (21 - (block & 7)));
}

int sound_view_text_page(int page, int, ChipViewLine *lines, int room)
{
    if (room <= 0) return 0;
    // Tested before the snapshot, because the PWM state comes from a separate library call and
    // does not depend on kind.
    if (page == SOUND_PAGE_PWM) return pwm_page(lines, room);
    if (page != SOUND_PAGE_FM && page != SOUND_PAGE_PSG) return 0;
    SoundSnapshot s;
    sound_view_take_snapshot(s);
    if (!s.kind) {
        std::memcpy(lines[0], s.message, CHIP_VIEW_LINE);
        return 1;
    }
    return page == SOUND_PAGE_FM ? fm_page(s, lines, room) : psg_page(s, lines, room);
}

// Returns how many lines were set, or -1 when lines[0] holds only a reason. The painter must not
// decode operators after -1.
int sound_view_fm_channel_lines(const SoundSnapshot &s, int channel, char lines[3][CHIP_VIEW_STATUS])
{
    if (!s.kind || s.kind == 2) {
        format_string(lines[0], CHIP_VIEW_STATUS, "%s",
                      s.kind ? tr("This game has no YM2612 / YM3438 FM chip.") : s.message);
        return -1;
    }
    ChannelFields f = channel_fields(s, channel);
    int n = 0;
    format_string(
        lines[n++], CHIP_VIEW_STATUS,
        "Channel %d   keys %c%c%c%c   F-number %03X  block %d  %d Hz   algorithm %d  feedback %d  pan %s  AMS %d  PMS %d",
        channel, f.keys[0], f.keys[1], f.keys[2], f.keys[3], f.fnum, f.block, f.hz, f.algorithm, f.feedback,
        pan_text(f.pan), f.ams, f.pms);
    int mode27 = s.fm[0x27], lfo = s.fm[0x22];
    format_string(lines[n++], CHIP_VIEW_STATUS, "Chip: DAC %s, LFO %s %d, Timer A %s %d, Timer B %s %d",
                  on_off(s.fm[0x2B] & 0x80), on_off(lfo & 8), lfo & 7,
                  tr(mode27 & 4 ? "(interrupt on)" : "(interrupt off)"), (s.fm[0x24] << 2) | (s.fm[0x25] & 3),
                  tr(mode27 & 8 ? "(interrupt on)" : "(interrupt off)"), s.fm[0x26]);
    // The extra line appears only for channel 3 with a mode other than 0; otherwise one F-number
    // serves all four operators.
    if (channel == 3 && ((mode27 >> 6) & 3) != 0) {
        // Operators 1-4 of channel 3 take their own frequencies in special mode.
        static const int low[4] = {0xA9, 0xAA, 0xA8, 0xA2};
        int fn[4], bl[4];
        for (int i = 0; i < 4; i++) {
            // The high register is always 4 above the low one: operator 1 reads A9 and AD, while
            // operator 4 uses the channel's ordinary pair, A2 and A6.
            int lo = s.fm[low[i]], hi = s.fm[low[i] + 4];
            fn[i] = ((hi & 7) << 8) | lo;
            bl[i] = (hi >> 3) & 7;
        }
        format_string(
            lines[n++], CHIP_VIEW_STATUS,
            "Channel 3 special mode: operator frequencies (F-number, block): op1 %03X,%d  op2 %03X,%d  op3 %03X,%d  op4 %03X,%d",
            fn[0], bl[0], fn[1], bl[1], fn[2], bl[2], fn[3], bl[3]);
    }
    return n;
}

void sound_view_operator_lines(const SoundFmOperator &o, int n, char first[CHIP_VIEW_STATUS],
                               char second[CHIP_VIEW_STATUS])
{
    format_string(first, CHIP_VIEW_STATUS,
                  "Operator %d:  level %d  multiple %d  detune %d  key scale %d  AM %s  SSG-EG %X", n, o.level,
                  o.multiple, o.detune, o.key_scale, on_off(o.am), o.ssg_eg);
    format_string(second, CHIP_VIEW_STATUS, "attack %d  decay %d  sustain rate %d  sustain level %d  release %d",
                  o.attack, o.decay, o.sustain_rate, o.sustain_level, o.release);
}

// Lays the phases out side by side as shares of the width. The y axis is attenuation: the top is
// full volume, the bottom silence.
int sound_view_envelope_points(const SoundFmOperator &o, int left, int top, int width, int height, int x[6], int y[6])
{
    int h = height - 2;
    int silence = top + h + 1;
    // With attack 0 the sketch never rises, so it is one flat line along the bottom.
    if (o.attack == 0) {
        x[0] = left, y[0] = silence;
        x[1] = left + width, y[1] = silence;
        return 2;
    }
    // These widths are drawing units, not time: a higher rate gives a shorter phase. Without a
    // sustain rate the level holds for a fixed 60 units.
    double A = (32 - o.attack) * 4;
    double D = o.decay ? (32 - o.decay) * 6 : 0;
    double S = o.sustain_rate ? (32 - o.sustain_rate) * 8 : 60;
    double R = (31 - 2 * o.release) * 6;
    // The extra 20 units keep the curve clear of the right edge. Attack 31, decay 0, sustain rate
    // 0 and release 15 give 4 + 0 + 60 + 6 + 20 = 90, so the release starts 64/90 of the way
    // across.
    double T = A + D + S + R + 20;
    double p = o.level / 127.0;
    // The sustain level covers what is left between the peak and silence, so 15 reaches silence
    // whatever the operator's level is.
    double q = (1 - p) * o.sustain_level / 15.0;
    double decayed = o.decay ? p + q : p;
    // A sustain rate above 0 is drawn as falling all the way to silence, after which the release
    // runs flat along the bottom.
    double held = o.sustain_rate ? 1.0 : decayed;
    const double at[6] = {0, A, A + D, A + D + S, A + D + S, A + D + S + R};
    const double level[6] = {1.0, p, decayed, held, held, 1.0};
    for (int i = 0; i < 6; i++) {
        x[i] = left + (int)(at[i] / T * width);
        y[i] = top + (int)(level[i] * h) + 1;
    }
    return 6;
}
