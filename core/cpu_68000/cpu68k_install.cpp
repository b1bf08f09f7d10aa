// The handlers of one build of the 68000 core, installed into the dispatch
// table being filled.
#include "cpu68k_internal.h"

namespace CPU68K_BUILD {

void cpu68k_install_handlers(void)
{
    for (uint32_t op = 0; op < 65536; op++) cpu68k_set_op(op, cpu68k_op_illegal, 0);
    cpu68k_install_control();
    cpu68k_install_move();
    cpu68k_install_arith();
    cpu68k_install_muldiv();
    cpu68k_install_logic();
    cpu68k_install_shift();
    cpu68k_install_bcd();
}

}  // namespace CPU68K_BUILD
