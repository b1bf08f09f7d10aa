// What the Shader Preset Browser and the Shader Parameters window decide without Windows:
// the preset scan of the Shaders folder, the filter words, the rows' texts and the
// slider's arithmetic.
#pragma once

#include <cstddef>

#include "shader_host.h"

constexpr int SHADER_PRESETS_MAX = 6000;
constexpr int SHADER_SCAN_DEPTH = 9;  // the Shaders folder is depth 0
constexpr int SHADER_FILTER_WORDS = 8;
constexpr int SHADER_FILTER_TEXT = 128;

struct ShaderPresetEntry {
    char name[260];  // below the Shaders folder, '\' between folders, without ".slangp"
    char path[512];
};

// One entry of a folder listing.
struct ShaderFolderItem {
    char name[260];
    int is_folder, is_link;  // a folder; a reparse point (link or junction)
};
// Lists pattern ("<folder>\*"): visit(context, item) for every entry; 0 when it cannot.
typedef int (*ShaderFolderLister)(const char *pattern, void (*visit)(void *context, const ShaderFolderItem &item),
                                  void *context);

// Every preset under root, at most max, sorted by name ignoring case; the count.
int shader_preset_scan(const char *root, ShaderPresetEntry *entries, int max, ShaderFolderLister list);

// The filter: the text (127 bytes read) lower-cased and split at spaces into at most 8 words.
struct ShaderFilter {
    int count;
    char words[SHADER_FILTER_WORDS][SHADER_FILTER_TEXT];
};
void shader_filter_parse(const char *text, ShaderFilter *out);
// Every word is in the text (read up to max bytes, lower-cased).
int shader_filter_matches(const ShaderFilter &f, const char *text, size_t max);

// A browser row: the name, with "      (in use)" when the path is the one in use.
void shader_preset_row_text(const ShaderPresetEntry &e, const char *in_use, char *out, size_t size);
// The in-use line's name: below the Shaders folder, without ".slangp"; "None" for none.
void shader_preset_in_use_name(const char *in_use, const char *shaders_folder, char *out, size_t size);
// The file name without folder and extension, for the status message.
void shader_preset_short_name(const char *path, char *out, size_t size);

// A parameter row: the description when it holds a letter, digit or non-ASCII byte, else "[name]".
void shader_param_row_text(const ShaderParameter &p, char *out, size_t size);
int shader_param_matches(const ShaderParameter &p, const ShaderFilter &f);

// The slider of a parameter: positions 0 to max, the page and line sizes, where the value sits.
struct ShaderSlider {
    int stepped;  // positions are steps of the parameter; else 1000 positions over the range
    int max, page, line, position;
};
ShaderSlider shader_slider_for(const ShaderParameter &p, float value);
// The value at position k, rounded to 4 decimals.
float shader_slider_value(const ShaderParameter &p, int k);
double shader_round_4(double v);  // half away from zero
