/*
 * Answers debugger_ops.holding from the live stopped flag, as 1 or 0.
 */
#include "cpu_debugger_bind.h"

#include "cpu_debugger.h"
#include "ops/debugger_ops.h"

namespace {

int holding(void) { return cpu_debugger_state.stopped ? 1 : 0; }

}  // namespace

void cpu_debugger_bind(void) { debugger_ops.holding = holding; }
