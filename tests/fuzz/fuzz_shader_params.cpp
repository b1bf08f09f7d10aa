// Fuzzes the saved shader parameter text: any text of the settings file is applied without
// reading past its 1023 bytes, and the text built from the values it gave holds whole
// "name=value;" entries only, within its 1023 bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/app_settings.h"
#include "fuzz_corpus.h"
#include "ops/settings_file_ops.h"
#include "shader_host.h"

AppSettings app_settings;
// The settings file's hook group, which the shader host saves through: nothing is written.
SettingsFileOps settings_file_ops = {[] {}, [](const char *) {}};

namespace {

int set_any(void *, int, float) { return 1; }

std::vector<uint8_t> bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_seed_corpus(*argc, *argv,
                     {bytes("gamma=2.2;scanlines=0.5;"), bytes("=1;;x;gamma=nan;mask=-inf;curvature=1e39;"),
                      bytes(std::string(60, 'a') + "=0.000001;" + std::string(1000, 'b'))});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Exactly the bytes, unterminated, so that AddressSanitizer sees any read past them.
    size_t n = size < SHADER_PARAMS_TEXT - 1 ? size : SHADER_PARAMS_TEXT - 1;
    char *text = (char *)std::malloc(n ? n : 1);
    if (n) std::memcpy(text, data, n);
    static const char *const names[] = {"", "gamma", "scanlines", "mask", "curvature", "a", "b"};
    ShaderParameter params[SHADER_PARAMS_MAX] = {};
    for (int i = 0; i < SHADER_PARAMS_MAX; i++) {
        std::snprintf(params[i].name, sizeof params[i].name, "%s%s", names[i % 7], i < 7 ? "" : "x");
        params[i].value = params[i].initial = 0.5f;
    }
    shader_params_text_apply(text, n, params, SHADER_PARAMS_MAX, set_any, nullptr);
    std::free(text);
    char built[SHADER_PARAMS_TEXT];
    shader_params_text_build(params, SHADER_PARAMS_MAX, built, sizeof built);
    size_t length = std::strlen(built);
    if (length >= SHADER_PARAMS_TEXT || (length && built[length - 1] != ';')) std::abort();
    for (const char *p = built; *p;) {
        const char *end = std::strchr(p, ';');
        const char *eq = (const char *)std::memchr(p, '=', (size_t)(end - p));
        if (!eq) std::abort();
        p = end + 1;
    }
    return 0;
}
