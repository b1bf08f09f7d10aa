// WASAPI back end, shared or exclusive, plus the endpoint lookup XAudio2 uses.
#include <windows.h>
#include <initguid.h>
#include <mmdeviceapi.h>
#include <audioclient.h>
#include <functiondiscoverykeys_devpkey.h>

#include <cstring>

#include "audio_output.h"
#include "audio_win32.h"

// State of the one open stream. It owns a reference to each COM object it points to, and an
// all-zero record means closed. ring mirrors the blocks written to the endpoint buffer, so frames
// of padding can be turned back into a number of blocks.
struct WasapiRecord {
    IMMDeviceEnumerator *enumerator;
    IMMDevice *endpoint;
    IAudioClient *client;
    IAudioRenderClient *render;
    UINT32 buffer_frames;
    WasapiBlockRing ring;
    int com_initialised;
};
static WasapiRecord wasapi;

// Takes the pointer by reference and nulls it, so releasing twice or releasing an unset member
// does nothing.
template <class T> static void wasapi_release(T *&p)
{
    if (p) p->Release();
    p = nullptr;
}

// COM must already be initialised on the calling thread. The caller owns the returned reference.
static IMMDeviceEnumerator *wasapi_make_enumerator(void)
{
    IMMDeviceEnumerator *e = nullptr;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                (void **)&e)))
        return nullptr;
    return e;
}

// The endpoint's friendly name in the ANSI code page.
static int wasapi_endpoint_name(IMMDevice *device, char *out, int size)
{
    out[0] = 0;
    IPropertyStore *props = nullptr;
    if (FAILED(device->OpenPropertyStore(STGM_READ, &props))) return 0;
    PROPVARIANT v;
    PropVariantInit(&v);
    int ok = 0;
    // The property may be absent or of another type, so the string is read after its type is
    // checked.
    if (SUCCEEDED(props->GetValue(PKEY_Device_FriendlyName, &v)) && v.vt == VT_LPWSTR && v.pwszVal) {
        // The length of -1 converts the terminator as well. A name too long for the buffer makes
        // the call fail and return 0, and the line below still ends the text.
        ok = WideCharToMultiByte(CP_ACP, 0, v.pwszVal, -1, out, size, nullptr, nullptr) > 0;
        out[size - 1] = 0;
    }
    PropVariantClear(&v);
    props->Release();
    return ok;
}

// Returns the first active endpoint whose name fits, or the default endpoint when the name is
// empty or unmatched. The caller must release the result, which is null if there is no default
// either.
IMMDevice *wasapi_find_endpoint(IMMDeviceEnumerator *enumerator, const char *name)
{
    if (!enumerator) return nullptr;
    IMMDevice *found = nullptr;
    if (name && name[0]) {
        IMMDeviceCollection *list = nullptr;
        if (SUCCEEDED(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &list))) {
            UINT count = 0;
            list->GetCount(&count);
            for (UINT i = 0; i < count && !found; i++) {
                IMMDevice *d = nullptr;
                if (FAILED(list->Item(i, &d))) continue;
                char friendly[256];
                // The matching device keeps its reference and becomes the result; the others are
                // released at once.
                if (wasapi_endpoint_name(d, friendly, sizeof friendly) && audio_endpoint_name_matches(friendly, name))
                    found = d;
                else d->Release();
            }
            list->Release();
        }
    }
    if (!found && FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &found))) found = nullptr;
    return found;
}

int wasapi_has_render_endpoint(void)
{
    HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IMMDeviceEnumerator *e = wasapi_make_enumerator();
    int any = 0;
    if (e) {
        IMMDevice *d = nullptr;
        if (SUCCEEDED(e->GetDefaultAudioEndpoint(eRender, eConsole, &d)) && d) {
            any = 1;
            d->Release();
        }
        e->Release();
    }
    // CoUninitialize may balance a successful initialisation alone. If the thread already uses
    // another COM mode, the call fails but COM still works, so the lookup goes ahead without it.
    if (SUCCEEDED(co)) CoUninitialize();
    return any;
}

// Also serves as the failure path of wasapi_open, so it copes with a partly filled record. The
// interfaces are released before COM is shut down, because releasing them afterwards could call
// into code already unloaded.
void wasapi_close(void)
{
    if (wasapi.client) wasapi.client->Stop();
    wasapi_release(wasapi.render);
    wasapi_release(wasapi.client);
    wasapi_release(wasapi.endpoint);
    wasapi_release(wasapi.enumerator);
    if (wasapi.com_initialised) CoUninitialize();
    std::memset(&wasapi, 0, sizeof wasapi);
}

static void wasapi_format(WAVEFORMATEX *f, int rate)
{
    std::memset(f, 0, sizeof *f);
    f->wFormatTag = WAVE_FORMAT_PCM;
    f->nChannels = 2;
    f->nSamplesPerSec = (DWORD)rate;
    f->nAvgBytesPerSec = (DWORD)rate * 4;
    // Two channels of two bytes make 4 bytes per frame, so 48000 Hz is 192000 bytes per second.
    f->nBlockAlign = 4;
    f->wBitsPerSample = 16;
}

int wasapi_open(int rate, const char *device, int exclusive, int wanted_ms)
{
    // Zeroed without releasing anything, so a stream that is still open must go through
    // wasapi_close first.
    std::memset(&wasapi, 0, sizeof wasapi);
    if (rate <= 0) return 0;
    wasapi.com_initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    WAVEFORMATEX f;
    wasapi_format(&f, rate);
    HRESULT hr;
    wasapi.enumerator = wasapi_make_enumerator();
    if (!wasapi.enumerator) goto fail;
    wasapi.endpoint = wasapi_find_endpoint(wasapi.enumerator, device);
    if (!wasapi.endpoint) goto fail;
    if (FAILED(wasapi.endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, (void **)&wasapi.client)))
        goto fail;
    // Shared mode requests a fixed 400 ms, 4,000,000 units of 100 ns, and ignores wanted_ms.
    if (!exclusive) {
        // AUTOCONVERTPCM | SRC_DEFAULT_QUALITY: the engine converts the rate.
        if (FAILED(wasapi.client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0x88000000, 4000000, 0, &f, nullptr))) goto fail;
    } else {
        // Exclusive mode has no engine to convert the sound, so the device must accept the exact
        // format. Failing here lets audio_open move on to its shared attempt.
        if (wasapi.client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &f, nullptr) != S_OK) goto fail;
        hr = wasapi.client->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, 0, wasapi_exclusive_duration(wanted_ms), 0, &f,
                                       nullptr);
        if (hr == (HRESULT)0x88890019) {  // AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED
            UINT32 frames = 0;
            // After this error GetBufferSize reports the next aligned size. It has to be read
            // before the client is released, and a fresh client is needed because Initialize
            // cannot be retried on this one.
            wasapi.client->GetBufferSize(&frames);
            wasapi_release(wasapi.client);
            int64_t duration = wasapi_aligned_duration(frames, rate);
            if (duration == 0) goto fail;
            if (FAILED(wasapi.endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, (void **)&wasapi.client)))
                goto fail;
            hr = wasapi.client->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, 0, duration, 0, &f, nullptr);
        }
        if (FAILED(hr)) goto fail;
    }
    if (FAILED(wasapi.client->GetBufferSize(&wasapi.buffer_frames))) goto fail;
    // The device may grant less than was asked for; too short a buffer is turned down here instead
    // of running dry during play.
    if (exclusive && !wasapi_buffer_long_enough(wasapi.buffer_frames, rate, wanted_ms)) goto fail;
    if (FAILED(wasapi.client->GetService(__uuidof(IAudioRenderClient), (void **)&wasapi.render))) goto fail;
    if (FAILED(wasapi.client->Start())) goto fail;
    return 1;
fail:
    wasapi_close();
    return 0;
}

int wasapi_queued(void)
{
    UINT32 padding = 0;
    if (!wasapi.client || FAILED(wasapi.client->GetCurrentPadding(&padding))) return 0;
    // Besides counting, this retires played blocks from the ring.
    return wasapi_ring_queued(&wasapi.ring, padding);
}

int wasapi_submit(const int16_t *block, int frames)
{
    UINT32 padding = 0;
    if (!wasapi.client || FAILED(wasapi.client->GetCurrentPadding(&padding))) return 0;
    // A block that fits exactly is still written: 19200 frames with 18000 waiting leave room for
    // 1200. The ring is checked too, since a block written but not recorded would spoil the count.
    // Entries leave it through wasapi_queued, a flush or a close, so without those calls the 65th
    // block is dropped.
    if (wasapi.buffer_frames - padding < (UINT32)frames || wasapi.ring.count >= 64) return 1;  // no room: dropped
    BYTE *data = nullptr;
    if (FAILED(wasapi.render->GetBuffer((UINT32)frames, &data)) || !data) return 0;
    std::memcpy(data, block, (size_t)frames * 4);
    // Hands the frames to the device; the ring entry follows so that failed writes are not
    // recorded.
    wasapi.render->ReleaseBuffer((UINT32)frames, 0);
    wasapi_ring_push(&wasapi.ring, (uint32_t)frames);
    return 1;
}

void wasapi_flush(void)
{
    if (!wasapi.client) return;
    wasapi.client->Stop();
    // Reset works on a stopped stream and discards the waiting frames, so the ring is emptied with
    // it before playback restarts.
    wasapi.client->Reset();
    wasapi_ring_clear(&wasapi.ring);
    wasapi.client->Start();
}

int wasapi_list_endpoints(char (*slots)[96], int count)
{
    HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int filled = 0;
    IMMDeviceEnumerator *e = wasapi_make_enumerator();
    IMMDeviceCollection *list = nullptr;
    if (e && SUCCEEDED(e->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &list))) {
        UINT n = 0;
        list->GetCount(&n);
        for (UINT i = 0; i < n && filled < count; i++) {
            IMMDevice *d = nullptr;
            if (FAILED(list->Item(i, &d))) continue;
            // Cleared beforehand so that a name that cannot be read leaves the slot empty for the
            // test below.
            slots[filled][0] = 0;
            wasapi_endpoint_name(d, slots[filled], 96);
            slots[filled][95] = 0;
            if (slots[filled][0]) filled++;  // an empty name's slot is reused
            d->Release();
        }
        list->Release();
    }
    if (e) e->Release();
    if (SUCCEEDED(co)) CoUninitialize();
    return filled;
}
