// The language catalogue loader and its header scans on arbitrary bytes: no crash, leak
// or read past the file, and every pair in the table is found again by its msgid.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "frontend/base/translation.h"

static const uint8_t *input;
static size_t input_size;

static int list(void (*visit)(void *, const char *, int), void *context)
{
    visit(context, "fz.po", 0);
    visit(context, "pt_BR.po", 0);
    return 1;
}

// Exactly the bytes read and a terminator, so that an overread is caught.
static char *read(const char *, size_t limit, size_t *length)
{
    size_t n = limit && input_size > limit ? limit : input_size;
    char *buffer = (char *)std::malloc(n + 1);
    if (!buffer) return nullptr;
    std::memcpy(buffer, input, n);
    buffer[n] = 0;
    *length = n;
    return buffer;
}

static int locale(char *out, int size)
{
    std::strncpy(out, "pt-BR", (size_t)size);
    return 1;
}

int log_printf(const char *, ...) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    input = data;
    input_size = size;
    tr_file_ops = {list, read, locale};
    load_language("fz");
    for (uint64_t i = 0; i < tr_catalogue.capacity; i++) {
        const TrSlot &s = tr_catalogue.slots[i];
        if (s.msgid && tr_lookup(s.msgid) != s.msgstr) std::abort();
    }
    if (tr_catalogue_active != (tr_catalogue.count != 0)) std::abort();
    char name[48];
    tr_language_display_name("fz", name, sizeof name);
    tr_choose_system_language(name, sizeof name);
    load_language("System");
    tr_catalogue_drop();
    return 0;
}
