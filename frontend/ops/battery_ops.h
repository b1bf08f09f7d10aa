// Battery saves: the game's battery RAM loaded and saved, the periodic save of a
// changed one, and whether saving is suspended. Absent: no battery RAM.
// battery_save.cpp binds it (battery_ops_bind).
#pragma once

struct BatteryOps {
    void (*load)(void);
    void (*save)(int notice);
    void (*housekeeping)(void);  // saved when changed and not suspended
    int (*saving_suspended)(void);
};
extern BatteryOps battery_ops;
void battery_ops_reset(void);
void battery_ops_bind(void);
