// Recognition of the Paprium cartridge while its game is loaded.
#include "paprium_entry.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/host.h"
#include "base/machine_globals.h"
#include "cart_machine.h"
#include "md_cart.h"
#include "paprium.h"

// Checks a loaded cartridge for this game and, on a match, fills one shared record with its source
// path, archive and folder; every new check first releases the previous game's data.
PapriumRecognition paprium_recognition;

namespace {

// Survives a release, so a path set before loading still takes precedence over the loader's; null
// or empty restores the loader's.
char given_source[512];

// Null becomes an empty string and longer paths are cut to 511 characters, so dst must hold 512
// bytes.
void copy_path(char *dst, const char *src) { std::snprintf(dst, 512, "%s", src ? src : ""); }

// Only s is lowercased, so tail must be given in lower case.
bool ends_with_nocase(const char *s, const char *tail)
{
    const size_t n = std::strlen(s), m = std::strlen(tail);
    if (n < m) return false;
    for (size_t i = 0; i < m; ++i)
        if (std::tolower(static_cast<unsigned char>(s[n - m + i])) != tail[i]) return false;
    return true;
}

}  // namespace

void paprium_set_source_path(const char *path) { copy_path(given_source, path); }

void paprium_release(void)
{
    paprium_free_tracks();
    host_archive_release();
    paprium_recognition.recognized = 0;
    paprium_recognition.archive_path[0] = 0;
    paprium_recognition.folder[0] = 0;
}

void paprium_recognize(int load_result, const char *path)
{
    paprium_release();
    if (load_result != 1 || !model_is_md_family(console_model) || cart_rom_size() <= 0xFFFFF ||
        !std::strstr(rom_header_info.product_code, "T-574120-00"))
        return;
    PapriumRecognition &p = paprium_recognition;
    p.recognized = 1;
    log_printf("Paprium: recognized (%u KB of ROM)", unsigned(cart_rom_size() / 1024));
    copy_path(p.source_path, given_source[0] ? given_source : path);
    if (ends_with_nocase(p.source_path, ".zip") || ends_with_nocase(p.source_path, ".7z"))
        copy_path(p.archive_path, p.source_path);
    const char *cut = std::strrchr(p.source_path, '\\');
    if (!cut) cut = std::strrchr(p.source_path, '/');
    if (cut) {
        // For roms/p.zip n is 4 and the folder is roms, without the separator; a bare file name
        // keeps the folder emptied by the release.
        const size_t n = size_t(cut - p.source_path);
        std::memcpy(p.folder, p.source_path, n);
        p.folder[n] = 0;
    }
}
