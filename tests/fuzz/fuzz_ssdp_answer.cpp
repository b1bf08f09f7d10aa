// Fuzzes the reading of an SSDP answer: its location, the split of the location into
// host, port and path, and the check that it names its sender. The answer sits in a
// terminated buffer of its own size, as the search receives it (at most 1,399 bytes).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_corpus.h"
#include "netplay/upnp.h"

int log_printf(const char *, ...) { return 0; }

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    std::string a = "HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\nLOCATION: http://192.168.1.1:5000/rootDesc.xml\r\n\r\n";
    std::string b = "HTTP/1.1 200 OK\r\nLocation:   http://192.168.1.1/d\r\n";
    fuzz_seed_corpus(*argc, *argv, {{a.begin(), a.end()}, {b.begin(), b.end()}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > UPNP_SSDP_ANSWER_MAX) size = UPNP_SSDP_ANSWER_MAX;
    std::vector<char> answer(data, data + size);
    answer.push_back(0);
    char location[UPNP_LOCATION_MAX + 1], host[UPNP_HOST_MAX + 1], path[UPNP_LOCATION_MAX + 1];
    if (!upnp_ssdp_location(answer.data(), location, sizeof location)) return 0;
    if (!location[0] || std::strlen(location) > UPNP_LOCATION_MAX || std::strpbrk(location, "\r\n")) std::abort();
    int port = 0;
    if (!upnp_split_location(location, host, sizeof host, &port, path, sizeof path)) return 0;
    if (port < 1 || port > 65535 || path[0] != '/' || !host[0] || std::strlen(host) > UPNP_HOST_MAX) std::abort();
    upnp_location_trusted(host, 0xC0A80101u);
    return 0;
}
