/*
 * Holds the font unit that scales the tool windows' lengths, and the file helpers that report
 * failure to the user through notice_ops. The unit must be set before lengths are computed, or
 * they come out for a 13-pixel font.
 */
#include "debugger_shared.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/whole_files.h"
#include "base/file_layer.h"
#include "ops/notice_ops.h"
#include "ui/theme.h"
#include "base/translation.h"

int debugger_font_unit = 13;

void debugger_set_font_unit(int char_height) { debugger_font_unit = char_height < 9 ? 13 : char_height; }

int debugger_scale(int n) { return theme_scale_round(n, debugger_font_unit, 13); }

void file_filter_build(const char *filter, char out[256])
{
    char list[256];
    size_t n = 0;
    // Stopping at 254 leaves the last two bytes for the double NUL that ends the list.
    for (; filter && filter[n] && n < 254; n++) list[n] = filter[n] == '|' ? '\0' : filter[n];
    list[n] = '\0';
    list[n + 1] = '\0';
    tr_file_filter(list, out, 256);
}

bool debugger_write_file(const char *path, const void *data, size_t length)
{
    if (file_write_atomic(path, data, length)) return true;
    notice_ops.notify("Could not write that file");
    return false;
}

uint8_t *debugger_read_file(const char *path, uint32_t *length)
{
    // Cleared first, so every failure below leaves a length of 0.
    if (length) *length = 0;
    FILE *f = path ? file_open(path, "rb") : nullptr;
    if (!f) {
        notice_ops.notify("Could not open that file");
        return nullptr;
    }
    // Stays -1 when the seek fails, which the size check then rejects like an empty file.
    long size = -1;
    if (file_seek(f, 0, SEEK_END) == 0) size = file_tell(f);
    if (size <= 0 || size > (long)DEBUGGER_FILE_LIMIT) {
        file_close(f);
        notice_ops.notify("That file is empty or too large");
        return nullptr;
    }
    uint8_t *data = (uint8_t *)std::malloc((size_t)size);
    bool ok = data && file_seek(f, 0, SEEK_SET) == 0 && file_read(data, 1, (size_t)size, f) == (size_t)size;
    file_close(f);
    if (!ok) {
        std::free(data);
        notice_ops.notify("Could not read that file");
        return nullptr;
    }
    if (length) *length = (uint32_t)size;
    return data;
}
