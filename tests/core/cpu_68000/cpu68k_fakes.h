// Stand-ins for the interrupt acknowledges of the video chip and the Mega CD, given to
// the 68000 instances by the tests and the suite runner.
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

// The acknowledges: each counts, clears the instance's pending level like the real
// hardware, then runs its action.
int fake_vdp_irq_ack(int level);
int fake_sub_irq_ack(int level);
