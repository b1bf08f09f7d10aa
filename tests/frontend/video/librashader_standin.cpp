// A stand-in librashader.dll for the shader host's tests. It exports the library's names,
// records every call in a log the test reads (standin_log), and makes presets from what
// the .slangp file says, one key=value a line:
//   params=N         parameters: "tint" (0.25 in 0-1, step 0.05), then "p1", "p2" ... (0.5 in 0-1, step 0.1)
//   null_name=K      parameter K has no name; null_description=K none of its description
//   fail=preset      the preset does not load (error "stand-in: broken preset"); fail=chain the chain
//   fail=params      the parameters cannot be listed
// The Direct3D 11 frame fills the target's texture within the viewport with the colour of
// "tint" (red tint, green 0.5, blue 1 - tint); the Direct3D 12 frame records a clear of the
// target to that colour within the viewport on the command list. Variants leave exports out
// (STANDIN_NO_D3D11_SET_PARAM, STANDIN_NO_D3D12, STANDIN_NO_D3D11_CHAIN: neither the Direct3D 11 create nor its free).
#include <windows.h>
#include <d3d11.h>
#include <d3d12.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shader_library_abi.h"

// Answers the shader host's calls with small heap objects. A preset file becomes a Preset,
// creating a chain uses that preset up and leaves a Chain, and the frame calls paint the chain's
// tint. The create, free and set_param exports pass 11 or 12 to shared helpers, so a chain made
// for one API is refused by the other. A null LibraError means success; otherwise the caller holds
// a heap Error that it can read with libra_error_write and must release with libra_error_free. The
// log, the failure counter and the parameter tables are shared by the whole DLL. C linkage keeps
// the exported names unmangled for lookup by name.
#define EXPORT extern "C" __declspec(dllexport)

namespace {

// standin_log hands out this buffer itself, so it has to stay terminated after each append.
char log_text[1 << 16];
size_t log_length;
int frames_to_fail;

// Appends one line to the log. The exports call it before checking their arguments, so refused
// calls are logged too.
void note(const char *format, ...)
{
    char line[600];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the length the whole text would have had; a longer line was cut to 599
    // characters, and only those may be copied.
    if ((size_t)n >= sizeof line) n = sizeof line - 1;
    // The 2 leaves room for the newline and the terminator. A line that does not fit is dropped
    // whole, so the log never ends in half an entry.
    if (log_length + (size_t)n + 2 >= sizeof log_text) return;
    std::memcpy(log_text + log_length, line, (size_t)n);
    log_length += (size_t)n;
    log_text[log_length++] = '\n';
    log_text[log_length] = 0;
}

struct Error {
    char text[160];
};
// The returned block belongs to the caller until libra_error_free takes it.
LibraError error(const char *text)
{
    Error *e = (Error *)std::calloc(1, sizeof(Error));
    std::snprintf(e->text, sizeof e->text, "%s", text);
    return e;
}

// null_name and null_description hold a parameter index, or -1 when the file does not set them; as
// indexes start at 0, -1 matches no parameter.
struct Preset {
    int params, null_name, null_description;
    int fail_chain, fail_params;
};

struct Chain {
    int api;
    float tint;
};

// Finds the key's first occurrence anywhere in the text and reads the number after it, so the key
// must include its equals sign. atoi stops at the line end: params=3 gives 3. A missing key gives
// -1.
int key_value(const char *text, const char *key)
{
    const char *p = std::strstr(text, key);
    return p ? std::atoi(p + std::strlen(key)) : -1;
}

// These tables are static, so the pointers in a returned list stay valid after the preset is
// freed, but the next listing overwrites them. The 400 rows match the limit set in
// libra_preset_create.
char param_names[400][16];
char param_descriptions[400][32];
LibraParam param_list[400];

// The tint is held to 0-1 here, not when it is set. The starting 0.25 gives red 0.25, green 0.5,
// blue 0.75.
void tint_color(const Chain *c, float out[4])
{
    float t = c->tint < 0 ? 0 : c->tint > 1 ? 1 : c->tint;
    out[0] = t;
    out[1] = 0.5f;
    out[2] = 1 - t;
    out[3] = 1;
}

// Returns null when the frame may be drawn. The chain and viewport are checked first, so a call
// refused for those does not use up one of the requested failures.
LibraError frame_check(Chain *c, int api, const LibraViewport *vp)
{
    if (!c || c->api != api) return error("stand-in: wrong chain");
    if (!vp) return error("stand-in: no viewport");
    if (frames_to_fail > 0) {
        frames_to_fail--;
        return error("stand-in: frame failed");
    }
    return nullptr;
}

}  // namespace

// Returns the live buffer, not a copy: later calls add to it and clearing empties it.
EXPORT const char *standin_log(void) { return log_text; }
EXPORT void standin_log_clear(void) { log_length = 0, log_text[0] = 0; }
// The next n otherwise valid frames fail, counted over both APIs together; 0 cancels what is left.
EXPORT void standin_fail_frames(int n) { frames_to_fail = n; }

EXPORT LibraError libra_preset_create(const char *path, LibraPreset *out)
{
    note("preset_create %s", path);
    // One byte is kept back for the terminator, so only the first 2047 bytes of a preset file
    // count.
    char text[2048] = "";
    FILE *f = std::fopen(path, "rb");
    if (!f) return error("stand-in: no such preset");
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    if (std::strstr(text, "fail=preset")) return error("stand-in: broken preset");
    Preset *p = (Preset *)std::calloc(1, sizeof(Preset));
    int params = key_value(text, "params=");
    // A file without the key gets the single tint parameter, and a count such as 500 is cut to
    // 400, the size of the tables.
    p->params = params < 0 ? 1 : params > 400 ? 400 : params;
    p->null_name = key_value(text, "null_name=");
    p->null_description = key_value(text, "null_description=");
    p->fail_chain = std::strstr(text, "fail=chain") != nullptr;
    p->fail_params = std::strstr(text, "fail=params") != nullptr;
    *out = p;
    return nullptr;
}

// Clears the caller's handle after freeing. chain_create clears it too, so freeing a preset that a
// chain has already taken does nothing beyond the log line.
EXPORT LibraError libra_preset_free(LibraPreset *preset)
{
    note("preset_free");
    if (preset && *preset) std::free(*preset);
    if (preset) *preset = nullptr;
    return nullptr;
}

EXPORT LibraError libra_preset_get_runtime_params(LibraPreset *preset, LibraParamList *out)
{
    Preset *p = (Preset *)*preset;
    note("get_params %d", p->params);
    if (p->fail_params) return error("stand-in: no parameters");
    for (int i = 0; i < p->params; i++) {
        // Parameter 0 uses a format with no %d, and the surplus argument is ignored, which yields
        // tint; the others become p1, p2 and so on.
        std::snprintf(param_names[i], sizeof param_names[i], i ? "p%d" : "tint", i);
        std::snprintf(param_descriptions[i], sizeof param_descriptions[i], i ? "Parameter %d" : "Tint", i);
        LibraParam &e = param_list[i];
        e.name = i == p->null_name ? nullptr : param_names[i];
        e.description = i == p->null_description ? nullptr : param_descriptions[i];
        e.initial = i ? 0.5f : 0.25f;
        e.minimum = 0;
        e.maximum = 1;
        e.step = i ? 0.1f : 0.05f;
    }
    out->parameters = param_list;
    out->length = (uint64_t)p->params;
    // A marker the host has to hand back unchanged when it frees the list.
    out->library_word = 0x5EED;
    return nullptr;
}

// The list arrives by value, so the log can show whether the host passed the whole structure back:
// kept when the marker survived, lost when not. Nothing is released, as the tables are static.
EXPORT LibraError libra_preset_free_runtime_params(LibraParamList list)
{
    note("free_params %d %s", (int)list.length, list.library_word == 0x5EED ? "kept" : "lost");
    return nullptr;
}

namespace {

// Takes the preset over: it is freed and the caller's handle cleared even when the chain then
// fails, so the host must not use that preset again.
LibraError chain_create(int api, LibraPreset *preset, void *device, const void *options, LibraChain *out)
{
    Preset *p = preset ? (Preset *)*preset : nullptr;
    note("d3d%d_create %s %s", api, device ? "device" : "no-device", options ? "options" : "no-options");
    if (!p) return error("stand-in: no preset");
    // Read before the preset is freed, since the failure is reported only afterwards.
    int fail = p->fail_chain;
    std::free(p);
    *preset = nullptr;
    if (fail) return error("stand-in: the chain could not be made");
    Chain *c = (Chain *)std::calloc(1, sizeof(Chain));
    c->api = api;
    // Must equal the initial value listed for tint, so that an untouched chain draws what the
    // parameter list promises.
    c->tint = 0.25f;
    *out = c;
    return nullptr;
}

LibraError chain_free(int api, LibraChain *chain)
{
    note("d3d%d_free", api);
    if (chain && *chain) std::free(*chain);
    if (chain) *chain = nullptr;
    return nullptr;
}

// Only tint changes the picture. Other names are logged and accepted, which lets a test check what
// was sent.
LibraError set_param(int api, LibraChain *chain, const char *name, float value)
{
    note("d3d%d_set_param %s %g", api, name, (double)value);
    Chain *c = chain ? (Chain *)*chain : nullptr;
    if (!c || c->api != api) return error("stand-in: wrong chain");
    if (!std::strcmp(name, "tint")) c->tint = value;
    return nullptr;
}

}  // namespace

#ifndef STANDIN_NO_D3D11_CHAIN
EXPORT LibraError libra_d3d11_filter_chain_create(LibraPreset *preset, void *device, const void *options,
                                                  LibraChain *out)
{
    return chain_create(11, preset, device, options, out);
}
EXPORT LibraError libra_d3d11_filter_chain_free(LibraChain *chain) { return chain_free(11, chain); }
#endif

EXPORT LibraError libra_d3d11_filter_chain_frame(LibraChain *chain, void *context, uint64_t frame_count,
                                                 void *image_view, void *target_view, const LibraViewport *vp,
                                                 const float *mvp, const void *options)
{
    Chain *c = chain ? (Chain *)*chain : nullptr;
    // A missing viewport is logged as -1,-1 0x0, because this line runs before frame_check refuses
    // it.
    note("d3d11_frame %llu %g,%g %ux%u %s%s", (unsigned long long)frame_count, vp ? vp->x : -1.0f, vp ? vp->y : -1.0f,
         vp ? vp->width : 0, vp ? vp->height : 0, image_view ? "image" : "no-image", mvp || options ? " extra" : "");
    if (LibraError e = frame_check(c, 11, vp)) return e;
    // The target's texture within the viewport takes the colour (B8G8R8A8, as the back buffer).
    float color[4];
    tint_color(c, color);
    // Adding 0.5 rounds to the nearest byte. Tint 0.25 gives red 64, green 128 and blue 191, so
    // the pixel is 0xFF4080BF.
    uint32_t bgra = 0xFF000000u | (uint32_t)(color[0] * 255 + 0.5f) << 16 | (uint32_t)(color[1] * 255 + 0.5f) << 8 |
                    (uint32_t)(color[2] * 255 + 0.5f);
    // GetResource adds a reference, which the Release below gives back.
    ID3D11Resource *texture = nullptr;
    ((ID3D11RenderTargetView *)target_view)->GetResource(&texture);
    if (!texture) return error("stand-in: no target");
    size_t n = (size_t)vp->width * vp->height;
    uint32_t *pixels = (uint32_t *)std::malloc(n * 4);
    for (size_t i = 0; i < n; i++) pixels[i] = bgra;
    // Right and bottom are exclusive, and the depth range 0 to 1 covers the single layer of a 2D
    // texture.
    D3D11_BOX box = {(UINT)vp->x, (UINT)vp->y, 0, (UINT)vp->x + vp->width, (UINT)vp->y + vp->height, 1};
    ((ID3D11DeviceContext *)context)->UpdateSubresource(texture, 0, &box, pixels, vp->width * 4, 0);
    // UpdateSubresource has taken its copy by the time it returns, so the pixels can go.
    std::free(pixels);
    texture->Release();
    return nullptr;
}

#ifndef STANDIN_NO_D3D11_SET_PARAM
EXPORT LibraError libra_d3d11_filter_chain_set_param(LibraChain *chain, const char *name, float value)
{
    return set_param(11, chain, name, value);
}
#endif

#ifndef STANDIN_NO_D3D12
EXPORT LibraError libra_d3d12_filter_chain_create(LibraPreset *preset, void *device, const void *options,
                                                  LibraChain *out)
{
    return chain_create(12, preset, device, options, out);
}
EXPORT LibraError libra_d3d12_filter_chain_free(LibraChain *chain) { return chain_free(12, chain); }
EXPORT LibraError libra_d3d12_filter_chain_set_param(LibraChain *chain, const char *name, float value)
{
    return set_param(12, chain, name, value);
}
// Nothing is painted during the call; the clear takes effect when the host executes the command
// list.
EXPORT LibraError libra_d3d12_filter_chain_frame(LibraChain *chain, void *command_list, uint64_t frame_count,
                                                 LibraD3d12Image image, LibraD3d12Image out, const LibraViewport *vp,
                                                 const float *mvp, const void *options)
{
    Chain *c = chain ? (Chain *)*chain : nullptr;
    note("d3d12_frame %llu %g,%g %ux%u image %u %s out %u %u %ux%u%s", (unsigned long long)frame_count,
         vp ? vp->x : -1.0f, vp ? vp->y : -1.0f, vp ? vp->width : 0, vp ? vp->height : 0, (unsigned)image.kind,
         image.resource ? "resource" : "none", (unsigned)out.kind, out.output.format, out.output.width,
         out.output.height, mvp || options ? " extra" : "");
    if (LibraError e = frame_check(c, 12, vp)) return e;
    // The image union is read according to its kind, so the output fields are used as a target
    // only after this check.
    if (image.kind != LIBRA_D3D12_IMAGE_RESOURCE || out.kind != LIBRA_D3D12_IMAGE_OUTPUT)
        return error("stand-in: wrong image kinds");
    float color[4];
    tint_color(c, color);
    D3D12_CPU_DESCRIPTOR_HANDLE target;
    target.ptr = (SIZE_T)out.output.descriptor;
    // Limits the clear to the viewport, so the rest of the target keeps its contents.
    D3D12_RECT rect = {(LONG)vp->x, (LONG)vp->y, (LONG)vp->x + (LONG)vp->width, (LONG)vp->y + (LONG)vp->height};
    ((ID3D12GraphicsCommandList *)command_list)->ClearRenderTargetView(target, color, 1, &rect);
    return nullptr;
}
#endif

// Gives the caller its own copy of the text, to be released with libra_error_free_string. The
// error itself stays alive and needs its own libra_error_free. Returns 1 and writes nothing when
// either argument is null.
EXPORT int32_t libra_error_write(LibraError e, char **out)
{
    note("error_write");
    if (!e || !out) return 1;
    *out = (char *)std::malloc(sizeof(((Error *)e)->text));
    std::memcpy(*out, ((Error *)e)->text, sizeof(((Error *)e)->text));
    return 0;
}

EXPORT int32_t libra_error_free_string(char **text)
{
    note("error_free_string");
    if (text && *text) std::free(*text);
    if (text) *text = nullptr;
    return 0;
}

// Clears the caller's handle, so a second call on it frees nothing.
EXPORT int32_t libra_error_free(LibraError *e)
{
    note("error_free");
    if (e && *e) std::free(*e);
    if (e) *e = nullptr;
    return 0;
}
