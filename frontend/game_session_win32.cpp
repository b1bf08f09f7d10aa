// The program's bindings of the game session, the frame runner and the run loop:
// the machine core, the sound output, the video output, message boxes and the
// message-queue waits. Set by a start-up object before WinMain runs.
#include <windows.h>
#include <commctrl.h>
#include <dwmapi.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "app_settings.h"
#include "audio_mix.h"
#include "battery_save.h"
#include "cartridge/cart_entry.h"
#include "cartridge/paprium_entry.h"
#include "cartridge/md_cart.h"
#include "config.h"
#include "core/host.h"
#include "core_state.h"
#include "devices/audio_effects.h"
#include "devices/audio_output.h"
#include "devices/input_frame.h"
#include "devices/devices_setup_win32.h"
#include "devices/input_hotplug.h"
#include "frame_loops.h"
#include "frame_runner.h"
#include "game_session.h"
#include "log.h"
#include "machine.h"
#include "main_window.h"
#include "notify.h"
#include "io_chip.h"
#include "rewind.h"
#include "rom_loader.h"
#include "runloop.h"
#include "runloop_cursor.h"
#include "runloop_smooth.h"
#include "settings_file.h"
#include "sound_chips/pico_pcm.h"
#include "sound_chips/sn76489.h"
#include "state_slots.h"
#include "stubs/browser.h"
#include "stubs/game.h"
#include "stubs/netplay.h"
#include "stubs/ui.h"
#include "stubs/video.h"
#include "vdp.h"
#include "cartridge/backup_ram.h"
#include "movie.h"
#include "netplay_hooks.h"
#include <zlib.h>
#include "video/video_geometry.h"

// Connects the game session, frame runner, run loop, video output, saves, rewind and movies to
// Win32 and the machine core by filling their hook tables with small adapter functions. The
// constructor of one static object runs the bind functions, so the tables are filled before the
// program's main code starts. Most adapters read app_settings or the machine's globals when
// called, so a changed setting is seen at the next call; a few frame runner values are plain
// copies, refreshed whenever the running adapter is polled. Code that blocks in a dialog or
// changes the frame rate also zeroes the shared pacing_deadline.
int path_delete_tree(const char *folder);
// Declared early because bind_session stores its address, while the body sits with the session
// statistics it resets.
static void session_start(void);

// ---- Session -----------------------------------------------------------------------

static int path_kind(const char *path)
{
    // Gives 0 for any failed query, not only a missing path, 1 for a file and 2 for a folder.
    // Callers that need a file must compare with 1, since a folder is also nonzero.
    DWORD a = GetFileAttributesA(path);
    if (a == INVALID_FILE_ATTRIBUTES) return 0;
    return a & FILE_ATTRIBUTE_DIRECTORY ? 2 : 1;
}

// The result is 1 only for Yes. A plain OK box therefore gives 0, and its caller has nothing to
// test.
static int box(const char *text, int kind)
{
    unsigned flags = kind == GAME_BOX_YES_NO ? MB_YESNO | MB_ICONWARNING : MB_OK | MB_ICONWARNING;
    // The box blocks for as long as the user leaves it open, so a deadline set before it would be
    // long past on return.
    pacing_deadline = 0;
    return show_message_box(main_window, text, "Vantrel", flags) == IDYES;
}

// The text goes in as an argument, not as the format, so a percent sign in a file name is shown as
// it is. log_line and notify_text do the same.
static void status_text(const char *text) { status_bar_set_text("%s", text); }
static void delete_file(const char *path) { DeleteFileA(path); }
static int write_file(const char *path, const void *data, int size) { return file_write_atomic(path, data, (size_t)size); }
static void delete_tree(const char *folder) { path_delete_tree(folder); }
// The high bit of the key state means held and makes the SHORT negative. GetKeyState follows the
// messages this thread has taken from its queue, unlike the GetAsyncKeyState calls in window_jobs.
static int shift_held(void) { return GetKeyState(VK_SHIFT) < 0; }
static int ctrl_held(void) { return GetKeyState(VK_CONTROL) < 0; }
static void log_line(const char *text) { log_printf("%s", text); }
static void notify_text(const char *text) { notify("%s", text); }
// Wraps to 0 after about 49.7 days, so callers should compare differences and not the raw values.
static uint32_t tick_ms(void) { return GetTickCount(); }

// Game files by extension: the consoles the core plays.
static const char *system_of(const char *path)
{
    static const struct {
        const char *ext, *name;
    } types[] = {{".md", "Mega Drive"}, {".gen", "Mega Drive"}, {".bin", "Mega Drive"}, {".smd", "Mega Drive"},
                 {".sms", "Master System"}, {".gg", "Game Gear"}, {".sg", "SG-1000"}, {".sc", "SG-1000"},
                 {".32x", "32X"}, {".cue", "Mega CD"}, {".chd", "Mega CD"}, {".iso", "Mega CD"}, {".zip", "Archive"},
                 {".7z", "Archive"}};
    // Only the part from the last dot counts, compared without case: "game.MD" gives Mega Drive
    // and "game.tar.7z" gives Archive. With a dot only in a folder name, as in "a.b\game", the
    // tail is ".b\game" and matches nothing.
    const char *dot = std::strrchr(path, '.');
    if (!dot) return nullptr;
    for (auto &t : types)
        if (!lstrcmpiA(dot, t.ext)) return t.name;
    return nullptr;
}

static void battery_save(int notice) { battery_ram_save(notice); }
static void menus_refresh(void)
{
    main_window_update_title();
    menu_refresh_state();
}
static int resume_point_path(char *out, int size)
{
    // The path is written to out in either case; the result tells whether a file is there now. An
    // empty path counts as no resume point.
    state_slot_path(STATE_SLOT_RESUME, out, size);
    return out[0] && path_kind(out) == 1;
}
// TaskDialogIndirect is exported only by version 6 of the common controls, so it is called through
// a pointer looked up at run time instead of a fixed import.
typedef HRESULT(WINAPI *TaskDialogIndirectFn)(const TASKDIALOGCONFIG *, int *, int *, BOOL *);

// The resume question: a task dialog with "Do not ask again", else a Yes/No box. A
// failed dialog counts as Start Fresh.
static int ask_resume(int *never)
{
    *never = 0;
    // Cleared for the same reason as in box: the time spent on the question must not count as
    // lateness.
    pacing_deadline = 0;
    // Finds the library only if it is already loaded and takes no reference, so there is nothing
    // to free. Without it, or without the export, the plain box below asks and *never stays 0.
    HMODULE cc = GetModuleHandleA("comctl32.dll");
    TaskDialogIndirectFn td = cc ? (TaskDialogIndirectFn)(void *)GetProcAddress(cc, "TaskDialogIndirect") : nullptr;
    if (!td)
        return show_message_box(main_window, "Resume where you left off?", "Vantrel", MB_YESNO | MB_ICONINFORMATION) ==
               IDYES;
    // The custom buttons reuse IDYES and IDNO, so both forms of the question are judged by the
    // same comparison.
    static const TASKDIALOG_BUTTON buttons[] = {{IDYES, L"Resume"}, {IDNO, L"Start Fresh"}};
    TASKDIALOGCONFIG c = {};
    c.cbSize = sizeof c;
    c.hwndParent = main_window;
    c.pszWindowTitle = L"Vantrel";
    c.pszMainIcon = TD_INFORMATION_ICON;
    c.pszMainInstruction = L"Resume where you left off?";
    c.cButtons = 2;
    c.pButtons = buttons;
    c.nDefaultButton = IDYES;
    c.pszVerificationText = L"Do not ask again";
    int button = IDNO;
    BOOL ticked = FALSE;
    // Returning before *never is written means a failed dialog cannot switch the question off for
    // later launches.
    if (FAILED(td(&c, &button, nullptr, &ticked))) return 0;
    *never = ticked != FALSE;
    // The tick is reported whichever button was pressed, so the caller can remember Start Fresh as
    // well as Resume.
    return button == IDYES;
}
static int auto_resume(void) { return app_settings.autosave; }
static int resume_on_launch(void) { return app_settings.resume_choice; }
static void set_resume_on_launch(int v) { app_settings.resume_choice = v; }
static int skip_intro(void) { return app_settings.skip_intro_choice; }
static void set_intro(int frames) { runloop_intro_skip_frames = frames; }
static int log_on(void) { return app_settings.log; }
static void recent_changed(void) { menu_build_recent_files(); }
static void release_inputs(void) { input_clear_speed_toggles(); }
static void flush(void) { audio_flush(); }
static const char *bios_folder(void) { return path_resolve("BIOS"); }
// A folder of that name does not count, as path_kind gives 2 for it.
static int bios_exists(const char *name) { return path_kind(path_resolve(name)) == 1; }
static double frame_rate(void) { return runloop_frame_rate(); }
static int queued_for_log(void) { return audio_queued_buffers(); }

int output_sample_rate(void)
{
    // A nonzero rate forced by the game wins over the setting. Opening, reopening and the add-on
    // sound set-up all ask here, so they agree on one rate.
    if (game_forced_sample_rate) return game_forced_sample_rate;
    return app_settings.sample_rate;
}

void audio_output_reconfigure(void)
{
    // With sound switched off the device is closed, and neither the volume nor the add-on chips
    // are touched.
    if (!app_settings.enabled) {
        audio_close();
        return;
    }
    int rate = output_sample_rate();
    // The device is reopened only when the rate differs. A device at 44100 with 48000 wanted is
    // closed and opened again; one already at 48000 keeps playing.
    if (audio_sample_rate() != rate) {
        audio_close();
        if (!audio_open(rate)) {
            // Clearing the setting makes sound_enabled report 0 from now on, and the next call
            // here takes the closing path instead of trying the device again.
            app_settings.enabled = 0;
            status_bar_message("No audio device available, sound is off");
            return;
        }
    }
    // Reached with an unchanged device too, so a new volume setting also takes effect through this
    // function.
    audio_set_volume(app_settings.volume);
    // The add-on sound is set up for the output rate, which has meaning only while a game is
    // loaded.
    if (game_running) addon_audio_init(rate, 0);
}

// ES_CONTINUOUS alone drops the display and system requirements that keep_awake set, so the normal
// idle timers apply again.
static void keep_awake_release(void) { SetThreadExecutionState(ES_CONTINUOUS); }
static void undo_forget(void)
{
    state_undo_save_forget();
    state_undo_load_forget();
}
static void show_browser(int show)
{
    // Layout comes before showing, so the browser appears at its place for the current window
    // size.
    if (show) {
        RECT r;
        main_window_browser_rect(&r);
        browser_layout(r.left, r.top, r.right, r.bottom);
    }
    browser_show(show);
    // When the browser comes up the whole client area is erased and redrawn, so nothing of the
    // earlier picture stays around it.
    if (show && main_window) InvalidateRect(main_window, nullptr, TRUE);
}

// A closing game ends fast forward and hides an open pause menu.
static void session_end(void)
{
    runloop_session_end();
    pause_menu_close();
}

static void bind_session(void)
{
    // The core's own bindings go in first. Should both set the same hook, the assignment below is
    // the one that stays.
    game_session_bind_core();
    GameSessionHooks &h = game_session_hooks;
    h.audio_queued = queued_for_log;
    h.path_kind = path_kind;
    h.message_box = box;
    h.status_text = status_text;
    h.delete_file = delete_file;
    h.write_file = write_file;
    h.delete_tree = delete_tree;
    h.shift_held = shift_held;
    h.ctrl_held = ctrl_held;
    h.system_name_of_file = system_of;
    h.battery_load = battery_ram_load;
    h.battery_save = battery_save;
    h.rewind_reset = rewind_reset_for_game;
    h.audio_flush = flush;
    h.audio_output_reconfigure = audio_output_reconfigure;
    h.keep_awake_release = keep_awake_release;
    h.undo_forget = undo_forget;
    h.browser_show = show_browser;
    h.border_apply = sms_border_apply;
    h.video_clear_frame = video_clear_frame;
    h.recent_files_push = recent_files_push;
    h.recent_files_changed = recent_changed;
    h.settings_save = settings_save;
    h.menus_refresh = menus_refresh;
    h.notify = notify_text;
    h.log_line = log_line;
    h.netplay_active = netplay_active;
    h.release_held_inputs = release_inputs;
    h.runloop_session_start = session_start;
    h.runloop_session_end = session_end;
    h.runloop_reset_deadline = runloop_reset_deadline;
    h.log_session_statistics = log_session_statistics;
    h.resume_point_path = resume_point_path;
    h.state_slot_save = state_slot_save;
    h.state_slot_load = state_slot_load;
    h.state_slot_delete = state_slot_delete;
    h.ask_resume = ask_resume;
    h.auto_resume = auto_resume;
    h.resume_on_launch = resume_on_launch;
    h.set_resume_on_launch = set_resume_on_launch;
    h.skip_intro_choice = skip_intro;
    h.log_enabled = log_on;
    h.set_intro_skip_frames = set_intro;
    h.frame_rate = frame_rate;
    h.bios_exists = bios_exists;
    h.bios_folder = bios_folder;
    h.tick_ms = tick_ms;
    game_recent_files = app_settings.recent_files;
    game_recent_count = SETTINGS_RECENT_FILES;
}

// ---- Frame runner ---------------------------------------------------------------------

static int sound_enabled(void) { return app_settings.enabled; }
static int buffered(void) { return app_settings.buffered_frames; }
// GetActiveWindow gives null when none of this thread's windows is active. One of the thread's own
// dialogs is still an active window, so opening it does not mute the game.
static int mute_inactive(void) { return app_settings.mute_unfocused && GetActiveWindow() == nullptr; }
// The unnamed pointer is the sink's context. Both sink functions ignore it, which is why
// bind_frame_runner passes nullptr.
static int queued(void *) { return audio_queued_buffers(); }
static void write_sound(void *, const int16_t *s, int frames) { audio_write(s, frames); }
static void push_rewind(const int16_t *s, int frames) { rewind_push(s, frames); }
// Seconds from an arbitrary start, so only differences mean anything. A counter of 25,000,000 at a
// frequency of 10,000,000 per second gives 2.5.
static double now_seconds(void)
{
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return (double)c.QuadPart / (double)f.QuadPart;
}
static int speed(void) { return game_speed; }
static int cpu_speed(void) { return app_settings.cpu_speed; }
static void present(void)
{
    // The vsync permission is brought up to date before the frame goes out, so it already holds
    // for this frame. rewind_present keeps the same order.
    runloop_update_vsync_allowed();
    video_present_frame();
}

static void bind_frame_runner(void)
{
    frame_runner_bind_core();
    FrameRunnerHooks &h = frame_runner_hooks;
    h.video_clear_frame = video_clear_frame;
    h.present = present;
    h.sound_enabled = sound_enabled;
    h.buffered_frames = buffered;
    h.mute_inactive = mute_inactive;
    h.sink = FrameAudioSink{queued, write_sound, nullptr};
    h.rewind_push = push_rewind;
    h.frame_done = game_session_frame_done;
    h.log_line = log_line;
    h.now = now_seconds;
    h.netplay_active = netplay_active;
    h.game_speed = speed;
    h.cpu_speed_setting = cpu_speed;
}

// The settings the frame runner holds as plain values, taken at every tick.
static void frame_runner_settings(void)
{
    FrameRunnerHooks &h = frame_runner_hooks;
    h.run_ahead = app_settings.run_ahead;
    h.mute_fm = app_settings.mute_fm;
    h.mute_psg = app_settings.mute_psg;
    h.mute_cdda = app_settings.mute_cdda;
    h.frame_cap = app_settings.frame_cap;
}

// ---- Run loop ----------------------------------------------------------------------------

static void wait_input(double seconds, int)
{
    // Rounds to the nearest millisecond: 0.0042 s gives 4, while 0.0003 s gives 0 and is raised to
    // 1 below. A timeout of 0 would return at once and turn the wait into a busy loop.
    DWORD ms = (DWORD)(seconds * 1000 + 0.5);
    if (ms < 1) ms = 1;
    // With no handles given, only the timeout or a new message ends the wait, so input is handled
    // without sitting out the full time.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
}
static int running(void)
{
    // Polling this hook is what refreshes the frame runner's plain values. The same function is
    // bound to the video, state, battery and movie tables, so they are copied at those polls too;
    // repeating the copy changes nothing more.
    frame_runner_settings();
    return game_running;
}
static int paused(void) { return game_paused; }
static void set_paused(int p) { game_paused = p; }
static int menu_loop(void) { return modal_loop_active; }
static int nested(void) { return nested_ticks > 0; }
static int device_lost(void) { return audio_device_lost(); }
static int queued_blocks(void) { return audio_queued_buffers(); }
static int reopen(void)
{
    // The old device is closed before the new one is tried, so a failure leaves no device open.
    // Unlike audio_output_reconfigure this leaves the sound setting on, and the caller learns of
    // the failure from the 0.
    audio_close();
    if (!audio_open(output_sample_rate())) return 0;
    // The volume is given again after every open, as in audio_output_reconfigure.
    audio_set_volume(app_settings.volume);
    return 1;
}
static uint16_t pad1(void) { return input_state.pad[0]; }
static void battery_housekeeping(void)
{
    // Writes only when the save memory changed. While saving is suspended the change test is not
    // even made.
    if (!battery_saving_suspended() && battery_ram_changed()) battery_ram_save(0);
}
// With ES_CONTINUOUS the requirement stays in force after the call, until keep_awake_release takes
// it back.
static void keep_awake(void) { SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED); }
static int alt_timing(void) { return app_settings.alt_timing; }
static int ff_index(void) { return app_settings.fast_forward_index; }
static int frameskip(void) { return app_settings.frameskip; }
static int keep_awake_on(void) { return app_settings.keep_awake; }
static int rewind_on(void) { return app_settings.rewind_enabled; }
static int rewind_speed(void) { return app_settings.rewind_speed; }
static void fps_show(int fps) { osd_set_fps(fps); }
static int ff_held(void) { return input_fast_forward_latched(); }
static int rewind_held(void) { return input_rewind_latched(); }

static void status_part(int part, const char *text)
{
    // The bar may not exist yet or any more. SendMessage returns only after the control has
    // handled the text, so the caller may reuse its buffer at once.
    if (status_bar) SendMessageA(status_bar, SB_SETTEXTA, (WPARAM)part, (LPARAM)text);
}
static void flush_and_refresh(void)
{
    audio_flush();
    menu_refresh_state();
    status_bar_refresh();
}
static int pad_pause_on(void) { return app_settings.pause_on_pad_disconnect; }

static int backup_setting(void) { return app_settings.state_backup; }
static int backup_blocked(void) { return battery_saving_suspended(); }
// Returns 1 when the backup was written, 0 when the file write failed and -1 when there was no
// state to write, for lack of memory or because the save gave nothing.
static int backup_write(void)
{
    uint8_t *buffer = new (std::nothrow) uint8_t[STATE_BUFFER_BYTES];
    if (!buffer) return -1;
    int size = state_to_buffer(buffer);
    // The state is made before any file is touched, so a failed save leaves the existing backups
    // as they were.
    if (size <= 0) {
        delete[] buffer;
        return -1;
    }
    char paths[3][1024];
    for (int i = 0; i < 3; i++) {
        char ext[8];
        // Index 0 gives ".bk1", the newest backup, and index 2 gives ".bk3", the oldest.
        std::snprintf(ext, sizeof ext, ".bk%d", i + 1);
        save_path("States", ext, 0, paths[i], sizeof paths[i]);
    }
    // The older move must come first: 2 goes to 3, then 1 to 2. The other way round, the newest
    // would overwrite 2 and then move on to 3, losing both older backups. Early on some of these
    // files do not exist; those moves fail and the result is ignored.
    MoveFileExA(paths[1], paths[2], MOVEFILE_REPLACE_EXISTING);
    MoveFileExA(paths[0], paths[1], MOVEFILE_REPLACE_EXISTING);
    int ok = file_write_atomic(paths[0], buffer, (size_t)size);
    delete[] buffer;
    return ok ? 1 : 0;
}
static void queued_box(const char *text) { show_message_box(main_window, text, "Vantrel", MB_OK | MB_ICONEXCLAMATION); }

// Pointer jobs of a tick: status message expiry, confinement to the picture and hiding
// over it.
static CursorState cursor;
// Kept between ticks for window_jobs: the state runloop_confine_step keeps for itself, whether
// this program set the clip, and whether it has hidden the pointer.
static int cursor_released, cursor_clipped, cursor_hidden_now;

static int pointer_device_present(void)
{
    // One of the eight device slots holding either value is enough.
    for (int i = 0; i < 8; i++)
        if (input_state.dev[i] == 3 || input_state.dev[i] == 4) return 1;
    return 0;
}

static void picture_screen_rect(RECT *r)
{
    // Starts as all zeros. If no picture rectangle is filled in, both corners map to the same
    // screen point, the result is empty and window_jobs reports it through rect_empty.
    VideoRect v = {};
    int w = 0, h = 0;
    video_picture_rect(&v, &w, &h);
    POINT a = {v.left, v.top}, b = {v.right, v.bottom};
    ClientToScreen(main_window, &a);
    ClientToScreen(main_window, &b);
    *r = RECT{a.x, a.y, b.x, b.y};
}

static int over_picture(POINT pt)
{
    // In full screen the pointer counts as over the picture wherever it is, even with no game
    // running.
    if (app_settings.fullscreen) return 1;
    if (!game_running || GetForegroundWindow() != main_window) return 0;
    RECT client;
    GetClientRect(main_window, &client);
    POINT c = pt;
    ScreenToClient(main_window, &c);
    if (!PtInRect(&client, c)) return 0;
    // The client rectangle alone is not enough, as another window may lie over it. The topmost
    // window at the point has to be the main window or a video surface.
    HWND under = WindowFromPoint(pt);
    if (under == main_window) return 1;
    char cls[32] = "";
    GetClassNameA(under, cls, sizeof cls);
    // A surface window covers the client area and is then what the hit test returns, so it is
    // recognised by its class name.
    return !lstrcmpA(cls, "VTRLD3D11Surface") || !lstrcmpA(cls, "VTRLD3D12Surface");
}

static void window_jobs(void)
{
    if (!main_window) return;
    DWORD now = GetTickCount();
    // The signed difference keeps working when the tick count wraps. With the end at 0xFFFFFFF0
    // and now at 0x10 the difference is 32, so the message has expired; at 0xFFFFFF00 it is -240
    // and the message stays. An end of 0 means none is pending.
    if (status_message_until && (long)(now - status_message_until) >= 0) {
        status_message_until = 0;
        status_bar_refresh();
    }
    POINT pt = {};
    GetCursorPos(&pt);
    RECT pr;
    picture_screen_rect(&pr);
    HWND fg = GetForegroundWindow();
    DWORD fg_pid = 0;
    if (fg) GetWindowThreadProcessId(fg, &fg_pid);
    ConfineInput in = {};
    in.setting = app_settings.confine_mouse;
    in.running = game_running;
    in.paused = game_paused;
    in.foreground = fg == main_window;
    // Kept apart from foreground: with one of this program's own dialogs in front, both flags are
    // 0. No foreground window at all does not count as another process.
    in.other_process = fg && fg_pid != GetCurrentProcessId();
    // GetAsyncKeyState reads the key as it is now, so the press is seen even when its message goes
    // to another window.
    in.windows_key = GetAsyncKeyState(VK_LWIN) < 0 || GetAsyncKeyState(VK_RWIN) < 0;
    // Either button counts, so a mouse with swapped buttons behaves the same.
    in.button_in_picture = (GetAsyncKeyState(VK_LBUTTON) < 0 || GetAsyncKeyState(VK_RBUTTON) < 0) && PtInRect(&pr, pt);
    in.minimised = IsIconic(main_window);
    in.pointer_device = pointer_device_present();
    in.rect_empty = IsRectEmpty(&pr);
    if (runloop_confine_step(&cursor_released, &in)) {
        // Set again on every tick while confinement holds, because the picture can move or change
        // size and Windows drops the clip when the foreground window changes.
        ClipCursor(&pr);
        cursor_clipped = 1;
    } else if (cursor_clipped) {
        // Released only if this program set it, so a clip made by another program is left alone.
        ClipCursor(nullptr);
        cursor_clipped = 0;
    }
    // The last argument is true only for a running game on the model is_pico tests for.
    int delay = runloop_cursor_delay_ms(app_settings.cursor_idle, game_running && console_model == 0x82);
    int hide = runloop_cursor_step(&cursor, over_picture(pt), modal_loop_active, delay, pt.x, pt.y, now);
    if (hide && !cursor_hidden_now) {
        // ShowCursor moves a counter, and the pointer is hidden only below zero. From 1 the calls
        // return 0 and then -1, where the loop ends. cursor_hidden_now keeps this from running on
        // every tick, which would push the counter ever lower.
        while (ShowCursor(FALSE) >= 0) {}
        cursor_hidden_now = 1;
    } else if (!hide && cursor_hidden_now) {
        // The reverse: from -1 a single call returns 0 and the pointer is visible again.
        while (ShowCursor(TRUE) < 0) {}
        cursor_hidden_now = 0;
    }
}

// ---- Smooth Motion -----------------------------------------------------------------------

// The refresh rate of the display configuration path whose source is the monitor.
static double config_refresh_rate(const char *device)
{
    // The rate is a fraction, so 60000/1001 comes out as about 59.94 where a display mode would
    // give a whole number. A result of 0 means unknown, as it does for composition_rate.
    UINT32 paths = 0, modes = 0;
    // The sizes are asked for first to allocate the arrays. If the displays change before the
    // query and the arrays no longer fit, the query fails and the rate stays 0.
    if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &paths, &modes) != ERROR_SUCCESS || !paths) return 0;
    DISPLAYCONFIG_PATH_INFO *path = new (std::nothrow) DISPLAYCONFIG_PATH_INFO[paths];
    DISPLAYCONFIG_MODE_INFO *mode = new (std::nothrow) DISPLAYCONFIG_MODE_INFO[modes ? modes : 1];
    double rate = 0;
    // Either allocation can fail alone, so both are tested. The deletes at the end run on every
    // way out from here, and deleting a null pointer does nothing.
    if (path && mode && QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &paths, path, &modes, mode, nullptr) == ERROR_SUCCESS) {
        // Several paths can share one source when displays are cloned; the first with a usable
        // rate ends the search.
        for (UINT32 i = 0; i < paths && rate == 0; i++) {
            DISPLAYCONFIG_SOURCE_DEVICE_NAME name = {};
            name.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
            name.header.size = sizeof name;
            name.header.adapterId = path[i].sourceInfo.adapterId;
            name.header.id = path[i].sourceInfo.id;
            if (DisplayConfigGetDeviceInfo(&name.header) != ERROR_SUCCESS) continue;
            char narrow[CCHDEVICENAME + 1] = "";
            // The path reports its name as wide text while the monitor name is narrow, so it is
            // converted before the comparison.
            WideCharToMultiByte(CP_ACP, 0, name.viewGdiDeviceName, -1, narrow, sizeof narrow, nullptr, nullptr);
            if (lstrcmpiA(narrow, device) != 0) continue;
            DISPLAYCONFIG_RATIONAL r = path[i].targetInfo.refreshRate;
            if (r.Numerator && r.Denominator) rate = (double)r.Numerator / r.Denominator;
        }
    }
    delete[] path;
    delete[] mode;
    return rate;
}

typedef HRESULT(WINAPI *DwmTimingFn)(HWND, void *);

static double composition_rate(void)
{
    static DwmTimingFn fn;
    // Kept apart from fn so a failed lookup is remembered too and not repeated at each check. The
    // library is never freed, since fn points into it.
    static int looked;
    if (!looked) {
        looked = 1;
        HMODULE dwm = LoadLibraryA("dwmapi.dll");
        if (dwm) fn = (DwmTimingFn)(void *)GetProcAddress(dwm, "DwmGetCompositionTimingInfo");
    }
    if (!fn) return 0;
    DWM_TIMING_INFO t = {};
    t.cbSize = sizeof t;
    // The denominator test guards the division below.
    if (fn(nullptr, &t) != S_OK || !t.rateRefresh.uiDenominator) return 0;
    return (double)t.rateRefresh.uiNumerator / t.rateRefresh.uiDenominator;
}

// Tick of the last check; 0 means there has been none yet.
static uint32_t smooth_tick;
// The line and game last written to the log, kept so the same decision is not logged every second.
static char smooth_text[200], smooth_game[64];

static void smooth_motion_check(void)
{
    if (!game_running || lib32x_active()) return;
    DWORD now = GetTickCount();
    // Limits the work to about once a second. The unsigned subtraction stays right across a wrap
    // of the tick count.
    if (smooth_tick && now - smooth_tick <= 999) return;
    // A tick of exactly 0 is stored as 1, because 0 stands for no check yet.
    smooth_tick = now ? now : 1;
    SmoothInputs in = {};
    in.megacd_or_addon_sound = console_model == 0x84 || core_audio_state.buffers[1] || core_audio_state.buffers[2] ||
                               core_audio_state.buffers[3];
    in.sync_display = app_settings.sync_display;
    in.vsync = app_settings.vsync;
    in.sound_on = app_settings.enabled;
    in.speed_100 = game_speed == 100;
    in.netplay = netplay_active();
    in.recording = frame_runner_hooks.recording();
    // The renderer is asked about variable refresh only when the setting is one of these two
    // values; otherwise the input is 0.
    in.vrr = (app_settings.renderer == 2 || app_settings.renderer == 3) && renderer_vrr_active();
    // The machine's own frame rate. With a clock of 53693175 Hz and 262 lines it is 53693175 /
    // 896040, about 59.92. Before either value is known it is 0, which also avoids dividing by
    // zero.
    in.own_rate = vdp.frame_lines && system_clock_hz ? system_clock_hz / (vdp.frame_lines * 3420.0) : 0;
    MONITORINFOEXA mi = {};
    mi.cbSize = sizeof mi;
    // If the monitor query fails, all three display rates stay 0.
    if (GetMonitorInfoA(MonitorFromWindow(main_window, MONITOR_DEFAULTTONEAREST), &mi)) {
        in.config_rate = config_refresh_rate(mi.szDevice);
        DEVMODEA dm = {};
        dm.dmSize = sizeof dm;
        if (EnumDisplaySettingsA(mi.szDevice, ENUM_CURRENT_SETTINGS, &dm)) in.mode_hz = (int)dm.dmDisplayFrequency;
        in.composition_rate = composition_rate();
    }
    char line[200];
    double chosen = smooth_motion_decide(&in, line, sizeof line);
    // The game name is compared only over the 63 characters smooth_game can hold. A full
    // comparison would find a longer name different every time and log again each second.
    if (std::strcmp(line, smooth_text) != 0 || std::strncmp(current_game_stem, smooth_game, sizeof smooth_game - 1) != 0) {
        std::snprintf(smooth_text, sizeof smooth_text, "%s", line);
        std::snprintf(smooth_game, sizeof smooth_game, "%s", current_game_stem);
        log_printf("Smooth Motion: %s", line);
    }
    // Rates are set again only for a real change. Going from 59.92 to 60 exceeds the 0.0005 limit
    // once; at the next check the difference is gone, so the sound is not set up anew each second.
    double diff = core_audio_state.frame_rate - chosen;
    if (core_audio_state.enabled && (diff > 0.0005 || diff < -0.0005) && console_model != 0x84 &&
        !core_audio_state.buffers[3]) {
        core_audio_set_rates(core_audio_state.sample_rate, chosen);
        // The deadline was worked out with the old frame rate.
        pacing_deadline = 0;
    }
}

static void rewind_present(int stored, int depth, int running_game)
{
    if (app_settings.osd && depth > 0) {
        int rate = (int)(runloop_frame_rate() + 0.5);
        // The bar gets thousandths of the full depth and tenths of a second. With 300 of 600
        // frames stored at 60 per second that is 500 and 50, or 5.0 seconds.
        osd_show_rewind_bar(stored * 1000 / depth, rate > 0 ? stored * 10 / rate : 0);
    }
    runloop_update_vsync_allowed();
    video_present_frame();
    // The picture is shown in any case; only the sound depends on the game running and on the
    // sound setting.
    if (!running_game || !app_settings.enabled) return;
    int frames = 0;
    const int16_t *sound = rewind_frame_sound(&frames);
    // Sound is added only while fewer buffers are queued than the setting asks for, so rewinding
    // does not build up a growing delay.
    if (sound && frames > 0 && audio_queued_buffers() < app_settings.buffered_frames) audio_write(sound, frames);
}

// The output effects as the settings give them, handed over at every tick.
void audio_effects_apply(void)
{
    audio_set_stereo_width(audio_stereo_width_percent(app_settings.stereo_width));
    audio_set_effects(app_settings.bass_boost, app_settings.normalize, app_settings.overdrive);
    audio_set_crossfeed(app_settings.crossfeed);
}

static void bind_runloop(void)
{
    RunLoopHooks &h = runloop_hooks;
    h.now = now_seconds;
    h.tick_ms = tick_ms;
    h.wait = wait_input;
    h.game_running = running;
    h.game_paused = paused;
    h.set_paused = set_paused;
    h.menu_loop_active = menu_loop;
    h.nested = nested;
    h.frame_rate = runloop_frame_rate;
    h.game_speed = speed;
    h.sound_enabled = sound_enabled;
    h.queued_blocks = queued_blocks;
    h.device_lost = device_lost;
    h.reopen_device = reopen;
    h.device_stalled = audio_stalled;
    h.flush_sound = flush;
    // A lambda without captures converts to a plain function pointer, as the hook needs.
    h.status_message = [](const char *text) { status_bar_message("%s", text); };
    h.fast_forward_held = ff_held;
    h.rewind_held = rewind_held;
    h.pad_word = pad1;
    h.netplay_active = netplay_active;
    h.battery_housekeeping = battery_housekeeping;
    h.keep_awake = keep_awake;
    h.rewind_pop = rewind_pop;
    h.rewind_count = rewind_count;
    h.rewind_present = rewind_present;
    h.notify = notify_text;
    // Refreshes the menu state only; the session's hook of the same name also updates the window
    // title.
    h.menus_refresh = menu_refresh_state;
    h.fps_show = fps_show;
    h.log_line = log_line;
    h.buffered_frames = buffered;
    h.alt_timing = alt_timing;
    h.fast_forward_index = ff_index;
    h.frameskip = frameskip;
    h.keep_awake_on = keep_awake_on;
    h.rewind_enabled = rewind_on;
    h.rewind_speed = rewind_speed;
    h.log_enabled = log_on;
    h.status_part = status_part;
    h.vsync_allowed = video_set_vsync_allowed;
    h.flush_and_refresh = flush_and_refresh;
    h.pause_on_pad_disconnect = pad_pause_on;
    h.state_backup_setting = backup_setting;
    h.backup_blocked = backup_blocked;
    h.backup_write = backup_write;
    h.message_box = queued_box;
    h.window_jobs = window_jobs;
    h.smooth_motion_check = smooth_motion_check;
    h.audio_effects_apply = audio_effects_apply;
    h.frame_timing_report = video_frame_timing_report;
    netplay_shell.show_box_next_tick = runloop_show_box_next_tick;
}

// ---- Session statistics ------------------------------------------------------------------

static uint32_t session_start_tick;
static void session_start(void)
{
    // Taken at each start because bind_machine_views runs too early to know the frame memory and
    // leaves this null.
    rewind_machine.picture = frame_bitmap.data;
    InputDeviceHost *d = devices_win32_device_host();
    // The device host may be absent, and then no pad disconnect handler is set.
    if (d) d->pad_disconnect_pause = pad_disconnect_pause;
    // Start of the playing time that log_session_statistics reports.
    session_start_tick = GetTickCount();
    core_frame_count = 0;
    runloop_session_start();
}

void log_session_statistics(void)
{
    // The figures come out as 0 unless a game is running, so the call has to come while
    // game_running is still set.
    unsigned long ms = game_running ? GetTickCount() - session_start_tick : 0;
    unsigned long seconds = ms / 1000;
    unsigned long frames = game_running ? (unsigned long)frames_total : 0;
    // Example: 125000 ms is 125 seconds, printed as 2:05, and 7500 frames then average 60. Under
    // one second the average is given as 0 to avoid dividing by zero.
    log_printf("Played %lu:%02lu: %lu frames (%lu fps on average), slowest frame %d ms, %lu frames over 25 ms, %d "
               "messages shown",
               seconds / 60, seconds % 60, frames, seconds ? frames / seconds : 0,
               game_running ? (int)(slowest_frame_total * 1000) : 0, game_running ? (unsigned long)slow_frames : 0,
               notify_count);
    char timing[300];
    video_frame_timing_report(1, timing, sizeof timing);
    log_printf("Frame timing over the whole game: %s", timing);
}


// ---- What the video output reads of the session ---------------------------------------

static int frames_run(void) { return frames_total > 0; }
// Bit 0 of VDP register 12 selects the 40-cell wide display.
static int wide_mode(void) { return vdp.regs[12] & 1; }
static int interlaced(void) { return vdp.interlaced; }
static int gun(void) { return input_light_gun_present(); }

static void bind_video(void)
{
    video_shell_hooks.game_running = running;
    video_shell_hooks.game_paused = paused;
    video_shell_hooks.lib32x_active = lib32x_active;
    video_shell_hooks.runloop_has_run_frames = frames_run;
    video_shell_hooks.light_gun_present = gun;
    video_shell_hooks.vdp_wide_mode = wide_mode;
    video_shell_hooks.vdp_interlaced = interlaced;
}

// ---- What saves, states, rewind and movies read of the machine -------------------------

static int is_megacd(void) { return console_model == 0x84; }
static int is_pico(void) { return console_model == 0x82; }
static int rom_loaded(void) { return cart_rom_size() > 0; }
static int core_save(uint8_t *buffer) { return core_state_save(buffer); }
static int core_load(const uint8_t *buffer, int size) { return core_state_load(buffer, (uint32_t)size); }
static int pico_save(uint8_t *out) { return pico_pcm_save_state(out); }
// An empty state gives 0 without reaching the chip code.
static int pico_load(const uint8_t *state, int size) { return size > 0 ? pico_pcm_load_state(state, (uint32_t)size) : 0; }
// The slot's picture: the last frame as the video output shows it, sampled to a thumbnail.
static int thumbnail_write(const char *path)
{
    const uint16_t *pixels;
    int pitch, w, h;
    // Without a frame, or with an empty one, no file is written and 0 is returned.
    if (!video_raw_frame(&pixels, &pitch, &w, &h) || w <= 0 || h <= 0) return 0;
    return state_thumbnail_write_picture(path, pixels, pitch, w, h);
}
static unsigned long tick_ul(void) { return GetTickCount(); }
static int yes_no(const char *text)
{
    // No is the default button, so pressing Enter by habit declines. In box the default is Yes.
    return show_message_box(main_window, text, "Vantrel", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}
// Sound still queued and the picture on screen belong to the moment before the load, so both are
// dropped before the menus are refreshed.
static void after_load(void)
{
    audio_flush();
    video_clear_frame();
    menu_refresh_state();
}
// Null tells the battery code that the cartridge has no backup memory switched on.
static uint8_t *cart_ram(void) { return backup_ram.on ? backup_ram.data : nullptr; }
static int snapshot_size(void) { return REWIND_SNAPSHOT_MAIN; }
static int rewind_allowed(void) { return game_running && !netplay_active(); }
static int rewind_save(uint8_t *buffer, int capacity)
{
    // core_state_save is not told the buffer's size, so it may write straight into the caller's
    // memory only if that can hold the largest state.
    if (capacity < (int)CORE_STATE_MAX_SIZE) {
        // The ring's snapshot is smaller than the bound: save into scratch and copy.
        static uint8_t *scratch;
        // Allocated at the first need and kept for the rest of the run, since snapshots are taken
        // again and again. If it fails, 0 is returned and the next call tries again.
        if (!scratch) scratch = new (std::nothrow) uint8_t[CORE_STATE_MAX_SIZE];
        if (!scratch) return 0;
        int n = core_state_save(scratch);
        // A state too large for the snapshot is refused whole, as a cut one could not be loaded.
        if (n <= 0 || n > capacity) return 0;
        std::memcpy(buffer, scratch, (size_t)n);
        return n;
    }
    return core_state_save(buffer);
}
static int rewind_load(const uint8_t *buffer, int size) { return core_state_load(buffer, (uint32_t)size) > 0; }
static void rewind_after(void) { audio_flush(); }
static const char *temp_folder(void)
{
    static char folder[MAX_PATH];
    // Looked up once and then reused. The system's path ends in a backslash and so does the
    // fallback to the current folder, so a file name can be appended directly.
    if (!folder[0] && !GetTempPathA(sizeof folder, folder)) std::strcpy(folder, ".\\");
    return folder;
}

static uint8_t model_now(void) { return console_model; }
static uint8_t region_now(void) { return region_bits; }
static int bios_setting(void) { return core_config.bios; }
static int pal_now(void) { return pal_mode; }
// Falls back to 224 lines while the viewport has no height yet.
static int active_height(void) { return frame_bitmap.viewport.h > 0 ? frame_bitmap.viewport.h : 224; }
static int side_border(void) { return app_settings.sms_show_side_border; }
static int overscan(void) { return core_config.overscan; }
static void audio_reinit(void) { addon_audio_init(output_sample_rate(), 0); }
static void set_left_offset(int offset)
{
    frame_bitmap.viewport.x = offset;
    // Sets the two low bits and keeps any others already pending.
    frame_bitmap.viewport.changed |= 3;
}

static void bind_machine_views(void)
{
    reset_machine.is_32x = lib32x_active;
    reset_machine.is_megacd = is_megacd;
    reset_machine.console_model = model_now;
    reset_machine.bios_setting = bios_setting;
    reset_machine.region_bits = region_now;
    reset_machine.pal_mode = pal_now;
    reset_machine.active_height = active_height;
    reset_machine.show_side_border = side_border;
    reset_machine.overscan = overscan;
    reset_machine.system_init = core_init;
    reset_machine.system_reset = core_reset;
    reset_machine.region_apply_preferred_order = region_apply_preferred_order;
    reset_machine.audio_reinit = audio_reinit;
    reset_machine.set_left_offset = set_left_offset;
    reset_machine.audio_flush = flush;
    reset_machine.video_clear_frame = video_clear_frame;
    reset_machine.rewind_reset = rewind_reset_for_game;
    state_machine.game_running = running;
    state_machine.is_32x = lib32x_active;
    state_machine.is_megacd = is_megacd;
    state_machine.is_pico = is_pico;
    state_machine.rom_loaded = rom_loaded;
    state_machine.rom_crc32 = game_rom_crc32;
    state_machine.core_state_save = core_save;
    state_machine.core_state_load = core_load;
    state_machine.pico_pcm_save = pico_save;
    state_machine.pico_pcm_load = pico_load;
    state_machine.thumbnail_write = thumbnail_write;
    state_machine.ask_yes_no = yes_no;
    state_machine.after_load = after_load;
    state_machine.tick_ms = tick_ul;
    battery_machine.game_running = running;
    battery_machine.is_32x = lib32x_active;
    battery_machine.is_megacd = is_megacd;
    battery_machine.cart_ram = cart_ram;
    rewind_machine.snapshot_size = snapshot_size;
    rewind_machine.recording_allowed = rewind_allowed;
    rewind_machine.state_save = rewind_save;
    rewind_machine.state_load = rewind_load;
    rewind_machine.after_restore = rewind_after;
    rewind_machine.picture = nullptr;  // set once the video output made the frame
    // An address and not a copy, so rewind sees later viewport changes, including those by
    // set_left_offset.
    rewind_machine.viewport = &frame_bitmap.viewport.x;
    movie_machine.game_running = running;
    movie_machine.netplay_active = netplay_active;
    movie_machine.rom_crc32 = game_rom_crc32;
    movie_machine.state_save_to_file = state_save_to_file;
    movie_machine.state_load_from_file = state_load_from_file;
    movie_machine.temp_folder = temp_folder;
}

// Constructed during static initialisation, when the order between source files is not fixed. The
// hook tables therefore must not get their starting values from constructors of their own, which
// could run later and wipe these bindings. For the same reason the bind functions should only
// store addresses and plain values, and not use windows, devices or loaded settings.
static struct Bind {
    Bind()
    {
        bind_video();
        bind_machine_views();
        bind_session();
        bind_frame_runner();
        bind_runloop();
    }
} binding;
