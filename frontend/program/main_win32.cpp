// Program entry: prepares the process, reads the settings, keeps to one copy per
// program file, creates the data folders, the main window and its devices, applies
// the command line, runs the message loop and takes everything down in order.
#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "base/command_ids.h"
#include "base/whole_files.h"
#include "startup/boot_rom_setup.h"
#include "browser/browser_system.h"
#include "browser/game_list.h"
#include "browser/play_history.h"
#include "startup/command_line.h"
#include "startup/crash_report.h"
#include "sound/audio_output.h"
#include "sound/audio_win32.h"
#include "base/environment_log.h"
#include "devices/input_combos.h"
#include "devices/devices_setup_win32.h"
#include "devices/devices_link.h"
#include "ops/movie_ops.h"
#include "devices/input_frame.h"
#include "devices/hotkey_windows_win32.h"
#include "devices/pad_hotkeys.h"
#include "controls_profiles.h"
#include "commands/hotkey_menus.h"
#include "devices/input_win32.h"
#include "devices/key_names.h"
#include "base/file_layer.h"
#include "startup/game_options.h"
#include "base/log.h"
#include "core/core.h"
#include "main_window.h"
#include "base/notify.h"
#include "ops/core_binding_ops.h"
#include "base/paths.h"
#include "settings/settings_file.h"
#include "startup/shell_shutdown.h"
#include "shell/game_session.h"
#include "commands/menus.h"
#include "shell/rewind.h"
#include "shell/runloop.h"
#include "shell/state_slots.h"
#include "browser/browser_win32.h"
#include "drive/drive.h"
#include "netplay/netplay.h"
#include "ui/dialogs_win32.h"
#include "ui/storyware_win32.h"
#include "ui/theme_menus_win32.h"
#include "ui/theme_win32.h"
#include "ui/translation_win32.h"
#include "video/video_filters.h"
#include "video/video_screenshot.h"
#include "video/video_output.h"
#include "startup/temp_cleanup.h"
#include "toasts_win32.h"

std::vector<std::string> command_line_utf8_args(void);
// A nonzero result makes WinMain return 0 at once, so this copy never gets as far as creating a
// window.
int single_instance_guard(int enabled);

// Counter ticks per second, filled by prepare_process. The starting 1 keeps a division by it
// defined before then.
int64_t perf_frequency = 1;
int folder_not_writable;

// GetDpiForSystem is looked up at run time because older Windows versions do not export it, and a
// static import would stop the program from loading there. The fallback asks the screen's device
// context.
static void read_system_dpi(void)
{
    typedef UINT(WINAPI * GetDpiForSystemFn)(void);
    GetDpiForSystemFn get =
        (GetDpiForSystemFn)(void *)GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForSystem");
    int dpi = 0;
    if (get) dpi = (int)get();
    else {
        HDC dc = GetDC(nullptr);
        dpi = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(nullptr, dc);
    }
    // Also covers a query that gave 0: 0 becomes 96, while 144 stays 144. Code that scales by
    // ui_dpi / 96 therefore never shrinks anything.
    ui_dpi = dpi < 96 ? 96 : dpi;
}

static void prepare_process(void)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    perf_frequency = f.QuadPart;
    // Asks for 1 ms timer resolution, since sleeps and timed waits otherwise round up to the much
    // coarser system tick.
    timeBeginPeriod(1);
    // Opt out of execution-speed and timer-resolution throttling.
    struct {
        // Control mask 5 selects the two policies, bits 1 and 4, and the zero state mask switches
        // both off. A zero control mask would instead leave the choice to Windows.
        ULONG version, control_mask, state_mask;
    } throttle = {1, 5, 0};
    typedef BOOL(WINAPI * SetProcessInformationFn)(HANDLE, int, LPVOID, DWORD);
    SetProcessInformationFn spi =
        (SetProcessInformationFn)(void *)GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetProcessInformation");
    if (spi) spi(GetCurrentProcess(), 4 /* ProcessPowerThrottling */, &throttle, sizeof throttle);
    SetPriorityClass(GetCurrentProcess(), ABOVE_NORMAL_PRIORITY_CLASS);
    char sys[MAX_PATH];
    // On success n is the length without the terminator; when the buffer is too small it is the
    // size needed, which the next test rejects. The 16 bytes held back leave room for the 9
    // characters of "\avrt.dll" and the terminator.
    UINT n = GetSystemDirectoryA(sys, MAX_PATH - 16);
    if (n > 0 && n < MAX_PATH - 16) {
        std::strcat(sys, "\\avrt.dll");
        // Loaded by its full system path, so a file of the same name in the program's folder is
        // not picked up. The module is not freed, and a failed load only skips the scheduling
        // request.
        HMODULE avrt = LoadLibraryA(sys);
        typedef HANDLE(WINAPI * AvSetFn)(LPCSTR, LPDWORD);
        AvSetFn av = avrt ? (AvSetFn)(void *)GetProcAddress(avrt, "AvSetMmThreadCharacteristicsA") : nullptr;
        DWORD task = 0;
        // The registration applies to the calling thread alone. That is the thread of WinMain,
        // which later runs the message loop, so moving this call to another thread would change
        // what gets the priority.
        if (av) av("Games", &task);
    }
    // The bar classes include the status bar control, so this has to run before WinMain creates
    // the status bar.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS |
                                                ICC_STANDARD_CLASSES | ICC_LINK_CLASS};
    InitCommonControlsEx(&icc);
}

// Lets a copy that is being replaced finish before this one reads the settings; WinMain therefore
// calls it ahead of settings_load. The process ids come from the command line, 16 at most.
static void wait_for_previous_copy(const std::vector<const char *> &argv)
{
    uint32_t pids[16];
    int n = command_line_after_pids((int)argv.size(), argv.data(), pids, 16);
    for (int i = 0; i < n; i++) {
        HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pids[i]);
        // Opening fails when the process has already ended, and then there is nothing to wait for.
        if (!p) continue;
        // The result is not looked at: after 8 seconds start-up goes on even if the old process is
        // still running. The waits run one after another, so several ids can add up.
        WaitForSingleObject(p, 8000);
        CloseHandle(p);
    }
}

static const char *const data_folders[] = {
    "ROMs",    "Saves",          "States",     "Screenshots",    "BIOS",
    "Cheats",  "Images\\Covers", "Recordings", "Images\\Bezels", "Images\\Pico-Storyware",
    "Plugins", "Shaders"};
static const char *const console_folders[] = {"MegaDrive", "MasterSystem", "GameGear", "SG1000",
                                              "MegaCD",    "32X",          "Pico"};

// The parents must exist before the console folders, because CreateDirectoryA makes only the last
// level of a path. With three parents and seven consoles the second loop asks for 21 folders; for
// one that already exists the call merely fails, and that result is ignored.
static void create_data_folders(void)
{
    for (const char *name : data_folders) path_create_tree(path_resolve(name));
    for (const char *parent : {"ROMs", "Cheats", "Images\\Covers"})
        for (const char *console : console_folders) {
            char sub[128];
            std::snprintf(sub, sizeof sub, "%s\\%s", parent, console);
            CreateDirectoryA(path_resolve(sub), nullptr);
        }
}

// Reads at most BOOT_ROM_IMAGE_BYTES and lets boot_rom_fill judge the result. A missing file is
// passed on as a null image with a length of 0, and only a short one is logged.
static void load_boot_rom(void)
{
    static uint8_t image[BOOT_ROM_IMAGE_BYTES];
    char path[512];
    std::snprintf(path, sizeof path, "%s", path_resolve("BIOS\\bios_MD.bin"));
    FILE *f = file_open(path, "rb");
    size_t got = 0;
    if (f) {
        got = file_read(image, 1, sizeof image, f);
        file_close(f);
    }
    static uint8_t rom[BOOT_ROM_BUFFER_BYTES];
    uint8_t state = 0;
    // The file is closed by now; f serves only as the sign that it could be opened.
    if (boot_rom_fill(rom, &state, f ? image : nullptr, got) == BOOT_ROM_SHORT)
        log_printf("The boot ROM %s is shorter than 2 KB: not used", path);
    // The buffer is handed over in every case, and the second argument tells the core whether a
    // boot ROM was really loaded. The buffer is static, so it outlives this function.
    core_set_boot_rom(rom, state == BOOT_ROM_LOADED);
}

// Gives the monitor area without the taskbar. The point (0, 0) always lies on the primary monitor,
// which is how a nonzero primary finds it; otherwise the monitor nearest to hwnd counts. On
// failure it returns 0 and leaves out unset, so callers must test the result first.
static int work_area_of(HWND hwnd, RECT *out, int primary)
{
    MONITORINFO mi = {};
    // GetMonitorInfoA fails unless the structure's size is filled in.
    mi.cbSize = sizeof mi;
    HMONITOR m = primary ? MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)
                         : MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
    if (!GetMonitorInfoA(m, &mi)) return 0;
    *out = mi.rcWork;
    return 1;
}

// Turns a picture scale into the outer window size. AdjustWindowRectEx grows the client rectangle
// outwards, making left and top negative, so the size is the difference of the edges and not right
// and bottom themselves.
static void size_for_scale(int scale, int *w, int *h)
{
    int cw = 0, ch = 0;
    video_window_size_for_scale(scale, &cw, &ch);
    RECT r = {0, 0, cw, ch};
    // TRUE adds room for a menu of one line; a menu bar that wraps onto a second line is not
    // accounted for.
    AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, TRUE, 0);
    *w = r.right - r.left;
    *h = r.bottom - r.top;
    if (theme_is_dark() && *w < menu_bar_width()) *w = menu_bar_width();
}

// The flag is a global that game_open takes no parameter for. It is reset right after the call so
// that games opened later from the menus or the browser are not affected.
static void open_game_hook(const char *path, int no_resume)
{
    game_open_no_resume = no_resume;
    game_open(path);
    game_open_no_resume = 0;
}
static void state_file_hook(const char *path) { state_load_file(path, -2); }
static void pause_hook(void)
{
    game_paused = 1;
    menu_refresh_state();
}
// Sent, not posted: the state load is finished when this hook returns, so whatever option is
// applied next already sees its effect.
static void load_slot_hook(void) { SendMessageA(main_window, WM_COMMAND, CMD_LOAD_STATE, 0); }
// Posted, not sent: the options are applied before the message loop starts, so the close waits in
// the queue until the loop runs and start-up is complete.
static void post_close_hook(void) { PostMessageA(main_window, WM_CLOSE, 0, 0); }
static void show_browser_hook(void)
{
    status_bar_set_text("Open a game to start, or drop one on this window");
    RECT r;
    main_window_browser_rect(&r);
    // Placed before it is shown, so the list does not appear at an old position first.
    browser_layout(r.left, r.top, r.right, r.bottom);
    browser_show(1);
}

static void path_too_long_hook(void)
{
    show_message_box(main_window,
                     "That path is too long for the program: a game's path may have at most 511 characters.", "Vantrel",
                     MB_OK | MB_ICONWARNING);
}

// The scale, slot, sound and fullscreen entries point straight into app_settings, so whatever is
// written through them changes the live settings. Actions go through the hooks above.
static void apply_game_options(const CommandLineOptions &o)
{
    GameOptionHost h = {};
    h.fullscreen_on_load = &app_settings.fullscreen_on_load;
    h.audio_enabled = &app_settings.enabled;
    h.scale = &app_settings.scale;
    h.state_slot = &app_settings.state_slot;
    h.game_open = open_game_hook;
    h.game_running = game_is_running;
    h.state_load_file = state_file_hook;
    h.pause = pause_hook;
    h.load_selected_slot = load_slot_hook;
    h.post_close = post_close_hook;
    h.show_browser = show_browser_hook;
    h.path_too_long = path_too_long_hook;
    game_options_apply(&o, &h);
}

// The text goes through "%s" because it may contain percent signs, such as those of a file name,
// which would otherwise be read as format codes.
static void device_log_line(const char *text) { log_printf("%s", text); }
static void device_notify(const char *text) { notify("%s", text); }

// The Windows devices get the main window; the shell adds its own hooks.
static void *main_window_hook(void) { return main_window; }
static void *status_bar_hook(void) { return status_bar; }

static void *create_translated_window(unsigned long ex_style, const char *class_name, const char *title,
                                      unsigned long style, int x, int y, int w, int h, void *owner)
{
    return create_window_tr(ex_style, class_name, title, style, x, y, w, h, (HWND)owner, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
}

// After fullscreen changes: the title bar colours and the toolbar.
static void fullscreen_changed(void)
{
    if (main_window) theme_apply_dwm_colors(main_window);
    toolbar_layout();
}

// The window-side facts the video output reads from video_init on.
static void connect_video_window(void)
{
    // The handles are given as functions, so each call returns the current value. This matters for
    // the status bar, which may be null when its creation failed.
    video_window_host.main_window = main_window_hook;
    video_window_host.status_bar = status_bar_hook;
    video_window_host.toolbar_visible_height = toolbar_visible_height;
    video_window_host.theme_is_dark = theme_is_dark;
    video_window_host.theme_tint_color = theme_tint_color;
    video_window_host.log_line = device_log_line;
    video_window_host.own_class_name = register_own_class_name;
    video_window_host.create_window = create_translated_window;
    video_window_host.fullscreen_changed = fullscreen_changed;
}

// The name Windows gives a key's scan code, for the shortcut texts.
static int key_name_hook(int virtual_key, char *out, int size)
{
    // Returns 0 both when there is no code for the key and when Windows has no name for it; in the
    // first case out is left untouched.
    LONG code = key_name_code(virtual_key, MapVirtualKeyA((UINT)virtual_key, MAPVK_VK_TO_VSC));
    return code && GetKeyNameTextA(code, out, size) > 0;
}

// OK in a hotkey window: the edits become settings, saved, with new accelerators.
static void hotkeys_saved(void)
{
    // The order counts: the edits are first copied into the settings, then written to the file.
    // Saving first would write the old shortcuts.
    devices_store_hotkeys();
    settings_save();
    main_window_rebuild_accelerators();
}

// Needs an existing main window, because devices_win32_setup receives the handle itself and not a
// function that fetches it. WinMain calls this before input_start, so input begins with its hooks
// in place.
static void connect_devices(void)
{
    hotkey_host.key_name = key_name_hook;
    hotkey_window_host.saved = hotkeys_saved;
    devices_win32_setup(main_window, device_log_line);
    // The machine's controller slots and the bindings of the settings file.
    devices_fill_machine_host(devices_win32_input_host());
    // During a session the pads of a frame are swapped with the other PC's.
    devices_win32_input_host()->netplay_active = netplay_active;
    devices_win32_input_host()->netplay_exchange_input = netplay_exchange_input;
    // An input movie records or replaces the pads of each frame.
    devices_win32_input_host()->movie_frame_input = movie_machine_input;
    // The Storyware window counts as the program's window; the mouse over it is the pen.
    devices_win32_input_host()->storyware_is_foreground = storyware_is_foreground;
    devices_win32_input_host()->storyware_pen_state = storyware_pen_state;
    devices_apply_app_settings();
    InputDeviceHost *d = devices_win32_device_host();
    // There may be no device host; its three hooks are then left out and the rest of the setup
    // still counts.
    if (d) {
        d->notify = device_notify;
        d->pad_reconnect_resume = pad_reconnect_resume;
        d->timing_log_start = runloop_timing_log_start;
    }
}

static void fail_box(HWND owner, const char *text) { show_message_box(owner, text, "Vantrel", MB_OK | MB_ICONERROR); }

static int game_on_drive_hook(void) { return file_is_drive_path(game_path()); }
// The count wraps to 0 after about 49.7 days, so intervals should be taken by unsigned subtraction
// and not by comparing two times.
static unsigned long tick_ms_hook(void) { return GetTickCount(); }
// The caller counts in seconds and the display in milliseconds: 3 becomes 3000.
static void osd_message_hook(const char *text, int seconds) { osd_show_message(text, seconds * 1000); }
static void warning_box_hook(const char *text)
{
    show_message_box(main_window, text, "Vantrel", MB_OK | MB_ICONEXCLAMATION);
}

// The Sega Pico check's answers reach the main window's thread as WM_APP+43.
static int post_pico_result(void *job) { return main_window && PostMessageA(main_window, WM_APP + 43, 0, (LPARAM)job); }

// Hands the notification, path and settings layers the services of the other modules.
static void connect_shell_hooks(void)
{
    notify_host.osd_show_message = osd_message_hook;
    notify_host.status_bar_text = status_bar_show_part0;
    notify_host.status_bar_side = status_bar_show_side;
    notify_host.status_bar_progress = status_bar_show_progress;
    notify_host.translate = tr;
    notify_host.game_running = game_is_running;
    notify_host.tick_ms = tick_ms_hook;
    notify_host.warning_box = warning_box_hook;
    path_host.game_path = game_path;
    path_host.game_stem = game_stem;
    path_host.console_folder = game_console_folder;
    settings_host.hotkey_name = hotkey_name;
    settings_host.hotkey_default_key = hotkey_default_key;
    settings_host.hotkey_ini_key = hotkey_ini_key;
    settings_host.pad_hotkey_default_button = pad_hotkey_default_button;
    settings_host.pad_hotkey_ini_key = pad_hotkey_ini_key;
    browser_system.post_pico_result = post_pico_result;
    // UpdateWindow paints a pending update at once, without waiting for the message loop to get
    // round to it.
    game_list_view_host.repaint_status_bar = [] {
        if (status_bar) UpdateWindow(status_bar);
    };
}
static int delete_tree_hook(const char *f) { return path_delete_tree(f); }
static void disc_close_hook(void) { core_binding_ops.disc_image_close(); }
// Fits settings_wait_writer to the signature the shutdown table expects: the argument is ignored
// and the result is always 1.
static int settings_wait_hook(int)
{
    settings_wait_writer();
    return 1;
}
static int screenshot_wait_hook(int) { return screenshot_wait_pending(); }

// The steps depend on each other. Hooks come before the settings that use them, the settings
// before the language and the instance check, the main window before video and devices, and the
// command line's game last, when everything it needs is running.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    program_instance = instance;
    connect_shell_hooks();
    read_system_dpi();
    prepare_process();

    std::vector<std::string> args = command_line_utf8_args();
    std::vector<const char *> argv;
    // The pointers refer to the strings inside args, so args must not be changed or destroyed
    // while argv is in use. The list has no closing null entry; its size is passed along instead.
    for (auto &a : args) argv.push_back(a.c_str());
    wait_for_previous_copy(argv);

    settings_set_command_line((int)argv.size(), argv.data());
    settings_load();
    {
        // Settings writes that a killed copy of the program left behind.
        char folder[600];
        // Works on a copy because the path is cut at its last backslash: "D:\Games\a.ini" becomes
        // "D:\Games". A path without a backslash skips the clean-up.
        std::snprintf(folder, sizeof folder, "%s", settings_ini_path());
        char *slash = std::strrchr(folder, '\\');
        if (slash) {
            *slash = 0;
            temporary_files_remove_stale(folder);
        }
    }
    load_language(app_settings.language);

    // Placed before the clean-up of unpack folders and the device setup, so a second copy leaves
    // without touching what the first one is using.
    if (single_instance_guard(app_settings.single_instance)) return 0;

    path_resolve("Logs");  // chooses the base folder
    // Must follow the path_resolve call, which settles base_folder. The answer is kept until the
    // main window is visible and can own the warning.
    folder_not_writable = !platform_write_test(base_folder);
    crash_report_install();
    log_printf("Vantrel started (%s)", "64-bit");
    if (base_is_local_app_data)
        log_printf("The program's folder cannot be written to: settings, saves and the rest are kept in %s",
                   base_folder);
    audio_win32_install();  // the sound devices, for the environment lines
    log_environment();
    history_load();
    netplay_init(&netplay_shell_host);
    soundchips_set_ym2612_die(app_settings.nuked_ym2612);
    // A start is always windowed, whatever the settings file held. The command line works on the
    // separate fullscreen_on_load setting.
    app_settings.fullscreen = 0;
    unpack_folders_remove_stale();
    create_data_folders();

    // Comes before size_for_scale, which asks whether the theme is dark.
    theme_init();
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = main_window_proc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
    wc.hIconSm = wc.hIcon;
    if (!wc.hIcon) wc.hIcon = wc.hIconSm = LoadIconA(nullptr, (LPCSTR)IDI_APPLICATION);
    wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = "VantrelWindow";
    if (!RegisterClassExA(&wc)) {
        fail_box(nullptr, "The main window could not be created.");
        return 1;
    }
    register_own_class_name("VantrelWindow");

    main_menu = LoadMenuA(instance, MAKEINTRESOURCEA(2));
    fill_language_menu(main_menu, app_settings.language);
    tr_translate_menu(main_menu);
    tr_menu_test_dump(main_menu);

    int win_w, win_h;
    size_for_scale(app_settings.scale, &win_w, &win_h);
    theme_set_main_menu(main_menu);
    if (theme_menus_owner_drawn()) theme_menu_prepare(main_menu);
    theme_menu_icons_refresh(main_menu);
    hotkey_refresh_menus();

    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, defaulted = 1;
    // Rules out positions that are no real place on the desktop, such as CW_USEDEFAULT, a huge
    // negative number, or the -32000 at which Windows parks a minimised window.
    if (app_settings.x >= -31999 && app_settings.y >= -31999) {
        RECT r = {app_settings.x, app_settings.y, app_settings.x + win_w, app_settings.y + win_h};
        // Gives null when the rectangle touches no monitor, for example after a second screen was
        // unplugged. The saved position is then dropped and the window is centred further down.
        if (MonitorFromRect(&r, MONITOR_DEFAULTTONULL)) {
            x = app_settings.x;
            y = app_settings.y;
            defaulted = 0;
        }
    }
    // main_window_proc already receives messages during this call, before the handle is assigned
    // here.
    main_window = (HWND)create_window_tr(0, "VantrelWindow", "Vantrel", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x, y,
                                         win_w, win_h, nullptr, main_menu, instance, nullptr);
    if (!main_window) {
        fail_box(nullptr, "The main window could not be created.");
        return 1;
    }

    DWORD sb_ex = WS_EX_COMPOSITED | (tr_layout_rtl ? WS_EX_LAYOUTRTL | WS_EX_RTLREADING : 0);
    // Created with no size, since a status bar control works out its own place from its parent.
    // Failure is not fatal, which is why other code tests status_bar for null.
    status_bar = CreateWindowExA(sb_ex, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                                 main_window, nullptr, instance, nullptr);
    if (status_bar) {
        SendMessageA(status_bar, WM_SETFONT, (WPARAM)ui_font(), TRUE);
        if (app_settings.hide_statusbar) ShowWindow(status_bar, SW_HIDE);
    }
    browser_create(main_window);
    DragAcceptFiles(main_window, TRUE);
    status_bar_layout();

    if (!app_settings.maximized) {
        main_window_size_for_scale();
        // The saved size replaces the one from the scale only if both values exceed 100; a stored
        // 1000 by 80 leaves the scaled size in place.
        if (app_settings.w > 100 && app_settings.h > 100)
            SetWindowPos(main_window, nullptr, 0, 0, app_settings.w, app_settings.h,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Applies only when the settings file named no scale. Each pass measures the real window
    // again: if it is wider or taller than the work area, scale 4 becomes 3, and so on. The loop
    // stops at 1 even if the window still does not fit.
    if (!settings_scale_in_file) {
        RECT wa, wr;
        while (app_settings.scale > 1 && work_area_of(main_window, &wa, 0) && GetWindowRect(main_window, &wr) &&
               (wr.right - wr.left > wa.right - wa.left || wr.bottom - wr.top > wa.bottom - wa.top)) {
            app_settings.scale--;
            size_for_scale(app_settings.scale, &win_w, &win_h);
            SetWindowPos(main_window, nullptr, 0, 0, win_w, win_h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (defaulted && !app_settings.maximized) {
        RECT wa, wr;
        if (work_area_of(main_window, &wa, 1) && GetWindowRect(main_window, &wr)) {
            int w = wr.right - wr.left, h = wr.bottom - wr.top;
            // Runs after the resizing above, so the final size is centred. In a 1920 by 1040 area
            // at (0, 0), a 1000 by 800 window goes to (460, 120). A window larger than the area
            // gives a negative offset, and the two tests below then keep its top left corner
            // visible.
            int nx = wa.left + (wa.right - wa.left - w) / 2, ny = wa.top + (wa.bottom - wa.top - h) / 2;
            if (nx < wa.left) nx = wa.left;
            if (ny < wa.top) ny = wa.top;
            SetWindowPos(main_window, nullptr, nx, ny, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    theme_apply_window(main_window);
    high_contrast_follow();

    connect_video_window();
    if (!video_init()) {
        fail_box(main_window, "The video buffer could not be created.");
        return 1;
    }
    renderer_show_surface(0);  // shown with the first frame of a game
    if (app_settings.render_filter[0]) {
        // The messages below print this copy, so they do not depend on what the setting holds
        // after the selection. A name over 63 characters is cut.
        char name[64];
        std::snprintf(name, sizeof name, "%s", app_settings.render_filter);
        if (!video_select_render_filter_by_name(name)) {
            log_printf(
                "The render filter \"%s\" of the settings file is not in this version (removed or renamed): no filter is used",
                name);
            status_bar_message("The render filter \"%s\" is not in this version: no filter is used", name);
        }
    }

    connect_devices();
    // The shortcut table is in place now: accelerators and menu texts from it.
    main_window_rebuild_accelerators();
    input_start();
    rewind_init();
    rewind_set_size(rewind_size_for_index(app_settings.rewind_size));
    rewind_enable(app_settings.rewind_enabled);
    load_boot_rom();
    if (app_settings.enabled) {
        if (!audio_open(app_settings.sample_rate)) {
            // Start-up goes on without sound, and code that reads the flag from here on sees it as
            // off.
            app_settings.enabled = 0;
            status_bar_message("No audio device available, sound is off");
        }
    }
    audio_set_volume(app_settings.volume);

    menu_build_recent_files();
    menu_build_render_filters();
    menu_refresh_state();
    main_window_update_title();

    ShowWindow(main_window, app_settings.maximized ? SW_SHOWMAXIMIZED : show);
    UpdateWindow(main_window);
    // The z-order is the only thing changed here, so SWP_NOZORDER must stay out of the flags or
    // the topmost setting would have no effect.
    SetWindowPos(main_window, app_settings.always_on_top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    if (folder_not_writable) {
        char text[1024];
        std::snprintf(
            text, sizeof text,
            "The program cannot write to its own folder or to the Local AppData folder:\n%s\n\nYour settings, "
            "hotkeys, saves and covers would not be kept. Move the program to a folder you can write to, such "
            "as Documents or the Desktop (not Program Files), and start it from there.",
            base_folder);
        show_message_box(main_window, text, "Folder Not Writable", MB_OK | MB_ICONWARNING);
    }

    if (settings_load_problem()[0]) {
        show_message_box(main_window, settings_load_problem(), "Vantrel", MB_OK | MB_ICONWARNING);
        // Forgotten once shown, so the same problem is not reported again.
        settings_load_problem_forget();
    }
    char crashed[700];
    if (crash_report_next_start_notice(path_resolve("Logs"), crashed, sizeof crashed))
        show_message_box(main_window, crashed, "Vantrel", MB_OK | MB_ICONWARNING);

    SendMessageA(main_window, WM_SIZE, 0, 0);
    if (app_settings.large_ui) {
        RECT wr;
        GetWindowRect(main_window, &wr);
        int w = wr.right - wr.left, h = wr.bottom - wr.top;
        // Setting the size a window already has causes no WM_SIZE. Growing it by one pixel and
        // going back forces two real size changes, and with them a new layout, while the final
        // size stays the same.
        SetWindowPos(main_window, nullptr, 0, 0, w + 1, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(main_window, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    command_line_parse(nullptr);
    CommandLineOptions opts = command_line_options;
    // Loaded before the game is opened, so the game starts with these controls. An unknown profile
    // is only logged and start-up continues.
    if (opts.profile[0] && !controls_load_profile(opts.profile))
        log_printf("Controls profile '%s' not found in the Profiles folder", opts.profile);
    if (opts.show_help) show_message_box(main_window, command_line_help_text(), "Vantrel", MB_OK | MB_ICONINFORMATION);
    apply_game_options(opts);

    second_start = GetTickCount();
    birthday_toast_check();
    crash_report_test_fault();
    int code = main_message_loop();

    // Only a table of functions: the order of the assignments means nothing, and shell_shutdown
    // decides when each one runs. It also receives the loop's exit code and returns the code of
    // the process.
    ShutdownHost h = {};
    h.modal_pump_stop = modal_pump_stop;
    h.browser_stop_cover_threads = browser_stop_cover_threads;
    h.input_reset_combos = input_reset_combos;
    h.game_running = game_is_running;
    h.log_session_statistics = log_session_statistics;
    h.game_on_drive = game_on_drive_hook;
    h.log_drive_statistics = drive_stats_log;
    h.game_close = game_close;
    h.unpack_folder = game_unpack_folder;
    h.disc_image_close = disc_close_hook;
    h.delete_tree = delete_tree_hook;
    h.unpack_folder_forget = game_unpack_folder_forget;
    h.netplay_shutdown = netplay_shutdown;
    h.settings_save = settings_save;
    h.settings_wait_writer = settings_wait_hook;
    h.audio_close = audio_close;
    h.input_stop = input_stop;
    h.screenshot_wait_pending = screenshot_wait_hook;
    h.video_shutdown = video_shutdown;
    return shell_shutdown(&h, code);
}
