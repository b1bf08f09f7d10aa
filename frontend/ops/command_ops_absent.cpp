/*
 * Holds the command table, whose run ignores the id until another function is bound.
 */
#include "ops/command_ops.h"

#include "ops/absent.h"

namespace {

constexpr CommandOps absent(void)
{
    CommandOps o{};
    o.run = absent_nothing_int;
    return o;
}

}  // namespace

CommandOps command_ops = absent();

void command_ops_reset(void) { command_ops = absent(); }
