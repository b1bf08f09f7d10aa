// Fuzzes the settings reader: any bytes as the settings file (UTF-8 with or without its
// mark, UTF-16 in either order, CR-only or mixed line ends, cut short) are decoded,
// parsed and read into the program's settings and history without reading past them; a
// problem the reader reports is one terminated line.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/settings/settings_file.h"
#include "frontend/settings/settings_ini.h"
#include "fuzz_corpus.h"

namespace {

std::vector<uint8_t> bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> utf16le(const std::string &s)
{
    std::vector<uint8_t> v = {0xFF, 0xFE};
    for (char c : s) v.insert(v.end(), {(uint8_t)c, 0});
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const std::string text =
        "[general]\r\nlanguage=pt_BR\r\nvolume=80\r\n[video]\r\nscale=3\r\nfilter=xbrz 4x\r\n"
        "[folders]\r\ncount=2\r\ndir0=C:\\Games\r\ndir1=D:\\Roms\r\n[history]\r\ncount=1\r\ngame0=1700000000|C:\\a.md\r\n"
        "[favorites]\r\ncount=3\r\ngame0=C:\\a.md\r\n";
    std::string cr = text;
    for (size_t i = 0; (i = cr.find("\r\n", i)) != std::string::npos;) cr.erase(i + 1, 1);
    fuzz_seed_corpus(*argc, *argv,
                     {bytes(text), utf16le(text), bytes("\xEF\xBB\xBF" + cr), bytes("[general]\nvolume=")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string path;
    if (path.empty()) {
        path = fuzz_scratch_folder() + "vantrel.ini";
        settings_set_ini_path(path.c_str());
    }
    fuzz_scratch_file("vantrel.ini", data, size);

    // The decoder on an exact-size copy, so a read past the text is caught; the loads below
    // parse what it gives and look the keys up.
    char *exact = new char[size ? size : 1];
    if (size) std::memcpy(exact, data, size);
    ini_text_decode(exact, size);
    delete[] exact;

    settings_load();
    settings_load_history();
    const char *problem = settings_load_problem();
    if (!problem || !std::memchr(problem, 0, 4096)) __builtin_trap();
    settings_load_problem_forget();
    std::remove((path + ".bak").c_str());
    return 0;
}
