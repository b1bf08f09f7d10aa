// The Windows sound devices: waveOut, XAudio2 and WASAPI behind the sound
// output's device tables.
#pragma once
#include <cstdint>

// Installs the Windows devices and the GetTickCount clock into the sound output.
// The shell calls it once at start-up, before the first audio_open.
void audio_win32_install(void);

// Used by the XAudio2 back end to place its mastering voice.
struct IMMDeviceEnumerator;
struct IMMDevice;
IMMDevice *wasapi_find_endpoint(IMMDeviceEnumerator *enumerator, const char *name);
// A render endpoint exists (XAudio2 is not asked to open without one).
int wasapi_has_render_endpoint(void);

int xaudio2_open(int rate, const char *device);
void xaudio2_close(void);
int xaudio2_queued(void);
int xaudio2_submit(const int16_t *block, int frames);
void xaudio2_flush(void);

int wasapi_open(int rate, const char *device, int exclusive, int wanted_ms);
void wasapi_close(void);
int wasapi_queued(void);
int wasapi_submit(const int16_t *block, int frames);
void wasapi_flush(void);
int wasapi_list_endpoints(char (*slots)[96], int count);
