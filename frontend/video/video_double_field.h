// Double Field: the interlaced mode's two fields shown at once in a 448-line picture, with
// the older field's lines rebuilt from the new field's where the picture moves.
#pragma once

#include <cstdint>

enum {
    FIELD_HISTORY_W = 720,
    FIELD_HISTORY_H = 576,
    FIELD_HISTORY_FRAMES = 4,  // frames of history before a rebuild
};

// One frame over the picture at pixels (w x h, rows pitch bytes apart) whose rows of parity
// new_parity were just drawn. The history is the module's own.
void double_field_frame(uint16_t *pixels, int pitch, int w, int h, int new_parity);
// Frames in the history (0 to 4).
int double_field_history_count(void);
// Forgets the history: count 0, the still and change counters cleared.
void double_field_history_reset(void);

// The program's forms: after every frame (only in the Double Field mode of a main-core game
// with Deinterlacing off), and after state loads and rewinds.
void video_double_field_rebuild(void);
void video_reset_field_history(void);

// Colour distance of two RGB565 pixels, 4 x (2 |dR| + |dG| + 2 |dB|): 0 to 748.
inline int rgb565_distance(uint16_t a, uint16_t b)
{
    int dr = (a >> 11) - (b >> 11), dg = ((a >> 5) & 63) - ((b >> 5) & 63), db = (a & 31) - (b & 31);
    return 4 * (2 * (dr < 0 ? -dr : dr) + (dg < 0 ? -dg : dg) + 2 * (db < 0 ? -db : db));
}
