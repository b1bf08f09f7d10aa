// What Windows is asked for a key's name: the scan code and extended-key flag of a
// virtual key, in the form GetKeyNameText takes.
#pragma once

// Bits 16-23 the scan code, bit 24 the extended-key flag; 0 when the key has none.
// mapped is the scan code Windows maps the key to (0 when it maps none). The keypad's
// digits and point share their scan codes with the navigation keys, which set the
// extended flag; they always take the keypad's own codes.
long key_name_code(int virtual_key, unsigned mapped);
