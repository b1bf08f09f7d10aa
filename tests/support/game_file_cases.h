// Game files the loader refuses, each with the exact reason it gives, shared by the
// tests of the program's game-file reader and of vantrel_headless. The ZIP archives are
// built byte by byte, so a member can claim any packing method, flag or check sum.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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
    Bytes data;          // unpacked
    uint16_t method = 0; // 0 stored, 8 deflated; anything else is written as stored bytes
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
    };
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
