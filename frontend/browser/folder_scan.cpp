/*
 * Walks a game folder and adds an entry to game_list for each file taken to be a game.
 * game_list_scan_folder first collects the image files that the folder's cue sheets name, then
 * hands each directory entry to scan_entry, which calls back into game_list_scan_folder for
 * subfolders. A file unchanged since the previous list takes its console from there and is not
 * opened; otherwise cue, iso, bin and chd files are checked for a disc signature and archives are
 * looked into. Files that cannot be read are mostly listed rather than dropped. The arrays of
 * game_list must be allocated before a scan starts.
 */
#include "folder_scan.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "base/app_settings.h"
#include "chd_reader.h"
#include "console_naming.h"
#include "base/file_layer.h"
#include "game_list.h"
#include "game_naming.h"
#include "base/log.h"
#include "base/notify.h"
#include "base/paths.h"
#include "base/text_nocase.h"
#include "base/utf8_text.h"

namespace {

// The game folder itself is depth 0, so folders at depths 0 to 6 are scanned and a seventh level
// of subfolders is not entered.
constexpr int SCAN_DEPTH_LIMIT = 7;
// At 512 bytes a path this makes a block of 128 KiB, and one such block is held for each folder
// level still open in the recursion.
constexpr int TRACK_LIST_MAX = 256;
constexpr int TRACKS_PER_SHEET = 99;
// 8 MiB. The limit tells a cartridge .bin from a disc's .bin track, which has the same ending but
// is usually far larger.
constexpr uint64_t CARTRIDGE_BESIDE_MAX = 0x800000;
constexpr int CUE_TEXT_MAX = 8191;

// An excluded folder takes its whole tree with it, since path_is_within also accepts the folder
// itself. Blank slots are passed over.
bool excluded(const char *folder)
{
    for (int i = 0; i < app_settings.excluded_folder_count && i < SETTINGS_GAME_FOLDERS; i++)
        if (app_settings.excluded_folders[i][0] && path_is_within(folder, app_settings.excluded_folders[i]))
            return true;
    return false;
}

// Joins "folder\name"; false when the result does not fit a list path.
bool join(char *out, const char *folder, const char *name)
{
    int n = std::snprintf(out, CUE_PATH_SIZE, "%s\\%s", folder, name);
    return n > 0 && n < CUE_PATH_SIZE;
}

// The full paths of images named by the cue sheets of one folder. The block belongs to
// game_list_scan_folder; paths is null and count 0 when it could not be allocated.
struct TrackList {
    char (*paths)[CUE_PATH_SIZE];
    int count;
};

// Runs before any entry of the folder is judged, because the directory search may return a track
// before the sheet that names it.
void track_pre_pass(const char *folder, TrackList *tracks)
{
    char pattern[CUE_PATH_SIZE + 8];
    std::snprintf(pattern, sizeof pattern, "%s\\*.cue", folder);
    BrowserFind f;
    void *search = browser_system.find_first(pattern, &f);
    if (!search) return;
    do {
        char sheet[CUE_PATH_SIZE];
        if (f.is_folder || !join(sheet, folder, f.name)) continue;
        // Each n opens and reads the sheet again from the top. The path is written straight into
        // the next free slot, which is claimed only by the count++ below; an empty result means
        // the sheet has no further FILE, and the slot is reused.
        for (int n = 0; n < TRACKS_PER_SHEET && tracks->count < TRACK_LIST_MAX; n++) {
            int remote;
            cue_track_entry(sheet, n, tracks->paths[tracks->count], &remote);
            if (!tracks->paths[tracks->count][0]) break;
            tracks->count++;
        }
    } while (tracks->count < TRACK_LIST_MAX && browser_system.find_next(search, &f));
    browser_system.find_close(search);
}

// Letter case is ignored because a sheet may spell a name differently from the disk: "Game.BIN" in
// the sheet must still match game.bin.
bool is_listed_track(const TrackList &tracks, const char *path)
{
    for (int i = 0; i < tracks.count; i++)
        if (same_nocase(tracks.paths[i], path)) return true;
    return false;
}

// A cartridge image of the sheet's base name lies beside it.
bool cartridge_beside(const char *folder, const char *name)
{
    const char *dot = std::strrchr(name, '.');
    // The limit of 259 bytes on the base name keeps the longest path within the buffer, for folder
    // can itself take up to 511.
    if (!dot || dot == name || dot - name > 259) return false;
    static const char *const endings[] = {".md", ".gen", ".smd", ".mdx", ".68k", ".bin", ".32x"};
    for (const char *ending : endings) {
        char path[CUE_PATH_SIZE + 300];
        // For "Sonic.cue" this tries folder\Sonic.md, folder\Sonic.gen and so on, until one is a
        // file of at most 8 MiB.
        std::snprintf(path, sizeof path, "%s\\%.*s%s", folder, (int)(dot - name), name, ending);
        uint64_t size = 0;
        if (browser_system.path_kind(path, &size) == 1 && size <= CARTRIDGE_BESIDE_MAX) return true;
    }
    return false;
}

// Sheets beside a cartridge that hold music (looping tracks, audio only) are the
// cartridge's soundtrack, not a disc.
bool soundtrack_sheet(const char *path)
{
    FILE *f = browser_system.open(path, "rb");
    // An unreadable sheet does not count as a soundtrack, so cue_is_listed goes on to its other
    // tests.
    if (!f) return false;
    char text[CUE_TEXT_MAX + 1];
    size_t got = browser_system.read(text, 1, CUE_TEXT_MAX, f);
    browser_system.close(f);
    text[got] = 0;
    // A zero byte inside the text would end the strstr searches early, so zeros become spaces.
    for (size_t i = 0; i < got; i++)
        if (!text[i]) text[i] = ' ';
    if (std::strstr(text, "REM LOOP") || std::strstr(text, "REM NOLOOP")) return true;
    // Upper-casing lets one search find "mode1/2352" as well as "MODE1/2352". A sheet with a TRACK
    // but neither data mode is taken as audio only.
    for (size_t i = 0; i < got; i++)
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = (char)(text[i] - 'a' + 'A');
    return std::strstr(text, "TRACK") && !std::strstr(text, "MODE1") && !std::strstr(text, "MODE2");
}

// The soundtrack test comes first, since such a sheet has to stay out even if its first file would
// pass. After that the sheet's first FILE decides, and a sheet that names none is listed.
bool cue_is_listed(const char *folder, const char *name, const char *path)
{
    if (cartridge_beside(folder, name) && soundtrack_sheet(path)) return false;
    char track[CUE_PATH_SIZE];
    int remote = 0;
    cue_track_entry(path, 0, track, &remote);
    // A network or device name is never opened: the sheet passes as an unreadable one.
    if (!track[0] || remote) return true;
    // Force is 1 because the sheet already says this is a disc: a first track without a signature,
    // such as audio, keeps the sheet out.
    return disc_image_check(track, 1) != 0;
}

// The sheet only has to exist; it is not read, so its FILE lines need not name this .bin.
bool bin_has_sheet(const char *folder, const char *name)
{
    char base[128];
    std::snprintf(base, sizeof base, "%s", name);
    if (char *dot = std::strrchr(base, '.')) *dot = 0;
    // Cutting the name to 127 bytes can split a multi-byte letter, and the stray part has to go
    // before the name is used in a path.
    utf8_trim_partial(base);
    char sheet[CUE_PATH_SIZE + 140];
    std::snprintf(sheet, sizeof sheet, "%s\\%s.cue", folder, base);
    return browser_system.path_kind(sheet, nullptr) != 0;
}

// Writes to the log only for names with a ? or a byte of 0x80 and above. A ? cannot occur in a
// Windows file name, so it points to a letter lost in conversion.
void log_unlisted_archive(const char *name, const char *path)
{
    bool odd = false;
    for (const char *p = name; *p; p++) odd |= *p == '?' || (uint8_t)*p >= 0x80;
    if (!odd) return;
    const uint8_t *b = (const uint8_t *)name;
    // Each byte is read only if those before it are not zero, so a one-letter name is not read
    // past its end.
    uint8_t first[3] = {b[0], b[0] ? b[1] : (uint8_t)0, b[0] && b[1] ? b[2] : (uint8_t)0};
    log_printf("Scan: '%s' (a name with non-ASCII letters or a ?; first bytes %02X %02X %02X) was not listed: the "
               "archive could not be opened or holds no game the program knows",
               name, first[0], first[1], first[2]);
    bool seven = ends_with_nocase(name, ".7z");
    const ArchiveReader &reader = seven ? browser_system.sevenzip : browser_system.zip;
    void *archive = reader.open(path);
    if (!archive) {
        log_printf(seven ? "Scan:   the .7z could not be opened" : "Scan:   the archive could not be opened");
        return;
    }
    int members = reader.count(archive);
    if (seven) log_printf("Scan:   %d entries in the .7z", members);
    for (int i = 0, shown = 0; i < members && shown < 6; i++) {
        char member[512];
        uint64_t bytes;
        // A member whose name cannot be fetched is skipped without using up one of the six lines.
        if (reader.member(archive, i, member, sizeof member, &bytes)) continue;
        if (seven) log_printf("Scan:   '%s' (%u bytes)", member, (unsigned)bytes);
        else log_printf("Scan:   '%s' (%lu bytes)", member, (unsigned long)bytes);
        shown++;
    }
    reader.close(archive);
}

// Writes at entries[count] without a bounds test, so callers must make sure that count is below
// GAME_LIST_MAX. console may point into the previous list; it is copied here.
void add_entry(const char *path, const BrowserFind &f, const char *console, int settled)
{
    GameListEntry &e = game_list.entries[game_list.count];
    // The two entry arrays swap places at each build, so this slot may still hold a game from an
    // earlier list.
    std::memset(&e, 0, sizeof e);
    copy_cut(e.path, sizeof e.path, path);
    copy_cut(e.file_name, sizeof e.file_name, f.name);
    copy_cut(e.console, sizeof e.console, console);
    e.size = f.size;
    e.write_time = f.write_time;
    e.console_settled = (uint8_t)settled;
    e.cover_place = COVER_NOT_LOOKED_UP;
    region_from_name(f.name, e.region);
    genre_lookup(f.name, e.genre, sizeof e.genre);
    // Compared by text, not by address, because a console carried over from the previous list is a
    // copy and not the constant itself.
    if (!e.genre[0] && !std::strcmp(console, CONSOLE_PICO)) std::strcpy(e.genre, "Educational");
    e.image_index = -1;
    game_list.count++;
    // Progress is shown at 64, 128, 192 games and so on, which keeps repainting from slowing the
    // scan.
    if (game_list.count % 64 == 0) {
        char text[64];
        format_to_buffer(text, sizeof text, "Scanning... %d", game_list.count);
        status_bar_set_side_text(text);
        game_list_view_host.repaint_status_bar();
    }
}

// Judges one directory entry. Cheap tests on the name come first, then the lookup in the previous
// list, and the file is opened only if both leave the question open.
void scan_entry(const char *folder, int depth, const BrowserFind &f, const TrackList &tracks)
{
    char path[CUE_PATH_SIZE];
    if (!join(path, folder, f.name)) return;
    if (f.is_folder) {
        if (app_settings.scan_subfolders) game_list_scan_folder(path, depth + 1);
        return;
    }
    const char *dot = std::strrchr(f.name, '.');
    if (!dot || !dot[1]) return;
    const char *console = console_name_by_extension(dot + 1);
    if (!console) return;
    int settled = 1;
    // Compares addresses, which works as long as the naming functions return the shared constant
    // itself and not a copy of its text.
    if (console == CONSOLE_ARCHIVE) {
        if (const char *known = game_list_known_console(path, &f)) {
            add_entry(path, f, known, 1);
            return;
        }
        console = archive_console_name(path, 0);
        if (console == CONSOLE_ARCHIVE) {
            log_unlisted_archive(f.name, path);
            return;
        }
        // A Mega Drive result stays unsettled, so game_list_known_console will not reuse it and
        // the archive is opened again at the next scan unless the entry has been settled by then.
        add_entry(path, f, console, console == CONSOLE_MEGA_DRIVE ? 0 : 1);
        return;
    }
    bool bin = ends_with_nocase(f.name, ".bin");
    // Tracks are represented by their sheet and get no entry of their own. The "(Track " test also
    // catches tracks whose sheet is absent or did not fit in the list.
    if ((bin || ends_with_nocase(f.name, ".iso")) && (std::strstr(f.name, "(Track ") || is_listed_track(tracks, path)))
        return;
    // A .bin beside a sheet of its name is the sheet's track, known or not.
    if (bin && bin_has_sheet(folder, f.name)) return;
    // A known file skips the checks below. For a cue, size and time are those of the sheet, so a
    // change to its track files alone does not cause a new check.
    const char *known = game_list_known_console(path, &f);
    if (!known) {
        if (ends_with_nocase(f.name, ".cue")) {
            if (!cue_is_listed(folder, f.name, path)) return;
        } else if (ends_with_nocase(f.name, ".iso")) {
            // An .iso must show a signature to be listed, whereas a .bin may equally be a
            // cartridge image and is refused only if it starts like a raw disc sector and lacks
            // the signature.
            if (!disc_image_check(path, 1)) return;
        } else if (bin) {
            if (!disc_image_check(path, 0)) return;
        } else if (ends_with_nocase(f.name, ".chd")) {
            if (!chd_image_check(path)) return;
        }
    }
    // The extension alone does not settle this console. The previous list may hold a more exact
    // answer; without one the entry is marked unsettled.
    if (console == CONSOLE_MEGA_DRIVE) {
        if (known) console = known;
        else settled = 0;
    }
    add_entry(path, f, console, settled);
}

}  // namespace

// The returned text lies in game_list.previous and is good only until the lists are swapped or
// freed.
const char *game_list_known_console(const char *path, const BrowserFind *entry)
{
    auto same = [&](const GameListEntry &e) {
        return e.console_settled == 1 && e.size == entry->size && e.write_time == entry->write_time &&
               !std::strcmp(e.path, path);
    };
    GameListEntry *prev = game_list.previous;
    int n = game_list.previous_count;
    // Both lists normally follow the same directory order, so the next unchanged file is found at
    // the cursor without a search. A new file leaves the cursor where it is, and the file after it
    // matches there again.
    if (prev && game_list.cursor < n && same(prev[game_list.cursor])) {
        game_list.known_count++;
        return prev[game_list.cursor++].console;
    }
    // After a removed or moved file the cursor points at the wrong entry; the full search finds
    // the right one and continues from just behind it.
    for (int i = 0; prev && i < n; i++)
        if (same(prev[i])) {
            game_list.cursor = i + 1;
            game_list.known_count++;
            return prev[i].console;
        }
    game_list.looked_at_count++;
    return nullptr;
}

// Returns the result in out alone: it stays empty when the sheet cannot be opened, has too few
// FILE lines, holds a malformed one before the n-th, or yields a path that does not fit. out must
// have room for CUE_PATH_SIZE bytes.
void cue_track_entry(const char *cue_path, int n, char *out, int *remote)
{
    out[0] = 0;
    *remote = 0;
    FILE *f = browser_system.open(cue_path, "rb");
    if (!f) return;
    char line[544];
    int seen = 0;
    while (browser_system.gets(line, sizeof line, f)) {
        const char *p = line;
        while (*p == ' ' || *p == '\t') p++;
        if (!same_nocase_n(p, "FILE", 4)) continue;
        p += 4;
        while (*p == ' ' || *p == '\t') p++;
        // As large as line, so no name taken from a line can overrun it.
        char name[544];
        size_t len = 0;
        if (*p == '"') {
            const char *close = std::strchr(p + 1, '"');
            if (!close || close == p + 1) break;
            len = (size_t)(close - p - 1);
            std::memcpy(name, p + 1, len);
        } else {
            while (p[len] && p[len] != ' ' && p[len] != '\t' && p[len] != '\r' && p[len] != '\n') len++;
            if (!len) break;
            std::memcpy(name, p, len);
        }
        name[len] = 0;
        // Counts from zero: with n = 1 the first FILE gives 0 < 1 and is passed over, the second
        // gives 1 < 1 and is used.
        if (seen++ < n) continue;
        if (name[1] == ':' || name[0] == '\\') {
            if (len >= CUE_PATH_SIZE) break;
            std::memcpy(out, name, len + 1);
        } else {
            // The folder part keeps its backslash: for C:\g\a.cue it is 5 bytes, and "a.bin" makes
            // C:\g\a.bin. The remote test below looks at the name as written, so a relative name
            // is not judged by where its sheet lies.
            const char *slash = std::strrchr(cue_path, '\\');
            size_t folder = slash ? (size_t)(slash - cue_path + 1) : 0;
            if (folder + len >= CUE_PATH_SIZE) break;
            std::memcpy(out, cue_path, folder);
            std::memcpy(out + folder, name, len + 1);
        }
        *remote = path_is_remote(name);
        break;
    }
    browser_system.close(f);
}

void cue_track_file(const char *cue_path, int n, char *out)
{
    int remote;
    cue_track_entry(cue_path, n, out, &remote);
}

// head must hold at least 39 bytes, as the last comparison reads 15 bytes from offset 24.
int disc_signature_check(const uint8_t *head)
{
    // User data starts at 0 in a plain 2048-byte sector, at 16 in a raw Mode 1 sector after sync
    // and header, and at 24 in a raw Mode 2 sector with its subheader.
    for (int at : {0, 16, 24}) {
        if (std::memcmp(head + at, "SEGA", 4)) continue;
        // Saturn and Dreamcast discs also begin with SEGA and have to be turned away by their
        // longer signatures.
        if (!std::memcmp(head + at, "SEGA SEGASATURN", 15) || !std::memcmp(head + at, "SEGA SEGAKATANA", 15)) continue;
        return 1;
    }
    return 0;
}

// With force 0 only data that opens with the sync bytes is judged, and anything else passes. With
// force 1 the signature decides in either case.
int disc_image_check(const char *path, int force)
{
    FILE *f = browser_system.open(path, "rb");
    if (!f) return 1;
    uint8_t head[48];
    size_t got = browser_system.read(head, 1, sizeof head, f);
    browser_system.close(f);
    // Too short for the signature test, which needs 39 bytes; like an unreadable file, it passes.
    if (got < 40) return 1;
    static const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    if (!std::memcmp(head, sync, 12) || force) return disc_signature_check(head);
    return 1;
}

namespace {

struct ChdSource {
    FILE *file;
    long size;
};
size_t chd_source_read(void *context, uint64_t offset, void *buffer, size_t size)
{
    ChdSource *s = (ChdSource *)context;
    // An offset within size also fits a long, so the cast loses nothing. Returning 0 bytes reports
    // the failure to the CHD reader.
    if (offset > (uint64_t)s->size || file_seek(s->file, (long)offset, SEEK_SET) != 0) return 0;
    return browser_system.read(buffer, 1, size, s->file);
}
uint64_t chd_source_size(void *context) { return (uint64_t)((ChdSource *)context)->size; }

}  // namespace

int chd_image_check(const char *path)
{
    FILE *f = browser_system.open(path, "rb");
    if (!f) return 1;
    ChdSource source = {f, file_seek(f, 0, SEEK_END) == 0 ? file_tell(f) : -1};
    // Stays 1 through each failure below; only a first hunk that was really read can turn the file
    // down.
    int listed = 1;
    ChdFile *chd = nullptr;
    const ChdIo io = {&source, chd_source_read, chd_source_size};
    // A size of -1 from a failed seek must not get this far, for chd_source_size would turn it
    // into a huge unsigned number.
    if (source.size > 0 && chd_open(&io, &chd) == CHD_OK && chd) {
        const ChdHeader *header = chd_get_header(chd);
        uint32_t hunk = header ? header->hunk_bytes : 0;
        // The lower bound covers the 39 bytes the signature test reads, and the upper one of 4 MiB
        // keeps a damaged header from asking for a huge block.
        uint8_t *buffer = hunk >= 64 && hunk <= 0x400000 ? (uint8_t *)std::malloc(hunk) : nullptr;
        if (buffer && chd_read_hunk(chd, 0, buffer) == CHD_OK) listed = disc_signature_check(buffer);
        std::free(buffer);
        // Closed before the file, because the CHD reader works through source and its FILE.
        chd_close(chd);
    }
    browser_system.close(f);
    return listed;
}

void game_list_scan_folder(const char *folder, int depth)
{
    // The test of the count also protects add_entry, which relies on a free slot; the loop below
    // repeats it before each further entry.
    if (depth >= SCAN_DEPTH_LIMIT || excluded(folder) || game_list.count >= GAME_LIST_MAX) return;
    char pattern[CUE_PATH_SIZE + 8];
    std::snprintf(pattern, sizeof pattern, "%s\\*", folder);
    BrowserFind f;
    void *search = browser_system.find_first(pattern, &f);
    if (!search) return;
    TrackList tracks = {(char(*)[CUE_PATH_SIZE])std::malloc((size_t)TRACK_LIST_MAX * CUE_PATH_SIZE), 0};
    // Without the block the scan still runs; tracks are then recognised only by "(Track " in the
    // name or, for a .bin, by a sheet of the same name.
    if (tracks.paths) track_pre_pass(folder, &tracks);
    do {
        scan_entry(folder, depth, f, tracks);
    } while (game_list.count < GAME_LIST_MAX && browser_system.find_next(search, &f));
    browser_system.find_close(search);
    std::free(tracks.paths);
}
