// The Direct3D 12 renderer.
#include <windows.h>
// Methods that return a structure (descriptor handles, resource descriptions) return it
// through a hidden pointer in the Windows C++ ABI; without this the headers' C++ methods
// expect it in a register, and the handles read back as garbage.
#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#include <d3d12.h>
#include <dxgi1_5.h>

#include <cstring>
#include <vector>

#include "d3d12_frames.h"
#include "d3d_shared.h"
#include "d3d_system_win32.h"
#include "shader_host.h"
#include "video_backends.h"
#include "video_d3d12.h"
#include "video_output.h"

namespace {

// Draws 16-bit frames and 32-bit overlays with Direct3D 12, on a surface window or in exclusive
// fullscreen. The state sits in st, which d3d12_create fills and release_all empties.
// d3d12_draw_frame opens a command list, copies the pixels through an upload buffer into a texture
// and draws a quad; d3d12_draw_overlay adds to the open list; d3d12_present closes, executes and
// presents it. Each frame slot keeps the fence value that tells when its memory can be written
// again, and work that replaces the swap chain or the frame texture calls flush first.
const char CHILD_CLASS[] = "VTRLD3D12Surface";
// The limit for one wait in wait_fence. Past it the device counts as hung and is given up, so a
// limit near the length of a slow frame would throw away working devices.
constexpr DWORD FENCE_WAIT_MS = 5000;
// Shared by the swap chain, the pipelines and the shader chain call. A pipeline's target format
// must equal that of the buffer it draws to, so these change together; the read-back code also
// counts on 4 bytes per pixel in this order.
constexpr DXGI_FORMAT BB_FORMAT = DXGI_FORMAT_B8G8R8A8_UNORM;

typedef HRESULT(WINAPI *CreateFactoryFn)(REFIID, void **);
typedef HRESULT(WINAPI *SerializeRootFn)(const D3D12_ROOT_SIGNATURE_DESC *, D3D_ROOT_SIGNATURE_VERSION, ID3DBlob **,
                                         ID3DBlob **);

// What one frame in flight owns. The processor may reset the allocator or write the buffers only
// once the fence has reached fence_value, because until then the graphics processor may still read
// them.
struct FrameSlot {
    ID3D12CommandAllocator *alloc;
    uint64_t fence_value;  // ends the slot's last use
    // Only the first up_count entries hold a resource. Each stays mapped from its creation in
    // upload() until release_all().
    D3d12UploadBuffer up[D3D12_UPLOAD_BUFFERS];
    int up_count;
    ID3D12Resource *overlay[D3D12_OVERLAYS];
    // Size of the texture at the same index. 0 marks it as not usable, so the next overlay drawn
    // at that index makes a new one.
    int ow[D3D12_OVERLAYS], oh[D3D12_OVERLAYS];
};

// The modules, entry points, adapter name, wishes and remembered rectangle outlive release_all(),
// so a later d3d12_create() starts from them. The device and what was made from it do not.
struct D3d12State {
    HMODULE d3d12, dxgi;
    PFN_D3D12_CREATE_DEVICE create_device;
    SerializeRootFn serialize;
    CreateFactoryFn create_factory;
    HWND main, child;
    int class_registered;
    int toolbar_offset;
    // In client coordinates of the main window; it means something only while child_rect_valid is
    // set.
    RECT child_rect;
    int child_rect_valid;
    int popup;  // the system makes no swap chain on a child window: the surface is a popup
    char adapter[96];
    int tearing_wish;
    ID3D12Device *device;
    ID3D12CommandQueue *queue;
    ID3D12Fence *fence;
    HANDLE event;
    uint64_t fence_value;
    ID3D12GraphicsCommandList *list;
    IDXGIFactory2 *factory;
    IDXGISwapChain1 *chain;
    IDXGISwapChain3 *chain3;
    // Kept because ResizeBuffers must get the flags the chain was made with: the waitable and
    // tearing flags cannot change on a living chain.
    UINT chain_flags;
    int chain_w, chain_h;
    ID3D12Resource *bb[2];
    // A handle owned here: release_chain() closes it, or d3d12_enter_true_exclusive() once the new
    // chain has taken over.
    HANDLE waitable;
    int wait_timeouts;
    int ready, tearing, exclusive, frame_open, present_failures;
    int sync;
    FrameSlot slots[D3D12_FRAME_SLOTS];
    // Frames handed to Present since the device was made. It picks the next slot, so a frame that
    // is dropped before Present leaves the slot unchanged.
    uint64_t presented;
    int slot;
    ID3D12RootSignature *root;
    ID3D12DescriptorHeap *srv_heap, *rtv_heap;
    UINT srv_inc, rtv_inc;
    ID3D12PipelineState *basic, *basic_alpha, *scaling[3];  // Sharp Nearest, Sharp Bilinear, Bicubic
    // One texture for both slots, unlike the overlays. Its contents change in queue order, but
    // replacing the object needs a flush first.
    ID3D12Resource *frame;
    int frame_w, frame_h;
    // 1 when frames are turned into 32-bit pixels during the upload because the device cannot
    // sample the 16-bit format, or because the test switch asks for it.
    int convert;
    int overlays_drawn;
    UINT back_index;
    HRESULT last_present;
    int hung;  // a fence wait timed out
};

D3d12State st;
// Test switches and one counter. lose_device and fence_timeout clear themselves after one use; the
// refuse and force switches stay until set again; waits counts up and is not reset by a new
// device.
int refuse_module, refuse_device, lose_device, fence_timeout, waits, force_convert;
HWND test_chain_window;

// The window the windowed swap chain presents to: the child, or the test switch's.
HWND chain_window() { return test_chain_window ? test_chain_window : st.child; }

// Clears the pointer after the release, so a second call does nothing. release_all() relies on
// this when d3d12_create() stops halfway and only some objects exist.
template <class T> void release(T *&p)
{
    if (p) p->Release();
    p = nullptr;
}

int toolbar_height()
{
    return video_window_host.toolbar_visible_height ? video_window_host.toolbar_visible_height() : 0;
}

// Gives 1 only when all three entry points and the shader compiler are there. Handles and entry
// points are kept in st, so a later call looks up only what is still missing.
int load_modules()
{
    if (refuse_module) return 0;
    if (!st.d3d12) st.d3d12 = d3d_load_system_module("d3d12.dll");
    if (!st.dxgi) st.dxgi = d3d_load_system_module("dxgi.dll");
    if (st.d3d12 && !st.create_device) {
        st.create_device = (PFN_D3D12_CREATE_DEVICE)(void *)GetProcAddress(st.d3d12, "D3D12CreateDevice");
        st.serialize = (SerializeRootFn)(void *)GetProcAddress(st.d3d12, "D3D12SerializeRootSignature");
    }
    if (st.dxgi && !st.create_factory)
        st.create_factory = (CreateFactoryFn)(void *)GetProcAddress(st.dxgi, "CreateDXGIFactory1");
    return st.create_device && st.serialize && st.create_factory && d3d_compiler();
}

// A wait that times out means the graphics processor hangs: 0.
int wait_fence(uint64_t value)
{
    // Value 0 belongs to a slot that has not been submitted yet, so there is nothing to wait for.
    // After a hang the answer is 0 at once, which spares later calls another full wait.
    if (!st.fence || !st.event || value == 0 || st.hung) return !st.hung;
    if (fence_timeout) {
        fence_timeout = 0;
        st.hung = 1;
        return 0;
    }
    // Most of the cost is avoided when the value has already been reached: the event is armed only
    // for work still running.
    if (st.fence->GetCompletedValue() >= value) return 1;
    if (FAILED(st.fence->SetEventOnCompletion(value, st.event))) return 1;
    if (WaitForSingleObject(st.event, FENCE_WAIT_MS) == WAIT_TIMEOUT) {
        st.hung = 1;
        return 0;
    }
    return 1;
}

// Puts a new fence value behind everything queued so far and waits for it. It covers only executed
// lists: commands still being recorded are not part of the wait. 0 means a hang, which the caller
// must answer with hung_device() or fail_frame().
int flush()
{
    if (!st.queue || !st.fence || st.hung) return !st.hung;
    if (FAILED(st.queue->Signal(st.fence, ++st.fence_value))) return 1;
    return wait_fence(st.fence_value);
}

void release_targets()
{
    release(st.bb[0]);
    release(st.bb[1]);
}

// The buffer references go before the chain that owns the buffers. The graphics processor must be
// done with them, so callers on a running device flush first.
void release_chain()
{
    release_targets();
    if (st.waitable) CloseHandle(st.waitable);
    st.waitable = nullptr;
    release(st.chain3);
    release(st.chain);
    st.chain_w = st.chain_h = 0;
}

// Takes down the device and all that depends on it, from any state, including a half-made one. It
// clears ready, so the drawing calls return early until d3d12_create() runs again. The surface
// window stays; destroy_child() handles that.
void release_all()
{
    st.frame_open = 0;
    // DXGI does not allow a swap chain to be released while it is fullscreen, so the screen is
    // given back first.
    if (st.exclusive && st.chain) st.chain->SetFullscreenState(FALSE, nullptr);
    st.exclusive = 0;
    // Waits for frames still in flight before their memory is released. After a hang it returns at
    // once, and the loop below drops the slots' objects instead.
    flush();
    shader_chain_free();
    // After a hang the graphics processor may still read what the slots hold: those
    // objects are dropped, never released or written again.
    for (auto &s : st.slots) {
        for (int i = 0; i < D3D12_OVERLAYS; i++) {
            if (!st.hung) release(s.overlay[i]);
            s.overlay[i] = nullptr;
            s.ow[i] = s.oh[i] = 0;
        }
        for (int i = 0; i < s.up_count; i++) {
            ID3D12Resource *r = (ID3D12Resource *)s.up[i].resource;
            if (r && !st.hung) {
                r->Unmap(0, nullptr);
                r->Release();
            }
            s.up[i] = D3d12UploadBuffer{};
        }
        s.up_count = 0;
        if (!st.hung) release(s.alloc);
        s.alloc = nullptr;
        s.fence_value = 0;
    }
    if (st.hung) {
        // Cleared here so that the release calls further down find null and leave these two alone
        // after a hang.
        st.frame = nullptr;
        st.list = nullptr;
    }
    release(st.frame);
    st.frame_w = st.frame_h = 0;
    release_targets();
    for (auto &p : st.scaling) release(p);
    release(st.basic);
    release(st.basic_alpha);
    release(st.root);
    release(st.srv_heap);
    release(st.rtv_heap);
    release_chain();
    release(st.list);
    release(st.fence);
    if (st.event) CloseHandle(st.event);
    st.event = nullptr;
    release(st.queue);
    release(st.factory);
    release(st.device);
    st.fence_value = st.presented = 0;
    st.tearing = 0;
    st.ready = 0;
    st.hung = 0;
    st.last_present = S_OK;
}

// Notes where the surface was, so that make_surface() can put the next one in the same place.
// Hidden windows and sizes under 8 pixels are ignored; the 1 x 1 window of a fresh start would
// otherwise overwrite a useful rectangle.
void remember_child_rect()
{
    if (!st.child || !st.main || !IsWindowVisible(st.child)) return;
    RECT r;
    if (!GetClientRect(st.child, &r)) return;
    MapWindowPoints(st.child, st.main, (POINT *)&r, 2);
    if (r.right - r.left >= 8 && r.bottom - r.top >= 8) {
        st.child_rect = r;
        st.child_rect_valid = 1;
    }
}

// The rectangle is read before the window goes. Call it after release_all(), since the swap chain
// presents to this window.
void destroy_child()
{
    remember_child_rect();
    if (st.child) DestroyWindow(st.child);
    st.child = nullptr;
}

// After a failure that may come from a removed device.
void check_removed()
{
    // A reason of S_OK means the device still works: the failure then costs one frame and the
    // device is kept.
    if (st.device && st.device->GetDeviceRemovedReason() != S_OK) release_all();
}

// Records into st.list, so the list must be open. The from state must be the one the resource is
// really in at that point of the list, so every path has to bring a resource back to its resting
// state.
void barrier(ID3D12Resource *r, D3D12_RESOURCE_STATES from, D3D12_RESOURCE_STATES to)
{
    D3D12_RESOURCE_BARRIER b{};
    b.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    b.Transition.pResource = r;
    b.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    b.Transition.StateBefore = from;
    b.Transition.StateAfter = to;
    st.list->ResourceBarrier(1, &b);
}

ID3DBlob *compile(const char *source, const char *entry, const char *target)
{
    return d3d_compile("Direct3D 12", source, entry, target);
}

// Lays out what the shaders see: parameter 0 is 12 constants at b0, parameter 1 is a table with
// one texture at t0, and two fixed samplers sit at s0 and s1. draw_quad() fills the parameters by
// these indexes, so the two must change together.
int make_root()
{
    D3D12_DESCRIPTOR_RANGE range{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND};
    D3D12_ROOT_PARAMETER p[2]{};
    p[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    // Must equal the length of the array in draw_quad(). The 12 values and the table take 13 of
    // the 64 slots a root signature may have.
    p[0].Constants.Num32BitValues = 12;  // rect, lin, three spare, source size, texels per pixel
    p[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    p[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    p[1].DescriptorTable.NumDescriptorRanges = 1;
    p[1].DescriptorTable.pDescriptorRanges = &range;
    p[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_STATIC_SAMPLER_DESC s[2]{};
    for (int i = 0; i < 2; i++) {
        // Sampler 0 takes the nearest texel, sampler 1 blends neighbours.
        s[i].Filter = i ? D3D12_FILTER_MIN_MAG_MIP_LINEAR : D3D12_FILTER_MIN_MAG_MIP_POINT;
        // Clamping keeps the linear sampler from mixing in the opposite edge of the picture at the
        // borders.
        s[i].AddressU = s[i].AddressV = s[i].AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
        s[i].MaxAnisotropy = 1;
        s[i].ComparisonFunc = D3D12_COMPARISON_FUNC_NEVER;
        s[i].MaxLOD = D3D12_FLOAT32_MAX;
        s[i].ShaderRegister = (UINT)i;
        s[i].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    }
    D3D12_ROOT_SIGNATURE_DESC d{2, p, 2, s, D3D12_ROOT_SIGNATURE_FLAG_NONE};
    ID3DBlob *blob = nullptr, *err = nullptr;
    HRESULT hr = st.serialize(&d, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &err);
    release(err);
    if (FAILED(hr) || !blob) {
        d3d_log("Direct3D 12: the root signature could not be made (0x%08lX)", (unsigned long)hr);
        release(blob);
        return 0;
    }
    hr = st.device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                        __uuidof(ID3D12RootSignature), (void **)&st.root);
    release(blob);
    if (FAILED(hr) || !st.root) {
        d3d_log("Direct3D 12: the root signature was refused (0x%08lX)", (unsigned long)hr);
        st.root = nullptr;
        return 0;
    }
    return 1;
}

// Builds a pipeline without an input layout, as no vertex buffer is bound and the quad comes from
// the root constants. st.root must exist. A failure is logged and gives null; the caller decides
// whether that matters.
ID3D12PipelineState *make_pipeline(ID3DBlob *vs, ID3DBlob *ps, int blend)
{
    D3D12_GRAPHICS_PIPELINE_STATE_DESC d{};
    d.pRootSignature = st.root;
    d.VS = {vs->GetBufferPointer(), vs->GetBufferSize()};
    d.PS = {ps->GetBufferPointer(), ps->GetBufferSize()};
    D3D12_RENDER_TARGET_BLEND_DESC &b = d.BlendState.RenderTarget[0];
    b.BlendEnable = blend ? TRUE : FALSE;
    // With blending, colour is source times alpha plus target times the rest: a source of 200 with
    // alpha 0.25 over 100 gives 50 + 75 = 125. Without it the source replaces the target.
    b.SrcBlend = blend ? D3D12_BLEND_SRC_ALPHA : D3D12_BLEND_ONE;
    b.DestBlend = blend ? D3D12_BLEND_INV_SRC_ALPHA : D3D12_BLEND_ZERO;
    b.BlendOp = b.BlendOpAlpha = D3D12_BLEND_OP_ADD;
    b.SrcBlendAlpha = D3D12_BLEND_ONE;
    b.DestBlendAlpha = D3D12_BLEND_ZERO;
    b.LogicOp = D3D12_LOGIC_OP_NOOP;
    b.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    d.SampleMask = 0xFFFFFFFFu;
    d.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    d.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    d.RasterizerState.DepthClipEnable = TRUE;
    d.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    d.NumRenderTargets = 1;
    d.RTVFormats[0] = BB_FORMAT;
    d.SampleDesc.Count = 1;
    ID3D12PipelineState *p = nullptr;
    HRESULT hr = st.device->CreateGraphicsPipelineState(&d, __uuidof(ID3D12PipelineState), (void **)&p);
    if (FAILED(hr) || !p) {
        d3d_log("Direct3D 12: a pipeline state could not be made (0x%08lX)", (unsigned long)hr);
        return nullptr;
    }
    return p;
}

// Makes the root signature, both descriptor heaps and the pipelines. The two basic pipelines are
// required; a scaling pipeline that fails stays null, and d3d12_draw_frame() then draws with the
// basic one. Whatever was made before a failure is left for release_all().
int make_pipelines()
{
    if (!make_root()) return 0;
    D3D12_DESCRIPTOR_HEAP_DESC h{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, D3D12_SRV_DESCRIPTORS,
                                 D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    if (FAILED(st.device->CreateDescriptorHeap(&h, __uuidof(ID3D12DescriptorHeap), (void **)&st.srv_heap))) return 0;
    h = {D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 2, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    if (FAILED(st.device->CreateDescriptorHeap(&h, __uuidof(ID3D12DescriptorHeap), (void **)&st.rtv_heap))) return 0;
    st.srv_inc = st.device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    st.rtv_inc = st.device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    ID3DBlob *vs = compile(d3d12_vs_source, "main", "vs_5_0");
    ID3DBlob *ps = compile(d3d12_ps_source, "main", "ps_5_0");
    if (vs && ps) {
        st.basic = make_pipeline(vs, ps, 0);
        st.basic_alpha = make_pipeline(vs, ps, 1);
    }
    if (vs && st.basic && st.basic_alpha)
        for (int i = 0; i < 3; i++) {
            // Index in st.scaling to filter number: 0 is filter 1, 1 is filter 3, 2 is filter 4.
            // d3d12_draw_frame() and d3d12_scaling_shader_ready() repeat this mapping by hand.
            static const int filters[3] = {1, 3, 4};
            ID3DBlob *b = compile(d3d12_scaling_source, d3d_scaling_entry(filters[i]), "ps_5_0");
            if (b) st.scaling[i] = make_pipeline(vs, b, 0);
            release(b);
        }
    release(vs);
    release(ps);
    return st.basic && st.basic_alpha;
}

// Fetches both back buffers and writes their views into the target heap, so make_pipelines() must
// have run. It holds either both buffers or none. The references must be dropped again before
// ResizeBuffers, which fails while any is held.
int make_targets()
{
    release_targets();
    if (!st.chain || !st.rtv_heap) return 0;
    D3D12_CPU_DESCRIPTOR_HANDLE h = st.rtv_heap->GetCPUDescriptorHandleForHeapStart();
    for (UINT i = 0; i < 2; i++) {
        if (FAILED(st.chain->GetBuffer(i, __uuidof(ID3D12Resource), (void **)&st.bb[i])) || !st.bb[i]) {
            st.bb[i] = nullptr;
            release_targets();
            return 0;
        }
        // Views sit side by side in the heap: buffer 1 is one descriptor increment after buffer 0,
        // the same step current_target() takes with back_index.
        st.device->CreateRenderTargetView(st.bb[i], nullptr, {h.ptr + (SIZE_T)i * st.rtv_inc});
    }
    return 1;
}

// Chooses the flags for a windowed chain and sets st.tearing to match. Presenting with tearing
// works only on a chain made with the tearing flag, so the two are decided together; a changed
// wish takes effect when the next windowed chain is made.
UINT windowed_flags()
{
    UINT flags = DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT;
    st.tearing = 0;
    if (st.tearing_wish && st.factory) {
        IDXGIFactory5 *f5 = nullptr;
        BOOL allowed = FALSE;
        if (SUCCEEDED(st.factory->QueryInterface(__uuidof(IDXGIFactory5), (void **)&f5)) && f5 &&
            FAILED(f5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allowed, sizeof allowed)))
            allowed = FALSE;
        release(f5);
        if (allowed) {
            flags |= DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
            st.tearing = 1;
        }
    }
    return flags;
}

// Makes a chain for the window and fills the chain fields of st, without views: the caller runs
// make_targets(). It does not release an earlier chain, so st.chain must have been released or
// saved elsewhere.
HRESULT make_chain(HWND window, int w, int h, UINT flags)
{
    DXGI_SWAP_CHAIN_DESC1 d{};
    // A minimised window has a client size of 0, for which DXGI would choose a size itself and
    // chain_w and chain_h would no longer match the buffers.
    d.Width = (UINT)(w > 0 ? w : 1);
    d.Height = (UINT)(h > 0 ? h : 1);
    d.Format = BB_FORMAT;
    d.SampleDesc.Count = 1;
    d.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    d.BufferCount = 2;
    d.Scaling = DXGI_SCALING_STRETCH;
    // The flip model needs at least two buffers and no multisampling, which fixes the values
    // above.
    d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    d.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
    d.Flags = flags;
    HRESULT hr = st.factory->CreateSwapChainForHwnd(st.queue, window, &d, nullptr, nullptr, &st.chain);
    if (FAILED(hr) || !st.chain) {
        st.chain = nullptr;
        return FAILED(hr) ? hr : E_FAIL;
    }
    st.chain->QueryInterface(__uuidof(IDXGISwapChain3), (void **)&st.chain3);
    if (flags & DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT) {
        IDXGISwapChain2 *c2 = nullptr;
        if (SUCCEEDED(st.chain->QueryInterface(__uuidof(IDXGISwapChain2), (void **)&c2)) && c2) {
            // One frame waiting at most, so the waitable object holds the processor back before it
            // records a frame that would only queue up.
            c2->SetMaximumFrameLatency(1);
            st.waitable = c2->GetFrameLatencyWaitableObject();
            c2->Release();
        }
    }
    // Keeps DXGI from reacting to Alt+Enter or window changes by itself; a fullscreen switch it
    // made would leave st.exclusive wrong.
    st.factory->MakeWindowAssociation(window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
    st.chain_flags = flags;
    st.chain_w = (int)d.Width;
    st.chain_h = (int)d.Height;
    st.wait_timeouts = 0;
    return S_OK;
}

// Drops the open frame: the list is closed but not executed, so its copies and state changes do
// not happen and the resources keep the states they had. It also makes the list ready for Reset,
// which needs a closed one.
void close_frame()
{
    if (!st.frame_open) return;
    st.frame_open = 0;
    st.list->Close();
}

// A windowed swap chain on the child at its client size, with its views.
int make_windowed_chain()
{
    // The old chain has to go first, since a window can carry only one flip-model chain. Callers
    // have flushed and closed the frame by then.
    release_chain();
    RECT rc{0, 0, 1, 1};
    if (chain_window()) GetClientRect(chain_window(), &rc);
    return SUCCEEDED(make_chain(chain_window(), rc.right - rc.left, rc.bottom - rc.top, windowed_flags())) &&
           make_targets();
}

// Replaces tex with a new texture and writes its view at the given place in the shader heap.
// Neither the old texture nor that descriptor may still be in use by the graphics processor. The
// texture starts in the pixel shader state, which upload() expects. On failure tex is null.
int make_texture(ID3D12Resource *&tex, int w, int h, DXGI_FORMAT format, int descriptor)
{
    release(tex);
    D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 1,
                               1};
    D3D12_RESOURCE_DESC d{};
    d.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    d.Width = (UINT64)w;
    d.Height = (UINT)h;
    d.DepthOrArraySize = d.MipLevels = 1;
    d.Format = format;
    d.SampleDesc.Count = 1;
    if (FAILED(st.device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &d,
                                                  D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr,
                                                  __uuidof(ID3D12Resource), (void **)&tex)) ||
        !tex) {
        tex = nullptr;
        return 0;
    }
    D3D12_SHADER_RESOURCE_VIEW_DESC v{};
    v.Format = format;
    v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    v.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    v.Texture2D.MipLevels = 1;
    D3D12_CPU_DESCRIPTOR_HANDLE hd = st.srv_heap->GetCPUDescriptorHandleForHeapStart();
    hd.ptr += (SIZE_T)descriptor * st.srv_inc;
    st.device->CreateShaderResourceView(tex, &v, hd);
    return 1;
}

// Copies pixels into the current slot's upload memory and records the copy from there to the
// texture. The frame must be open and the slot's fence reached. pitch counts bytes in the source;
// bpp is the size of a pixel after any conversion.
int upload(ID3D12Resource *tex, DXGI_FORMAT format, int w, int h, const void *pixels, int pitch, int bpp, int convert)
{
    FrameSlot &s = st.slots[st.slot];
    uint64_t size = d3d12_upload_bytes(w, h, bpp);
    D3d12UploadPlan plan;
    // The plan names a buffer and an offset. A new_capacity other than 0 asks for a new buffer of
    // that size, which is made here and counted in up_count.
    if (!d3d12_plan_upload(s.up, s.up_count, size, &plan)) return 0;
    D3d12UploadBuffer &buf = s.up[plan.buffer];
    if (plan.new_capacity) {
        D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_UPLOAD, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN,
                                   1, 1};
        D3D12_RESOURCE_DESC d{};
        d.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        d.Width = plan.new_capacity;
        d.Height = d.DepthOrArraySize = d.MipLevels = 1;
        d.SampleDesc.Count = 1;
        d.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        ID3D12Resource *r = nullptr;
        if (FAILED(st.device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &d,
                                                      D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                                      __uuidof(ID3D12Resource), (void **)&r)) ||
            !r)
            return 0;
        void *mapped = nullptr;
        // An empty read range tells the driver that the processor will only write through this
        // pointer.
        D3D12_RANGE none{0, 0};
        if (FAILED(r->Map(0, &none, &mapped)) || !mapped) {
            r->Release();
            return 0;
        }
        buf = D3d12UploadBuffer{r, (uint8_t *)mapped, plan.new_capacity, 0};
        s.up_count++;
    }
    // Marks the range as taken, because the list copies from it later, when it executes.
    // d3d12_draw_frame() sets the count back to 0 once the slot is free.
    d3d12_take_upload(&buf, size);
    uint32_t row_pitch = d3d12_row_pitch(w, bpp);
    const uint8_t *src = (const uint8_t *)pixels;
    uint8_t *dst = buf.mapped + plan.offset;
    // Source and target rows advance by different steps, as Direct3D 12 wants rows at multiples of
    // 256 bytes. A row of 320 16-bit pixels is 640 bytes long and so needs a step of at least 768.
    for (int y = 0; y < h; y++, src += pitch, dst += row_pitch) {
        if (convert) rgb565_row_to_bgra8((const uint16_t *)src, (uint32_t *)dst, w);
        else memcpy(dst, src, (size_t)w * bpp);
    }
    // Into the copy state and back again below, so that between uploads the texture rests in the
    // state the pixel shader needs.
    barrier(tex, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, D3D12_RESOURCE_STATE_COPY_DEST);
    D3D12_TEXTURE_COPY_LOCATION from{}, to{};
    from.pResource = (ID3D12Resource *)buf.resource;
    from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    from.PlacedFootprint.Offset = plan.offset;
    from.PlacedFootprint.Footprint = {format, (UINT)w, (UINT)h, 1, row_pitch};
    to.pResource = tex;
    to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    to.SubresourceIndex = 0;
    st.list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    barrier(tex, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    return 1;
}

D3D12_CPU_DESCRIPTOR_HANDLE current_target()
{
    D3D12_CPU_DESCRIPTOR_HANDLE h = st.rtv_heap->GetCPUDescriptorHandleForHeapStart();
    h.ptr += (SIZE_T)st.back_index * st.rtv_inc;
    return h;
}

// Records one textured rectangle, given in pixels of the back buffer. It sets every piece of list
// state it needs, because a list reset, as after read_texture(), or the shader chain may have left
// something else bound.
void draw_quad(int l, int t, int r, int b, int descriptor, ID3D12PipelineState *pipe, int lin, const float scale[4])
{
    float c[12] = {d3d_ndc_x(l, st.chain_w),
                   d3d_ndc_y(t, st.chain_h),
                   d3d_ndc_x(r, st.chain_w),
                   d3d_ndc_y(b, st.chain_h),
                   lin ? 1.0f : 0.0f,
                   0,
                   0,
                   0,
                   1,
                   1,
                   1,
                   1};
    // Constants 8 to 11 stay at 1 for overlays, which pass no scale.
    if (scale) memcpy(c + 8, scale, 4 * sizeof(float));
    st.list->SetGraphicsRootSignature(st.root);
    st.list->SetDescriptorHeaps(1, &st.srv_heap);
    st.list->SetPipelineState(pipe);
    st.list->SetGraphicsRoot32BitConstants(0, 12, c, 0);
    D3D12_GPU_DESCRIPTOR_HANDLE g = st.srv_heap->GetGPUDescriptorHandleForHeapStart();
    g.ptr += (UINT64)descriptor * st.srv_inc;
    st.list->SetGraphicsRootDescriptorTable(1, g);
    D3D12_CPU_DESCRIPTOR_HANDLE rt = current_target();
    st.list->OMSetRenderTargets(1, &rt, FALSE, nullptr);
    D3D12_VIEWPORT vp{0, 0, (float)st.chain_w, (float)st.chain_h, 0, 1};
    D3D12_RECT sc{0, 0, st.chain_w, st.chain_h};
    st.list->RSSetViewports(1, &vp);
    st.list->RSSetScissorRects(1, &sc);
    st.list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    st.list->DrawInstanced(4, 1, 0, 0);
}

// The surface at the rectangle it had before it was destroyed, else 1 x 1 at the top left.
int make_surface()
{
    RECT r = st.child_rect_valid ? st.child_rect : RECT{0, 0, 1, 1};
    st.child = d3d_surface_create(CHILD_CLASS, st.main, r.left, r.top, r.right - r.left, r.bottom - r.top, st.popup);
    // Takes the old top edge as the toolbar height in force. If the toolbar differs by the next
    // frame, d3d12_draw_frame() sees the mismatch and moves the window.
    st.toolbar_offset = st.child_rect_valid ? (int)r.top : 0;
    return st.child != nullptr;
}

// Puts the surface below the toolbar and notes the height used, so that d3d12_draw_frame() can
// tell when the toolbar has changed.
void place_child(int w, int h)
{
    st.toolbar_offset = toolbar_height();
    d3d_surface_place(st.child, 0, st.toolbar_offset, w, h);
}

void hung_device()
{
    d3d_log("Direct3D 12: the graphics processor did not finish a frame within %lu ms; the device is given up",
            (unsigned long)FENCE_WAIT_MS);
    release_all();
}

// Common way out for a frame that cannot go on. A hang or a removed device takes everything down;
// after other failures the device stays and the next frame may try again.
int fail_frame()
{
    close_frame();
    if (st.hung) hung_device();
    else check_removed();
    return 0;
}

}  // namespace

// Builds everything from scratch, also when a device already exists. Steps run in order of need,
// with ok skipping the rest after the first failure, and a failure ends with all of it released.
// Returns 1 when frames can be drawn.
int d3d12_create(void *main_window)
{
    st.ready = 0;
    st.main = (HWND)main_window;
    // The swap chain presents to the surface window, so it goes before the window does.
    release_all();
    destroy_child();
    D3dModuleSnapshot before;
    d3d_modules_snapshot(&before);
    if (!load_modules()) {
        d3d_log("Direct3D 12: d3d12.dll is not here (it needs Windows 10)");
        return 0;
    }
    if (!st.class_registered) st.class_registered = d3d_register_surface_class(CHILD_CLASS);
    if (!make_surface()) return 0;

    int ok = 1;
    IDXGIFactory1 *f1 = nullptr;
    if (FAILED(st.create_factory(__uuidof(IDXGIFactory1), (void **)&f1))) f1 = nullptr;
    IDXGIAdapter1 *a = d3d_adapter_by_name(f1, st.adapter);
    HRESULT hr = E_FAIL;
    if (!refuse_device) {
        // A null adapter means the system's default. If the chosen adapter gives no device, the
        // default one is tried before giving up.
        hr = st.create_device(a, D3D_FEATURE_LEVEL_11_0, __uuidof(ID3D12Device), (void **)&st.device);
        if (FAILED(hr) && a)
            hr = st.create_device(nullptr, D3D_FEATURE_LEVEL_11_0, __uuidof(ID3D12Device), (void **)&st.device);
    }
    release(a);
    if (FAILED(hr) || !st.device) {
        st.device = nullptr;
        d3d_log("Direct3D 12: no device (0x%08lX)", (unsigned long)hr);
        ok = 0;
    }
    if (ok) {
        D3D12_COMMAND_QUEUE_DESC q{D3D12_COMMAND_LIST_TYPE_DIRECT, D3D12_COMMAND_QUEUE_PRIORITY_NORMAL,
                                   D3D12_COMMAND_QUEUE_FLAG_NONE, 0};
        ok = SUCCEEDED(st.device->CreateCommandQueue(&q, __uuidof(ID3D12CommandQueue), (void **)&st.queue)) && st.queue;
        if (!ok) d3d_log("Direct3D 12: no command queue");
    }
    if (ok) ok = SUCCEEDED(st.device->CreateFence(0, D3D12_FENCE_FLAG_NONE, __uuidof(ID3D12Fence), (void **)&st.fence));
    if (ok) ok = (st.event = CreateEventA(nullptr, FALSE, FALSE, nullptr)) != nullptr;
    for (auto &s : st.slots)
        if (ok)
            ok = SUCCEEDED(st.device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                             __uuidof(ID3D12CommandAllocator), (void **)&s.alloc));
    // A new list is open and d3d12_draw_frame() starts with Reset, which needs it closed, so it is
    // closed at once. It begins on slot 0's allocator, but each Reset names the allocator of its
    // own slot.
    if (ok)
        ok = SUCCEEDED(st.device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, st.slots[0].alloc, nullptr,
                                                    __uuidof(ID3D12GraphicsCommandList), (void **)&st.list)) &&
             st.list && SUCCEEDED(st.list->Close());
    if (ok) {
        ok = f1 && SUCCEEDED(f1->QueryInterface(__uuidof(IDXGIFactory2), (void **)&st.factory)) && st.factory;
        if (!ok) {
            st.factory = nullptr;
            d3d_log("Direct3D 12: DXGI 1.2 is not here");
        }
    }
    if (ok) d3d_modules_pin_new(&before);
    if (ok) {
        // Size 1 x 1 is a placeholder: the first frame brings the real size and goes through the
        // resize in d3d12_draw_frame().
        HRESULT chain = make_chain(chain_window(), 1, 1, windowed_flags());
        // A system that makes no swap chain on a child window may make one on a window of
        // its own over the same place.
        if (FAILED(chain) && !test_chain_window && !d3d_surface_is_popup(st.child)) {
            d3d_log("Direct3D 12: no swap chain on a child window (0x%08lX); the picture gets a window of its own",
                    (unsigned long)chain);
            // Stays set, so later surfaces, also after a new d3d12_create(), are made as popups
            // straight away. The first window is destroyed before make_surface() makes its
            // replacement.
            st.popup = 1;
            destroy_child();
            if (make_surface()) chain = make_chain(chain_window(), 1, 1, windowed_flags());
        }
        ok = SUCCEEDED(chain);
        if (!ok) {
            d3d_log("Direct3D 12: the swap chain could not be made");
            st.tearing = 0;
        }
    }
    release(f1);
    // Pipelines come first because make_pipelines() makes the heap that make_targets() writes
    // into.
    if (ok) ok = make_pipelines() && make_targets();
    if (ok) {
        D3D12_FEATURE_DATA_FORMAT_SUPPORT fs{DXGI_FORMAT_B5G6R5_UNORM, D3D12_FORMAT_SUPPORT1_NONE,
                                             D3D12_FORMAT_SUPPORT2_NONE};
        // The 16-bit format is used directly only when it works both as a 2D texture and for
        // sampling in a shader; lacking either, frames are converted.
        int direct = SUCCEEDED(st.device->CheckFeatureSupport(D3D12_FEATURE_FORMAT_SUPPORT, &fs, sizeof fs)) &&
                     (fs.Support1 & D3D12_FORMAT_SUPPORT1_TEXTURE2D) &&
                     (fs.Support1 & D3D12_FORMAT_SUPPORT1_SHADER_SAMPLE);
        st.convert = force_convert || !direct;
    }
    d3d_modules_pin_new(&before);
    if (!ok) {
        release_all();
        destroy_child();
        return 0;
    }
    st.ready = 1;
    shader_library_load();
    const char *preset = shader_loaded_preset_path();
    if (preset && preset[0]) shader_preset_load_d3d12(st.device, preset);
    return 1;
}

void d3d12_destroy(void)
{
    release_all();
    destroy_child();
    st.ready = 0;
}

// Only stored; d3d12_create() reads it when it picks the adapter.
void d3d12_set_adapter(const char *name) { d3d_copy_adapter_name(st.adapter, name); }
// Only stored: a running chain keeps its mode until d3d12_remake_swap_chain() or another windowed
// chain reads the wish.
void d3d12_set_tearing_wish(int wish) { st.tearing_wish = wish != 0; }
int d3d12_is_ready(void) { return st.ready; }
int d3d12_tearing_active(void) { return st.tearing; }
// Any value other than 0 becomes 1, which is passed to Present as the interval while tearing is
// off.
void d3d12_set_sync_interval(int interval) { st.sync = interval != 0; }

void d3d12_show_surface(int show) { d3d_surface_show(st.child, show); }

// Starts a frame: fits the chain to the surface, waits for the slot, clears to the border colour,
// uploads the picture and draws it. It returns 1 with the frame left open for overlays and
// d3d12_present(). On 0 nothing is open for them.
int d3d12_draw_frame(const uint16_t *pixels, int pitch, int w, int h, int left, int top, int right, int bottom,
                     int surface_w, int surface_h, int filter)
{
    if (!st.ready) return 0;
    // In exclusive mode the chain's own size counts, so the resize and window placement below are
    // skipped.
    if (st.exclusive) {
        surface_w = st.chain_w;
        surface_h = st.chain_h;
    }
    if (surface_w < 1 || surface_h < 1 || w < 1 || h < 1 || w > 8192 || h > 8192 || !pixels) return 0;
    // A frame that was drawn but not presented is dropped here. The list must be closed before it
    // can be reset.
    close_frame();
    if (surface_w != st.chain_w || surface_h != st.chain_h) {
        place_child(surface_w, surface_h);
        // ResizeBuffers needs every reference to the old buffers gone, including those of frames
        // still running, hence the flush and then release_targets().
        if (!flush()) return fail_frame();
        release_targets();
        HRESULT hr = st.chain->ResizeBuffers(2, (UINT)surface_w, (UINT)surface_h, BB_FORMAT, st.chain_flags);
        if (FAILED(hr)) {
            d3d_log("Direct3D 12: the swap chain could not be resized (0x%08lX)", (unsigned long)hr);
            release_all();
            return 0;
        }
        st.chain_w = surface_w;
        st.chain_h = surface_h;
        if (!make_targets()) {
            release_all();
            return 0;
        }
    } else if (!st.exclusive && toolbar_height() != st.toolbar_offset) {
        // The toolbar changed height while the surface size stayed the same: the window moves and
        // the buffers are kept.
        place_child(st.chain_w, st.chain_h);
    }
    if (!st.bb[0] || !st.chain3) return 0;

    // Waits, at most 100 ms, until the chain can take another frame. A success sets the count of
    // timeouts back to 0; the equality test below writes the log line only when the limit is
    // reached.
    if (d3d12_should_wait(st.waitable != nullptr, st.sync, st.tearing, st.wait_timeouts)) {
        waits++;
        if (WaitForSingleObjectEx(st.waitable, 100, TRUE) == WAIT_TIMEOUT) {
            if (++st.wait_timeouts == D3D12_WAIT_TIMEOUTS_MAX)
                d3d_log(
                    "Direct3D 12: the swap chain's waitable object does not come; Present() paces the frames instead");
        } else {
            st.wait_timeouts = 0;
        }
    }

    st.slot = d3d12_frame_slot(st.presented);
    FrameSlot &s = st.slots[st.slot];
    // From here on the graphics processor has finished this slot's last frame, so its upload
    // memory, allocator and overlay textures can be used again. Resetting the allocator earlier
    // would pull commands away from a running list.
    if (!wait_fence(s.fence_value)) return fail_frame();
    for (int i = 0; i < s.up_count; i++) s.up[i].used = 0;
    if (FAILED(s.alloc->Reset()) || FAILED(st.list->Reset(s.alloc, nullptr))) return fail_frame();
    st.frame_open = 1;
    st.overlays_drawn = 0;
    // Asked of the chain rather than derived from the slot, since the two can drift apart, for
    // example after a resize. The mask keeps the index inside bb.
    st.back_index = st.chain3->GetCurrentBackBufferIndex() & 1;

    barrier(st.bb[st.back_index], D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET);
    D3D12_CPU_DESCRIPTOR_HANDLE rt = current_target();
    st.list->OMSetRenderTargets(1, &rt, FALSE, nullptr);
    float border[4];
    d3d_border_color(video_border_rgb(), border);
    st.list->ClearRenderTargetView(rt, border, 0, nullptr);

    DXGI_FORMAT format = st.convert ? DXGI_FORMAT_B8G8R8A8_UNORM : DXGI_FORMAT_B5G6R5_UNORM;
    if (st.frame_w != w || st.frame_h != h) {
        // The size is cleared first, so a failure below makes the next frame try again. The flush
        // is needed because the other slot's frame may still read the shared texture.
        st.frame_w = st.frame_h = 0;
        if (!flush() || !make_texture(st.frame, w, h, format, 0)) return fail_frame();
        st.frame_w = w;
        st.frame_h = h;
    }
    if (!upload(st.frame, format, w, h, pixels, pitch, st.convert ? 4 : 2, st.convert)) return fail_frame();

    // When the shader chain has drawn the picture, the built-in quad is skipped. If it reports 0,
    // drawing falls through to the pipelines below.
    if (shader_chain_active() &&
        shader_chain_frame_d3d12(st.list, st.frame, current_target().ptr, BB_FORMAT, st.chain_w, st.chain_h, left, top,
                                 right - left, bottom - top))
        return 1;

    // Filter 0, an unknown number or a scaling shader that did not compile leaves pipe null and
    // the basic pipeline draws. Every filter but 0 asks for linear sampling, so a missing filter 3
    // becomes a plain linear stretch.
    ID3D12PipelineState *pipe = nullptr;
    if (filter == 1) pipe = st.scaling[0];
    if (filter == 3) pipe = st.scaling[1];
    if (filter == 4) pipe = st.scaling[2];
    float scale[4];
    d3d_scaling_constants(w, h, right - left, bottom - top, scale);
    draw_quad(left, top, right, bottom, 0, pipe ? pipe : st.basic, filter != 0, scale);
    return 1;
}

void d3d12_set_overlay_blend(int) {}

// Adds a blended picture on top of the open frame. Overlays are matched to textures by the order
// they are drawn in, so a steady order and steady sizes avoid new textures. It returns 0 without
// an open frame or when no descriptor is left for this index.
int d3d12_draw_overlay(const uint32_t *bgra, int pitch, int w, int h, int left, int top, int right, int bottom)
{
    if (!st.ready || !st.frame_open || w <= 0 || h <= 0 || !bgra) return 0;
    int i = st.overlays_drawn, descriptor = d3d12_overlay_descriptor(st.slot, i);
    if (descriptor < 0) return 0;
    FrameSlot &s = st.slots[st.slot];
    // No flush here: the texture belongs to the current slot, whose last frame was waited for in
    // d3d12_draw_frame(), and the other slot has its own. The size is cleared first so that a
    // failure leads to a new try.
    if (s.ow[i] != w || s.oh[i] != h) {
        s.ow[i] = s.oh[i] = 0;
        if (!make_texture(s.overlay[i], w, h, DXGI_FORMAT_B8G8R8A8_UNORM, descriptor)) return 0;
        s.ow[i] = w;
        s.oh[i] = h;
    }
    if (!upload(s.overlay[i], DXGI_FORMAT_B8G8R8A8_UNORM, w, h, bgra, pitch, 4, 0)) return 0;
    // Counted only after the upload succeeded, so a failed overlay leaves its index to the next
    // one.
    st.overlays_drawn++;
    draw_quad(left, top, right, bottom, descriptor, st.basic_alpha, 0, nullptr);
    return 1;
}

// Ends the open frame: executes it, presents and marks the slot with a new fence value. Without an
// open frame it does nothing. In exclusive mode it also counts failures and may return to the
// window.
void d3d12_present(void)
{
    if (!st.ready || !st.frame_open) return;
    // The buffer must be back in the present state before Present. The next use of this buffer
    // starts its barrier from that state.
    barrier(st.bb[st.back_index], D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PRESENT);
    st.frame_open = 0;
    if (FAILED(st.list->Close())) {
        check_removed();
        return;
    }
    ID3D12CommandList *lists[1] = {st.list};
    st.queue->ExecuteCommandLists(1, lists);
    // DXGI accepts the tearing flag only with interval 0, so st.sync has no effect while tearing
    // is active.
    HRESULT hr = st.tearing ? st.chain->Present(0, DXGI_PRESENT_ALLOW_TEARING) : st.chain->Present(st.sync, 0);
    if (lose_device) {
        lose_device = 0;
        hr = DXGI_ERROR_DEVICE_REMOVED;
    }
    // Logs changes only, so a failure repeated on each frame makes one line.
    if (hr != st.last_present)
        d3d_log("Direct3D 12: Present returned 0x%08lX%s", (unsigned long)hr,
                st.exclusive ? " (True Exclusive Fullscreen)" : "");
    st.last_present = hr;
    // Signalled after the list and Present were queued, so reaching the value means this slot's
    // work is over.
    if (SUCCEEDED(st.queue->Signal(st.fence, ++st.fence_value))) st.slots[st.slot].fence_value = st.fence_value;
    st.presented++;
    if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET) {
        release_all();
        return;
    }
    if (!st.exclusive) return;
    if (SUCCEEDED(hr)) {
        st.present_failures = 0;
        return;
    }
    if (hr != DXGI_ERROR_INVALID_CALL) return;
    int give_back = 0;
    // The first rejected Present in a row makes the buffers again; if that fails, the screen is
    // given back at once. Further rejections only count: the 30th raises the counter from 29 to 30
    // and gives the screen back. A success in between sets it to 0.
    if (st.present_failures++ == 0) {
        BOOL state = FALSE;
        st.chain->GetFullscreenState(&state, nullptr);
        if (!flush()) {
            hung_device();
            return;
        }
        release_targets();
        HRESULT rh = st.chain->ResizeBuffers(2, 0, 0, DXGI_FORMAT_UNKNOWN, st.chain_flags);
        d3d_log("Direct3D 12: Present failed in True Exclusive Fullscreen (fullscreen state %d); the buffers are made "
                "again: 0x%08lX",
                (int)state, (unsigned long)rh);
        if (FAILED(rh) || !make_targets()) {
            st.present_failures = 99;
            give_back = 1;
        }
    } else if (st.present_failures >= 30) {
        give_back = 1;
    }
    if (give_back) {
        d3d_log("Direct3D 12: True Exclusive Fullscreen does not present on this PC: the screen is given back");
        d3d12_leave_true_exclusive();
    }
}

int d3d12_scaling_shader_ready(int filter)
{
    if (filter == 1) return st.scaling[0] != nullptr;
    if (filter == 3) return st.scaling[1] != nullptr;
    if (filter == 4) return st.scaling[2] != nullptr;
    return 0;
}

int d3d12_true_exclusive_size(int *w, int *h)
{
    if (!st.exclusive || st.chain_w <= 0 || st.chain_h <= 0) return 0;
    if (w) *w = st.chain_w;
    if (h) *h = st.chain_h;
    return 1;
}

int d3d12_in_true_exclusive(void) { return st.exclusive; }

// The context and the frame view are null here: Direct3D 12 has no immediate context, and the
// shader chain gets the command list and frame resource with each call.
int d3d12_shader_device(void **device, void **context, void **frame_view)
{
    if (!st.ready) return 0;
    if (device) *device = st.device;
    if (context) *context = nullptr;
    if (frame_view) *frame_view = nullptr;
    return 1;
}

// Moves output to a fullscreen chain on the given window. The windowed chain is kept aside until
// the new one has worked, so a failure puts it back. Refused while tearing is active or exclusive
// mode is already on. Returns 0 or a failure code.
long d3d12_enter_true_exclusive(void *window, int w, int h, unsigned num, unsigned den)
{
    if (!st.ready || !st.device || !st.chain || st.tearing || st.exclusive || !window || w <= 0 || h <= 0)
        return E_FAIL;
    if (!flush()) {
        hung_device();
        return E_FAIL;
    }
    close_frame();
    release_targets();
    IDXGISwapChain1 *old = st.chain;
    IDXGISwapChain3 *old3 = st.chain3;
    HANDLE old_wait = st.waitable;
    UINT old_flags = st.chain_flags;
    int old_w = st.chain_w, old_h = st.chain_h;
    // Emptied so that make_chain() fills them anew and a release_chain() after a failure touches
    // only the new chain, not the saved one.
    st.chain = nullptr;
    st.chain3 = nullptr;
    st.waitable = nullptr;
    UINT flags = DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT | DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    HRESULT hr = make_chain((HWND)window, w, h, flags);
    if (SUCCEEDED(hr)) {
        DXGI_MODE_DESC m{};
        m.Width = (UINT)w;
        m.Height = (UINT)h;
        m.RefreshRate.Numerator = num;
        // Keeps the refresh rate from being divided by 0: a den of 0 becomes 1, so 60 and 0 ask
        // for 60/1.
        m.RefreshRate.Denominator = (int)den < 1 ? 1 : den;
        m.Format = BB_FORMAT;
        // The mode is set before the switch, so that the switch itself finds the right size. After
        // it the flip model needs ResizeBuffers, or Present is rejected; the views are made last,
        // as they would block that resize.
        hr = st.chain->ResizeTarget(&m);
        if (SUCCEEDED(hr)) hr = st.chain->SetFullscreenState(TRUE, nullptr);
        if (SUCCEEDED(hr)) hr = st.chain->ResizeBuffers(2, (UINT)w, (UINT)h, BB_FORMAT, flags);
        if (SUCCEEDED(hr) && !make_targets()) hr = E_FAIL;
    }
    // Leaves fullscreen before releasing the new chain, then restores every saved field. Views are
    // made again because they were released above; if even that fails, the device is given up.
    if (FAILED(hr)) {
        if (st.chain) st.chain->SetFullscreenState(FALSE, nullptr);
        release_chain();
        st.chain = old;
        st.chain3 = old3;
        st.waitable = old_wait;
        st.chain_flags = old_flags;
        st.chain_w = old_w;
        st.chain_h = old_h;
        if (!make_targets()) release_all();
        return hr;
    }
    if (old_wait) CloseHandle(old_wait);
    release(old3);
    release(old);
    st.exclusive = 1;
    st.present_failures = 0;
    return 0;
}

// Gives the screen back before anything else, so the display returns even when the rest fails. The
// exclusive flag is cleared next, and a windowed chain replaces the old one. d3d12_present() calls
// this too when fullscreen does not work.
void d3d12_leave_true_exclusive(void)
{
    if (!st.exclusive) return;
    if (st.chain) st.chain->SetFullscreenState(FALSE, nullptr);
    st.exclusive = 0;
    if (!st.ready || !st.device) return;
    if (!flush()) {
        hung_device();
        return;
    }
    close_frame();
    if (!make_windowed_chain()) release_all();
}

// Makes the windowed chain again, which is how a changed tearing wish takes effect without a new
// device. Refused in exclusive mode, where d3d12_leave_true_exclusive() makes a windowed chain
// anyway.
int d3d12_remake_swap_chain(void)
{
    if (!st.ready || !st.device || !st.factory || !st.child || st.exclusive) return 0;
    if (!flush()) {
        hung_device();
        return 0;
    }
    close_frame();
    return make_windowed_chain();
}

int d3d12_on_adapter(const char *name)
{
    if (!st.ready || !st.device || !st.factory) return 0;
    return d3d_adapter_is_chosen(st.factory, name, st.device->GetAdapterLuid());
}

namespace {
// Copies a texture of the open frame (left in state `state`) into out, row_bytes per row;
// the frame is executed, waited for and opened again on the same slot.
int read_texture(ID3D12Resource *tex, D3D12_RESOURCE_STATES state, uint8_t *out, size_t row_bytes)
{
    D3D12_RESOURCE_DESC td = tex->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT fp;
    UINT64 total = 0;
    st.device->GetCopyableFootprints(&td, 0, 1, 0, &fp, nullptr, nullptr, &total);
    D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_READBACK, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 1,
                               1};
    D3D12_RESOURCE_DESC d{};
    d.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    d.Width = total;
    d.Height = d.DepthOrArraySize = d.MipLevels = 1;
    d.SampleDesc.Count = 1;
    d.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    ID3D12Resource *rb = nullptr;
    if (FAILED(st.device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &d, D3D12_RESOURCE_STATE_COPY_DEST,
                                                  nullptr, __uuidof(ID3D12Resource), (void **)&rb)) ||
        !rb)
        return 0;
    barrier(tex, state, D3D12_RESOURCE_STATE_COPY_SOURCE);
    D3D12_TEXTURE_COPY_LOCATION from{}, to{};
    from.pResource = tex;
    from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    to.pResource = rb;
    to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    to.PlacedFootprint = fp;
    st.list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    // Back to the state it came in, so that later draws or the barrier in d3d12_present() find
    // what they expect.
    barrier(tex, D3D12_RESOURCE_STATE_COPY_SOURCE, state);
    int ok = SUCCEEDED(st.list->Close());
    st.frame_open = 0;
    if (ok) {
        ID3D12CommandList *lists[1] = {st.list};
        st.queue->ExecuteCommandLists(1, lists);
        // The copy must have finished before the buffer is mapped. This also frees the slot's
        // allocator for the reset below.
        ok = flush();
    }
    void *p = nullptr;
    if (ok && SUCCEEDED(rb->Map(0, nullptr, &p)) && p) {
        // Rows in the buffer are padded to RowPitch, while out takes them without gaps, so each
        // row is copied alone.
        for (UINT y = 0; y < td.Height; y++)
            memcpy(out + y * row_bytes, (const uint8_t *)p + fp.Offset + (size_t)y * fp.Footprint.RowPitch, row_bytes);
        rb->Unmap(0, nullptr);
    } else {
        ok = 0;
    }
    release(rb);
    // The frame goes on recording; what was uploaded is consumed, the buffers keep their counts.
    FrameSlot &s = st.slots[st.slot];
    // Recording resumes with empty list state, which is enough because draw_quad() binds
    // everything again. What was drawn before is already in the back buffer.
    if (ok && SUCCEEDED(s.alloc->Reset()) && SUCCEEDED(st.list->Reset(s.alloc, nullptr))) st.frame_open = 1;
    return ok;
}
}  // namespace

// Works only between d3d12_draw_frame() and d3d12_present(), and only with the exact size of the
// chain; it does not scale or crop.
int d3d12_read_back(uint32_t *out, int w, int h)
{
    if (!st.ready || !st.frame_open || !out || w != st.chain_w || h != st.chain_h) return 0;
    return read_texture(st.bb[st.back_index], D3D12_RESOURCE_STATE_RENDER_TARGET, (uint8_t *)out, (size_t)w * 4);
}

int d3d12_test_read_frame_texture(uint32_t *out, int w, int h)
{
    if (!st.ready || !st.frame_open || !st.frame || !out || w != st.frame_w || h != st.frame_h) return 0;
    if (st.convert)
        return read_texture(st.frame, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, (uint8_t *)out, (size_t)w * 4);
    // Without conversion the texture holds 16-bit pixels, so they are read into a buffer of their
    // own and widened afterwards. Rows have no gaps there, so the whole picture is converted as
    // one row of w * h pixels.
    std::vector<uint16_t> rows((size_t)w * h);
    if (!read_texture(st.frame, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, (uint8_t *)rows.data(), (size_t)w * 2))
        return 0;
    rgb565_row_to_bgra8(rows.data(), out, w * h);
    return 1;
}

void d3d12_test_refuse_module(int on) { refuse_module = on; }
void d3d12_test_swap_chain_window(void *window) { test_chain_window = (HWND)window; }
void d3d12_test_refuse_device(int on) { refuse_device = on; }
void d3d12_test_force_converted_upload(int on) { force_convert = on; }
int d3d12_test_converted_upload(void) { return st.convert; }
void d3d12_test_lose_device(void) { lose_device = 1; }
void d3d12_test_fence_timeout(void) { fence_timeout = 1; }
int d3d12_test_waits(void) { return waits; }
void *d3d12_test_child_window(void) { return st.child; }

// Writes at most max capacities but returns the full count, which can therefore be larger than
// max.
int d3d12_test_upload_buffers(uint64_t *capacities, int max)
{
    const FrameSlot &s = st.slots[st.slot];
    for (int i = 0; i < s.up_count && i < max; i++) capacities[i] = s.up[i].capacity;
    return s.up_count;
}

namespace {
// Fits d3d12_draw_overlay() to the table by dropping its result: an overlay that fails is left out
// and the frame goes on.
void overlay_entry(const uint32_t *p, int pitch, int w, int h, int l, int t, int r, int b)
{
    d3d12_draw_overlay(p, pitch, w, h, l, t, r, b);
}
int preset_running() { return st.ready && shader_chain_active(); }
void *surface_window() { return st.child; }
// Filled by position, so the order must follow the members of VideoBackendOps; two entries of the
// same type put in the wrong order would still compile.
const VideoBackendOps d3d12_ops = {
    d3d12_create,
    d3d12_destroy,
    d3d12_set_adapter,
    d3d12_set_tearing_wish,
    d3d12_is_ready,
    d3d12_tearing_active,
    d3d12_set_sync_interval,
    d3d12_show_surface,
    d3d12_draw_frame,
    d3d12_present,
    d3d12_set_overlay_blend,
    overlay_entry,
    d3d12_in_true_exclusive,
    d3d12_true_exclusive_size,
    d3d12_scaling_shader_ready,
    preset_running,
    d3d12_enter_true_exclusive,
    d3d12_leave_true_exclusive,
    d3d12_shader_device,
    d3d12_remake_swap_chain,
    surface_window,
    d3d12_on_adapter,
};
}  // namespace

void d3d12_bind(void) { video_backends[3] = &d3d12_ops; }
