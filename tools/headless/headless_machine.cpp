// Drives the machine core the way the shell does, without a window or sound device.
#include "headless_machine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio_mix.h"
#include "cartridge/cart_entry.h"
#include "cartridge/paprium_entry.h"
#include "config.h"
#include "frame_loops.h"
#include "host.h"
#include "input_devices.h"
#include "machine.h"
#include "rom_loader.h"
#include "sound_chips/pico_pcm.h"
#include "test_machine.h"
#include "vdp.h"

HeadlessSettings headless_settings;

namespace {

enum : int32_t { SOUND_CAPACITY = 4096 };  // stereo frames; a 50 Hz frame at 44.1 kHz is 882

// The core draws into this array and headless_picture hands out a pointer to it, so a picture's
// contents last only until the next frame or load.
uint16_t frame_pixels[HEADLESS_FRAME_WIDTH * HEADLESS_FRAME_HEIGHT];
int16_t frame_sound[SOUND_CAPACITY * 2];
int32_t frame_sound_frames;

void put_error(char *error, size_t size, const char *text)
{
    // Accepts a missing buffer or a size of zero, and cuts longer text to fit with its terminator.
    if (error && size) std::snprintf(error, size, "%s", text);
}

// core_config_read asks for every key it knows; this answers from the collected list.
int settings_reader(void *context, const char *section, const char *key, long *value)
{
    (void)context;
    HeadlessSettings &s = headless_settings;
    int found = 0;
    for (int i = 0; i < s.count; i++) {
        if (std::strcmp(s.key[i], key) != 0) continue;
        // An empty stored section matches whichever section the core asks about.
        if (s.section[i][0] && std::strcmp(s.section[i], section) != 0) continue;
        // Marked even when a later assignment overrides this one, so headless_settings_apply
        // complains only about keys the core never asked for.
        s.used[i] = 1;
        *value = s.value[i];  // the last assignment of a key wins
        found = 1;
    }
    // When nothing matched, *value is left untouched and 0 is returned.
    return found;
}

// The first value the core would have clamped: refused, not changed without a word.
struct RangeRefusal {
    char message[200];
};

void note_out_of_range(void *context, const char *section, const char *key, long value, const char *allowed)
{
    RangeRefusal *r = (RangeRefusal *)context;
    // An empty message means nothing has been refused yet. Later refusals are dropped, so the user
    // sees the first one.
    if (!r->message[0])
        std::snprintf(r->message, sizeof r->message, "%s.%s=%ld is out of range (%s)", section, key, value, allowed);
}

bool parse_integer(const char *text, long *out)
{
    if (!*text) return false;
    errno = 0;
    char *end = nullptr;
    // Base 0 takes decimal and 0x forms, and also reads a leading zero as octal: 010 is 8.
    long v = std::strtol(text, &end, 0);
    // errno catches values that do not fit a long, and *end catches trailing characters such as
    // the k in 32k.
    if (errno || !end || *end) return false;
    *out = v;
    return true;
}

}  // namespace

void headless_settings_clear(void) { std::memset(&headless_settings, 0, sizeof headless_settings); }

int headless_settings_add(const char *assignment, char *error, size_t error_size)
{
    HeadlessSettings &s = headless_settings;
    char message[160];
    const char *eq = assignment ? std::strchr(assignment, '=') : nullptr;
    if (!eq || eq == assignment) {
        std::snprintf(message, sizeof message, "setting \"%s\" is not KEY=VALUE", assignment ? assignment : "");
        put_error(error, error_size, message);
        return 0;
    }
    if (s.count >= HEADLESS_MAX_SETTINGS) {
        put_error(error, error_size, "too many settings");
        return 0;
    }
    // The dot is searched only before the equals sign, so one in the value never splits the key.
    // For a.bc=5 the section length is 1 and the key length 2.
    const char *dot = static_cast<const char *>(std::memchr(assignment, '.', (size_t)(eq - assignment)));
    const char *key = dot ? dot + 1 : assignment;
    size_t section_len = dot ? (size_t)(dot - assignment) : 0;
    size_t key_len = (size_t)(eq - key);
    long value = 0;
    // The lengths must stay below the array sizes to leave room for the terminator: 31 characters
    // for a section and 47 for a key. A leading dot with no section before it is refused as well.
    if (section_len >= sizeof s.section[0] || key_len == 0 || key_len >= sizeof s.key[0] || (dot && !section_len)) {
        std::snprintf(message, sizeof message, "setting \"%.60s\" has a bad key", assignment);
        put_error(error, error_size, message);
        return 0;
    }
    if (!parse_integer(eq + 1, &value)) {
        std::snprintf(message, sizeof message, "setting \"%.60s\" needs an integer value", assignment);
        put_error(error, error_size, message);
        return 0;
    }
    // The entry is taken only after every check has passed, so a refused assignment leaves the
    // list as it was.
    int i = s.count++;
    std::memcpy(s.section[i], assignment, section_len);
    s.section[i][section_len] = 0;
    std::memcpy(s.key[i], key, key_len);
    s.key[i][key_len] = 0;
    s.value[i] = value;
    s.used[i] = 0;
    return 1;
}

int headless_settings_apply(char *error, size_t error_size)
{
    HeadlessSettings &s = headless_settings;
    // The marks are cleared first, so that applying the settings again does not rely on marks from
    // an earlier pass.
    for (int i = 0; i < s.count; i++) s.used[i] = 0;
    RangeRefusal refusal{};
    CoreConfig config;
    // The reader answers from the collected list and sets the used marks that the loop below
    // depends on, so this call has to come before it.
    core_config_read_noting(&config, settings_reader, &refusal, note_out_of_range);
    core_config_set(&config);
    if (refusal.message[0]) {
        put_error(error, error_size, refusal.message);
        return 0;
    }
    for (int i = 0; i < s.count; i++) {
        if (s.used[i]) continue;
        char message[160];
        std::snprintf(message, sizeof message, "\"%s%s%s\" is not a core setting", s.section[i],
                      s.section[i][0] ? "." : "", s.key[i]);
        put_error(error, error_size, message);
        return 0;
    }
    return 1;
}

int headless_load(const char *path, char *error, size_t error_size)
{
    // Stays 0 until the last step, so a load that fails at any point leaves no game marked as
    // running.
    game_running = 0;
    std::memset(frame_pixels, 0, sizeof frame_pixels);
    // The last argument is the row length in bytes: 720 pixels of two bytes make 1440.
    core_set_video_buffer(frame_pixels, HEADLESS_FRAME_WIDTH, HEADLESS_FRAME_HEIGHT, HEADLESS_FRAME_WIDTH * 2);
    frame_sound_frames = 0;

    // No button held and a pad in each port; core_init wires the slots' devices.
    static const uint16_t no_pads[8] = {};
    static const int16_t no_analog[8][2] = {};
    core_set_pads(no_pads, no_analog);
    core_set_port_kind(0, PORT_PAD);
    core_set_port_kind(1, PORT_PAD);

    // Loaded as the program loads games, so that the Paprium cartridge is recognised.
    if (!core_load_game(path)) {
        // The loader's reason may be null or empty, in which case a general text takes its place.
        const char *why = rom_load_error();
        char message[512];
        std::snprintf(message, sizeof message, "cannot load \"%s\": %s", path,
                      why && *why ? why : "the file was refused");
        put_error(error, error_size, message);
        return 0;
    }
    if (!headless_restart()) {
        put_error(error, error_size, "the sound buffers cannot be created");
        return 0;
    }
    game_running = 1;
    return 1;
}

// Used both by headless_load and for a later restart, so it relies on a game that has already been
// loaded. It returns 0 before any reset when the add-on sound buffers cannot be created.
int headless_restart(void)
{
    core_init();
    // As the program does: with the buffers of a cartridge's add-on sound, and the Pico's
    // speech chip on its I/O ports.
    if (addon_audio_init(HEADLESS_SAMPLE_RATE, 0) != 0) return 0;
    pico_pcm_install();
    core_reset();
    pico_pcm_reset();
    return 1;
}

void headless_run_frame(uint16_t pad) { headless_run_frame_pads(pad, 0); }

void headless_run_frame_pads(uint16_t player1, uint16_t player2)
{
    // The devices keep their own analog values (a light gun's or a paddle's centre).
    uint16_t pads[8];
    int16_t analog[8][2];
    // Starts from the present input state, so only the two players' pad words change and the other
    // slots keep what they hold.
    std::memcpy(pads, input_state.pad, sizeof pads);
    std::memcpy(analog, input_state.analog, sizeof analog);
    pads[0] = player1;
    pads[4] = player2;  // port B's first slot
    core_set_pads(pads, analog);
    test_machine_run_frame(0);
    // Mixing follows the frame because it collects the sound that frame produced. The capacity is
    // in stereo frames, half the number of array elements.
    frame_sound_frames = core_audio_mix_frame(frame_sound, SOUND_CAPACITY);
    // A negative result is stored as an empty frame, so callers never receive a negative count.
    if (frame_sound_frames < 0) frame_sound_frames = 0;
    // The speech chip is mixed into the finished buffer and over the same number of frames, so it
    // comes last.
    if (console_model == MODEL_PICO) pico_pcm_mix(frame_sound, frame_sound_frames);
}

HeadlessPicture headless_picture(void)
{
    const FrameViewport &vp = frame_bitmap.viewport;
    // Borders are drawn on both sides; a negative border crops (the Game Gear window).
    int32_t w = vp.w + 2 * vp.x;
    // The same sum serves both signs: a width of 256 with a border of -48 gives 160, and with a
    // border of 14 it gives 284.
    int32_t h = vp.h + 2 * vp.y;
    if (vdp.interlaced && core_config.interlaced_double_height) h *= 2;
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    // The size is held within the bitmap after the doubling, so that whoever reads the picture
    // stays inside the pixel array.
    if (w > frame_bitmap.width) w = frame_bitmap.width;
    if (h > frame_bitmap.height) h = frame_bitmap.height;
    return HeadlessPicture{frame_pixels, w, h, frame_bitmap.pitch};
}

uint32_t headless_picture_crc(void) { return headless_crc_of_picture(headless_picture()); }

// The pointer leads to the buffer that the next frame overwrites, so the samples must be used or
// copied before then. frames may be null.
const int16_t *headless_frame_sound(int32_t *frames)
{
    if (frames) *frames = frame_sound_frames;
    return frame_sound;
}

size_t headless_work_ram(uint8_t *out)
{
    if (model_is_md_family(console_model)) {
        // Swaps the bytes of each pair to turn the stored words into big-endian order: stored
        // bytes 34 12 come out as 12 34.
        for (size_t i = 0; i < 0x10000; i += 2) {
            out[i] = work_ram[i + 1];  // host-order words: the high byte is the second
            out[i + 1] = work_ram[i];
        }
        return 0x10000;
    }
    std::memcpy(out, work_ram, 0x2000);
    return 0x2000;
}

size_t headless_vram(uint8_t *out)
{
    // Only the Mega Drive family needs the swap; for the other consoles the bytes are copied as
    // they stand.
    if (model_is_md_family(console_model)) {
        for (size_t i = 0; i < 0x10000; i += 2) {
            out[i] = vdp.vram[i + 1];
            out[i + 1] = vdp.vram[i];
        }
    } else {
        std::memcpy(out, vdp.vram, 0x10000);
    }
    return 0x10000;
}

// The mask reduces the address to an offset in the 64 KB, and the XOR picks the other byte of the
// pair, the same swap as in headless_work_ram. Address FF0000 reads index 1.
uint8_t headless_md_ram_byte(uint32_t address) { return work_ram[(address & 0xFFFF) ^ 1]; }

uint16_t headless_md_ram_word(uint32_t address)
{
    // The address is rounded down to an even one, so FF0011 gives the word made of bytes FF0010
    // and FF0011, high byte first.
    return (uint16_t)(headless_md_ram_byte(address & ~1u) << 8 | headless_md_ram_byte(address | 1));
}
