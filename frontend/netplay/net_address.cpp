/*
 * Converts IPv4 addresses between dotted text and a host-order number with the first part in the
 * top byte, and tests that number against address ranges.
 */
#include "net_address.h"

#include <cstdio>

bool net_parse_ipv4(const char *text, uint32_t *out)
{
    uint32_t value = 0;
    const char *p = text;
    for (int part = 0; part < 4; part++) {
        if (part > 0) {
            if (*p != '.') return false;
            p++;
        }
        int digits = 0, number = 0;
        // Reads up to four digits so that the check below can refuse a fourth, as in "0001", while
        // number stays far from overflowing.
        while (*p >= '0' && *p <= '9' && digits < 4) {
            number = number * 10 + (*p - '0');
            p++;
            digits++;
        }
        if (digits == 0 || digits > 3 || number > 255) return false;
        value = value << 8 | (uint32_t)number;
    }
    if (*p) return false;
    *out = value;
    return true;
}

void net_address_text(uint32_t a, char *out)
{
    std::snprintf(out, 16, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
}

bool net_address_is_local(uint32_t a)
{
    uint32_t first = a >> 24, second = (a >> 16) & 255;
    return first == 10 || first == 127 || (first == 172 && second >= 16 && second <= 31) ||
           (first == 192 && second == 168) || (first == 169 && second == 254);
}

bool net_address_not_public(uint32_t a)
{
    uint32_t first = a >> 24, second = (a >> 16) & 255;
    // 100.64/10 fixes the top two bits of the second byte, hence 64 to 127.
    return first == 0 || net_address_is_local(a) || (first == 100 && second >= 64 && second <= 127);
}
