// The Sound Viewer: the game's sound chips as it last wrote them (the FM chip, the PSG,
// the 32X's PWM) decoded into musical terms, and one FM channel drawn with its four
// operators and a sketch of each envelope. It only reads.
#pragma once

#include <cstdint>

#include "chip_view.h"

extern const ChipViewDescriptor sound_view_descriptor;

enum : int { SOUND_PAGE_FM = 0, SOUND_PAGE_PSG = 1, SOUND_PAGE_PWM = 2, SOUND_PAGE_FM_CHANNEL = 3, SOUND_PAGES = 4 };

struct SoundSnapshot {
    uint8_t fm[512];
    uint8_t key_on[8];
    uint32_t tones[3];
    uint8_t volumes[4];
    uint8_t noise;
    int kind;  // 1 a YM2612 machine, 2 a YM2413 machine, 0 none (message set)
    char message[CHIP_VIEW_LINE];
};

// The main core's source; tests put a fake in its place.
extern int (*sound_view_snapshot_source)(uint8_t regs[512], uint8_t key_on[8], uint32_t tones[3], uint8_t volumes[4],
                                         uint8_t *noise);
void sound_view_take_snapshot(SoundSnapshot &s);

struct SoundFmOperator {
    int level, multiple, detune, key_scale, attack, am, decay, sustain_rate, sustain_level, release, ssg_eg;
    bool keyed;
};
// Operator n (1-4) of channel c (1-6).
SoundFmOperator sound_view_operator(const SoundSnapshot &s, int channel, int op);
// F-number and block of channel c; the frequency in Hz for them.
void sound_view_channel_frequency(const SoundSnapshot &s, int channel, int *fnum, int *block);
int sound_view_hz(int fnum, int block, bool pal);

int sound_view_text_page(int page, int option, ChipViewLine *lines, int room);

// The FM Channel page's text: its top lines (2 or 3) or, with the page unavailable, the
// message alone (returned as -1 with lines[0] set); each operator box's two lines.
int sound_view_fm_channel_lines(const SoundSnapshot &s, int channel, char lines[3][CHIP_VIEW_STATUS]);
void sound_view_operator_lines(const SoundFmOperator &op, int n, char first[CHIP_VIEW_STATUS],
                               char second[CHIP_VIEW_STATUS]);
// The envelope's polyline in a graph area of W x H pixels at left, top: 2 points for
// attack 0, else 6.
int sound_view_envelope_points(const SoundFmOperator &op, int left, int top, int width, int height, int x[6], int y[6]);
// Paints the FM Channel page (the window's draw handler).
void sound_view_draw_fm_channel(void *dc, const ChipViewRect &content, int page, int option);
