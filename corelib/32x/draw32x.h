// The 32X picture: the displayed frame buffer decoded (packed pixel, direct colour, run
// length) through its line table and composed with the Mega Drive's lines into RGB565.
#pragma once

#include <cstdint>

#include "sh2.h"

// 0 no 32X layer, 1 over the Mega Drive's RGB565 lines, 2 the 32X side writes every
// pixel, taking the Mega Drive's 8-bit lines through their palette.
extern int Lumo32xDrawMode;
// The compositor's output: first line, bytes from line to line, the next line composed.
extern void *DrawLineDestBase32x;
extern int DrawLineDestIncrement32x;
extern void *DrawLineDest32x;

// The Mega Drive renderer's output format (OUT_FORMAT_*) with the 32X on: its lines stay
// in the frame buffer, and the draw mode follows.
void LumoDrawSetOutFormat32X(int which);
// The host's output buffer with the 32X on; in draw modes 0 and 1 also the Mega Drive
// renderer's output.
void LumoDrawSetOutBuf32X(void *buf, int increment);
// Composes from rendered_lines up to and including last_line.
void Lumo32xRenderSync(int last_line);
// Composition brought up to the beam before a change by an SH-2 (nothing for NULL).
void Lumo32xDrawSync(Sh2Context *sh2);
// The frame's start: the output line the 32X layer begins on.
void Lumo32xDrawFrameStart(void);
// count lines from rendered_lines: the 32X layer over (or merged with) the Mega Drive
// lines, or the Mega Drive lines alone through their palette (draw mode 2, blank 32X).
// offs is the first output line of the picture, (240 - rendlines) / 2.
void LumoDraw32xLayer(int offs, int count, int backdrop);
void LumoDraw32xLayerMdOnly(int offs, int count);
// The 32X palette as RGB565, bit 5 set where the entry's priority bit differs from PRI.
void q32x_convert_palette(uint16_t *native, const uint16_t *pal, int pri);
