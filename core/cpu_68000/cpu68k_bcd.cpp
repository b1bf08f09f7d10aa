// 68000 ABCD SBCD NBCD.
#include "cpu68k_internal.h"

void cpu68k_install_bcd(void) {}
