// POSIX side of the game list's system calls (native builds and their tests). Paths keep
// the program's "\" separators and are turned into "/" here.
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "browser_system_os.h"
#include "base/text_nocase.h"

namespace {

std::string native(const char *path)
{
    std::string s = path;
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// The added seconds move the start from 1970 to 1601, so a file dated exactly 1970-01-01 UTC gives
// 116444736000000000. Both platforms' times are then on the same scale.
uint64_t file_time_of(const struct stat &st)
{
    // FILETIME: 100 ns steps since 1601.
    return ((uint64_t)st.st_mtim.tv_sec + 11644473600ull) * 10000000ull + (uint64_t)st.st_mtim.tv_nsec / 100;
}

// A whole listing read up front; next is the index of the entry to hand out. The search handle
// given to callers is a pointer to this.
struct Search {
    std::vector<BrowserFind> found;
    size_t next = 0;
};

bool matches(const char *name, const std::string &mask)
{
    if (mask == "*") return true;
    // A mask without a leading star, or a shorter one, has to equal the whole name.
    if (mask.size() < 2 || mask[0] != '*') return same_nocase(name, mask.c_str());
    size_t n = std::strlen(name), m = mask.size() - 1;
    // Compares only the tail: for "*.md" m is 3, so "Sonic.MD" (n 8) is compared from offset 5.
    // The length test comes first so that the offset cannot go below the name's start.
    return n >= m && same_nocase(name + n - m, mask.c_str() + 1);
}

}  // namespace

void *os_find_first(const char *pattern, BrowserFind *out)
{
    const char *cut = std::strrchr(pattern, '\\');
    // The split is made at the last backslash, before any conversion, so a pattern written only
    // with "/" finds nothing.
    if (!cut) return nullptr;
    std::string folder = native(std::string(pattern, cut).c_str()), mask = cut + 1;
    DIR *dir = opendir(folder.c_str());
    if (!dir) return nullptr;
    Search *s = new (std::nothrow) Search;
    if (!s) {
        closedir(dir);
        return nullptr;
    }
    while (struct dirent *e = readdir(dir)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..") || !matches(e->d_name, mask)) continue;
        struct stat st;
        // stat follows links, so a link to a folder counts as a folder, and a link whose target is
        // gone is left out.
        if (stat((folder + "/" + e->d_name).c_str(), &st) != 0) continue;
        BrowserFind f{};
        // A name that does not fit with its terminator is skipped whole, since a cut name would
        // point to no file or to another one.
        if (std::strlen(e->d_name) >= sizeof f.name) continue;
        std::strcpy(f.name, e->d_name);
        f.is_folder = S_ISDIR(st.st_mode) ? 1 : 0;
        f.size = f.is_folder ? 0 : (uint64_t)st.st_size;
        f.write_time = file_time_of(st);
        s->found.push_back(f);
    }
    closedir(dir);
    // A listing in name order, as the usual Windows file systems give it.
    std::sort(s->found.begin(), s->found.end(),
              [](const BrowserFind &a, const BrowserFind &b) { return std::strcmp(a.name, b.name) < 0; });
    // The first entry goes out through the same step as the later ones. An empty listing is freed
    // here, so null leaves the caller nothing to close.
    if (!os_find_next(s, out)) {
        delete s;
        return nullptr;
    }
    return s;
}

int os_find_next(void *search, BrowserFind *out)
{
    Search *s = (Search *)search;
    if (s->next >= s->found.size()) return 0;
    *out = s->found[s->next++];
    return 1;
}

void os_find_close(void *search) { delete (Search *)search; }

int os_path_kind(const char *path, uint64_t *size)
{
    struct stat st;
    if (stat(native(path).c_str(), &st) != 0) return 0;
    if (size) *size = S_ISDIR(st.st_mode) ? 0 : (uint64_t)st.st_size;
    return S_ISDIR(st.st_mode) ? 2 : 1;
}

int os_read_head_shared(const char *path, void *buffer, int size)
{
    int fd = ::open(native(path).c_str(), O_RDONLY);
    if (fd < 0) return -1;
    int got = 0;
    // One read may return fewer bytes than asked for, so it repeats until the buffer is full or
    // the file ends. A short file gives its own length; an error drops what was read and gives -1.
    while (got < size) {
        ssize_t n = ::read(fd, (char *)buffer + got, (size_t)(size - got));
        if (n < 0) {
            got = -1;
            break;
        }
        if (n == 0) break;
        got += (int)n;
    }
    ::close(fd);
    return got;
}

int os_start_thread(int (*procedure)(void *), void *argument)
{
    // Without detach, destroying the still joinable thread object would end the program.
    std::thread(procedure, argument).detach();
    return 1;
}

uint32_t os_tick_ms(void)
{
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the count wraps to 0 about every 49.7 days; unsigned
    // subtraction of two ticks still gives the time between them.
    return (uint32_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
// Native builds carry no resources.
const uint8_t *os_genre_resource(uint32_t *size)
{
    *size = 0;
    return nullptr;
}
#endif
