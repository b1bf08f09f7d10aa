#include "key_names.h"

namespace {

// Set 1 scan codes of the keypad's 0-9 (virtual keys 0x60-0x69) and its point (0x6E).
const unsigned char keypad_digits[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
constexpr unsigned char keypad_point = 0x53;

// Keys a PC keyboard sends behind an E0 prefix: the navigation block beside the keypad,
// the Windows and menu keys, the keypad's divide, Num Lock and the right Ctrl and Alt.
bool extended_key(int vk)
{
    return (vk >= 0x21 && vk <= 0x2E) || (vk >= 0x5B && vk <= 0x5D) || vk == 0x6F || vk == 0x90 || vk == 0xA3 ||
           vk == 0xA5;
}

}  // namespace

long key_name_code(int virtual_key, unsigned mapped)
{
    const int vk = virtual_key & 0xFF;
    unsigned scan = mapped & 0xFF;
    if (vk >= 0x60 && vk <= 0x69) return (long)keypad_digits[vk - 0x60] << 16;
    if (vk == 0x6E) return (long)keypad_point << 16;
    if (!scan) return 0;
    return (long)scan << 16 | (extended_key(vk) ? 1L << 24 : 0);
}
