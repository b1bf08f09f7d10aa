/*
 * Gives Direct3D back ends their Windows services without creating a device. d3d_compile gets its
 * entry point from d3d_compiler, which loads the library at the first request and remembers the
 * outcome in file-level state. The adapter calls walk DXGI's list and compare or store the names
 * adapter_name converts. A surface needs its class registered before d3d_surface_create; later
 * calls read the window's style to tell a popup from a child, since the two take different
 * coordinates. A module snapshot must be taken before the work whose new modules
 * d3d_modules_pin_new is to keep.
 */
#include "d3d_system_win32.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <psapi.h>

#include "video_output.h"

namespace {

HMODULE compiler_module;
pD3DCompile compile_entry;
// compiler_tried makes a failed load final for the run; compiler_refused hides the compiler
// without touching the cached entry, so clearing it brings the compiler back.
int compiler_tried, compiler_refused;

// The adapter's description in UTF-8, "Graphics Adapter" when it does not convert; 0 for a
// software adapter.
int adapter_name(IDXGIAdapter1 *a, char out[96])
{
    DXGI_ADAPTER_DESC1 d;
    if (FAILED(a->GetDesc1(&d)) || (d.Flags & DXGI_ADAPTER_FLAG_SOFTWARE)) return 0;
    // The length -1 converts the terminating zero too. A description needing more than 96 bytes
    // fails the conversion, and the fallback name is used.
    if (!WideCharToMultiByte(CP_UTF8, 0, d.Description, -1, out, 96, nullptr, nullptr)) strcpy(out, "Graphics Adapter");
    out[95] = 0;
    return 1;
}

}  // namespace

void d3d_log(const char *format, ...)
{
    if (!video_window_host.log_line) return;
    // A longer message is cut to 1023 characters and still ends in a zero.
    char line[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    video_window_host.log_line(line);
}

HMODULE d3d_load_system_module(const char *name)
{
    return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

pD3DCompile d3d_compiler(void)
{
    if (compiler_refused) return nullptr;
    if (!compiler_tried) {
        compiler_tried = 1;
        compiler_module = d3d_load_system_module("d3dcompiler_47.dll");
        if (compiler_module) compile_entry = (pD3DCompile)(void *)GetProcAddress(compiler_module, "D3DCompile");
        // A library without the export is of no use, so it is unloaded and later calls return null
        // without trying again.
        if (compiler_module && !compile_entry) {
            FreeLibrary(compiler_module);
            compiler_module = nullptr;
        }
    }
    return compile_entry;
}

void d3d_test_refuse_compiler(int refuse) { compiler_refused = refuse; }

IDXGIAdapter1 *d3d_adapter_by_name(IDXGIFactory1 *factory, const char *name)
{
    if (!factory || !name || !name[0]) return nullptr;
    IDXGIAdapter1 *a = nullptr;
    for (UINT i = 0; factory->EnumAdapters1(i, &a) != DXGI_ERROR_NOT_FOUND; i++) {
        if (!a) continue;
        char n[96];
        // Returning here hands the enumeration's reference to the caller; an adapter passed over
        // is released before the next one.
        if (adapter_name(a, n) && lstrcmpiA(n, name) == 0) return a;
        a->Release();
        a = nullptr;
    }
    return nullptr;
}

int d3d_adapter_is_chosen(IDXGIFactory1 *factory, const char *name, LUID luid)
{
    if (!factory) return 0;
    IDXGIAdapter1 *a = d3d_adapter_by_name(factory, name);
    // An empty name and a name without a match both come back as null, and both fall back to
    // adapter 0.
    if (!a && FAILED(factory->EnumAdapters1(0, &a))) a = nullptr;
    DXGI_ADAPTER_DESC1 d;
    int same = a && SUCCEEDED(a->GetDesc1(&d)) && d.AdapterLuid.LowPart == luid.LowPart &&
               d.AdapterLuid.HighPart == luid.HighPart;
    if (a) a->Release();
    return same;
}

int d3d_list_adapters(char (*names)[96], int count)
{
    if (!names || count < 1) return 0;
    IDXGIFactory1 *f = nullptr;
    if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory1), (void **)&f)) || !f) return 0;
    int n = 0;
    IDXGIAdapter1 *a = nullptr;
    // The count is tested first, so no adapter is fetched without a slot for its name. A software
    // adapter leaves n alone, and the next name takes the same slot.
    for (UINT i = 0; n < count && f->EnumAdapters1(i, &a) != DXGI_ERROR_NOT_FOUND; i++) {
        if (!a) continue;
        if (adapter_name(a, names[n])) n++;
        a->Release();
        a = nullptr;
    }
    f->Release();
    return n;
}

ID3DBlob *d3d_compile(const char *who, const char *source, const char *entry, const char *target)
{
    pD3DCompile fn = d3d_compiler();
    if (!fn) return nullptr;
    ID3DBlob *code = nullptr, *errors = nullptr;
    HRESULT hr = fn(source, strlen(source), nullptr, nullptr, nullptr, entry, target, 0, 0, &code, &errors);
    // Success without a code blob counts as failure too. The compiler's own message is preferred
    // and cut to 300 characters; otherwise the HRESULT is logged.
    if (FAILED(hr) || !code) {
        if (errors && errors->GetBufferSize())
            d3d_log("%s: the shader %s did not compile: %.300s", who, entry, (const char *)errors->GetBufferPointer());
        else d3d_log("%s: the shader %s did not compile (0x%08lX)", who, entry, (unsigned long)hr);
        if (code) code->Release();
        code = nullptr;
    }
    if (errors) errors->Release();
    return code;
}

int d3d_surface_popup;

namespace {

LRESULT CALLBACK surface_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    // Claims the background is already erased, so the class's black brush is not painted over the
    // presented picture.
    if (m == WM_ERASEBKGND) return 1;
    if (m == WM_PAINT) {
        // What another window covered is drawn again by the main window's painting, which
        // presents the picture: a paused game presents nothing by itself. The surface is
        // left out of that painting, or each would keep the other painting.
        PAINTSTRUCT ps;
        // BeginPaint validates the update region; without it Windows would keep sending WM_PAINT.
        if (BeginPaint(w, &ps)) EndPaint(w, &ps);
        HWND main = d3d_surface_is_popup(w) ? GetWindow(w, GW_OWNER) : GetParent(w);
        if (main) RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN);
        return 0;
    }
    if (d3d_surface_is_popup(w)) {
        if (m == WM_NCHITTEST) return HTTRANSPARENT;
        if (m == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    }
    return DefWindowProcA(w, m, wp, lp);
}

// A popup keeps its place in the main window's client area in its user data.
void remember_place(HWND surface, int x, int y)
{
    // Packs two signed 16-bit halves, x low and y high: (-5, 20) becomes 0x0014FFFB.
    // d3d_surface_follow casts each half back to short, which restores the sign, so both
    // coordinates must fit in 16 bits.
    SetWindowLongPtrA(surface, GWLP_USERDATA, (LONG_PTR)(uint32_t)MAKELONG((WORD)(short)x, (WORD)(short)y));
}

POINT place_on_screen(HWND surface, int x, int y)
{
    POINT p = {x, y};
    ClientToScreen(GetWindow(surface, GW_OWNER), &p);
    return p;
}

}  // namespace

HWND d3d_surface_create(const char *class_name, HWND main, int x, int y, int w, int h, int popup)
{
    HINSTANCE inst = GetModuleHandleA(nullptr);
    // Keeps the window at least 1 x 1 when the view area is empty or negative.
    w = w > 0 ? w : 1;
    h = h > 0 ? h : 1;
    if (!popup && !d3d_surface_popup)
        return CreateWindowExA(0, class_name, "", WS_CHILD | WS_VISIBLE, x, y, w, h, main, nullptr, inst, nullptr);
    POINT p = {x, y};
    // A popup is placed in screen coordinates, while a child takes client coordinates as they are.
    if (main) ClientToScreen(main, &p);
    HWND s = CreateWindowExA(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, class_name, "", WS_POPUP, p.x, p.y, w, h, main,
                             nullptr, inst, nullptr);
    if (s) remember_place(s, x, y);
    return s;
}

int d3d_surface_is_popup(HWND surface) { return surface && (GetWindowLongPtrA(surface, GWL_STYLE) & WS_POPUP) != 0; }

void d3d_surface_place(HWND surface, int x, int y, int w, int h)
{
    if (!surface) return;
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW;
    if (!d3d_surface_is_popup(surface)) {
        SetWindowPos(surface, nullptr, x, y, w, h, flags);
        return;
    }
    // The client position is stored as well as applied, because d3d_surface_follow later works
    // from the stored one.
    remember_place(surface, x, y);
    POINT p = place_on_screen(surface, x, y);
    SetWindowPos(surface, nullptr, p.x, p.y, w, h, flags);
}

void d3d_surface_follow(HWND surface)
{
    if (!d3d_surface_is_popup(surface)) return;
    LONG_PTR at = GetWindowLongPtrA(surface, GWLP_USERDATA);
    POINT p = place_on_screen(surface, (short)LOWORD(at), (short)HIWORD(at));
    SetWindowPos(surface, nullptr, p.x, p.y, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOREDRAW);
}

void d3d_surface_show(HWND surface, int show)
{
    // Both sides are reduced to true or false, so asking for the state the window already has does
    // nothing.
    if (!surface || (IsWindowVisible(surface) != 0) == (show != 0)) return;
    // The main window may have moved while the popup was hidden, so the position is worked out
    // again before it appears.
    if (show && d3d_surface_is_popup(surface)) d3d_surface_follow(surface);
    ShowWindow(surface, show ? SW_SHOWNA : SW_HIDE);
}

void d3d_modules_snapshot(D3dModuleSnapshot *snapshot)
{
    DWORD bytes = 0;
    snapshot->count = 0;
    // bytes is the size the whole list needs, which can exceed the array; the count is therefore
    // taken from the smaller of the two and stops at 1024. If the call fails, the count stays 0.
    if (K32EnumProcessModules(GetCurrentProcess(), snapshot->modules, sizeof snapshot->modules, &bytes))
        snapshot->count =
            (int)(bytes < sizeof snapshot->modules ? bytes : sizeof snapshot->modules) / (int)sizeof(HMODULE);
}

void d3d_modules_pin_new(const D3dModuleSnapshot *snapshot)
{
    D3dModuleSnapshot now;
    d3d_modules_snapshot(&now);
    for (int i = 0; i < now.count; i++) {
        int known = 0;
        for (int k = 0; k < snapshot->count && !known; k++) known = snapshot->modules[k] == now.modules[i];
        // A module handle is the module's base address, so it serves as the address to look up.
        // Pinning keeps the module loaded until the process ends, whatever FreeLibrary calls
        // follow.
        HMODULE pinned;
        if (!known)
            GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                               (LPCSTR)now.modules[i], &pinned);
    }
}

int d3d_register_surface_class(const char *name)
{
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = surface_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = name;
    int ok = RegisterClassA(&wc) != 0;
    // The name is handed on even when registration failed, as it does for a class that already
    // exists.
    if (video_window_host.own_class_name) video_window_host.own_class_name(name);
    return ok;
}
