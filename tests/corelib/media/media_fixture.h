// Files the media tests write: a folder of their own in the temporary folder, small ZIP
// archives (stored or deflated entries) and CSO images (stored or deflated blocks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A path in the tests' temporary folder for name, of the running test case's own.
std::string media_path(const std::string &name);
bool media_write(const std::string &path, const std::vector<uint8_t> &bytes);
// Bytes whose value depends on the offset and a seed, so that a misplaced copy shows.
std::vector<uint8_t> media_pattern(size_t size, uint32_t seed);
// Bytes that do not compress: a file of them is read from the disk, not from one buffer.
std::vector<uint8_t> media_noise(size_t size, uint32_t seed);

struct ZipMember {
    std::string name;
    std::vector<uint8_t> data;
    bool deflate;
};
std::vector<uint8_t> zip_archive(const std::vector<ZipMember> &members);

// A CSO image of data (whole 2,048-byte blocks are indexed); stored[i] keeps block i plain.
std::vector<uint8_t> cso_image(const std::vector<uint8_t> &data, const std::vector<bool> &stored,
                               uint32_t block_size = 2048);
