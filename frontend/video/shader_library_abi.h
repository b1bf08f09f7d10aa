// The C interface of librashader.dll as the program calls it. Handles are opaque; every
// function that returns an error handle returns null on success. Device, context, views,
// resources and command lists are the Direct3D objects, passed as plain pointers.
#pragma once

#include <cstdint>

typedef void *LibraError;
typedef void *LibraPreset;
typedef void *LibraChain;

// Where a frame is drawn in the output: x and y as floats, the size as unsigned integers.
struct LibraViewport {
    float x, y;
    uint32_t width, height;
};

// One preset parameter as the library lists it (name and description may be null).
struct LibraParam {
    const char *name;
    const char *description;
    float initial, minimum, maximum, step;
};
// The list: the entries, their count and a word the library keeps for freeing it.
struct LibraParamList {
    const LibraParam *parameters;
    uint64_t length;
    uint64_t library_word;
};

// A Direct3D 12 image handed to the frame call: its kind, then what that kind carries.
enum LibraD3d12ImageKind : uint32_t {
    LIBRA_D3D12_IMAGE_RESOURCE = 0,  // a texture resource
    LIBRA_D3D12_IMAGE_SOURCE = 1,    // a shader resource descriptor with its resource
    LIBRA_D3D12_IMAGE_OUTPUT = 2,    // a render-target descriptor with its format and size
};
struct LibraD3d12Output {
    uint64_t descriptor;  // D3D12_CPU_DESCRIPTOR_HANDLE
    uint32_t format;      // DXGI_FORMAT
    uint32_t width, height;
};
struct LibraD3d12Image {
    LibraD3d12ImageKind kind;
    union {
        void *resource;  // ID3D12Resource
        struct {
            uint64_t descriptor;
            void *resource;
        } source;
        LibraD3d12Output output;
    };
};

typedef LibraError (*LibraPresetCreate)(const char *path, LibraPreset *out);
typedef LibraError (*LibraPresetFree)(LibraPreset *preset);
typedef LibraError (*LibraChainCreate)(LibraPreset *preset, void *device, const void *options, LibraChain *out);
typedef LibraError (*LibraD3d11Frame)(LibraChain *chain, void *context, uint64_t frame_count, void *image_view,
                                      void *target_view, const LibraViewport *viewport, const float *mvp,
                                      const void *options);
typedef LibraError (*LibraChainFree)(LibraChain *chain);
typedef LibraError (*LibraGetParams)(LibraPreset *preset, LibraParamList *out);
typedef LibraError (*LibraFreeParams)(LibraParamList list);
typedef LibraError (*LibraSetParam)(LibraChain *chain, const char *name, float value);
typedef LibraError (*LibraD3d12Frame)(LibraChain *chain, void *command_list, uint64_t frame_count,
                                      LibraD3d12Image image, LibraD3d12Image out, const LibraViewport *viewport,
                                      const float *mvp, const void *options);
typedef int32_t (*LibraErrorWrite)(LibraError error, char **out);
typedef int32_t (*LibraErrorFreeString)(char **text);
typedef int32_t (*LibraErrorFree)(LibraError *error);
