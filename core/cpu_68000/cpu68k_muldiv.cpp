// 68000 MULU MULS DIVU DIVS.
#include "cpu68k_internal.h"

void cpu68k_install_muldiv(void) {}
