// The commands: running one by its id, as a menu item, a hotkey or a pad's button does.
// Absent (until the commands are built): nothing runs. The commands bind it
// (commands/commands.cpp).
#pragma once

struct CommandOps {
    void (*run)(int id);
};
extern CommandOps command_ops;
void command_ops_reset(void);
