/*
 * Default slot hooks: ask_resume answers 0, a fresh start, while backup_write answers -1, because
 * 0 would not mean "nothing to save".
 */
#include "ops/state_slot_ops.h"

#include "ops/absent.h"

namespace {

int no_resume_file(char *, int) { return 0; }
int ask_fresh(int *) { return 0; }
int nothing_to_save(void) { return -1; }
int own_name(char *notice, int size)
{
    // Emptied so that a caller showing the notice regardless reads a valid string.
    if (notice && size > 0) notice[0] = 0;
    return 0;
}

constexpr StateSlotOps absent(void)
{
    StateSlotOps o{};
    o.resume_point_path = no_resume_file;
    o.save = absent_zero_int;
    o.load = absent_zero_int;
    o.remove = absent_nothing_int;
    o.ask_resume = ask_fresh;
    o.undo_forget = absent_nothing;
    o.backup_write = nothing_to_save;
    o.border_apply = absent_nothing;
    o.save_name_choose = own_name;
    o.save_name_forget = absent_nothing;
    return o;
}

}  // namespace

StateSlotOps state_slot_ops = absent();

void state_slot_ops_reset(void) { state_slot_ops = absent(); }
