// Fuzzes the reading of a router's SOAP answer: its HTTP status, its UPnP error code, the
// external address and the mapping's client, and the status text made from that
// address. The answer sits in a terminated buffer of its own size (at most 2,047 bytes,
// as the worker keeps it).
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
    std::string a = "HTTP/1.1 200 OK\r\n\r\n<s:Envelope><s:Body><u:GetExternalIPAddressResponse><NewExternalIPAddress>"
                    "100.64.0.1</NewExternalIPAddress></u:GetExternalIPAddressResponse></s:Body></s:Envelope>";
    std::string b = "HTTP/1.1 500 Internal Server Error\r\n\r\n<detail><errorCode>725</errorCode></detail>";
    fuzz_seed_corpus(*argc, *argv, {{a.begin(), a.end()}, {b.begin(), b.end()}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > UPNP_SOAP_ANSWER_MAX) size = UPNP_SOAP_ANSWER_MAX;
    std::vector<char> answer(data, data + size);
    answer.push_back(0);
    int status = upnp_http_status(answer.data(), (int)size);
    if (status < 0 || status > 999) std::abort();
    upnp_error_code(answer.data());
    char external[UPNP_ADDRESS_MAX + 1], client[UPNP_ADDRESS_MAX + 1];
    upnp_xml_value(answer.data(), "NewInternalClient", client, sizeof client);
    upnp_xml_value(answer.data(), "NewExternalIPAddress", external, sizeof external);
    if (std::strlen(external) > UPNP_ADDRESS_MAX || std::strlen(client) > UPNP_ADDRESS_MAX) std::abort();
    char text[UPNP_TEXT_MAX + 1];
    upnp_opened_text(text, sizeof text, 55455, external);
    if (std::strncmp(text, "Router port 55455 opened", 24) != 0) std::abort();
    return 0;
}
