// A libretro core with only the first nine entry points the program binds: a host
// must refuse it by naming the first missing one (retro_reset).
#include <libretro.h>

RETRO_API void retro_set_environment(retro_environment_t) {}
RETRO_API void retro_set_video_refresh(retro_video_refresh_t) {}
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t) {}
RETRO_API void retro_set_input_poll(retro_input_poll_t) {}
RETRO_API void retro_set_input_state(retro_input_state_t) {}
RETRO_API void retro_init(void) {}
RETRO_API void retro_deinit(void) {}
RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}
