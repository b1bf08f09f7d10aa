// Fuzzes the check of the other side's Info message: the first byte picks how many shared
// settings this side has; the rest is the payload. Any payload passes or gives a reason
// that fits its buffer, and nothing past the payload is read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_corpus.h"
#include "netplay/netplay_session.h"

int log_printf(const char *, ...) { return 0; }

namespace {

int local_count;
const char *const long_name = "A setting with a rather long name, to fill the list of differences";
void settings(NetplaySettingsList *list)
{
    list->count = local_count;
    for (int i = 0; i < local_count; i++) {
        list->names[i] = long_name;
        list->values[i] = i * 7;
    }
}
const NetplayShellHost callbacks = [] {
    NetplayShellHost h = {};
    h.settings_fingerprint = settings;
    return h;
}();

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    netplay_init(&callbacks);
    local_count = 3;
    uint8_t info[200];
    int n = netplay_build_info(info, 2);
    std::vector<uint8_t> good = {3};
    good.insert(good.end(), info, info + n);
    std::vector<uint8_t> differ = good;
    differ[1 + 65] ^= 1;
    fuzz_seed_corpus(*argc, *argv, {good, differ, {0, 1, 2, 3}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    local_count = data[0] % (NETPLAY_SETTINGS_MAX + 1);
    // The payload in a buffer of its own size, so that a read past it is caught.
    std::vector<uint8_t> payload(data + 1, data + size);
    int delay = -1;
    char reason[NETPLAY_REASON_MAX];
    bool ok = netplay_check_info(payload.data(), (uint32_t)payload.size(), &delay, reason);
    if (!ok && (reason[0] == 0 || std::strlen(reason) >= NETPLAY_REASON_MAX)) std::abort();
    return 0;
}
