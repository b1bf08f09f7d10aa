// What the Direct3D back ends take from Windows alike: modules loaded from the program's
// folder or System32 only, the shader compiler, and the adapters DXGI lists.
#pragma once

#include <windows.h>
#include <d3dcompiler.h>
#include <dxgi.h>

// printf-style line through the video output's log hook.
void d3d_log(const char *format, ...);

// LoadLibraryEx with the application folder and System32 as the only places searched.
HMODULE d3d_load_system_module(const char *name);

// D3DCompile of d3dcompiler_47.dll, loaded once and kept; null when missing.
pD3DCompile d3d_compiler(void);
// Test switch: the compiler counts as missing while set.
void d3d_test_refuse_compiler(int refuse);

// The first hardware adapter of the factory whose name (UTF-8) equals name, ignoring case;
// null for an empty name or no match. The caller releases it.
IDXGIAdapter1 *d3d_adapter_by_name(IDXGIFactory1 *factory, const char *name);

// Whether a device on the adapter with luid is on the one the adapter setting name picks:
// the adapter of that name, else the first (the one a device made without an adapter takes).
int d3d_adapter_is_chosen(IDXGIFactory1 *factory, const char *name, LUID luid);

// Up to count adapter names of 96 bytes each; how many were written.
int d3d_list_adapters(char (*names)[96], int count);

// D3DCompile of source with no macros, no include handler and flags 0; a failure logs
// "<who>: the shader <entry> did not compile..." and gives null.
ID3DBlob *d3d_compile(const char *who, const char *source, const char *entry, const char *target);

// Registers the class of a back end's surface window once (no erase, arrow cursor, black
// background) and hands its name to the shell; 1 when registered.
int d3d_register_surface_class(const char *name);

// The window a back end presents into, over the view area of the main window: a child of
// it, or, once d3d_surface_popup is set, a borderless window of its own that the main
// window owns and keeps over the same place (some systems, Wine among them, show nothing
// that Direct3D presents to a child window). Popups let the mouse through to the main
// window and never take the activation.
extern int d3d_surface_popup;
// A surface of the class at (x, y) of the main window's client area, w x h, a popup when
// asked or while d3d_surface_popup is set; a child is made visible, a popup hidden until
// d3d_surface_show. Null when it cannot be made.
HWND d3d_surface_create(const char *class_name, HWND main, int x, int y, int w, int h, int popup = 0);
int d3d_surface_is_popup(HWND surface);
// Moves and sizes the surface to (x, y, w, h) of its main window's client area, without
// a repaint.
void d3d_surface_place(HWND surface, int x, int y, int w, int h);
// A popup goes back over its place after the main window moved; a child moves by itself.
void d3d_surface_follow(HWND surface);
void d3d_surface_show(HWND surface, int show);

// The modules that appeared since the snapshot stay loaded for the run: the system's
// graphics stack keeps pointers into the modules it loads, and a failed swap chain may let
// one go that another object still calls (Wine's Vulkan loader after a Direct3D 12 swap
// chain it could not make).
struct D3dModuleSnapshot {
    HMODULE modules[1024];
    int count;
};
void d3d_modules_snapshot(D3dModuleSnapshot *snapshot);
void d3d_modules_pin_new(const D3dModuleSnapshot *snapshot);
