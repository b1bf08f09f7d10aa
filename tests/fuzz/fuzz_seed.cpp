/*
 * Fills an empty corpus folder with starter inputs, one numbered file per seed, and leaves a
 * folder that already holds files as it is.
 */
#include "fuzz_seed.h"

#include <dirent.h>

#include <cstdio>
#include <string>

void fuzz_seed_corpus(int argc, char** argv, const std::vector<std::vector<uint8_t>>& seeds) {
    const char* folder = nullptr;
    for (int i = 1; i < argc && !folder; i++)
        if (argv[i][0] != '-') folder = argv[i];
    if (!folder) return;
    DIR* d = opendir(folder);
    if (!d) return;
    bool empty = true;
    // Names that start with a dot do not count, so the . and .. entries cannot make the folder
    // look used.
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') empty = false;
    closedir(d);
    if (!empty) return;
    for (size_t i = 0; i < seeds.size(); i++) {
        const std::string name = std::string(folder) + "/seed" + std::to_string(i);
        if (FILE* f = std::fopen(name.c_str(), "wb")) {
            std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
            std::fclose(f);
        }
    }
}
