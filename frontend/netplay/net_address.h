// IPv4 addresses as netplay reads and shows them: dotted text both ways and the classes
// of addresses that decide whom discovery answers and which router is believed.
#pragma once

#include <cstdint>

// Four decimal numbers of 0-255 joined by dots, nothing else; host order.
bool net_parse_ipv4(const char *text, uint32_t *out);
// Dotted form into at least 16 bytes.
void net_address_text(uint32_t address, char *out);
// 10/8, 172.16/12, 192.168/16 (private), 169.254/16 (link-local) or 127/8 (loopback).
bool net_address_is_local(uint32_t address);
// An address the internet cannot reach: 0/8, 10/8, 127/8, 100.64/10 (shared by the
// provider), 169.254/16, 172.16/12 and 192.168/16.
bool net_address_not_public(uint32_t address);
