// The Direct3D 9 renderer.
#include <windows.h>
#include <d3d9.h>

#include <cstring>

#include "d3d_shared.h"
#include "d3d_system_win32.h"
#include "video_backends.h"
#include "video_d3d9.h"
#include "video_output.h"

namespace {

// w and h hold the size the texture was made with and are 0 while tex is null. The draw functions
// compare them with the wanted size, so a released texture is made again on the next draw.
struct Tex {
    IDirect3DTexture9 *tex;
    int w, h;
};

const char SURFACE_CLASS[] = "VTRLD3D9Surface";

struct D3d9State {
    HWND main, surface;
    int class_registered;
    int toolbar_offset;
    IDirect3D9 *d3d;
    IDirect3DDevice9 *dev;
    // Kept after device creation because Reset takes it again, and its back buffer size is what
    // d3d9_draw_frame compares with the surface size.
    D3DPRESENT_PARAMETERS pp;
    // UTF-8. It is read only when a device is made, so a new name does not move a running device
    // to another adapter.
    char adapter[96];
    int ready;
    Tex frame, overlay[2];
    int slot;
    IDirect3DPixelShader9 *shader[2];  // Bicubic, Sharp Bilinear
    int shader_state[2];               // 0 not tried, 1 compiled, -1 failed
    int compiler_missing_logged;
    int textures_made;
};

D3d9State st;
D3d9TestCompiler test_compiler;
// Simulated device loss, consumed one call at a time by cooperative_level().
int lost_frames, lost_pending;

// The layout must match the FVF set in fixed_states(): position with rhw (16 bytes), diffuse (4),
// one texture coordinate pair (8), 28 in all.
struct Vertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
static_assert(sizeof(Vertex) == 28, "pre-transformed vertex");

template <class T> void release(T *&p)
{
    if (p) p->Release();
    p = nullptr;
}

int toolbar_height()
{
    return video_window_host.toolbar_visible_height ? video_window_host.toolbar_visible_height() : 0;
}

// These textures live in D3DPOOL_DEFAULT, and Reset fails while one of them is still held. Zeroing
// the sizes makes the draw functions create them anew.
void release_textures()
{
    release(st.frame.tex);
    release(st.overlay[0].tex);
    release(st.overlay[1].tex);
    st.frame.w = st.frame.h = st.overlay[0].w = st.overlay[0].h = st.overlay[1].w = st.overlay[1].h = 0;
}

// Shaders and textures belong to the device, so they go first. Clearing shader_state lets a new
// device compile its own shaders, even where the old one had failed.
void release_device()
{
    release(st.shader[0]);
    release(st.shader[1]);
    st.shader_state[0] = st.shader_state[1] = 0;
    release_textures();
    release(st.dev);
}

// Reset puts render states back to their defaults, so this must run after each successful Reset as
// well as after device creation.
void fixed_states()
{
    st.dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    st.dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    st.dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    st.dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    st.dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
}

// Direct3D 9 reports adapter descriptions as ANSI strings, so the UTF-8 name goes through UTF-16
// to the ANSI code page before the compare, which ignores case. The first match wins; an empty
// name, a failed conversion or no match gives the default adapter.
UINT chosen_adapter()
{
    if (!st.adapter[0]) return D3DADAPTER_DEFAULT;
    WCHAR wide[96];
    char ansi[192];
    if (!MultiByteToWideChar(CP_UTF8, 0, st.adapter, -1, wide, 96)) return D3DADAPTER_DEFAULT;
    if (!WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, sizeof ansi, nullptr, nullptr)) return D3DADAPTER_DEFAULT;
    UINT n = st.d3d->GetAdapterCount();
    for (UINT i = 0; i < n; i++) {
        D3DADAPTER_IDENTIFIER9 id;
        if (SUCCEEDED(st.d3d->GetAdapterIdentifier(i, 0, &id)) && lstrcmpiA(id.Description, ansi) == 0) return i;
    }
    return D3DADAPTER_DEFAULT;
}

int make_device(int w, int h)
{
    memset(&st.pp, 0, sizeof st.pp);
    // Clamped to 1 just as d3d9_draw_frame clamps its surface size. A 20-pixel client area under a
    // 30-pixel toolbar gives -10, hence a back buffer 1 high; passing 0 would make Direct3D take
    // the size from the window.
    st.pp.BackBufferWidth = (UINT)(w > 0 ? w : 1);
    st.pp.BackBufferHeight = (UINT)(h > 0 ? h : 1);
    st.pp.BackBufferFormat = D3DFMT_UNKNOWN;
    st.pp.SwapEffect = D3DSWAPEFFECT_COPY;
    st.pp.hDeviceWindow = st.surface;
    st.pp.Windowed = TRUE;
    st.pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    UINT adapter = chosen_adapter();
    // Without D3DCREATE_FPU_PRESERVE Direct3D 9 may switch the calling thread's FPU to single
    // precision, which would affect unrelated floating-point code.
    HRESULT hr = st.d3d->CreateDevice(adapter, D3DDEVTYPE_HAL, st.surface,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &st.pp, &st.dev);
    if (FAILED(hr))
        hr = st.d3d->CreateDevice(adapter, D3DDEVTYPE_HAL, st.surface,
                                  D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &st.pp, &st.dev);
    if (FAILED(hr) || !st.dev) {
        st.dev = nullptr;
        d3d_log("Direct3D 9: no device (0x%08lX)", (unsigned long)hr);
        return 0;
    }
    fixed_states();
    return 1;
}

// Compiles and creates one scaling shader; ps_2_b first, then ps_2_0.
IDirect3DPixelShader9 *make_shader(const char *entry)
{
    // With a test compiler set, fn stays null and the system compiler is not even looked up.
    pD3DCompile fn = test_compiler ? nullptr : d3d_compiler();
    if (!fn && !test_compiler) {
        if (!st.compiler_missing_logged)
            d3d_log("Direct3D 9: d3dcompiler_47.dll is not available, the Scaling Filter shaders are not used");
        st.compiler_missing_logged = 1;
        return nullptr;
    }
    static const char *const targets[2] = {"ps_2_b", "ps_2_0"};
    for (const char *target : targets) {
        const void *code = nullptr;
        SIZE_T size = 0;
        ID3DBlob *blob = nullptr, *errors = nullptr;
        HRESULT hr;
        if (test_compiler) {
            void *c = nullptr;
            unsigned long n = 0;
            hr = test_compiler(entry, target, &c, &n);
            code = c;
            size = n;
        } else {
            hr = fn(d3d9_scaling_source, strlen(d3d9_scaling_source), nullptr, nullptr, nullptr, entry, target, 0, 0,
                    &blob, &errors);
            if (SUCCEEDED(hr) && blob) {
                code = blob->GetBufferPointer();
                size = blob->GetBufferSize();
            }
        }
        if (FAILED(hr) || !code) {
            if (errors && errors->GetBufferSize())
                d3d_log("Direct3D 9: the shader %s (%s) did not compile: %.300s", entry, target,
                        (const char *)errors->GetBufferPointer());
            else d3d_log("Direct3D 9: the shader %s (%s) did not compile (0x%08lX)", entry, target, (unsigned long)hr);
            release(errors);
            release(blob);
            continue;
        }
        IDirect3DPixelShader9 *ps = nullptr;
        // code may point into blob, so the blob is released only after the shader has been created
        // from it.
        hr = st.dev->CreatePixelShader((const DWORD *)code, &ps);
        release(errors);
        release(blob);
        // A driver refusal is treated like a compile error: the loop goes on to the next target.
        if (SUCCEEDED(hr) && ps) return ps;
        d3d_log("Direct3D 9: the shader %s (%s) was not accepted by the graphics driver", entry, target);
    }
    return nullptr;
}

// Filter 4 maps to entry 0 and filter 3 to entry 1; other values have no shader. Compilation
// happens on first use, and null tells the caller to draw without a shader.
IDirect3DPixelShader9 *shader_for(int filter)
{
    int i = filter == 4 ? 0 : filter == 3 ? 1 : -1;
    if (i < 0 || !st.dev) return nullptr;
    if (st.shader_state[i] == 0) {
        // Marked as failed before the attempt, so a shader that cannot be made is not compiled
        // again on each frame; only release_device() allows another try.
        st.shader_state[i] = -1;
        st.shader[i] = make_shader(i == 0 ? "main_catmull" : "main_sharpbil");
        if (st.shader[i]) st.shader_state[i] = 1;
    }
    return st.shader[i];
}

// Direct3D 9 puts pixel centres at whole coordinates, so the quad moves by half a pixel to line
// texels up with pixels. For 0 to 640 the edges are -0.5 and 639.5: pixel 0 then samples u =
// 0.5/640, the centre of the first texel. The white diffuse colour leaves texels unchanged.
void draw_quad(int l, int t, int r, int b)
{
    const Vertex v[4] = {
        {l - 0.5f, t - 0.5f, 0, 1, 0xFFFFFFFF, 0, 0},
        {r - 0.5f, t - 0.5f, 0, 1, 0xFFFFFFFF, 1, 0},
        {l - 0.5f, b - 0.5f, 0, 1, 0xFFFFFFFF, 0, 1},
        {r - 0.5f, b - 0.5f, 0, 1, 0xFFFFFFFF, 1, 1},
    };
    st.dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex));
}

void sampling(int linear)
{
    D3DTEXTUREFILTERTYPE f = linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    st.dev->SetSamplerState(0, D3DSAMP_MINFILTER, f);
    st.dev->SetSamplerState(0, D3DSAMP_MAGFILTER, f);
    // Clamping keeps linear filtering at the border from blending in texels of the opposite edge.
    st.dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    st.dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

// Replaces the texture; on failure t is left empty with size 0, so the next draw tries again.
// D3DUSAGE_DYNAMIC is what permits the D3DLOCK_DISCARD locks used for uploading.
int make_texture(Tex &t, int w, int h, D3DFORMAT format)
{
    release(t.tex);
    t.w = t.h = 0;
    if (FAILED(
            st.dev->CreateTexture((UINT)w, (UINT)h, 1, D3DUSAGE_DYNAMIC, format, D3DPOOL_DEFAULT, &t.tex, nullptr)) ||
        !t.tex) {
        t.tex = nullptr;
        return 0;
    }
    st.textures_made++;
    t.w = w;
    t.h = h;
    return 1;
}

// Runs the simulated loss before asking the real device. After d3d9_test_lose_device(2) two calls
// return DEVICELOST, the third DEVICENOTRESET, and the fourth reaches TestCooperativeLevel.
HRESULT cooperative_level()
{
    if (lost_frames > 0) {
        lost_frames--;
        lost_pending = 1;
        return D3DERR_DEVICELOST;
    }
    if (lost_pending) {
        lost_pending = 0;
        return D3DERR_DEVICENOTRESET;
    }
    return st.dev->TestCooperativeLevel();
}

}  // namespace

// Starts from a clean state by destroying what a former call made, and undoes partial work on
// failure. The module snapshot is taken before Direct3DCreate9 and handed on after the device
// attempt, so it spans the libraries both steps load, even when no device results.
int d3d9_create(void *main_window)
{
    d3d9_destroy();
    st.main = (HWND)main_window;
    D3dModuleSnapshot before;
    d3d_modules_snapshot(&before);
    st.d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!st.d3d) {
        d3d_log("Direct3D 9: Direct3D is not available");
        return 0;
    }
    RECT rc{0, 0, 0, 0};
    if (st.main) GetClientRect(st.main, &rc);
    st.toolbar_offset = toolbar_height();
    if (!st.class_registered) st.class_registered = d3d_register_surface_class(SURFACE_CLASS);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // The surface begins below the toolbar and is shorter by its height: a client area 600 high
    // with a toolbar of 30 gives 570.
    st.surface = d3d_surface_create(SURFACE_CLASS, st.main, 0, st.toolbar_offset, w, h - st.toolbar_offset);
    int made = st.surface && make_device(w, h - st.toolbar_offset);
    d3d_modules_pin_new(&before);
    if (!made) {
        d3d9_destroy();
        return 0;
    }
    st.ready = 1;
    return 1;
}

// The device goes before the window it presents to. Repeated calls do no harm, since released
// pointers are null. The adapter name, overlay slot and class registration survive for the next
// d3d9_create.
void d3d9_destroy(void)
{
    release_device();
    release(st.d3d);
    if (st.surface) DestroyWindow(st.surface);
    st.surface = nullptr;
    st.ready = 0;
}

void d3d9_show_surface(int show) { d3d_surface_show(st.surface, show); }

void d3d9_set_adapter(const char *name) { d3d_copy_adapter_name(st.adapter, name); }
int d3d9_is_ready(void) { return st.ready; }

// Uploads a 16-bit R5G6B5 image and draws it into the back buffer; showing it is left to
// d3d9_present. pitch is in bytes. Returns 0 when nothing was drawn, which includes the time a
// device stays lost.
int d3d9_draw_frame(const uint16_t *pixels, int pitch, int w, int h, int left, int top, int right, int bottom,
                    int surface_w, int surface_h, int filter)
{
    if (!st.ready || !st.dev) return 0;
    HRESULT coop = cooperative_level();
    if (coop == D3DERR_DEVICELOST) return 0;
    int sw = surface_w > 0 ? surface_w : 1, sh = surface_h > 0 ? surface_h : 1;
    // A device ready for reset and a changed surface size take the same path, since both need
    // Reset. The shaders are kept, as they survive a Reset in Direct3D 9; the textures do not.
    if (coop == D3DERR_DEVICENOTRESET || (UINT)sw != st.pp.BackBufferWidth || (UINT)sh != st.pp.BackBufferHeight) {
        st.toolbar_offset = toolbar_height();
        d3d_surface_place(st.surface, 0, st.toolbar_offset, sw, sh);
        release_textures();
        st.pp.BackBufferWidth = (UINT)sw;
        st.pp.BackBufferHeight = (UINT)sh;
        if (SUCCEEDED(st.dev->Reset(&st.pp))) {
            fixed_states();
        } else {
            // If Reset fails, a whole new device is tried. If that fails too, ready drops to 0 and
            // drawing stays off until d3d9_create is called again.
            release_device();
            if (!make_device(sw, sh)) {
                st.ready = 0;
                return 0;
            }
        }
    }
    if (surface_w <= 0 || surface_h <= 0 || w < 1 || h < 1 || w > 8192 || h > 8192 || !pixels) return 0;
    // The toolbar can change height while the surface size stays the same; then the window only
    // has to move, without a Reset.
    if (toolbar_height() != st.toolbar_offset) {
        st.toolbar_offset = toolbar_height();
        d3d_surface_place(st.surface, 0, st.toolbar_offset, sw, sh);
    }
    if (FAILED(st.dev->BeginScene())) return 0;
    st.dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 | video_border_rgb(), 0, 0);
    // From here on the scene is open, so each early return must call EndScene first, or the next
    // BeginScene would fail.
    if ((st.frame.w != w || st.frame.h != h) && !make_texture(st.frame, w, h, D3DFMT_R5G6B5)) {
        st.dev->EndScene();
        return 0;
    }
    D3DLOCKED_RECT lr;
    if (FAILED(st.frame.tex->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD))) {
        st.dev->EndScene();
        return 0;
    }
    const uint8_t *src = (const uint8_t *)pixels;
    uint8_t *dst = (uint8_t *)lr.pBits;
    // Copied row by row because the two pitches may differ: with w = 320 each row carries 640
    // bytes, whatever padding follows. DISCARD leaves the old contents undefined, so the whole
    // image is written.
    for (int y = 0; y < h; y++, src += pitch, dst += lr.Pitch) memcpy(dst, src, (size_t)w * 2);
    st.frame.tex->UnlockRect(0);

    // Filters 3 and 4 also set linear sampling, which is what remains if their shader is
    // unavailable.
    sampling(filter != 0);
    IDirect3DPixelShader9 *ps = filter == 3 || filter == 4 ? shader_for(filter) : nullptr;
    st.dev->SetTexture(0, st.frame.tex);
    if (ps) {
        // Register c0 gets the image size and the size of one texel: 320 x 240 gives 320, 240,
        // 0.003125 and about 0.00417.
        const float c[4] = {(float)w, (float)h, 1.0f / (float)w, 1.0f / (float)h};
        st.dev->SetPixelShaderConstantF(0, c, 1);
        st.dev->SetPixelShader(ps);
        draw_quad(left, top, right, bottom);
        st.dev->SetPixelShader(nullptr);
    } else {
        draw_quad(left, top, right, bottom);
    }
    st.dev->SetTexture(0, nullptr);
    st.dev->EndScene();
    return 1;
}

void d3d9_set_overlay_blend(int slot) { st.slot = slot != 0; }

// Blends an image over what is already in the back buffer, so it must follow d3d9_draw_frame,
// whose Clear would erase it. Each slot has its own texture, so two overlays of different sizes do
// not force each other's texture to be remade.
int d3d9_draw_overlay(const uint32_t *bgra, int pitch, int w, int h, int left, int top, int right, int bottom)
{
    if (!st.ready || !st.dev || w <= 0 || h <= 0 || !bgra) return 0;
    Tex &t = st.overlay[st.slot];
    if ((t.w != w || t.h != h) && !make_texture(t, w, h, D3DFMT_A8R8G8B8)) return 0;
    D3DLOCKED_RECT lr;
    if (FAILED(t.tex->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD))) return 0;
    const uint8_t *src = (const uint8_t *)bgra;
    uint8_t *dst = (uint8_t *)lr.pBits;
    for (int y = 0; y < h; y++, src += pitch, dst += lr.Pitch) memcpy(dst, src, (size_t)w * 4);
    t.tex->UnlockRect(0);
    if (FAILED(st.dev->BeginScene())) return 0;
    // Straight alpha: a texel with alpha 128 counts for about half, the picture below for the
    // rest. Blending is switched off again afterwards because d3d9_draw_frame expects it off.
    st.dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    st.dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    st.dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    sampling(0);
    st.dev->SetTexture(0, t.tex);
    draw_quad(left, top, right, bottom);
    st.dev->SetTexture(0, nullptr);
    st.dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    st.dev->EndScene();
    return 1;
}

// The result is not checked here; a lost device is noticed by the cooperative level test in the
// next d3d9_draw_frame.
void d3d9_present(void)
{
    if (!st.ready || !st.dev) return;
    st.dev->Present(nullptr, nullptr, nullptr, nullptr);
}

// Asking may itself compile the shader, on the first call for that filter.
int d3d9_scaling_shader_ready(int filter)
{
    if (!st.ready || (filter != 3 && filter != 4)) return 0;
    return shader_for(filter) != nullptr;
}

// w and h must equal the back buffer size. The render target is copied to a system memory surface
// of the same size and format, as GetRenderTargetData requires. Only 32-bit 8:8:8 formats are
// accepted, and the top byte is masked off.
int d3d9_read_back(uint32_t *out, int w, int h)
{
    if (!st.ready || !st.dev || !out || (UINT)w != st.pp.BackBufferWidth || (UINT)h != st.pp.BackBufferHeight) return 0;
    IDirect3DSurface9 *bb = nullptr, *copy = nullptr;
    if (FAILED(st.dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb)) || !bb) return 0;
    D3DSURFACE_DESC d;
    bb->GetDesc(&d);
    int ok = SUCCEEDED(
                 st.dev->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
             copy && SUCCEEDED(st.dev->GetRenderTargetData(bb, copy)) &&
             (d.Format == D3DFMT_X8R8G8B8 || d.Format == D3DFMT_A8R8G8B8);
    D3DLOCKED_RECT lr;
    if (ok) ok = SUCCEEDED(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY));
    if (ok) {
        for (int y = 0; y < h; y++) {
            const uint32_t *row = (const uint32_t *)((const uint8_t *)lr.pBits + (size_t)y * lr.Pitch);
            for (int x = 0; x < w; x++) out[(size_t)y * w + x] = row[x] & 0xFFFFFF;
        }
        copy->UnlockRect();
    }
    release(copy);
    release(bb);
    return ok;
}

void d3d9_test_back_buffer_size(int *w, int *h)
{
    *w = (int)st.pp.BackBufferWidth;
    *h = (int)st.pp.BackBufferHeight;
}
void d3d9_test_set_compiler(D3d9TestCompiler fn) { test_compiler = fn; }
// With frames at 0 or below both values are cleared in effect, which cancels a simulated loss.
void d3d9_test_lose_device(int frames)
{
    lost_frames = frames;
    lost_pending = frames > 0;
}
int d3d9_test_textures_made(void) { return st.textures_made; }

namespace {
// Drops the result of d3d9_draw_overlay to fit the table's entry, so callers through the table do
// not learn of a failed overlay.
void overlay_entry(const uint32_t *p, int pitch, int w, int h, int l, int t, int r, int b)
{
    d3d9_draw_overlay(p, pitch, w, h, l, t, r, b);
}
void *surface_window() { return st.surface; }
// Filled by position: the order must follow the members of VideoBackendOps, and a null marks an
// operation this renderer does not supply.
const VideoBackendOps d3d9_ops = {
    d3d9_create,
    d3d9_destroy,
    d3d9_set_adapter,
    nullptr,
    d3d9_is_ready,
    nullptr,
    nullptr,
    d3d9_show_surface,
    d3d9_draw_frame,
    d3d9_present,
    d3d9_set_overlay_blend,
    overlay_entry,
    nullptr,
    nullptr,
    d3d9_scaling_shader_ready,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    surface_window,
};
}  // namespace

void d3d9_bind(void) { video_backends[1] = &d3d9_ops; }
