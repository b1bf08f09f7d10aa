// MOVE and MOVEA (lines 1, 2 and 3): one handler per size, source kind and destination
// kind. The source is read before the destination's extension words are fetched; a long
// written to -(An) goes out as two words, low word first.
#include "fm68k_ops.h"

template <int SIZE, int S, int D> static void op_move(Fm68kContext *c)
{
    uint32_t op = c->cur_opcode;
    uint32_t v = ea_read<S, SIZE>(c, (int)(op & 7));
    int dreg = (int)((op >> 9) & 7);
    if (D == EA_AN) {
        c->regs[8 + dreg] = SIZE == 2 ? (uint32_t)(int32_t)(int16_t)v : v;
    } else {
        flags_logic<SIZE>(c, v);
        if (D == EA_DN) {
            write_dreg<SIZE>(c, dreg, v);
        } else {
            uint32_t a = ea_address<D, SIZE>(c, dreg);
            if (SIZE == 4 && D == EA_PD) {
                c->write16(a + 2, (uint16_t)v);
                c->write16(a, (uint16_t)(v >> 16));
            } else {
                mem_write<SIZE>(c, a, v);
            }
        }
    }
    c->cycles_left -= 4 + fm68k_ea_time(S, SIZE) + fm68k_ea_time(D == EA_PD ? EA_AI : D, SIZE);
}

template <int SIZE, int S> struct MoveRow {
#define H(d) &op_move<SIZE, S, d>
    static constexpr Fm68kHandler row[EA_KINDS] = FM68K_EA_ROW(H);
#undef H
};

template <int SIZE> struct MoveTable {
#define R(s) MoveRow<SIZE, s>::row
    static constexpr const Fm68kHandler *rows[EA_KINDS] = FM68K_EA_ROW(R);
#undef R
};

void fm68k_fill_moves(Fm68kHandler *table)
{
    static const int line[3] = {0x1000, 0x3000, 0x2000};
    static const int sizes[3] = {1, 2, 4};
    const Fm68kHandler *const *rows[3] = {MoveTable<1>::rows, MoveTable<2>::rows, MoveTable<4>::rows};
    for (int z = 0; z < 3; z++) {
        unsigned sources = sizes[z] == 1 ? EAS_DATA : EAS_ALL;
        for (int dmode = 0; dmode < 8; dmode++) {
            for (int dreg = 0; dreg < 8; dreg++) {
                int d = fm68k_ea_kind(dmode, dreg);
                if (d < 0 || d > EA_AL || (d == EA_AN && sizes[z] == 1)) continue;
                // The source kinds of this destination, one per source mode and register.
                Fm68kHandler row[EA_KINDS];
                for (int k = 0; k < EA_KINDS; k++) row[k] = rows[z][k][d];
                fm68k_fill_ea(table, (uint32_t)(line[z] | (dreg << 9) | (dmode << 6)), sources, row);
            }
        }
    }
}
