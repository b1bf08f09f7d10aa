// Fuzzes the discovery datagrams: any datagram of up to 128 bytes is checked as a query
// and read as an answer from a buffer of its own size, so that a read past it is caught;
// an answer read gives terminated fields of the sizes the dialog lists, and building an
// answer from its names gives 89 bytes read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_corpus.h"
#include "netplay/discovery.h"

int log_printf(const char *, ...) { return 0; }

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    std::vector<uint8_t> query(6), answer(89);
    discovery_build_query(query.data());
    discovery_build_answer(answer.data(), 55455, true, "PC", "Game \xC3\xA9");
    fuzz_seed_corpus(*argc, *argv, {query, answer});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > DISCOVERY_DATAGRAM_MAX) size = DISCOVERY_DATAGRAM_MAX;
    std::vector<uint8_t> datagram(data, data + size);
    discovery_is_query(datagram.data(), (int)size);
    NetplayFoundHost host;
    if (!discovery_read_answer(datagram.data(), (int)size, 0xC0A80102u, &host)) return 0;
    if (std::strlen(host.computer) > 31 || std::strlen(host.game) > 47 || std::strcmp(host.address, "192.168.1.2"))
        std::abort();
    uint8_t again[DISCOVERY_ANSWER_BYTES];
    discovery_build_answer(again, host.port, host.code_required != 0, host.computer, host.game);
    NetplayFoundHost back;
    if (!discovery_read_answer(again, sizeof again, 0xC0A80102u, &back) || back.port != host.port ||
        std::strcmp(back.computer, host.computer) != 0 || std::strncmp(back.game, host.game, std::strlen(back.game)))
        std::abort();
    return 0;
}
