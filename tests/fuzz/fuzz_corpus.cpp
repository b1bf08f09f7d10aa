/*
 * Gives fuzz targets their starting inputs and their files on disk. Seeding runs through stdio and
 * quietly does nothing without a usable, empty folder. The scratch path is built on first request,
 * shared by later calls and removed with its contents at normal exit. Whole-file reads and writes
 * loop over system calls, since one call may move fewer bytes than asked.
 */
#include "fuzz_corpus.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

void fuzz_seed_corpus(int argc, char **argv, const std::vector<std::vector<uint8_t>> &seeds)
{
    const char *folder = nullptr;
    for (int i = 1; i < argc && !folder; i++)
        if (argv[i][0] != '-') folder = argv[i];
    if (!folder) return;
    DIR *d = opendir(folder);
    if (!d) return;
    bool empty = true;
    // Skipping dot names passes over "." and "..", which would otherwise make every folder look
    // filled; hidden files don't count either.
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') empty = false;
    closedir(d);
    if (!empty) return;
    for (size_t i = 0; i < seeds.size(); i++) {
        const std::string name = std::string(folder) + "/seed" + std::to_string(i);
        if (FILE *f = std::fopen(name.c_str(), "wb")) {
            std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
            std::fclose(f);
        }
    }
}

namespace {
std::string scratch_folder;
}

const std::string &fuzz_scratch_folder(void)
{
    if (scratch_folder.empty()) {
        struct stat st;
        const char *base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
        scratch_folder = std::string(base) + "/vantrel_fuzz_" + std::to_string(getpid()) + "/";
        mkdir(scratch_folder.c_str(), 0700);
        // Runs before scratch_folder is destroyed, as the string was constructed before this
        // registration. An abort skips it and leaves the folder behind.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch_folder, ec);
        });
    }
    return scratch_folder;
}

std::string fuzz_scratch_file(const char *name, const uint8_t *data, size_t size)
{
    const std::string path = fuzz_scratch_folder() + name;
    fuzz_write_file(path, data, size);
    return path;
}

bool fuzz_write_file(const std::string &path, const uint8_t *data, size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t at = 0; ok && at < size;) {
        const ssize_t n = write(fd, data + at, size - at);
        ok = n > 0;
        // After a short write, say 100 of 300 bytes, the next pass starts at 100.
        at += ok ? (size_t)n : 0;
    }
    // Closing comes first so that a failed write still releases the descriptor.
    return close(fd) == 0 && ok;
}

bool fuzz_read_file(const std::string &path, std::vector<uint8_t> &v)
{
    v.clear();
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok) {
        v.resize((size_t)st.st_size);
        size_t at = 0;
        for (ssize_t n; at < v.size() && (n = read(fd, v.data() + at, v.size() - at)) > 0;) at += (size_t)n;
        // An early end or read error leaves at short of the size, so the call fails.
        ok = at == v.size();
    }
    close(fd);
    return ok;
}
