// Mega Drive cartridge globals.
#include "md_cart.h"

uint8_t md_cart_special;
