// The shader library host under Wine with the stand-in librashader.dll files built beside
// this program: where the library is looked for, the three explanations, presets drawn by
// the stand-in's chain on real Direct3D 11 and 12 devices and read back, the variants'
// refusals, the shell's shader commands, and the Shader Preset Browser and Shader
// Parameters windows driven as a user would over a generated Shaders tree.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../ui/dialog_driver.h"
#include "base/app_settings.h"
#include "ops/settings_file_ops.h"
#include "video/shader_commands.h"
#include "shader_host.h"
#include "shader_windows_win32.h"
#include "base/text_nocase.h"
#include "video_backends.h"
#include "video_d3d11.h"
#include "video_d3d12.h"
#include "video_output.h"
#include "d3d_system_win32.h"

extern int fake_settings_saves;
void settings_save(void);

// ---- what the shell lends the shader commands and windows ---------------------------------

HWND main_window;
// The stubs below record into these three. The fixture empties the notices and the refresh count
// before each test, and points the folder at the generated tree.
std::vector<std::string> shader_test_notices;
int shader_test_menu_refreshes;
std::string shader_test_shaders_folder;

void menu_refresh_state(void) { shader_test_menu_refreshes++; }
// Formats like printf and keeps the finished text, cut at 511 characters, so tests can compare
// whole notices in the order they came.
void notify(const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    shader_test_notices.push_back(text);
}
// Returns one static buffer, so a second call overwrites the text of the first. Only "Shaders"
// leads to the generated tree; other names get a made-up path under C:\nowhere.
const char *path_resolve(const char *name)
{
    static char out[512];
    if (!std::strcmp(name, "Shaders")) std::snprintf(out, sizeof out, "%s", shader_test_shaders_folder.c_str());
    else std::snprintf(out, sizeof out, "C:\\nowhere\\%s", name);
    return out;
}
int log_printf(const char *, ...) { return 0; }

namespace shader_win32_test {

constexpr int SURF_W = 760, SURF_H = 520;
// The viewport is 640x448, twice the 320x224 test frame, and ends at R = 700 and B = 484. R and B
// are exclusive: the last drawn pixel is R - 1, B - 1. That leaves a border of 60 pixels left and
// right and 36 above and below, which the tests sample just outside the edges.
constexpr int L = 60, T = 36, R = L + 640, B = T + 448;

// Cuts the program's path after its last backslash. The backslash stays, so callers append a name
// directly.
std::string exe_folder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    *(std::strrchr(path, '\\') + 1) = 0;
    return path;
}
std::string standin(const char *variant) { return exe_folder() + "standins\\" + variant + "\\librashader.dll"; }
std::string plugins_folder() { return exe_folder() + "Plugins"; }
std::string in_plugins(const char *name) { return plugins_folder() + "\\" + name; }
std::string beside(const char *name) { return exe_folder() + name; }

// Replaces a copy already at the target. Only the last folder of the path is created, so its
// parent must exist; a folder that is already there is fine. A failed ASSERT here leaves this
// helper only, and the calling test goes on to its own checks.
void put(const char *variant, const std::string &to)
{
    std::string folder = to.substr(0, to.rfind('\\'));
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(standin(variant).c_str(), to.c_str(), FALSE)) << standin(variant) << " -> " << to;
}
// A missing file is no error, so this can run before anything was put there. A DLL that is still
// loaded cannot be deleted, which is why callers unload the library first.
void take_away(const std::string &path) { DeleteFileA(path.c_str()); }
void take_all_away()
{
    for (const char *name : {"librashader.dll", "dxil.dll", "dxcompiler.dll"}) take_away(in_plugins(name));
    take_away(beside("librashader.dll"));
}

void write_file(const std::string &path, const std::string &text)
{
    // The search starts at index 3 to step over the drive's "C:\". For C:\t\crt\x.slangp it
    // creates C:\t and then C:\t\crt; folders that exist already just make the call fail without
    // effect.
    for (size_t cut = path.find('\\', 3); cut != std::string::npos; cut = path.find('\\', cut + 1))
        CreateDirectoryA(path.substr(0, cut).c_str(), nullptr);
    // Binary mode keeps each "\n" a single byte.
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Empties the folder depth first, because RemoveDirectory takes only an empty one. A folder that
// does not exist passes through without effect.
void delete_tree(const std::string &folder)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = fd.cFileName, full = folder + "\\" + name;
            // These two entries must be skipped, or the recursion would go round in the same
            // folder or climb to its parent. In a do-while loop continue still evaluates the
            // condition, so the search moves on to the next entry.
            if (name == "." || name == "..") continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) delete_tree(full);
            else DeleteFileA(full.c_str());
        } while (FindNextFileA(h, &fd));
        // Closed before the folder is removed, since an open search handle can keep the folder in
        // place.
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

// The stand-in's own exports.
template <class F> F standin_entry(const char *name)
{
    // The step through void * lets the function pointer be cast to an unrelated signature without
    // a compiler warning. The result is null when the module has no export of that name, and the
    // callers below test for it.
    return (F)(void *)GetProcAddress((HMODULE)shader_library_test_module(), name);
}
// Copies the log into a string, so text kept by a test survives a later clear or unload. Without
// the export the log reads as empty.
std::string standin_log()
{
    auto fn = standin_entry<const char *(*)(void)>("standin_log");
    return fn ? fn() : "";
}
void standin_log_clear()
{
    if (auto fn = standin_entry<void (*)(void)>("standin_log_clear")) fn();
}
// Counts overlapping matches too, as the search resumes one character further: "aa" occurs twice
// in "aaa". Ending the part with "\n" makes it match up to the end of a log line.
int count_of(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}
// Asks Windows for the file behind the loaded module, independent of what the host itself reports
// as found. Empty when nothing is loaded.
std::string loaded_module_path()
{
    char path[MAX_PATH] = "";
    if (shader_library_test_module()) GetModuleFileNameA((HMODULE)shader_library_test_module(), path, sizeof path);
    return path;
}
std::string explanation()
{
    char text[1024];
    shader_library_load_error_text(text, sizeof text);
    return text;
}
// The complete text expected when no copy is found anywhere. It is compared exactly, so a changed
// wording or folder shows up in each test that uses it.
const std::string nothing_found()
{
    return "Shaders need librashader.dll, and it was not found.\n\nPut librashader.dll (it is in the zip the program "
           "came in) in the Plugins folder:\n" +
           plugins_folder() + "\n\nThen turn the shader on again.";
}

// A message box the call shows: its text, and the box answered.
std::string box_text;
// Called for each top-level window of the thread. Returning FALSE ends the enumeration at the
// first visible dialog with the program's caption; the handle goes out through the pointer in
// found.
BOOL CALLBACK find_box(HWND w, LPARAM found)
{
    char cls[32], caption[64];
    GetClassNameA(w, cls, sizeof cls);
    GetWindowTextA(w, caption, sizeof caption);
    if (!std::strcmp(cls, "#32770") && !std::strcmp(caption, "Vantrel") && IsWindowVisible(w)) {
        *(HWND *)found = w;
        return FALSE;
    }
    return TRUE;
}
// Runs from the message box's own modal loop, which dispatches the timer while the call under test
// is blocked. Until the box is visible it returns and tries again at the next tick.
void CALLBACK answer_box(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find_box, (LPARAM)&box);
    if (!box) return;
    // Stopped before answering, so that a later tick cannot find the same box and answer it twice.
    KillTimer(nullptr, timer);
    char text[1024] = "";
    GetWindowTextA(GetDlgItem(box, 0xFFFF), text, sizeof text);
    box_text = text;
    // Posted rather than sent: the callback returns first, and the box then closes from its own
    // loop.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}
// Runs a call that may block on a message box and returns the box's text, or an empty string when
// none was answered. The timer has no window, so its id is the value SetTimer returns. The
// KillTimer after the call covers the case without a box; after an answered one the timer is
// already gone and the call does nothing.
std::string box_of(const std::function<void()> &call)
{
    box_text.clear();
    UINT_PTR timer = SetTimer(nullptr, 0, 30, answer_box);
    call();
    KillTimer(nullptr, timer);
    return box_text;
}

// Lets the windows' timers run for ms milliseconds, or until done says so.
void pump(int ms, const std::function<bool()> &done = nullptr)
{
    DWORD end = GetTickCount() + (DWORD)ms;
    // The signed difference stays right when the tick count wraps round: with end at 0x10 and the
    // clock at 0xFFFFFFF0 it gives 32 ms left, where a plain comparison would stop at once.
    while ((int)(end - GetTickCount()) > 0) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        // Asked only once the queue is empty, so the condition sees the effect of all messages
        // handled in this round.
        if (done && done()) return;
        Sleep(5);
    }
}

// Rows follow each other from the top without padding. The top byte is masked off, so only red,
// green and blue are compared.
uint32_t pixel(const std::vector<uint32_t> &px, int x, int y) { return px[(size_t)y * SURF_W + x] & 0xFFFFFF; }
// The largest difference in any one channel: 0x102030 against 0x112230 gives 2. Tests allow 1,
// which absorbs the rounding of a float colour to 8 bits.
int channel_distance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int s = 0; s <= 16; s += 8) {
        int x = (int)((a >> s) & 255) - (int)((b >> s) & 255);
        d = std::max(d, x < 0 ? -x : x);
    }
    return d;
}
// The stand-in's colour for a tint: red tint, green 0.5, blue 1 - tint.
uint32_t tint_rgb(float t)
{
    int r = (int)(t * 255 + 0.5f), g = 128, b = (int)((1 - t) * 255 + 0.5f);
    return (uint32_t)(r << 16 | g << 8 | b);
}

HWND d3d12_window;
std::vector<std::string> log_lines;
void *main_window_hook() { return main_window; }
void log_hook(const char *text) { log_lines.push_back(text); }

// Common ground for all tests here. The suite set-up makes the windows and the preset tree, and
// SetUp brings settings and files back to a known state. Browser and ParamsWindow derive from it,
// so googletest runs the suite set-up and tear-down again for each of those suites; both must
// therefore cope with being repeated in one process.
class Shaders : public ::testing::Test {
protected:
    static std::string temp;
    static void SetUpTestSuite()
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VantrelShaderTest";
        // The result is not checked: when a derived suite repeats the set-up the class is
        // registered already, and the windows are made from that registration.
        RegisterClassA(&wc);
        main_window = CreateWindowA("VantrelShaderTest", "shaders", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, SURF_W + 40,
                                    SURF_H + 80, nullptr, nullptr, wc.hInstance, nullptr);
        // Wine 8 makes no Vulkan surface on a child window: Direct3D 12 presents to a top-level one.
        d3d12_window = CreateWindowA("VantrelShaderTest", "d3d12", WS_POPUP | WS_VISIBLE, 0, 0, SURF_W, SURF_H, nullptr,
                                     nullptr, wc.hInstance, nullptr);
        // Set before any test makes a Direct3D 12 device, since the swap chain is made for this
        // window instead of the main one.
        d3d12_test_swap_chain_window(d3d12_window);
        // The back ends may still hold devices of the tests before, made on other windows.
        d3d11_destroy();
        d3d12_destroy();
        char t[MAX_PATH];
        GetTempPathA(sizeof t, t);
        // The process id keeps two runs at the same time apart. A folder left under the same name
        // is deleted before use.
        temp = std::string(t) + "vantrel_shader_test_" + std::to_string(GetCurrentProcessId());
        delete_tree(temp);
        CreateDirectoryA(temp.c_str(), nullptr);
        shader_test_shaders_folder = temp + "\\Shaders";
        std::string s = shader_test_shaders_folder + "\\";
        write_file(s + "a.slangp", "params=0\n");
        write_file(s + "B.slangp", "params=2\n");
        write_file(s + "broken.slangp", "fail=preset\n");
        write_file(s + "crt\\Royale.slangp", "params=3\n");
        write_file(s + "crt\\aperture.slangp", "\n");
        // Expected to be absent from the browser's list, as is notes.txt, which is no preset.
        write_file(s + "z\\1\\2\\3\\4\\5\\6\\7\\8\\9\\far.slangp", "\n");  // 10 levels down
        write_file(s + "notes.txt", "\n");
        // Kept outside the Shaders folder, so the device tests have a preset that does not change
        // the browser's five rows.
        write_file(temp + "\\tint.slangp", "params=3\n");
    }
    static void TearDownTestSuite()
    {
        // The library goes first, because its files are deleted further down and a loaded DLL
        // would stay on disk.
        shader_library_test_unload();
        d3d11_destroy();
        d3d12_destroy();
        d3d12_test_swap_chain_window(nullptr);
        // Empties the table entries of the two Direct3D back ends, so nothing reaches them through
        // the table once their windows are destroyed.
        video_backends[2] = video_backends[3] = nullptr;
        DestroyWindow(d3d12_window);
        DestroyWindow(main_window);
        main_window = nullptr;
        take_all_away();
        // Succeeds only when the folder is empty, so a file that could not be deleted also keeps
        // the folder.
        RemoveDirectoryA(plugins_folder().c_str());
        delete_tree(temp);
    }
    void SetUp() override
    {
        // Order matters: unloading releases the DLL, and only then can its file be removed. After
        // these two lines a test starts without a library unless it puts one in place.
        shader_library_test_unload();
        take_all_away();
        video_window_host = VideoWindowHost{};
        video_window_host.main_window = main_window_hook;
        video_window_host.log_line = log_hook;
        // Throughout these tests 0 is GDI, 2 is Direct3D 11 and 3 is Direct3D 12. Adapter,
        // variable refresh and fullscreen settings are not reset here; a test that changes them
        // has to put them back.
        app_settings.renderer = 2;
        app_settings.scaling_filter = 0;
        app_settings.border_color = 3;
        app_settings.gun_border = 0;
        app_settings.shader_preset_path[0] = 0;
        app_settings.shader_params[0] = app_settings.shader_params_for[0] = 0;
        shader_test_notices.clear();
        shader_test_menu_refreshes = 0;
        fake_settings_saves = 0;
        // Saves go to the counting fake, so tests can tell that a command saved the settings
        // without a settings file being written.
        settings_file_ops.save = settings_save;
        d3d11_bind();
        d3d12_bind();
    }
    // Unloads the library but leaves the Direct3D devices alive for the next test, which is why
    // d3d11_device creates one only when needed.
    void TearDown() override { shader_library_test_unload(); }
    static std::string preset(const char *name) { return shader_test_shaders_folder + "\\" + name; }
    static std::string tint_preset() { return temp + "\\tint.slangp"; }
    // The full stand-in in Plugins, loaded.
    static void full_library()
    {
        put("full", in_plugins("librashader.dll"));
        ASSERT_EQ(shader_library_load(), 1) << explanation();
    }
    static void d3d11_device()
    {
        if (!d3d11_is_ready()) {
            ASSERT_EQ(d3d11_create(main_window), 1);
        }
    }
    // One frame of 16-bit white pixels. Drawn without a shader it reads back as 0xFFFFFF, which
    // tells the Scaling Filter's output from the chain's tint.
    std::vector<uint16_t> white = std::vector<uint16_t>(320 * 224, 0xFFFF);
    // Takes the back end's draw function, so both devices get identical arguments. The 640 is the
    // row length in bytes: 320 pixels of 2 bytes.
    int draw(int (*frame)(const uint16_t *, int, int, int, int, int, int, int, int, int, int))
    {
        return frame(white.data(), 640, 320, 224, L, T, R, B, SURF_W, SURF_H, 0);
    }
    static std::vector<uint32_t> read(int (*fn)(uint32_t *, int, int))
    {
        // The buffer starts with a pattern that is neither white nor a tint, so pixels the
        // read-back leaves untouched cannot pass for drawn ones.
        std::vector<uint32_t> px((size_t)SURF_W * SURF_H, 0x12345678);
        EXPECT_EQ(fn(px.data(), SURF_W, SURF_H), 1);
        return px;
    }
};
std::string Shaders::temp;

// ---- finding and loading the library ----------------------------------------------------------

typedef void *(WINAPI *AddDllDirectoryFn)(PCWSTR);
typedef BOOL(WINAPI *RemoveDllDirectoryFn)(void *);

// Puts a copy in every place at once and then takes away the one that won, so each load has to
// fall through to the next place. The variants only differ to make the copies distinct files; the
// path of the loaded module decides. At the end the sole copy still within reach is in the current
// folder, and loading must fail.
TEST_F(Shaders, PluginsThenTheProgramsFolderThenTheSystemsSearchButNeverTheCurrentFolder)
{
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto add = (AddDllDirectoryFn)(void *)GetProcAddress(kernel, "AddDllDirectory");
    auto remove = (RemoveDllDirectoryFn)(void *)GetProcAddress(kernel, "RemoveDllDirectory");
    ASSERT_TRUE(add && remove);
    std::string search = temp + "\\search", current = temp + "\\current";
    put("full", in_plugins("librashader.dll"));
    put("no_d3d12", beside("librashader.dll"));
    put("no_set_param", search + "\\librashader.dll");
    put("no_set_param", current + "\\librashader.dll");
    std::wstring wide(search.begin(), search.end());
    void *cookie = add(wide.c_str());
    ASSERT_NE(cookie, nullptr);
    struct Step {
        std::string take, expect_module;
        bool found;
    };
    // The last step expects found_path to be empty: a copy found by the system's own search is
    // loaded, but the host has no path of its own to report for it.
    const Step steps[] = {
        {"", in_plugins("librashader.dll"), true},
        {in_plugins("librashader.dll"), beside("librashader.dll"), true},
        {beside("librashader.dll"), search + "\\librashader.dll", false},
    };
    for (const Step &s : steps) {
        // Needed before the file is taken away, and so that the next load searches afresh instead
        // of keeping the library it has.
        shader_library_test_unload();
        if (!s.take.empty()) take_away(s.take);
        ASSERT_EQ(shader_library_load(), 1) << s.expect_module << ": " << explanation();
        EXPECT_TRUE(same_nocase(loaded_module_path().c_str(), s.expect_module.c_str()))
            << loaded_module_path() << " for " << s.expect_module;
        EXPECT_STREQ(shader_host.found_path, s.found ? s.expect_module.c_str() : "");
    }
    shader_library_test_unload();
    // Takes the extra folder out of the system's search again, or its copy would still be found in
    // the check that follows.
    remove(cookie);
    char before[MAX_PATH];
    GetCurrentDirectoryA(sizeof before, before);
    ASSERT_TRUE(SetCurrentDirectoryA(current.c_str()));
    EXPECT_EQ(shader_library_load(), 0);
    // EXPECT does not leave the test, so the old current folder is restored even when the line
    // above fails.
    SetCurrentDirectoryA(before);
    EXPECT_EQ(shader_library_loaded(), 0);
    EXPECT_EQ(explanation(), nothing_found());
}

TEST_F(Shaders, AnIncompleteAndAWrongWidthLibraryAreExplained)
{
    // The library loads as a DLL but lacks one needed export, so the host must refuse it and name
    // that export.
    put("no_d3d11_chain", in_plugins("librashader.dll"));
    EXPECT_EQ(shader_library_load(), 0);
    EXPECT_EQ(explanation(), "The librashader.dll that was found is not the version this program needs: it has no "
                             "\"libra_d3d11_filter_chain_create\" (it is too old or too new).\n\n" +
                                 in_plugins("librashader.dll") +
                                 "\n\nPut the librashader.dll from this program's zip in the Plugins folder:\n" +
                                 plugins_folder());
#if VANTREL_STANDIN_32
    shader_library_test_unload();
    put("win32", in_plugins("librashader.dll"));
    EXPECT_EQ(shader_library_load(), 0);
    // 193 is ERROR_BAD_EXE_FORMAT, which Windows gives when the DLL is for another processor
    // width.
    EXPECT_EQ(shader_host.load_error, 193u);
    std::string text = explanation();
    EXPECT_EQ(text.rfind("librashader.dll was found but Windows could not load it (error 193: ", 0), 0u) << text;
    // Start and end are compared separately because the middle is Windows' own error text, which
    // varies with system and language.
    const std::string tail = "\n\n" + in_plugins("librashader.dll") +
                             "\n\nIt is built for another processor width than this program: this 64-bit program "
                             "cannot use a 32-bit librashader.dll.";
    // Has to be an ASSERT: with a shorter text the subtraction below would wrap round and substr
    // would throw.
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    // System messages usually end in a carriage return and line feed; none of that may remain
    // inside the explanation.
    EXPECT_EQ(text.find("\r"), std::string::npos);
#endif
}

// ---- presets on the devices --------------------------------------------------------------------

TEST_F(Shaders, PresetsDrawInTheViewportOnBothDevicesAndFollowARendererSwitch)
{
    full_library();
    // Starts from a new device, whatever an earlier test left behind.
    d3d11_destroy();
    ASSERT_EQ(d3d11_create(main_window), 1);
    void *device = nullptr;
    ASSERT_EQ(d3d11_shader_device(&device, nullptr, nullptr), 1);
    ASSERT_EQ(shader_preset_load_d3d11(device, tint_preset().c_str()), 1) << shader_last_error();
    // 0.8 differs from the preset's own 0.25, so a colour of 0.8 proves that the set value reached
    // the chain and, later, that it survived a renderer switch.
    ASSERT_EQ(shader_param_set(0, 0.8f), 1);
    // The direct load above does not go through the settings. The path is written here so that
    // renderer_switch can find the preset for its new device.
    std::snprintf(app_settings.shader_preset_path, 512, "%s", tint_preset().c_str());
    standin_log_clear();
    ASSERT_EQ(draw(d3d11_draw_frame), 1);
    std::vector<uint32_t> px = read(d3d11_read_back);
    d3d11_present();
    // The logged numbers are L, T and the size R - L by B - T, so the chain was given the viewport
    // and not the whole surface.
    EXPECT_EQ(count_of(standin_log(), "d3d11_frame 0 60,36 640x448 image\n"), 1) << standin_log();
    EXPECT_LE(channel_distance(pixel(px, L, T), tint_rgb(0.8f)), 1);
    // The opposite corner, the last pixel inside. Together with the two border pixels outside, it
    // shows that the output fills the viewport exactly and does not spill over.
    EXPECT_LE(channel_distance(pixel(px, R - 1, B - 1), tint_rgb(0.8f)), 1);
    EXPECT_EQ(pixel(px, L - 1, T), video_border_rgb());
    EXPECT_EQ(pixel(px, R, B - 1), video_border_rgb());

    // A frame the chain fails is drawn with the Scaling Filter; the chain stays.
    auto fail_frames = standin_entry<void (*)(int)>("standin_fail_frames");
    ASSERT_NE(fail_frames, nullptr);
    // Makes just the next frame fail. The draw still returns 1, and the one after it is tinted
    // again without the preset being loaded anew.
    fail_frames(1);
    ASSERT_EQ(draw(d3d11_draw_frame), 1);
    px = read(d3d11_read_back);
    d3d11_present();
    EXPECT_EQ(pixel(px, L, T), 0xFFFFFFu);
    EXPECT_STREQ(shader_last_error(), "stand-in: frame failed");
    EXPECT_EQ(shader_chain_active(), 1);
    ASSERT_EQ(draw(d3d11_draw_frame), 1);
    EXPECT_LE(channel_distance(pixel(read(d3d11_read_back), L, T), tint_rgb(0.8f)), 1);
    d3d11_present();

    // Direct3D 12 without dxil.dll and dxcompiler.dll: no chain, the Scaling Filter draws.
    app_settings.renderer = 3;
    // The switch counts as a success although the chain could not be made: a missing shader never
    // costs the user the renderer.
    ASSERT_EQ(renderer_switch(3), 1);
    EXPECT_EQ(d3d11_is_ready(), 0);
    EXPECT_EQ(shader_chain_active(), 0);
    EXPECT_STREQ(shader_last_error(), "Direct3D 12 shaders need dxcompiler.dll and dxil.dll in the Plugins folder next "
                                      "to the program, and Windows could not load them");
    standin_log_clear();
    ASSERT_EQ(draw(d3d12_draw_frame), 1);
    d3d12_present();
    EXPECT_EQ(count_of(standin_log(), "d3d12_frame"), 0);
    // With them the settings' preset comes onto the new device with the saved value.
    put("full", in_plugins("dxil.dll"));
    put("full", in_plugins("dxcompiler.dll"));
    standin_log_clear();
    // Switching to the renderer already running makes its device again, and that is when the
    // preset is tried once more.
    ASSERT_EQ(renderer_switch(3), 1);
    ASSERT_EQ(shader_chain_active(), 1) << shader_last_error();
    EXPECT_EQ(count_of(standin_log(), "d3d12_set_param tint 0.8\n"), 1) << standin_log();
    ASSERT_EQ(draw(d3d12_draw_frame), 1);
    px = read(d3d12_read_back);
    d3d12_present();
    // The viewport is again 640x448, while the output at the end of the line has the size of the
    // whole surface, 760x520.
    EXPECT_EQ(count_of(standin_log(), "d3d12_frame 0 60,36 640x448 image 0 resource out 2 87 760x520\n"), 1)
        << standin_log();
    EXPECT_EQ(pixel(px, L - 1, T), video_border_rgb());
    EXPECT_LE(channel_distance(pixel(px, L, T), tint_rgb(0.8f)), 1) << std::hex << pixel(px, L, T);
    EXPECT_LE(channel_distance(pixel(px, R - 1, B - 1), tint_rgb(0.8f)), 1);
    EXPECT_EQ(pixel(px, R, B), video_border_rgb());
    // Back to Direct3D 11: the back end loads the preset it had into its new device.
    standin_log_clear();
    app_settings.renderer = 2;
    ASSERT_EQ(renderer_switch(2), 1);
    // Exactly one load: the preset is neither lost nor made twice during the switch.
    EXPECT_EQ(count_of(standin_log(), "preset_create"), 1) << standin_log();
    EXPECT_EQ(count_of(standin_log(), "d3d11_set_param tint 0.8\n"), 1) << standin_log();
    ASSERT_EQ(draw(d3d11_draw_frame), 1);
    EXPECT_LE(channel_distance(pixel(read(d3d11_read_back), L, T), tint_rgb(0.8f)), 1);
    d3d11_present();
}

// Variable refresh, the fullscreen mode and the adapter the device is on already give the
// running renderer a new swap chain only: the device, the preset made on it and its
// parameter live on, and the next frame is drawn through them.
TEST_F(Shaders, ASwapChainMadeAgainKeepsTheDeviceAndThePresetOnIt)
{
    full_library();
    // Once loaded by a test before, they stay.
    for (const char *name : {"dxil.dll", "dxcompiler.dll"})
        if (GetFileAttributesA(in_plugins(name).c_str()) == INVALID_FILE_ATTRIBUTES) put("full", in_plugins(name));
    std::snprintf(app_settings.shader_preset_path, 512, "%s", tint_preset().c_str());
    char names[8][96];
    int adapters = d3d_list_adapters(names, 8);
    // The steps build on each other: every one changes the settings the one before left, on the
    // same device.
    struct Step {
        const char *what;
        int vrr, true_exclusive;
        const char *adapter;  // null: the swap chain alone, else the adapter setting taken
    };
    const Step steps[] = {
        {"variable refresh on", 1, 0, nullptr},
        {"true exclusive fullscreen chosen", 1, 1, nullptr},
        {"variable refresh off", 0, 0, nullptr},
        {"the adapter it is on, by name", 0, 0, adapters > 0 ? names[0] : ""},
        {"Auto", 0, 0, ""},
    };
    for (int kind : {2, 3}) {
        SCOPED_TRACE(kind == 2 ? "Direct3D 11" : "Direct3D 12");
        app_settings.renderer = kind;
        app_settings.vrr = 0;
        app_settings.adapter[0] = 0;
        app_settings.fullscreen_exclusive = app_settings.fullscreen_true_exclusive = 0;
        // Loads the preset from the settings path onto the new device, so the test needs no load
        // call of its own for either renderer.
        ASSERT_EQ(renderer_switch(kind), 1);
        ASSERT_EQ(shader_chain_active(), 1) << shader_last_error();
        ASSERT_EQ(shader_param_set(0, 0.8f), 1);
        auto frame = kind == 2 ? d3d11_draw_frame : d3d12_draw_frame;
        auto back = kind == 2 ? d3d11_read_back : d3d12_read_back;
        auto present = kind == 2 ? d3d11_present : d3d12_present;
        for (const Step &st : steps) {
            SCOPED_TRACE(st.what);
            app_settings.vrr = st.vrr;
            app_settings.fullscreen_exclusive = app_settings.fullscreen_true_exclusive = st.true_exclusive;
            if (st.adapter) std::snprintf(app_settings.adapter, sizeof app_settings.adapter, "%s", st.adapter);
            void *before = nullptr, *after = nullptr;
            ASSERT_EQ(renderer_shader_device(&before), 1);
            ((IUnknown *)before)->AddRef();  // held, so that a new device cannot take its address
            // Cleared for each step, so a preset_create found below can only come from that step.
            standin_log_clear();
            EXPECT_EQ(st.adapter ? renderer_take_adapter() : renderer_reset_swap_chain(), 1);
            EXPECT_EQ(renderer_shader_device(&after), 1);
            EXPECT_EQ(after, before) << "the device was made again";
            ((IUnknown *)before)->Release();
            EXPECT_EQ(count_of(standin_log(), "preset_create"), 0) << standin_log();
            EXPECT_EQ(shader_chain_active(), 1);
            EXPECT_EQ(shader_param_get(0)->value, 0.8f);
            ASSERT_EQ(draw(frame), 1);
            std::vector<uint32_t> px = read(back);
            present();
            EXPECT_LE(channel_distance(pixel(px, L, T), tint_rgb(0.8f)), 1) << std::hex << pixel(px, L, T);
            EXPECT_EQ(pixel(px, L - 1, T), video_border_rgb());
        }
    }
    // SetUp does not touch these settings, so they are put back here for the tests that follow.
    app_settings.fullscreen_exclusive = app_settings.fullscreen_true_exclusive = 0;
    app_settings.vrr = 0;
    app_settings.adapter[0] = 0;
}

TEST_F(Shaders, VariantsRefuseWhatTheyLack)
{
    int token;
    put("no_set_param", in_plugins("librashader.dll"));
    ASSERT_EQ(shader_library_load(), 1);
    ASSERT_EQ(shader_preset_load_d3d11(&token, tint_preset().c_str()), 1);
    EXPECT_EQ(shader_param_set(0, 0.5f), 0);
    // The refused value must not stick: the parameter keeps the 0.25 it was loaded with.
    EXPECT_EQ(shader_param_get(0)->value, 0.25f);
    shader_library_test_unload();
    put("no_d3d12", in_plugins("librashader.dll"));
    ASSERT_EQ(shader_library_load(), 1);
    EXPECT_EQ(shader_preset_load_d3d12(&token, tint_preset().c_str()), 0);
    EXPECT_STREQ(shader_last_error(), "this librashader.dll has no Direct3D 12 support");
    // Lacking Direct3D 12 is no reason to reject the whole library; Direct3D 11 presets still load
    // from it.
    EXPECT_EQ(shader_preset_load_d3d11(&token, tint_preset().c_str()), 1);
}

// ---- the shell's commands ------------------------------------------------------------------------

TEST_F(Shaders, WithoutTheLibraryTheRenderersScaleAndTheCommandsExplain)
{
    d3d11_device();
    // SetUp removed every copy, so this fails. The failure is not final: once the file is put in
    // place further down, presets load without an unload in between.
    EXPECT_EQ(shader_library_load(), 0);
    std::snprintf(app_settings.shader_preset_path, 512, "%s", tint_preset().c_str());
    EXPECT_EQ(renderer_load_shader_preset(tint_preset().c_str()), 0);
    ASSERT_EQ(draw(d3d11_draw_frame), 1);
    EXPECT_EQ(pixel(read(d3d11_read_back), L, T), 0xFFFFFFu);
    d3d11_present();
    // The command returns 1 because it handled the number, even though all it could do was
    // explain. An unknown number gives 0, as checked below.
    EXPECT_EQ(box_of([] { EXPECT_EQ(shader_preset_command(2866), 1); }), nothing_found());
    char error[256];
    // This variant reports through the caller's buffer instead of a message box, with a shorter
    // text.
    EXPECT_EQ(shader_preset_try_apply(tint_preset().c_str(), error, sizeof error), 0);
    EXPECT_STREQ(error, "librashader.dll is not available");
    EXPECT_EQ(shader_preset_command(462), 1);
    EXPECT_STREQ(app_settings.shader_preset_path, "");
    EXPECT_EQ(shader_test_notices, std::vector<std::string>{"Shader: None"});
    EXPECT_GT(shader_test_menu_refreshes, 0);
    EXPECT_GT(fake_settings_saves, 0);
    EXPECT_EQ(shader_preset_command(2836), 0);  // not one of these
    // The library is there, but GDI draws: the renderer is what is missing.
    put("full", in_plugins("librashader.dll"));
    // Only the setting changes; the Direct3D 11 device is still there. The commands must go by the
    // setting.
    app_settings.renderer = 0;
    EXPECT_EQ(box_of([] { shader_preset_command(2866); }),
              "Shaders need the Direct3D 11 or Direct3D 12 renderer.\n\nPick one under Video > Renderer first.");
    EXPECT_EQ(shader_preset_try_apply(tint_preset().c_str(), error, sizeof error), 0);
    EXPECT_STREQ(error, "shaders need the Direct3D 11 or Direct3D 12 renderer");
    // On Direct3D 11 a broken preset is reported and the setting emptied.
    app_settings.renderer = 2;
    // A working path is put in first, so that the check can see it being emptied after the
    // failure.
    std::snprintf(app_settings.shader_preset_path, 512, "%s", tint_preset().c_str());
    EXPECT_EQ(box_of([] { EXPECT_EQ(shader_preset_apply(preset("broken.slangp").c_str()), 0); }),
              "Could not load that shader preset:\n\nstand-in: broken preset");
    EXPECT_STREQ(app_settings.shader_preset_path, "");
    EXPECT_EQ(shader_preset_apply(tint_preset().c_str()), 1);
    EXPECT_STREQ(app_settings.shader_preset_path, tint_preset().c_str());
    EXPECT_EQ(shader_preset_in_use(), 1);
}

// ---- the Shader Preset Browser ----------------------------------------------------------------

std::vector<std::string> rows_of(HWND list)
{
    std::vector<std::string> rows;
    int n = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        std::wstring w = dialog_driver::list_cell(list, i, 0);
        // The names in the generated tree are plain ASCII, so narrowing character by character
        // loses nothing.
        rows.push_back(std::string(w.begin(), w.end()));
    }
    return rows;
}
std::string text_of(HWND dialog, int id)
{
    char text[1024] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}
// Sets the focus along with the selection, because the arrow keys move on from the focused row.
void select_row(HWND list, int row)
{
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&item);
}
// The space after the word belongs to the match: the log line carries the preset's path behind it.
int creates() { return count_of(standin_log(), "preset_create "); }
// A button pressed with the mouse: it has the focus when its command comes.
void click(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    SetFocus(button);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)button);
}
// Picks a row and waits for its load.
void pick(HWND list, int row)
{
    // Counted before the selection, so loads from earlier in the test do not end the wait. If no
    // load comes within 3 seconds the helper returns quietly, and the test's later checks show it.
    int before = creates();
    select_row(list, row);
    pump(3000, [&] { return creates() > before; });
}

// Adds the full library and a Direct3D 11 device, so that picking a row can really load a preset.
class Browser : public Shaders {
protected:
    void SetUp() override
    {
        Shaders::SetUp();
        full_library();
        d3d11_device();
    }
    // Opens the window and hands its handle to steps while it is open. The steps must close the
    // window themselves; its result code is returned.
    static INT_PTR run(std::function<void(HWND)> steps)
    {
        return dialog_driver::run("Shader Preset Browser", shader_preset_browser_open, std::move(steps));
    }
};

// Timing-sensitive by nature: the arrow's presses come 40 ms of the clock apart, inside the
// wait before a load.
TEST_F(Browser, TimingSensitiveListsFiltersAndLoadsOnlyWhereTheArrowStops)
{
    std::vector<std::string> rows, filtered, filtered_again, after;
    std::string message, in_use, in_use_after, failure, loads_log;
    int loads_while_moving = -1, loads_after = -1, parameters_enabled = -1;
    bool enter_went_to_list = false;
    INT_PTR result = run([&](HWND d) {
        HWND list = GetDlgItem(d, SHADER_BROWSER_LIST);
        rows = rows_of(list);
        message = text_of(d, SHADER_BROWSER_MESSAGE);
        in_use = text_of(d, SHADER_BROWSER_IN_USE);
        // Every word must occur, in any order and case, and extra spaces do not count. Only
        // crt\Royale contains both "roy" and "crt"; crt\aperture lacks the first.
        SetDlgItemTextA(d, SHADER_BROWSER_SEARCH, "ROY crt");
        filtered = rows_of(list);
        SetDlgItemTextA(d, SHADER_BROWSER_SEARCH, "crt  roY");
        filtered_again = rows_of(list);
        SetDlgItemTextA(d, SHADER_BROWSER_SEARCH, "");
        // Enter in the search box goes on to the list.
        SetFocus(GetDlgItem(d, SHADER_BROWSER_SEARCH));
        SendMessageA(d, WM_COMMAND, IDOK, 0);
        enter_went_to_list = GetFocus() == list;
        // The arrow held down from the first row: only the row where it stops loads.
        standin_log_clear();
        SetFocus(list);
        select_row(list, 0);
        for (int i = 0; i < 3; i++) {
            // Bit 30 says the key was already down, as in the repeats of a held key. Three presses
            // from row 0 end on row 3, crt\aperture.
            SendMessageA(list, WM_KEYDOWN, VK_DOWN, 1 | (1u << 30));
            pump(40);
        }
        pump(100);
        // Read 100 ms after the last press, still inside the wait, so no row passed on the way may
        // have loaded yet.
        loads_while_moving = creates();
        pump(3000, [] { return creates() > 0; });
        // Leaves time for an unwanted second load to show up before the count is taken.
        pump(300);
        loads_after = creates();
        loads_log = standin_log();
        after = rows_of(list);
        in_use_after = text_of(d, SHADER_BROWSER_IN_USE);
        // A preset that does not load: the one in use keeps running.
        pick(list, 2);
        failure = text_of(d, SHADER_BROWSER_MESSAGE);
        parameters_enabled = IsWindowEnabled(GetDlgItem(d, SHADER_BROWSER_PARAMETERS));
        click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // Sorted without regard to case, with subfolders as part of the name. The preset 10 levels
    // down and the text file are missing on purpose.
    EXPECT_EQ(rows, (std::vector<std::string>{"a", "B", "broken", "crt\\aperture", "crt\\Royale"}));
    EXPECT_EQ(message, "5 presets in " + shader_test_shaders_folder);
    EXPECT_EQ(in_use, "In use: None");
    EXPECT_EQ(filtered, std::vector<std::string>{"crt\\Royale"});
    EXPECT_EQ(filtered_again, filtered);
    EXPECT_TRUE(enter_went_to_list);
    EXPECT_EQ(loads_while_moving, 0);
    EXPECT_EQ(loads_after, 1);
    EXPECT_EQ(count_of(loads_log, "preset_create " + preset("crt\\aperture.slangp") + "\n"), 1) << loads_log;
    EXPECT_EQ(after[3], "crt\\aperture      (in use)");
    EXPECT_EQ(in_use_after, "In use: crt\\aperture");
    EXPECT_EQ(failure, "Could not load it: stand-in: broken preset");
    EXPECT_EQ(parameters_enabled, 1);
    EXPECT_STREQ(app_settings.shader_preset_path, preset("crt\\aperture.slangp").c_str());
    EXPECT_STREQ(shader_loaded_preset_path(), preset("crt\\aperture.slangp").c_str());
    EXPECT_EQ(shader_chain_active(), 1);
    // One notice for the whole visit, with the name alone and no folder. Neither the failed pick
    // nor the moving about adds another.
    EXPECT_EQ(shader_test_notices, std::vector<std::string>{"Shader: aperture"});
    EXPECT_GT(shader_test_menu_refreshes, 0);
}

TEST_F(Browser, CancelPutsBackThePresetOfTheOpeningAlsoWhenThatWasNone)
{
    for (const char *opening : {"", "B.slangp"}) {
        std::string open_path = opening[0] ? preset(opening) : "";
        // An empty path is a valid request that means no shader, and it returns 1. The error
        // buffer may be null when its size is 0.
        ASSERT_EQ(shader_preset_try_apply(open_path.c_str(), nullptr, 0), 1);
        std::string in_use_seen;
        INT_PTR result = run([&](HWND d) {
            HWND list = GetDlgItem(d, SHADER_BROWSER_LIST);
            pick(list, 0);
            // Two picks, so that Cancel has to return to the preset of the opening and not merely
            // to the one before.
            pick(list, 4);
            in_use_seen = text_of(d, SHADER_BROWSER_IN_USE);
            click(d, IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(in_use_seen, "In use: crt\\Royale") << opening;
        EXPECT_STREQ(app_settings.shader_preset_path, open_path.c_str()) << opening;
        EXPECT_STREQ(shader_loaded_preset_path(), open_path.c_str()) << opening;
        EXPECT_EQ(shader_chain_active(), opening[0] != 0) << opening;
    }
}

TEST_F(Browser, NoneSwitchesShadersOff)
{
    ASSERT_EQ(shader_preset_try_apply(preset("B.slangp").c_str(), nullptr, 0), 1);
    std::string in_use_before, in_use_after, row_before, row_after;
    int selected = 0;
    run([&](HWND d) {
        HWND list = GetDlgItem(d, SHADER_BROWSER_LIST);
        in_use_before = text_of(d, SHADER_BROWSER_IN_USE);
        // Row 1 is B, the preset applied before opening. Its mark has to vanish as soon as None is
        // clicked, with the window still open.
        row_before = rows_of(list)[1];
        click(d, SHADER_BROWSER_NONE);
        in_use_after = text_of(d, SHADER_BROWSER_IN_USE);
        row_after = rows_of(list)[1];
        selected = (int)SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0);
        click(d, IDOK);
    });
    EXPECT_EQ(in_use_before, "In use: B");
    EXPECT_EQ(row_before, "B      (in use)");
    EXPECT_EQ(in_use_after, "In use: None");
    EXPECT_EQ(row_after, "B");
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(shader_chain_active(), 0);
    EXPECT_STREQ(app_settings.shader_preset_path, "");
    EXPECT_EQ(shader_test_notices, std::vector<std::string>{"Shader: None"});
}

// ---- the Shader Parameters window ---------------------------------------------------------------

class ParamsWindow : public Browser {
protected:
    static INT_PTR run(std::function<void(HWND)> steps)
    {
        return dialog_driver::run("Shader Parameters", shader_params_dialog_open, std::move(steps));
    }
};

TEST_F(ParamsWindow, SliderResetsSearchAndCancel)
{
    ASSERT_EQ(shader_preset_try_apply(preset("crt\\Royale.slangp").c_str(), nullptr, 0), 1);
    // Moves p1 off its default of 0.5 before the window opens, so that resetting (0.5) and
    // cancelling (0.7) give different results.
    ASSERT_EQ(shader_param_set(1, 0.7f), 1);
    std::vector<std::string> rows, searched, texts;
    int max = 0, position = 0, p1_max = 0;
    float moved = 0, p1 = 0, after_reset_this = 0, after_reset_all = 0, tint_after_reset_this = 0;
    std::string saved_after_move;
    INT_PTR result = run([&](HWND d) {
        HWND list = GetDlgItem(d, SHADER_PARAMS_LIST);
        rows = rows_of(list);
        max = (int)SendDlgItemMessageA(d, SHADER_PARAMS_SLIDER, TBM_GETRANGEMAX, 0, 0);
        // Slider positions count steps: tint 0.25 in steps of 0.05 is position 5, and sliding to
        // 16 gives 16 * 0.05 = 0.8.
        position = (int)SendDlgItemMessageA(d, SHADER_PARAMS_SLIDER, TBM_GETPOS, 0, 0);
        texts.push_back(text_of(d, SHADER_PARAMS_VALUE));
        dialog_driver::slide(d, SHADER_PARAMS_SLIDER, 16);
        moved = shader_param_get(0)->value;
        texts.push_back(text_of(d, SHADER_PARAMS_VALUE));
        saved_after_move = app_settings.shader_params;
        select_row(list, 1);
        p1_max = (int)SendDlgItemMessageA(d, SHADER_PARAMS_SLIDER, TBM_GETRANGEMAX, 0, 0);
        dialog_driver::slide(d, SHADER_PARAMS_SLIDER, 9);
        p1 = shader_param_get(1)->value;
        click(d, SHADER_PARAMS_RESET_THIS);
        after_reset_this = shader_param_get(1)->value;
        // Read as well to show that the reset of one parameter leaves the others alone.
        tint_after_reset_this = shader_param_get(0)->value;
        texts.push_back(text_of(d, SHADER_PARAMS_VALUE));
        click(d, SHADER_PARAMS_RESET_ALL);
        after_reset_all = shader_param_get(0)->value;
        SetDlgItemTextA(d, SHADER_PARAMS_SEARCH, "parameter 2");
        searched = rows_of(list);
        dialog_driver::slide(d, SHADER_PARAMS_SLIDER, 3);  // the search made p2 current
        click(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(rows, (std::vector<std::string>{"Tint", "Parameter 1", "Parameter 2"}));
    EXPECT_EQ(max, 20);  // 0 to 1 in steps of 0.05
    EXPECT_EQ(position, 5);
    EXPECT_EQ(moved, 0.8f);
    // Parameters at their default are left out of the saved text: p2 is still 0.5 here and does
    // not appear. After Cancel tint is back at 0.25 and drops out too, leaving "p1=0.7;".
    EXPECT_EQ(saved_after_move, "tint=0.8;p1=0.7;");
    EXPECT_EQ(p1_max, 10);
    EXPECT_EQ(p1, 0.9f);
    EXPECT_EQ(after_reset_this, 0.5f);
    EXPECT_EQ(tint_after_reset_this, 0.8f);
    EXPECT_EQ(after_reset_all, 0.25f);
    EXPECT_EQ(texts, (std::vector<std::string>{"0.25", "0.8", "0.5"}));
    EXPECT_EQ(searched, std::vector<std::string>{"Parameter 2"});
    // Cancel gives every parameter its value of the opening back.
    EXPECT_EQ(shader_param_get(0)->value, 0.25f);
    EXPECT_EQ(shader_param_get(1)->value, 0.7f);
    EXPECT_EQ(shader_param_get(2)->value, 0.5f);
    EXPECT_STREQ(app_settings.shader_params, "p1=0.7;");
    // Proves that the slide after the search really moved p2, to 3 steps of 0.1, before Cancel
    // took it back to 0.5. Without this check the 0.5 above could also mean that nothing had
    // moved.
    EXPECT_EQ(count_of(standin_log(), "d3d11_set_param p2 0.3\n"), 1) << standin_log();
}

TEST_F(ParamsWindow, APresetWithoutParametersGetsTheMessageBox)
{
    ASSERT_EQ(shader_preset_try_apply(preset("a.slangp").c_str(), nullptr, 0), 1);
    // The box is answered with OK, yet the function returns IDCANCEL, as no parameters window was
    // opened.
    EXPECT_EQ(box_of([] { EXPECT_EQ(shader_params_dialog_open(nullptr), IDCANCEL); }),
              "The loaded shader has no settings of its own (or no shader is loaded).");
}

}  // namespace shader_win32_test
