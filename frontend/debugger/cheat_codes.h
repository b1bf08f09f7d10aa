// Cheat code texts: normalising, decoding into (address, value, compare) for the running
// console, the hint of accepted forms and the Code Converter's other notations.
#pragma once

#include <cstdint>

enum : int {
    CHEAT_CODE_SIZE = 24,  // a normalised code and its terminator
    CHEAT_CONVERTER_ROWS = 3,
};

// Copies text into out without blanks and tabs, a-z raised; at most 23 kept characters,
// always terminated. An empty result means no code.
void cheat_normalize_code(const char *text, char out[CHEAT_CODE_SIZE]);

// Decodes a normalised code for a console kind (console_model) with or without a 32X game.
// 0 when the code is not valid there, else the length of the form read (7, 9, 11 or 13).
int cheat_decode_for(const char *code, uint8_t model, int is_32x, uint32_t *address, uint16_t *value, uint8_t *compare);
// The same for the running game.
int cheat_decode(const char *code, uint32_t *address, uint16_t *value, uint8_t *compare);

// The hint of accepted forms (at most 127 characters): with no game loaded, or for the
// console family.
void cheat_accepted_forms_text_for(int game_loaded, uint8_t model, int is_32x, char *out, int size);
void cheat_accepted_forms_text(char *out, int size);

// One printed notation of a valid code.
struct CheatConverterRow {
    const char *label;
    char text[CHEAT_CODE_SIZE];
};
// The rows the Code Converter prints for a code text (normalised, and on the Mega Drive
// family a 10-character aaaaaadddd read as aaaaaa:dddd); the number of rows, 0 when the
// code is not valid.
int cheat_converter_rows(const char *text, uint8_t model, int is_32x, CheatConverterRow rows[CHEAT_CONVERTER_ROWS]);
