// Vertical-blank counter: a thread that waits for the vertical blank of the monitor showing
// the main window and counts them, so the frame timing can tell how many real refreshes fell
// between two presents.
#include <windows.h>
#include <dxgi.h>

#include <cstring>
#include <new>

#include "video_vblank_win32.h"

namespace {

HANDLE thread;
HMONITOR counted_monitor;
// Each counting thread runs while the generation it started with is current; stopping moves
// the generation on, so a thread that is slow to notice never counts for its successor.
volatile LONG run_generation;
volatile LONG seen_flag;
volatile LONG refresh_count;
char monitor_name[64];

// The DXGI output that shows this monitor, or null; its device name goes to name.
IDXGIOutput *dxgi_output_for_monitor(HMONITOR monitor, char *name, int size)
{
    IDXGIFactory1 *factory = nullptr;
    if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory1), (void **)&factory)) || !factory) return nullptr;
    IDXGIOutput *found = nullptr;
    IDXGIAdapter1 *adapter = nullptr;
    for (UINT i = 0; !found && factory->EnumAdapters1(i, &adapter) != DXGI_ERROR_NOT_FOUND; i++) {
        IDXGIOutput *output = nullptr;
        for (UINT j = 0; !found && adapter->EnumOutputs(j, &output) != DXGI_ERROR_NOT_FOUND; j++) {
            DXGI_OUTPUT_DESC desc;
            if (SUCCEEDED(output->GetDesc(&desc)) && desc.Monitor == monitor) {
                WideCharToMultiByte(CP_UTF8, 0, desc.DeviceName, -1, name, size, nullptr, nullptr);
                name[size - 1] = 0;
                found = output;
            } else {
                output->Release();
            }
        }
        adapter->Release();
    }
    factory->Release();
    return found;
}

struct ThreadStart {
    HMONITOR monitor;
    LONG generation;
};

DWORD WINAPI vblank_counter_thread(LPVOID param)
{
    ThreadStart start = *(ThreadStart *)param;
    delete (ThreadStart *)param;
    HMONITOR monitor = start.monitor;
    auto running = [&]() { return InterlockedCompareExchange(&run_generation, 0, 0) == start.generation; };
    char name[64] = "";
    IDXGIOutput *output = nullptr;
    int failures = 0;
    while (running() && !(output = dxgi_output_for_monitor(monitor, name, sizeof name))) {
        if (++failures >= 51) break;
        Sleep(100);
    }
    if (output && running()) memcpy(monitor_name, name, sizeof monitor_name);
    while (output && running()) {
        if (SUCCEEDED(output->WaitForVBlank()) && running()) {
            InterlockedIncrement(&refresh_count);
            seen_flag = 1;
            failures = 0;
        } else {
            Sleep(20);
            if (++failures >= 101) break;
        }
    }
    if (output) output->Release();
    return 0;
}

}  // namespace

// Waits up to 300 ms. A thread still inside the graphics driver then is left to end by
// itself: killing it there could leave the driver's locks held.
void vblank_thread_stop(void)
{
    InterlockedIncrement(&run_generation);
    if (!thread) return;
    WaitForSingleObject(thread, 300);
    CloseHandle(thread);
    thread = nullptr;
}

void vblank_follow_window(HWND window)
{
    HMONITOR monitor = window ? MonitorFromWindow(window, MONITOR_DEFAULTTONULL) : nullptr;
    if (!monitor || (thread && monitor == counted_monitor)) return;
    vblank_thread_stop();
    monitor_name[0] = 0;
    seen_flag = 0;
    counted_monitor = monitor;
    ThreadStart *start = new (std::nothrow) ThreadStart{monitor, InterlockedCompareExchange(&run_generation, 0, 0)};
    if (!start) return;
    thread = CreateThread(nullptr, 0, vblank_counter_thread, start, 0, nullptr);
    if (!thread) {
        delete start;
        InterlockedIncrement(&run_generation);
    }
}

int vblank_thread_exists(void) { return thread != nullptr; }
int vblank_seen(void) { return seen_flag != 0; }
long vblank_refresh_count(void) { return InterlockedCompareExchange(&refresh_count, 0, 0); }
const char *vblank_monitor_name(void) { return monitor_name; }
