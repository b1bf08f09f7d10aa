// Starting assembled programs through the headless runner's library.
#include "programs_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "headless_machine.h"
#include "machine.h"

namespace {

// Starts a game in the headless core, steps it and reads back its RAM. Both start functions go
// through load, which clears the settings, adds and applies the given ones, and only then loads
// the file; the first failing step ends it with a test failure. The RAM readers look at live core
// memory, so they show the state after the last run.
bool load(const std::string &path, const std::vector<std::string> &settings)
{
    char error[600];
    headless_settings_clear();
    for (const std::string &s : settings) {
        if (!headless_settings_add(s.c_str(), error, sizeof error)) {
            ADD_FAILURE() << error;
            return false;
        }
    }
    if (!headless_settings_apply(error, sizeof error)) {
        ADD_FAILURE() << error;
        return false;
    }
    if (!headless_load(path.c_str(), error, sizeof error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return true;
}

}  // namespace

bool start(const char *file, const std::vector<std::string> &settings)
{
    return load(std::string(VANTREL_PROGRAMS) + "/" + file, settings);
}

bool start_path(const std::string &path) { return load(path, {}); }

void run(int frames, uint16_t pad)
{
    for (int i = 0; i < frames; i++) headless_run_frame(pad);
}

// The mask maps $C000 to index 0 and $DFFF to $1FFF.
uint8_t ram8(uint32_t address) { return work_ram[address & 0x1FFF]; }
uint16_t ram8_word(uint32_t address) { return (uint16_t)(ram8(address) | ram8(address + 1) << 8); }
// Unlike ram8, the address is a plain index without a mask, so address + 1 must stay inside
// z80_ram.
uint16_t z80_ram_word(uint32_t address) { return (uint16_t)(z80_ram[address] | z80_ram[address + 1] << 8); }

// Both ends count: first 2 and last 6 average five words, from table + 4 to table + 12.
double mean_passes(uint16_t (*word)(uint32_t), uint32_t table, int first, int last)
{
    double sum = 0;
    for (int i = first; i <= last; i++) sum += word(table + 2 * (uint32_t)i);
    return sum / (last - first + 1);
}

std::vector<uint8_t> read_program(const char *file)
{
    std::vector<uint8_t> d;
    std::string path = std::string(VANTREL_PROGRAMS) + "/" + file;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return d;
    int c;
    while ((c = std::fgetc(f)) != EOF) d.push_back((uint8_t)c);
    std::fclose(f);
    return d;
}

bool write_temp(const std::string &name, const std::vector<uint8_t> &d, std::string *path)
{
    *path = testing::TempDir() + name;
    FILE *f = std::fopen(path->c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(d.data(), 1, d.size(), f) == d.size();
    // fclose comes first so the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}
