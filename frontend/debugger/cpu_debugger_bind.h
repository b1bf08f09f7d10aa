// Binds the CPU Debugger's share of debugger_ops: whether it holds the game stopped.
#pragma once

void cpu_debugger_bind(void);
