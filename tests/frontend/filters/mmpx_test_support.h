// Shared by the MMPX Enhanced tests: a palette of test colours and the corner rule's
// input made from a 5 x 5 neighbourhood.
#ifndef VANTREL_TESTS_MMPX_TEST_SUPPORT_H
#define VANTREL_TESTS_MMPX_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "frontend/filters/mmpx_enhanced.h"

inline uint16_t mmpx_test_colour(char c)
{
    switch (c) {
    case '#': return 0xFFFF;
    case 'y': return 0x8410;  // grey, luma 0.513
    case 'w': return 0xC618;  // light grey, near white and near y
    case 'd': return 0x4208;  // dark grey
    case 'r': return 0xF800;
    case 'g': return 0x07E0;
    case 'b': return 0x001F;
    case 'k': return 0x0001;  // nearly black
    default: return 0x0000;
    }
}

// The 5 x 5 cells around E in the rule's own frame, rows from two above to two below:
//   PQ Pl P  Pr PR
//   Qu A  B  C  Ru
//   Q  D  E  F  R
//   Qd G  H  I  Rd
//   SQ Sl S  Sr (SR)
inline MmpxCornerInput mmpx_test_rule_input(const std::vector<std::string> &rows)
{
    MmpxColour col[5][5];
    uint32_t key[5][5];
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 5; x++) {
            col[y][x] = mmpx_colour_from_rgb565(mmpx_test_colour(rows[y][x]));
            key[y][x] = mmpx_colour_key(col[y][x]);
        }
    MmpxCornerInput in;
    in.PQ = key[0][0];
    in.Pl = key[0][1];
    in.P = key[0][2];
    in.Pr = key[0][3];
    in.PR = key[0][4];
    in.Qu = key[1][0];
    in.A = key[1][1];
    in.B = key[1][2];
    in.C = key[1][3];
    in.Ru = key[1][4];
    in.Q = key[2][0];
    in.D = key[2][1];
    in.E = key[2][2];
    in.F = key[2][3];
    in.R = key[2][4];
    in.Qd = key[3][0];
    in.G = key[3][1];
    in.H = key[3][2];
    in.I = key[3][3];
    in.Rd = key[3][4];
    in.SQ = key[4][0];
    in.Sl = key[4][1];
    in.S = key[4][2];
    in.Sr = key[4][3];
    in.e = col[2][2];
    in.b = col[1][2];
    in.d = col[2][1];
    in.c = col[1][3];
    in.g = col[3][1];
    in.luma_e = mmpx_luma(in.e);
    in.luma_b = mmpx_luma(in.b);
    in.luma_d = mmpx_luma(in.d);
    in.luma_f = mmpx_luma(col[2][3]);
    in.luma_h = mmpx_luma(col[3][2]);
    return in;
}

#endif
