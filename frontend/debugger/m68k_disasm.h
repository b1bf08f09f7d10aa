// The 68000 disassembler of the CPU Debugger: one instruction as a line of text and its
// length, read through a word reader with no side effect.
#pragma once

#include <cstdint>

enum : int { M68K_DISASM_TEXT = 60 };  // room for the line with its terminator

// Fills text with the line of the instruction at address ("move.l  d0,(a1)+", at most
// 59 characters) and returns its length in bytes, 2 to 10. Every opcode yields a line:
// one that fits no instruction is "dc.w    $XXXX" of length 2.
uint32_t m68k_disassemble(uint32_t address, char text[M68K_DISASM_TEXT]);
