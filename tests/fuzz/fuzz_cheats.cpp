// Fuzzes what reads cheat and watch texts from outside: the code decoder with the Code
// Converter, the own list reader, the RetroArch reader, the library files' head scan and
// the .wch watch-list reader. The first byte picks the reader, the second the console; the
// rest is the text. Every printed converter row must decode again, a list never holds more
// than it may, and a watch list written out reads back whole.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "debugger/cheat_codes.h"
#include "debugger/cheat_engine.h"
#include "debugger/cheat_files.h"
#include "debugger/ram_watch.h"
#include "fuzz_corpus.h"
#include "machine.h"
#include "ops/lib32x_ops.h"

namespace {

// The index is the second input byte masked with 7, so the table must keep eight entries; byte 3,
// for instance, gives MODEL_SMS.
const uint8_t kModels[] = {MODEL_MEGA_DRIVE, MODEL_PICO,   MODEL_MEGA_CD, MODEL_SMS,
                           MODEL_GAME_GEAR,  MODEL_SG1000, MODEL_PBC,     MODEL_MARK3};
// Set anew for each input and handed to the library through lib32x_ops.active, so that the
// decoder's argument and the library's own query agree.
int thirty_two_x;
int is_32x(void) { return thirty_two_x; }

std::vector<uint8_t> seed(uint8_t mode, uint8_t console, const std::string &text)
{
    std::vector<uint8_t> v = {mode, console};
    v.insert(v.end(), text.begin(), text.end());
    return v;
}

// Traps unless the entry count is in range and each entry has a code that is not empty and text
// that ends inside its field; memchr looks no further than the field itself.
void check_list(void)
{
    if (cheat_list.count < 0 || cheat_list.count > CHEATS_MAX) __builtin_trap();
    for (int i = 0; i < cheat_list.count; i++) {
        const CheatEntry &e = cheat_list.entries[i];
        if (!memchr(e.code, 0, sizeof e.code) || !memchr(e.description, 0, sizeof e.description) || !e.code[0])
            __builtin_trap();
    }
}

void check_watches(void)
{
    const WatchList &w = ram_watch_list;
    if (w.count < 0 || w.count > WATCH_MAX) __builtin_trap();
    for (int i = 0; i < w.count; i++) {
        const WatchEntry &e = w.entries[i];
        if (!memchr(e.note, 0, sizeof e.note)) __builtin_trap();
        // Each entry is compared with those before it: address, size and display together must be
        // unique, while separators may repeat.
        for (int j = 0; j < i; j++)
            if (!watch_is_separator(e) && w.entries[j].address == e.address && w.entries[j].size == e.size &&
                w.entries[j].display == e.display)
                __builtin_trap();
    }
}

// Reads the text, writes the list out and reads that back; an entry dropped or merged on the way
// shows as a different count.
void read_watches(const uint8_t *text, size_t length)
{
    watch_parse_wch((const char *)text, length, true);
    check_watches();
    int count = ram_watch_list.count;
    size_t written = 0;
    char *again = watch_build_wch(&written);
    if (!again) return;
    watch_parse_wch(again, written, true);
    // The built text belongs to the caller, and the list is checked only after it is freed.
    std::free(again);
    check_watches();
    if (ram_watch_list.count != count) __builtin_trap();
    ram_watch_clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_seed_corpus(
        *argc, *argv,
        {seed(0, 0, "REBA-A6TA"), seed(0, 0, "FF0102:63"), seed(0, 8, "06001234:0012"), seed(0, 3, "3C1-23B-803"),
         seed(0, 3, "00C0-1203"), seed(0, 0, "FF01020063"),
         seed(1, 0, "# Vantrel cheats\r\n# <enabled> <code> <description>\r\n1 REBA-A6TA Nop\r\n0 FF0010:01\r\n"),
         seed(2, 3,
              "cheats = 2\n\ncheat0_desc = \"A\"\ncheat0_code = \"C012:07+00C0-1203\"\n"
              "cheat0_enable = true\n\ncheat1_code = FF0010:01\ncheat1_enable = false\n"),
         seed(3, 0, "# line\n# name\n# crc32 = 1234abcd\n1 FF0010:01\n"),
         seed(4, 0, "0\r\n2\r\n00000\t00FF0000\tw\th\t0\tlives\r\n\r\n00001\t0\tS\tS\t0\t---\r\n"),
         seed(4, 8, "2\n1\n0\t6001234\td\tu\t0\ta\tb\n")});
    lib32x_ops.active = is_32x;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    // Values 4 to 7 all go to the watch reader, so masking leaves no mode without a reader.
    int mode = data[0] & 7;
    uint8_t model = kModels[data[1] & 7];
    // Bit 3 is apart from the model index: byte 8 gives entry 0, the Mega Drive, with the 32X on.
    thirty_two_x = (data[1] & 8) != 0;
    const uint8_t *text = data + 2;
    size_t length = size - 2;
    console_model = model;
    game_running = 1;
    cheats_clear();
    if (mode >= 4) {
        read_watches(data + 2, size - 2);
        return 0;
    }
    if (mode == 0) {
        // The input has no terminator, so up to 64 bytes are copied into a string that has one.
        std::string code((const char *)text, length < 64 ? length : 64);
        char normal[CHEAT_CODE_SIZE];
        cheat_normalize_code(code.c_str(), normal);
        uint32_t a;
        uint16_t v;
        uint8_t k;
        // The result is ignored, since arbitrary text need not decode; only the converter's own
        // rows must.
        cheat_decode_for(normal, model, thirty_two_x, &a, &v, &k);
        CheatConverterRow rows[CHEAT_CONVERTER_ROWS];
        int n = cheat_converter_rows(code.c_str(), model, thirty_two_x, rows);
        for (int i = 0; i < n; i++)
            if (!cheat_decode_for(rows[i].text, model, thirty_two_x, &a, &v, &k)) __builtin_trap();
        return 0;
    }
    // Some C libraries refuse a stream of no bytes, so empty text ends here. Read mode keeps the
    // input unwritten despite the cast.
    FILE *f = length ? fmemopen((void *)text, length, "rb") : nullptr;
    if (!f) return 0;
    if (mode == 1) {
        // The flag is up only during the read; the list is checked once the rebuild has run.
        cheat_list.batch = 1;
        cheats_read_own_list(f);
        cheat_list.batch = 0;
        cheats_rebuild();
        check_list();
    } else if (mode == 2) {
        cheats_read_retroarch_file(f);
        check_list();
    } else {
        cheats_header_matches(f, "1234ABCD");
    }
    std::fclose(f);
    // The list is global, so it is emptied before the next input.
    cheats_clear();
    return 0;
}
