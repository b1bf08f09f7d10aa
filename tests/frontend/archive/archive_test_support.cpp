/*
 * Builds the files and archives that the archive tests feed to the program, and reads the results
 * back. ZIPs are written in-process through minizip straight from memory, while a .7z needs its
 * members laid out as real files, through put_file, in a scratch folder that the 7zz command then
 * packs. Varied but repeatable content comes from rom_bytes, and names in the temporary folder
 * carry the process id. A global test environment is registered while statics are initialised, so
 * it is in place before the tests run.
 */
#include "archive_test_support.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdio>
#include <cstdlib>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "own_work_folder.h"
#include "base/paths.h"

namespace {
::testing::Environment *const own_work_folder =
    ::testing::AddGlobalTestEnvironment(new OwnWorkFolder("vantrel-archive-tests-"));
}  // namespace

void put_file(const std::string &path, const std::string &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string read_file(const std::string &path)
{
    std::string out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char piece[65536];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) out.append(piece, n);
    std::fclose(f);
    return out;
}

bool file_exists(const std::string &path) { return platform_file_exists(path.c_str()) != 0; }

void make_zip(const std::string &path, const Members &members, int level)
{
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!z) return;
    for (const auto &m : members) {
        zip_fileinfo info = {};
        // Level 0 also selects method 0, so the bytes are stored; another level uses deflate.
        zipOpenNewFileInZip(z, m.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, level ? Z_DEFLATED : 0, level);
        if (!m.second.empty()) zipWriteInFileInZip(z, m.second.data(), (unsigned)m.second.size());
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
}

bool make_7z(const std::string &path, const Members &members, const std::string &switches)
{
#ifdef _WIN32
    (void)path, (void)members, (void)switches;
    return false;
#else
    // The scratch folder sits beside the archive, and both are deleted first, because the tool's
    // "a" command adds to an existing archive and would keep members of an earlier call.
    std::string work = path + ".in";
    std::system(("rm -rf '" + work + "' '" + path + "' && mkdir -p '" + work + "'").c_str());
    std::string names;
    for (const auto &m : members) {
        std::string full = work + "/" + m.first;
        if (!m.first.empty() && m.first.back() == '/') {
            std::system(("mkdir -p '" + full + "'").c_str());
        } else {
            size_t slash = full.rfind('/');
            std::system(("mkdir -p '" + full.substr(0, slash) + "'").c_str());
            put_file(full, m.second);
        }
        std::string entry = m.first;
        if (!entry.empty() && entry.back() == '/') entry.pop_back();
        names += " '" + entry + "'";
    }
    char cwd[1024] = ".";
    if (!getcwd(cwd, sizeof cwd)) return false;
    // The tool runs after a cd into the scratch folder, so a relative archive path has to be
    // anchored to the folder the tests run in.
    std::string absolute = path[0] == '/' ? path : std::string(cwd) + "/" + path;
    int rc = std::system(
        ("cd '" + work + "' && 7zz a -bso0 -bsp0 -y " + switches + " '" + absolute + "'" + names + " > /dev/null 2>&1")
            .c_str());
    std::system(("rm -rf '" + work + "'").c_str());
    return rc == 0;
#endif
}

std::string temp_folder(void)
{
    char folder[300];
    return platform_temp_folder(folder, sizeof folder) ? folder : "";
}

std::string temp_name(const std::string &prefix, const std::string &extension)
{
    return temp_folder() + prefix + std::to_string(platform_process_id()) + extension;
}

std::string rom_bytes(size_t n, int seed)
{
    std::string s(n, '\0');
    uint32_t x = 0x12345u + (uint32_t)seed * 7919u;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the lowest bits of this generator repeat quickly; bit 0
        // simply alternates. The same seed gives the same bytes each time.
        s[i] = (char)(x >> 16);
    }
    return s;
}
