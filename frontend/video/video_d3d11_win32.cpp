// The Direct3D 11 renderer.
#include <windows.h>
#include <d3d11.h>
#include <dxgi1_5.h>

#include <cstring>

#include "d3d_shared.h"
#include "d3d_system_win32.h"
#include "shader_host.h"
#include "video_backends.h"
#include "video_d3d11.h"
#include "video_output.h"

namespace {

// Uploads 16-bit frames to a texture, draws them as a quad into a swap chain's back buffer, blends
// overlays on top and presents. Everything lives in st, and d3d11_create must succeed before
// anything is drawn; each frame then goes through d3d11_draw_frame, the overlays and
// d3d11_present, in that order. A lost device or a swap chain that cannot be rebuilt ends in
// release_all, which clears ready, so drawing calls return at once until d3d11_create runs again.
// d3d11_bind hands these functions to the rest of the program as a table.
const char CHILD_CLASS[] = "VTRLD3D11Surface";

struct Slot {
    ID3D11Texture2D *tex;
    ID3D11ShaderResourceView *view;
    int w, h;
};

// ready is set once the device, chain, target and pipeline all exist. bb_w and bb_h follow the
// back buffer's size, which draw_quad needs to turn pixels into clip coordinates. The settings
// adapter, tearing_wish, sync and slot outlive release_all, so they carry over to the next device.
struct D3d11State {
    HWND main, child;
    int class_registered;
    int toolbar_offset;  // -1 = not placed yet
    char adapter[96];
    int tearing_wish;
    ID3D11Device *device;
    ID3D11DeviceContext *context;
    IDXGISwapChain *chain;
    ID3D11RenderTargetView *target;
    int bb_w, bb_h;
    int ready, tearing, exclusive;
    int convert;  // frame texture is B8G8R8A8 with conversion
    Slot frame;
    Slot overlay[2];
    // The overlay texture that the next d3d11_draw_overlay uses, 0 or 1.
    int slot;
    int sync;
    ID3D11VertexShader *vs;
    ID3D11PixelShader *ps;
    ID3D11PixelShader *scaling[3];  // Sharp Nearest, Sharp Bilinear, Bicubic
    ID3D11InputLayout *layout;
    ID3D11SamplerState *point, *linear;
    ID3D11BlendState *opaque, *alpha;
    ID3D11Buffer *vertices;
    ID3D11Buffer *constants;  // source size and texels per output pixel
    int resizes;
};

D3d11State st = {nullptr, nullptr, 0, -1};
int force_convert, lose_device;

// Clearing the pointer makes a second release harmless, so release_all can run on a half-built
// state.
template <class T> void release(T *&p)
{
    if (p) p->Release();
    p = nullptr;
}

int toolbar_height()
{
    return video_window_host.toolbar_visible_height ? video_window_host.toolbar_visible_height() : 0;
}

void release_slot(Slot &s)
{
    release(s.view);
    release(s.tex);
    s.w = s.h = 0;
}

// Order matters: DXGI does not allow a swap chain to be released while fullscreen, so that is left
// first. The shader chain goes while the device still exists, and ClearState drops the context's
// own references to views and buffers. The child window is left alone; destroy_child handles it.
void release_all()
{
    if (st.exclusive && st.chain) st.chain->SetFullscreenState(FALSE, nullptr);
    st.exclusive = 0;
    shader_chain_free();
    if (st.context) st.context->ClearState();
    release_slot(st.frame);
    release_slot(st.overlay[0]);
    release_slot(st.overlay[1]);
    release(st.vertices);
    release(st.constants);
    release(st.layout);
    release(st.ps);
    for (auto &p : st.scaling) release(p);
    release(st.vs);
    release(st.point);
    release(st.linear);
    release(st.opaque);
    release(st.alpha);
    release(st.target);
    release(st.chain);
    release(st.context);
    release(st.device);
    st.bb_w = st.bb_h = 0;
    st.tearing = 0;
    st.ready = 0;
}

void destroy_child()
{
    if (st.child) DestroyWindow(st.child);
    st.child = nullptr;
}

// After a failure that may come from a removed device.
void check_removed()
{
    // Only a removed device costs the whole state. After any other failure the renderer stays
    // ready and the next frame tries again.
    if (st.device && st.device->GetDeviceRemovedReason() != S_OK) release_all();
}

ID3DBlob *compile(const char *source, const char *entry, const char *target)
{
    return d3d_compile("Direct3D 11", source, entry, target);
}

// st.target must be released beforehand, since it is overwritten here. The back buffer reference
// is given back at once because the view holds its own.
int make_target()
{
    ID3D11Texture2D *bb = nullptr;
    if (FAILED(st.chain->GetBuffer(0, __uuidof(ID3D11Texture2D), (void **)&bb)) || !bb) return 0;
    HRESULT hr = st.device->CreateRenderTargetView(bb, nullptr, &st.target);
    bb->Release();
    return SUCCEEDED(hr) && st.target;
}

// Builds what every draw needs: the plain shaders, input layout, samplers, blend states and
// buffers, where any failure returns 0. The scaling shaders are optional. Partial results stay in
// st for the caller's release_all.
int make_pipeline()
{
    if (!d3d_compiler()) return 0;
    ID3DBlob *vs = compile(d3d11_vs_source, "main", "vs_4_0");
    ID3DBlob *ps = compile(d3d11_ps_source, "main", "ps_4_0");
    int ok = vs && ps;
    if (ok) ok = SUCCEEDED(st.device->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), nullptr, &st.vs));
    if (ok) ok = SUCCEEDED(st.device->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), nullptr, &st.ps));
    if (ok) {
        D3D11_INPUT_ELEMENT_DESC el[2] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
        // The layout is checked against the vertex shader's bytecode, so the vs blob may only be
        // released after this call.
        ok = SUCCEEDED(st.device->CreateInputLayout(el, 2, vs->GetBufferPointer(), vs->GetBufferSize(), &st.layout));
    }
    release(vs);
    release(ps);
    if (!ok) return 0;
    for (int i = 0; i < 3; i++) {
        // Filter settings 1, 3 and 4 map to scaling[0], [1] and [2]; d3d11_draw_frame and
        // d3d11_scaling_shader_ready rely on the same mapping.
        static const int filters[3] = {1, 3, 4};
        ID3DBlob *b = compile(d3d11_scaling_source, d3d_scaling_entry(filters[i]), "ps_4_0");
        // A shader that fails leaves a null entry, and d3d11_draw_frame then uses the plain shader
        // with linear sampling.
        if (b &&
            FAILED(st.device->CreatePixelShader(b->GetBufferPointer(), b->GetBufferSize(), nullptr, &st.scaling[i])))
            st.scaling[i] = nullptr;
        release(b);
    }
    D3D11_SAMPLER_DESC sd{};
    // Clamping keeps linear filtering at the picture's edge from mixing in pixels of the opposite
    // side.
    sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sd.ComparisonFunc = D3D11_COMPARISON_NEVER;
    sd.MaxLOD = D3D11_FLOAT32_MAX;
    sd.MaxAnisotropy = 1;
    sd.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    if (FAILED(st.device->CreateSamplerState(&sd, &st.point))) return 0;
    sd.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    if (FAILED(st.device->CreateSamplerState(&sd, &st.linear))) return 0;
    D3D11_BLEND_DESC bd{};
    bd.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    bd.RenderTarget[0].SrcBlend = bd.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
    bd.RenderTarget[0].DestBlend = bd.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ZERO;
    bd.RenderTarget[0].BlendOp = bd.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
    if (FAILED(st.device->CreateBlendState(&bd, &st.opaque))) return 0;
    // The overlay blend takes straight alpha: colour x alpha + background x (1 - alpha). 200 at
    // alpha 128 over 100 gives about 150. Premultiplied pixels would be darkened twice.
    bd.RenderTarget[0].BlendEnable = TRUE;
    bd.RenderTarget[0].SrcBlend = D3D11_BLEND_SRC_ALPHA;
    bd.RenderTarget[0].DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    if (FAILED(st.device->CreateBlendState(&bd, &st.alpha))) return 0;
    D3D11_BUFFER_DESC vb{};
    // Four vertices of four floats (x, y, u, v), 16 bytes each, rewritten for every quad.
    vb.ByteWidth = 64;
    vb.Usage = D3D11_USAGE_DYNAMIC;
    vb.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    vb.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    if (FAILED(st.device->CreateBuffer(&vb, nullptr, &st.vertices))) return 0;
    // Four floats; Direct3D 11 requires constant buffer sizes to be multiples of 16.
    vb.ByteWidth = 16;
    vb.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    if (FAILED(st.device->CreateBuffer(&vb, nullptr, &st.constants))) return 0;
    return 1;
}

// Tried in this order; the device gets the first level the hardware supports.
const D3D_FEATURE_LEVEL levels[4] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
                                     D3D_FEATURE_LEVEL_9_3};

// The caller releases the result. Null is not an error: device creation then uses the default
// hardware adapter.
IDXGIAdapter1 *chosen_adapter()
{
    IDXGIFactory1 *f = nullptr;
    if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory1), (void **)&f)) || !f) return nullptr;
    IDXGIAdapter1 *a = d3d_adapter_by_name(f, st.adapter);
    f->Release();
    return a;
}

HRESULT make_device(IDXGIAdapter1 *a)
{
    // Direct3D demands the UNKNOWN driver type with an explicit adapter and refuses HARDWARE
    // there. When the chosen adapter fails, the default one is tried.
    HRESULT hr = D3D11CreateDevice(a, a ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 4,
                                   D3D11_SDK_VERSION, &st.device, nullptr, &st.context);
    if (FAILED(hr) && a)
        hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 4, D3D11_SDK_VERSION, &st.device,
                               nullptr, &st.context);
    return hr;
}

// The factory the device's adapter came from.
template <class F> F *device_factory()
{
    // A swap chain has to come from the same factory as its device, so the factory is reached
    // through the device rather than created anew. The caller releases it; null means one of the
    // steps failed.
    IDXGIDevice *dd = nullptr;
    IDXGIAdapter *ad = nullptr;
    F *f = nullptr;
    if (SUCCEEDED(st.device->QueryInterface(__uuidof(IDXGIDevice), (void **)&dd)) && dd &&
        SUCCEEDED(dd->GetAdapter(&ad)) && ad)
        ad->GetParent(__uuidof(F), (void **)&f);
    release(ad);
    release(dd);
    return f;
}

// A flip chain with tearing allowed on the child, w x h, when the system offers it.
void make_tearing_chain(int w, int h)
{
    IDXGIFactory2 *f2 = device_factory<IDXGIFactory2>();
    IDXGIFactory5 *f5 = nullptr;
    // Systems without IDXGIFactory5 leave f5 null, so allowed stays FALSE and no chain is made.
    if (f2) f2->QueryInterface(__uuidof(IDXGIFactory5), (void **)&f5);
    BOOL allowed = FALSE;
    if (f5 && FAILED(f5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allowed, sizeof allowed)))
        allowed = FALSE;
    if (allowed) {
        DXGI_SWAP_CHAIN_DESC1 d{};
        d.Width = (UINT)(w > 0 ? w : 1);
        d.Height = (UINT)(h > 0 ? h : 1);
        d.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        d.SampleDesc.Count = 1;
        d.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        // The flip model needs at least two buffers and no multisampling. ResizeBuffers in
        // d3d11_draw_frame passes the same count.
        d.BufferCount = 2;
        d.Scaling = DXGI_SCALING_STRETCH;
        d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
        d.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
        // Presenting with tearing is only valid on a chain created with this flag, and every
        // resize has to repeat it.
        d.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
        IDXGISwapChain1 *c1 = nullptr;
        if (SUCCEEDED(f2->CreateSwapChainForHwnd(st.device, st.child, &d, nullptr, nullptr, &c1)) && c1) {
            c1->QueryInterface(__uuidof(IDXGISwapChain), (void **)&st.chain);
            c1->Release();
            f2->MakeWindowAssociation(st.child, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
        }
    }
    release(f5);
    release(f2);
    // Any chain in st counts as a tearing one here, so st.chain must be null on entry.
    st.tearing = st.chain != nullptr;
}

// The device is made by itself first because the flip chain needs its factory. If no chain
// results, the device is dropped again, as d3d11_create then makes device and chain together.
void try_tearing_chain(IDXGIAdapter1 *a)
{
    if (FAILED(make_device(a))) return;
    make_tearing_chain(1, 1);
    if (!st.chain) {
        release(st.context);
        release(st.device);
    }
}

// The blit model chain with one buffer, used for the windowed fallback and as the base for true
// exclusive. Sides below 1 become 1. Windowed stays TRUE for both; fullscreen is entered
// afterwards with SetFullscreenState.
DXGI_SWAP_CHAIN_DESC discard_desc(HWND window, int w, int h)
{
    DXGI_SWAP_CHAIN_DESC d{};
    d.BufferDesc.Width = (UINT)(w > 0 ? w : 1);
    d.BufferDesc.Height = (UINT)(h > 0 ? h : 1);
    d.BufferDesc.RefreshRate.Denominator = 1;
    d.BufferDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    d.SampleDesc.Count = 1;
    d.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    d.BufferCount = 1;
    d.OutputWindow = window;
    d.Windowed = TRUE;
    d.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    return d;
}

// Draws view into the pixel rectangle l, t, r, b of the back buffer; a null ps means the plain
// shader. The complete pipeline state is set each time, because the shader preset chain draws
// through the same context and may leave other state behind.
void draw_quad(int l, int t, int r, int b, ID3D11ShaderResourceView *view, ID3D11SamplerState *smp,
               ID3D11BlendState *blend, ID3D11PixelShader *ps)
{
    D3D11_MAPPED_SUBRESOURCE m;
    // The buffer is reused for the frame and the overlays. WRITE_DISCARD hands out fresh memory,
    // so quads still queued on the GPU keep their own vertices.
    if (FAILED(st.context->Map(st.vertices, 0, D3D11_MAP_WRITE_DISCARD, 0, &m))) return;
    float x0 = d3d_ndc_x(l, st.bb_w), x1 = d3d_ndc_x(r, st.bb_w), y0 = d3d_ndc_y(t, st.bb_h),
          y1 = d3d_ndc_y(b, st.bb_h);
    // Triangle strip order: top left, top right, bottom left, bottom right, each as x, y, u, v.
    const float v[16] = {x0, y0, 0, 0, x1, y0, 1, 0, x0, y1, 0, 1, x1, y1, 1, 1};
    memcpy(m.pData, v, sizeof v);
    st.context->Unmap(st.vertices, 0);
    D3D11_VIEWPORT vp{0, 0, (float)st.bb_w, (float)st.bb_h, 0, 1};
    st.context->RSSetViewports(1, &vp);
    st.context->IASetInputLayout(st.layout);
    st.context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    UINT stride = 16, offset = 0;
    st.context->IASetVertexBuffers(0, 1, &st.vertices, &stride, &offset);
    st.context->VSSetShader(st.vs, nullptr, 0);
    st.context->PSSetShader(ps ? ps : st.ps, nullptr, 0);
    st.context->PSSetShaderResources(0, 1, &view);
    st.context->PSSetSamplers(0, 1, &smp);
    st.context->PSSetConstantBuffers(0, 1, &st.constants);
    const float factor[4] = {0, 0, 0, 0};
    st.context->OMSetBlendState(blend, factor, 0xFFFFFFFF);
    // A flip model Present unbinds the back buffer, so the target is bound again for each draw.
    st.context->OMSetRenderTargets(1, &st.target, nullptr);
    st.context->Draw(4, 0);
}

// The size is stored only on success. After a failure the slot stays 0 x 0, which matches no valid
// picture, so the next draw tries again instead of using a missing texture.
int make_texture(Slot &s, int w, int h, DXGI_FORMAT format)
{
    release_slot(s);
    D3D11_TEXTURE2D_DESC d{};
    d.Width = (UINT)w;
    d.Height = (UINT)h;
    d.MipLevels = d.ArraySize = 1;
    d.Format = format;
    d.SampleDesc.Count = 1;
    d.Usage = D3D11_USAGE_DYNAMIC;
    d.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    d.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    if (FAILED(st.device->CreateTexture2D(&d, nullptr, &s.tex)) || !s.tex) return 0;
    D3D11_SHADER_RESOURCE_VIEW_DESC v{};
    v.Format = format;
    v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    v.Texture2D.MipLevels = 1;
    if (FAILED(st.device->CreateShaderResourceView(s.tex, &v, &s.view)) || !s.view) {
        release_slot(s);
        return 0;
    }
    s.w = w;
    s.h = h;
    return 1;
}

// Puts the child below the toolbar and remembers the height used, so that d3d11_draw_frame can
// notice when the toolbar appears or goes.
void place_child(int w, int h)
{
    st.toolbar_offset = toolbar_height();
    d3d_surface_place(st.child, 0, st.toolbar_offset, w, h);
}

// A windowed swap chain on the child at its client size, with tearing when wished and
// offered, and its target; the device and everything made on it stay.
int make_windowed_chain()
{
    // The old target and chain must go first: a window can carry only one flip model chain, and a
    // bound target would keep the old buffers alive.
    st.context->OMSetRenderTargets(0, nullptr, nullptr);
    release(st.target);
    release(st.chain);
    st.tearing = 0;
    RECT rc{0, 0, 1, 1};
    if (st.child) GetClientRect(st.child, &rc);
    int w = rc.right - rc.left > 0 ? rc.right - rc.left : 1, h = rc.bottom - rc.top > 0 ? rc.bottom - rc.top : 1;
    if (st.tearing_wish) make_tearing_chain(w, h);
    // Reached without a tearing wish as well as when the tearing chain could not be made.
    if (!st.chain) {
        IDXGIFactory *f = device_factory<IDXGIFactory>();
        DXGI_SWAP_CHAIN_DESC d = discard_desc(st.child, w, h);
        if (f && SUCCEEDED(f->CreateSwapChain(st.device, &d, &st.chain)))
            f->MakeWindowAssociation(st.child, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
        else st.chain = nullptr;
        release(f);
    }
    st.bb_w = w;
    st.bb_h = h;
    // On 0 the state has no usable chain or target; both callers then run release_all.
    return st.chain && make_target();
}

}  // namespace

// Can be called again at any time, since it first discards the previous device and child window.
// It returns 1 with everything ready, or 0 with device and child gone. The chain starts at 1 x 1,
// and the first frame brings it to the real size.
int d3d11_create(void *main_window)
{
    st.ready = 0;
    release_all();
    destroy_child();
    st.main = (HWND)main_window;
    D3dModuleSnapshot before;
    d3d_modules_snapshot(&before);
    if (!st.class_registered) st.class_registered = d3d_register_surface_class(CHILD_CLASS);
    st.child = d3d_surface_create(CHILD_CLASS, st.main, 0, 0, 1, 1);
    // Marks the child as not placed, so the first windowed frame moves it under the toolbar.
    st.toolbar_offset = -1;
    if (!st.child) return 0;

    IDXGIAdapter1 *a = chosen_adapter();
    if (st.tearing_wish) try_tearing_chain(a);
    // Also taken when tearing was wished for but not available; try_tearing_chain has then left no
    // device behind.
    if (!st.tearing) {
        DXGI_SWAP_CHAIN_DESC d = discard_desc(st.child, 1, 1);
        HRESULT hr =
            D3D11CreateDeviceAndSwapChain(a, a ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels,
                                          4, D3D11_SDK_VERSION, &d, &st.chain, &st.device, nullptr, &st.context);
        if (FAILED(hr) && a)
            hr = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 4,
                                               D3D11_SDK_VERSION, &d, &st.chain, &st.device, nullptr, &st.context);
        if (FAILED(hr)) {
            d3d_log("Direct3D 11: no device (0x%08lX)", (unsigned long)hr);
            release_all();
        }
    }
    release(a);
    int ok = st.device && st.chain;
    if (ok) {
        IDXGIDevice1 *d1 = nullptr;
        if (SUCCEEDED(st.device->QueryInterface(__uuidof(IDXGIDevice1), (void **)&d1)) && d1) {
            // DXGI queues up to three frames by default; one keeps the delay between input and
            // picture short.
            d1->SetMaximumFrameLatency(1);
            d1->Release();
        }
        st.bb_w = st.bb_h = 1;
        ok = make_target();
    }
    if (ok) {
        ok = make_pipeline();
        if (!ok && !d3d_compiler()) d3d_log("Direct3D 11: d3dcompiler_47.dll is not available");
    }
    if (ok) {
        UINT support = 0;
        // Not every system offers 5-6-5 textures. Without them each row is widened to 32 bits
        // during upload.
        st.convert = force_convert || FAILED(st.device->CheckFormatSupport(DXGI_FORMAT_B5G6R5_UNORM, &support)) ||
                     !(support & D3D11_FORMAT_SUPPORT_TEXTURE2D);
    }
    // Runs before the failure branch, so it happens whether or not the device came up.
    d3d_modules_pin_new(&before);
    if (!ok) {
        release_all();
        destroy_child();
        return 0;
    }
    // Set before the shader library loads, because d3d11_shader_device refuses to hand out the
    // device until then.
    st.ready = 1;
    shader_library_load();
    const char *preset = shader_loaded_preset_path();
    // release_all freed the shader chain with the old device, so the preset in use is loaded again
    // on the new one. The result is ignored: frames are drawn without a preset if it fails.
    if (preset && preset[0]) shader_preset_load_d3d11(st.device, preset);
    return 1;
}

void d3d11_destroy(void)
{
    release_all();
    destroy_child();
    st.ready = 0;
}

// Only stored; the adapter takes effect at the next d3d11_create.
void d3d11_set_adapter(const char *name) { d3d_copy_adapter_name(st.adapter, name); }
// Read whenever a windowed chain is made: on create, on d3d11_remake_swap_chain and on leaving
// true exclusive.
void d3d11_set_tearing_wish(int wish) { st.tearing_wish = wish != 0; }
int d3d11_is_ready(void) { return st.ready; }
int d3d11_tearing_active(void) { return st.tearing; }
void d3d11_set_sync_interval(int interval) { st.sync = interval != 0; }

void d3d11_show_surface(int show) { d3d_surface_show(st.child, show); }

// Fits the chain to the view, clears it to the border colour, uploads the frame, then draws it
// with the shader preset or the built-in scaling. Returns 1 when the picture was drawn. pitch is
// in bytes; left to bottom are back buffer pixels.
int d3d11_draw_frame(const uint16_t *pixels, int pitch, int w, int h, int left, int top, int right, int bottom,
                     int surface_w, int surface_h, int filter)
{
    if (!st.ready) return 0;
    // In true exclusive the display mode sets the size, so the caller's view size is ignored and
    // no resize happens.
    if (st.exclusive) {
        surface_w = st.bb_w;
        surface_h = st.bb_h;
    }
    if (surface_w < 1 || surface_h < 1 || w < 1 || h < 1 || w > 8192 || h > 8192 || !pixels) return 0;
    if (surface_w != st.bb_w || surface_h != st.bb_h) {
        place_child(surface_w, surface_h);
        // ResizeBuffers fails while anything still refers to the back buffer, so the target is
        // unbound and released first.
        st.context->OMSetRenderTargets(0, nullptr, nullptr);
        release(st.target);
        st.resizes++;
        HRESULT hr =
            st.chain->ResizeBuffers(st.tearing ? 2 : 1, (UINT)surface_w, (UINT)surface_h, DXGI_FORMAT_B8G8R8A8_UNORM,
                                    st.tearing ? DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING : 0);
        if (FAILED(hr)) {
            d3d_log("Direct3D 11: the swap chain could not be resized (0x%08lX)", (unsigned long)hr);
            release_all();
            return 0;
        }
        st.bb_w = surface_w;
        st.bb_h = surface_h;
        if (!make_target()) {
            release_all();
            return 0;
        }
    }
    // The toolbar can change without the view changing size; then the child only moves and the
    // buffers stay.
    if (!st.exclusive && toolbar_height() != st.toolbar_offset) place_child(st.bb_w, st.bb_h);

    float border[4];
    d3d_border_color(video_border_rgb(), border);
    st.context->OMSetRenderTargets(1, &st.target, nullptr);
    // Discard chains do not keep their contents after Present, so the whole buffer is cleared each
    // frame, including the area around the picture.
    st.context->ClearRenderTargetView(st.target, border);

    if (st.frame.w != w || st.frame.h != h) {
        if (!make_texture(st.frame, w, h, st.convert ? DXGI_FORMAT_B8G8R8A8_UNORM : DXGI_FORMAT_B5G6R5_UNORM)) {
            check_removed();
            return 0;
        }
    }
    D3D11_MAPPED_SUBRESOURCE m;
    if (FAILED(st.context->Map(st.frame.tex, 0, D3D11_MAP_WRITE_DISCARD, 0, &m))) {
        check_removed();
        return 0;
    }
    const uint8_t *src = (const uint8_t *)pixels;
    uint8_t *dst = (uint8_t *)m.pData;
    // Rows are copied one by one because the pitches differ: a 320 pixel row holds 640 bytes,
    // while the driver may space texture rows further apart.
    for (int y = 0; y < h; y++, src += pitch, dst += m.RowPitch) {
        if (st.convert) rgb565_row_to_bgra8((const uint16_t *)src, (uint32_t *)dst, w);
        else memcpy(dst, src, (size_t)w * 2);
    }
    st.context->Unmap(st.frame.tex, 0);

    // A running preset draws straight into the target. If it reports failure, the frame still
    // appears through the built-in path below.
    if (shader_chain_active() &&
        shader_chain_frame_d3d11(st.context, st.frame.view, st.target, left, top, right - left, bottom - top))
        return 1;

    ID3D11PixelShader *ps = nullptr;
    // Filter 0 samples the nearest pixel; the others sample linearly, with or without a scaling
    // shader.
    ID3D11SamplerState *smp = filter == 0 ? st.point : st.linear;
    if (filter == 1) ps = st.scaling[0];
    if (filter == 3) ps = st.scaling[1];
    if (filter == 4) ps = st.scaling[2];
    if (ps) {
        float c[4];
        d3d_scaling_constants(w, h, right - left, bottom - top, c);
        D3D11_MAPPED_SUBRESOURCE cm;
        if (SUCCEEDED(st.context->Map(st.constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &cm))) {
            memcpy(cm.pData, c, sizeof c);
            st.context->Unmap(st.constants, 0);
        }
    }
    draw_quad(left, top, right, bottom, st.frame.view, smp, st.opaque, ps);
    return 1;
}

// Each slot keeps its own texture, so two overlays of different sizes do not force a new one every
// frame.
void d3d11_set_overlay_blend(int slot) { st.slot = slot != 0; }

int d3d11_draw_overlay(const uint32_t *bgra, int pitch, int w, int h, int left, int top, int right, int bottom)
{
    if (!st.ready || w <= 0 || h <= 0 || !bgra) return 0;
    Slot &s = st.overlay[st.slot];
    if ((s.w != w || s.h != h) && !make_texture(s, w, h, DXGI_FORMAT_B8G8R8A8_UNORM)) return 0;
    D3D11_MAPPED_SUBRESOURCE m;
    // A failed overlay is skipped without checking the device; a removed one shows up in
    // d3d11_present.
    if (FAILED(st.context->Map(s.tex, 0, D3D11_MAP_WRITE_DISCARD, 0, &m))) return 0;
    const uint8_t *src = (const uint8_t *)bgra;
    uint8_t *dst = (uint8_t *)m.pData;
    for (int y = 0; y < h; y++, src += pitch, dst += m.RowPitch) memcpy(dst, src, (size_t)w * 4);
    st.context->Unmap(s.tex, 0);
    draw_quad(left, top, right, bottom, s.view, st.point, st.alpha, nullptr);
    return 1;
}

void d3d11_present(void)
{
    if (!st.ready) return;
    // DXGI accepts the tearing flag only with sync interval 0, so st.sync has no effect on a
    // tearing chain.
    HRESULT hr = st.tearing ? st.chain->Present(0, DXGI_PRESENT_ALLOW_TEARING) : st.chain->Present(st.sync, 0);
    // The test switch works once: the real result is replaced for a single present.
    if (lose_device) {
        lose_device = 0;
        hr = DXGI_ERROR_DEVICE_REMOVED;
    }
    if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET) {
        d3d_log("Direct3D 11: the device was lost (0x%08lX)", (unsigned long)hr);
        release_all();
    }
}

int d3d11_scaling_shader_ready(int filter)
{
    if (filter == 1) return st.scaling[0] != nullptr;
    if (filter == 3) return st.scaling[1] != nullptr;
    if (filter == 4) return st.scaling[2] != nullptr;
    return 0;
}

int d3d11_true_exclusive_size(int *w, int *h)
{
    if (!st.exclusive || st.bb_w <= 0 || st.bb_h <= 0) return 0;
    if (w) *w = st.bb_w;
    if (h) *h = st.bb_h;
    return 1;
}

int d3d11_in_true_exclusive(void) { return st.exclusive; }

// The pointers are borrowed, with no reference added, and die with release_all. frame_view is null
// before the first frame and changes whenever the frame size does.
int d3d11_shader_device(void **device, void **context, void **frame_view)
{
    if (!st.ready) return 0;
    if (device) *device = st.device;
    if (context) *context = st.context;
    if (frame_view) *frame_view = st.frame.view;
    return 1;
}

// Builds a second chain on the given window and switches it to fullscreen before giving up the
// windowed one, so a failure up to that point leaves the current picture intact. Refused while
// tearing is active or exclusive mode is already on. Returns 0 or a failing Windows result.
long d3d11_enter_true_exclusive(void *window, int w, int h, unsigned num, unsigned den)
{
    if (!st.ready || !st.device || !st.chain || st.tearing || st.exclusive || !window || w <= 0 || h <= 0)
        return E_FAIL;
    IDXGIFactory *f = device_factory<IDXGIFactory>();
    if (!f) return E_FAIL;
    DXGI_SWAP_CHAIN_DESC d = discard_desc((HWND)window, w, h);
    d.BufferDesc.RefreshRate.Numerator = num;
    // A denominator of 0, or one that is negative as an int, becomes 1; 60000 / 1001 passes
    // through unchanged.
    d.BufferDesc.RefreshRate.Denominator = (int)den <= 0 ? 1 : den;
    d.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    IDXGISwapChain *chain = nullptr;
    HRESULT hr = f->CreateSwapChain(st.device, &d, &chain);
    if (SUCCEEDED(hr) && !chain) hr = E_FAIL;
    if (FAILED(hr)) {
        f->Release();
        return hr;
    }
    f->MakeWindowAssociation((HWND)window, DXGI_MWA_NO_ALT_ENTER);
    f->Release();
    // Setting the target mode before going fullscreen lets DXGI switch to the wanted size and
    // refresh rate directly.
    hr = chain->ResizeTarget(&d.BufferDesc);
    if (SUCCEEDED(hr)) hr = chain->SetFullscreenState(TRUE, nullptr);
    if (FAILED(hr)) {
        // The switch may have partly happened, and a chain must be windowed before it is released.
        chain->SetFullscreenState(FALSE, nullptr);
        chain->Release();
        return hr;
    }
    st.context->OMSetRenderTargets(0, nullptr, nullptr);
    release(st.target);
    release(st.chain);
    st.chain = chain;
    // Set before the remaining steps, so that d3d11_leave_true_exclusive can undo the switch if
    // one of them fails.
    st.exclusive = 1;
    // DXGI expects the buffers to be resized after a fullscreen switch, with the mode switch flag
    // the chain was created with.
    hr = st.chain->ResizeBuffers(1, (UINT)w, (UINT)h, DXGI_FORMAT_B8G8R8A8_UNORM,
                                 DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH);
    st.bb_w = w;
    st.bb_h = h;
    if (FAILED(hr) || !make_target()) {
        d3d11_leave_true_exclusive();
        return FAILED(hr) ? hr : E_FAIL;
    }
    return 0;
}

// Returns the display to the desktop while the chain still exists, then gives the child a windowed
// chain again. Device, textures and shaders survive; only a failed rebuild drops them.
void d3d11_leave_true_exclusive(void)
{
    if (!st.exclusive) return;
    if (st.chain) st.chain->SetFullscreenState(FALSE, nullptr);
    st.exclusive = 0;
    if (!st.ready || !st.device) return;
    if (!make_windowed_chain()) release_all();
}

int d3d11_remake_swap_chain(void)
{
    if (!st.ready || !st.device || !st.child || st.exclusive) return 0;
    if (make_windowed_chain()) return 1;
    release_all();
    return 0;
}

int d3d11_on_adapter(const char *name)
{
    if (!st.ready || !st.device) return 0;
    IDXGIDevice *dd = nullptr;
    IDXGIAdapter *ad = nullptr;
    DXGI_ADAPTER_DESC d{};
    // The comparison uses the adapter's LUID, which tells apart two cards with the same
    // description. Any query that fails gives 0.
    int known = SUCCEEDED(st.device->QueryInterface(__uuidof(IDXGIDevice), (void **)&dd)) && dd &&
                SUCCEEDED(dd->GetAdapter(&ad)) && ad && SUCCEEDED(ad->GetDesc(&d));
    release(ad);
    release(dd);
    IDXGIFactory1 *f = known ? device_factory<IDXGIFactory1>() : nullptr;
    int same = f && d3d_adapter_is_chosen(f, name, d.AdapterLuid);
    release(f);
    return same;
}

// The back buffer cannot be mapped by the CPU, so it is copied into a staging texture first. out
// must hold w x h pixels and the size must equal the back buffer's. Read before presenting, as a
// discard chain loses its contents afterwards.
int d3d11_read_back(uint32_t *out, int w, int h)
{
    if (!st.ready || !out || w != st.bb_w || h != st.bb_h) return 0;
    ID3D11Texture2D *bb = nullptr, *copy = nullptr;
    if (FAILED(st.chain->GetBuffer(0, __uuidof(ID3D11Texture2D), (void **)&bb)) || !bb) return 0;
    D3D11_TEXTURE2D_DESC d;
    bb->GetDesc(&d);
    d.Usage = D3D11_USAGE_STAGING;
    d.BindFlags = 0;
    d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    d.MiscFlags = 0;
    int ok = SUCCEEDED(st.device->CreateTexture2D(&d, nullptr, &copy)) && copy;
    D3D11_MAPPED_SUBRESOURCE m;
    if (ok) {
        st.context->CopyResource(copy, bb);
        ok = SUCCEEDED(st.context->Map(copy, 0, D3D11_MAP_READ, 0, &m));
    }
    if (ok) {
        for (int y = 0; y < h; y++)
            memcpy(out + (size_t)y * w, (const uint8_t *)m.pData + (size_t)y * m.RowPitch, (size_t)w * 4);
        st.context->Unmap(copy, 0);
    }
    release(copy);
    release(bb);
    return ok;
}

void d3d11_test_force_converted_upload(int on) { force_convert = on; }
void d3d11_test_lose_device(void) { lose_device = 1; }
int d3d11_test_resize_count(void) { return st.resizes; }
void *d3d11_test_child_window(void) { return st.child; }
int d3d11_test_converted_upload(void) { return st.convert; }

namespace {
// Drops the result, since the table's draw_overlay returns nothing.
void overlay_entry(const uint32_t *p, int pitch, int w, int h, int l, int t, int r, int b)
{
    d3d11_draw_overlay(p, pitch, w, h, l, t, r, b);
}
int preset_running() { return st.ready && shader_chain_active(); }
void *surface_window() { return st.child; }
// Filled by position, so the order must follow VideoBackendOps exactly. Swapping entries of the
// same signature, such as d3d11_destroy and d3d11_present, would still compile.
const VideoBackendOps d3d11_ops = {
    d3d11_create,
    d3d11_destroy,
    d3d11_set_adapter,
    d3d11_set_tearing_wish,
    d3d11_is_ready,
    d3d11_tearing_active,
    d3d11_set_sync_interval,
    d3d11_show_surface,
    d3d11_draw_frame,
    d3d11_present,
    d3d11_set_overlay_blend,
    overlay_entry,
    d3d11_in_true_exclusive,
    d3d11_true_exclusive_size,
    d3d11_scaling_shader_ready,
    preset_running,
    d3d11_enter_true_exclusive,
    d3d11_leave_true_exclusive,
    d3d11_shader_device,
    d3d11_remake_swap_chain,
    surface_window,
    d3d11_on_adapter,
};
}  // namespace

void d3d11_bind(void) { video_backends[2] = &d3d11_ops; }
