/*
 * Builds the bytes of test archives and disc images in memory and writes them to files whose names
 * belong to the running test. Both container builders append little-endian fields to a vector and
 * share one raw deflate helper for their packed parts. Offsets are taken from the vector's size as
 * it grows, so the order of the appends is itself part of the format. The contents come from fixed
 * formulas, so a test can compare what it reads with the vector it started from.
 */
#include "media_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <functional>

namespace {

// Low byte first, as ZIP and CSO fields are; bits above the sixteenth are dropped. Through put32,
// 0x04034B50 becomes 50 4B 03 04.
void put16(std::vector<uint8_t> &v, uint32_t x)
{
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
}
void put32(std::vector<uint8_t> &v, uint32_t x)
{
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

std::vector<uint8_t> raw_deflate(const std::vector<uint8_t> &data)
{
    z_stream s{};
    // Negative window bits give a bare deflate stream without zlib's header and checksum, the form
    // that ZIP method 8 and CSO blocks hold.
    deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // Asked after deflateInit2, as the bound depends on the stream's settings. With that much room
    // a single Z_FINISH call completes the stream.
    std::vector<uint8_t> out(deflateBound(&s, (uLong)data.size()) + 16);
    s.next_in = const_cast<Bytef *>(data.data());
    s.avail_in = (uInt)data.size();
    s.next_out = out.data();
    s.avail_out = (uInt)out.size();
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

}  // namespace

// Each test case its own names: natively the cases run as processes side by side.
std::string media_path(const std::string &name)
{
    // Null outside a running test; the id is then empty and such callers share one tag.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string id = test ? std::string(test->test_suite_name()) + "." + test->name() : "";
    char tag[20];
    // Names of parameterised tests contain slashes, so a hash stands in for them. The mask keeps
    // 32 bits, which makes eight hex digits, and a repeated call in one test gives the same path.
    std::snprintf(tag, sizeof tag, "%08zx", std::hash<std::string>{}(id)&0xFFFFFFFFu);
    return ::testing::TempDir() + "corelib_media_" + tag + "_" + name;
}

bool media_write(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty vector may have a null data(), so fwrite is skipped; the file is still created with
    // no bytes in it.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write; it
    // also reports buffered bytes that could not be written.
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> media_pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> v(size);
    // With seed 1, offset 0 gives 101 and offset 8 gives (56 + 101) ^ 1 = 156. The i >> 9 term
    // shifts the values every 512 bytes, so that sectors differ.
    for (size_t i = 0; i < size; i++) v[i] = (uint8_t)((i * 7 + (i >> 9) * 13 + seed * 101) ^ (i >> 3));
    return v;
}

std::vector<uint8_t> media_noise(size_t size, uint32_t seed)
{
    std::vector<uint8_t> v(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the byte is taken from
        // bits 23 to 30.
        v[i] = (uint8_t)(x >> 23);
    }
    return v;
}

std::vector<uint8_t> zip_archive(const std::vector<ZipMember> &members)
{
    std::vector<uint8_t> out, directory;
    for (const ZipMember &m : members) {
        std::vector<uint8_t> body = m.deflate ? raw_deflate(m.data) : m.data;
        // ZIP keeps the checksum of the unpacked data, whichever way the body is stored.
        uint32_t crc = (uint32_t)crc32(0, m.data.data(), (uInt)m.data.size());
        // Taken before the local header is appended, since the directory entry must point at that
        // header.
        uint32_t offset = (uint32_t)out.size();
        put32(out, 0x04034B50);
        put16(out, 20);
        put16(out, 0);
        put16(out, m.deflate ? 8 : 0);
        put32(out, 0);
        put32(out, crc);
        put32(out, (uint32_t)body.size());
        put32(out, (uint32_t)m.data.size());
        put16(out, (uint32_t)m.name.size());
        // The directory entry below states an extra length of 0, so a reader has to use the local
        // header's lengths to find the data. For "g.sms" as first member it starts at 30 + 5 + 4 =
        // 39.
        put16(out, 4);  // an extra field, which the data follows
        out.insert(out.end(), m.name.begin(), m.name.end());
        put32(out, 0xCAFEF00D);
        out.insert(out.end(), body.begin(), body.end());

        put32(directory, 0x02014B50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, m.deflate ? 8 : 0);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, (uint32_t)body.size());
        put32(directory, (uint32_t)m.data.size());
        put16(directory, (uint32_t)m.name.size());
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory.insert(directory.end(), m.name.begin(), m.name.end());
    }
    // Read before the directory is appended, when the size is still the place where it will start.
    uint32_t cd_offset = (uint32_t)out.size();
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, (uint32_t)members.size());
    put16(out, (uint32_t)members.size());
    put32(out, (uint32_t)directory.size());
    put32(out, cd_offset);
    // No archive comment, so the 22-byte end record closes the file.
    put16(out, 0);
    return out;
}

std::vector<uint8_t> cso_image(const std::vector<uint8_t> &data, const std::vector<bool> &stored, uint32_t block_size)
{
    // Rounds down: bytes after the last whole block count in the header's size but get no block.
    uint32_t blocks = (uint32_t)(data.size() / 2048);
    std::vector<uint8_t> out;
    out.insert(out.end(), {'C', 'I', 'S', 'O'});
    put32(out, 24);
    put32(out, (uint32_t)data.size());
    put32(out, 0);
    put32(out, block_size);
    out.insert(out.end(), {1, 0, 0, 0});
    size_t index_at = out.size();
    // Reserves the index with zeroes, since the offsets are known only once the bodies are placed.
    // For four blocks it takes 20 bytes and the first body starts at 44.
    out.resize(out.size() + 4 * (blocks + 1));
    std::vector<uint32_t> index;
    for (uint32_t b = 0; b <= blocks; b++) {
        uint32_t at = (uint32_t)out.size();
        if (b == blocks) {
            // One entry more than there are blocks: it marks where the last body ends, as each
            // following offset does for the block before it.
            index.push_back(at);
            break;
        }
        std::vector<uint8_t> block(data.begin() + b * 2048, data.begin() + (b + 1) * 2048);
        bool plain = b < stored.size() && stored[b];
        // The top bit marks a block stored as it is; the remaining bits hold the offset. Blocks
        // beyond the end of stored are deflated.
        index.push_back(at | (plain ? 0x80000000u : 0));
        std::vector<uint8_t> body = plain ? block : raw_deflate(block);
        out.insert(out.end(), body.begin(), body.end());
    }
    for (uint32_t i = 0; i < index.size(); i++)
        for (int k = 0; k < 4; k++) out[index_at + 4 * i + k] = (uint8_t)(index[i] >> (8 * k));
    return out;
}
