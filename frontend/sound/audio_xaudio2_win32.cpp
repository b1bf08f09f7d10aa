// XAudio2 back end: one source voice fed 16 rotating blocks.
#include <windows.h>
#include <mmdeviceapi.h>
#include <xaudio2.h>

#include <cstdlib>
#include <cstring>

#include "audio_output.h"
#include "audio_win32.h"

// Plays 16-bit stereo blocks through an XAudio2 source voice that feeds a mastering voice. The
// state sits in the one record xa: xaudio2_open fills it step by step, and xaudio2_close takes
// down whatever was built, which is also how a failed open cleans up. xaudio2_submit copies each
// block into the next rotating buffer, because XAudio2 reads queued audio in place, and
// xaudio2_queued tells it whether a buffer is free.
typedef HRESULT(WINAPI *XAudio2CreateFn)(IXAudio2 **, UINT32, XAUDIO2_PROCESSOR);

struct XAudio2Record {
    HMODULE module;
    IXAudio2 *engine;
    IXAudio2MasteringVoice *master;
    IXAudio2SourceVoice *source;
    uint8_t *blocks[AUDIO_BLOCK_COUNT];
    // Blocks accepted so far; its remainder by AUDIO_BLOCK_COUNT picks the next buffer.
    uint32_t submit_counter;
    // Set only when CoInitializeEx succeeded, since each success needs one matching
    // CoUninitialize.
    int com_initialised;
};
static XAudio2Record xa;

static HMODULE xaudio2_load_system(const char *name)
{
    char path[MAX_PATH + 32];
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a length. The 32 spare bytes hold the
    // backslash and the DLL name.
    if (n == 0 || n >= MAX_PATH) return nullptr;
    lstrcatA(path, "\\");
    lstrcatA(path, name);
    return LoadLibraryA(path);
}

void xaudio2_close(void)
{
    // The source voice goes first because it sends to the mastering voice. The engine is released
    // before its DLL is unloaded, and the blocks are freed once no voice can read them.
    if (xa.source) {
        xa.source->Stop(0);
        xa.source->DestroyVoice();
    }
    if (xa.master) xa.master->DestroyVoice();
    if (xa.engine) xa.engine->Release();
    if (xa.module) FreeLibrary(xa.module);
    for (int i = 0; i < AUDIO_BLOCK_COUNT; i++) std::free(xa.blocks[i]);
    if (xa.com_initialised) CoUninitialize();
    std::memset(&xa, 0, sizeof xa);
}

int xaudio2_open(int rate, const char *device)
{
    // Clears without releasing, so an open session must be closed beforehand, as stream_open does.
    std::memset(&xa, 0, sizeof xa);
    if (rate <= 0) return 0;
    xa.com_initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // Without any render endpoint some XAudio2 implementations fault inside
    // CreateMasteringVoice; such a system goes straight to the fallback.
    if (!wasapi_has_render_endpoint()) goto fail;
    xa.module = xaudio2_load_system("XAudio2_9.dll");
    if (!xa.module) xa.module = xaudio2_load_system("XAudio2_8.dll");
    if (!xa.module) goto fail;
    {
        XAudio2CreateFn create = (XAudio2CreateFn)(void *)GetProcAddress(xa.module, "XAudio2Create");
        if (!create || FAILED(create(&xa.engine, 0, XAUDIO2_DEFAULT_PROCESSOR)) || !xa.engine) goto fail;
    }
    {
        // Stays null when no name is given or none matches, which selects the default device.
        WCHAR *device_id = nullptr;
        if (device && device[0]) {
            IMMDeviceEnumerator *e = nullptr;
            if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                           __uuidof(IMMDeviceEnumerator), (void **)&e)) &&
                e) {
                IMMDevice *d = wasapi_find_endpoint(e, device);
                if (d) {
                    if (FAILED(d->GetId(&device_id))) device_id = nullptr;
                    d->Release();
                }
                e->Release();
            }
        }
        HRESULT hr = xa.engine->CreateMasteringVoice(&xa.master, 2, XAUDIO2_DEFAULT_SAMPLERATE, 0, device_id, nullptr,
                                                     (AUDIO_STREAM_CATEGORY)7);  // GameMedia
        if (device_id) CoTaskMemFree(device_id);
        if (FAILED(hr) || !xa.master) goto fail;
    }
    {
        WAVEFORMATEX f;
        std::memset(&f, 0, sizeof f);
        f.wFormatTag = WAVE_FORMAT_PCM;
        f.nChannels = 2;
        f.nSamplesPerSec = (DWORD)rate;
        f.nAvgBytesPerSec = (DWORD)rate * 4;
        f.nBlockAlign = 4;
        f.wBitsPerSample = 16;
        if (FAILED(xa.engine->CreateSourceVoice(&xa.source, &f, 0, 2.0f, nullptr, nullptr, nullptr)) || !xa.source)
            goto fail;
    }
    for (int i = 0; i < AUDIO_BLOCK_COUNT; i++) {
        xa.blocks[i] = (uint8_t *)std::calloc(1, AUDIO_BLOCK_BYTES);
        if (!xa.blocks[i]) goto fail;
    }
    if (FAILED(xa.source->Start(0))) goto fail;
    return 1;
fail:
    xaudio2_close();
    return 0;
}

int xaudio2_queued(void)
{
    if (!xa.source) return 0;
    XAUDIO2_VOICE_STATE st;
    xa.source->GetState(&st, XAUDIO2_VOICE_NOSAMPLESPLAYED);
    return (int)st.BuffersQueued;
}

int xaudio2_submit(const int16_t *block, int frames)
{
    if (!xa.source) return 0;
    // The count includes the block now playing, so below the limit the oldest buffer, the one
    // picked next, is free again.
    if (xaudio2_queued() >= AUDIO_BLOCK_COUNT) return 1;  // no room: dropped
    uint8_t *dst = xa.blocks[xa.submit_counter % AUDIO_BLOCK_COUNT];
    // Four bytes per stereo frame; frames * 4 must not exceed AUDIO_BLOCK_BYTES.
    std::memcpy(dst, block, (size_t)frames * 4);
    XAUDIO2_BUFFER b;
    std::memset(&b, 0, sizeof b);
    b.AudioBytes = (UINT32)frames * 4;
    b.pAudioData = dst;
    if (FAILED(xa.source->SubmitSourceBuffer(&b, nullptr))) return 0;
    // Moves on only after success, so a refused block's buffer is used again.
    xa.submit_counter++;
    return 1;
}

void xaudio2_flush(void)
{
    // A running voice keeps the buffer it is playing, and submit_counter carries on past it.
    if (xa.source) xa.source->FlushSourceBuffers();
}
