// Tables of cases for parameterised tests. A case record starts with `const char* name`;
// the suite is instantiated with case_name<Case> (or numbered_case_name<Case> where two
// rows may share a name), and VANTREL_PRINT_CASE_BY_NAME(Case) makes a failure message
// show the case by its name instead of its bytes:
//
//     struct RowsCase { const char* name; int rows; };
//     VANTREL_PRINT_CASE_BY_NAME(RowsCase)
//     INSTANTIATE_TEST_SUITE_P(Models, FrameRows, ::testing::ValuesIn(rows_cases), case_name<RowsCase>);
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

// A test name keeps the letters and digits of the case's name; anything else becomes '_'
// ("start above 8M" names the test start_above_8M).
inline std::string test_name_of(const char *name)
{
    std::string s = name;
    for (char &ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
}

template <typename Case> std::string case_name(const ::testing::TestParamInfo<Case> &info)
{
    return test_name_of(info.param.name);
}

// The case's name and its place in the table.
template <typename Case> std::string numbered_case_name(const ::testing::TestParamInfo<Case> &info)
{
    return test_name_of(info.param.name) + "_" + std::to_string(info.index);
}

// Declared beside the case record, so that GoogleTest finds it.
#define VANTREL_PRINT_CASE_BY_NAME(Case) \
    inline void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }
