/*
 * Pure arithmetic on sizes, offsets and indices: an upload's size is worked out, planned against
 * the slot's buffers, then booked by raising used.
 */
#include "d3d12_frames.h"

uint32_t d3d12_row_pitch(int w, int bpp)
{
    if (w <= 0 || bpp <= 0) return 0;
    // Adding 255 and clearing the low eight bits rounds up: 100 pixels of 4 bytes are 400, giving
    // 512.
    return ((uint32_t)w * (uint32_t)bpp + 255u) & ~255u;
}

uint64_t d3d12_upload_bytes(int w, int h, int bpp)
{
    if (h <= 0) return 0;
    return ((uint64_t)h * d3d12_row_pitch(w, bpp) + 511u) & ~(uint64_t)511u;
}

int d3d12_plan_upload(const D3d12UploadBuffer *bufs, int count, uint64_t size, D3d12UploadPlan *plan)
{
    if (size == 0 || !plan) return 0;
    for (int i = 0; i < count; i++)
        if (bufs[i].resource && bufs[i].used + size <= bufs[i].capacity) {
            *plan = D3d12UploadPlan{i, bufs[i].used, 0};
            return 1;
        }
    if (count >= D3D12_UPLOAD_BUFFERS) return 0;
    *plan = D3d12UploadPlan{count, 0, size > D3D12_UPLOAD_MIN ? size : D3D12_UPLOAD_MIN};
    return 1;
}

void d3d12_take_upload(D3d12UploadBuffer *buf, uint64_t size) { buf->used += size; }

int d3d12_overlay_descriptor(int slot, int index)
{
    if (slot < 0 || slot >= D3D12_FRAME_SLOTS || index < 0 || index >= D3D12_OVERLAYS) return -1;
    // Overlay 3 of slot 1 gets 1 + 16 + 3 = 20; descriptor 0 is outside the overlays' range.
    return 1 + D3D12_OVERLAYS * slot + index;
}

int d3d12_should_wait(int have_object, int sync_interval, int tearing, int timeouts)
{
    return have_object && sync_interval && !tearing && timeouts < D3D12_WAIT_TIMEOUTS_MAX;
}
