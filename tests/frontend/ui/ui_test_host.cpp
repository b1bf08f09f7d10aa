/*
 * Feeds the translation layer from memory instead of disk. fake_languages fills the folder and
 * locale globals, then points tr_file_ops at three functions that read them, so what a test sets
 * there is what the layer's next call finds. log_printf appends to a shared list, which
 * logged_lines hands over and empties.
 */
#include "ui_test_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/base/text_nocase.h"
#include "frontend/base/translation.h"

namespace {

std::vector<FakeFile> folder;
std::string user_locale_name;
std::vector<std::string> host_lines;

int list(void (*visit)(void *, const char *, int), void *context)
{
    for (const FakeFile &f : folder) visit(context, f.name.c_str(), f.is_folder);
    return 1;
}

char *read(const char *file, size_t limit, size_t *length)
{
    for (const FakeFile &f : folder) {
        if (f.is_folder || !same_nocase(f.name.c_str(), file)) continue;  // as Windows finds files
        size_t n = f.contents.size();
        // A limit of 0 means the whole file; a 10-byte file with limit 4 gives 4 bytes and a
        // length of 4.
        if (limit && n > limit) n = limit;
        // Exactly the bytes and the terminator, so that AddressSanitizer sees any overread.
        char *buffer = (char *)std::malloc(n + 1);
        std::memcpy(buffer, f.contents.data(), n);
        buffer[n] = 0;
        *length = n;
        return buffer;
    }
    return nullptr;
}

int locale(char *out, int size)
{
    std::snprintf(out, (size_t)size, "%s", user_locale_name.c_str());
    // An empty name reports failure, so a test can act as a system without a locale.
    return !user_locale_name.empty();
}

}  // namespace

void fake_languages(const std::vector<FakeFile> &files, const char *locale_name)
{
    folder = files;
    user_locale_name = locale_name;
    tr_file_ops = {list, read, locale};
}

std::vector<std::string> logged_lines(void)
{
    std::vector<std::string> out;
    out.swap(host_lines);
    return out;
}

int log_printf(const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    host_lines.push_back(text);
    return (int)std::strlen(text);
}
