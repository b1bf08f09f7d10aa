// 68000 data movement.
#include "cpu68k_internal.h"

void cpu68k_install_move(void) {}
