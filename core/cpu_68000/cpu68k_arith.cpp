// 68000 ADD SUB CMP NEG NEGX ADDX SUBX TST TAS CHK.
#include "cpu68k_internal.h"

void cpu68k_install_arith(void) {}
