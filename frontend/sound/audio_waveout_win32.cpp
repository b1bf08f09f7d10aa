// waveOut device: 16 headers the driver marks done when a block has played.
#include <windows.h>
#include <mmsystem.h>

#include "audio_output.h"
#include "audio_win32.h"

// Supplies the Windows half of the sound output: a table of waveOut calls and a table that
// forwards to the streaming back end that is open. audio_win32_install hands both tables and a
// tick clock to the sound output, which reaches these static functions through the pointers. The
// waveOut functions share one device handle and one header per block slot, so a block is prepared,
// written, polled and unprepared by its slot number. The streaming functions share stream_kind,
// which routes each request to XAudio2 or WASAPI.
static HWAVEOUT waveout_handle = nullptr;
static WAVEHDR waveout_headers[AUDIO_BLOCK_COUNT];

static void waveout_format(WAVEFORMATEX *f, int rate)
{
    ZeroMemory(f, sizeof *f);
    f->wFormatTag = WAVE_FORMAT_PCM;
    f->nChannels = 2;
    f->nSamplesPerSec = (DWORD)rate;
    // A stereo 16-bit frame is 4 bytes, so 44100 Hz gives 176400 bytes per second.
    f->nAvgBytesPerSec = (DWORD)rate * 4;
    f->nBlockAlign = 4;
    f->wBitsPerSample = 16;
    f->cbSize = 0;
}

static int waveout_device_count(void) { return (int)waveOutGetNumDevs(); }

static int waveout_device_name(int index, char *name, int size)
{
    WAVEOUTCAPSA caps;
    if (waveOutGetDevCapsA((UINT_PTR)index, &caps, sizeof caps) != MMSYSERR_NOERROR) return 0;
    lstrcpynA(name, caps.szPname, size);
    return 1;
}

static int waveout_open(int device, int rate)
{
    WAVEFORMATEX f;
    waveout_format(&f, rate);
    // Clears the flags, so straight after an open no slot reads as prepared or done.
    ZeroMemory(waveout_headers, sizeof waveout_headers);
    UINT id = device < 0 ? WAVE_MAPPER : (UINT)device;
    // CALLBACK_NULL means no notification arrives; finished blocks are found by polling
    // waveout_header_done.
    if (waveOutOpen(&waveout_handle, id, &f, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        waveout_handle = nullptr;
        return 0;
    }
    return 1;
}

static void waveout_close(void)
{
    // waveOutClose refuses while blocks are still queued, so waveout_reset belongs before this
    // call.
    if (waveout_handle) waveOutClose(waveout_handle);
    waveout_handle = nullptr;
}

static void waveout_reset(void)
{
    if (waveout_handle) waveOutReset(waveout_handle);
}

static int waveout_header_done(int slot) { return (waveout_headers[slot].dwFlags & WHDR_DONE) != 0; }
static int waveout_header_prepared(int slot) { return (waveout_headers[slot].dwFlags & WHDR_PREPARED) != 0; }
// Replaces the whole flag word, so WHDR_PREPARED goes as WHDR_DONE is set.
static void waveout_header_set_done(int slot) { waveout_headers[slot].dwFlags = WHDR_DONE; }

static int waveout_prepare(int slot, int16_t *data, int bytes)
{
    WAVEHDR &h = waveout_headers[slot];
    // The header holds just the pointer: the samples must stay in place until the block is done.
    h.lpData = (LPSTR)data;
    h.dwBufferLength = (DWORD)bytes;
    h.dwFlags = 0;
    h.dwLoops = 0;
    return waveOutPrepareHeader(waveout_handle, &h, sizeof h) == MMSYSERR_NOERROR;
}

static void waveout_unprepare(int slot)
{
    waveOutUnprepareHeader(waveout_handle, &waveout_headers[slot], sizeof(WAVEHDR));
}

static int waveout_write(int slot)
{
    return waveOutWrite(waveout_handle, &waveout_headers[slot], sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

// Filled by position, so the order must follow the members of AudioWaveOps; swapping two entries
// of the same signature would still compile.
static const AudioWaveOps waveout_ops = {
    waveout_device_count,    waveout_device_name,     waveout_open,
    waveout_close,           waveout_reset,           waveout_header_done,
    waveout_header_prepared, waveout_header_set_done, waveout_prepare,
    waveout_unprepare,       waveout_write,
};

// The streaming back ends: one of XAudio2 or WASAPI is open at a time.
static int stream_kind = AUDIO_KIND_NONE;
// Rate of the last successful open. stream_close leaves it alone, so it means something only while
// stream_kind is not AUDIO_KIND_NONE.
static int stream_rate = 0;

static void stream_close(void)
{
    if (stream_kind == AUDIO_KIND_XAUDIO2) xaudio2_close();
    else if (stream_kind == AUDIO_KIND_WASAPI) wasapi_close();
    stream_kind = AUDIO_KIND_NONE;
}

static int stream_open(int attempt, int rate, const char *device, int wanted_ms)
{
    // Closing first means a failed attempt leaves no stream open and the kind at AUDIO_KIND_NONE.
    stream_close();
    int ok = 0, kind = AUDIO_KIND_NONE;
    if (attempt == AUDIO_BACKEND_XAUDIO2) {
        ok = xaudio2_open(rate, device);
        kind = AUDIO_KIND_XAUDIO2;
    } else if (attempt == AUDIO_BACKEND_WASAPI_SHARED || attempt == AUDIO_BACKEND_WASAPI_EXCLUSIVE) {
        ok = wasapi_open(rate, device, attempt == AUDIO_BACKEND_WASAPI_EXCLUSIVE, wanted_ms);
        kind = AUDIO_KIND_WASAPI;
    }
    // An attempt that matches neither branch also ends here, as ok is still 0.
    if (!ok) return 0;
    stream_kind = kind;
    stream_rate = rate;
    return 1;
}

static int stream_kind_now(void) { return stream_kind; }
static int stream_rate_now(void) { return stream_rate; }

static int stream_queued(void)
{
    if (stream_kind == AUDIO_KIND_XAUDIO2) return xaudio2_queued();
    if (stream_kind == AUDIO_KIND_WASAPI) return wasapi_queued();
    return 0;
}

static int stream_submit(const int16_t *block, int frames)
{
    if (stream_kind == AUDIO_KIND_XAUDIO2) return xaudio2_submit(block, frames);
    if (stream_kind == AUDIO_KIND_WASAPI) return wasapi_submit(block, frames);
    return 0;
}

static void stream_flush(void)
{
    if (stream_kind == AUDIO_KIND_XAUDIO2) xaudio2_flush();
    else if (stream_kind == AUDIO_KIND_WASAPI) wasapi_flush();
}

static const AudioBackendOps stream_ops = {
    stream_open,   stream_close,  stream_kind_now, stream_rate_now,
    stream_queued, stream_submit, stream_flush,    wasapi_list_endpoints,
};

// Milliseconds that wrap to 0 after about 49.7 days, so intervals need unsigned subtraction.
static uint32_t win32_tick(void) { return (uint32_t)GetTickCount(); }

void audio_win32_install(void)
{
    audio_set_devices(&waveout_ops, &stream_ops);
    audio_set_clock(win32_tick);
}
