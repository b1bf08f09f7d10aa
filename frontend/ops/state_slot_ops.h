// The state slots: the resume point (slot 10) and its question, saving, loading and
// deleting a slot, Undo, the timed backups and the Master System border of the reset
// rules. Absent: no slot exists. The program binds it in state_slots_win32.cpp.
#pragma once

struct StateSlotOps {
    int (*resume_point_path)(char *out, int size);  // 1 when slot 10 exists
    int (*save)(int slot);
    int (*load)(int slot);
    void (*remove)(int slot);
    int (*ask_resume)(int *do_not_ask_again);  // 1 resume, 0 start fresh
    void (*undo_forget)(void);                 // Undo Save and Undo Load unavailable
    int (*backup_write)(void);                 // rotates and writes {game}.bk1; 1 written, -1 nothing to save
    void (*border_apply)(void);                // Master System side border
    // Saves named apart when a same-named other ROM owns the states; 1 with a notice.
    int (*save_name_choose)(char *notice, int size);
    void (*save_name_forget)(void);
};
extern StateSlotOps state_slot_ops;
void state_slot_ops_reset(void);
void state_slot_ops_bind(void);
