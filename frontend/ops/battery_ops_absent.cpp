/*
 * Keeps the battery table callable when nothing is bound: loads and saves do nothing, and saving
 * never reports itself suspended.
 */
#include "ops/battery_ops.h"

#include "ops/absent.h"

namespace {

constexpr BatteryOps absent(void)
{
    BatteryOps o{};
    o.load = absent_nothing;
    o.save = absent_nothing_int;
    o.housekeeping = absent_nothing;
    o.saving_suspended = absent_zero;
    return o;
}

}  // namespace

BatteryOps battery_ops = absent();

void battery_ops_reset(void) { battery_ops = absent(); }
