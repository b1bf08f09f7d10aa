// A small libretro core for the host's tests: it asks the host what the core library
// asks, in the same places, and logs the answers. Its picture is 96 x 64 RGB565: eight
// colour bars, player 1's pad word in the top-left 8 x 8 block and the frame count in
// the bits of the bottom row's first 16 pixels. Its sound is a square wave, 735 stereo
// frames a frame. A game whose data is empty or starts with "BAD" is refused.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <libretro.h>

#include "core/byte_order.h"

namespace {

enum : unsigned {
    FAKE_WIDTH = 96,
    FAKE_HEIGHT = 64,
    FAKE_SAMPLES = 735,  // 44100 Hz at 60 frames a second
    // The saved state is the tag "FAKE", then frame_count and sample_count as little-endian 32-bit
    // words: 4 + 4 + 4 = 12 bytes.
    FAKE_STATE_SIZE = 12,
};

retro_environment_t environ_cb;
retro_video_refresh_t video_cb;
retro_audio_sample_batch_t audio_batch_cb;
retro_input_poll_t input_poll_cb;
retro_input_state_t input_state_cb;
retro_log_printf_t log_cb;
bool bitmasks;
bool reversed;
unsigned frame_count;
// Runs on across frames and through retro_reset, so the square wave keeps its phase from one batch
// to the next.
unsigned sample_count;
unsigned asked_version;  // the host's answers before the log interface is known
unsigned asked_language;
bool host_files;
uint16_t picture[FAKE_WIDTH * FAKE_HEIGHT];
int16_t sound[FAKE_SAMPLES * 2];

const uint16_t bar_colours[8] = {0xFFFF, 0xFFE0, 0x07FF, 0x07E0, 0xF81F, 0xF800, 0x001F, 0x0000};

// Text beyond 511 characters is cut short. Without a log interface the message is dropped, as is
// anything logged before retro_init fetches log_cb.
void fake_log(const char *format, ...)
{
    if (!log_cb) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log_cb(RETRO_LOG_INFO, "fake: %s\n", text);
}

// The same option in three forms; retro_set_environment hands over the one that fits the host's
// options version. Here the first value listed is the default. Each table ends with a null entry.
retro_variable plain_options[] = {
    {"fake_bars", "Bars; normal|reversed"},
    {nullptr, nullptr},
};

retro_core_option_definition options_v1[] = {
    {"fake_bars",
     "Bars",
     "The order of the colour bars",
     {{"normal", nullptr}, {"reversed", nullptr}, {nullptr, nullptr}},
     "normal"},
    {nullptr, nullptr, nullptr, {{nullptr, nullptr}}, nullptr},
};

retro_core_option_v2_category categories[] = {
    {"picture", "Picture", "How the picture looks"},
    {nullptr, nullptr, nullptr},
};
retro_core_option_v2_definition options_v2[] = {
    {"fake_bars",
     "Bars",
     nullptr,
     "The order of the colour bars",
     nullptr,
     "picture",
     {{"normal", nullptr}, {"reversed", nullptr}, {nullptr, nullptr}},
     "normal"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {{nullptr, nullptr}}, nullptr},
};
retro_core_options_v2 options_v2_us = {categories, options_v2};

// Any answer other than "reversed" selects the normal order; with no answer the previous order
// stays.
void read_options(void)
{
    retro_variable v = {"fake_bars", nullptr};
    if (environ_cb(RETRO_ENVIRONMENT_GET_VARIABLE, &v) && v.value) {
        reversed = std::strcmp(v.value, "reversed") == 0;
        fake_log("fake_bars=%s", v.value);
    } else {
        fake_log("fake_bars unanswered");
    }
}

}  // namespace

// Picks the option form by the version the host reports: 2 or more, exactly 1, or the plain
// variables. A refused version query counts as 0, and the language is asked only from version 1
// on.
RETRO_API void retro_set_environment(retro_environment_t cb)
{
    environ_cb = cb;
    if (!cb) return;
    unsigned version = 0;
    if (!cb(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version)) version = 0;
    unsigned language = 0;
    if (version >= 1 && !cb(RETRO_ENVIRONMENT_GET_LANGUAGE, &language)) language = 0;
    if (version >= 2) {
        // Only this wrapper is local to the call; the tables it points to are static and outlive
        // it.
        retro_core_options_v2_intl intl = {&options_v2_us, nullptr};
        cb(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL, &intl);
    } else if (version == 1) {
        retro_core_options_intl intl = {options_v1, nullptr};
        cb(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_INTL, &intl);
    } else {
        cb(RETRO_ENVIRONMENT_SET_VARIABLES, plain_options);
    }
    asked_version = version;
    asked_language = language;
    retro_vfs_interface_info vfs = {1, nullptr};
    host_files = cb(RETRO_ENVIRONMENT_GET_VFS_INTERFACE, &vfs);
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t cb) { video_cb = cb; }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) { audio_batch_cb = cb; }
RETRO_API void retro_set_input_poll(retro_input_poll_t cb) { input_poll_cb = cb; }
RETRO_API void retro_set_input_state(retro_input_state_t cb) { input_state_cb = cb; }
RETRO_API unsigned retro_api_version(void) { return RETRO_API_VERSION; }

RETRO_API void retro_get_system_info(retro_system_info *info)
{
    std::memset(info, 0, sizeof *info);
    info->library_name = "Fake";
    info->library_version = "1";
    info->valid_extensions = "bin|fake";
    info->need_fullpath = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info *info)
{
    std::memset(info, 0, sizeof *info);
    info->geometry.base_width = info->geometry.max_width = FAKE_WIDTH;
    info->geometry.base_height = info->geometry.max_height = FAKE_HEIGHT;
    // The cast comes before the division: 96 / 64 gives 1.5, where integers would give 1.
    info->geometry.aspect_ratio = (float)FAKE_WIDTH / FAKE_HEIGHT;
    info->timing.fps = 60.0;
    info->timing.sample_rate = 44100.0;
}

RETRO_API void retro_init(void)
{
    unsigned level = 0;
    environ_cb(RETRO_ENVIRONMENT_SET_PERFORMANCE_LEVEL, &level);
    retro_log_callback log = {nullptr};
    // The interface has to be fetched before the first fake_log below, which reports the answers
    // kept from retro_set_environment.
    log_cb = environ_cb(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log) ? log.log : nullptr;
    fake_log("options version %u, language %u%s", asked_version, asked_language, host_files ? ", host files" : "");
    bitmasks = environ_cb(RETRO_ENVIRONMENT_GET_INPUT_BITMASKS, nullptr);
    read_options();
    frame_count = 0;
    sample_count = 0;
}

RETRO_API void retro_deinit(void)
{
    fake_log("deinit after %u frames", frame_count);
    // Cleared after the last message, so later ones are dropped until retro_init asks again.
    log_cb = nullptr;
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}
RETRO_API void retro_reset(void) { frame_count = 0; }

// Runs one frame: option changes first, so they show in this very picture, then input, picture and
// sound. The counter goes up last, so the first picture shows frame 0.
RETRO_API void retro_run(void)
{
    bool changed = false;
    if (environ_cb(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &changed) && changed) read_options();
    input_poll_cb();
    unsigned pad = 0;
    if (bitmasks) {
        // The callback returns a signed 16-bit value; the cast keeps a set bit 15 from spreading
        // into the upper bits, so -32768 becomes 0x8000.
        pad = (uint16_t)input_state_cb(0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_MASK);
    } else {
        // Builds the same layout as the mask, bit number = button id: Start, id 3, gives 0x0008.
        // Ids 12 to 15 are not asked, so their bits stay 0 on this path.
        for (unsigned id = 0; id < 12; id++)
            if (input_state_cb(0, RETRO_DEVICE_JOYPAD, 0, id)) pad |= 1u << id;
    }
    for (unsigned y = 0; y < FAKE_HEIGHT; y++)
        for (unsigned x = 0; x < FAKE_WIDTH; x++) {
            // Each bar is 96 / 8 = 12 pixels wide: x = 30 falls in bar 2 (0x07FF), or in bar 5
            // (0xF800) when reversed.
            unsigned bar = x / (FAKE_WIDTH / 8);
            picture[y * FAKE_WIDTH + x] = bar_colours[reversed ? 7 - bar : bar];
        }
    // The pad block and the counter bits overwrite the bars, so they must be drawn after them.
    for (unsigned y = 0; y < 8; y++)
        for (unsigned x = 0; x < 8; x++) picture[y * FAKE_WIDTH + x] = (uint16_t)pad;
    // Pixel x shows bit x, lowest bit leftmost: frame 5 lights pixels 0 and 2. The pattern repeats
    // after 65536 frames.
    for (unsigned x = 0; x < 16; x++)
        picture[(FAKE_HEIGHT - 1) * FAKE_WIDTH + x] = (frame_count >> x) & 1 ? 0xFFFF : 0x0000;
    // The last argument is the row pitch in bytes, 96 * 2 = 192.
    video_cb(picture, FAKE_WIDTH, FAKE_HEIGHT, FAKE_WIDTH * 2);
    for (unsigned i = 0; i < FAKE_SAMPLES; i++, sample_count++) {
        // The level flips every 50 samples, a 441 Hz wave at 44100 Hz. A frame's 735 samples end
        // 35 into a half-wave, and the next frame carries on from there. The right channel is the
        // left one inverted.
        int16_t level = (sample_count / 50) & 1 ? 8000 : -8000;
        sound[2 * i] = level;
        sound[2 * i + 1] = (int16_t)-level;
    }
    // The size is in stereo pairs, not single values.
    audio_batch_cb(sound, FAKE_SAMPLES);
    frame_count++;
}

RETRO_API size_t retro_serialize_size(void) { return FAKE_STATE_SIZE; }

// A larger buffer is accepted and only its first 12 bytes are written; loading takes exactly 12.
RETRO_API bool retro_serialize(void *data, size_t size)
{
    if (size < FAKE_STATE_SIZE) return false;
    uint8_t *p = static_cast<uint8_t *>(data);
    std::memcpy(p, "FAKE", 4);
    put_le32(p + 4, frame_count);
    put_le32(p + 8, sample_count);
    return true;
}

// The size is checked before the tag, so a short buffer is never read past its end. A refused
// state leaves both counters unchanged.
RETRO_API bool retro_unserialize(const void *data, size_t size)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    if (size != FAKE_STATE_SIZE || std::memcmp(p, "FAKE", 4) != 0) return false;
    frame_count = get_le32(p + 4);
    sample_count = get_le32(p + 8);
    return true;
}

RETRO_API void retro_cheat_reset(void) {}
RETRO_API void retro_cheat_set(unsigned, bool, const char *) {}

// The host's answers are logged before the game data is checked, so they appear even for a game
// that is then refused. Only a refused pixel format ends the call sooner.
RETRO_API bool retro_load_game(const retro_game_info *game)
{
    const char *dir = nullptr;
    if (environ_cb(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, &dir) && dir) fake_log("system folder %s", dir);
    else fake_log("no system folder");
    enum retro_pixel_format format = RETRO_PIXEL_FORMAT_RGB565;
    if (!environ_cb(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        fake_log("RGB565 refused");
        return false;
    }
    const retro_game_info_ext *ext = nullptr;
    if (environ_cb(RETRO_ENVIRONMENT_GET_GAME_INFO_EXT, &ext) && ext)
        fake_log("game %s.%s in %s", ext->name ? ext->name : "?", ext->ext ? ext->ext : "?", ext->dir ? ext->dir : "?");
    // The size test guards the comparison: a two-byte game is accepted without reading a third
    // byte.
    if (!game || !game->data || game->size == 0 || (game->size >= 3 && std::memcmp(game->data, "BAD", 3) == 0))
        return false;
    return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info *, size_t) { return false; }
RETRO_API void retro_unload_game(void) {}
RETRO_API unsigned retro_get_region(void) { return RETRO_REGION_NTSC; }
RETRO_API void *retro_get_memory_data(unsigned) { return nullptr; }
RETRO_API size_t retro_get_memory_size(unsigned) { return 0; }

// Not part of the libretro header, so it needs its own C linkage to be exported under its plain
// name.
extern "C" RETRO_API int vtrl_version(void) { return 2; }
