// Fuzzes the scan of a router's device description for its WAN connection service and
// control URL. The description sits in a terminated buffer of its own size (at most the
// 64 KB the worker reads); a control URL found is a path without spaces or control bytes.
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
    std::string a = "<root><service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
                    "<controlURL>/ctl/IPConn</controlURL></service></root>";
    std::string b = "urn:schemas-upnp-org:service:WANPPPConnection:1<controlURL>http://10.0.0.1:80/c</controlURL>";
    fuzz_seed_corpus(*argc, *argv, {{a.begin(), a.end()}, {b.begin(), b.end()}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > UPNP_DESCRIPTION_BYTES - 1) size = UPNP_DESCRIPTION_BYTES - 1;
    std::vector<char> text(data, data + size);
    text.push_back(0);
    char service[UPNP_SERVICE_MAX + 1], control[UPNP_CONTROL_MAX + 1];
    if (!upnp_find_control(text.data(), service, sizeof service, control, sizeof control)) return 0;
    if (control[0] != '/' || std::strlen(control) > UPNP_CONTROL_MAX || std::strlen(service) > UPNP_SERVICE_MAX)
        std::abort();
    for (const char *p = control; *p; p++)
        if ((unsigned char)*p <= ' ') std::abort();
    return 0;
}
