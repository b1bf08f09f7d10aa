/*
 * Works out access keys, sizes, hit tests and colours for a tab strip from plain values, without
 * window calls. A key depends on the names before it, so callers must pass the same list in the
 * same order to get matching keys. Hit testing takes widths the caller has measured.
 */
#include "tab_strip.h"

#include <cstring>

const char *const settings_tab_names[6] = {"General", "Video", "Audio", "Input", "Emulation", "OSD"};

namespace {

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }
int scaled(int size, int dpi) { return theme_px(size, dpi); }

}  // namespace

int tab_strip_access_key_of(const char *const *names, int count, int index, int *position)
{
    bool given[128] = {};
    int key = 0, at = 0;
    // Starts at the first tab even for a later index, since each tab's key is barred to the next
    // ones: "Sound" takes s, so "System" gets y.
    for (int t = 0; t <= index && t < count; t++) {
        const char *name = names[t] ? names[t] : "";
        size_t n = std::strlen(name);
        key = 0;
        if (n && name[n - 1] >= '0' && name[n - 1] <= '9' && !given[(int)name[n - 1]]) {
            key = name[n - 1];
            at = (int)n - 1;
        } else {
            for (size_t i = 0; i < n; i++) {
                char c = lower(name[i]);
                // The ASCII test comes first and keeps bytes of UTF-8 letters from indexing
                // outside given.
                if (ascii_alnum(name[i]) && !given[(int)c]) {
                    key = c;
                    at = (int)i;
                    break;
                }
            }
        }
        if (key) given[key] = true;
    }
    if (index < 0 || index >= count || !key) return 0;
    if (position) *position = at;
    return key;
}

int tab_strip_height_px(int large, int dpi) { return scaled(large ? 28 : 24, dpi); }
int tab_strip_padding_px(int large, int dpi) { return scaled(large ? 16 : 14, dpi); }
int tab_strip_left_px(int dpi) { return scaled(2, dpi); }

int tab_strip_hit_index(const int *widths, int count, int left, int height, int x, int y)
{
    if (y >= height) return -1;
    int at = left;
    for (int i = 0; i < count; i++) {
        // Spans are half-open: with left 2 and widths 50 and 60, x 51 is tab 0 and x 52 is tab 1.
        if (x >= at && x < at + widths[i]) return i;
        at += widths[i];
    }
    return -1;
}

SettingsColors settings_colors_of(const ThemeLook &look, ThemeColor btn_face, ThemeColor btn_text)
{
    if (theme_look_is_dark(look)) {
        auto t = [&](ThemeColor c) { return theme_look_tint(look, c); };
        return {t(0x202020), t(0x202020), t(0x2C2C2C), t(0x3A3A3A), t(0xF0F0F0), t(0xAFAFAF), t(0x5F5F5F)};
    }
    return {btn_face, btn_face, 0xE2E2E2, 0xEEEEEE, btn_text, 0x464646, 0xA0A0A0};
}
