// The two memory maps of the Mega CD: the main CPU's Mega CD area (BIOS, the PRG-RAM
// window, word RAM) and the sub CPU's 1 MB map repeated over its 16 MB (PRG-RAM with write
// protection, word RAM, backup RAM, the PCM chip and the register file).
#pragma once

#include <cstdint>

struct Cpu68kMapEntry;

// Builds both maps: 2M word RAM with the main CPU owning it, PRG-RAM window at quarter 0.
void mcd_maps_init(void);
// Sub bank k (0-15) in all 16 copies.
void mcd_sub_bank_set(uint32_t k, const Cpu68kMapEntry &entry);
// 2M word RAM owned by the main CPU, as after a reset: main banks direct, sub banks 8-11
// abort the sub CPU's instruction, 12-13 read the program counter's word.
void mcd_maps_word_ram_2m_main(void);
// The same with the sub CPU owning it (main banks read the open bus).
void mcd_maps_word_ram_2m_sub(void);
// 1M word RAM: ret 1 gives the main CPU bank 1 and the sub CPU bank 0, ret 0 the reverse.
void mcd_maps_word_ram_1m(int ret);
// Where nothing answers the sub CPU: the word at its program counter.
uint32_t mcd_sub_pc_word(void);
// Copies word RAM between its layouts.
void mcd_word_ram_2m_to_1m(void);
void mcd_word_ram_1m_to_2m(void);
