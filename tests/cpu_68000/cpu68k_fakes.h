// Stand-ins for the 68000 core's neighbours (video chip and Mega CD acknowledges,
// debugger hook storage) used by the tests, the suite runner and the benchmark.
#pragma once

#include <cstdint>

// Number of acknowledges seen and the last level, per instance.
extern int fake_vdp_ack_count;
extern int fake_vdp_ack_level;
extern int fake_sub_ack_count;
extern int fake_sub_ack_level;
// Optional extra work done inside an acknowledge (e.g. presenting the next level).
extern void (*fake_vdp_ack_action)(int level);
extern void (*fake_sub_ack_action)(int level);

void fake_acks_clear(void);
