// Fuzzes the controls profile reader: any text is read without reading past a line or
// writing past a field, and the text composed from what was read reads back to itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "controls_profile.h"
#include "fuzz_corpus.h"

namespace {

void read_from(const uint8_t *data, size_t size, ControlsProfile *p)
{
    static char empty;
    FILE *f = size ? fmemopen((void *)data, size, "r") : fmemopen(&empty, 1, "r");
    if (!f) return;
    controls_profile_read(f, p, nullptr);
    std::fclose(f);
}

std::vector<uint8_t> bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    ControlsProfile p = {};
    static char text[PROFILE_TEXT_MAX];
    controls_profile_compose(&p, text);
    fuzz_seed_corpus(*argc, *argv,
                     {bytes(text), bytes("turbo_rate=3\r\np0.key=65,x,67\np1.button2=-1,18446744073709551615\n"),
                      bytes("p0.deadzone=150\np9.turbo=1\ncombos=A+B=0x70\n#x\n")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ControlsProfile p = {};
    read_from(data, size, &p);
    static char first[PROFILE_TEXT_MAX], second[PROFILE_TEXT_MAX];
    int n = controls_profile_compose(&p, first);
    if (n <= 0 || n >= PROFILE_TEXT_MAX || (size_t)n != std::strlen(first)) std::abort();
    ControlsProfile q = {};
    read_from((const uint8_t *)first, (size_t)n, &q);
    controls_profile_compose(&q, second);
    if (std::strcmp(first, second)) std::abort();
    return 0;
}
