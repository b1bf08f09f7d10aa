// Helper for the screenshot checks: waits for the main window of the program run from
// FOLDER and prints its picture area in screen coordinates ("left top right bottom"),
// closes the window, or sends it a menu command.
// Usage: e2e_window area|close FOLDER, e2e_window command FOLDER ID
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "e2e_window.h"
#include "win32_program.h"

int main(int argc, char **argv)
{
    const bool command = argc == 4 && std::strcmp(argv[1], "command") == 0;
    if (!command && (argc != 3 || (std::strcmp(argv[1], "area") != 0 && std::strcmp(argv[1], "close") != 0))) {
        std::fprintf(stderr, "usage: e2e_window area|close FOLDER, e2e_window command FOLDER ID\n");
        return 2;
    }
    HWND hwnd = e2e_wait_main_window(0, TEST_HANG_MS, argv[2]);
    if (!hwnd) {
        std::fprintf(stderr, "no Vantrel window\n");
        return 1;
    }
    if (command) {
        PostMessageA(hwnd, WM_COMMAND, (WPARAM)std::atoi(argv[3]), 0);
        return 0;
    }
    if (std::strcmp(argv[1], "close") == 0) {
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
        return 0;
    }
    RECT a = e2e_picture_area(hwnd);
    std::printf("%ld %ld %ld %ld\n", a.left, a.top, a.right, a.bottom);
    return 0;
}
