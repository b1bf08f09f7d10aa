// Menu marks, grey states, recent-file and render-filter items, title and window
// geometry arithmetic.
#include "menus.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/app_settings.h"
#include "commands.h"
#include "core/config.h"
#include "ui/theme.h"

static int in(int id, int first, int last) { return id >= first && id <= last; }

static int d3d11_or_12(void) { return app_settings.renderer == 2 || app_settings.renderer == 3; }

int menu_item_greyed(int id, const MenuContext *c)
{
    int governed = 0, grey = 0;
    auto row = [&](int hit, int cond) {
        if (!hit) return;
        governed = 1;
        grey |= cond != 0;
    };
    const int G = c->game, N = c->netplay, S = c->netplay_session, R = c->recording, V = c->vgm;
    const int grid = app_settings.browser_grid_view != 0;
    row(in(id, 250, 251) || in(id, 2605, 2607) || id == 284 || id == 270 || id == 271 || in(id, 2510, 2513) ||
            id == 285 || id == 2514 || id == 2533 || id == 2561 || id == 2631 || id == 2632,
        G);
    row(in(id, 3680, 3686), G || !grid);
    row(in(id, 2605, 2607) || id == 2561, grid);
    row(id == 284 || id == 271 || in(id, 2510, 2513), G || grid);
    row(id == 270, 1);
    row(id == 275 || id == 276, G);
    row(id == 203 || id == 2664 || in(id, 2611, 2613) || id == 102 || id == 103 || id == 109 || id == 2600 ||
            id == 2601 || id == 104 || in(id, 200, 202) || id == 249 || id == 2802 || id == 2803 || id == 310 ||
            in(id, 2691, 2693),
        !G);
    row(id == 108 || id == 243, !G && !c->browser_selection);
    row(id == 2560, !G || !c->can_undo_save);
    row(id == 260, !G || !c->can_undo_load);
    row(in(id, 3560, 3562), !G || N || !c->backup_exists[in(id, 3560, 3562) ? id - 3560 : 0]);
    row(id == 2608, !c->megacd_game);
    row(id == 181, !G || V || R == 1 || R == 3);
    row(id == 182, !G || V || R == 2 || R == 3);
    row(id == 187, !G || V || R == 1 || R == 2);
    row(id == 2694, !G || V || R != 0);
    row(id == 183, !R && !V);
    row(id == 185, !G || S);
    row(id == 186, !S);
    row(in(id, 4120, 4125), core_config.region != 0);
    row(id == 440 || id == 441, app_settings.deinterlacing);
    row(id == 395, app_settings.vrr && d3d11_or_12() && c->vrr_active);
    row(id == 396, !d3d11_or_12() || app_settings.fullscreen_mode == 2);
    if (in(id, 3915, 3919)) {
        int shader = app_settings.shader_preset_path[0] && d3d11_or_12();
        row(1, shader || (id == 3919 && app_settings.renderer == 0));
    }
    row(in(id, 4040, 4049) || id == 3662 || id == 3663, app_settings.follow_high_contrast);
    row(id == 2695, c->shader_params == 0);
    row(id == 2836, !app_settings.shader_preset_path[0]);
    row(id == 2516, G && !c->megacd_game);
    row(id == 2509, G && !c->lib32x_game);
    row(id == 2598, !G || N);
    row(id == 2597, !G || !app_settings.rewind_enabled || N);
    row(id == 420 || id == 422, c->forced_rate != 0);
    row(id == 3795, !G);
    row(in(id, 1, 3799) && command_unavailable_32x(id), c->lib32x_game);
    return governed ? grey : -1;
}

static int console_item(void)
{
    static const int codes[] = {1, 2, 3, 0x10, 0x20, 0x21, 0x40, 0x80};
    for (int i = 0; i < 8; i++)
        if (core_config.console == codes[i]) return 221 + i;
    return 220;
}

static int lcd_ghosting_item(void)
{
    int v = core_config.lcd_ghosting;
    return v == 0 ? 445 : v <= 128 ? 446 : v <= 160 ? 447 : 448;
}

static int console_model_item(const MenuContext *c)
{
    if (c->sound_preset >= 0 && c->sound_preset <= 2 && sound_model_preset_matches(c->sound_preset))
        return 2860 + c->sound_preset;
    for (int p = 0; p < 3; p++)
        if (sound_model_preset_matches(p)) return 2860 + p;
    return 0;
}

int sound_model_preset_matches(int preset)
{
    if (!core_config.ym3438) return 0;
    switch (preset) {
    case 0: return app_settings.nuked_ym2612 != 0 && core_config.low_pass_filter == 0;
    case 1:
        return app_settings.nuked_ym2612 != 0 && core_config.low_pass_filter == 1 &&
               core_config.lowpass_factor == 0x9999;
    case 2: return app_settings.nuked_ym2612 == 0 && core_config.low_pass_filter == 0;
    }
    return 0;
}

// Groups whose current item is one id: first, last, current.
struct MarkGroup {
    int first, last, current;
};

int menu_item_checked(int id, const MenuContext *c)
{
    const AppSettings &s = app_settings;
    const int speed = c->speed_percent;
    const int r = c->forced_rate ? c->forced_rate : s.sample_rate;
    const MarkGroup groups[] = {
        {120, 129, 120 + s.state_slot},
        {210, 214, 210 + core_config.region},
        {4120, 4125, 4120 + core_config.region_order},
        {265, 267, 265 + core_config.vdp_mode},
        {220, 228, console_item()},
        {230, 233, 230 + core_config.lock_on},
        {250, 251, s.browser_grid_view ? 251 : 250},
        {3680, 3686, cover_size_command(s.browser_grid_size)},
        {3690, 3692, 3690 + s.toolbar_size},
        {2605, 2607, 2605 + s.row_density},
        {2570, 2573, 2570 + s.rewind_size},
        {300, 309, 299 + s.scale},
        {320, 323, 320 + s.aspect},
        {4104, 4107, 4104 + s.rotation},
        {340, 343, 340 + core_config.ntsc_filter},
        {350, 353, 350 + core_config.overscan},
        {3915, 3919, 3915 + s.scaling_filter},
        {313, 316, 313 + s.renderer},
        {3912, 3914, 3912 + s.lcd_color},
        {450, 455, 450 + s.frameskip},
        {465, 467, 465 + s.screenshot_output},
        {331, 335, 331 + s.scanline_pct / 25},
        {4040, 4049, 4040 + c->theme_mode},
        {3662, 3663, 3662 + c->ui_style},
        {440, 441, core_config.interlaced_double_height ? 441 : 440},
        {445, 448, lcd_ghosting_item()},
        {461, 462, c->shader_chain ? 461 : 462},
        {2700, 2703, s.stereo_width > 3 ? 2701 : 2700 + s.stereo_width},
        {3520, 3523, s.bass_boost > 3 ? 3520 : 3520 + s.bass_boost},
        {3030, 3032, 3030 + s.run_ahead},
        {2860, 2862, console_model_item(c)},
        {2611, 2613, speed < 100 ? 2612 : speed == 100 ? 2613 : 2611},
        {410, 414, 0},
        {420, 422, r == 22050 ? 420 : r == 44100 ? 421 : 422},
        {510, 522, 510 + port_device_choice_index(0)},
        {550, 562, 550 + port_device_choice_index(1)},
    };
    for (const MarkGroup &g : groups)
        if (in(id, g.first, g.last)) {
            if (g.first == 410) return menu_radio_is_current(id) == 1;
            return id == g.current;
        }
    switch (id) {
    case 200: return c->paused != 0;
    case 181: return c->recording == 2;
    case 182: return c->recording == 1;
    case 187: return c->recording == 3;
    case 240: return core_config.bios != 0;
    case 241: return core_config.address_error != 0;
    case 244: return core_config.cd_latency != 0;
    case 245: return core_config.invert_mouse != 0;
    case 246: return core_config.gun_cursor != 0;
    case 242: return s.pause_on_focus_loss != 0;
    case 270: return 1;
    case 271: return !c->column_hidden[1];
    case 284: return !c->column_hidden[2];
    case 2510: case 2511: case 2512: case 2513: return !c->column_hidden[id - 2510 + 3];
    case 2514: return s.recent_mode != 0;
    case 2631: return s.group_by_console != 0;
    case 2632: return s.az_strip != 0;
    case 2561: return s.browser_row_lines != 0;
    case 2533: return s.clean_names != 0;
    case 285: return c->favorites_only != 0;
    case 274: return !s.hide_toolbar;
    case 276: return !s.hide_filterbar;
    case 2829: return !s.hide_statusbar;
    case 3693: return s.toolbar_labels != 0;
    case 287: return s.fullscreen_toolbar != 0;
    case 275: return c->search_bar != 0;
    case 310: return s.fullscreen != 0;
    case 311: return s.fullscreen_on_load != 0;
    case 312: return s.always_on_top != 0;
    case 540: return s.background_input != 0;
    case 2670: return s.flicker_blend != 0;
    case 2671: return s.dither_smooth != 0;
    case 336: return s.brighten != 0;
    case 337: return s.deinterlacing != 0;
    case 395: return s.vsync != 0;
    case 360: return s.show_fps != 0;
    case 259: return s.rewind_enabled != 0;
    case 460: return s.sms_show_side_border != 0;
    case 362: return core_config.gg_extended_screen != 0;
    case 2836: return s.shader_skip_filter != 0;
    case 2502: return s.integer_scale != 0;
    case 396: return c->vrr_requested != 0;
    case 400: return !s.enabled;
    case 3556: return s.overdrive != 0;
    case 3533: return s.normalize != 0;
    case 402: return core_config.mono != 0;
    case 404: return core_config.hq_psg != 0;
    case 2503: return s.mute_fm != 0;
    case 2504: return s.mute_psg != 0;
    case 2515: return s.mute_dac != 0;
    case 2509: return s.mute_pwm != 0;
    case 2516: return s.mute_cdda != 0;
    case 403: return core_config.low_pass_filter == 1;
    case 3655: return core_config.low_pass_filter == 2;
    case 2598: return c->fast_forward != 0;
    case 2597: return c->rewind != 0;
    case 2505: return s.autosave != 0;
    case 2506: return s.osd != 0;
    case 3795: return c->game && c->hide_all_bars;
    }
    return -1;
}

int menu_item_is_radio(int id)
{
    static const int ranges[][2] = {
        {120, 129}, {210, 214}, {4120, 4125}, {265, 267}, {220, 228}, {230, 233}, {250, 251}, {3680, 3686},
        {3690, 3692}, {2605, 2607}, {2570, 2573}, {300, 309}, {320, 323}, {4104, 4107}, {340, 343}, {350, 353},
        {3915, 3919}, {313, 316}, {3912, 3914}, {450, 455}, {465, 467}, {331, 335}, {4040, 4049}, {3662, 3663},
        {440, 441}, {445, 448}, {461, 462}, {2700, 2703}, {3520, 3523}, {3030, 3032}, {2860, 2862},
        {2611, 2613}, {410, 414}, {420, 422}, {510, 522}, {550, 562}, {363, 363}, {3800, 3895},
    };
    for (const auto &r : ranges)
        if (in(id, r[0], r[1])) return 1;
    return 0;
}

// Recent files.
void menu_recent_display_name(const char *path, char *out, int size)
{
    if (size <= 0) return;
    const char *name = path ? path : "";
    for (const char *p = name; *p; p++)
        if (*p == '\\' || *p == '/') name = p + 1;
    int limit = size - 1 < 510 ? size - 1 : 510, n = 0;
    for (const char *p = name; *p; p++) {
        int need = *p == '&' ? 2 : 1;
        if (n + need > limit) break;
        out[n++] = *p;
        if (*p == '&') out[n++] = '&';
    }
    out[n] = 0;
}

void menu_console_short_name(const char *name, char *out, int size)
{
    if (size <= 0) return;
    const char *src = name ? name : "";
    const char *cut = std::strstr(src, " / ");
    int len = cut ? (int)(cut - src) : (int)std::strlen(src);
    if (len > 47) len = 47;
    if (len > size - 1) len = size - 1;
    std::memcpy(out, src, (size_t)len);
    out[len] = 0;
}

void menu_recent_item_text(int n, const char *name, const char *console, char *out, int size)
{
    // The first nine get access keys 1-9; the tenth has none and fewer spaces so
    // that the names line up.
    const char *key = n < 10 ? "&" : "";
    const char *gap = n < 10 ? "     " : "   ";
    char short_console[48];
    menu_console_short_name(console, short_console, sizeof short_console);
    if (short_console[0])
        std::snprintf(out, (size_t)size, "%s%d.%s%s\t%s", key, n, gap, name, short_console);
    else
        std::snprintf(out, (size_t)size, "%s%d.%s%s", key, n, gap, name);
}

// Render filters.
static int icmp(const char *a, const char *b)
{
    for (;; a++, b++) {
        int x = std::tolower((unsigned char)*a), y = std::tolower((unsigned char)*b);
        if (x != y || !x) return x - y;
    }
}

int menu_render_filter_layout(int count, const char *const *names, const char *const *groups, int *order,
                              int *group_of, const char **group_names, int *group_count)
{
    if (count > RENDER_FILTER_IDS) count = RENDER_FILTER_IDS;
    if (count < 0) count = 0;
    int ng = 0, n = 0;
    for (int i = 0; i < count; i++) {
        group_of[i] = -1;
        const char *g = groups ? groups[i] : nullptr;
        if (g && g[0]) {
            int k = 0;
            while (k < ng && std::strcmp(group_names[k], g)) k++;
            if (k == ng && ng < RENDER_FILTER_GROUPS) {
                group_names[ng++] = g;
                order[n++] = -1 - k;
            }
            if (k < ng) {
                group_of[i] = k;
                continue;
            }
        }
        order[n++] = i;
    }
    // Stable insertion sort by name, case-insensitive.
    auto name_of = [&](int e) { return e >= 0 ? (names[e] ? names[e] : "") : group_names[-1 - e]; };
    for (int i = 1; i < n; i++) {
        int e = order[i], j = i;
        while (j > 0 && icmp(name_of(order[j - 1]), name_of(e)) > 0) {
            order[j] = order[j - 1];
            j--;
        }
        order[j] = e;
    }
    if (group_count) *group_count = ng;
    return n;
}

// Title.
int header_title_name(const char *overseas, const char *domestic, char *out, int size)
{
    const char *pick = nullptr;
    if (overseas && overseas[0] && overseas[0] != ' ') pick = overseas;
    else if (domestic && domestic[0] && domestic[0] != ' ') pick = domestic;
    if (!pick || size <= 0) {
        if (size > 0) out[0] = 0;
        return 0;
    }
    int len = 0, limit = size - 1 < 63 ? size - 1 : 63;
    while (len < limit && pick[len]) len++;
    while (len > 0 && pick[len - 1] == ' ') len--;
    std::memcpy(out, pick, (size_t)len);
    out[len] = 0;
    return len > 0;
}

// High contrast.
HighContrastState high_contrast_state;

int high_contrast_apply(int system_on)
{
    HighContrastState &h = high_contrast_state;
    AppSettings &s = app_settings;
    if (system_on && s.follow_high_contrast) {
        if (h.forcing) return 0;
        h.theme_mode = s.theme_mode;
        h.ui_style = s.ui_style;
        h.accent = s.accent;
        h.forcing = 1;
        s.theme_mode = 1;  // Light
        s.ui_style = 0;    // Classic
        s.accent = 0;      // Default
        theme_set_high_contrast(1);
        return 1;
    }
    if (!h.forcing) return 0;
    s.theme_mode = h.theme_mode;
    s.ui_style = h.ui_style;
    s.accent = h.accent;
    h.forcing = 0;
    theme_set_high_contrast(0);
    return 1;
}

int high_contrast_user_theme_mode(void)
{
    return high_contrast_state.forcing ? high_contrast_state.theme_mode : app_settings.theme_mode;
}
int high_contrast_user_ui_style(void)
{
    return high_contrast_state.forcing ? high_contrast_state.ui_style : app_settings.ui_style;
}
int high_contrast_user_accent(void)
{
    return high_contrast_state.forcing ? high_contrast_state.accent : app_settings.accent;
}

// Geometry.
void window_size_for_picture(const WindowSizeInput *in, int *w_out, int *h_out)
{
    int w = in->picture_w, h = in->picture_h, w0 = w;
    int dpi = in->dpi > 0 ? in->dpi : 96;
    if (in->toolbar_shown) {
        int m = (in->large_ui ? 564 : 480) * dpi / 96;
        if (w < m && !in->game) w = m;
        if (in->large_ui && w < in->toolbar_total_width) {
            w = in->toolbar_total_width;
            if (w >= in->work_w - 15) w = in->work_w - 16;
        }
    }
    if (in->game && w > w0 && w0 > 0) {
        int taller = (int)((long long)w * h / w0);
        int toolbar = in->toolbar_height_for_width ? in->toolbar_height_for_width(w) : 0;
        if (in->work_h >= taller + toolbar + 160 * dpi / 96) h = taller;
    }
    *w_out = w;
    *h_out = h;
}

int window_size_correct(int outer_w, int outer_h, int client_w, int client_h, int want_w, int want_h, int *new_w,
                        int *new_h)
{
    if (client_h == want_h && client_w >= want_w) return 0;
    *new_w = want_w - client_w > 0 ? outer_w + (want_w - client_w) : outer_w;
    *new_h = outer_h + (want_h - client_h);
    return 1;
}

int menu_bar_width_of(const int *text_widths, int count, int owner_drawn)
{
    int w = 40;
    for (int i = 0; i < count; i++) w += text_widths[i] + 44 - (owner_drawn ? 0 : 4);
    return w;
}
