// What the debugger's tool windows share: the size unit taken from the UI font, the
// '|'-separated file filters and the whole-file writes and reads behind Save As and Open.
#pragma once

#include <cstddef>
#include <cstdint>

// The UI font's character height (13 when it is below 9); every length of the tool
// windows is given for a font 13 pixels high and scaled by it.
extern int debugger_font_unit;
void debugger_set_font_unit(int char_height);
int debugger_scale(int n);  // n * unit / 13, rounded as MulDiv

enum : uint32_t { DEBUGGER_FILE_LIMIT = 16777216 };

// "Name (*.x)|*.x|All files (*.*)|*.*" as a double-NUL list, names translated; at most
// 254 characters of the text are taken.
void file_filter_build(const char *filter, char out[256]);
// Writes the whole file under a temporary name beside path and moves it over only once
// every byte is written, so a failure leaves the old file; true when written, else
// "Could not write that file".
bool debugger_write_file(const char *path, const void *data, size_t length);
// The whole file in a new heap buffer (the caller frees it) or null after a message:
// "Could not open that file", "That file is empty or too large" (0 or above 16 MB
// bytes), "Could not read that file".
uint8_t *debugger_read_file(const char *path, uint32_t *length);
