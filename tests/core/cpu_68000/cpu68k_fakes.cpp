/*
 * Records the interrupt acknowledges of both 68000 instances, with a count, a last level and an
 * optional action for each.
 */
#include "cpu68k_fakes.h"

#include "cpu68k.h"

int fake_vdp_ack_count;
int fake_vdp_ack_level;
int fake_sub_ack_count;
int fake_sub_ack_level;
void (*fake_vdp_ack_action)(int level);
void (*fake_sub_ack_action)(int level);

void fake_acks_clear(void)
{
    fake_vdp_ack_count = fake_vdp_ack_level = 0;
    fake_sub_ack_count = fake_sub_ack_level = 0;
    fake_vdp_ack_action = nullptr;
    fake_sub_ack_action = nullptr;
}

// Like the video chip: the taken level is no longer pending.
int fake_vdp_irq_ack(int level)
{
    fake_vdp_ack_count++;
    fake_vdp_ack_level = level;
    cpu68k_main_set_irq_level(0);
    // Runs after the pending level is cleared, so a new level raised by the action stays pending;
    // in the other order it would be wiped.
    if (fake_vdp_ack_action) fake_vdp_ack_action(level);
    return -1;
}

int fake_sub_irq_ack(int level)
{
    fake_sub_ack_count++;
    fake_sub_ack_level = level;
    cpu68k_sub_set_irq_from_pending(0);
    if (fake_sub_ack_action) fake_sub_ack_action(level);
    return -1;
}
