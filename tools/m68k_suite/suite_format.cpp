/*
 * Reads binary 68000 test files and runs their tests through a callback supplied by the caller.
 * suite_run_folder loads one file at a time into memory, wraps it in a SuiteReader and alternates
 * between suite_read_test, which decodes the next record, and run_one, which judges it. The reader
 * is a cursor that moves only forward, so fields must be read in exactly the order they are
 * stored. Its ok flag is never set back to true, which lets the parsing code read several fields
 * and check once.
 */
#include "suite_format.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>

#include "../../core/byte_order.h"

// A short read returns 0, clears ok and drops the remaining bytes, so a smaller read cannot
// succeed afterwards from the middle of a broken field.
uint32_t SuiteReader::u32()
{
    if (left < 4) {
        ok = false;
        left = 0;
        return 0;
    }
    uint32_t v = get_le32(p);
    p += 4;
    left -= 4;
    return v;
}

uint16_t SuiteReader::u16()
{
    if (left < 2) {
        ok = false;
        left = 0;
        return 0;
    }
    uint16_t v = get_le16(p);
    p += 2;
    left -= 2;
    return v;
}

uint8_t SuiteReader::u8()
{
    if (left < 1) {
        ok = false;
        return 0;
    }
    left--;
    return *p++;
}

void SuiteReader::skip(size_t n)
{
    if (left < n) {
        ok = false;
        left = 0;
        return;
    }
    p += n;
    left -= n;
}

// Decodes one processor state: length, marker, 19 registers, two prefetch words, then a counted
// list of RAM entries. The length is only checked for its minimum; the fields themselves move the
// cursor.
static bool read_state(SuiteReader &r, SuiteState &s)
{
    uint32_t len = r.u32();
    if (r.u32() != 0x01234567 || len < 8) return false;
    for (uint32_t &v : s.reg) v = r.u32();
    s.prefetch[0] = r.u32();
    s.prefetch[1] = r.u32();
    uint32_t n = r.u32();
    // An entry takes 6 bytes, so 60 remaining bytes allow at most 10. Checking before the resize
    // keeps a damaged count from causing a huge allocation.
    if (!r.ok || n > r.left / 6) return false;
    s.ram.resize(n);
    for (SuiteRam &w : s.ram) {
        w.address = r.u32() & 0xFFFFFF;
        w.value = r.u16();
    }
    return r.ok;
}

bool suite_read_test(SuiteReader &r, SuiteTest &t)
{
    uint32_t len = r.u32();
    // The length counts its own word and the marker, both already consumed: with 92 bytes left, a
    // length up to 100 passes. Testing len < 8 first keeps the subtraction from wrapping.
    if (r.u32() != 0xABC12367 || len < 8 || len - 4 > r.left + 4) return false;
    uint32_t name_len = r.u32();
    if (r.u32() != 0x89ABCDEF) return false;
    uint32_t chars = r.u32();
    if (!r.ok || chars > r.left || name_len > r.left + 8) return false;
    t.name.assign((const char *)r.p, chars);
    r.skip(chars);
    if (!read_state(r, t.initial) || !read_state(r, t.final_state)) return false;
    // The length word of the transaction block is read only to step over it.
    r.u32();
    if (r.u32() != 0x456789AB) return false;
    t.clocks = r.u32();
    uint32_t count = r.u32();
    // The shortest transaction is 5 bytes, a kind byte and a 32-bit word.
    if (!r.ok || count > r.left / 5) return false;
    // The caller reuses one SuiteTest for a whole file, so flags from the previous record must be
    // cleared here.
    t.data_fault = t.program_fault = false;
    for (uint32_t i = 0; i < count && r.ok; i++) {
        uint8_t kind = r.u8();
        r.u32();
        // Kind 0 ends after its first 5 bytes; other kinds carry 20 more, the function code and 16
        // skipped bytes.
        if (kind != 0) {
            uint32_t fc = r.u32();
            r.skip(16);
            if (kind == 4 || kind == 5) {
                // Function codes 2 and 6 are user and supervisor program space, and both give 2
                // under the mask; codes 1 and 5, the data spaces, give 1.
                if ((fc & 3) == 2) t.program_fault = true;
                else t.data_fault = true;
            }
        }
    }
    return r.ok;
}

static bool read_file(const std::string &path, std::vector<uint8_t> &out)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    // The buffer is shared by successive files, so the previous contents must go first.
    out.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    fclose(f);
    return true;
}

long suite_run_folder(const std::string &folder, const SuiteOptions &options, SuiteRunOne run_one)
{
    std::vector<std::string> files;
    DIR *dir = opendir(folder.c_str());
    if (!dir) {
        fprintf(stderr, "cannot open folder %s\n", folder.c_str());
        return -1;
    }
    while (dirent *e = readdir(dir)) {
        std::string n = e->d_name;
        // The suffix is 9 characters long; requiring more rejects a file named only by the suffix.
        if (n.size() > 9 && n.compare(n.size() - 9, 9, ".json.bin") == 0) files.push_back(n);
    }
    closedir(dir);
    // readdir promises no order, so sorting makes the output repeatable.
    std::sort(files.begin(), files.end());

    unsigned long passed = 0, failed = 0, expected = 0;
    std::vector<uint8_t> data;
    for (const std::string &file : files) {
        bool wanted = options.only.empty();
        for (const std::string &prefix : options.only) wanted = wanted || file.compare(0, prefix.size(), prefix) == 0;
        if (!wanted) continue;
        if (!read_file(folder + "/" + file, data)) {
            printf("%s: cannot read\n", file.c_str());
            failed++;
            continue;
        }
        // The reader points into data, which must stay unchanged until this file's tests are done.
        SuiteReader r{data.data(), data.size()};
        uint32_t magic = r.u32(), count = r.u32();
        if (magic != 0x1A3F5D71) {
            printf("%s: not a suite file\n", file.c_str());
            failed++;
            continue;
        }
        unsigned file_pass = 0, file_fail = 0, file_expected = 0;
        int shown = 0;
        SuiteTest t;
        for (uint32_t i = 0; i < count; i++) {
            // A damaged record leaves no known start for the next one, so the file ends here with
            // one failure. Damage at index 10 after ten passes in a file of 250 prints 10/250
            // passed, 1 FAILED.
            if (!suite_read_test(r, t)) {
                printf("%s: damaged test record %u\n", file.c_str(), i);
                file_fail++;
                break;
            }
            std::string diff;
            SuiteVerdict verdict = run_one(file, t, diff);
            if (verdict == SUITE_PASS) {
                file_pass++;
            } else if (verdict == SUITE_EXPECTED) {
                file_expected++;
                // Expected differences and failures draw on the same per-file printing limit.
                if (options.show_expected && shown < options.show) {
                    printf("  (expected) %s:%s\n", t.name.c_str(), diff.c_str());
                    shown++;
                }
            } else {
                file_fail++;
                if (shown < options.show) {
                    printf("  %s:%s\n", t.name.c_str(), diff.c_str());
                    shown++;
                }
            }
        }
        printf("%s: %u/%u passed", file.c_str(), file_pass, count);
        if (file_expected) printf(", %u expected differences", file_expected);
        if (file_fail) printf(", %u FAILED", file_fail);
        printf("\n");
        passed += file_pass;
        failed += file_fail;
        expected += file_expected;
    }
    if (expected) printf("%lu expected differences\n", expected);
    printf("%lu passed, %lu failed\n", passed, failed);
    return (long)failed;
}

// Options other than --sub take the following argument as their value. sub is only ever set to
// true, so the caller must initialise it.
bool suite_parse_args(int argc, char **argv, std::string &folder, SuiteOptions &options, bool &sub)
{
    if (argc < 2) return false;
    folder = argv[1];
    for (int i = 2; i < argc; i++) {
        if (!strcmp(argv[i], "--sub")) {
            sub = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        if (!strcmp(argv[i], "--show")) options.show = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--only")) options.only.push_back(argv[i + 1]);
        else if (!strcmp(argv[i], "--expected")) options.show_expected = atoi(argv[i + 1]) != 0;
        else return false;
        i++;
    }
    return true;
}
