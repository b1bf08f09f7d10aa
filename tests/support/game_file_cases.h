// Game files the loader refuses, each with the exact reason it gives, shared by the
// tests of the program's game-file reader and of vantrel_headless. The ZIP archives are
// built byte by byte, so a member can claim any packing method, flag or check sum.
#pragma once

#include <zlib.h>

#include <chd_reader.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "chd_writer.h"

namespace game_file_cases {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes &b, uint32_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
inline void put32(Bytes &b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A Mega Drive image of n bytes with "SEGA" at $100.
inline Bytes md_game(size_t n)
{
    Bytes g(n);
    for (size_t i = 0; i < n; i++) g[i] = (uint8_t)(i * 13 + (i >> 9));
    if (n >= 0x104) {
        g[0x100] = 'S', g[0x101] = 'E', g[0x102] = 'G', g[0x103] = 'A';
    }
    return g;
}

// Deflate with zlib's window bits: -15 a raw stream (a ZIP member's), 16 + 15 gzip.
inline Bytes deflated(const Bytes &data, int window_bits)
{
    Bytes out(compressBound((uLong)data.size()) + 64);
    z_stream z = {};
    deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
    z.next_in = const_cast<uint8_t *>(data.data());
    z.avail_in = (uInt)data.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
inline Bytes gzip(const Bytes &data) { return deflated(data, 16 + MAX_WBITS); }

struct ZipMember {
    std::string name;
    Bytes data;           // unpacked
    uint16_t method = 0;  // 0 stored, 8 deflated; anything else is written as stored bytes
    uint16_t flags = 0;
    uint32_t crc_xor = 0;  // spoils the check sum
};

inline Bytes zip(const std::vector<ZipMember> &members)
{
    Bytes out, directory;
    for (const ZipMember &m : members) {
        Bytes packed = m.method == 8 ? deflated(m.data, -MAX_WBITS) : m.data;
        uint32_t crc = (uint32_t)crc32(0, m.data.data(), (uInt)m.data.size()) ^ m.crc_xor;
        uint32_t offset = (uint32_t)out.size();
        for (Bytes *b : {&out, &directory}) {
            bool central = b == &directory;
            put32(*b, central ? 0x02014B50 : 0x04034B50);
            if (central) put16(*b, 20);
            put16(*b, 20);
            put16(*b, m.flags);
            put16(*b, m.method);
            put16(*b, 0), put16(*b, 0x21);  // time, date
            put32(*b, crc);
            put32(*b, (uint32_t)packed.size());
            put32(*b, (uint32_t)m.data.size());
            put16(*b, (uint32_t)m.name.size());
            put16(*b, 0);
            if (central) {
                put16(*b, 0), put16(*b, 0), put16(*b, 0);
                put32(*b, 0);
                put32(*b, offset);
            }
            b->insert(b->end(), m.name.begin(), m.name.end());
            if (!central) b->insert(b->end(), packed.begin(), packed.end());
        }
    }
    uint32_t at = (uint32_t)out.size();
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, 0x06054B50);
    put16(out, 0), put16(out, 0);
    put16(out, (uint32_t)members.size()), put16(out, (uint32_t)members.size());
    put32(out, (uint32_t)directory.size());
    put32(out, at);
    put16(out, 0);
    return out;
}

struct Refusal {
    const char *file;
    Bytes bytes;
    const char *reason;
};

constexpr const char *UNREADABLE = "The file may be missing, unreadable, or not a supported game file.";
constexpr const char *DAMAGED = "The archive is damaged: its contents do not check out.";
constexpr const char *PACKING =
    "The game in the archive is packed in a way this program cannot unpack (bzip2, LZMA or encryption); only "
    "stored and Deflate members are read.";
constexpr const char *TOO_LARGE = "The file is larger than 256 MB: too large to be a game.";
constexpr const char *SEVEN_ZIP = "The file is a .7z archive, which has to be unpacked before the game is loaded.";
constexpr const char *CUT_TO_BUFFER =
    "The game file is larger than the 96 MB the cartridge space holds: only its first 96 MB were loaded";

// gzip members of 1 MiB of zeros one after another, unpacking to mebibytes MiB.
inline Bytes gzip_of_zeros(int mebibytes)
{
    Bytes member = gzip(Bytes(1 << 20, 0));
    Bytes out;
    for (int i = 0; i < mebibytes; i++) out.insert(out.end(), member.begin(), member.end());
    return out;
}

// Every refusal that a file's bytes alone bring about (the missing file and the file over
// the size limit are the tests' own).
inline std::vector<Refusal> refusals(void)
{
    Bytes game = md_game(20000);
    Bytes deflated = zip({{"game.md", game, 8}});
    Bytes cut_zip(deflated.begin(), deflated.begin() + (long)deflated.size() / 2);
    Bytes gz = gzip(game);
    Bytes cut_gz(gz.begin(), gz.begin() + (long)gz.size() / 2);
    Bytes bad_gz = gz;
    bad_gz[bad_gz.size() - 6] ^= 0x40;  // the trailer's check sum
    Bytes seven = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
    seven.resize(300, 0);
    return {
        {"empty.md", {}, "The game file is empty."},
        {"short.md", md_game(300), "The game file is too short to hold a game."},
        {"short.mdx", Bytes(5, 0x40), "The game file is too short for its format."},
        {"cut.zip", cut_zip, DAMAGED},
        {"check.zip", zip({{"game.md", game, 8, 0, 0x1234}}), DAMAGED},
        {"stored_check.zip", zip({{"readme.txt", {'h', 'i'}}, {"game.md", game, 0, 0, 1}}), DAMAGED},
        {"bzip2.zip", zip({{"game.md", game, 12}}), PACKING},
        {"lzma.zip", zip({{"game.md", game, 14}}), PACKING},
        {"locked.zip", zip({{"game.md", game, 0, 1}}), PACKING},
        {"cut.md.gz", cut_gz, DAMAGED},
        {"check.md.gz", bad_gz, DAMAGED},
        {"game.7z", seven, SEVEN_ZIP},
        {"empty.zip", zip({}), "The archive holds no game file."},
        {"huge.md.gz", gzip_of_zeros(257), TOO_LARGE},
    };
}

// One file of a refused set: its bytes and, when size is larger, a hole up to size bytes.
struct SetFile {
    std::string name;
    Bytes bytes;
    long size = 0;
};
// A refusal that needs files beside the one opened (the first).
struct SetRefusal {
    std::vector<SetFile> files;
    std::string reason;
};

inline Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// UTF-16 of ASCII text, little-endian with its mark or big-endian without one.
inline Bytes utf16(const std::string &s, bool big_endian)
{
    Bytes out;
    if (!big_endian) out = {0xFF, 0xFE};
    for (char c : s) {
        out.push_back(big_endian ? 0 : (uint8_t)c);
        out.push_back(big_endian ? (uint8_t)c : 0);
    }
    return out;
}

// A Mega CD data track of 16 sectors of 2,048 bytes, its header first.
inline Bytes iso_track(void)
{
    Bytes t = text("SEGADISCSYSTEM  ");
    t.resize(16 * 2048, 0x20);
    return t;
}

// A compressed CD image whose hunk map fails its check sum.
inline Bytes chd_damaged_map(void)
{
    Bytes frames(24 * 2448);
    for (size_t i = 0; i < frames.size(); i++) frames[i] = (uint8_t)(i * 7);
    ChdWriteOptions o;
    o.codecs[0] = CHD_CODEC_ZLIB;
    o.track_texts = {"TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:24 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0"};
    Bytes image = chd_write_image(frames, o);
    size_t map = 0;
    for (int i = 0; i < 8; i++) map = map << 8 | image[40 + i];
    image[map + 10] ^= 1;
    return image;
}

constexpr const char *TOO_SHORT = "The game file is too short to hold a game.";
constexpr const char *NO_BIOS = "The Mega CD BIOS for this disc's region is missing.";
constexpr const char *NESTED = "The game in the archive is itself an archive, which has to be unpacked first.";
constexpr const char *NOT_A_DISC = "The image is not a Mega CD disc: it does not begin with a Mega CD data track.";

// Discs and archives refused with their true reason, and sheets in other encodings, line
// ends and letter cases that are read (and then wait only for the BIOS). Names start
// with prefix, so that tests in one folder keep apart.
inline std::vector<SetRefusal> set_refusals(const std::string &prefix)
{
    auto missing = [&](const char *name) {
        return "The sheet asks for the file '" + prefix + name + "', which is not beside it.";
    };
    std::string sheet = "FILE \"" + prefix + "%s\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n";
    auto sheet_for = [&](const char *file, const std::string &ends) {
        std::string s = sheet;
        s.replace(s.find("%s"), 2, file);
        std::string out;
        for (size_t at = 0; at < s.size();) {
            size_t next = s.find("\r\n", at);
            out += s.substr(at, next - at) + ends;
            at = next + 2;
        }
        return out;
    };
    std::string long_sheet = sheet_for("long.bin", "\r\n");
    for (int i = 0; i < 20; i++) long_sheet += "REM COMMENT \"a remark long enough to pass the header size\"\r\n";
    Bytes inner = zip({{"game.md", md_game(20000), 8}});
    Bytes one = {0x31};
    return {
        {{{prefix + "short.cue", text(sheet_for("short.bin", "\r\n"))}}, missing("short.bin")},
        {{{prefix + "long.cue", text(long_sheet)}}, missing("long.bin")},
        {{{prefix + "cr.cue", text(sheet_for("cr.bin", "\r"))}}, missing("cr.bin")},
        {{{prefix + "utf16.cue", utf16(sheet_for("utf16.bin", "\r\n"), false)}}, missing("utf16.bin")},
        {{{prefix + "cr_read.cue", text(sheet_for("cr_read.iso", "\r"))}, {prefix + "cr_read.iso", iso_track()}},
         NO_BIOS},
        {{{prefix + "lower.cue",
           text("file \"" + prefix + "lower.iso\" binary\n  track 01 mode1/2048\n    index 01 00:00:00\n")},
          {prefix + "lower.iso", iso_track()}},
         NO_BIOS},
        {{{prefix + "utf16be.cue", utf16(sheet_for("utf16be.iso", "\r\n"), true)},
          {prefix + "utf16be.iso", iso_track()}},
         NO_BIOS},
        {{{prefix + "garbage.cue", text("This is no sheet.\r\nIt names nothing.\r\n")}},
         "The file is not a cue sheet: it names no track file."},
        {{{prefix + "no_tracks.cue", text("FILE \"" + prefix + "no_tracks.iso\" BINARY\r\n")},
          {prefix + "no_tracks.iso", iso_track()}},
         "The sheet lists no tracks: no TRACK line with its INDEX 01 follows the FILE line."},
        {{{prefix + "huge.iso", iso_track(), 445501l * 2048}},
         "The disc is longer than 99 minutes, more than a CD holds."},
        {{{prefix + "not_a_disc.iso", text(std::string(4096, 'x'))}}, NOT_A_DISC},
        {{{prefix + "one_byte.iso", one}}, NOT_A_DISC},
        {{{prefix + "one_byte.cue", text(sheet_for("one_byte.bin", "\r\n"))}, {prefix + "one_byte.bin", one}},
         NOT_A_DISC},
        {{{prefix + "folder.cue", text("FILE \".\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n")}},
         "The sheet asks for the file '.', which is not beside it."},
        {{{prefix + "damaged.chd", chd_damaged_map()}},
         "The CHD image is damaged: its map of hunks does not check out."},
        {{{prefix + "readme_only.zip", zip({{"readme.txt", text("read me")}, {"notes.nfo", text("n")}})}},
         "The archive holds no game file."},
        {{{prefix + "inner.zip", zip({{"readme.txt", text("r")}, {"game.zip", inner}})}}, NESTED},
        {{{prefix + "inner_named.zip", zip({{"game.md", inner}})}}, NESTED},
        {{{prefix + "inner.md.gz", gzip(inner)}}, NESTED},
        {{{prefix + "one.sms", one}}, TOO_SHORT},
        {{{prefix + "one.gg", one}}, TOO_SHORT},
        {{{prefix + "one.sg", one}}, TOO_SHORT},
    };
}

// Writes the files of a set into folder (which ends in its separator); false when one
// cannot be written.
inline bool write_set(const std::string &folder, const SetRefusal &r)
{
    for (const SetFile &f : r.files) {
        FILE *out = std::fopen((folder + f.name).c_str(), "wb");
        if (!out) return false;
        bool ok = f.bytes.empty() || std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) == f.bytes.size();
        if (ok && f.size > (long)f.bytes.size())
            ok = std::fseek(out, f.size - 1, SEEK_SET) == 0 && std::fputc(0, out) == 0;
        if (std::fclose(out) != 0 || !ok) return false;
    }
    return true;
}

inline void remove_set(const std::string &folder, const SetRefusal &r)
{
    for (const SetFile &f : r.files) std::remove((folder + f.name).c_str());
}

// A file of size bytes that takes no room on a disk that keeps holes.
inline bool sparse_file(const std::string &path, long size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fseek(f, size - 1, SEEK_SET) == 0 && std::fputc(0, f) == 0;
    return std::fclose(f) == 0 && ok;
}

}  // namespace game_file_cases
