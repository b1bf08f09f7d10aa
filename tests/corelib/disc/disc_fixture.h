// Files of the disc tests: a folder of the running case's own, sheets and track files in
// it, MPEG audio headers, disc headers, and the drive's table read back as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace disc_fixture {

// A folder for the running case, emptied at the start and removed by the destructor.
struct CaseFolder {
    std::string dir;  // ends in '/'
    CaseFolder();
    ~CaseFolder();
    std::string path(const std::string &name) const { return dir + name; }
    void write(const std::string &name, const std::vector<uint8_t> &bytes) const;
    void write_text(const std::string &name, const std::string &text) const;
    // A file of size bytes whose first bytes are head; the rest is a hole (sparse).
    void write_sparse(const std::string &name, const std::vector<uint8_t> &head, int64_t size) const;
};

// A data track of sectors 2,048- or 2,352-byte sectors whose first holds the disc
// header with the serial field (at 0x180 of the header).
std::vector<uint8_t> data_track(int sectors, int sector_size, const char *serial = "GM 00000000-00");
// An MPEG-1 Layer III frame header at 44.1 kHz of bit-rate index (4 bytes).
std::vector<uint8_t> mp3_header(int rate_index);

// The drive's table as "type:start-end" per entry, entries 0 to last - 1, with the
// lead-out's start: "1:0-10 9:10-20 |20".
std::string toc_text();
// The log lines captured so far that contain text.
int log_count(const std::string &text);

}  // namespace disc_fixture
