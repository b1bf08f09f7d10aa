// Stand-in until cartridge insertion lands: the image belongs to whoever inserted it.
#include "cart.h"

void LumoCartUnload(void) {}
