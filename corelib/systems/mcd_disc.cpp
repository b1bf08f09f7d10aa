// Disc images into the drive's table: cue sheets (BIN, ISO, WAV, Ogg and MP3 track
// files), CHD track records, plain images with numbered MP3 files beside them, and the
// audio track layouts of six discs whose images hold only their data track.
#include "mcd_disc.h"

#include <chd_reader.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cdda.h"
#include "lumo.h"
#include "lumo_host.h"
#include "mcd_cd.h"
#include "mcd_cdda_stream.h"
#include "media.h"

namespace {

const int CD_LEAD_IN = 150;         // absolute time of LBA 0
const int CHD_MAX_FRAMES = 360000;  // 80 minutes

// Absolute disc time of an LBA, "mm:ss:ff".
void disc_time(char out[16], int lba)
{
    // LBA 0 becomes frame 150 and prints as 00:02:00. An LBA below -150 is held at 00:00:00, so
    // the digits never go negative.
    int t = lba + CD_LEAD_IN;
    if (t < 0) t = 0;
    std::snprintf(out, 16, "%02d:%02d:%02d", t / 4500, (t / 75) % 60, t % 75);
}

const char *track_label(int type) { return CD_TRACK_IS_AUDIO(type) ? "AUDIO" : "DATA "; }

// The copy belongs to the caller and is released with std::free. A null source gives null, which
// is also the result when memory runs out, so callers that need a name test for it.
char *copy_text(const char *s)
{
    if (!s) return nullptr;
    size_t n = std::strlen(s);
    char *d = (char *)std::malloc(n + 1);
    if (d) std::memcpy(d, s, n + 1);
    return d;
}

// "mm:ss:ff" as sectors; -1 when it does not read as three numbers. Negative numbers and
// times far beyond any disc are refused, so that no later sum overflows.
int parse_time(const char *text)
{
    // "00:02:00" gives 150. Seconds past 59 and frames past 74 are taken as they stand, so
    // "00:90:00" gives 6,750. The largest accepted time comes to 45,760,000 sectors, well inside
    // 31 bits.
    int m = 0, s = 0, f = 0;
    if (std::sscanf(text, "%d:%d:%d", &m, &s, &f) != 3) return -1;
    if (m < 0 || s < 0 || f < 0 || m > 10000 || s > 10000 || f > 10000) return -1;
    return m * 4500 + s * 75 + f;
}

// A folder (a FILE line without a name) is no file.
bool file_exists(const char *path)
{
    size_t n = std::strlen(path);
    if (!n || path[n - 1] == '/' || path[n - 1] == '\\') return false;
    RFILE *f = rfopen(path, "rb");
    if (!f) return false;
    rfclose(f);
    return true;
}

// The extension of a name: the text after its last '.' (none when there is no '.' after
// the last folder separator).
const char *name_ext(const char *name)
{
    // For "disc.v1/track" the last '.' lies before the separator, so the result is empty. The
    // pointer leads into name itself or to a literal: it must not be freed and lasts no longer
    // than name.
    const char *dot = std::strrchr(name, '.');
    const char *sep1 = std::strrchr(name, '/');
    const char *sep2 = std::strrchr(name, '\\');
    if (!dot || (sep1 && sep1 > dot) || (sep2 && sep2 > dot)) return "";
    return dot + 1;
}

bool text_equal_nocase(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b)) return false;
    // The loop also ends when one text runs out first. Only two texts that end together are equal,
    // so "bin" does not match "bi".
    return *a == *b;
}

// The path's extension (at most 3 characters after the last '.') equal to ext.
bool path_ext_is(const char *path, const char *ext)
{
    const char *e = name_ext(path);
    // The zeroed fourth byte ends the text, because strncpy writes no terminator when the
    // extension has three characters or more.
    char cut[4] = {0};
    std::strncpy(cut, e, 3);
    return text_equal_nocase(cut, ext);
}

// src cut to fit size bytes with its end.
void bounded_copy(char *dst, size_t size, const char *src)
{
    // The start of src is what survives a cut. The size must be at least 1, since one byte is set
    // aside for the terminator.
    size_t n = std::strlen(src);
    if (n >= size) n = size - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// The first n characters of a, then b, into a path; false when it does not fit.
bool join_path(char dst[CD_PATH_SIZE], const char *a, size_t n, const char *b)
{
    size_t m = std::strlen(b);
    // Refused before anything is written, so dst keeps its old contents. The terminator needs a
    // byte too, hence a total equal to CD_PATH_SIZE is already too long.
    if (n + m >= CD_PATH_SIZE) return false;
    std::memcpy(dst, a, n);
    std::memcpy(dst + n, b, m + 1);
    return true;
}

// Room for track n in the list (doubling); false when memory runs out.
bool list_reserve(CdTrackList **list, int n)
{
    // Tracks are numbered from 1 and entry 0 exists as well, so room counts entries 0 to room - 1.
    // Growing may move the whole block: pointers and references into the old list are stale
    // afterwards, and the caller must go on with *list.
    CdTrackList *l = *list;
    if (n < l->room) return true;
    // One doubling is enough because callers ask for count + 1 at most: track 2 in a list with
    // room 2 grows it to 4.
    int room = l->room * 2;
    size_t bytes = sizeof(CdTrackList) + sizeof(CdListTrack) * (size_t)(room - 1);
    CdTrackList *g = (CdTrackList *)std::realloc(l, bytes);
    // When realloc fails the old block is still valid and *list still points to it, so the tracks
    // gathered so far can be used and freed.
    if (!g) return false;
    // realloc leaves the added entries undefined. They are cleared because later code takes a null
    // fname or a zero length as "not given".
    std::memset(&g->tracks[g->room], 0, sizeof(CdListTrack) * (size_t)(room - g->room));
    g->room = room;
    *list = g;
    return true;
}

CdTrackList *list_new(void)
{
    // Space for entry 0 and track 1. Entry 0 takes the settings of lines that come before the
    // first TRACK, which saves the line handlers a special case.
    CdTrackList *l = (CdTrackList *)std::calloc(1, sizeof(CdTrackList) + sizeof(CdListTrack));
    if (l) l->room = 2;
    return l;
}

int audio_type_of(const char *fname)
{
    const char *e = name_ext(fname ? fname : "");
    if (text_equal_nocase(e, "mp3")) return CT_MP3;
    if (text_equal_nocase(e, "wav")) return CT_WAV;
    if (text_equal_nocase(e, "ogg")) return CT_OGG;
    if (text_equal_nocase(e, "bin")) return CT_AUDIO_BIN;
    log_event("unhandled audio format: \"%s\"\n", fname ? fname : "");
    return CT_UNKNOWN;
}

// The sheet for path, or null: the path itself for ".cue", none for ".chd", else the path
// with ".cue" or ".CUE" in place of its extension.
RFILE *open_sheet(const char *path)
{
    if (path_ext_is(path, "cue")) return rfopen(path, "rb");
    if (path_ext_is(path, "chd")) return nullptr;
    const char *dot = std::strrchr(path, '.');
    if (!dot) return nullptr;
    size_t n = (size_t)(dot - path);
    if (n > 1019) n = 1019;
    char name[CD_PATH_SIZE];
    std::memcpy(name, path, n);
    std::strcpy(name + n, ".cue");
    RFILE *f = rfopen(name, "rb");
    if (f) return f;
    std::strcpy(name + n, ".CUE");
    return rfopen(name, "rb");
}

// What must outlast a single line while a sheet is read. The comparison of current with
// track1_file decides whether a track owns a file name or shares track 1's file. cue_parse
// allocates this zeroed and takes the list out before freeing it.
struct CueReader {
    CdTrackList *list;
    char folder[CD_PATH_SIZE];       // up to and including the last separator
    char base[CD_PATH_SIZE];         // the sheet's file name up to and including its last '.'
    char current[CD_PATH_SIZE];      // the current FILE
    char at_track[CD_PATH_SIZE];     // the current FILE when the track being built began
    char track1_file[CD_PATH_SIZE];  // the current FILE of track 1
    bool upper;                      // the given path ends in an upper-case letter
    int pending_postgap;
};

// Takes back the track whose INDEX line could not be used, so the list ends with the one before
// it. The entry is zeroed so that no freed name stays behind.
void drop_last_track(CueReader &r)
{
    CdTrackList *l = r.list;
    if (l->count <= 0) return;
    std::free(l->tracks[l->count].fname);
    std::memset(&l->tracks[l->count], 0, sizeof(CdListTrack));
    l->count--;
}

// Track 1's file: the current file, else the sheet's base name with its extension in
// either case. False when none exists.
bool find_track1_file(CueReader &r, char *found)
{
    if (file_exists(r.current)) {
        bounded_copy(found, CD_PATH_SIZE, r.current);
        return true;
    }
    log_event("cue: bad/missing file: \"%s\"\n", r.current);
    char ext[CD_PATH_SIZE];
    bounded_copy(ext, sizeof(ext), name_ext(r.current));
    // The first pass keeps the extension as the sheet writes it, the second changes its case to
    // match the given path. For /cd/Game.cue with FILE "x.BIN", the tries are /cd/Game.BIN and
    // then /cd/Game.bin.
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1)
            for (char *p = ext; *p; p++)
                *p = (char)(r.upper ? std::toupper((unsigned char)*p) : std::tolower((unsigned char)*p));
        char name[CD_PATH_SIZE * 3];
        std::snprintf(name, sizeof(name), "%s%s%s", r.folder, r.base, ext);
        // The name is built in a larger buffer and measured, so a path that is too long is passed
        // over instead of being cut into the name of some other file.
        if (std::strlen(name) < CD_PATH_SIZE && file_exists(name)) {
            bounded_copy(found, CD_PATH_SIZE, name);
            return true;
        }
    }
    return false;
}

// CUE_END stops the reading but keeps the tracks found so far. CUE_FAIL makes cue_parse throw the
// whole list away.
enum CueStep { CUE_GO_ON, CUE_END, CUE_FAIL };

CueStep cue_track(CueReader &r, const char *args)
{
    // A reference to the reader's own pointer, so that when list_reserve moves the block the
    // reader sees the new address.
    CdTrackList *&l = r.list;
    int n = l->count + 1;
    if (n > CD_MAX_TRACKS + 1 || !list_reserve(&l, n)) return CUE_END;
    // The track is built apart and stored only at the end. An early return therefore leaves the
    // list and its count as they were.
    CdListTrack t{};
    if (n == 1) {
        char found[CD_PATH_SIZE];
        if (!find_track1_file(r, found)) return CUE_FAIL;
        t.fname = copy_text(found);
        if (!t.fname) return CUE_END;
        // The name as written in the sheet is remembered, not the one found in its place. Later
        // tracks under the same FILE line then still compare equal and share track 1's file.
        bounded_copy(r.track1_file, sizeof(r.track1_file), r.current);
    } else if (std::strcmp(r.current, r.track1_file) != 0) {
        if (!file_exists(r.current)) {
            log_event("cue: bad/missing file: \"%s\"\n", r.current);
            return CUE_END;
        }
        // A name is stored only for a file other than track 1's. A null fname is how
        // table_from_list recognises a track inside the first file.
        t.fname = copy_text(r.current);
        if (!t.fname) return CUE_END;
    }
    bounded_copy(r.at_track, sizeof(r.at_track), r.current);
    // The gap after the previous track is counted as one before this track. A PREGAP line that
    // follows replaces it.
    t.pregap = r.pending_postgap;
    r.pending_postgap = 0;

    char tok[CD_TOKEN_SIZE];
    int at = get_token(args, tok, sizeof(tok));
    int number = std::atoi(tok);
    // A wrong number is only logged. The track's place in the sheet decides its number.
    if (number != n) log_event("cue: track index mismatch: track %i is track %i in cue\n", n, number);
    get_token(args + at, tok, sizeof(tok));
    if (std::strcmp(tok, "MODE1/2352") == 0) {
        t.type = CT_BIN;
    } else if (std::strcmp(tok, "MODE1/2048") == 0) {
        t.type = CT_ISO;
    } else if (std::strcmp(tok, "AUDIO") == 0) {
        // With a file of its own, the track's type follows the extension. Without one it continues
        // the previous track's audio type, or is raw BIN audio when the previous track holds data.
        if (t.fname || n == 1) t.type = audio_type_of(t.fname);
        else t.type = CD_TRACK_IS_AUDIO(l->tracks[n - 1].type) ? l->tracks[n - 1].type : CT_AUDIO_BIN;
    } else {
        log_event("unhandled track type: \"%s\"\n", tok);
        t.type = CT_UNKNOWN;
    }
    l->tracks[n] = t;
    l->count = n;
    return CUE_GO_ON;
}

CueStep cue_index(CueReader &r, const char *line, const char *args)
{
    CdTrackList *l = r.list;
    char tok[CD_TOKEN_SIZE];
    int at = get_token(args, tok, sizeof(tok));
    int index = std::atoi(tok);
    // INDEX 00 marks the gap ahead of the track and is passed over. The start comes from INDEX 01.
    if (index == 0) return CUE_GO_ON;
    if (index != 1) {
        log_event("cue: don't know how to handle: \"%s\"\n", line);
        drop_last_track(r);
        return CUE_END;
    }
    get_token(args + at, tok, sizeof(tok));
    int start = parse_time(tok);
    if (start < 0) {
        log_event("cue: failed to parse: \"%s\"\n", line);
        drop_last_track(r);
        return CUE_END;
    }
    CdListTrack &t = l->tracks[l->count];
    // The start counts sectors within the track's file, not from the start of the disc.
    // table_from_list works out the disc position.
    t.start = start;
    // A FILE line between TRACK and INDEX moves the track to that file.
    if (l->count > 0 && std::strcmp(r.current, r.at_track) != 0) {
        std::free(t.fname);
        // The old name is freed before it is replaced. Going back to track 1's file stores null
        // again, by the same rule as in cue_track.
        t.fname = std::strcmp(r.current, r.track1_file) != 0 ? copy_text(r.current) : nullptr;
        bounded_copy(r.at_track, sizeof(r.at_track), r.current);
    }
    return CUE_GO_ON;
}

bool starts_with(const char *s, const char *prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// One trimmed line of a sheet.
CueStep cue_line(CueReader &r, const char *line)
{
    CdTrackList *l = r.list;
    // Before the first TRACK line this is entry 0. The reference holds only until cue_track runs,
    // since that may move the list, so the TRACK branch returns without touching it again.
    CdListTrack &t = l->tracks[l->count];
    if (starts_with(line, "TITLE ") || starts_with(line, "PERFORMER ") || starts_with(line, "SONGWRITER "))
        return CUE_GO_ON;
    if (starts_with(line, "FILE ")) {
        char name[CD_PATH_SIZE];
        get_token(line + 5, name, sizeof(name));
        // The folder goes in first, so names in the sheet are relative to the sheet. An empty name
        // leaves just the folder, which file_exists refuses.
        std::snprintf(r.current, sizeof(r.current), "%s", r.folder);
        size_t used = std::strlen(r.current);
        bounded_copy(r.current + used, sizeof(r.current) - used, name);
        return CUE_GO_ON;
    }
    if (starts_with(line, "TRACK ")) return cue_track(r, line + 6);
    if (starts_with(line, "INDEX ")) return cue_index(r, line, line + 6);
    if (starts_with(line, "PREGAP ") || starts_with(line, "POSTGAP ")) {
        bool post = line[0] == 'P' && line[1] == 'O';
        char tok[CD_TOKEN_SIZE];
        get_token(line + (post ? 8 : 7), tok, sizeof(tok));
        int v = parse_time(tok);
        if (v < 0) log_event("cue: failed to parse: \"%s\"\n", line);
        else if (post) r.pending_postgap = v;
        else t.pregap = v;
        return CUE_GO_ON;
    }
    if (starts_with(line, "REM LENGTH ")) {
        char tok[CD_TOKEN_SIZE];
        get_token(line + 11, tok, sizeof(tok));
        int v = parse_time(tok);
        // A length above zero here overrides the one table_from_list computes from the file.
        // "00:00:00" has the same effect as no line at all.
        if (v >= 0) t.length = v;
        return CUE_GO_ON;
    }
    if (starts_with(line, "REM NOLOOP")) {
        t.loop = -1;
        return CUE_GO_ON;
    }
    if (starts_with(line, "REM LOOP")) {
        t.loop = 1;
        long v = std::strtol(line + 8, nullptr, 10);
        // A line without a number, or with one that is negative or too large, loops from 0.
        t.loop_start = v < 0 || v > 0x7FFFFFFF ? 0 : (int32_t)v;
        return CUE_GO_ON;
    }
    // This must come after the LENGTH, NOLOOP and LOOP tests, because it matches those lines as
    // well.
    if (starts_with(line, "REM")) return CUE_GO_ON;
    log_event("cue: unhandled line: \"%s\"\n", line);
    return CUE_GO_ON;
}

// CHD ------------------------------------------------------------------------------------

// Track record k of the image into the fields; false when there is none usable.
struct ChdTrackRecord {
    int number, frames, pregap, type;
    char pgtype[32];
};

bool chd_track_record(ChdFile *chd, uint32_t k, ChdTrackRecord *out)
{
    // One byte more than the 256 requested, so there is room for the terminator even when the
    // record fills the buffer.
    char meta[257];
    uint32_t length = 0;
    char type[32] = {0}, subtype[32] = {0}, pgsub[32] = {0};
    int postgap = 0;
    out->pregap = 0;
    out->pgtype[0] = 0;
    if (chd_get_metadata(chd, CHD_META_CD_TRACK2, k, meta, 256, &length) == CHD_OK) {
        meta[length < 256 ? length : 256] = 0;
        // The newer record form is tried first, and all eight fields must be read. The older form
        // below has four and no pregap, so the zero pregap and empty pgtype set above stay in
        // force for it.
        if (std::sscanf(meta, "TRACK:%d TYPE:%31s SUBTYPE:%31s FRAMES:%d PREGAP:%d PGTYPE:%31s PGSUB:%31s POSTGAP:%d",
                        &out->number, type, subtype, &out->frames, &out->pregap, out->pgtype, pgsub, &postgap) != 8)
            return false;
    } else if (chd_get_metadata(chd, CHD_META_CD_TRACK, k, meta, 256, &length) == CHD_OK) {
        meta[length < 256 ? length : 256] = 0;
        if (std::sscanf(meta, "TRACK:%d TYPE:%31s SUBTYPE:%31s FRAMES:%d", &out->number, type, subtype, &out->frames) !=
            4)
            return false;
    } else {
        return false;
    }
    // Records are asked for from 0 while tracks are numbered from 1. A record out of sequence ends
    // the list in chd_parse.
    if (out->number != (int)k + 1 || out->frames < 0 || out->pregap < 0) return false;
    if (!std::strcmp(type, "MODE1_RAW") || !std::strcmp(type, "MODE2_RAW")) out->type = CT_BIN;
    else if (!std::strcmp(type, "MODE1") || !std::strcmp(type, "MODE2_FORM1")) out->type = CT_ISO;
    else if (!std::strcmp(type, "AUDIO")) out->type = CT_AUDIO_CHD;
    else return false;
    // A stored pregap longer than the track would give it a negative length.
    if (out->pgtype[0] == 'V' && out->pregap > out->frames) return false;
    return true;
}

// Built-in track lists --------------------------------------------------------------------

struct BuiltinDisc {
    const char *code;
    int tracks;
    const int32_t *lengths;
};

const int32_t lengths_t95035[] = {56014, 495,  10120, 20555, 1580, 5417, 12502, 16090, 6553, 9681, 8148,
                                  20228, 8622, 6142,  5858,  1287, 7424, 3535,  31697, 2485, 31380};
const int32_t lengths_t127015[] = {5422, 1057, 7932, 5401, 6380, 6592, 5862, 5937, 5478,  5870, 6673, 6613, 6429,
                                   4996, 4977, 5657, 3720, 5892, 3140, 3263, 6351, 5187,  3249, 1464, 1596, 1750,
                                   1751, 6599, 4578, 5205, 1550, 1827, 2328, 1346, 1569,  1613, 7199, 4928, 1656,
                                   2549, 1875, 3901, 1850, 2399, 2028, 1724, 4889, 14551, 1184, 2132, 685,  3167};
const int32_t lengths_t113045[] = {10226, 70054, 11100, 12532, 12444, 11923, 10059, 10167,
                                   10138, 13792, 11637, 2547,  2521,  3856,  900};
const int32_t lengths_t143025[] = {2250,  22950, 16350, 24900, 13875, 19950, 13800,
                                   15375, 17400, 17100, 3325,  6825,  25275};
const int32_t lengths_mk4410[] = {11994, 9742, 10136, 9685, 9553, 14588, 9430, 8721, 9975,  9764,  9704, 12796, 585,
                                  754,   951,  624,   9047, 1068, 817,   9191, 1024, 14562, 10320, 8627, 3795,  3047};
const int32_t lengths_g6013[] = {11994, 9752,  10119, 9690,  9567, 14575, 9431, 8731, 9965, 9763,
                                 9716,  12791, 579,   751,   958,  630,   9050, 1052, 825,  9193,
                                 1026,  14553, 9834,  10542, 1699, 1792,  1781, 3783, 3052};

#define BUILTIN(code, a)                         \
    {                                            \
        code, (int)(sizeof(a) / sizeof(a[0])), a \
    }
const BuiltinDisc builtin_discs[] = {
    BUILTIN("T-95035", lengths_t95035),   BUILTIN("T-127015", lengths_t127015), BUILTIN("T-113045", lengths_t113045),
    BUILTIN("T-143025", lengths_t143025), BUILTIN("MK-4410", lengths_mk4410),   BUILTIN("G-6013", lengths_g6013),
};
#undef BUILTIN

// The table's handles: MP3 and Ogg tracks hold file streams, the others media handles.
void close_entry(CdTocTrack &t)
{
    // The handle is closed by the kind it was opened as, so the type must still be the one set
    // with it. The pointer is not cleared here: cdd_toc_close compares later entries with it and
    // wipes the table at the end.
    if (t.handle) {
        if (t.type == CT_MP3 || t.type == CT_OGG) rfclose((RFILE *)t.handle);
        else lm_close((LmFile *)t.handle);
    }
    std::free(t.fname);
}

void log_track(int number, const CdTocTrack &t, const char *name)
{
    char when[16];
    disc_time(when, t.start);
    log_event("Track %2i: %s %9i %s %s\n", number, when, t.end - t.start, track_label(t.type), name ? name : "");
}

// Tracks found as numbered MP3 files beside a plain image.
void find_numbered_mp3(const char *path, int *lba, int *end)
{
    static const char *const patterns[] = {"%02d.mp3", " %02d.mp3", "-%02d.mp3", "_%02d.mp3", " - %02d.mp3",
                                           "%d.mp3",   " %d.mp3",   "-%d.mp3",   "_%d.mp3",   " - %d.mp3"};
    CdToc &toc = cdd.toc;
    size_t path_len = std::strlen(path);
    // The path without its last 4 characters (the extension and its dot).
    char base[CD_PATH_SIZE];
    size_t cut = path_len >= 4 ? path_len - 4 : 0;
    if (cut >= sizeof(base)) cut = sizeof(base) - 1;
    std::memcpy(base, path, cut);
    base[cut] = 0;
    // Only gaps from number 2 on are counted, and four missing numbers in a row end the search. A
    // track's number comes from toc.last, not from the file: with 02, 03 and 05 present, 05
    // becomes track 4.
    int misses = 0;
    for (int k = 0; k < 100 && misses < 4 && toc.last < CD_MAX_TRACKS; k++) {
        int index = toc.last;
        int length = -1;
        char found[CD_PATH_SIZE] = {0};
        for (size_t p = 0; p < sizeof(patterns) / sizeof(patterns[0]) && length < 0; p++) {
            char t[32], tu[32];
            std::snprintf(t, sizeof(t), patterns[p], k);
            size_t tn = std::strlen(t);
            // The terminator is copied too, as i runs up to and including tn.
            for (size_t i = 0; i <= tn; i++) tu[i] = (char)std::toupper((unsigned char)t[i]);
            char names[4][CD_PATH_SIZE];
            int count = 0;
            size_t bn = std::strlen(base);
            // join_path's result adds 1 only when the name fitted. A name that did not fit leaves
            // its slot to the next one.
            count += join_path(names[count], base, bn, t);
            count += join_path(names[count], base, bn, tu);
            if (k >= 2 && path_len > tn) {
                // Here the pattern replaces the end of the image's own name: "Game 01.iso" loses
                // its last six characters and becomes "Game 02.mp3".
                count += join_path(names[count], path, path_len - tn, t);
                count += join_path(names[count], path, path_len - tn, tu);
            }
            for (int i = 0; i < count && length < 0; i++) {
                // On success the open stream, the type and the offset are already in entry index
                // of the table. Only start and end remain to be set here.
                length = handle_mp3(names[i], index);
                if (length >= 0) bounded_copy(found, sizeof(found), names[i]);
            }
        }
        if (length < 0) {
            if (k >= 2) misses++;
            continue;
        }
        misses = 0;
        CdTocTrack &e = toc.tracks[index];
        e.start = *lba;
        e.end = *lba + length;
        char when[16];
        disc_time(when, e.start);
        log_event("Track %2i: %s %9i AUDIO - %s\n", index + 1, when, length, found);
        toc.last = index + 1;
        *lba = e.end;
        *end = e.end;
        // The track that crosses the limit stays in the table with its end held at CD_MAX_END, and
        // no further files are looked for.
        if (e.end > CD_MAX_END) {
            e.end = CD_MAX_END;
            break;
        }
    }
}

// The tracks of a list after the first into the table.
void table_from_list(const CdTrackList *list, int data_sectors, int *lba, int *end)
{
    CdToc &toc = cdd.toc;
    // When track 2 lies in the same file, the data track stops where track 2 starts. Otherwise the
    // end that load_cd_image took from the file size stands.
    if (list->count >= 2 && !list->tracks[2].fname) toc.tracks[0].end = list->tracks[2].start;
    *lba = toc.tracks[0].end;
    toc.last = 1;
    // The list counts tracks from 1 and the table from 0, so list track i goes to entry i - 1.
    for (int i = 2; i <= list->count && i <= CD_MAX_TRACKS; i++) {
        const CdListTrack &lt = list->tracks[i];
        CdTocTrack &e = toc.tracks[i - 1];
        *lba += lt.pregap;
        int length = 0;
        if (lt.type == CT_MP3) {
            length = lt.fname ? handle_mp3(lt.fname, i - 1) : -1;
            if (length < 0) break;
        } else if (lt.type == CT_OGG) {
            RFILE *f = lt.fname ? rfopen(lt.fname, "rb") : nullptr;
            if (!f) break;
            // The measuring leaves the stream open, and the same stream then becomes the entry's
            // handle. Until it is stored, a failure has to close it here.
            int ms = ogg_get_length(f);
            if (ms <= 0) {
                log_event("track %2i: ogg length %i\n", i, ms);
                rfclose(f);
                break;
            }
            e.handle = f;
            e.offset = 0;
            // For example, 200,000 ms gives 15,000 sectors. The product is taken in 64 bits
            // because it passes 31 bits for streams of about eight hours.
            length = (int)((int64_t)ms * 75 / 1000);
        } else if (!lt.fname) {
            // No handle is stored for a shared file: file_owner finds it in a lower entry. With
            // starts at 10,000 and 13,000 this track is 3,000 sectors long, and the last one runs
            // to data_sectors.
            e.offset = lt.start;
            // The next track in the same file ends this one; else the file's end does.
            if (i < list->count && !list->tracks[i + 1].fname) length = list->tracks[i + 1].start - lt.start;
            else length = data_sectors - lt.start;
            // Starts that run backwards, or lie past the end of the file, give an empty track
            // instead of a negative length.
            if (length < 0) length = 0;
        } else {
            LmFile *f = lm_open(lt.fname);
            if (!f) {
                log_event("track %2i (%s): can't determine length\n", i, lt.fname);
                e.offset = 0;
                length = 150;
            } else {
                e.handle = f;
                // The table needs its own copy because load_cd_image destroys the list once the
                // table is filled.
                e.fname = copy_text(lt.fname);
                e.offset = lt.start;
                length = (int)(f->size / 2352);
            }
        }
        // A length given by the sheet or by a CHD record wins over the one derived from the file.
        if (lt.length) length = lt.length;
        e.type = lt.type;
        e.start = *lba;
        e.end = *lba + length;
        e.loop = lt.loop;
        e.loop_start = lt.loop_start;
        log_track(i, e, lt.fname);
        if (e.end > CD_MAX_END) {
            *lba = e.end;
            e.end = CD_MAX_END;
            break;
        }
        *lba = e.end;
        toc.last = i;
    }
    *end = *lba;
}

}  // namespace

// Returns the characters consumed, leading spaces included, so the caller finds the next token at
// text plus that number. The text "a b.bin" in quotes gives a b.bin and returns 9. A token that is
// too long is cut but consumed whole, and empty text gives an empty token.
int get_token(const char *text, char *token, int size)
{
    int skipped = 0;
    while (text[skipped] == ' ') skipped++;
    const char *p = text + skipped;
    int used = 0, kept = 0;
    if (*p == '"') {
        used = 1;
        while (p[used] && p[used] != '"') {
            if (kept < size - 1) token[kept++] = p[used];
            used++;
        }
        bool closed = p[used] == '"';
        if (closed) used++;
        if (!closed || used - 2 > size - 1) log_event("cue: bad token: \"%s\"\n", p);
    } else {
        while (p[used] && p[used] != ' ') {
            if (kept < size - 1) token[kept++] = p[used];
            used++;
        }
    }
    token[kept] = 0;
    return skipped + used;
}

// Accepts null, so load_cd_image can call it for a plain image too. Entry 0 is outside the count
// and is freed separately.
void cdparse_destroy(CdTrackList *list)
{
    if (!list) return;
    for (int i = list->count; i >= 1; i--) std::free(list->tracks[i].fname);
    std::free(list->tracks[0].fname);
    std::free(list);
}

CdTrackList *cue_parse(const char *path)
{
    if (!path || !*path) return nullptr;
    RFILE *sheet = open_sheet(path);
    if (!sheet) return nullptr;
    CueReader *r = (CueReader *)std::calloc(1, sizeof(CueReader));
    CdTrackList *list = list_new();
    if (!r || !list) {
        std::free(r);
        std::free(list);
        rfclose(sheet);
        return nullptr;
    }
    r->list = list;
    const char *s1 = std::strrchr(path, '/');
    const char *s2 = std::strrchr(path, '\\');
    // The later of the two separators wins, so paths that mix both kinds work. With neither, the
    // folder is empty and names are used as they are.
    const char *sep = s1 > s2 ? s1 : s2;
    const char *fname = sep ? sep + 1 : path;
    std::snprintf(r->folder, sizeof(r->folder), "%.*s", (int)(fname - path), path);
    const char *dot = std::strrchr(fname, '.');
    if (dot) std::snprintf(r->base, sizeof(r->base), "%.*s", (int)(dot - fname + 1), fname);
    else std::snprintf(r->base, sizeof(r->base), "%s.", fname);
    // Until a FILE line comes, the current file is just the folder. A TRACK line ahead of it
    // therefore fails file_exists and goes on to the search by base name.
    bounded_copy(r->current, sizeof(r->current), r->folder);
    size_t plen = std::strlen(path);
    r->upper = plen && std::isupper((unsigned char)path[plen - 1]);

    CueStep step = CUE_GO_ON;
    char line[CD_PATH_SIZE];
    while (step == CUE_GO_ON && filestream_gets(sheet, line, sizeof(line))) {
        char *p = line;
        while (*p == ' ') p++;
        size_t n = std::strlen(p);
        while (n && (p[n - 1] == ' ' || p[n - 1] == '\r' || p[n - 1] == '\n')) p[--n] = 0;
        if (!n) continue;
        step = cue_line(*r, p);
    }
    rfclose(sheet);
    // Taken from the reader because the local pointer is stale once the list has grown.
    list = r->list;
    std::free(r);
    // A sheet that ended early is still accepted as long as track 1 is complete and has a file.
    if (step == CUE_FAIL || list->count < 1 || !list->tracks[1].fname) {
        cdparse_destroy(list);
        return nullptr;
    }
    return list;
}

CdTrackList *chd_parse(const char *path)
{
    if (!path || !*path) return nullptr;
    RFILE *f = rfopen(path, "rb");
    if (!f) return nullptr;
    ChdIo io{f, lm_chd_stream_read, lm_chd_stream_size};
    ChdFile *chd = nullptr;
    if (chd_open(&io, &chd) != CHD_OK) {
        rfclose(f);
        return nullptr;
    }
    CdTrackList *list = list_new();
    int64_t pos = 0;
    for (uint32_t k = 0; list && k < CD_MAX_TRACKS; k++) {
        ChdTrackRecord rec;
        if (!chd_track_record(chd, k, &rec)) break;
        int n = (int)k + 1;
        if (!list_reserve(&list, n)) break;
        CdListTrack &t = list->tracks[n];
        std::memset(&t, 0, sizeof(t));
        if (n == 1) {
            // Only track 1 names the file. The others keep a null fname and so count as lying in
            // the same file.
            t.fname = copy_text(path);
            if (!t.fname) break;
        }
        t.type = rec.type;
        t.pregap = rec.pregap;
        t.start = (int32_t)pos;
        t.length = rec.frames;
        // A pgtype starting with V means that the frames include the pregap. With pos 10,000,
        // 5,000 frames and a pregap of 150, the track starts at 10,150 and lasts 4,850. The pregap
        // stays recorded, so the disc position still advances by 5,000 in all.
        if (rec.pgtype[0] == 'V') {
            t.start = (int32_t)(pos + rec.pregap);
            t.length = rec.frames - rec.pregap;
        }
        list->count = n;
        // Each track takes up a multiple of four frames in the image, so 5,001 frames move the
        // position by 5,004.
        pos += ((int64_t)rec.frames + 3) & ~(int64_t)3;
        if (pos >= CHD_MAX_FRAMES) break;
    }
    // The CHD reader works through f, so it is closed before the stream.
    chd_close(chd);
    rfclose(f);
    // An image that reaches the limit is refused whole rather than shortened.
    if (list && (list->count < 1 || pos >= CHD_MAX_FRAMES)) {
        cdparse_destroy(list);
        return nullptr;
    }
    return list;
}

int mp3_find_sync_word(const uint8_t *buffer, int size)
{
    if (!buffer) return -1;
    for (int i = 0; i + 2 < size;) {
        if (buffer[i] != 0xFF) {
            i++;
            continue;
        }
        uint8_t b1 = buffer[i + 1], b2 = buffer[i + 2];
        int rate = b2 >> 4;
        // Accepts MPEG-1 headers at 44.1 kHz with a layer set and a rate index of 2 to 14. FF FB
        // 90 passes with index 9. The loop bound guarantees that all three bytes lie inside the
        // buffer.
        if ((b1 & 0xF8) == 0xF8 && (b1 & 0x06) != 0 && rate >= 2 && rate <= 14 && (b2 & 0x0C) == 0) return i;
        i += 2;
    }
    return -1;
}

// Gives the rate in kbit/s of the first header found, near the start or else from the middle of
// the file. The stream must stand at its start on entry and is put back there before a rate is
// returned. The result is -1 when no header is found or a seek fails.
int mp3_get_bitrate(RFILE *stream, int64_t size)
{
    static const int rates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    uint8_t buf[2048];
    int got = (int)rfread(buf, 1, sizeof(buf), stream);
    int at = mp3_find_sync_word(buf, got);
    if (at < 0) {
        if (rfseek(stream, size / 2, 0) != 0) return -1;
        got = (int)rfread(buf, 1, sizeof(buf), stream);
        at = mp3_find_sync_word(buf, got);
    }
    if (rfseek(stream, 0, 0) != 0 || at < 0) return -1;
    return rates[buf[at + 2] >> 4];
}

int handle_mp3(const char *path, int index)
{
    if (!path || index < 0 || index >= CD_TOC_ENTRIES) return -1;
    RFILE *f = rfopen(path, "rb");
    if (!f) return -1;
    int64_t size = -1;
    if (rfseek(f, 0, 2) == 0) size = rftell(f);
    int rate = -1;
    if (size >= 0 && rfseek(f, 0, 0) == 0) rate = mp3_get_bitrate(f, size);
    // Covers the -1 of a failed search, and guarantees that rate / 8 below is at least 1 and can
    // be divided by.
    if (rate <= 7) {
        log_event("track %2i: mp3 bitrate %i\n", index + 1, rate / 8);
        rfclose(f);
        return -1;
    }
    // The entry is written only once nothing can fail any more. From here the table owns the
    // stream, and cdd_toc_close closes it.
    CdTocTrack &e = cdd.toc.tracks[index];
    e.type = CT_MP3;
    e.handle = f;
    e.offset = 0;
    // 64 bits: size x 75 passes 32 bits for files above about 28 MB.
    int64_t length = size * 75 / ((int64_t)(rate / 8) * 1000);
    // The length is in sectors and assumes a constant rate: 3,840,000 bytes at 128 kbit/s are 240
    // seconds, or 18,000 sectors.
    return length > 0x7FFFFFFF ? 0x7FFFFFFF : (int)length;
}

void cdd_toc_close(void)
{
    ogg_stop_play();  // the decoder reads a stream of the table
    for (int i = 0; i < CD_TOC_ENTRIES; i++) {
        CdTocTrack &t = cdd.toc.tracks[i];
        // Entries may share a handle, which must be closed just once. Clearing the later one
        // leaves the closing to the earlier entry.
        for (int j = 0; j < i && t.handle; j++)
            if (cdd.toc.tracks[j].handle == t.handle) t.handle = nullptr;  // closed with an earlier entry
        close_entry(t);
    }
    // With the table zeroed, a second call finds no handles or names and does nothing more to it.
    std::memset(&cdd.toc, 0, sizeof(cdd.toc));
}

// On success *file is a copy that the caller must free. When the result is 0, neither *file nor
// *type has been written.
int cd_sheet_first_track(const char *path, int chd, char **file, int *type)
{
    CdTrackList *list = chd ? chd_parse(path) : cue_parse(path);
    if (!list) return 0;
    char *name = copy_text(list->tracks[1].fname);
    int t = list->tracks[1].type;
    cdparse_destroy(list);
    if (!name) return 0;
    *file = name;
    *type = t;
    return 1;
}

int load_cd_image(const char *path, int type)
{
    if (!path) return -1;
    // A sheet takes precedence, then CHD track records. With neither, the path is itself the data
    // track and the type argument decides the sector size.
    CdTrackList *list = cue_parse(path);
    if (!list) list = chd_parse(path);
    const char *data_path = list ? list->tracks[1].fname : path;
    if (list) type = list->tracks[1].type;
    // Track 1 is read through the media layer: an MP3 or Ogg file there is no track the
    // drive can read (and its handle is no stream).
    if (type == CT_MP3 || type == CT_OGG) type = CT_UNKNOWN;
    // The new image is opened before the old table is closed, so a failure here leaves the table
    // as it was.
    LmFile *data = lm_open(data_path);
    if (!data) {
        cdparse_destroy(list);
        return -1;
    }
    cdd_toc_close();
    CdToc &toc = cdd.toc;
    CdTocTrack &first = toc.tracks[0];
    first.handle = data;
    first.fname = copy_text(data_path);
    first.type = type;
    first.offset = 0;
    first.start = 0;
    // An ISO file of 20,480,000 bytes has 10,000 sectors of 2,048 bytes. Every other type is
    // counted in raw sectors of 2,352.
    int data_sectors = (int)(data->size / (type == CT_ISO ? 2048 : 2352));
    first.end = data_sectors;
    if (list) {
        first.loop = list->tracks[1].loop;
        first.loop_start = list->tracks[1].loop_start;
    }
    log_event("Track  1: %s %9i %s %s\n", "00:02:00", first.end, track_label(type), data_path);
    toc.last = 1;
    int lba = first.end, end = first.end;
    if (!list) find_numbered_mp3(path, &lba, &end);
    else if (list->count > 1) table_from_list(list, data_sectors, &lba, &end);
    toc.end = end;
    // Entries count from 0, so index toc.last is the one after the last track. It serves as the
    // lead-out, and its start is the end of the disc.
    toc.tracks[toc.last].start = toc.end;
    char when[16];
    disc_time(when, toc.end);
    log_event("End CD -  %s\n\n", when);
    cdparse_destroy(list);
    return 0;
}

void cdd_load(int sector_size)
{
    CdToc &toc = cdd.toc;
    LmFile *data = (LmFile *)toc.tracks[0].handle;
    if (!data) return;
    (void)sector_size;
    // The size follows track 1's type, whatever the argument says. It must be set before the
    // header is read below, as the header's position depends on it.
    cdd.sector_size = toc.tracks[0].type == CT_ISO ? 2048 : 2352;
    bool cart = Lumo.rom_size != 0;
    char head[16];
    lm_seek(data, 0, 0);
    if (!cart) {
        bool ok = lm_read(head, 16, data) == 16 && std::memcmp(head, "SEGADISCSYSTEM", 14) == 0;
        // The second read continues at byte 16, where the user bytes of a raw sector begin. The
        // first read thus matches 2,048-byte images and the second raw ones. A mismatch is only
        // logged.
        if (!ok) ok = lm_read(head, 16, data) == 16 && std::memcmp(head, "SEGADISCSYSTEM", 14) == 0;
        if (!ok) log_event("cd: bad cd image?\n");
    }
    if (data->type == LM_CHD) lm_sectorsize(cdd.sector_size, data);
    // The built-in lists apply only when the image gave a single track and no cartridge is loaded,
    // so tracks from a sheet or from MP3 files are never replaced.
    if (!cart && toc.last == 1) {
        // The disc header sits at the start of the data: 16 bytes in for raw sectors.
        uint8_t header[513] = {0};
        lm_seek(data, cdd.sector_size == 2048 ? 0 : 16, 0);
        int got = lm_read(header, 512, data);
        if (got == 512) {
            // The 513th byte stays zero and ends the text for strstr, which looks for a disc's
            // code anywhere from here to the end of the header.
            const char *serial = (const char *)header + 0x180;
            for (const BuiltinDisc &d : builtin_discs) {
                if (!std::strstr(serial, d.code)) continue;
                int lba = 0;
                for (int i = 0; i < d.tracks; i++) {
                    // The lengths are laid end to end from sector 0, the data track included:
                    // 2,250 and 22,950 give tracks at 0 to 2,250 and 2,250 to 25,200. This also
                    // replaces the end taken from the file size.
                    toc.tracks[i].start = lba;
                    lba += d.lengths[i];
                    toc.tracks[i].end = lba;
                }
                toc.end = lba;
                toc.last = d.tracks;
                break;
            }
        }
    }
    lm_seek(data, 0, 0);
    cdd.loaded = 1;
    cdd.status = 0;
    // Set again because a built-in list may have changed both toc.last and toc.end since
    // load_cd_image placed the lead-out.
    toc.tracks[toc.last].start = toc.end;
}
