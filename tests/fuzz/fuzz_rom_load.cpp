// Fuzzes the ROM loader and the machine set-up: the input is a game file, its first
// byte picks the file name's extension. An image that loads must also run.
#include <cstddef>
#include <cstdint>

#include "fuzz_machine.h"

// Seeds: the two programs with the extension bytes that pick .bin and .sms.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    std::vector<uint8_t> md = fuzz_md_program(), sms = fuzz_8bit_program();
    md.insert(md.begin(), 0);
    sms.insert(sms.begin(), 6);
    fuzz_seed_corpus(*argc, *argv, {md, sms});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const extensions[] = {".bin", ".md",  ".gen", ".smd", ".mdx",
                                             ".68k", ".sms", ".gg",  ".sg",  ".zip"};
    if (size < 1) return 0;
    const char *ext = extensions[data[0] % (sizeof extensions / sizeof extensions[0])];
    if (fuzz_machine_load(data + 1, size - 1, ext)) fuzz_machine_run(2);
    return 0;
}
