// The VGM sound log: whether it records, the frame's wait and stopping it. Absent
// (until the logger is built): no log.
#pragma once

struct VgmLogOps {
    int (*active)(void);
    void (*frame)(void);
    void (*stop)(void);
};
extern VgmLogOps vgm_log_ops;
void vgm_log_ops_reset(void);
