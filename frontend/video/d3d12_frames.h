// The bookkeeping of the Direct3D 12 renderer that needs no device: how pixels are laid out
// in upload buffers, which buffer of a frame slot takes an upload, where each overlay's view
// sits in the shader-resource heap, and when the frame-latency object is waited for.
#pragma once

#include <cstdint>

constexpr int D3D12_FRAME_SLOTS = 2;
constexpr int D3D12_UPLOAD_BUFFERS = 6;           // per frame slot
constexpr int D3D12_OVERLAYS = 16;                // per frame slot
constexpr uint64_t D3D12_UPLOAD_MIN = 16u << 20;  // smallest upload buffer
constexpr int D3D12_SRV_DESCRIPTORS = 1 + D3D12_FRAME_SLOTS * D3D12_OVERLAYS;
constexpr int D3D12_WAIT_TIMEOUTS_MAX = 3;  // then Present paces the frames

struct D3d12UploadBuffer {
    void *resource;   // the ID3D12Resource
    uint8_t *mapped;  // kept mapped for its whole life
    uint64_t capacity;
    uint64_t used;  // bytes taken this frame
};

struct D3d12UploadPlan {
    int buffer;             // index in the slot
    uint64_t offset;        // where the rows start
    uint64_t new_capacity;  // above 0: the buffer must be made first with this size
};

// Row pitch: width x bytes per pixel rounded up to 256; size: height x row pitch rounded
// up to 512. 0 for sizes of 0 or less.
uint32_t d3d12_row_pitch(int w, int bytes_per_pixel);
uint64_t d3d12_upload_bytes(int w, int h, int bytes_per_pixel);

// The first of the slot's count buffers with size bytes free, else a new buffer (the larger
// of size and 16 MiB) while the slot has fewer than six; 0 when all six are full. Marks
// nothing: d3d12_take_upload does once the buffer exists.
int d3d12_plan_upload(const D3d12UploadBuffer *bufs, int count, uint64_t size, D3d12UploadPlan *plan);
void d3d12_take_upload(D3d12UploadBuffer *buf, uint64_t size);

// Descriptor of overlay index of a frame slot (1 + 16 x slot + index); -1 past the 16th.
int d3d12_overlay_descriptor(int slot, int index);

// The frame slot of the count of frames presented.
inline int d3d12_frame_slot(uint64_t presented) { return (int)(presented & 1); }

// Whether a frame waits for the frame-latency waitable object: it exists, the sync interval
// is 1, tearing is off and fewer than three waits in a row timed out.
int d3d12_should_wait(int have_object, int sync_interval, int tearing, int timeouts);
