/*
 * Answers for input devices that are not bound, so nothing is pressed.
 */
#include "ops/input_ops.h"

#include "ops/absent.h"

namespace {

// -1 and not 0, because 0 is a valid slot: a 0 would save or load slot 0 on each poll.
int no_slot(void) { return -1; }

constexpr InputOps absent(void)
{
    InputOps o{};
    o.fast_forward_held = absent_zero;
    o.frame_advance_pressed = absent_zero;
    o.rewind_held = absent_zero;
    o.release_held = absent_nothing;
    o.gamepad_command = absent_zero;
    o.save_slot_key = no_slot;
    o.load_slot_key = no_slot;
    o.pause_menu_bits = absent_zero;
    return o;
}

}  // namespace

InputOps input_ops = absent();

void input_ops_reset(void) { input_ops = absent(); }
