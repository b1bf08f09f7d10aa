// Defaults, clamps and file-revision migrations of the core's options.
#include "config.h"

#include <cstdio>
#include <cstring>

// Builds an options record from key lookups and holds the one the machine runs with. Reading
// starts from full defaults, fetches the keys through KeyReader, which falls back or clamps, and
// ends with migrations that may overrule what was just read. It fills the caller's record;
// core_config_set is the separate step that copies a record into force.
CoreConfig core_config;

void core_config_set(const CoreConfig *config) { core_config = *config; }

void core_config_set_defaults(CoreConfig *c)
{
    // Zeroing comes first, so each field not named below defaults to 0, such as region and add_on,
    // where 0 means automatic.
    std::memset(c, 0, sizeof(*c));
    c->hq_fm = 1;
    c->hq_psg = 1;
    c->ym2413_mode = 2;
    c->ym3438 = 1;
    c->opll_nuked = 1;
    c->cd_latency = 1;
    c->psg_preamp = 150;
    c->fm_preamp = 100;
    c->cdda_volume = 100;
    c->pcm_volume = 100;
    c->lowpass_factor = 60 * 65536 / 100;
    c->eq_low_freq = 200;
    c->eq_high_freq = 8000;
    c->eq_low_gain = 100;
    c->eq_mid_gain = 100;
    c->eq_high_gain = 100;
    c->region_order = 1;
    c->address_error = 1;
    c->gun_cursor = 1;
    c->gun_cursor_2 = 1;
    c->interlaced_double_height = 1;
    c->enhanced_vscroll_step = 3 * 2 + 2;
    for (int i = 0; i < 8; i++) c->pad_type[i] = 3;
}

namespace {

struct KeyReader {
    CoreConfigKeyReader read;
    void *context;
    CoreConfigRangeNote note;

    // The key's value clamped into lo..hi, or fallback when the key is absent.
    long get(const char *section, const char *key, long lo, long hi, long fallback) const
    {
        long v;
        // A null reader or an absent key returns fallback as it is, neither clamped nor noted.
        if (!read || !read(context, section, key, &v)) return fallback;
        if ((v < lo || v > hi) && note) {
            char allowed[48];
            std::snprintf(allowed, sizeof allowed, "%ld to %ld", lo, hi);
            note(context, section, key, v, allowed);
        }
        if (v < lo) return lo;
        if (v > hi) return hi;
        return v;
    }

    // Gives the raw value, without clamping or a note; v is meaningful only when this returns
    // true.
    bool present(const char *section, const char *key, long *v) const { return read && read(context, section, key, v); }
};

}  // namespace

void core_config_read(CoreConfig *c, CoreConfigKeyReader reader, void *context)
{
    core_config_read_noting(c, reader, context, nullptr);
}

void core_config_read_noting(CoreConfig *c, CoreConfigKeyReader reader, void *context, CoreConfigRangeNote note)
{
    KeyReader k{reader, context, note};
    CoreConfig d;
    core_config_set_defaults(&d);
    // The record's old contents are lost here. Fields with no key below, such as add_on and
    // pad_type[2] to pad_type[7], keep these defaults.
    core_config_set_defaults(c);

    c->hq_fm = (uint8_t)k.get("audio", "hq_fm", 0, 1, d.hq_fm);
    c->low_pass_filter = (uint8_t)k.get("audio", "low_pass_filter", 0, 2, d.low_pass_filter);
    c->hq_psg = (uint8_t)k.get("audio", "hq_psg", 0, 1, d.hq_psg);
    c->ym2612_core = (uint8_t)k.get("audio", "ym2612_core", 0, 2, d.ym2612_core);
    c->ym2413_mode = (uint8_t)k.get("audio", "ym2413_mode", 0, 2, d.ym2413_mode);
    c->ym3438 = (uint8_t)k.get("audio", "ym3438", 0, 1, d.ym3438);
    c->opll_nuked = (uint8_t)k.get("audio", "opll_nuked", 0, 1, d.opll_nuked);
    c->cd_image_cache = (uint8_t)k.get("system", "cd_image_cache", 0, 1, d.cd_image_cache);
    c->cd_latency = (uint8_t)k.get("system", "cd_latency", 0, 1, d.cd_latency);
    c->psg_preamp = (int16_t)k.get("audio", "psg_preamp", 0, 200, d.psg_preamp);
    c->fm_preamp = (int16_t)k.get("audio", "fm_preamp", 0, 200, d.fm_preamp);
    c->cdda_volume = (int16_t)k.get("audio", "cdda_volume", 0, 200, d.cdda_volume);
    c->pcm_volume = (int16_t)k.get("audio", "pcm_volume", 0, 200, d.pcm_volume);
    // Stopping at 99 keeps the factor at 64880 or less, so each new sample still has a weight of
    // at least 656/65536 in the low-pass; at 100 the output would never move.
    long percent = k.get("audio", "lowpass_percent", 0, 99, 60);
    c->lowpass_factor = (uint32_t)(percent * 65536 / 100);
    // Crossovers out of order, as written, go back to the defaults before clamping.
    long low = k.get("audio", "eq_low_freq", -1000000, 1000000, d.eq_low_freq);
    // The wide limits let the order test see the values as written. 5000 and 3000 would clamp to
    // 2000 and 3000, which look in order, but low >= high sends both back to 200 and 8000.
    long high = k.get("audio", "eq_high_freq", -1000000, 1000000, d.eq_high_freq);
    c->eq_low_freq = (int16_t)(low < 20 ? 20 : low > 2000 ? 2000 : low);
    c->eq_high_freq = (int16_t)(high < 1000 ? 1000 : high > 20000 ? 20000 : high);
    if (low >= high || c->eq_low_freq >= c->eq_high_freq) {
        c->eq_low_freq = d.eq_low_freq;
        c->eq_high_freq = d.eq_high_freq;
    }
    c->eq_low_gain = (int16_t)k.get("audio", "eq_low_gain", 0, 200, d.eq_low_gain);
    c->eq_mid_gain = (int16_t)k.get("audio", "eq_mid_gain", 0, 200, d.eq_mid_gain);
    c->eq_high_gain = (int16_t)k.get("audio", "eq_high_gain", 0, 200, d.eq_high_gain);
    c->mono = (uint8_t)k.get("audio", "mono", 0, 1, d.mono);

    long v;
    // An absent key leaves the 0 from the defaults, automatic; an unlisted value such as 65 is
    // noted and read as 0.
    if (k.present("system", "console", &v)) {
        switch (v) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 16:
        case 32:
        case 33:
        case 64:
        case 128: c->console = (uint8_t)v; break;
        default:
            if (k.note) k.note(k.context, "system", "console", v, "0, 1, 2, 3, 16, 32, 33, 64 or 128");
            c->console = 0;
            break;
        }
    }
    c->region = (uint8_t)k.get("system", "region", 0, 4, d.region);
    c->region_order = (uint8_t)k.get("system", "region_order", 0, 5, d.region_order);
    c->vdp_mode = (uint8_t)k.get("system", "vdp_mode", 0, 2, d.vdp_mode);
    c->clock_override = 0;
    // The key has the opposite sense to the field: lock_ups at 1, also the fallback, stores 0.
    c->no_lock_ups = k.get("system", "lock_ups", 0, 1, 1) ? 0 : 1;
    c->address_error = (uint8_t)k.get("system", "address_error", 0, 1, d.address_error);
    c->bios = (uint8_t)k.get("system", "bios", 0, 3, d.bios);
    c->lock_on = (uint8_t)k.get("system", "lock_on", 0, 3, d.lock_on);
    c->invert_mouse = (uint8_t)k.get("input", "invert_mouse", 0, 1, d.invert_mouse);
    c->gun_cursor = (uint8_t)k.get("input", "gun_cursor", 0, 1, d.gun_cursor);
    c->gun_cursor_2 = c->gun_cursor;
    c->overscan = (uint8_t)k.get("video", "overscan", 0, 3, d.overscan);
    c->gg_extended_screen = (uint8_t)k.get("video", "gg_extended_screen", 0, 1, d.gg_extended_screen);
    c->ntsc_filter = (uint8_t)k.get("video", "ntsc_filter", 0, 3, d.ntsc_filter);
    long ghost = k.get("video", "lcd_ghosting", 0, 255, d.lcd_ghosting);
    if (ghost == 96) ghost = 128;
    else if (ghost == 224) ghost = 192;
    c->lcd_ghosting = (uint8_t)ghost;
    c->interlaced_double_height = (uint8_t)k.get("video", "interlaced_double_height", 0, 1, d.interlaced_double_height);
    c->enhanced_vscroll = (uint8_t)k.get("video", "enhanced_vscroll", 0, 1, d.enhanced_vscroll);
    // A limit of 0 to 7 becomes 2 to 16 in even steps, and the fallback of 3 gives 8, matching the
    // default record.
    c->enhanced_vscroll_step = (uint8_t)(k.get("video", "enhanced_vscroll_limit", 0, 7, 3) * 2 + 2);
    c->no_sprite_limit = (uint8_t)k.get("system", "no_sprite_limit", 0, 1, d.no_sprite_limit);
    c->pad_type[0] = (uint8_t)k.get("player1", "pad_type", 0, 3, d.pad_type[0]);
    c->pad_type[1] = (uint8_t)k.get("player2", "pad_type", 0, 3, d.pad_type[1]);

    // Migrations from files written by older revisions.
    if (!k.present("audio", "opll_default_nuked", &v) || v == 0) c->opll_nuked = 1;
    // Must follow the reads above, because it overrules a gun_cursor the file sets. The order of
    // the || also keeps v from being tested when the key is absent.
    if (!k.present("system", "options_rev", &v) || v < 1) {
        c->gun_cursor = 0;
        c->gun_cursor_2 = 0;
    }
    // Revision 3 or lower turns this off even when the file says 1. With a null reader the
    // revision keys count as absent, so the result differs from the plain defaults here and in the
    // gun cursors.
    if (!k.present("general", "defaults_rev", &v) || v <= 3) c->interlaced_double_height = 0;
}
