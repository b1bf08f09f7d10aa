// Finding and loading librashader.dll, and dxil.dll with dxcompiler.dll for its Direct3D 12
// path; the explanation of a library that could not be used.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "shader_host.h"

namespace {

// The program's folder with its trailing '\'.
int program_folder(char *out, size_t size)
{
    char module[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
    if (n == 0 || n >= sizeof module - 1) return 0;
    char *cut = std::strrchr(module, '\\');
    if (!cut) return 0;
    cut[1] = 0;
    return std::snprintf(out, size, "%s", module) < (int)size;
}

int file_exists(const char *path)
{
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void *lookup(void *module, const char *name) { return (void *)GetProcAddress((HMODULE)module, name); }
void free_module(void *module) { FreeLibrary((HMODULE)module); }

HMODULE load_beside(const char *folder, const char *name)
{
    char path[MAX_PATH + 32];
    if (std::snprintf(path, sizeof path, "%s%s", folder, name) >= (int)sizeof path) return nullptr;
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Kept loaded for the run once both are there; the program calls nothing in them.
int load_dx_compilers(void)
{
    char folder[MAX_PATH];
    if (!program_folder(folder, sizeof folder)) return 0;
    char plugins[MAX_PATH + 16];
    std::snprintf(plugins, sizeof plugins, "%sPlugins\\", folder);
    HMODULE dxil = load_beside(plugins, "dxil.dll");
    HMODULE compiler = load_beside(plugins, "dxcompiler.dll");
    if (!compiler) {
        dxil = load_beside(folder, "dxil.dll");
        compiler = load_beside(folder, "dxcompiler.dll");
    }
    return dxil && compiler;
}

}  // namespace

int shader_library_load(void)
{
    ShaderLibraryHost &h = shader_host;
    if (h.module) return 1;
    h.found_path[0] = 0;
    h.load_error = 0;
    h.missing[0] = 0;
    h.free_module = free_module;
    h.load_dx_compilers = load_dx_compilers;
    char folder[MAX_PATH];
    if (!program_folder(folder, sizeof folder)) folder[0] = 0;
    HMODULE module = nullptr;
    // The Plugins folder, then the program's folder; each file found is remembered.
    const char *const places[2] = {"Plugins\\librashader.dll", "librashader.dll"};
    for (const char *place : places) {
        if (module || !folder[0]) break;
        char path[sizeof h.found_path];
        if (std::snprintf(path, sizeof path, "%s%s", folder, place) >= (int)sizeof path || !file_exists(path)) continue;
        if (!h.found_path[0]) std::snprintf(h.found_path, sizeof h.found_path, "%s", path);
        module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module && !h.load_error) h.load_error = GetLastError();
    }
    // Last the system's search, without the current folder: a DLL planted in the working
    // folder is never loaded.
    if (!module) module = LoadLibraryExA("librashader.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module) return 0;
    return shader_library_attach(module, lookup, h.found_path[0] ? h.found_path : nullptr);
}

int shader_library_loaded(void) { return shader_host.module != nullptr; }

void shader_library_load_error_text(char *out, int size)
{
    if (!out || size <= 0) return;
    const ShaderLibraryHost &h = shader_host;
    char folder[MAX_PATH], plugins[MAX_PATH + 16];
    if (!program_folder(folder, sizeof folder)) folder[0] = 0;
    std::snprintf(plugins, sizeof plugins, "%sPlugins", folder);
    char message[201] = "";
    if (h.load_error && !h.missing[0]) {
        DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, h.load_error, 0,
                                 message, sizeof message - 1, nullptr);
        if (n >= sizeof message) n = sizeof message - 1;
        message[n] = 0;
        while (n > 0 && (message[n - 1] == ' ' || message[n - 1] == '\r' || message[n - 1] == '\n')) message[--n] = 0;
    }
    shader_load_error_compose(h.missing, h.found_path, h.load_error, message, plugins, out, (size_t)size);
}

// Tests: forgets the loaded library so that the next load searches again.
void shader_library_test_unload(void)
{
    ShaderLibraryHost &h = shader_host;
    shader_preset_unload();
    if (h.module) FreeLibrary((HMODULE)h.module);
    h.module = nullptr;
    h.fn = ShaderLibraryEntries{};
    h.found_path[0] = 0;
    h.load_error = 0;
    h.missing[0] = 0;
}
void *shader_library_test_module(void) { return shader_host.module; }
