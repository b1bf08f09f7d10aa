// The machine core's options: one record, filled by the shell from the settings file.
#pragma once

#include <cstdint>

// The add_on option: the expansion hardware beside a cartridge game.
enum : uint8_t {
    ADD_ON_AUTO = 0,
    ADD_ON_MEGA_CD = 1,
    ADD_ON_MEGASD = 2,
    ADD_ON_NONE = 3,
};

struct CoreConfig {
    uint8_t hq_fm;                     // FM steps band-limited (1) or linear (0)
    uint8_t low_pass_filter;           // 0 none, 1 one-pole low-pass, 2 3-band equaliser
    uint8_t hq_psg;                    // PSG steps band-limited (1) or linear (0)
    uint8_t ym2612_core;               // table-driven FM variant: 0 YM2612, 1 YM3438, 2 YM3438 enhanced
    uint8_t ym2413_mode;               // bit 0 FM unit present, bit 1 automatic
    uint8_t ym3438;                    // Mega Drive family: 1 cycle-exact FM core, 0 table-driven
    uint8_t opll_nuked;                // 8-bit models: 1 cycle-exact YM2413 core, 0 table-driven
    uint8_t cd_image_cache;            // keep a CHD image whole in memory
    uint8_t cd_latency;                // emulate the CD drive's seek time
    int16_t psg_preamp;                // percent, 0-200
    int16_t fm_preamp;                 // percent, 0-200
    int16_t cdda_volume;               // percent, 0-200
    int16_t pcm_volume;                // percent, 0-200
    uint32_t lowpass_factor;           // 16.16 fraction: percent * 65536 / 100
    int16_t eq_low_freq;               // low/mid crossover, Hz
    int16_t eq_high_freq;              // mid/high crossover, Hz
    int16_t eq_low_gain;               // percent
    int16_t eq_mid_gain;               // percent
    int16_t eq_high_gain;              // percent
    uint8_t mono;                      // fold the mix to mono
    uint8_t console;                   // forced console: 0 automatic, else a console_model value
    uint8_t region;                    // 0 auto, 1 USA, 2 Europe, 3 Japan, 4 Japan PAL
    uint8_t region_order;              // preferred region order for multi-region headers
    uint8_t vdp_mode;                  // 0 follow region, 1 force 60 Hz, 2 force 50 Hz
    uint8_t clock_override;            // reserved, always 0
    uint8_t no_lock_ups;               // 1: unused addresses do not lock the machine up
    uint8_t address_error;             // 68000 address-error exceptions
    uint8_t bios;                      // bit 0 boot through BIOS, bit 1 keep cartridge with 8-bit BIOS
    uint8_t lock_on;                   // 0 none, 1 Game Genie, 2 Action Replay, 3 Sonic & Knuckles
    uint8_t add_on;                    // 0 auto, 1 Mega CD, 2 MegaSD, 3 none
    uint8_t hot_swap;                  // reserved
    uint8_t invert_mouse;              // invert the mouse's Y axis
    uint8_t gun_cursor;                // cursor of the first light gun
    uint8_t gun_cursor_2;              // cursor of the second light gun
    uint8_t overscan;                  // bit 0 top/bottom borders, bit 1 left/right borders
    uint8_t gg_extended_screen;        // Game Gear: show the whole 256-pixel picture
    uint8_t ntsc_filter;               // 0 off, 1 composite, 2 S-Video, 3 RGB
    uint8_t lcd_ghosting;              // LCD ghosting strength
    uint8_t interlaced_double_height;  // draw both fields of interlace mode 2
    uint8_t enhanced_vscroll;          // per-tile vertical scroll
    uint8_t enhanced_vscroll_step;     // limit * 2 + 2 pixels
    uint8_t no_sprite_limit;           // draw every sprite of a line
    uint8_t pad_type[8];               // 0 3-button, 1 6-button, 2 Master System pad, 3 automatic
    uint8_t keep_sound_on_reset;       // set by the shell around run-ahead state loads; never persisted
    uint8_t keep_picture_on_reset;     // the same; the frame bitmap then holds the hidden frame's picture
    uint8_t picture_unseen;            // set by the shell for run-ahead frames whose picture is not shown
};

extern CoreConfig core_config;

// The program reads the options the machine runs with through a read-only view and hands
// a changed copy over with core_config_set; the core alone writes the record.
inline const CoreConfig *core_config_view(void) { return &core_config; }
void core_config_set(const CoreConfig *config);
#ifdef VANTREL_CORE_READ_ONLY
#define core_config (*core_config_view())
#endif

// Answers one settings-file key: returns 1 and stores the value when the key is present,
// 0 when it is absent.
typedef int (*CoreConfigKeyReader)(void *context, const char *section, const char *key, long *value);

// Every field at its default.
void core_config_set_defaults(CoreConfig *config);

// Fills every field from the settings file through reader: absent keys take their defaults,
// present ones are clamped and converted, then the file-revision migrations are applied.
void core_config_read(CoreConfig *config, CoreConfigKeyReader reader, void *context);
// The same, telling note of every value outside its range before it is clamped (or, for a
// key with a set of values, read as its default); allowed describes the values it takes.
typedef void (*CoreConfigRangeNote)(void *context, const char *section, const char *key, long value,
                                    const char *allowed);
void core_config_read_noting(CoreConfig *config, CoreConfigKeyReader reader, void *context, CoreConfigRangeNote note);
