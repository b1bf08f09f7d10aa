// The scan code and extended flag a key's name is asked for: the keypad's digits by
// their own codes whatever Windows maps them to, the navigation keys and the other E0
// keys extended, and nothing for a key without a scan code.
#include <gtest/gtest.h>

#include "key_names.h"
#include "tests/support/test_cases.h"

namespace {

constexpr long EXT = 1L << 24;

struct KeyCase {
    const char *name;
    int vk;
    unsigned mapped;  // what MapVirtualKey answered
    long code;
};
VANTREL_PRINT_CASE_BY_NAME(KeyCase)

const KeyCase key_cases[] = {
    {"Num 1 mapped to nothing", 0x61, 0, 0x4F << 16},
    {"Num 1 mapped to its scan code", 0x61, 0x4F, 0x4F << 16},
    {"Num 0", 0x60, 0, 0x52 << 16},
    {"Num 2", 0x62, 0, 0x50 << 16},
    {"Num 3", 0x63, 0, 0x51 << 16},
    {"Num 4", 0x64, 0, 0x4B << 16},
    {"Num 5", 0x65, 0, 0x4C << 16},
    {"Num 6", 0x66, 0, 0x4D << 16},
    {"Num 7", 0x67, 0, 0x47 << 16},
    {"Num 8", 0x68, 0, 0x48 << 16},
    {"Num 9", 0x69, 0, 0x49 << 16},
    {"Num point", 0x6E, 0, 0x53 << 16},
    {"Num 1 with Ctrl", 0x10061, 0, 0x4F << 16},
    {"End beside the keypad", 0x23, 0x4F, 0x4F << 16 | EXT},
    {"Home", 0x24, 0x47, 0x47 << 16 | EXT},
    {"Page Up", 0x21, 0x49, 0x49 << 16 | EXT},
    {"Down arrow", 0x28, 0x50, 0x50 << 16 | EXT},
    {"Insert", 0x2D, 0x52, 0x52 << 16 | EXT},
    {"Delete", 0x2E, 0x53, 0x53 << 16 | EXT},
    {"Num divide", 0x6F, 0x35, 0x35 << 16 | EXT},
    {"Num multiply", 0x6A, 0x37, 0x37 << 16},
    {"Num Lock", 0x90, 0x45, 0x45 << 16 | EXT},
    {"Enter", 0x0D, 0x1C, 0x1C << 16},
    {"left Windows", 0x5B, 0x5B, 0x5B << 16 | EXT},
    {"menu key", 0x5D, 0x5D, 0x5D << 16 | EXT},
    {"left Ctrl", 0xA2, 0x1D, 0x1D << 16},
    {"right Ctrl", 0xA3, 0x1D, 0x1D << 16 | EXT},
    {"right Alt", 0xA5, 0x38, 0x38 << 16 | EXT},
    {"A", 'A', 0x1E, 0x1E << 16},
    {"a key Windows maps nowhere", 0xFF, 0, 0},
    {"an extended key Windows maps nowhere", 0x2E, 0, 0},
};

class KeyNameCode : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyNameCode, IsTheKeysScanCodeAndFlag)
{
    const KeyCase &k = GetParam();
    EXPECT_EQ(key_name_code(k.vk, k.mapped), k.code);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyNameCode, ::testing::ValuesIn(key_cases), case_name<KeyCase>);

}  // namespace
