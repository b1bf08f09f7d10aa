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

// Up to count adapter names of 96 bytes each; how many were written.
int d3d_list_adapters(char (*names)[96], int count);

// D3DCompile of source with no macros, no include handler and flags 0; a failure logs
// "<who>: the shader <entry> did not compile..." and gives null.
ID3DBlob *d3d_compile(const char *who, const char *source, const char *entry, const char *target);

// Registers the class of a back end's child surface window once (no erase, arrow cursor,
// black background) and hands its name to the shell; 1 when registered.
int d3d_register_surface_class(const char *name);
