// The platform layer: files, message boxes, keys, clocks and waits. Absent: no file
// exists, boxes answer No, no key is held and the clocks stand still.
// The program binds the Windows calls (platform_ops_win32.cpp).
#pragma once
#include <cstdint>

// Message boxes, all titled "Vantrel".
enum BoxKind { BOX_WARNING = 0, BOX_YES_NO = 1 };

struct PlatformOps {
    int (*path_kind)(const char *path);  // 0 missing, 1 file, 2 folder
    void (*delete_file)(const char *path);
    int (*write_file)(const char *path, const void *data, int size);  // written whole; 1 written
    void (*delete_tree)(const char *folder);
    int (*message_box)(const char *text, int kind);  // BoxKind; 1 when Yes was chosen
    int (*shift_held)(void);
    int (*ctrl_held)(void);
    uint32_t (*tick_ms)(void);                         // GetTickCount
    double (*now)(void);                               // performance counter, seconds
    void (*wait)(double seconds, int netplay_socket);  // until then, or an input message
    void (*keep_awake)(void);                          // the display and the system stay on
    void (*keep_awake_release)(void);
    int (*in_background)(void);  // no window of the program is active
};
extern PlatformOps platform_ops;
void platform_ops_reset(void);
void platform_ops_bind(void);
