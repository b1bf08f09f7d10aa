// Stand-ins for the parts of the machine that the benchmarks link but do not exercise
// and that are not joined into the machine yet (frame loops, video filters, Mega CD).
#include <cstdint>

#include "core/vdp.h"
#include "core/config.h"

// The chip record and the core options live with parts of the core not built in here.
VdpState vdp;
CoreConfig core_config;

// The NTSC look belongs to the video output; the benchmarks draw without it.
void *md_ntsc_table;
void *sms_ntsc_table;
void md_ntsc_filter_line(const void *, const uint16_t *, const uint8_t *, int, int) {}
void sms_ntsc_filter_line(const void *, const uint16_t *, const uint8_t *, int, int) {}
