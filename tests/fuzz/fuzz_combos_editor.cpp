// Fuzzes the combos editor's text reader: any text fills the twelve rows within their
// bounds, and the text written from the rows reads back to the same rows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "combos_editor.h"
#include "fuzz_corpus.h"

namespace {

std::vector<uint8_t> bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_seed_corpus(*argc, *argv,
                     {bytes("Pad:Y = Down:H1000+A;;F = B+P250+C"),
                      bytes("Home = A;f = a+A:Hold+P99999999999\r\nNum7=up"),
                      bytes("E = P100+A+P100+P200+B;Pad:RT = Start:h Mode:H Left:Hx")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text((const char *)data, size);  // a NUL ends the text as it would in the settings
    combos_from_text(text.c_str());
    for (const ComboEditorRow &row : combo_editor.rows) {
        if (row.step_count < 0 || row.step_count > COMBO_EDITOR_STEPS) std::abort();
        if (std::strlen(row.trigger) > (size_t)COMBO_TRIGGER_MAX) std::abort();
        if (row.trigger[0] && !combo_trigger_valid(row.trigger)) std::abort();
    }
    char display[640];
    for (int r = 0; r < COMBO_EDITOR_ROWS; r++) combo_steps_text(r, 1, display, sizeof display);
    char out[COMBO_TEXT_MAX + 1];
    if (combos_to_text(out, sizeof out)) {
        if (std::strlen(out) > (size_t)COMBO_TEXT_MAX) std::abort();
        ComboEditorRow before[COMBO_EDITOR_ROWS];
        std::memcpy(before, combo_editor.rows, sizeof before);
        combos_from_text(out);
        if (std::memcmp(before, combo_editor.rows, sizeof before) != 0) std::abort();
    }
    return 0;
}
