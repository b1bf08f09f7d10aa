// A stand-in core library for the host's Windows tests: the libretro entry points doing
// the least, built as variants (FAKE_NO_VERSION: no vtrl_version; FAKE_NO_RUN: no
// retro_run; FAKE_FAULT: a retro_run that faults).
#include <cstddef>
#include <cstdint>
#include <cstring>

#define EXPORT extern "C" __declspec(dllexport)

typedef bool (*Environment)(unsigned, void *);
static Environment environment;
static uint8_t state[32];

EXPORT void retro_set_environment(Environment e) { environment = e; }
EXPORT void retro_set_video_refresh(void *) {}
EXPORT void retro_set_audio_sample(void *) {}
EXPORT void retro_set_audio_sample_batch(void *) {}
EXPORT void retro_set_input_poll(void *) {}
EXPORT void retro_set_input_state(void *) {}
EXPORT void retro_init(void) {}
EXPORT void retro_deinit(void) {}
EXPORT void retro_set_controller_port_device(unsigned, unsigned) {}
EXPORT void retro_reset(void) {}
#if defined(FAKE_FAULT)
// Every frame writes to an address no program may write.
EXPORT void retro_run(void) { *(volatile int *)(uintptr_t)0x10 = 1; }
#elif !defined(FAKE_NO_RUN)
EXPORT void retro_run(void) {}
#endif
EXPORT size_t retro_serialize_size(void) { return sizeof state; }
EXPORT bool retro_serialize(void *data, size_t size)
{
    if (size < sizeof state) return false;
    std::memcpy(data, state, sizeof state);
    return true;
}
EXPORT bool retro_unserialize(const void *, size_t size) { return size == sizeof state; }
EXPORT bool retro_load_game(const void *) { return true; }
EXPORT void retro_unload_game(void) {}
struct AvInfo {
    unsigned w[4];
    float aspect;
    double fps, rate;
};
EXPORT void retro_get_system_av_info(AvInfo *info)
{
    std::memset(info, 0, sizeof *info);
    info->fps = 60.0;
    info->rate = 44100.0;
}
EXPORT void *retro_get_memory_data(unsigned) { return nullptr; }
EXPORT size_t retro_get_memory_size(unsigned) { return 0; }
#ifndef FAKE_NO_VERSION
EXPORT int vtrl_version(void) { return 2; }
#endif
