// The values of the settings both netplay PCs must share, in the order of their names.
#include "netplay/netplay_hooks.h"

#include "core/core.h"

void netplay_setting_values_build(const CoreConfig &c, const NetplayValueSources &s, int32_t v[NETPLAY_SHELL_ITEMS])
{
    int i = 0;
    v[i++] = (int32_t)s.cheats_fingerprint;
    v[i++] = s.lib32x_active;
    v[i++] = c.low_pass_filter == 1 ? (int32_t)c.lowpass_factor : 0;
    v[i++] = c.console;
    v[i++] = c.region;
    v[i++] = c.region_order;
    v[i++] = s.region_bits;
    v[i++] = s.pal_mode;
    v[i++] = s.console_model;
    v[i++] = c.vdp_mode;
    v[i++] = s.deinterlacing;
    v[i++] = c.interlaced_double_height;
    v[i++] = c.clock_override;
    v[i++] = c.no_lock_ups;  // DTACK: unused addresses answer instead of locking up
    v[i++] = c.address_error;
    v[i++] = c.bios;
    v[i++] = c.lock_on;
    v[i++] = c.add_on;
    v[i++] = c.hot_swap;
    v[i++] = (int32_t)((uint32_t)c.ym2612_core | (uint32_t)c.ym3438 << 8 | (uint32_t)c.ym2413_mode << 16 |
                       (uint32_t)c.opll_nuked << 24);
    v[i++] = s.nuked_ym2612;
    v[i++] = c.hq_fm << 8 | c.hq_psg;
    v[i++] = s.sample_rate;
    v[i++] = s.port_a;
    v[i++] = s.port_b;
    v[i++] = c.pad_type[0];
    v[i++] = c.pad_type[1];
}
