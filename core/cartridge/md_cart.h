// Mega Drive cartridge: the add-on bits other cartridge chips set.
#pragma once

#include <cstdint>

enum : uint8_t {
    CART_SPECIAL_JCART = 0x04,
    CART_SPECIAL_LOCK_ON = 0x08,
    CART_SPECIAL_MEGASD = 0x10,
    CART_SPECIAL_MP3 = 0x20,
};

extern uint8_t md_cart_special;
