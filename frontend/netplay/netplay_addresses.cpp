// This PC's addresses for the Netplay window: the IPv4 addresses of its host name, loopback
// left out, kept for 30 s.
#include <cstdio>
#include <cstring>

#include "netplay_session.h"

namespace {

char address_text[128];
uint32_t built_at;  // 0: never built

}  // namespace

void netplay_format_addresses(const uint32_t *addresses, int count, char *out, size_t size)
{
    if (!size) return;
    out[0] = 0;
    size_t length = 0;
    for (int i = 0; i < count; i++) {
        uint32_t a = addresses[i];
        if (a >> 24 == 127) continue;
        char dotted[16];
        std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", a >> 24, a >> 16 & 255, a >> 8 & 255, a & 255);
        size_t separator = length ? 2 : 0;
        // The text with its separator stays within 107 characters before the address.
        if (length + separator > 107 || length + separator + std::strlen(dotted) + 1 > size) continue;
        std::snprintf(out + length, size - length, "%s%s", separator ? ", " : "", dotted);
        length = std::strlen(out);
    }
}

const char *netplay_local_addresses(void)
{
    NetplaySession &s = np();
    if (!s.sockets_started) {
        if (!net_startup()) return address_text;
        s.sockets_started = 1;
    }
    uint32_t now = netplay_clock();
    if (built_at && now - built_at <= 30000) return address_text;
    address_text[0] = 0;
    uint32_t addresses[16];
    int n = net_host_addresses(addresses, 16);
    if (n > 0) netplay_format_addresses(addresses, n, address_text, sizeof address_text);
    built_at = now ? now : 1;
    return address_text;
}

void netplay_forget_local_addresses(void)
{
    built_at = 0;
    address_text[0] = 0;
}
