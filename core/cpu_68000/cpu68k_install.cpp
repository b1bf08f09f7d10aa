// The handler families of one build of the 68000 core, installed into the dispatch
// table being filled.
#include "cpu68k_internal.h"

namespace CPU68K_BUILD {

void cpu68k_install_handlers(void) {
    cpu68k_install_control();
    cpu68k_install_move();
    cpu68k_install_arith();
    cpu68k_install_muldiv();
    cpu68k_install_logic();
    cpu68k_install_shift();
    cpu68k_install_bcd();
}

}  // namespace CPU68K_BUILD
