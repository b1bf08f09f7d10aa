// The shader windows' decisions: scanning the Shaders folder, filtering, row texts and the
// slider of a parameter.
#include "shader_presets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/text_nocase.h"

namespace {

// Walks a folder tree for preset files and does the text and number work for two list windows. The
// scan alternates between scan_folder, which asks the caller's lister for one folder, and
// visit_item, which stores a preset or goes down into a subfolder; all levels share one Scan, so
// the count and the limit hold for the whole tree. Filter text is parsed into lower-cased words,
// which the matchers look for in lower-cased row texts. The slider functions convert between a
// value and a position, and both directions choose their scale through steps_of.
struct Scan {
    ShaderPresetEntry *entries;
    int max, count;
    ShaderFolderLister list;
};

struct Level {
    Scan *scan;
    const char *folder, *prefix;
    int depth;
};

void scan_folder(Scan &s, const char *folder, const char *prefix, int depth);

void visit_item(void *context, const ShaderFolderItem &item)
{
    Level &l = *(Level *)context;
    Scan &s = *l.scan;
    if (s.count >= s.max || !std::strcmp(item.name, ".") || !std::strcmp(item.name, "..")) return;
    char full[512], relative[260];
    int n = std::snprintf(full, sizeof full, "%s\\%s", l.folder, item.name);
    // A path that would be cut off is skipped, since a shortened one would name another file.
    if (n < 0 || n > 511) return;
    n = std::snprintf(relative, sizeof relative, "%s%s%s", l.prefix, l.prefix[0] ? "\\" : "", item.name);
    if (n < 0 || n > 259) return;
    if (!item.is_folder) {
        // A file called just ".slangp" has length 7 and is skipped, as its name would be empty.
        if (std::strlen(item.name) <= 7 || !ends_with_nocase(item.name, ".slangp")) return;
        ShaderPresetEntry &e = s.entries[s.count++];
        std::snprintf(e.path, sizeof e.path, "%s", full);
        // n is the length of relative: "crt\geom.slangp" has 15 characters, so the first 8,
        // "crt\geom", are kept.
        std::snprintf(e.name, sizeof e.name, "%.*s", n - 7, relative);
    } else if (!item.is_link) {
        // Linked folders are not entered, because a junction to a parent folder would list the
        // same presets again.
        scan_folder(s, full, relative, l.depth + 1);
    }
}

void scan_folder(Scan &s, const char *folder, const char *prefix, int depth)
{
    // The root is depth 0, so folders at depth 8 are still listed and those at depth 9 are not.
    if (depth >= SHADER_SCAN_DEPTH || s.count >= s.max) return;
    char pattern[520];
    std::snprintf(pattern, sizeof pattern, "%s\\*", folder);
    Level l = {&s, folder, prefix, depth};
    s.list(pattern, visit_item, &l);
}

int compare_nocase(const char *a, const char *b)
{
    for (;; a++, b++) {
        unsigned char x = (unsigned char)nocase_fold(*a), y = (unsigned char)nocase_fold(*b);
        // Stops at the first difference or at the shared end; a name that is the start of another
        // sorts before it.
        if (x != y || !x) return x - y;
    }
}

// Lower-cased copy of at most max bytes.
void lower_copy(const char *text, size_t max, char *out, size_t size)
{
    size_t i = 0;
    for (; text && i < max && i + 1 < size && text[i]; i++) out[i] = nocase_fold(text[i]);
    out[i] = 0;
}

}  // namespace

int shader_preset_scan(const char *root, ShaderPresetEntry *entries, int max, ShaderFolderLister list)
{
    if (!root || !entries || max <= 0 || !list) return 0;
    Scan s = {entries, max, 0, list};
    scan_folder(s, root, "", 0);
    std::sort(entries, entries + s.count, [](const ShaderPresetEntry &a, const ShaderPresetEntry &b) {
        return compare_nocase(a.name, b.name) < 0;
    });
    return s.count;
}

void shader_filter_parse(const char *text, ShaderFilter *out)
{
    *out = ShaderFilter{};
    char lower[SHADER_FILTER_TEXT];
    lower_copy(text, SHADER_FILTER_TEXT - 1, lower, sizeof lower);
    for (char *p = lower; *p && out->count < SHADER_FILTER_WORDS;) {
        while (*p == ' ') p++;
        size_t n = 0;
        while (p[n] && p[n] != ' ') n++;
        if (!n) break;
        std::memcpy(out->words[out->count], p, n);
        out->words[out->count++][n] = 0;
        p += n;
    }
}

int shader_filter_matches(const ShaderFilter &f, const char *text, size_t max)
{
    char lower[512];
    lower_copy(text, max, lower, sizeof lower);
    // With no words the loop does not run, so an empty filter matches every text.
    for (int i = 0; i < f.count; i++)
        if (!std::strstr(lower, f.words[i])) return 0;
    return 1;
}

void shader_preset_row_text(const ShaderPresetEntry &e, const char *in_use, char *out, size_t size)
{
    int used = in_use && in_use[0] && same_nocase(e.path, in_use);
    std::snprintf(out, size, "%s%s", e.name, used ? "      (in use)" : "");
}

void shader_preset_in_use_name(const char *in_use, const char *shaders_folder, char *out, size_t size)
{
    if (!in_use || !in_use[0]) {
        std::snprintf(out, size, "None");
        return;
    }
    const char *name = in_use;
    size_t folder = shaders_folder ? std::strlen(shaders_folder) : 0;
    // The backslash after the folder is required, so a sibling such as "Shaders2" is not taken for
    // "Shaders". A preset elsewhere keeps its full path.
    if (folder && same_nocase_n(in_use, shaders_folder, folder) && in_use[folder] == '\\') name += folder + 1;
    size_t n = std::strlen(name);
    if (ends_with_nocase(name, ".slangp")) n -= 7;
    std::snprintf(out, size, "%.*s", (int)n, name);
}

void shader_preset_short_name(const char *path, char *out, size_t size)
{
    const char *name = path ? path : "";
    for (const char *p = name; *p; p++)
        if (*p == '\\' || *p == '/') name = p + 1;
    // Searched after the last separator only, so dots in folder names do not count; "a.b.slangp"
    // gives "a.b".
    const char *dot = std::strrchr(name, '.');
    size_t n = dot ? (size_t)(dot - name) : std::strlen(name);
    std::snprintf(out, size, "%.*s", (int)n, name);
}

void shader_param_row_text(const ShaderParameter &p, char *out, size_t size)
{
    for (const unsigned char *c = (const unsigned char *)p.description; *c; c++)
        if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c >= 0x80) {
            std::snprintf(out, size, "%s", p.description);
            return;
        }
    std::snprintf(out, size, "[%s]", p.name);
}

int shader_param_matches(const ShaderParameter &p, const ShaderFilter &f)
{
    char row[200], text[200], name[80];
    shader_param_row_text(p, row, sizeof row);
    lower_copy(row, 199, text, sizeof text);
    lower_copy(p.name, 79, name, sizeof name);
    // Each word may be in either text, so one word can match the description and the next the
    // name.
    for (int i = 0; i < f.count; i++)
        if (!std::strstr(text, f.words[i]) && !std::strstr(name, f.words[i])) return 0;
    return 1;
}

namespace {

// The position of v + 0.5 truncated, kept inside the slider (a NaN sits at 0).
int slider_position(double v, int max)
{
    v += 0.5;
    if (!(v >= 0)) return 0;
    // Limited before the cast, because converting a double too large for int is undefined.
    if (v >= max) return max;
    return (int)v;
}

// n steps over the range, or 0 when the parameter is not stepped.
int steps_of(const ShaderParameter &p)
{
    if (!(p.step > 0) || !(p.minimum < p.maximum)) return 0;
    // The 0.5 rounds to the nearest count: 0 to 1 by 0.05 gives 20.5, so 20 steps, even when the
    // float step is slightly off. Over 1000 steps counts as not stepped.
    double n = ((double)p.maximum - p.minimum) / p.step + 0.5;
    return n >= 1 && n < 1001 ? (int)n : 0;
}

}  // namespace

ShaderSlider shader_slider_for(const ShaderParameter &p, float value)
{
    ShaderSlider s = {};
    s.line = 1;
    int n = steps_of(p);
    if (n) {
        s.stepped = 1;
        s.max = n;
        s.page = n < 11 ? 1 : n / 10;
        // With 0 to 1 by 0.05, the value 0.25 sits at position 5 of 20, and a page is 2 steps.
        s.position = slider_position(((double)value - p.minimum) / p.step, n);
    } else {
        s.max = 1000;
        s.page = 25;
        s.position = p.maximum > p.minimum
                         ? slider_position(((double)value - p.minimum) * 1000 / ((double)p.maximum - p.minimum), 1000)
                         : 0;
    }
    return s;
}

double shader_round_4(double v) { return std::round(v * 10000.0) / 10000.0; }

float shader_slider_value(const ShaderParameter &p, int k)
{
    // The inverse of shader_slider_for: position 5 at step 0.05 gives 0.25. Without steps,
    // position 250 over 0 to 2 gives 0.5. Rounding then removes the float noise of the step.
    double v = steps_of(p) ? (double)p.minimum + k * (double)p.step
                           : (double)p.minimum + k * ((double)p.maximum - p.minimum) / 1000;
    return (float)shader_round_4(v);
}
