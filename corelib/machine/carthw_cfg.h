// The cartridge database (carthw.cfg): entries of checks on the image followed by commands
// that switch on cartridge hardware or set save RAM and game properties.
#pragma once

#include <cstdint>

// The copy used when no database file opens.
extern const char builtin_carthw_cfg[];

// Applies every entry whose checks pass to the running cartridge (Lumo.rom). The source is
// the file at path, else "lumo/carthw.cfg", else the built-in copy. *fill_sram becomes 1
// when save RAM is to start filled, *hw_set 1 when a hardware command was taken.
void parse_carthw(const char *path, int *fill_sram, int *hw_set);

// 1 when the text at *cursor is key, optional white space and "=": *cursor then moves past
// the "=" and the white space after it. 0 otherwise, the cursor left alone.
int is_expr(const char *key, char **cursor);
// Three numbers (decimal, 0x hexadecimal or 0 octal) separated by "," with optional white
// space before each comma and number; the values read so far are stored; 1 when all three
// were read.
int parse_3_vals(char *text, int *a, int *b, int *c);
// 1 when offset + the text's length passes the image's end; otherwise 0 when the image
// holds the text at offset (the Master System family's images in file order, the others in
// the 68000's byte order), else nonzero.
int rom_strcmp(const void *image, int size, int offset, const char *text);
