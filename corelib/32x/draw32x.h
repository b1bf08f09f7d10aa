// The 32X picture: its layer composed over the Mega Drive's lines.
#pragma once

#include "sh2.h"

// 0 no 32X layer, 1 over the Mega Drive's RGB lines, 2 the 32X side writes every pixel.
extern int Lumo32xDrawMode;
// Composes from rendered_lines up to and including last_line.
void Lumo32xRenderSync(int last_line);
// Composition brought up to the beam before a change by an SH-2 (or the 68000, NULL).
void Lumo32xDrawSync(Sh2Context* sh2);
// The frame's start: the output line the 32X layer begins on.
void Lumo32xDrawFrameStart(void);
