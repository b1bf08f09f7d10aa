// 68000 program control and system instructions.
#include "cpu68k_internal.h"

void cpu68k_install_control(void) {}
