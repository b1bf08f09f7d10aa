// The MP4 writer through Media Foundation's sink writer, on the encoder thread.
#include <windows.h>
#include <initguid.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <cstdio>

#include "recorder.h"
#include "recorder_mp4.h"

namespace {

// Writes H.264 and AAC into an MP4 file through a Media Foundation sink writer whose functions are
// looked up at run time. sink_open loads the libraries, creates the writer and adds both streams
// from the tables of mp4_media_types; write_sample then wraps each picture or piece of sound in a
// sample, and sink_close finishes the file and undoes the setup. All of them share the one state
// mf, so only one file can be open at a time. Opening and closing belong on the same thread,
// because COM is set up and left per thread.
void *load_system(const char *name) { return (void *)LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32); }

// GetProcAddress returns an untyped pointer, so these signatures and the WINAPI calling convention
// have to match the libraries' functions exactly; the compiler can't check them.
typedef HRESULT(WINAPI *StartupFn)(ULONG, DWORD);
typedef HRESULT(WINAPI *ShutdownFn)(void);
typedef HRESULT(WINAPI *CreateAttributesFn)(IMFAttributes **, UINT32);
typedef HRESULT(WINAPI *CreateMediaTypeFn)(IMFMediaType **);
typedef HRESULT(WINAPI *CreateSampleFn)(IMFSample **);
typedef HRESULT(WINAPI *CreateMemoryBufferFn)(DWORD, IMFMediaBuffer **);
typedef HRESULT(WINAPI *CreateSinkWriterFn)(LPCWSTR, IMFByteStream *, IMFAttributes *, IMFSinkWriter **);

// Records how far an open got: sink_close undoes just what is non-null or true here. A new
// resource needs its own mark and a release in sink_close.
struct MediaFoundation {
    HMODULE plat, readwrite;
    StartupFn startup;
    ShutdownFn shutdown;
    CreateAttributesFn create_attributes;
    CreateMediaTypeFn create_media_type;
    CreateSampleFn create_sample;
    CreateMemoryBufferFn create_memory_buffer;
    CreateSinkWriterFn create_sink_writer;
    IMFSinkWriter *writer;
    DWORD video_stream, audio_stream;
    // Set only after MFStartup and CoInitializeEx succeeded, since each success needs exactly one
    // matching shutdown call.
    bool started, com;
};
MediaFoundation mf;

// A library that didn't load gives null pointers and false, so the caller needs no check of its
// own.
template <typename T> bool bind(HMODULE module, const char *name, T *out)
{
    *out = module ? (T)(void *)GetProcAddress(module, name) : nullptr;
    return *out != nullptr;
}

// Anything unlisted becomes PCM, so a new format needs its own case; key_guid has a similar
// fallback.
const GUID &format_guid(uint32_t f)
{
    switch (f) {
    case MP4_VIDEO: return MFMediaType_Video;
    case MP4_AUDIO: return MFMediaType_Audio;
    case MP4_H264: return MFVideoFormat_H264;
    case MP4_NV12: return MFVideoFormat_NV12;
    case MP4_AAC: return MFAudioFormat_AAC;
    default: return MFAudioFormat_PCM;
    }
}

const GUID &key_guid(int key)
{
    switch (key) {
    case MP4_MAJOR_TYPE: return MF_MT_MAJOR_TYPE;
    case MP4_SUBTYPE: return MF_MT_SUBTYPE;
    case MP4_AVG_BITRATE: return MF_MT_AVG_BITRATE;
    case MP4_INTERLACE_MODE: return MF_MT_INTERLACE_MODE;
    case MP4_FRAME_SIZE: return MF_MT_FRAME_SIZE;
    case MP4_FRAME_RATE: return MF_MT_FRAME_RATE;
    case MP4_PIXEL_ASPECT_RATIO: return MF_MT_PIXEL_ASPECT_RATIO;
    case MP4_MPEG2_PROFILE: return MF_MT_MPEG2_PROFILE;
    case MP4_YUV_MATRIX: return MF_MT_YUV_MATRIX;
    case MP4_VIDEO_NOMINAL_RANGE: return MF_MT_VIDEO_NOMINAL_RANGE;
    case MP4_AUDIO_BITS_PER_SAMPLE: return MF_MT_AUDIO_BITS_PER_SAMPLE;
    case MP4_AUDIO_SAMPLES_PER_SECOND: return MF_MT_AUDIO_SAMPLES_PER_SECOND;
    case MP4_AUDIO_NUM_CHANNELS: return MF_MT_AUDIO_NUM_CHANNELS;
    case MP4_AUDIO_AVG_BYTES_PER_SECOND: return MF_MT_AUDIO_AVG_BYTES_PER_SECOND;
    case MP4_AAC_PAYLOAD_TYPE: return MF_MT_AAC_PAYLOAD_TYPE;
    case MP4_AAC_AUDIO_PROFILE_LEVEL_INDICATION: return MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION;
    case MP4_AUDIO_BLOCK_ALIGNMENT: return MF_MT_AUDIO_BLOCK_ALIGNMENT;
    default: return MF_MT_ALL_SAMPLES_INDEPENDENT;
    }
}

// A media type of the table; nullptr when it cannot be made.
IMFMediaType *media_type(const Mp4MediaType &t, HRESULT *result)
{
    // The caller owns the returned type and must release it. The loop stops at the first failed
    // setter, and a half-filled type is released here instead of being returned.
    IMFMediaType *type = nullptr;
    HRESULT hr = mf.create_media_type(&type);
    for (int i = 0; SUCCEEDED(hr) && i < t.count; i++) {
        const Mp4Value &v = t.values[i];
        const GUID &key = key_guid(v.key);
        // A pair is packed with high in the upper 32 bits: 1280 x 720 becomes 0x00000500000002D0.
        int kind = mp4_key_kind(v.key);
        if (kind == 2) hr = type->SetGUID(key, format_guid(v.low));
        else if (kind == 1) hr = type->SetUINT64(key, (UINT64)v.high << 32 | v.low);
        else hr = type->SetUINT32(key, v.low);
    }
    *result = hr;
    if (FAILED(hr) && type) {
        type->Release();
        type = nullptr;
    }
    return type;
}

// Returns 0 so that a caller can report and leave in one statement.
int failure(char *error, size_t size, const char *text, HRESULT hr)
{
    std::snprintf(error, size, "%s (error 0x%08lX)", text, (unsigned long)hr);
    return 0;
}

// Adds a stream of the output type and hands it the input type.
int add_stream(const Mp4MediaType &output, const Mp4MediaType &input, DWORD *stream, const char *setup_text,
               const char *missing_text, const char *rejected_text, char *error, size_t size)
{
    HRESULT hr;
    IMFMediaType *out = media_type(output, &hr);
    if (!out) return failure(error, size, setup_text, hr);
    // The output type comes first: AddStream yields the stream number that SetInputMediaType
    // needs. Our reference can go right after the call, since by COM's rules the writer takes its
    // own if it keeps the type.
    hr = mf.writer->AddStream(out, stream);
    out->Release();
    if (FAILED(hr)) return failure(error, size, missing_text, hr);
    IMFMediaType *in = media_type(input, &hr);
    if (!in) return failure(error, size, setup_text, hr);
    hr = mf.writer->SetInputMediaType(*stream, in, nullptr);
    in->Release();
    if (FAILED(hr)) return failure(error, size, rejected_text, hr);
    return 1;
}

// Goes backwards through the setup: the writer is released while Media Foundation still runs, and
// the libraries are freed only after the shutdown call that lives in them. Every mark is reset, so
// it can follow a partial open or be called twice.
void sink_close(void)
{
    if (mf.writer) {
        // Writes what is still pending and completes the MP4 structure; without it the file can't
        // be played.
        mf.writer->Finalize();
        mf.writer->Release();
    }
    mf.writer = nullptr;
    if (mf.started) mf.shutdown();
    mf.started = false;
    if (mf.readwrite) FreeLibrary(mf.readwrite);
    if (mf.plat) FreeLibrary(mf.plat);
    mf.readwrite = mf.plat = nullptr;
    if (mf.com) CoUninitialize();
    mf.com = false;
}

// A failure returns 0 with its text and leaves what was already acquired in mf, to be undone by
// sink_close.
int sink_open(const Mp4Settings *s, char *error, size_t size)
{
    // Clears the remains of an earlier open, which the assignments below would otherwise overwrite
    // and leak.
    sink_close();
    // False when the thread already has another COM mode; the open goes on, but sink_close then
    // must not call CoUninitialize.
    mf.com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    mf.plat = (HMODULE)mp4_load_library("mfplat.dll");
    mf.readwrite = (HMODULE)mp4_load_library("mfreadwrite.dll");
    // The single & runs every bind even after one failed, so no pointer keeps an address from a
    // library freed earlier.
    bool bound = bind(mf.plat, "MFStartup", &mf.startup) & bind(mf.plat, "MFShutdown", &mf.shutdown) &
                 bind(mf.plat, "MFCreateAttributes", &mf.create_attributes) &
                 bind(mf.plat, "MFCreateMediaType", &mf.create_media_type) &
                 bind(mf.plat, "MFCreateSample", &mf.create_sample) &
                 bind(mf.plat, "MFCreateMemoryBuffer", &mf.create_memory_buffer) &
                 bind(mf.readwrite, "MFCreateSinkWriterFromURL", &mf.create_sink_writer);
    if (!bound) {
        std::snprintf(error, size, "%s", mp4_unavailable_text);
        return 0;
    }
    HRESULT hr = mf.startup(0x20070, 0);
    if (FAILED(hr)) return failure(error, size, "Could not start Windows Media Foundation", hr);
    mf.started = true;
    IMFAttributes *attributes = nullptr;
    hr = mf.create_attributes(&attributes, 2);
    // Names the container outright, so it doesn't depend on the path's extension.
    if (SUCCEEDED(hr)) hr = attributes->SetGUID(MF_TRANSCODE_CONTAINERTYPE, MFTranscodeContainerType_MPEG4);
    // With throttling on, WriteSample may block the calling thread when samples come in faster
    // than the writer wants them.
    if (SUCCEEDED(hr)) hr = attributes->SetUINT32(MF_SINK_WRITER_DISABLE_THROTTLING, 1);
    if (FAILED(hr)) {
        if (attributes) attributes->Release();
        return failure(error, size, "Could not create the encoder settings", hr);
    }
    wchar_t path[520];
    // The -1 makes the conversion include the closing zero, which also counts towards the 520
    // characters. After a failed conversion the buffer still holds a terminated string instead of
    // undefined contents.
    if (!MultiByteToWideChar(CP_UTF8, 0, s->path, -1, path, 520)) path[0] = 0;
    hr = mf.create_sink_writer(path, nullptr, attributes, &mf.writer);
    attributes->Release();
    if (FAILED(hr)) {
        // Keeps sink_close from finalizing a writer that was never made.
        mf.writer = nullptr;
        return failure(error, size, "Could not create the MP4 file", hr);
    }
    Mp4MediaType types[MP4_TYPES];
    mp4_media_types(s, types);
    // Both streams have to be in place before BeginWriting, as none can be added after it.
    if (!add_stream(types[MP4_VIDEO_OUTPUT], types[MP4_VIDEO_INPUT], &mf.video_stream,
                    "Could not set up video encoding",
                    "Windows' H.264 video encoder isn't available.\n(On Windows N editions, install the Media "
                    "Feature Pack.)",
                    "The video encoder rejected the picture format", error, size))
        return 0;
    if (!add_stream(types[MP4_AUDIO_OUTPUT], types[MP4_AUDIO_INPUT], &mf.audio_stream,
                    "Could not set up audio encoding",
                    "Windows' AAC audio encoder isn't available.\n(On Windows N editions, install the Media "
                    "Feature Pack.)",
                    "The audio encoder rejected the sound format", error, size))
        return 0;
    hr = mf.writer->BeginWriting();
    if (FAILED(hr)) return failure(error, size, "Could not start writing the MP4 file", hr);
    return 1;
}

// Each step runs only if the previous ones succeeded, so one exit releases whatever was created.
// Times are in 100-nanosecond units, as mp4_video_time and mp4_audio_time give them.
int write_sample(DWORD stream, const void *bytes, uint32_t size, int64_t time, int64_t duration)
{
    if (!mf.writer) return 0;
    IMFMediaBuffer *buffer = nullptr;
    IMFSample *sample = nullptr;
    HRESULT hr = mf.create_memory_buffer(size, &buffer);
    BYTE *data = nullptr;
    if (SUCCEEDED(hr)) hr = buffer->Lock(&data, nullptr, nullptr);
    if (SUCCEEDED(hr)) {
        // The bytes are copied, so the caller may reuse its buffer as soon as this returns.
        memcpy(data, bytes, size);
        buffer->Unlock();
        // A new buffer counts as empty whatever was copied into it; without this the sample would
        // carry no data.
        hr = buffer->SetCurrentLength(size);
    }
    if (SUCCEEDED(hr)) hr = mf.create_sample(&sample);
    if (SUCCEEDED(hr)) hr = sample->AddBuffer(buffer);
    if (SUCCEEDED(hr)) hr = sample->SetSampleTime(time);
    if (SUCCEEDED(hr)) hr = sample->SetSampleDuration(duration);
    if (SUCCEEDED(hr)) hr = mf.writer->WriteSample(stream, sample);
    // Drops only our own references; the writer holds its own on samples it still has to encode.
    if (sample) sample->Release();
    if (buffer) buffer->Release();
    return SUCCEEDED(hr);
}

int sink_video(const uint8_t *nv12, uint32_t bytes, int64_t time, int64_t duration)
{
    return write_sample(mf.video_stream, nv12, bytes, time, duration);
}

int sink_audio(const int16_t *samples, uint32_t bytes, int64_t time, int64_t duration)
{
    return write_sample(mf.audio_stream, samples, bytes, time, duration);
}

}  // namespace

void *(*mp4_load_library)(const char *name) = load_system;

// The order must follow the fields of Mp4Sink: open, video, audio, close.
void mp4_sink_bind(void) { mp4_sink = {sink_open, sink_video, sink_audio, sink_close}; }
