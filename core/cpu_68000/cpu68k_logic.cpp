// 68000 AND OR EOR NOT, immediates to CCR and SR, bit operations.
#include "cpu68k_internal.h"

void cpu68k_install_logic(void) {}
