// 68000 shifts and rotates.
#include "cpu68k_internal.h"

void cpu68k_install_shift(void) {}
