// The shader library host's work over the bound entry points: presets made into chains,
// the parameter list, the saved parameter text, the frame calls and the library's errors.
#include "shader_host.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/app_settings.h"
#include "ops/settings_file_ops.h"

// Drives shader presets through library functions held as pointers in one global record. Attaching
// fills that table, loading a preset makes a parameter list and a filter chain, and the frame
// calls run the chain. The d3d12_in_use flag decides which chain and parameter function are used.
// Changed parameter values are saved as text in app_settings beside their preset path, and a later
// load of the same path puts them back.
ShaderLibraryHost shader_host;

namespace {

ShaderLibraryHost &h = shader_host;

void set_error(const char *text) { std::snprintf(h.last_error, sizeof h.last_error, "%s", text); }

// The library's text for an error handle, and the handle freed.
void error_to_text(LibraError error)
{
    char *text = nullptr;
    if (h.fn.error_write && h.fn.error_write(error, &text) == 0 && text) {
        set_error(text);
        if (h.fn.error_free_string) h.fn.error_free_string(&text);
    } else {
        set_error("librashader reported an error");
    }
    if (h.fn.error_free) h.fn.error_free(&error);
}

// An error nobody reports (the list of parameters, freeing): only given back.
void drop(LibraError error)
{
    if (error && h.fn.error_free) h.fn.error_free(&error);
}

// 1 when the call succeeded; else its text is set.
int ok(LibraError error)
{
    if (!error) return 1;
    error_to_text(error);
    return 0;
}

// One row per export: the name to look up, where its pointer goes in ShaderLibraryEntries, and
// whether binding fails without it.
struct BindRow {
    const char *name;
    size_t offset;
    int required;
};
#define BIND(name, member, required)                           \
    {                                                          \
        name, offsetof(ShaderLibraryEntries, member), required \
    }
// Five rows are required, enough to load a preset and run it on Direct3D 11. The others may stay
// null, so their users test the pointer first.
const BindRow bind_rows[15] = {
    BIND("libra_preset_create", preset_create, 1),
    BIND("libra_preset_free", preset_free, 1),
    BIND("libra_d3d11_filter_chain_create", d3d11_create, 1),
    BIND("libra_d3d11_filter_chain_frame", d3d11_frame, 1),
    BIND("libra_d3d11_filter_chain_free", d3d11_free, 1),
    BIND("libra_preset_get_runtime_params", get_params, 0),
    BIND("libra_preset_free_runtime_params", free_params, 0),
    BIND("libra_d3d11_filter_chain_set_param", d3d11_set_param, 0),
    BIND("libra_d3d12_filter_chain_create", d3d12_create, 0),
    BIND("libra_d3d12_filter_chain_frame", d3d12_frame, 0),
    BIND("libra_d3d12_filter_chain_free", d3d12_free, 0),
    BIND("libra_d3d12_filter_chain_set_param", d3d12_set_param, 0),
    BIND("libra_error_write", error_write, 0),
    BIND("libra_error_free_string", error_free_string, 0),
    BIND("libra_error_free", error_free, 0),
};
#undef BIND

// Gives the address of the handle, since the library's calls take a pointer to the chain.
LibraChain *active_chain(void) { return h.d3d12_in_use ? &h.d3d12_chain : &h.d3d11_chain; }
LibraSetParam active_set_param(void) { return h.d3d12_in_use ? h.fn.d3d12_set_param : h.fn.d3d11_set_param; }

// Has the callback shape that shader_params_text_apply expects. It tests neither the index nor the
// function pointer, so callers check active_set_param first.
int set_through_library(void *, int i, float value)
{
    return ok(active_set_param()(active_chain(), h.params[i].name, value));
}

// Appends after param_count, which the caller has reset, and stops at SHADER_PARAMS_MAX;
// parameters beyond 96 are left out. Strings are copied, and cut to their fields, so the library's
// list can be freed afterwards.
void copy_params(const LibraParamList &list)
{
    uint64_t n = list.parameters ? list.length : 0;
    for (uint64_t i = 0; i < n && h.param_count < SHADER_PARAMS_MAX; i++) {
        const LibraParam &in = list.parameters[i];
        ShaderParameter &p = h.params[h.param_count++];
        std::snprintf(p.name, sizeof p.name, "%s", in.name ? in.name : "");
        std::snprintf(p.description, sizeof p.description, "%s",
                      in.description ? in.description
                      : in.name      ? in.name
                                     : "");
        p.initial = p.value = in.initial;
        p.minimum = in.minimum;
        p.maximum = in.maximum;
        p.step = in.step;
    }
}

// The saved text belongs to this preset exactly: its values go to the new chain unclamped.
void apply_saved_params(void)
{
    if (!shader_chain_active() || !active_set_param()) return;
    const char *owner = app_settings.shader_params_for;
    // The comparison covers the whole path including its end, so text saved for another preset is
    // left alone and this one keeps its initial values.
    if (std::strncmp(owner, h.loaded_preset, sizeof app_settings.shader_params_for) != 0) return;
    shader_params_text_apply(app_settings.shader_params, SHADER_PARAMS_TEXT - 1, h.params, h.param_count,
                             set_through_library, nullptr);
}

// Shared by both APIs. The old chain and preset path are dropped before anything is tried, so a
// failed load leaves no shader active. State that apply_saved_params reads must be set before the
// call at the end.
int preset_load(void *device, const char *path_in, int d3d12)
{
    char path[512];
    // Copied first because path_in may point at loaded_preset, which is cleared below. A null path
    // becomes empty, and a path over 511 bytes is cut.
    std::snprintf(path, sizeof path, "%s", path_in ? path_in : "");
    shader_chain_free();
    h.loaded_preset[0] = 0;
    h.last_error[0] = 0;
    h.frame_count = 0;
    if (!h.module) {
        set_error("librashader.dll was not found");
        return 0;
    }
    if (d3d12) {
        // These exports are optional when binding, so a library without them still serves Direct3D
        // 11 and is refused only here.
        if (!h.fn.d3d12_create || !h.fn.d3d12_frame || !h.fn.d3d12_free) {
            set_error("this librashader.dll has no Direct3D 12 support");
            return 0;
        }
        // Success is remembered, while a failure is tried again at the next Direct3D 12 load.
        if (!h.dx_compilers_loaded) h.dx_compilers_loaded = h.load_dx_compilers && h.load_dx_compilers();
        if (!h.dx_compilers_loaded) {
            set_error("Direct3D 12 shaders need dxcompiler.dll and dxil.dll in the Plugins folder next to the program, "
                      "and Windows could not load them");
            return 0;
        }
    }
    LibraPreset preset = nullptr;
    if (!ok(h.fn.preset_create(path, &preset))) return 0;
    // Cleared even when the library cannot list parameters, so the previous preset's list does not
    // carry over.
    h.param_count = 0;
    LibraParamList list = {};
    if (h.fn.get_params) {
        // A failure here only leaves the list empty; the preset still loads and last_error stays
        // as it was.
        LibraError error = h.fn.get_params(&preset, &list);
        if (!error) {
            copy_params(list);
            if (h.fn.free_params) drop(h.fn.free_params(list));
        }
        drop(error);
    }
    // The chain takes the preset over, so it is never freed here.
    LibraChain chain = nullptr;
    LibraChainCreate create = d3d12 ? h.fn.d3d12_create : h.fn.d3d11_create;
    if (!ok(create(&preset, device, nullptr, &chain))) return 0;
    // Covers a call that reports no error yet hands back no chain.
    if (!chain) {
        set_error("librashader reported an error");
        return 0;
    }
    (d3d12 ? h.d3d12_chain : h.d3d11_chain) = chain;
    // Set together with the chain and before the saved values are applied, because active_chain
    // and active_set_param choose by it.
    h.d3d12_in_use = d3d12;
    std::snprintf(h.loaded_preset, sizeof h.loaded_preset, "%s", path);
    apply_saved_params();
    return 1;
}

}  // namespace

// Resolves every row even after a miss, but records only the first missing required name. On
// failure the table is emptied before the module is freed, so no pointer into an unloaded library
// remains.
int shader_library_attach(void *module, void *(*lookup)(void *, const char *), const char *path)
{
    h.fn = ShaderLibraryEntries{};
    h.missing[0] = 0;
    for (const BindRow &row : bind_rows) {
        void *entry = lookup(module, row.name);
        if (!entry && row.required && !h.missing[0]) std::snprintf(h.missing, sizeof h.missing, "%s", row.name);
        // Copies the pointer's bytes to the row's offset, which lets one loop fill members of
        // different function types. A missing optional export is stored as null.
        std::memcpy((char *)&h.fn + row.offset, &entry, sizeof entry);
    }
    if (h.missing[0]) {
        // The path given is used only if no file was noted earlier, so the message has something
        // to name.
        if (!h.found_path[0]) std::snprintf(h.found_path, sizeof h.found_path, "%s", path ? path : "librashader.dll");
        h.fn = ShaderLibraryEntries{};
        if (h.free_module) h.free_module(module);
        h.module = nullptr;
        return 0;
    }
    h.module = module;
    return 1;
}

// Picks one of three texts in order: a missing export first, then a file that was found but gave
// an error, else not found. A found path with error 0 and no missing name therefore falls to the
// last text. Output is cut to size.
void shader_load_error_compose(const char *missing, const char *found_path, unsigned long error,
                               const char *system_message, const char *plugins_folder, char *out, size_t size)
{
    if (!out || size == 0) return;
    if (missing && missing[0]) {
        std::snprintf(out, size,
                      "The librashader.dll that was found is not the version this program needs: it has no \"%s\" (it "
                      "is too old or too new).\n\n%s\n\nPut the librashader.dll from this program's zip in the "
                      "Plugins folder:\n%s",
                      missing, found_path, plugins_folder);
    } else if (found_path && found_path[0] && error) {
        const char *hint =
            error == 193 ? (sizeof(void *) == 8
                                ? "It is built for another processor width than this program: this 64-bit program "
                                  "cannot use a 32-bit librashader.dll."
                                : "It is built for another processor width than this program: this 32-bit program "
                                  "cannot use a 64-bit librashader.dll.")
                         : "A file it needs may be missing: it uses D3DX9_43.dll (DirectX End-User Runtime) and the "
                           "Visual C++ 2015-2022 runtime.";
        std::snprintf(out, size, "librashader.dll was found but Windows could not load it (error %lu: %s).\n\n%s\n\n%s",
                      error, system_message ? system_message : "", found_path, hint);
    } else {
        std::snprintf(
            out, size,
            "Shaders need librashader.dll, and it was not found.\n\nPut librashader.dll (it is in the zip the "
            "program came in) in the Plugins folder:\n%s\n\nThen turn the shader on again.",
            plugins_folder);
    }
}

int shader_preset_load_d3d11(void *device, const char *path) { return preset_load(device, path, 0); }
int shader_preset_load_d3d12(void *device, const char *path) { return preset_load(device, path, 1); }

void shader_preset_unload(void)
{
    shader_chain_free();
    h.loaded_preset[0] = 0;
}

// Frees whichever chain exists but keeps loaded_preset, so the path can still be read for loading
// again. The handles are nulled even if the library reports an error, so they are not freed twice.
void shader_chain_free(void)
{
    if (h.d3d11_chain && h.fn.d3d11_free) drop(h.fn.d3d11_free(&h.d3d11_chain));
    if (h.d3d12_chain && h.fn.d3d12_free) drop(h.fn.d3d12_free(&h.d3d12_chain));
    h.d3d11_chain = h.d3d12_chain = nullptr;
    h.d3d12_in_use = 0;
}

int shader_chain_active(void) { return h.d3d11_chain || h.d3d12_chain; }
// Reads 0 without a chain although param_count keeps its old value, which also makes
// shader_param_get return null then.
int shader_param_count(void) { return shader_chain_active() ? h.param_count : 0; }

const ShaderParameter *shader_param_get(int i) { return i >= 0 && i < shader_param_count() ? &h.params[i] : nullptr; }

// Clamps, hands the value to the library, and only after success updates the list and the
// settings. With a range of 0 to 2, a value of 3 is sent and stored as 2. A refused value changes
// nothing here.
int shader_param_set(int i, float value)
{
    if (!shader_chain_active() || !active_set_param() || i < 0 || i >= h.param_count) return 0;
    ShaderParameter &p = h.params[i];
    if (value < p.minimum) value = p.minimum;
    if (value > p.maximum) value = p.maximum;
    if (!set_through_library(nullptr, i, value)) return 0;
    p.value = value;
    shader_params_text_build(h.params, h.param_count, app_settings.shader_params, sizeof app_settings.shader_params);
    static_assert(sizeof app_settings.shader_params_for == sizeof h.loaded_preset, "the preset path is kept whole");
    // The path is saved with the text, because apply_saved_params ignores text whose path differs.
    // The equal sizes asserted above let the whole array be copied.
    std::memcpy(app_settings.shader_params_for, h.loaded_preset, sizeof h.loaded_preset);
    settings_file_ops.save();
    return 1;
}

int shader_chain_frame_d3d11(void *context, void *frame_view, void *target, int x, int y, int w, int h_)
{
    // Returns 0 without touching last_error, so an error text read after this may be from an
    // earlier call.
    if (!h.d3d11_chain || h.d3d12_in_use || w <= 0 || h_ <= 0) return 0;
    LibraViewport viewport = {(float)x, (float)y, (uint32_t)w, (uint32_t)h_};
    LibraError error =
        h.fn.d3d11_frame(&h.d3d11_chain, context, h.frame_count, frame_view, target, &viewport, nullptr, nullptr);
    // Counts failed frames too. A load resets it, so the first frame of a new chain is number 0.
    h.frame_count++;
    return ok(error);
}

int shader_chain_frame_d3d12(void *command_list, void *frame_texture, unsigned long long target_descriptor, int format,
                             int target_w, int target_h, int x, int y, int w, int h_)
{
    if (!h.d3d12_chain || !h.d3d12_in_use || w <= 0 || h_ <= 0) return 0;
    // The source is passed as a resource and the target as a descriptor with format and full size.
    // The viewport is the separate rectangle drawn inside that target.
    LibraD3d12Image image = {};
    image.kind = LIBRA_D3D12_IMAGE_RESOURCE;
    image.resource = frame_texture;
    LibraD3d12Image out = {};
    out.kind = LIBRA_D3D12_IMAGE_OUTPUT;
    out.output = {target_descriptor, (uint32_t)format, (uint32_t)target_w, (uint32_t)target_h};
    LibraViewport viewport = {(float)x, (float)y, (uint32_t)w, (uint32_t)h_};
    LibraError error =
        h.fn.d3d12_frame(&h.d3d12_chain, command_list, h.frame_count, image, out, &viewport, nullptr, nullptr);
    h.frame_count++;
    return ok(error);
}

const char *shader_last_error(void) { return h.last_error; }
const char *shader_loaded_preset_path(void) { return h.loaded_preset; }

// Writes only values that differ from their initial ones, so a parameter left out means its
// default. A value of 2.5 for a parameter named GAMMA gives GAMMA=2.5; which is 10 bytes. The text
// is terminated after each entry, so stopping early still leaves it readable.
void shader_params_text_build(const ShaderParameter *params, int count, char *out, size_t size)
{
    if (!out || size == 0) return;
    out[0] = 0;
    size_t length = 0;
    for (int i = 0; i < count; i++) {
        const ShaderParameter &p = params[i];
        if (p.value == p.initial) continue;  // a NaN always differs
        char entry[128];
        int n = std::snprintf(entry, sizeof entry, "%s=%g;", p.name, (double)p.value);
        // A cut entry would read back as another value: it is left out, and the text ends.
        if (n < 0 || (size_t)n >= sizeof entry || length + (size_t)n >= size) break;
        std::memcpy(out + length, entry, (size_t)n + 1);
        length += (size_t)n;
    }
}

// Splits the text at semicolons and each piece at its first equals sign; a piece without one is
// skipped. For A=1;B=2.5 the first piece spans 0 to 3, the next starts at 4 and ends at 9, and
// start then becomes 10, which ends the loop. Unknown names are ignored, and if a name is repeated
// the later value wins.
void shader_params_text_apply(const char *text, size_t text_max, ShaderParameter *params, int count,
                              int (*set)(void *, int, float), void *context)
{
    if (!text) return;
    size_t end = 0;
    while (end < text_max && text[end]) end++;
    size_t start = 0;
    while (start < end) {
        size_t stop = start;
        while (stop < end && text[stop] != ';') stop++;
        const char *eq = (const char *)std::memchr(text + start, '=', stop - start);
        if (eq) {
            size_t name_len = (size_t)(eq - (text + start));
            size_t value_len = (size_t)(text + stop - (eq + 1));
            char value_text[SHADER_PARAMS_TEXT];
            if (value_len >= sizeof value_text) value_len = sizeof value_text - 1;
            // strtod needs a terminated string, so the value is copied out and cut if too long.
            // Text that is not a number reads as 0.
            std::memcpy(value_text, eq + 1, value_len);
            value_text[value_len] = 0;
            float value = (float)std::strtod(value_text, nullptr);
            for (int i = 0; i < count; i++) {
                ShaderParameter &p = params[i];
                // Lengths are compared first, so a name that is only a prefix of another does not
                // match. The loop goes on after a match, so parameters sharing a name all get the
                // value.
                if (std::strlen(p.name) != name_len || std::memcmp(p.name, text + start, name_len) != 0) continue;
                if (set(context, i, value)) p.value = value;
            }
        }
        start = stop + 1;
    }
}
