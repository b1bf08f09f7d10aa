// The CPU Viewer: the registers of one processor of the running game per page (the
// 68000, the Z80, the 32X's master and slave SH-2). It only reads.
#pragma once

#include "chip_view.h"

extern const ChipViewDescriptor cpu_view_descriptor;

int cpu_view_text_page(int page, int option, ChipViewLine *lines, int room);
