// The shader library host: librashader.dll loaded at run time and bound by name, shader
// presets (.slangp) made into filter chains for the Direct3D 11 or 12 device, the preset's
// parameters with the changed ones kept in the settings, and the chain run on each frame.
// Everything but finding and loading the files (shader_host_win32.cpp) is plain code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shader_library_abi.h"

constexpr int SHADER_PARAMS_MAX = 96;
constexpr int SHADER_PARAMS_TEXT = 1024;  // the shader_params setting
constexpr int SHADER_ERROR_TEXT = 256;

struct ShaderParameter {
    char name[64];         // UTF-8, empty when the library gives none
    char description[96];  // the name when the library gives none
    float initial, minimum, maximum, step, value;
};

// The library's entry points, in binding order.
struct ShaderLibraryEntries {
    LibraPresetCreate preset_create;
    LibraPresetFree preset_free;
    LibraChainCreate d3d11_create;
    LibraD3d11Frame d3d11_frame;
    LibraChainFree d3d11_free;
    LibraGetParams get_params;
    LibraFreeParams free_params;
    LibraSetParam d3d11_set_param;
    LibraChainCreate d3d12_create;
    LibraD3d12Frame d3d12_frame;
    LibraChainFree d3d12_free;
    LibraSetParam d3d12_set_param;
    LibraErrorWrite error_write;
    LibraErrorFreeString error_free_string;
    LibraErrorFree error_free;
};

struct ShaderLibraryHost {
    void *module;              // null while not loaded
    char found_path[292];      // the librashader.dll found, "" when none
    unsigned long load_error;  // Windows error of loading that file, 0 none
    char missing[64];          // the first required function the file lacked
    ShaderLibraryEntries fn;
    LibraChain d3d11_chain, d3d12_chain;  // at most one exists
    int d3d12_in_use;
    int dx_compilers_loaded;
    char last_error[SHADER_ERROR_TEXT];
    char loaded_preset[512];
    uint64_t frame_count;
    int param_count;
    ShaderParameter params[SHADER_PARAMS_MAX];
    // Platform side: frees a module; loads dxil.dll and dxcompiler.dll (1 when both are there).
    void (*free_module)(void *module);
    int (*load_dx_compilers)(void);
};
extern ShaderLibraryHost shader_host;

// Binding: lookup(module, name) gives an export or null. 1 when every required function is
// there; else the first missing one is remembered with path, and the module is freed.
int shader_library_attach(void *module, void *(*lookup)(void *module, const char *name), const char *path);

// Windows side (shader_host_win32.cpp): load and bind once; whether it is loaded; the
// explanation for the user of why it is not usable (cut to size).
int shader_library_load(void);
int shader_library_loaded(void);
void shader_library_load_error_text(char *out, int size);
// Tests: forget the loaded library (the next load searches again); the module loaded.
void shader_library_test_unload(void);
void *shader_library_test_module(void);

// The three explanations. found_path "" and error 0 and missing "": nothing was found;
// system_message is Windows' text for the error (already trimmed).
void shader_load_error_compose(const char *missing, const char *found_path, unsigned long error,
                               const char *system_message, const char *plugins_folder, char *out, size_t size);

// A preset for one API: 1 on success, 0 with shader_last_error set.
int shader_preset_load_d3d11(void *device, const char *path);
int shader_preset_load_d3d12(void *device, const char *path);
// Frees the chains and forgets the preset, so that no new device loads it again.
void shader_preset_unload(void);

void shader_chain_free(void);
int shader_chain_active(void);
int shader_param_count(void);
const ShaderParameter *shader_param_get(int i);
int shader_param_set(int i, float value);
int shader_chain_frame_d3d11(void *context, void *frame_view, void *target, int x, int y, int w, int h);
int shader_chain_frame_d3d12(void *command_list, void *frame_texture, unsigned long long target_descriptor, int format,
                             int target_w, int target_h, int x, int y, int w, int h);
const char *shader_last_error(void);
const char *shader_loaded_preset_path(void);

// The saved parameter text. Builds "%s=%g;" entries of the changed parameters into out
// (an entry that does not fit whole is left out and ends the text).
void shader_params_text_build(const ShaderParameter *params, int count, char *out, size_t size);
// Calls set(context, index, value) for every parameter named in the text (read up to
// text_max bytes); a set that returns 1 makes the value current.
void shader_params_text_apply(const char *text, size_t text_max, ShaderParameter *params, int count,
                              int (*set)(void *context, int index, float value), void *context);
