// Cycle-exact OPN2. Every stage of the chip advances one step per cycle, each stage
// working on its own slot of the 24, so register writes, key-ons and the output
// multiplexer land on the cycle the hardware gives them.
#include "opn2.h"

#include <cstring>

int opn2_chip_type = OPN2_TYPE_YM2612;

// round(-log2(sin((i + 0.5) * pi / 512)) * 256): a quarter sine wave, attenuation in 1/256 octaves.
constexpr uint16_t opn2_logsin_rom[256] = {
    2137, 1731, 1543, 1419, 1326, 1252, 1190, 1137, 1091, 1050, 1013, 979, 949, 920, 894, 869, 846, 825, 804, 785,
    767,  749,  732,  717,  701,  687,  672,  659,  646,  633,  621,  609, 598, 587, 576, 566, 556, 546, 536, 527,
    518,  509,  501,  492,  484,  476,  468,  461,  453,  446,  439,  432, 425, 418, 411, 405, 399, 392, 386, 380,
    375,  369,  363,  358,  352,  347,  341,  336,  331,  326,  321,  316, 311, 307, 302, 297, 293, 289, 284, 280,
    276,  271,  267,  263,  259,  255,  251,  248,  244,  240,  236,  233, 229, 226, 222, 219, 215, 212, 209, 205,
    202,  199,  196,  193,  190,  187,  184,  181,  178,  175,  172,  169, 167, 164, 161, 159, 156, 153, 151, 148,
    146,  143,  141,  138,  136,  134,  131,  129,  127,  125,  122,  120, 118, 116, 114, 112, 110, 108, 106, 104,
    102,  100,  98,   96,   94,   92,   91,   89,   87,   85,   83,   82,  80,  78,  77,  75,  74,  72,  70,  69,
    67,   66,   64,   63,   62,   60,   59,   57,   56,   55,   53,   52,  51,  49,  48,  47,  46,  45,  43,  42,
    41,   40,   39,   38,   37,   36,   35,   34,   33,   32,   31,   30,  29,  28,  27,  26,  25,  24,  23,  23,
    22,   21,   20,   20,   19,   18,   17,   17,   16,   15,   15,   14,  13,  13,  12,  12,  11,  10,  10,  9,
    9,    8,    8,    7,    7,    7,    6,    6,    5,    5,    5,    4,   4,   4,   3,   3,   3,   2,   2,   2,
    2,    1,    1,    1,    1,    1,    1,    1,    0,    0,    0,    0,   0,   0,   0,   0,
};

// round((2^(i / 256) - 1) * 1024): the fraction of the power-of-two converter.
constexpr uint16_t opn2_exp_rom[256] = {
    0,   3,   6,   8,   11,  14,  17,  20,  22,  25,  28,   31,   34,   37,   40,  42,  45,  48,  51,  54,  57,  60,
    63,  66,  69,  72,  75,  78,  81,  84,  87,  90,  93,   96,   99,   102,  105, 108, 111, 114, 117, 120, 123, 126,
    130, 133, 136, 139, 142, 145, 148, 152, 155, 158, 161,  164,  168,  171,  174, 177, 181, 184, 187, 190, 194, 197,
    200, 204, 207, 210, 214, 217, 220, 224, 227, 231, 234,  237,  241,  244,  248, 251, 255, 258, 262, 265, 268, 272,
    276, 279, 283, 286, 290, 293, 297, 300, 304, 308, 311,  315,  318,  322,  326, 329, 333, 337, 340, 344, 348, 352,
    355, 359, 363, 367, 370, 374, 378, 382, 385, 389, 393,  397,  401,  405,  409, 412, 416, 420, 424, 428, 432, 436,
    440, 444, 448, 452, 456, 460, 464, 468, 472, 476, 480,  484,  488,  492,  496, 501, 505, 509, 513, 517, 521, 526,
    530, 534, 538, 542, 547, 551, 555, 560, 564, 568, 572,  577,  581,  585,  590, 594, 599, 603, 607, 612, 616, 621,
    625, 630, 634, 639, 643, 648, 652, 657, 661, 666, 670,  675,  680,  684,  689, 693, 698, 703, 708, 712, 717, 722,
    726, 731, 736, 741, 745, 750, 755, 760, 765, 770, 774,  779,  784,  789,  794, 799, 804, 809, 814, 819, 824, 829,
    834, 839, 844, 849, 854, 859, 864, 869, 874, 880, 885,  890,  895,  900,  906, 911, 916, 921, 927, 932, 937, 942,
    948, 953, 959, 964, 969, 975, 980, 986, 991, 996, 1002, 1007, 1013, 1018,
};

namespace {

enum { EG_ATTACK, EG_DECAY, EG_SUSTAIN, EG_RELEASE };

const uint8_t fn_note[16] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3};

constexpr uint8_t eg_stephi[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};

const uint8_t eg_am_shift[4] = {7, 3, 1, 0};

constexpr uint8_t pg_detune[8] = {16, 17, 19, 20, 22, 24, 27, 29};

const uint32_t pg_lfo_sh1[8][8] = {
    {7, 7, 7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 2, 2, 2, 2}, {7, 7, 7, 2, 2, 2, 7, 7}, {7, 7, 2, 2, 7, 7, 2, 2},
    {7, 7, 2, 7, 7, 7, 2, 7}, {7, 7, 7, 2, 7, 7, 2, 1}, {7, 7, 7, 2, 7, 7, 2, 1}, {7, 7, 7, 2, 7, 7, 2, 1},
};

const uint32_t pg_lfo_sh2[8][8] = {
    {7, 7, 7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 7, 7, 1, 1}, {7, 7, 7, 7, 1, 1, 1, 1},
    {7, 7, 7, 1, 1, 1, 1, 0}, {7, 7, 1, 1, 0, 0, 0, 0}, {7, 7, 1, 1, 0, 0, 0, 0}, {7, 7, 1, 1, 0, 0, 0, 0},
};

const uint8_t lfo_cycles[8] = {108, 77, 71, 67, 62, 44, 8, 5};

const uint16_t op_offset[12] = {0x000, 0x001, 0x002, 0x100, 0x101, 0x102, 0x004, 0x005, 0x006, 0x104, 0x105, 0x106};
const uint16_t ch_offset[6] = {0x000, 0x001, 0x002, 0x100, 0x101, 0x102};

// Operator routing by [operator in slot order][input][algorithm]. Inputs: 0 S1's last
// output, 1 S1's output before that, 2 S2's output, 3 and 4 the output of the slot
// twelve before (second and first modulation term), 5 the channel sum.
constexpr uint8_t fm_algorithm[4][6][8] = {
    {{1, 1, 1, 1, 1, 1, 1, 1},
     {1, 1, 1, 1, 1, 1, 1, 1},
     {0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 1}},
    {{0, 1, 0, 0, 0, 1, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0},
     {1, 1, 1, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 1, 1, 1}},
    {{0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0},
     {1, 0, 0, 1, 1, 1, 1, 0},
     {0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 1, 1, 1, 1}},
    {{0, 0, 1, 0, 0, 1, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 1, 0, 0, 0, 0},
     {1, 1, 0, 1, 1, 0, 0, 0},
     {0, 0, 1, 0, 0, 0, 0, 0},
     {1, 1, 1, 1, 1, 1, 1, 1}},
};

// Slot c is 24-cycle position c; these give the slot a stage works on at cycle c.
inline uint32_t slot_at(uint32_t c, uint32_t ahead)
{
    uint32_t s = c + ahead;
    return s >= 24 ? s - 24 : s;
}

// Cycles the data bus holds a status after a read.
uint32_t status_hold() { return (opn2_chip_type & OPN2_TYPE_YM2612) ? 300000 : 40000000; }

// Register writes are rare next to cycles: their work stays out of the cycle loop.
// What a register write changed, for the run loop's kept values.
enum { CHANGED_PITCH = 1, CHANGED_SSG_EG = 2 };

uint32_t operator_pitch_fields(const Opn2Chip *chip, uint32_t s)
{
    return chip->multi[s] | chip->dt[s] << 8 | chip->ks[s] << 16 | chip->am[s] << 24;
}

// Both return the CHANGED_ flags of the fields they changed.
[[gnu::noinline]] uint32_t write_operator_register(Opn2Chip *chip, uint32_t s, uint32_t addr, uint32_t data)
{
    const uint32_t before = operator_pitch_fields(chip, s);
    const uint32_t ssg_before = chip->ssg_eg[s];
    switch (addr & 0xF0) {
    case 0x30:
        chip->multi[s] = (uint8_t)((data & 0x0F) * 2);
        if (!chip->multi[s]) chip->multi[s] = 1;
        chip->dt[s] = (uint8_t)((data >> 4) & 7);
        break;
    case 0x40: chip->tl[s] = (uint8_t)(data & 0x7F); break;
    case 0x50:
        chip->ar[s] = (uint8_t)(data & 0x1F);
        chip->ks[s] = (uint8_t)(data >> 6);
        break;
    case 0x60:
        chip->dr[s] = (uint8_t)(data & 0x1F);
        chip->am[s] = (uint8_t)(data >> 7);
        break;
    case 0x70: chip->sr[s] = (uint8_t)(data & 0x1F); break;
    case 0x80:
        chip->rr[s] = (uint8_t)(data & 0x0F);
        chip->sl[s] = (uint8_t)((data >> 4) == 15 ? 31 : (data >> 4));
        break;
    case 0x90: chip->ssg_eg[s] = (uint8_t)(data & 0x0F); break;
    default: break;
    }
    return (before != operator_pitch_fields(chip, s) ? CHANGED_PITCH : 0) |
           (ssg_before != chip->ssg_eg[s] ? CHANGED_SSG_EG : 0);
}

uint64_t channel_pitch_fields(const Opn2Chip *chip, uint32_t ch)
{
    return (uint64_t)chip->fnum[ch] | (uint64_t)chip->block[ch] << 11 | (uint64_t)chip->kcode[ch] << 14 |
           (uint64_t)chip->fnum_3ch[ch] << 19 | (uint64_t)chip->block_3ch[ch] << 30 |
           (uint64_t)chip->kcode_3ch[ch] << 33 | (uint64_t)chip->pms[ch] << 38 | (uint64_t)chip->ams[ch] << 41;
}

[[gnu::noinline]] uint32_t write_channel_register(Opn2Chip *chip, uint32_t ch, uint32_t addr, uint32_t data)
{
    const uint64_t before = channel_pitch_fields(chip, ch);
    switch (addr & 0xFC) {
    case 0xA0:
        chip->fnum[ch] = (uint16_t)((data & 0xFF) | ((chip->reg_a4 & 0x07) << 8));
        chip->block[ch] = (uint8_t)((chip->reg_a4 >> 3) & 0x07);
        chip->kcode[ch] = (uint8_t)((chip->block[ch] << 2) | fn_note[chip->fnum[ch] >> 7]);
        break;
    case 0xA4: chip->reg_a4 = (uint8_t)data; break;
    case 0xA8:
        chip->fnum_3ch[ch] = (uint16_t)((data & 0xFF) | ((chip->reg_ac & 0x07) << 8));
        chip->block_3ch[ch] = (uint8_t)((chip->reg_ac >> 3) & 0x07);
        chip->kcode_3ch[ch] = (uint8_t)((chip->block_3ch[ch] << 2) | fn_note[chip->fnum_3ch[ch] >> 7]);
        break;
    case 0xAC: chip->reg_ac = (uint8_t)data; break;
    case 0xB0:
        chip->connect[ch] = (uint8_t)(data & 0x07);
        chip->fb[ch] = (uint8_t)((data >> 3) & 0x07);
        break;
    case 0xB4:
        chip->pms[ch] = (uint8_t)(data & 0x07);
        chip->ams[ch] = (uint8_t)((data >> 4) & 0x03);
        chip->pan_l[ch] = (uint8_t)((data >> 7) & 1);
        chip->pan_r[ch] = (uint8_t)((data >> 6) & 1);
        break;
    default: break;
    }
    return before != channel_pitch_fields(chip, ch) ? CHANGED_PITCH : 0;
}

// The address and data strobes; mode registers take effect here.
[[gnu::noinline]] void take_strobes(Opn2Chip *chip)
{
    if (chip->write_a_en) chip->write_fm_data = 0;
    if (chip->write_fm_address && chip->write_d_en) chip->write_fm_data = 1;
    if (chip->write_a_en) {
        if (chip->write_data & 0xF0) {
            chip->address = chip->write_data;
            chip->write_fm_address = 1;
        } else {
            chip->write_fm_address = 0;
        }
    }
    // Mode registers live on the first bank only and take effect at once.
    if (chip->write_d_en && !(chip->write_data & 0x100)) {
        uint32_t data = chip->write_data & 0xFF;
        switch (chip->write_fm_mode_a) {
        case 0x21:
            for (int i = 0; i < 8; i++) chip->mode_test_21[i] = (uint8_t)((data >> i) & 1);
            break;
        case 0x22:
            chip->lfo_en = (data & 0x08) ? 0x7F : 0;
            chip->lfo_freq = (uint8_t)(data & 0x07);
            break;
        case 0x24: chip->timer_a_reg = (uint16_t)((chip->timer_a_reg & 0x003) | (data << 2)); break;
        case 0x25: chip->timer_a_reg = (uint16_t)((chip->timer_a_reg & 0x3FC) | (data & 0x03)); break;
        case 0x26: chip->timer_b_reg = (uint16_t)data; break;
        case 0x27:
            chip->mode_ch3 = (uint8_t)(data >> 6);
            chip->mode_csm = chip->mode_ch3 == 2;
            chip->timer_a_load = (uint8_t)(data & 1);
            chip->timer_a_enable = (uint8_t)((data >> 2) & 1);
            chip->timer_a_reset = (uint8_t)((data >> 4) & 1);
            chip->timer_b_load = (uint8_t)((data >> 1) & 1);
            chip->timer_b_enable = (uint8_t)((data >> 3) & 1);
            chip->timer_b_reset = (uint8_t)((data >> 5) & 1);
            break;
        case 0x28:
            for (int i = 0; i < 4; i++) chip->mode_kon_operator[i] = (uint8_t)((data >> (4 + i)) & 1);
            // Channel bits 3 name no channel: 0xFF never matches a cycle.
            chip->mode_kon_channel = (data & 3) == 3 ? 0xFF : (uint8_t)((data & 3) + ((data >> 2) & 1) * 3);
            break;
        case 0x2A: chip->dacdata = (int16_t)((((data ^ 0x80) << 1) | (chip->dacdata & 1)) & 0x1FF); break;
        case 0x2B: chip->dacen = (uint8_t)(data >> 7); break;
        case 0x2C:
            for (int i = 0; i < 8; i++) chip->mode_test_2c[i] = (uint8_t)((data >> i) & 1);
            chip->dacdata = (int16_t)((chip->dacdata & 0x1FE) | chip->mode_test_2c[3]);
            chip->eg_custom_timer = !chip->mode_test_2c[7] && chip->mode_test_2c[6];
            break;
        default: break;
        }
    }
    if (chip->write_a_en) chip->write_fm_mode_a = (uint16_t)(chip->write_data & 0x1FF);
}

// The latched register write reaches the slot or channel of position c.
// Returns the CHANGED_ flags of the fields it changed.
[[gnu::noinline]] uint32_t register_write_at(Opn2Chip *chip, uint32_t c, uint32_t ch)
{
    uint32_t k = c % 12;
    uint32_t addr = chip->address;
    uint32_t data = chip->data;
    uint32_t changed = 0;
    if (op_offset[k] == (addr & 0x107))
        changed = write_operator_register(chip, k + ((addr & 0x08) ? 12 : 0), addr, data);
    if (ch_offset[ch] == (addr & 0x103)) changed |= write_channel_register(chip, ch, addr, data);
    return changed;
}

// Whether a latched address names an operator register (0x30-0x9F) or a channel
// register (0xA0-0xB7). Others (the mode registers' among them, 0x21-0x2C) match slots
// too but change nothing there.
bool names_operator_register(uint32_t addr) { return (addr & 0xF0) >= 0x30 && (addr & 0xF0) <= 0x90; }

bool names_channel_register(uint32_t addr) { return (addr & 0xFF) >= 0xA0 && (addr & 0xFF) < 0xB8; }

// The positions at which the latched write reaches a register, one bit each; the
// address and the latch change only with a strobe.
uint32_t write_positions(const Opn2Chip *chip)
{
    if (!chip->write_fm_data) return 0;
    // An operator register lands at positions k and k + 12, a channel register at the
    // four positions of its channel.
    const uint32_t addr = chip->address;
    uint32_t mask = 0;
    if (names_operator_register(addr))
        for (uint32_t k = 0; k < 12; k++)
            if (op_offset[k] == (addr & 0x107)) mask |= 1u << k | 1u << (k + 12);
    if (names_channel_register(addr))
        for (uint32_t j = 0; j < 6; j++)
            if (ch_offset[j] == (addr & 0x103)) mask |= 0x041041u << j;
    return mask;
}

// After the register write of the cycle: the strobes, then the data latch. True when a
// strobe was taken: the test bits, the address and the latch may have changed.
[[gnu::always_inline]] inline bool take_strobes_and_data(Opn2Chip *chip)
{
    bool strobe = chip->write_a_en || chip->write_d_en;
    if (strobe) take_strobes(chip);
    if (chip->write_fm_data) chip->data = (uint8_t)(chip->write_data & 0xFF);
    return strobe;
}

// Tables derived from the ROMs and the routing, so that the cycle looks values up
// instead of working them out.
// An operator's attenuation: the log-sine of its phase and its envelope output (10 bits)
// shifted up by 2.
enum { OPN2_ATTENUATIONS = 2137 + (0x3FF << 2) + 1 };

struct Opn2Tables {
    uint16_t logsin[512];               // by phase bits 0-8: the quarter wave mirrored
    uint16_t exp[256];                  // by the attenuation's fraction: the power of two, scaled
    uint16_t power[OPN2_ATTENUATIONS];  // by attenuation: the power of two, shifted down
    int32_t detune[32][8];              // by key code and DT: the step added to the base increment
    uint8_t mod_inputs[4][8];           // by operator and algorithm: bit n set for routing input n
    uint8_t to_channel[4];              // by operator: bit n set when algorithm n sums it into the channel
};

constexpr Opn2Tables make_tables()
{
    Opn2Tables t{};
    for (uint32_t p = 0; p < 512; p++) t.logsin[p] = opn2_logsin_rom[(p & 0x100) ? (p & 0xFF) ^ 0xFF : p & 0xFF];
    for (uint32_t i = 0; i < 256; i++) t.exp[i] = (uint16_t)((opn2_exp_rom[i ^ 0xFF] | 0x400) << 2);
    for (uint32_t a = 0; a < OPN2_ATTENUATIONS; a++) t.power[a] = (uint16_t)(t.exp[a & 0xFF] >> (a >> 8));
    for (uint32_t kcode = 0; kcode < 32; kcode++) {
        for (uint32_t d = 0; d < 8; d++) {
            uint32_t dl = d & 3;
            int32_t step = 0;
            if (dl) {
                uint32_t kc = kcode > 0x1C ? 0x1C : kcode;
                uint32_t sum = (kc >> 2) + 9 + (((dl == 3) ? 1u : 0u) | (dl & 2));
                step = (int32_t)((uint32_t)pg_detune[((sum & 1) << 2) | (kc & 3)] >> (9 - (sum >> 1)));
                if (d & 4) step = -step;
            }
            t.detune[kcode][d] = step;
        }
    }
    for (uint32_t op = 0; op < 4; op++) {
        for (uint32_t alg = 0; alg < 8; alg++) {
            uint8_t m = 0;
            for (uint32_t in = 0; in < 5; in++) m = (uint8_t)(m | (fm_algorithm[op][in][alg] << in));
            t.mod_inputs[op][alg] = m;
            t.to_channel[op] = (uint8_t)(t.to_channel[op] | (fm_algorithm[op][5][alg] << alg));
        }
    }
    return t;
}

constexpr Opn2Tables tables = make_tables();

constexpr uint32_t largest_power(const Opn2Tables &t)
{
    uint32_t m = 0;
    for (uint32_t i = 0; i < 256; i++) m = t.exp[i] > m ? t.exp[i] : m;
    return m;
}
static_assert(largest_power(tables) < 0x2000, "an operator output fits 14 bits with its sign");
static_assert(opn2_logsin_rom[0] + (0x3FF << 2) < OPN2_ATTENUATIONS, "an operator's attenuation needs no limit");

static_assert(offsetof(Opn2Chip, write_d) == offsetof(Opn2Chip, write_a) + 1 &&
                  offsetof(Opn2Chip, write_a_en) == offsetof(Opn2Chip, write_a) + 2 &&
                  offsetof(Opn2Chip, write_d_en) == offsetof(Opn2Chip, write_a) + 3 &&
                  offsetof(Opn2Chip, write_busy_cnt) == offsetof(Opn2Chip, write_busy) + 1,
              "bus fields read together");

// By cycle position: the slots the stages work on, and the operator of two of them.
struct CycleSlots {
    uint8_t s6, s18, s19, s20, s22, s23, op6, op18;
};

constexpr uint8_t ahead(uint32_t c, uint32_t n) { return (uint8_t)((c + n) % 24); }

constexpr CycleSlots cycle_slots_at(uint32_t c)
{
    return {ahead(c, 6),
            ahead(c, 18),
            ahead(c, 19),
            ahead(c, 20),
            ahead(c, 22),
            ahead(c, 23),
            (uint8_t)(ahead(c, 6) / 6),
            (uint8_t)(ahead(c, 18) / 6)};
}

struct CycleSlotTable {
    CycleSlots at[24];
};

constexpr CycleSlotTable make_cycle_slots()
{
    CycleSlotTable t{};
    for (uint32_t c = 0; c < 24; c++) t.at[c] = cycle_slots_at(c);
    return t;
}

constexpr CycleSlotTable cycle_slots = make_cycle_slots();

[[gnu::always_inline]] inline void eg_timer_step(Opn2Chip *chip)
{
    chip->eg_cycle = 0;
    chip->eg_cycle_stop = 1;
    chip->eg_shift = 0;
    chip->eg_timer = (uint16_t)(chip->eg_timer + chip->eg_timer_inc);
    chip->eg_timer_inc = (uint8_t)(chip->eg_timer >> 12);
    chip->eg_timer &= 0xFFF;
}

// Position 0: the LFO's step is latched for the sample.
[[gnu::always_inline]] inline void lfo_latch(Opn2Chip *chip)
{
    chip->lfo_pm = (uint8_t)(chip->lfo_cnt >> 2);
    chip->lfo_am = (uint8_t)(((chip->lfo_cnt & 0x40) ? (chip->lfo_cnt & 0x3F) : (chip->lfo_cnt ^ 0x3F)) << 1);
}

// Position 1: every third sample the envelope counter's shift and low bits are latched
// and the counter steps with its carry.
[[gnu::always_inline]] inline void eg_timer_first(Opn2Chip *chip)
{
    if (chip->eg_quotient == 2) {
        chip->eg_shift_lock = chip->eg_cycle_stop ? 0 : (uint8_t)(chip->eg_shift + 1);
        chip->eg_timer_low_lock = (uint8_t)(chip->eg_timer & 3);
    }
    const uint32_t q = chip->eg_quotient + 1u;
    chip->eg_quotient = (uint16_t)(q < 3 ? q : q % 3);
    chip->eg_timer_inc |= (uint8_t)(chip->eg_quotient >> 1);
    eg_timer_step(chip);
}

// The work of the few positions that latch the LFO, step the envelope timer or read out
// the test word.
[[gnu::noinline]] void position_events(Opn2Chip *chip, uint32_t c)
{
    switch (c) {
    case 0: lfo_latch(chip); break;
    case 1: eg_timer_first(chip); break;
    case 2:
        chip->pg_read = chip->pg_phase[21] & 0x3FF;
        chip->eg_read[1] = chip->eg_out[0];
        break;
    case 13: eg_timer_step(chip); break;
    case 23: chip->lfo_inc |= 1; break;
    default: break;
    }
}

// Bus: each strobe takes effect one cycle after it is seen; a data write keeps the chip
// busy for 32 cycles.
[[gnu::noinline]] void bus_step(Opn2Chip *chip)
{
    chip->write_a_en = (chip->write_a & 3) == 1;
    chip->write_d_en = (chip->write_d & 3) == 1;
    chip->write_a = (uint8_t)(chip->write_a << 1);
    chip->write_d = (uint8_t)(chip->write_d << 1);
    chip->busy = chip->write_busy;
    chip->write_busy_cnt = (uint8_t)(chip->write_busy_cnt + chip->write_busy);
    chip->write_busy = (chip->write_busy && chip->write_busy_cnt < 32) || chip->write_d_en;
    chip->write_busy_cnt &= 0x1F;
}

// Timer A: 10 bits, counts once per sample; overflow reloads and, in CSM mode, keys the
// third channel on. Timer B: 8 bits, counts once per 16 samples.
[[gnu::noinline]] void timers_step(Opn2Chip *chip, uint32_t c)
{
    uint32_t load = chip->timer_a_overflow;
    if (c == 2) {
        load |= (!chip->timer_a_load_lock && chip->timer_a_load);
        chip->timer_a_load_lock = chip->timer_a_load;
        chip->mode_kon_csm = chip->mode_csm ? (uint8_t)load : 0;
    }
    uint32_t cnt = chip->timer_a_load_latch ? chip->timer_a_reg : chip->timer_a_cnt;
    chip->timer_a_load_latch = (uint8_t)load;
    if ((c == 1 && chip->timer_a_load_lock) || chip->mode_test_21[2]) cnt++;
    if (chip->timer_a_reset) {
        chip->timer_a_reset = 0;
        chip->timer_a_overflow_flag = 0;
    } else {
        chip->timer_a_overflow_flag |= chip->timer_a_overflow & chip->timer_a_enable;
    }
    chip->timer_a_overflow = (uint8_t)((cnt >> 10) & 1);
    chip->timer_a_cnt = (uint16_t)(cnt & 0x3FF);

    load = chip->timer_b_overflow;
    if (c == 2) {
        load |= (!chip->timer_b_load_lock && chip->timer_b_load);
        chip->timer_b_load_lock = chip->timer_b_load;
    }
    cnt = chip->timer_b_load_latch ? chip->timer_b_reg : chip->timer_b_cnt;
    chip->timer_b_load_latch = (uint8_t)load;
    if (c == 1) chip->timer_b_subcnt++;
    if ((chip->timer_b_subcnt == 16 && chip->timer_b_load_lock) || chip->mode_test_21[2]) cnt++;
    chip->timer_b_subcnt &= 0x0F;
    if (chip->timer_b_reset) {
        chip->timer_b_reset = 0;
        chip->timer_b_overflow_flag = 0;
    } else {
        chip->timer_b_overflow_flag |= chip->timer_b_overflow & chip->timer_b_enable;
    }
    chip->timer_b_overflow = (uint8_t)((cnt >> 8) & 1);
    chip->timer_b_cnt = (uint16_t)(cnt & 0xFF);
}

// Phase increment of slot c from F-number fnum, block and key code kcode, with the
// LFO's pitch modulation, detune and multiple.
[[gnu::always_inline]] inline uint32_t phase_increment_from(const Opn2Chip *chip, uint32_t c, uint32_t ch,
                                                            uint32_t pg_fnum, uint32_t pg_block, uint32_t pg_kcode)
{
    uint32_t fnum = pg_fnum << 1;
    uint32_t l = chip->lfo_pm & 0x0F;
    if (l & 0x08) l ^= 0x0F;
    uint32_t pms = chip->pms[ch];
    // Depth 0 or a zero LFO step shifts every term out.
    if (l && pms) {
        uint32_t fhi = pg_fnum >> 4;
        uint32_t fm = (fhi >> pg_lfo_sh1[pms][l]) + (fhi >> pg_lfo_sh2[pms][l]);
        if (pms > 5) fm <<= pms - 5;
        fm >>= 2;
        if (chip->lfo_pm & 0x10) fnum -= fm;
        else fnum += fm;
        fnum &= 0xFFF;
    }
    uint32_t base = (fnum << pg_block) >> 2;
    base = (base + (uint32_t)tables.detune[pg_kcode & 0x1F][chip->dt[c] & 7]) & 0x1FFFF;
    return ((base * chip->multi[c]) >> 1) & 0xFFFFF;
}

// Phase increment of slot c from the frequency prepared for it.
[[gnu::always_inline]] inline uint32_t phase_increment_of(const Opn2Chip *chip, uint32_t c, uint32_t ch)
{
    return phase_increment_from(chip, c, ch, chip->pg_fnum, chip->pg_block, chip->pg_kcode);
}

[[gnu::always_inline]] inline void phase_increment(Opn2Chip *chip, uint32_t c, uint32_t ch)
{
    chip->pg_inc[c] = phase_increment_of(chip, c, ch);
}

// The key scaling and amplitude modulation the rate stage latches for slot c.
[[gnu::always_inline]] inline uint8_t envelope_ksv_of(const Opn2Chip *chip, uint32_t c)
{
    return (uint8_t)(chip->pg_kcode >> (chip->ks[c] ^ 3));
}

[[gnu::always_inline]] inline uint8_t envelope_lfo_am_of(const Opn2Chip *chip, uint32_t c, uint32_t ch)
{
    return chip->am[c] ? (uint8_t)(chip->lfo_am >> eg_am_shift[chip->ams[ch]]) : 0;
}

// The envelope test word's step bit, one cycle behind the rate stage.
[[gnu::always_inline]] inline void envelope_read_step(Opn2Chip *chip)
{
    chip->eg_read[0] = chip->eg_read_inc;
    chip->eg_read_inc = chip->eg_inc > 0;
}

// With N (no SSG-EG) every slot's SSG-EG latches are clear and stay so; without C the
// slot's CSM key-on is known to be clear. eg_inc, ratemax, sl and tl are the rate stage's
// latches for the slot: its step, its top rate, and its sustain level and TL.
template <bool N, bool C = true>
[[gnu::always_inline]] inline void envelope_state(Opn2Chip *chip, uint32_t s, uint32_t eg_inc, uint32_t ratemax,
                                                  uint32_t sl, uint32_t tl)
{
    uint32_t kon = chip->eg_kon_latch[s];
    uint32_t old = chip->eg_kon[s];
    chip->pg_reset[s] = (uint8_t)((kon && !old) || (!N && chip->eg_ssg_pgrst_latch[s]));
    uint32_t kon_event = (kon && !old) || (!N && old && chip->eg_ssg_repeat_latch[s]);
    uint32_t koff_event = old && !kon;

    int32_t level = chip->eg_level[s];
    if (!N && koff_event && chip->eg_ssg_inv[s]) level = (512 - level) & 0x3FF;
    uint32_t off = !N && chip->eg_ssg_enable[s] ? (uint32_t)(level >> 9) : (uint32_t)((level & 0x3F0) == 0x3F0);
    int32_t next_level = level;
    uint32_t state = chip->eg_state[s];
    uint32_t next_state = state;
    int32_t inc = 0;

    if (kon_event) {
        next_state = EG_ATTACK;
        if (ratemax) next_level = 0;
        else if (state == EG_ATTACK && level != 0 && eg_inc && kon) inc = (-(level + 1) * (1 << eg_inc)) >> 5;
    } else {
        switch (state) {
        case EG_ATTACK:
            if (level == 0) next_state = EG_DECAY;
            else if (eg_inc && !ratemax && kon) inc = (-(level + 1) * (1 << eg_inc)) >> 5;
            break;
        case EG_DECAY:
            if ((uint32_t)(level >> 4) == (sl << 1)) {
                next_state = EG_SUSTAIN;
                break;
            }
            [[fallthrough]];  // the decay step is the sustain step
        default:
            if (!off && eg_inc) {
                inc = 1 << (eg_inc - 1);
                if (!N && chip->eg_ssg_enable[s]) inc <<= 2;
            }
            break;
        }
        if (!kon) next_state = EG_RELEASE;
    }
    if (C && chip->eg_kon_csm[s]) next_level |= tl << 3;
    if (!kon_event && (N || !chip->eg_ssg_hold_up_latch[s]) && next_state != EG_ATTACK && off) {
        next_state = EG_RELEASE;
        next_level = 0x3FF;
    }
    next_level += inc;
    chip->eg_kon[s] = (uint8_t)kon;
    chip->eg_level[s] = (uint16_t)(next_level & 0x3FF);
    chip->eg_state[s] = (uint8_t)next_state;
}

template <bool N> [[gnu::always_inline]] inline void envelope_state(Opn2Chip *chip, uint32_t s)
{
    envelope_state<N>(chip, s, chip->eg_inc, chip->eg_ratemax, chip->eg_sl[1], chip->eg_tl[1]);
}

[[gnu::noinline]] void ssg_eg_active(Opn2Chip *chip, uint32_t c, uint32_t mode)
{
    uint32_t direction = chip->eg_ssg_dir[c];
    if (chip->eg_level[c] & 0x200) {
        if ((mode & 3) == 0) chip->eg_ssg_pgrst_latch[c] = 1;
        if ((mode & 1) == 0) chip->eg_ssg_repeat_latch[c] = 1;
        if ((mode & 3) == 2) direction ^= 1;
        if ((mode & 3) == 3) direction = 1;
    }
    if (chip->eg_kon_latch[c] && ((mode & 7) == 5 || (mode & 7) == 3)) chip->eg_ssg_hold_up_latch[c] = 1;
    direction &= chip->eg_kon[c];
    chip->eg_ssg_inv[c] = (uint8_t)((chip->eg_ssg_dir[c] ^ ((mode >> 2) & 1)) & chip->eg_kon[c]);
    chip->eg_ssg_dir[c] = (uint8_t)direction;
}

[[gnu::always_inline]] inline void ssg_eg(Opn2Chip *chip, uint32_t c)
{
    uint32_t mode = chip->ssg_eg[c];
    chip->eg_ssg_pgrst_latch[c] = 0;
    chip->eg_ssg_repeat_latch[c] = 0;
    chip->eg_ssg_hold_up_latch[c] = 0;
    chip->eg_ssg_inv[c] = 0;
    if (mode & 0x08) ssg_eg_active(chip, c, mode);
    else chip->eg_ssg_dir[c] = 0;
    chip->eg_ssg_enable[c] = (uint8_t)((mode >> 3) & 1);
}

// The step of a slot with latched rate eg_rate and key scaling ksv when the envelope
// counter steps (counting), with the counter's latched shift and low bits; *ratemax is
// set for the top rate.
[[gnu::always_inline]] constexpr uint32_t rate_step(uint32_t eg_rate, uint32_t ksv, bool counting, uint32_t shift_lock,
                                                    uint32_t low_lock, uint32_t *ratemax)
{
    uint32_t rate = (eg_rate << 1) + ksv;
    if (rate > 0x3F) rate = 0x3F;
    uint32_t inc = 0;
    if (eg_rate != 0 && counting) {
        if (rate < 48) {
            uint32_t sum = ((rate >> 2) + shift_lock) & 0x0F;
            switch (sum) {
            case 12: inc = 1; break;
            case 13: inc = (rate >> 1) & 1; break;
            case 14: inc = rate & 1; break;
            default: break;
            }
        } else {
            inc = eg_stephi[rate & 3][low_lock] + (rate >> 2) - 11;
            if (inc > 4) inc = 4;
        }
    }
    *ratemax = (rate >> 1) == 0x1F;
    return inc;
}

// With S (a silent chip) every slot is keyed off in its release. ksv and lfo_am are the
// slot's key scaling and amplitude modulation, as envelope_ksv_of and envelope_lfo_am_of.
template <bool S, bool N>
[[gnu::always_inline]] inline void envelope_rate(Opn2Chip *chip, uint32_t c, uint32_t ksv, uint32_t lfo_am)
{
    uint32_t ratemax;
    chip->eg_inc = (uint8_t)rate_step(chip->eg_rate, chip->eg_ksv, chip->eg_quotient == 2, chip->eg_shift_lock,
                                      chip->eg_timer_low_lock, &ratemax);
    chip->eg_ratemax = (uint8_t)ratemax;

    uint32_t state;
    if (S) state = EG_RELEASE;
    else if ((!N && chip->eg_kon[c] && chip->eg_ssg_repeat_latch[c]) || (!chip->eg_kon[c] && chip->eg_kon_latch[c]))
        state = EG_ATTACK;
    else state = chip->eg_state[c];
    switch (state) {
    case EG_ATTACK: chip->eg_rate = chip->ar[c]; break;
    case EG_DECAY: chip->eg_rate = chip->dr[c]; break;
    case EG_SUSTAIN: chip->eg_rate = chip->sr[c]; break;
    default: chip->eg_rate = (uint8_t)(chip->rr[c] * 2 + 1); break;
    }
    chip->eg_ksv = (uint8_t)ksv;
    chip->eg_lfo_am = (uint8_t)lfo_am;
    chip->eg_tl[1] = chip->eg_tl[0];
    chip->eg_tl[0] = chip->tl[c];
    chip->eg_sl[1] = chip->eg_sl[0];
    chip->eg_sl[0] = chip->sl[c];
}

// Position of the cycles with work of their own: 0, 1, 2, 13 and 23.
const uint32_t kEventPositions = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 13 | 1u << 23;

// With P (plain) no test bit that the cycle reads is set, and they are left out.
template <bool P> inline uint32_t test_bit(uint8_t bit) { return P ? 0 : bit; }

// Whether no test bit that the cycle reads is set.
bool plain_cycles(const Opn2Chip *chip)
{
    const uint8_t *t = chip->mode_test_21;
    uint32_t custom = chip->pin_test_in & chip->eg_custom_timer;
    return !(t[1] | t[2] | t[3] | t[4] | t[5] | chip->mode_test_2c[5] | custom);
}

// Whether the timers have work outside positions 1 and 2: a reload, a reset or an
// overflow in the pipe, or the test bit that counts every cycle.
template <bool P> inline uint32_t timers_pending(const Opn2Chip *chip)
{
    return chip->timer_a_overflow | chip->timer_a_load_latch | chip->timer_a_reset | chip->timer_b_overflow |
           chip->timer_b_load_latch | chip->timer_b_reset | test_bit<P>(chip->mode_test_21[2]);
}

// The envelope timer's shift is the first set bit the cycle counter reaches.
template <bool P> [[gnu::always_inline]] inline void eg_shift_check(Opn2Chip *__restrict chip)
{
    if (uint32_t stop = chip->eg_cycle_stop) {
        uint32_t custom = test_bit<P>(chip->pin_test_in & chip->eg_custom_timer);
        if ((((uint32_t)chip->eg_timer >> chip->eg_cycle) | custom) & stop) {
            chip->eg_shift = chip->eg_cycle;
            chip->eg_cycle_stop = 0;
        }
    }
}

// Values worked out from fields that change only with a strobe or inside the loop's
// own calls; kept by the run loop.
struct RunCache {
    uint32_t write_at;  // positions reached by the latched register write
    uint32_t timers;    // timers_pending
    bool timers_idle;   // timers_idle, through a stretch of whole samples
    bool sounding;      // a silent chip's register write enabled SSG-EG
    uint32_t lfo_at;    // positions whose LFO stage may move it
    bool leave;         // a register write ended the no-SSG-EG state
    // The output of the locked channel, while no test bit is set: the pair of a cycle
    // whose DAC ladder is enabled and of one where it is not, kept from the lock on.
    bool out_kept;
    int16_t out_on[2], out_off[2];
    // By position: the phase increment, key scaling and amplitude modulation, which
    // depend only on registers, the position and the LFO's latched step. held marks
    // the positions whose values are kept; fill the positions that may keep theirs
    // (not the one after a register change, whose frequency was selected before it).
    uint32_t held, fill;
    uint32_t lfo;  // lfo_pm and lfo_am the held values were worked out with
    uint32_t inc[24];
    uint8_t ksv[24], lfo_am[24];
};

uint32_t lfo_latched(const Opn2Chip *chip) { return chip->lfo_pm | (uint32_t)chip->lfo_am << 8; }

// A new run keeps nothing and may not keep the first position's values: a strobe just
// taken may have changed the frequency selection.
void run_cache_start(RunCache *run, const Opn2Chip *chip, uint32_t c)
{
    run->held = 0;
    run->fill = ~(1u << c);
    run->lfo = lfo_latched(chip);
}

bool any_ssg_eg(const Opn2Chip *chip)
{
    uint32_t any = 0;
    for (int i = 0; i < 24; i++) any |= chip->ssg_eg[i];
    return (any & 0x08) != 0;
}

// Whether no slot has SSG-EG on and every SSG-EG latch is clear: then the SSG-EG stage
// leaves them so until a register write turns it on.
bool ssg_quiet(const Opn2Chip *chip)
{
    uint8_t any = 0;
    for (int i = 0; i < 24; i++)
        any |= (uint8_t)((chip->ssg_eg[i] & 0x08) | chip->eg_ssg_enable[i] | chip->eg_ssg_pgrst_latch[i] |
                         chip->eg_ssg_repeat_latch[i] | chip->eg_ssg_hold_up_latch[i] | chip->eg_ssg_dir[i] |
                         chip->eg_ssg_inv[i]);
    return any == 0;
}

// Whether the chip is silent and stays so until a strobe: every slot keyed off at the
// bottom of its release with no key-on, SSG-EG or phase reset waiting, every operator,
// modulation and channel sum at zero, CSM off and no operator named by the key-on
// register. Then the envelope, operator and channel stages leave the chip as it is,
// and a cycle only moves the phases, counters, timers, bus and output.
bool chip_silent(const Opn2Chip *chip)
{
    // Reductions over whole arrays, without early exits, so that they vectorise; a
    // sounding chip mostly fails on the first.
    uint16_t out = 0;
    for (int i = 0; i < 24; i++) out |= (uint16_t)(chip->eg_out[i] ^ 0x3FF);
    if (out) return false;
    uint32_t any = chip->mode_csm | chip->mode_kon_csm;
    for (int i = 0; i < 4; i++) any |= chip->mode_kon_operator[i];
    uint32_t wide = 0;
    for (int i = 0; i < 24; i++)
        wide |= (uint32_t)(chip->eg_level[i] ^ 0x3FF) | (uint16_t)chip->fm_out[i] | chip->fm_mod[i];
    uint8_t bytes = 0;
    for (int i = 0; i < 24; i++)
        bytes |= (uint8_t)(chip->eg_state[i] ^ EG_RELEASE) | chip->eg_kon[i] | chip->eg_kon_latch[i] |
                 chip->eg_kon_csm[i] | chip->mode_kon[i] | chip->pg_reset[i] | (chip->ssg_eg[i] & 0x08) |
                 chip->eg_ssg_enable[i] | chip->eg_ssg_pgrst_latch[i] | chip->eg_ssg_repeat_latch[i] |
                 chip->eg_ssg_hold_up_latch[i] | chip->eg_ssg_dir[i] | chip->eg_ssg_inv[i];
    uint16_t sums = 0;
    for (int i = 0; i < 6; i++)
        sums |= (uint16_t)chip->fm_op1[i][0] | (uint16_t)chip->fm_op1[i][1] | (uint16_t)chip->fm_op2[i] |
                (uint16_t)chip->ch_acc[i] | (uint16_t)chip->ch_out[i];
    return (any | wide | bytes | sums) == 0;
}

// The frequency slot s uses: its channel's, or in channel 3's special mode the own one
// of S1, S3 and S2 (slots 2, 8 and 14).
struct SlotFrequency {
    uint16_t fnum;
    uint8_t block, kcode;
};

[[gnu::always_inline]] inline SlotFrequency slot_frequency(const Opn2Chip *chip, uint32_t s, uint32_t ch)
{
    uint32_t set = 3;
    if (chip->mode_ch3) {
        if (s == 2) set = 1;
        else if (s == 8) set = 0;
        else if (s == 14) set = 2;
    }
    if (set < 3) return {chip->fnum_3ch[set], chip->block_3ch[set], chip->kcode_3ch[set]};
    return {chip->fnum[ch], chip->block[ch], chip->kcode[ch]};
}

// Frequency of the next slot, worked out at position c of channel ch.
[[gnu::always_inline]] inline void frequency_select(Opn2Chip *__restrict chip, uint32_t c, uint32_t ch)
{
    // Slots 2, 8 and 14 follow positions 1, 7 and 13; position 23's next slot is 0.
    SlotFrequency f = slot_frequency(chip, c + 1, ch + 1 == 6 ? 0 : ch + 1);
    chip->pg_fnum = f.fnum;
    chip->pg_block = f.block;
    chip->pg_kcode = f.kcode;
}

// The LFO divider and counter.
[[gnu::always_inline]] inline void lfo_step(Opn2Chip *__restrict chip)
{
    uint32_t mask = lfo_cycles[chip->lfo_freq];
    if ((chip->lfo_quotient & mask) == mask) {
        chip->lfo_quotient = 0;
        chip->lfo_cnt++;
    } else {
        chip->lfo_quotient = (uint8_t)(chip->lfo_quotient + chip->lfo_inc);
    }
    chip->lfo_cnt &= chip->lfo_en;
}

// The output multiplexer and DAC of position c.
template <int T>
[[gnu::always_inline]] inline void output_stage(Opn2Chip *__restrict chip, uint32_t c, uint32_t ch, uint32_t test_out)
{
    chip->ch_read = chip->ch_lock;
    if ((c & 3) == 0) {
        // The multiplexer visits one channel per four cycles.
        uint32_t lock_ch = c < 12 ? ch + 1 : ch;
        if (!test_out) chip->ch_lock = chip->ch_out[lock_ch];
        chip->ch_lock_l = chip->pan_l[lock_ch];
        chip->ch_lock_r = chip->pan_r[lock_ch];
    }
    int32_t o;
    if ((((c >> 2) == 1) && chip->dacen) || test_out) o = (int32_t)(int16_t)(uint16_t)(chip->dacdata << 7) >> 7;
    else o = chip->ch_lock;
    if constexpr ((T & OPN2_TYPE_YM2612) != 0) {
        // The discrete chip's DAC: a channel sounds one cycle in four; in the other
        // three, and while panned off, the ladder sits at the sign level.
        uint32_t enable = ((c & 3) == 3) || test_out;
        int32_t sign = o >> 8;
        if (o >= 0) {
            o++;
            sign++;
        }
        chip->mol = (int16_t)((chip->ch_lock_l && enable ? o : sign) * 3);
        chip->mor = (int16_t)((chip->ch_lock_r && enable ? o : sign) * 3);
    } else {
        uint32_t enable = ((c & 3) != 0) || test_out;
        chip->mol = (int16_t)(chip->ch_lock_l && enable ? o : 0);
        chip->mor = (int16_t)(chip->ch_lock_r && enable ? o : 0);
    }
}

// output_stage without test bits: the two output pairs of a locked channel are worked
// out at the lock (or at the run's first cycle) and then picked by position. The DAC's
// data and enable change only with a strobe.
template <int T>
[[gnu::always_inline]] inline void output_stage_plain(Opn2Chip *__restrict chip, uint32_t c, uint32_t ch, RunCache &run)
{
    chip->ch_read = chip->ch_lock;
    if ((c & 3) == 0 || !run.out_kept) {
        if ((c & 3) == 0) {
            uint32_t lock_ch = c < 12 ? ch + 1 : ch;
            chip->ch_lock = chip->ch_out[lock_ch];
            chip->ch_lock_l = chip->pan_l[lock_ch];
            chip->ch_lock_r = chip->pan_r[lock_ch];
        }
        int32_t o;
        if (((c >> 2) == 1) && chip->dacen) o = (int32_t)(int16_t)(uint16_t)(chip->dacdata << 7) >> 7;
        else o = chip->ch_lock;
        if constexpr ((T & OPN2_TYPE_YM2612) != 0) {
            int32_t sign = o >> 8;
            if (o >= 0) {
                o++;
                sign++;
            }
            run.out_on[0] = (int16_t)((chip->ch_lock_l ? o : sign) * 3);
            run.out_on[1] = (int16_t)((chip->ch_lock_r ? o : sign) * 3);
            run.out_off[0] = (int16_t)(sign * 3);
            run.out_off[1] = (int16_t)(sign * 3);
        } else {
            run.out_on[0] = (int16_t)(chip->ch_lock_l ? o : 0);
            run.out_on[1] = (int16_t)(chip->ch_lock_r ? o : 0);
            run.out_off[0] = 0;
            run.out_off[1] = 0;
        }
        run.out_kept = true;
    }
    const bool enable = (T & OPN2_TYPE_YM2612) != 0 ? (c & 3) == 3 : (c & 3) != 0;
    const int16_t *pair = enable ? run.out_on : run.out_off;
    chip->mol = pair[0];
    chip->mor = pair[1];
}

// The operator output of slot s: its phase and modulation through the log-sine and
// power-of-two tables, attenuated by its envelope; 14 bits with their sign.
template <bool P> [[gnu::always_inline]] inline int16_t operator_output(const Opn2Chip *__restrict chip, uint32_t s)
{
    uint32_t phase = (chip->fm_mod[s] + (chip->pg_phase[s] >> 10)) & 0x3FF;
    // The sum stays below the chip's 13-bit limit: eg_out has 10 bits.
    int32_t o = tables.power[tables.logsin[phase & 0x1FF] + ((uint32_t)chip->eg_out[s] << 2)];
    if (phase & 0x200) o = -o;
    // Without the test bit the output already fits 14 bits with its sign.
    if constexpr (P) return (int16_t)o;
    o ^= (int32_t)chip->mode_test_21[4] << 13;
    return (int16_t)((int16_t)(uint16_t)((uint32_t)o << 2) >> 2);
}

// The operator of slot c + 19, then its phase, with the phase increment of slot c + 20
// cleared on a reset.
template <bool P> [[gnu::always_inline]] inline void operator_and_phase(Opn2Chip *__restrict chip, const CycleSlots &at)
{
    uint32_t s = at.s19;
    chip->fm_out[s] = operator_output<P>(chip, s);

    uint32_t rs = at.s20;
    if (chip->pg_reset[rs]) chip->pg_inc[rs] = 0;
    if (chip->pg_reset[s] || test_bit<P>(chip->mode_test_21[3])) chip->pg_phase[s] = 0;
    chip->pg_phase[s] = (chip->pg_phase[s] + chip->pg_inc[s]) & 0xFFFFF;
}

// The envelope output of slot s at a cycle of channel ch, with the slot's AM level and
// TL as the rate stage latched them.
template <bool P, bool N>
[[gnu::always_inline]] inline void envelope_output(Opn2Chip *__restrict chip, uint32_t s, uint32_t ch, uint32_t lfo_am,
                                                   uint32_t tl)
{
    uint32_t level = chip->eg_level[s];
    if (!N && chip->eg_ssg_inv[s]) level = 512 - level;
    if (test_bit<P>(chip->mode_test_21[5])) level = 0;
    level &= 0x3FF;
    level += lfo_am;
    // In CSM mode the third channel's TL is the start level of the key-on instead.
    if (!(chip->mode_csm && ch == 3)) level += tl << 3;
    if (level > 0x3FF) level = 0x3FF;
    chip->eg_out[s] = (uint16_t)level;
}

// The key-on latch of slot c, and the key-on register reaching the channel it names.
[[gnu::always_inline]] inline void key_on_stage(Opn2Chip *__restrict chip, uint32_t c, uint32_t ch)
{
    chip->eg_kon_latch[c] = chip->mode_kon[c];
    chip->eg_kon_csm[c] = 0;
    if (ch == 2 && chip->mode_kon_csm) {
        chip->eg_kon_latch[c] = 1;
        chip->eg_kon_csm[c] = 1;
    }
    // Only positions 0-5 name a channel (a loaded record is kept so).
    if (c < 6 && c == chip->mode_kon_channel) {
        chip->mode_kon[c] = chip->mode_kon_operator[0];
        chip->mode_kon[c + 12] = chip->mode_kon_operator[1];
        chip->mode_kon[c + 6] = chip->mode_kon_operator[2];
        chip->mode_kon[c + 18] = chip->mode_kon_operator[3];
    }
}

// The channel accumulator (the operator output of slot c + 18 joins its channel's sum)
// and the modulation input of slot c + 6, at position c of channel ch.
[[gnu::always_inline]] inline void channel_stages(Opn2Chip *__restrict chip, const CycleSlots &at, uint32_t ch,
                                                  uint32_t test_out)
{
    const uint32_t alg = chip->connect[ch];
    // Channel accumulator: the operator output of slot c + 18 joins its channel's sum.
    {
        uint32_t s = at.s18;
        uint32_t op = at.op18;
        int32_t acc = chip->ch_acc[ch];
        int32_t add = (int32_t)test_out;
        if (op == 0 && !test_out) acc = 0;
        if (((tables.to_channel[op] >> alg) & 1) && !test_out) add += chip->fm_out[s] >> 5;
        int32_t sum = acc + add;
        if (sum > 255) sum = 255;
        else if (sum < -256) sum = -256;
        if (op == 0 || test_out) chip->ch_out[ch] = chip->ch_acc[ch];
        chip->ch_acc[ch] = (int16_t)sum;
    }

    // Modulation input of slot c + 6.
    {
        uint32_t prev = at.s18;
        uint32_t op = at.op6;
        uint32_t inputs = tables.mod_inputs[op][alg];
        int32_t mod1 = 0, mod2 = 0;
        if (inputs & 1) mod2 |= chip->fm_op1[ch][0];
        if (inputs & 2) mod1 |= chip->fm_op1[ch][1];
        if (inputs & 4) mod1 |= chip->fm_op2[ch];
        if (inputs & 8) mod2 |= chip->fm_out[prev];
        if (inputs & 16) mod1 |= chip->fm_out[prev];
        int32_t mod = mod1 + mod2;
        if (op == 0) {
            // Feedback: the mean of S1's last two outputs, scaled by FB.
            mod = chip->fb[ch] ? mod >> (10 - chip->fb[ch]) : 0;
        } else {
            mod >>= 1;
        }
        chip->fm_mod[at.s6] = (uint16_t)mod;

        uint32_t prev_op = at.op18;
        if (prev_op == 0) {
            chip->fm_op1[ch][1] = chip->fm_op1[ch][0];
            chip->fm_op1[ch][0] = chip->fm_out[prev];
        } else if (prev_op == 2) {
            chip->fm_op2[ch] = chip->fm_out[prev];
        }
    }
}

// The bus and the timers of position c. With no strobe in the pipe and no busy time left
// the bus only clears busy; outside positions 1 and 2 idle timers stay as they are.
template <bool P>
[[gnu::always_inline]] inline void bus_and_timers(Opn2Chip *__restrict chip, uint32_t c, RunCache &run)
{
    uint32_t strobes;
    uint16_t busy;
    memcpy(&strobes, &chip->write_a, 4);  // write_a, write_d and their enables
    memcpy(&busy, &chip->write_busy, 2);  // write_busy, write_busy_cnt
    if (strobes | busy) bus_step(chip);
    else chip->busy = 0;
    if (c - 1 < 2 || run.timers) {
        timers_step(chip, c);
        run.timers = timers_pending<P>(chip);
    }
}

// One cycle on chip type T; returns true when a strobe was taken or the path must be
// chosen again. With S (silent, only with P) the chip_silent state holds and the stages
// it leaves unchanged are skipped; with N the ssg_quiet state holds.
template <int T, bool P, bool S, bool N>
inline bool clock_cycle(Opn2Chip *__restrict chip, uint32_t c, uint32_t ch, int16_t *__restrict out, RunCache &run)
{
    static_assert(P || !S, "silent cycles are plain");
    const CycleSlots &at = cycle_slots.at[c];

    chip->lfo_inc = (uint8_t)test_bit<P>(chip->mode_test_21[1]);
    chip->pg_read >>= 1;
    chip->eg_read[1] >>= 1;
    chip->eg_cycle++;
    if ((kEventPositions >> c) & 1) {
        position_events(chip, c);
        if (!S && c == 0 && lfo_latched(chip) != run.lfo) {
            run.lfo = lfo_latched(chip);
            run.held = 0;
        }
    }
    if (test_bit<P>(chip->mode_test_21[5])) chip->eg_timer &= (uint16_t) ~(1u << chip->eg_cycle);
    eg_shift_check<P>(chip);

    bus_and_timers<P>(chip, c, run);
    key_on_stage(chip, c, ch);

    // Channel output.
    const uint32_t test_out = test_bit<P>(chip->mode_test_2c[5]);
    if constexpr (P) output_stage_plain<T>(chip, c, ch, run);
    else output_stage<T>(chip, c, ch, test_out);

    if constexpr (!S) channel_stages(chip, at, ch, test_out);

    // Operator of slot c + 19, then its phase.
    if constexpr (S) {
        uint32_t s = at.s19;
        chip->pg_phase[s] = (chip->pg_phase[s] + chip->pg_inc[s]) & 0xFFFFF;
    } else {
        operator_and_phase<P>(chip, at);
    }

    uint32_t ksv, lfo_am;
    if constexpr (S) {
        phase_increment(chip, c, ch);
        ksv = envelope_ksv_of(chip, c);
        lfo_am = envelope_lfo_am_of(chip, c, ch);
    } else {
        const uint32_t bit = 1u << c;
        if (run.held & bit) {
            chip->pg_inc[c] = run.inc[c];
            ksv = run.ksv[c];
            lfo_am = run.lfo_am[c];
        } else {
            uint32_t inc = phase_increment_of(chip, c, ch);
            chip->pg_inc[c] = inc;
            ksv = envelope_ksv_of(chip, c);
            lfo_am = envelope_lfo_am_of(chip, c, ch);
            if (run.fill & bit) {
                run.inc[c] = inc;
                run.ksv[c] = (uint8_t)ksv;
                run.lfo_am[c] = (uint8_t)lfo_am;
                run.held |= bit;
            } else {
                run.fill |= bit;
            }
        }
    }
    envelope_read_step(chip);
    if constexpr (!S) envelope_state<N>(chip, at.s22);

    if constexpr (!S) envelope_output<P, N>(chip, at.s23, ch, chip->eg_lfo_am, chip->eg_tl[0]);

    if constexpr (!S && !N) ssg_eg(chip, c);
    envelope_rate<S, N>(chip, c, ksv, lfo_am);

    frequency_select(chip, c, ch);

    if (!P || ((run.lfo_at >> c) & 1)) lfo_step(chip);

    if ((run.write_at >> c) & 1) {
        uint32_t changed = register_write_at(chip, c, ch);
        if (changed & CHANGED_PITCH) {
            run.held = 0;
            run.fill = ~(1u << (c + 1 == 24 ? 0 : c + 1));
        }
        if (N && !S && (changed & CHANGED_SSG_EG)) run.leave = true;
        if (S && any_ssg_eg(chip)) run.sounding = true;
        // Address and latch change only with a strobe: once the latch holds the bus's
        // byte, writing the position again changes nothing.
        if (chip->data == (uint8_t)(chip->write_data & 0xFF)) run.write_at &= ~(1u << c);
    }
    bool strobe = take_strobes_and_data(chip);

    out[0] = chip->mol;
    out[1] = chip->mor;
    if (chip->status_time) chip->status_time--;
    return strobe || (N && !S && run.leave);
}

// Whether the data latch holds the bus's byte and the latched register write, which
// reaches its positions again every sample, would change nothing: then no register moves
// while the bus stays quiet.
[[gnu::noinline]] bool write_settled(const Opn2Chip *chip, uint32_t write_at)
{
    if (chip->write_fm_data && chip->data != (uint8_t)(chip->write_data & 0xFF)) return false;
    if (!write_at) return true;
    // The register writers read the latched address and data and touch nothing but the
    // registers, which lie from ks to the status byte.
    enum { REGS = offsetof(Opn2Chip, ks), REGS_SIZE = offsetof(Opn2Chip, status) - REGS };
    Opn2Chip copy;
    copy.address = chip->address;
    copy.data = chip->data;
    memcpy((uint8_t *)&copy + REGS, (const uint8_t *)chip + REGS, REGS_SIZE);
    for (uint32_t c = 0; c < 24; c++)
        if ((write_at >> c) & 1) register_write_at(&copy, c, c % 6);
    return memcmp((const uint8_t *)&copy + REGS, (const uint8_t *)chip + REGS, REGS_SIZE) == 0;
}

// The accesses a whole sample takes in: one write, a byte to the DAC register or an
// address, and the last status read (the position, -1 for none, is the cycle the access
// comes before).
struct SampleAccesses {
    int32_t write;
    uint8_t write_port, write_data;
    int32_t read;
    uint8_t status;
};

// Whether every strobe has been taken: the bus then only shifts the spent strobe bits
// out and counts down its busy time.
bool strobes_taken(const Opn2Chip *chip)
{
    return ((chip->write_a | chip->write_d) & 1) == 0 && (chip->write_a_en | chip->write_d_en) == 0;
}

// Strobes all taken and a busy flag of 0 or 1: whole samples then move the bus as
// bus_quiet_steps does.
bool bus_settles(const Opn2Chip *chip) { return strobes_taken(chip) && chip->write_busy <= 1; }

// No strobe in the pipe and no busy time left.
bool bus_quiet(const Opn2Chip *chip)
{
    uint32_t strobes;
    memcpy(&strobes, &chip->write_a, 4);
    return (strobes | chip->write_busy) == 0;
}

// n bus steps with no strobe to see (bits 0 of both strobes clear, the busy flag 0 or 1):
// the spent strobe bits shift out and the busy time counts down, as n bus steps leave them.
void bus_quiet_steps(Opn2Chip *chip, uint32_t n)
{
    if (!n) return;
    // Past eight steps every strobe bit has shifted out.
    chip->write_a = n < 8 ? (uint8_t)((uint32_t)chip->write_a << n) : 0;
    chip->write_d = n < 8 ? (uint8_t)((uint32_t)chip->write_d << n) : 0;
    chip->write_a_en = 0;
    chip->write_d_en = 0;
    const uint32_t count = chip->write_busy_cnt;
    if (!chip->write_busy) {
        chip->busy = 0;
    } else if (count + n < 32) {
        chip->busy = 1;
        chip->write_busy_cnt = (uint8_t)(count + n);
    } else {
        // The busy time ends at step 32 - count; the flag follows a step later.
        chip->busy = count + n == 32;
        chip->write_busy = 0;
        chip->write_busy_cnt = 0;
    }
}

// The bus over a whole sample whose strobes have all been taken, with a byte to port
// written before position at (none for -1) and taken at its end. A loaded record may
// hold any byte in the busy flag: the steps make it 0 or 1.
void bus_sample(Opn2Chip *chip, int32_t at = -1, uint32_t port = 0, uint8_t data = 0)
{
    if (chip->write_busy > 1) {
        for (int32_t c = 0; c < 24; c++) {
            if (c == at) opn2_write(chip, port, data);
            bus_step(chip);
            if (chip->write_a_en || chip->write_d_en) take_strobes(chip);
        }
        return;
    }
    if (at < 0) {
        bus_quiet_steps(chip, 24);
        return;
    }
    bus_quiet_steps(chip, (uint32_t)at);
    opn2_write(chip, port, data);
    bus_step(chip);
    take_strobes(chip);
    bus_quiet_steps(chip, 23 - (uint32_t)at);
}

// Positions 1 and 13 of a whole sample of a plain chip: the envelope timer steps twice,
// after which the counter scans bits 0-10 of it by position 23.
[[gnu::always_inline]] inline void envelope_timer_sample(Opn2Chip *chip)
{
    chip->eg_cycle++;
    eg_timer_first(chip);
    eg_timer_step(chip);
    uint32_t low = chip->eg_timer & 0x7FF;
    chip->eg_shift = low ? (uint8_t)__builtin_ctz(low) : 0;
    chip->eg_cycle_stop = low ? 0 : 1;
    chip->eg_cycle = 10;
}

// The phases over whole samples of a silent chip: slots 19-23 moved hi samples by the
// increments in force, the others lo.
void silent_phases(Opn2Chip *__restrict chip, uint32_t lo, uint32_t hi)
{
    // The phases keep to 20 bits, so a count of 0 leaves them as they are.
    if (lo)
        for (uint32_t s = 0; s < 19; s++) chip->pg_phase[s] = (chip->pg_phase[s] + lo * chip->pg_inc[s]) & 0xFFFFF;
    if (hi)
        for (uint32_t s = 19; s < 24; s++) chip->pg_phase[s] = (chip->pg_phase[s] + hi * chip->pg_inc[s]) & 0xFFFFF;
}

// A whole sample of a plain chip's envelope counter after a whole sample (its carry
// spent, its scan done): every third sample it steps, 0xFFF going on to 1 with the
// carry, and in the sample before, its lowest set bit (plus 1, 0 for none) and low bits
// are latched. Its scan is left for envelope_counter_settle.
[[gnu::always_inline]] inline void envelope_counter_sample(Opn2Chip *__restrict chip)
{
    uint32_t q = chip->eg_quotient;
    uint32_t timer = chip->eg_timer;
    if (q == 2) {
        chip->eg_shift_lock = timer ? (uint8_t)(__builtin_ctz(timer) + 1) : 0;
        chip->eg_timer_low_lock = (uint8_t)(timer & 3);
        q = 0;
    } else {
        q++;
    }
    chip->eg_quotient = (uint16_t)q;
    if (q == 2) chip->eg_timer = (uint16_t)(timer == 0xFFF ? 1 : timer + 1);
}

// n samples of envelope_counter_sample at once, for a quotient up to 2 and a timer up
// to 0xFFF: three samples step the timer once, which counts 1 to 0xFFF round.
void envelope_counter_samples(Opn2Chip *__restrict chip, uint32_t n)
{
    for (; n && chip->eg_quotient != 0; n--) envelope_counter_sample(chip);
    if (const uint32_t rounds = n / 3) {
        const uint32_t t = chip->eg_timer;
        const uint32_t timer = (t == 0 ? rounds - 1 : t - 1 + rounds) % 0xFFF + 1;
        chip->eg_timer = (uint16_t)timer;
        chip->eg_shift_lock = (uint8_t)(__builtin_ctz(timer) + 1);
        chip->eg_timer_low_lock = (uint8_t)(timer & 3);
    }
    for (n %= 3; n; n--) envelope_counter_sample(chip);
}

// How many of the next n samples (up to n) a silent chip's LFO and envelope counter only
// count in: the LFO's latched step stands for its counter, which does not move (but for
// a disabled LFO, which stays at 0), and the counters are in range.
uint32_t counting_samples(const Opn2Chip *chip, uint32_t n)
{
    const uint32_t cnt = chip->lfo_cnt, mask = lfo_cycles[chip->lfo_freq], q = chip->lfo_quotient;
    if (chip->lfo_pm != (uint8_t)(cnt >> 2) ||
        chip->lfo_am != (uint8_t)(((cnt & 0x40) ? (cnt & 0x3F) : (cnt ^ 0x3F)) << 1) || (cnt & chip->lfo_en) != cnt ||
        q > mask || chip->eg_quotient > 2 || chip->eg_timer > 0xFFF)
        return 0;
    if (!chip->lfo_en) return n;
    // The divider reaches its limit mask - q samples on; that sample moves the counter.
    return n < mask - q ? n : mask - q;
}

// n samples of the LFO's divider steps at positions 23 and 0 as counting_samples allows
// them: a disabled LFO's divider counts 1 to its limit round.
void lfo_samples(Opn2Chip *__restrict chip, uint32_t n)
{
    const uint32_t mask = lfo_cycles[chip->lfo_freq], q = chip->lfo_quotient;
    if (n <= mask - q) chip->lfo_quotient = (uint8_t)(q + n);
    else chip->lfo_quotient = (uint8_t)((n - (mask - q) - 1) % mask + 1);
}

// The scan of the envelope counter at the end of a whole sample.
void envelope_counter_settle(Opn2Chip *chip)
{
    uint32_t low = chip->eg_timer & 0x7FF;
    chip->eg_shift = low ? (uint8_t)__builtin_ctz(low) : 0;
    chip->eg_cycle_stop = low ? 0 : 1;
    chip->eg_cycle = 10;
    chip->eg_timer_inc = 0;
}

}  // namespace

void opn2_cycle_set_chip_type(int type)
{
    opn2_chip_type = type == OPN2_TYPE_YM3438 ? OPN2_TYPE_YM3438 : OPN2_TYPE_YM2612;
}

void opn2_reset(Opn2Chip *chip)
{
    memset(chip, 0, sizeof *chip);
    for (int i = 0; i < 24; i++) {
        chip->eg_out[i] = 0x3FF;
        chip->eg_level[i] = 0x3FF;
        chip->eg_state[i] = EG_RELEASE;
        chip->multi[i] = 1;
    }
    for (int i = 0; i < 6; i++) {
        chip->pan_l[i] = 1;
        chip->pan_r[i] = 1;
    }
}

void opn2_write(Opn2Chip *chip, uint32_t port, uint8_t data)
{
    chip->write_data = (uint16_t)(((port << 7) & 0x100) | data);
    if (port & 1) chip->write_d |= 1;
    else chip->write_a |= 1;
}

uint32_t opn2_read(Opn2Chip *chip, uint32_t port)
{
    if ((port & 3) == 0 || (opn2_chip_type & OPN2_TYPE_YM3438)) {
        if (chip->mode_test_21[6]) {
            // Test mode: the status port shows the internal test word.
            uint32_t word = (chip->pg_read & 1) << 15 | (chip->eg_read[chip->mode_test_21[0]] & 1) << 14;
            if (chip->mode_test_2c[4]) word |= (uint32_t)chip->ch_read & 0x1FF;
            else word |= (uint32_t)chip->fm_out[slot_at(chip->cycles, 18)] & 0x3FFF;
            chip->status = (uint8_t)(chip->mode_test_21[7] ? word & 0xFF : word >> 8);
        } else {
            chip->status = (uint8_t)(chip->busy << 7 | chip->timer_b_overflow_flag << 1 | chip->timer_a_overflow_flag);
        }
        // The data bus holds the last status for a while after the read.
        chip->status_time = status_hold();
    }
    return chip->status_time ? chip->status : 0;
}


namespace {

// The timers over one whole sample from position 0. Idle timers (nothing loaded and
// nothing in the pipe) only move timer B's sample divider and clear the CSM key-on.
// Timers neither loaded nor with anything in the pipe, which only a strobe changes: a
// sample then moves only timer B's sample divider.
bool timers_idle(const Opn2Chip *chip)
{
    return !(timers_pending<true>(chip) | chip->timer_a_load | chip->timer_a_load_lock | chip->timer_b_load |
             chip->timer_b_load_lock);
}

[[gnu::always_inline]] inline void timers_idle_sample(Opn2Chip *chip)
{
    chip->timer_b_subcnt = (uint8_t)((chip->timer_b_subcnt + 1) & 0x0F);
    chip->mode_kon_csm = 0;
}

void timers_sample(Opn2Chip *chip)
{
    if (timers_idle(chip)) {
        timers_idle_sample(chip);
        return;
    }
    uint32_t pending = timers_pending<true>(chip);
    for (uint32_t c = 0; c < 24; c++) {
        if (c - 1 < 2 || pending) {
            timers_step(chip, c);
            pending = timers_pending<true>(chip);
        } else if (c > 2) {
            break;
        }
    }
}

// A rate stage's rate (eg_rate) with its key scaling, as the step of the envelope
// indexes it: 0-63, or 64 for rate 0, which never steps.
constexpr uint8_t rate_index(uint32_t eg_rate, uint32_t ksv)
{
    uint32_t rate = (eg_rate << 1) + ksv;
    return (uint8_t)(eg_rate == 0 ? 64 : rate > 0x3F ? 0x3F : rate);
}

constexpr uint32_t rate_is_max(uint32_t index) { return (index >> 1) == 0x1F; }

// The envelope step by rate_index, as rate_step gives it: by the envelope counter's
// latched shift and low bits while the counter steps, none while it does not.
struct RateSteps {
    uint8_t at[16][4][65];
    uint8_t none[65];
};

constexpr RateSteps make_rate_steps()
{
    RateSteps t{};
    for (uint32_t shift = 0; shift < 16; shift++) {
        for (uint32_t low = 0; low < 4; low++) {
            for (uint32_t index = 2; index < 64; index++) {
                uint32_t ratemax = 0;
                t.at[shift][low][index] = (uint8_t)rate_step(index >> 1, index & 1, true, shift, low, &ratemax);
            }
        }
    }
    return t;
}

constexpr RateSteps rate_steps = make_rate_steps();

// By the envelope counter's latched shift: the rates (rate_index) below 48 that step
// while the counter steps, padded with 65, which names none. From 48 up every rate steps.
struct SteppingRates {
    uint8_t at[16][8];
};

constexpr SteppingRates make_stepping_rates()
{
    SteppingRates t{};
    for (uint32_t shift = 0; shift < 16; shift++) {
        uint32_t n = 0;
        for (uint32_t index = 2; index < 48; index++)
            if (rate_steps.at[shift][0][index]) t.at[shift][n++] = (uint8_t)index;
        for (; n < 8; n++) t.at[shift][n] = 65;
    }
    return t;
}

constexpr SteppingRates stepping_rates = make_stepping_rates();

constexpr bool rates_step_as_listed()
{
    for (uint32_t shift = 0; shift < 16; shift++)
        for (uint32_t low = 0; low < 4; low++)
            for (uint32_t index = 2; index < 64; index++) {
                bool listed = index >= 48;
                for (uint8_t r : stepping_rates.at[shift]) listed |= r == index;
                if (listed != (rate_steps.at[shift][low][index] != 0)) return false;
            }
    return true;
}
static_assert(rates_step_as_listed(), "the listed rates are those that step");

// By rate (rate_index, 0-65): the envelope counter's latched shifts (0-15) at which it
// may step, one bit each.
struct RateShifts {
    uint16_t of[66];
};

constexpr RateShifts make_rate_shifts()
{
    RateShifts t{};
    for (uint32_t shift = 0; shift < 16; shift++)
        for (uint8_t rate : stepping_rates.at[shift])
            if (rate < 48) t.of[rate] = (uint16_t)(t.of[rate] | 1u << shift);
    return t;
}

constexpr RateShifts rate_shifts = make_rate_shifts();

// Slots 0-21 that stayed as they were in the last whole sample, and stay so in the next
// unless their rate steps: their rates (rate_index), the slots whose rate may step by
// the counter's latched shift, and those whose rate steps whenever the envelope counter
// does (48 and up). Kept with the envelope fields they were found from, so that a later
// row of whole samples takes them on when the chip is as it was left.
struct EnvelopeKept {
    bool valid;
    const Opn2Chip *chip;
    uint32_t stable, fast;
    uint32_t at_shift[16];
    uint8_t rate_of[24];
    uint16_t level[24];
    uint8_t state[24], kon[24], key[24], reset[24];
};

EnvelopeKept envelope_kept;

void stable_clear(EnvelopeKept &k)
{
    k.stable = k.fast = 0;
    memset(k.at_shift, 0, sizeof k.at_shift);
    k.valid = true;
}

[[gnu::always_inline]] inline void stable_add(EnvelopeKept &k, uint32_t s, uint32_t rate)
{
    const uint32_t bit = 1u << s;
    k.stable |= bit;
    k.rate_of[s] = (uint8_t)rate;
    if (rate - 48 < 16) k.fast |= bit;
    for (uint32_t shifts = rate_shifts.of[rate]; shifts; shifts &= shifts - 1) k.at_shift[__builtin_ctz(shifts)] |= bit;
}

[[gnu::always_inline]] inline void stable_remove(EnvelopeKept &k, uint32_t s)
{
    const uint32_t bit = 1u << s;
    k.stable &= ~bit;
    k.fast &= ~bit;
    for (uint32_t shifts = rate_shifts.of[k.rate_of[s]]; shifts; shifts &= shifts - 1)
        k.at_shift[__builtin_ctz(shifts)] &= ~bit;
}

// Takes on the kept slots when the chip is as the last row left it, else none.
void envelope_take(const Opn2Chip *chip)
{
    EnvelopeKept &k = envelope_kept;
    if (!(k.valid && k.chip == chip && memcmp(k.level, chip->eg_level, sizeof k.level) == 0 &&
          memcmp(k.state, chip->eg_state, sizeof k.state) == 0 && memcmp(k.kon, chip->eg_kon, sizeof k.kon) == 0 &&
          memcmp(k.key, chip->mode_kon, sizeof k.key) == 0 && memcmp(k.reset, chip->pg_reset, sizeof k.reset) == 0)) {
        k.chip = chip;
        stable_clear(k);
    }
}

// Keeps the slots with the fields of the chip a row of whole samples leaves.
void envelope_leave(const Opn2Chip *chip)
{
    EnvelopeKept &k = envelope_kept;
    if (!k.valid || !k.stable) return;
    memcpy(k.level, chip->eg_level, sizeof k.level);
    memcpy(k.state, chip->eg_state, sizeof k.state);
    memcpy(k.kon, chip->eg_kon, sizeof k.kon);
    memcpy(k.key, chip->mode_kon, sizeof k.key);
    memcpy(k.reset, chip->pg_reset, sizeof k.reset);
}

// The output multiplexer locks channels 1, 5, 3, 0, 4 and 2 at positions 0, 4, 8, 12,
// 16 and 20; the DAC takes positions 4-7.
const uint8_t lock_channel[6] = {1, 5, 3, 0, 4, 2};

// The index in lock_words' table of a chip type of lock n's pan and level 0.
inline uint32_t lock_row(const Opn2Chip *chip, uint32_t n)
{
    const uint32_t ch = lock_channel[n];
    return ((chip->pan_l[ch] != 0) * 2u + (chip->pan_r[ch] != 0)) * 512u + 256u;
}

// By slot, for a stretch of whole samples in which no register changes: what the phase
// increment and the envelope take from the registers.
struct Opn2Plan {
    bool valid;
    // What the plan was made from: the chip, its operator and channel registers and
    // channel 3's mode, and the LFO's latched step.
    const Opn2Chip *chip;
    uint8_t regs[offsetof(Opn2Chip, status) - offsetof(Opn2Chip, ks)];
    uint8_t mode_ch3;
    uint32_t lfo;
    // A latched register write (write_key) known to change none of these registers.
    uint32_t settled_write;
    // By slot c: its phase increment, key scaling and AM level; what the envelope's
    // output adds to its level (TL and AM); the rate stage's selection by state (attack,
    // decay, sustain, release, a byte each) and those rates with the key scaling
    // (rate_index).
    uint32_t inc[24];
    uint16_t level_add[24];
    uint8_t ksv[24], lfo_am[24];
    uint32_t rates[24];
    uint8_t rate_at[24][4];
    // The phase increments by the LFO's pitch step, for the steps met (bits of pm_known).
    uint32_t inc_at_pm[32][24];
    uint32_t pm_known;
    // The frequency slot 0 takes, selected at the last position of a sample.
    SlotFrequency first;
    // By lock of the output multiplexer: its lock_row.
    uint16_t lock_rows[6];
    // By channel: the operators of its algorithm, once a whole sample has looked them up.
    void (*operators[6])(Opn2Chip *);
    bool operators_known;
};

// The plan of the last stretch, kept for the next while the registers stay.
Opn2Plan plan_kept;

bool plan_fits(const Opn2Plan &plan, const Opn2Chip *chip)
{
    return plan.valid && plan.chip == chip && plan.mode_ch3 == chip->mode_ch3 &&
           memcmp(plan.regs, chip->ks, sizeof plan.regs) == 0;
}

// The values that follow the LFO's latched step; the phase increments only when its
// pitch step moved.
void plan_increments(Opn2Plan &plan, const Opn2Chip *chip)
{
    if ((plan.lfo & 0xFF) != chip->lfo_pm || !plan.valid) {
        // The increments of a pitch step met before with these registers are kept.
        const uint32_t pm = chip->lfo_pm & 0x1F;
        const bool fits = pm == chip->lfo_pm && plan_fits(plan, chip);
        if (fits && ((plan.pm_known >> pm) & 1)) {
            memcpy(plan.inc, plan.inc_at_pm[pm], sizeof plan.inc);
        } else {
            for (uint32_t c = 0; c < 24; c++) {
                SlotFrequency f = slot_frequency(chip, c, c % 6);
                plan.inc[c] = phase_increment_from(chip, c, c % 6, f.fnum, f.block, f.kcode);
                plan.ksv[c] = (uint8_t)(f.kcode >> (chip->ks[c] ^ 3));
            }
            if (fits) {
                memcpy(plan.inc_at_pm[pm], plan.inc, sizeof plan.inc);
                plan.pm_known |= 1u << pm;
            }
        }
    }
    for (uint32_t c = 0; c < 24; c++) {
        plan.lfo_am[c] = envelope_lfo_am_of(chip, c, c % 6);
        plan.level_add[c] = (uint16_t)(plan.lfo_am[c] + ((uint32_t)chip->tl[c] << 3));
    }
    plan.lfo = lfo_latched(chip);
}

// By byte of the registers the plan is made from: the slots whose plan it moves, with
// PLAN_PITCH when it moves their phase increments.
enum { PLAN_PITCH = 1u << 24, PLAN_REGS = offsetof(Opn2Chip, status) - offsetof(Opn2Chip, ks) };

struct PlanReach {
    uint32_t of[PLAN_REGS];
};

constexpr PlanReach make_plan_reach()
{
    PlanReach t{};
    const uint32_t base = offsetof(Opn2Chip, ks);
    auto slots = [&](uint32_t field, bool pitch) {
        for (uint32_t s = 0; s < 24; s++) t.of[field - base + s] = 1u << s | (pitch ? (uint32_t)PLAN_PITCH : 0);
    };
    auto channels = [&](uint32_t field, uint32_t size, uint32_t reach) {
        for (uint32_t ch = 0; ch < 6; ch++)
            for (uint32_t b = 0; b < size; b++)
                t.of[field - base + ch * size + b] = (reach & 0xFFFFFFu) << ch | (reach & PLAN_PITCH);
    };
    slots(offsetof(Opn2Chip, ks), true);  // the key scaling goes with the frequency
    slots(offsetof(Opn2Chip, ar), false);
    slots(offsetof(Opn2Chip, sr), false);
    slots(offsetof(Opn2Chip, dt), true);
    slots(offsetof(Opn2Chip, multi), true);
    slots(offsetof(Opn2Chip, sl), false);
    slots(offsetof(Opn2Chip, rr), false);
    slots(offsetof(Opn2Chip, dr), false);
    slots(offsetof(Opn2Chip, am), false);
    slots(offsetof(Opn2Chip, tl), false);
    slots(offsetof(Opn2Chip, ssg_eg), false);
    const uint32_t channel = 0x041041u | PLAN_PITCH;
    channels(offsetof(Opn2Chip, fnum), 2, channel);
    channels(offsetof(Opn2Chip, block), 1, channel);
    channels(offsetof(Opn2Chip, kcode), 1, channel);
    channels(offsetof(Opn2Chip, pms), 1, channel);
    channels(offsetof(Opn2Chip, ams), 1, 0x041041u);
    // Channel 3's own frequencies reach slots 2, 8 and 14 in its special mode.
    const uint32_t special = 1u << 2 | 1u << 8 | 1u << 14 | PLAN_PITCH;
    for (uint32_t o = offsetof(Opn2Chip, fnum_3ch); o < offsetof(Opn2Chip, reg_a4); o++) t.of[o - base] = special;
    return t;
}

constexpr PlanReach plan_reach = make_plan_reach();

// The plan of slot c.
void plan_slot(Opn2Plan &plan, const Opn2Chip *chip, uint32_t c)
{
    const SlotFrequency f = slot_frequency(chip, c, c % 6);
    plan.inc[c] = phase_increment_from(chip, c, c % 6, f.fnum, f.block, f.kcode);
    plan.ksv[c] = (uint8_t)(f.kcode >> (chip->ks[c] ^ 3));
    plan.lfo_am[c] = envelope_lfo_am_of(chip, c, c % 6);
    plan.level_add[c] = (uint16_t)(plan.lfo_am[c] + ((uint32_t)chip->tl[c] << 3));
    plan.rates[c] = chip->ar[c] | chip->dr[c] << 8 | chip->sr[c] << 16 | (chip->rr[c] * 2u + 1) << 24;
    for (uint32_t n = 0; n < 4; n++) plan.rate_at[c][n] = rate_index((plan.rates[c] >> (n * 8)) & 0xFF, plan.ksv[c]);
}

void plan_samples(Opn2Plan &plan, const Opn2Chip *chip)
{
    plan.settled_write = 0;
    if (plan.valid && plan.chip == chip && plan.mode_ch3 == chip->mode_ch3) {
        // Only the slots the changed registers reach are planned again.
        const uint8_t *regs = (const uint8_t *)chip + offsetof(Opn2Chip, ks);
        uint32_t moved = 0;
        uint32_t o = 0;
        for (; o + 8 <= PLAN_REGS; o += 8) {
            uint64_t was, now;
            memcpy(&was, plan.regs + o, 8);
            memcpy(&now, regs + o, 8);
            for (uint64_t d = was ^ now; d; d &= d - 1) moved |= plan_reach.of[o + (uint32_t)__builtin_ctzll(d) / 8];
        }
        for (; o < PLAN_REGS; o++)
            if (plan.regs[o] != regs[o]) moved |= plan_reach.of[o];
        memcpy(plan.regs, chip->ks, sizeof plan.regs);
        if (moved & PLAN_PITCH) plan.pm_known = 0;
        for (uint32_t todo = moved & 0xFFFFFFu; todo; todo &= todo - 1)
            plan_slot(plan, chip, (uint32_t)__builtin_ctz(todo));
        // The others follow the LFO's latched step if it moved.
        if (plan.lfo != lfo_latched(chip)) plan_increments(plan, chip);
    } else {
        plan.chip = chip;
        memcpy(plan.regs, chip->ks, sizeof plan.regs);
        plan.mode_ch3 = chip->mode_ch3;
        plan.pm_known = 0;
        for (uint32_t c = 0; c < 24; c++) plan_slot(plan, chip, c);
        plan.lfo = lfo_latched(chip);
    }
    plan.first = slot_frequency(chip, 0, 0);
    for (uint32_t n = 0; n < 6; n++) plan.lock_rows[n] = (uint16_t)lock_row(chip, n);
    plan.operators_known = false;
    plan.valid = true;
    // The rates of the stable slots may have moved.
    envelope_kept.valid = false;
}

// What decides whether the latched register write changes anything, with the registers.
uint32_t write_key(const Opn2Chip *chip)
{
    return 1u << 31 | (uint32_t)chip->write_fm_data << 30 | (uint32_t)chip->address << 16 | (uint32_t)chip->data << 8 |
           (chip->write_data & 0xFFu);
}


// Whether the latched key-on register, applied again at its position, changes nothing.
bool key_on_settled(const Opn2Chip *chip)
{
    uint32_t ch = chip->mode_kon_channel;
    if (ch > 5) return true;
    return chip->mode_kon[ch] == chip->mode_kon_operator[0] && chip->mode_kon[ch + 12] == chip->mode_kon_operator[1] &&
           chip->mode_kon[ch + 6] == chip->mode_kon_operator[2] &&
           chip->mode_kon[ch + 18] == chip->mode_kon_operator[3];
}

// The phase of slot s after its operator: a reset clears the phase increment one
// position before and the phase with it. inc is the increment the slot took at its own
// position. Slot 19's increment was cleared at position 23 of the last sample (CLEAR
// false).
template <bool CLEAR = true>
[[gnu::always_inline]] inline void slot_phase(Opn2Chip *__restrict chip, uint32_t s, uint32_t inc)
{
    if (!CLEAR) {
        chip->pg_phase[s] = ((chip->pg_reset[s] ? 0 : chip->pg_phase[s]) + chip->pg_inc[s]) & 0xFFFFF;
    } else if (chip->pg_reset[s]) {
        chip->pg_inc[s] = 0;
        chip->pg_phase[s] = 0;
    } else {
        chip->pg_inc[s] = inc;
        chip->pg_phase[s] = (chip->pg_phase[s] + inc) & 0xFFFFF;
    }
}

// The operator of slot s and its phase.
template <bool CLEAR = true>
[[gnu::always_inline]] inline int32_t slot_operator(Opn2Chip *__restrict chip, uint32_t s, uint32_t inc)
{
    int16_t out = operator_output<true>(chip, s);
    chip->fm_out[s] = out;
    slot_phase<CLEAR>(chip, s, inc);
    return out;
}

// The whole wave for whole samples: the log-sine by all ten phase bits, the second half
// of the wave indexing the negated second half of the power of two, so that the sign
// takes no step of its own.
struct Opn2Wave {
    uint16_t logsin[1024];
    int16_t power[2 * OPN2_ATTENUATIONS];
};

constexpr Opn2Wave make_wave()
{
    Opn2Wave w{};
    for (uint32_t p = 0; p < 1024; p++)
        w.logsin[p] = (uint16_t)(tables.logsin[p & 0x1FF] + (p & 0x200 ? OPN2_ATTENUATIONS : 0));
    for (uint32_t a = 0; a < OPN2_ATTENUATIONS; a++) {
        w.power[a] = (int16_t)tables.power[a];
        w.power[a + OPN2_ATTENUATIONS] = (int16_t)-tables.power[a];
    }
    return w;
}

constexpr Opn2Wave wave = make_wave();

// The operator of slot s with modulation mod, its phase as it was before its step.
[[gnu::always_inline]] inline int32_t slot_output(Opn2Chip *__restrict chip, uint32_t s, uint32_t mod)
{
    const uint32_t phase = (mod + (chip->pg_phase[s] >> 10)) & 0x3FF;
    const int32_t out = wave.power[wave.logsin[phase] + ((uint32_t)chip->eg_out[s] << 2)];
    chip->fm_out[s] = (int16_t)out;
    return out;
}

// An envelope output from which an operator gives zero whatever its phase: the
// attenuation then shifts the largest power of two out.
constexpr uint32_t kSilentEnvelope = 0x340;
static_assert(largest_power(tables) >> ((kSilentEnvelope << 2) >> 8) == 0,
              "an operator at the silent envelope gives zero");

// The level update of slot s (at position s + 2) of a chip without SSG-EG whose slot has
// no CSM key-on, from its step, top rate, sustain level and TL as the rate stage latched
// them. Without a step, a slot holding its key in its attack above the top, in sustain,
// release or above its sustain level in decay, and a released one at the bottom or in
// its release above it, stay as they are. Returns whether the slot stayed.
[[gnu::always_inline]] inline bool slot_update(Opn2Chip *__restrict chip, uint32_t s, uint32_t inc, uint32_t ratemax,
                                               uint32_t sl, uint32_t tl)
{
    uint32_t kon = chip->eg_kon_latch[s], old = chip->eg_kon[s];
    uint32_t level = chip->eg_level[s], state = chip->eg_state[s];
    bool off = (level & 0x3F0) == 0x3F0;
    bool held = kon && old && !inc &&
                (state == EG_ATTACK ? level != 0 : !off && (state != EG_DECAY || (level >> 4) != (sl << 1)));
    bool released = !kon && state == EG_RELEASE && (off ? level == 0x3FF : !inc);
    if (held || released) {
        chip->pg_reset[s] = 0;
        chip->eg_kon[s] = (uint8_t)kon;
        return true;
    }
    envelope_state<true, false>(chip, s, inc, ratemax, sl, tl);
    return false;
}

// envelope_state of slot s of a chip without SSG-EG from a rate stage's latches, passing
// over a slot that stays as it is (slot_update) unless it has a CSM key-on.
[[gnu::always_inline]] inline void slot_update_latched(Opn2Chip *__restrict chip, uint32_t s, uint32_t inc,
                                                       uint32_t ratemax, uint32_t sl, uint32_t tl)
{
    if (chip->eg_kon_csm[s]) envelope_state<true>(chip, s, inc, ratemax, sl, tl);
    else slot_update(chip, s, inc, ratemax, sl, tl);
}

// The channel sum and modulation step k of a channel in algorithm ALG (k = 0-3 at
// positions ch, ch + 6, ch + 12, ch + 18), taking prev, the output of S4, S1, S3 or S2.
// fb_shift and fb_keep are S1's feedback scaling: 10 - FB, and 0 for FB 0. Returns the
// modulation it stores.
template <uint32_t ALG, uint32_t K>
[[gnu::always_inline]] inline int32_t channel_step(Opn2Chip *__restrict chip, uint32_t ch, int32_t prev, int32_t &acc,
                                                   int32_t &op1a, int32_t &op1b, int32_t &op2, uint32_t fb_shift,
                                                   int32_t fb_keep)
{
    // The operator summed (S4, S1, S3, S2) and the one modulated (S3, S2, S4, S1), in
    // slot order.
    constexpr uint32_t summed = (K + 3) % 4, modulated = (K + 1) % 4;
    constexpr bool route = (tables.to_channel[summed] >> ALG) & 1;
    constexpr uint32_t in = tables.mod_inputs[modulated][ALG];
    // The sum restarts with S1, and its last value is the channel's output. An operator
    // alone stays within the limits, and a sum that takes nothing stays as it was
    // limited (the sum of a loaded record is limited at S4, which every algorithm sums).
    int32_t sum = (K == 1 ? 0 : acc) + (route ? prev >> 5 : 0);
    if (K == 1) chip->ch_out[ch] = (int16_t)acc;
    acc = route && K != 1 ? (sum > 255 ? 255 : sum < -256 ? -256 : sum) : sum;
    int32_t mod2 = ((in & 1) ? op1a : 0) | ((in & 8) ? prev : 0);
    int32_t mod1 = ((in & 2) ? op1b : 0) | ((in & 4) ? op2 : 0) | ((in & 16) ? prev : 0);
    const uint32_t target = K == 0 ? 6 : K == 1 ? 12 : K == 2 ? 18 : 0;
    const int32_t mod = modulated == 0 ? ((mod1 + mod2) >> fb_shift) & fb_keep : (mod1 + mod2) >> 1;
    chip->fm_mod[ch + target] = (uint16_t)mod;
    if (K == 1) {
        op1b = op1a;
        op1a = prev;
    } else if (K == 3) {
        op2 = prev;
    }
    return mod;
}

// A whole sample of channel CH whose operators all give zero and whose modulation inputs
// hold nothing: the sum of the last sample becomes the channel's output. Its phases
// move with the others'.
template <uint32_t CH> [[gnu::noinline]] void channel_silent(Opn2Chip *__restrict chip)
{
    for (uint32_t k = 0; k < 24; k += 6) {
        chip->fm_out[CH + k] = 0;
        chip->fm_mod[CH + k] = 0;
    }
    const int32_t acc = chip->ch_acc[CH];
    chip->ch_out[CH] = (int16_t)(acc > 255 ? 255 : acc < -256 ? -256 : acc);
    chip->ch_acc[CH] = 0;
}

// One channel's operators over a whole sample in their own order, each from its phase
// before its step. Within a channel the operators run at positions ch + 5 (S1), ch + 11
// (S3), ch + 17 (S2) and ch + 23 (S4); S4's runs first for channels 1-5 (position
// ch - 1, from the last sample's schedule) and last for channel 0. Channel sums and
// modulation steps follow each operator.
template <uint32_t ALG, uint32_t CH> [[gnu::noinline]] void channel_operators(Opn2Chip *__restrict chip)
{
    const uint32_t fb = chip->fb[CH];
    const uint32_t fb_shift = 10 - fb;
    const int32_t fb_keep = fb ? -1 : 0;
    int32_t acc = chip->ch_acc[CH];
    int32_t op1a = chip->fm_op1[CH][0], op1b = chip->fm_op1[CH][1], op2 = chip->fm_op2[CH];
    const int32_t s4 = CH == 0 ? chip->fm_out[18] : slot_output(chip, CH + 18, chip->fm_mod[CH + 18]);
    const int32_t mod3 = channel_step<ALG, 0>(chip, CH, s4, acc, op1a, op1b, op2, fb_shift, fb_keep);
    const int32_t s1 = slot_output(chip, CH, chip->fm_mod[CH]);
    const int32_t mod2 = channel_step<ALG, 1>(chip, CH, s1, acc, op1a, op1b, op2, fb_shift, fb_keep);
    const int32_t s3 = slot_output(chip, CH + 6, (uint32_t)mod3);
    const int32_t mod4 = channel_step<ALG, 2>(chip, CH, s3, acc, op1a, op1b, op2, fb_shift, fb_keep);
    const int32_t s2 = slot_output(chip, CH + 12, (uint32_t)mod2);
    channel_step<ALG, 3>(chip, CH, s2, acc, op1a, op1b, op2, fb_shift, fb_keep);
    if (CH == 0) slot_output(chip, 18, (uint32_t)mod4);
    chip->ch_acc[CH] = (int16_t)acc;
    chip->fm_op1[CH][0] = (int16_t)op1a;
    chip->fm_op1[CH][1] = (int16_t)op1b;
    chip->fm_op2[CH] = (int16_t)op2;
}

// The operators of a channel by its algorithm.
using ChannelOperators = void (*)(Opn2Chip *);

template <uint32_t CH> struct OperatorsOfChannel {
    static constexpr ChannelOperators by_algorithm[8] = {
        channel_operators<0, CH>, channel_operators<1, CH>, channel_operators<2, CH>, channel_operators<3, CH>,
        channel_operators<4, CH>, channel_operators<5, CH>, channel_operators<6, CH>, channel_operators<7, CH>,
    };
};

const ChannelOperators *const channel_operators_by_algorithm[6] = {
    OperatorsOfChannel<0>::by_algorithm, OperatorsOfChannel<1>::by_algorithm, OperatorsOfChannel<2>::by_algorithm,
    OperatorsOfChannel<3>::by_algorithm, OperatorsOfChannel<4>::by_algorithm, OperatorsOfChannel<5>::by_algorithm,
};

const ChannelOperators channel_silent_of[6] = {
    channel_silent<0>, channel_silent<1>, channel_silent<2>, channel_silent<3>, channel_silent<4>, channel_silent<5>,
};

// Whether channel ch's operators all give zero over the coming whole sample, with
// nothing of the last sample in its modulation inputs: a channel released to the bottom
// or muted by its TL.
inline bool channel_is_silent(const Opn2Chip *chip, uint32_t ch)
{
    const uint16_t *eg = chip->eg_out;
    return (chip->fm_op1[ch][0] | chip->fm_op1[ch][1] | chip->fm_op2[ch]) == 0 && (ch != 0 || chip->fm_out[18] == 0) &&
           eg[ch] >= kSilentEnvelope && eg[ch + 6] >= kSilentEnvelope && eg[ch + 12] >= kSilentEnvelope &&
           eg[ch + 18] >= kSilentEnvelope;
}


// The outputs of the four positions of a lock: the channel's level o, panned by l and r.
template <int T>
[[gnu::always_inline]] inline void lock_pairs(int32_t o, uint32_t l, uint32_t r, int16_t (*__restrict four)[2])
{
    int32_t on_l, on_r, off_lr;
    if constexpr ((T & OPN2_TYPE_YM2612) != 0) {
        int32_t sign = o >> 8;
        if (o >= 0) {
            o++;
            sign++;
        }
        on_l = (l ? o : sign) * 3;
        on_r = (r ? o : sign) * 3;
        off_lr = sign * 3;
    } else {
        on_l = l ? o : 0;
        on_r = r ? o : 0;
        off_lr = 0;
    }
    // The discrete chip's DAC sounds a channel one position in four; the ASIC's in
    // three.
    if constexpr ((T & OPN2_TYPE_YM2612) != 0) {
        const uint32_t off = (uint16_t)off_lr * 0x10001u;
        memcpy(four[0], &off, 4);
        memcpy(four[1], &off, 4);
        memcpy(four[2], &off, 4);
        four[3][0] = (int16_t)on_l;
        four[3][1] = (int16_t)on_r;
    } else {
        const uint32_t on = (uint16_t)on_l | (uint32_t)(uint16_t)on_r << 16;
        four[0][0] = four[0][1] = (int16_t)off_lr;
        memcpy(four[1], &on, 4);
        memcpy(four[2], &on, 4);
        memcpy(four[3], &on, 4);
    }
}

// The level lock n sounds with the channel sum v: the DAC's in the second.
inline int32_t lock_level(const Opn2Chip *chip, uint32_t n, int32_t v)
{
    return n == 1 && chip->dacen ? (int32_t)(int16_t)(uint16_t)(chip->dacdata << 7) >> 7 : v;
}

// Lock n of a sample with the channel sum locked: the outputs of its four positions.
template <int T>
[[gnu::always_inline]] inline void lock_output(Opn2Chip *__restrict chip, uint32_t n, int16_t locked,
                                               int16_t (*__restrict four)[2])
{
    uint32_t ch = lock_channel[n];
    chip->ch_lock = locked;
    chip->ch_lock_l = chip->pan_l[ch];
    chip->ch_lock_r = chip->pan_r[ch];
    lock_pairs<T>(lock_level(chip, n, locked), chip->ch_lock_l, chip->ch_lock_r, four);
}

// By chip type (YM2612 first), then by pan (left, right) times 512 plus the level
// (-256 to 255) plus 256: the outputs of a lock's four positions. The discrete chip's DAC sounds a channel one
// position in four, the ASIC's in three.
struct LockWords {
    int16_t at[2][4 * 512][4][2];
};

constexpr LockWords make_lock_words()
{
    LockWords t{};
    for (uint32_t type = 0; type < 2; type++)
        for (uint32_t pan = 0; pan < 4; pan++)
            for (int32_t v = -256; v < 256; v++) {
                int16_t(&four)[4][2] = t.at[type][pan * 512 + (uint32_t)(v + 256)];
                if (type == 0) {
                    const int32_t o = v >= 0 ? v + 1 : v, sign = v >= 0 ? 1 : -1;
                    for (uint32_t k = 0; k < 3; k++) four[k][0] = four[k][1] = (int16_t)(sign * 3);
                    four[3][0] = (int16_t)(((pan & 2) ? o : sign) * 3);
                    four[3][1] = (int16_t)(((pan & 1) ? o : sign) * 3);
                } else {
                    for (uint32_t k = 1; k < 4; k++) {
                        four[k][0] = (int16_t)((pan & 2) ? v : 0);
                        four[k][1] = (int16_t)((pan & 1) ? v : 0);
                    }
                }
            }
    return t;
}

constexpr LockWords lock_words = make_lock_words();

// The output multiplexer over a whole sample, the channel sums of its locks as given and
// rows[n] lock n's lock_row.
template <int T>
[[gnu::always_inline]] inline void output_sample(Opn2Chip *__restrict chip, const int16_t *locked, const uint16_t *rows,
                                                 int16_t (*__restrict out)[2])
{
    const int16_t(*rows_of_type)[4][2] = lock_words.at[(T & OPN2_TYPE_YM2612) != 0 ? 0 : 1];
#pragma GCC unroll 6
    for (uint32_t n = 0; n < 6; n++) {
        const int32_t v = lock_level(chip, n, locked[n]);
        if ((uint32_t)(v + 256) < 512) {
            memcpy(out + 4 * n, rows_of_type[rows[n] + v], sizeof rows_of_type[0]);
        } else {
            const uint32_t ch = lock_channel[n];
            lock_pairs<T>(v, chip->pan_l[ch], chip->pan_r[ch], out + 4 * n);
        }
    }
    chip->ch_lock = locked[5];
    chip->ch_lock_l = chip->pan_l[lock_channel[5]];
    chip->ch_lock_r = chip->pan_r[lock_channel[5]];
    chip->ch_read = chip->ch_lock;
    chip->mol = out[23][0];
    chip->mor = out[23][1];
}

// The DAC's positions of a sample up to a write at position at (4 or later) sound the
// byte before it.
template <int T>
[[gnu::always_inline]] inline void dac_before_write(const Opn2Chip *chip, int16_t before, int32_t at,
                                                    int16_t (*__restrict out)[2])
{
    const int32_t v = (int32_t)(int16_t)(uint16_t)(before << 7) >> 7;
    const int16_t(*four)[2] = lock_words.at[(T & OPN2_TYPE_YM2612) != 0 ? 0 : 1][lock_row(chip, 1) + v];
    const int32_t last = at < 7 ? at : 7;
    for (int32_t p = 4; p <= last; p++) memcpy(out[p], four[p - 4], sizeof four[0]);
}

// The phase increments of a silent chip's next sample, from the plan of its registers.
void silent_increments(Opn2Chip *chip)
{
    Opn2Plan &plan = plan_kept;
    if (!plan_fits(plan, chip)) plan_samples(plan, chip);
    else if ((plan.lfo & 0xFF) != chip->lfo_pm) plan_increments(plan, chip);
    memcpy(chip->pg_inc, plan.inc, sizeof chip->pg_inc);
}

// A read sets the status it gave, held from its position on; without one the held status runs
// down by the samples' cycles.
inline void status_after_samples(Opn2Chip *chip, const SampleAccesses *sa, uint32_t n)
{
    if (sa && sa->read >= 0) {
        chip->status = sa->status;
        chip->status_time = status_hold() - (uint32_t)(24 - sa->read);
    } else {
        const uint64_t held = 24 * (uint64_t)n;
        chip->status_time -= chip->status_time < held ? chip->status_time : (uint32_t)held;
    }
}

// n whole samples of a silent, plain chip from position 0 whose strobes have all been
// taken, with a settled write. Only the phases, the LFO, the envelope counter, the
// timers, the bus's busy time and the status hold move; the output multiplexer repeats
// one pattern, which goes to pattern; the envelope rate stage is seen only through its
// last few slots, worked out once at the end. With sa (n is then 1) the sample takes in
// its accesses as whole_sample does.
template <int T>
[[gnu::noinline]] void silent_samples(Opn2Chip *__restrict chip, int16_t (*__restrict pattern)[2], uint32_t n,
                                      const SampleAccesses *sa = nullptr)
{
    const int16_t dac_before = chip->dacdata;
    if (sa && sa->write >= 0) {
        bus_sample(chip, sa->write, sa->write_port, sa->write_data);
        // The data latch follows the bus while a register write is latched.
        if (chip->write_fm_data) chip->data = (uint8_t)(chip->write_data & 0xFF);
    } else {
        // Past 48 steps the strobes and the busy time have run out either way.
        bus_quiet_steps(chip, n > 2 ? 48 : 24 * n);
    }
    // Every channel sum is zero.
    static const int16_t silent_sums[6] = {};
    uint16_t rows[6];
    for (uint32_t k = 0; k < 6; k++) rows[k] = (uint16_t)lock_row(chip, k);
    output_sample<T>(chip, silent_sums, rows, pattern);
    if (sa && sa->write >= 4 && chip->dacen) dac_before_write<T>(chip, dac_before, sa->write, pattern);
    // Idle timers stay so: only timer B's sample divider moves.
    const bool idle = timers_idle(chip);
    if (idle) chip->timer_b_subcnt = (uint8_t)((chip->timer_b_subcnt + n) & 0x0F);
    uint32_t last_pm = 0x100;
    // The phases move by the increments in force, counted in samples and added when the
    // increments change: positions 0-4 move slots 19-23 by last sample's increments, the
    // rest by this sample's, which change only with the LFO's pitch step.
    uint32_t lo = 0, hi = 0;
    for (uint32_t k = 0; k < n; k++) {
        // Samples inside the run in which only the counters count go at once.
        if (idle && k >= 2 && k + 1 < n) {
            if (const uint32_t j = counting_samples(chip, n - 1 - k)) {
                envelope_counter_samples(chip, j);
                lfo_samples(chip, j);
                hi += j;
                lo += j;
                k += j - 1;
                continue;
            }
        }
        if (k == 0 || k + 1 == n) {
            if (k > 1) envelope_counter_settle(chip);
            // Position 0 latches the LFO and looks at the envelope timer's next bit;
            // position 1 steps the timer, and position 13 again, after which the counter
            // scans bits 0-10 of it.
            chip->eg_cycle++;
            lfo_latch(chip);
            eg_shift_check<true>(chip);
            envelope_timer_sample(chip);
        } else {
            lfo_latch(chip);
            envelope_counter_sample(chip);
        }

        uint32_t pending = idle ? 0 : timers_pending<true>(chip);
        for (uint32_t c = 0; c < 24 && !idle; c++) {
            if (c - 1 < 2 || pending) {
                timers_step(chip, c);
                pending = timers_pending<true>(chip);
            } else if (c > 2) {
                break;
            }
        }

        // The LFO's divider moves only at position 23; at 0 it may wrap.
        chip->lfo_inc = 0;
        lfo_step(chip);
        chip->lfo_inc = 1;
        lfo_step(chip);

        hi++;
        if (k < 2 || chip->lfo_pm != last_pm) {
            silent_phases(chip, lo, hi);
            lo = hi = 0;
            last_pm = chip->lfo_pm;
            silent_increments(chip);
        }
        lo++;
    }
    silent_phases(chip, lo, hi);
    // The test word's shift registers run empty within a sample.
    if (n) {
        chip->pg_read = 0;
        chip->eg_read[1] = 0;
    }
    status_after_samples(chip, sa, n);
    for (uint32_t c = 20; c < 24; c++) {
        frequency_select(chip, c - 1, (c - 1) % 6);
        envelope_read_step(chip);
        envelope_rate<true, true>(chip, c, envelope_ksv_of(chip, c), envelope_lfo_am_of(chip, c, c % 6));
    }
    frequency_select(chip, 23, 5);
}

// Whether whole samples from position 0 may run as silent_samples.
bool silent_from_start(const Opn2Chip *chip)
{
    return chip->cycles == 0 && plain_cycles(chip) && chip_silent(chip) && bus_settles(chip) &&
           write_settled(chip, write_positions(chip));
}

// What a whole sample worked out on the way that its record does not keep: slot 23's
// envelope step and top rate at position 0, and slot 0's phase increment and rates, from
// the frequency it took in the last sample.
struct SampleTrace {
    uint8_t step23;
    uint8_t ratemax23;
    uint32_t inc0;
    uint8_t ksv0;
    uint8_t rate_at0[4];
};

// The phases over a whole sample, each stepped after its operator by the increment in
// force then: slots 0-18 by this sample's (inc, the plan's but for slot 0's), slots 19-23
// by the last sample's. reset holds the phase resets the steps see: slots 19-21 those of
// the last sample. Slots 19-23 then take their increments for the next sample; slot 19's
// is cleared by a reset at position 23.
void sample_phases(Opn2Chip *__restrict chip, const Opn2Plan &plan, uint32_t inc0, const uint8_t *reset)
{
    uint64_t words[3];
    memcpy(words, reset, sizeof words);
    if ((words[0] | words[1] | words[2]) == 0) {
        memcpy(chip->pg_inc, plan.inc, 19 * sizeof chip->pg_inc[0]);
        chip->pg_inc[0] = inc0;
        for (uint32_t s = 0; s < 24; s++) chip->pg_phase[s] = (chip->pg_phase[s] + chip->pg_inc[s]) & 0xFFFFF;
    } else {
        for (uint32_t s = 0; s < 24; s++) {
            const uint32_t inc = s == 0 ? inc0 : s < 19 ? plan.inc[s] : chip->pg_inc[s];
            if (!reset[s]) {
                chip->pg_inc[s] = inc;
                chip->pg_phase[s] = (chip->pg_phase[s] + inc) & 0xFFFFF;
            } else if (s == 19) {
                chip->pg_phase[s] = chip->pg_inc[s];
            } else {
                chip->pg_inc[s] = 0;
                chip->pg_phase[s] = 0;
            }
        }
    }
    memcpy(&chip->pg_inc[19], &plan.inc[19], 5 * sizeof chip->pg_inc[0]);
    if (chip->pg_reset[19]) chip->pg_inc[19] = 0;
}

// One whole sample from position 0 of a plain chip without SSG-EG in which no register
// changes: a quiet bus, a settled register write and key-on, and CSM off. The work of
// the positions with work of their own, the timers, the LFO and the frequency selection
// is done once for the sample.
//
// A slot's envelope passes through the rate stage at its own position s, the output and
// step at s + 1 and the level update at s + 2, and reads nothing of the other slots or
// of the operators; so the envelope runs first, slot by slot, with slots 22 and 23 of
// the last sample finishing first. The operators then run channel by channel, each from
// its phase before the sample; the envelope outputs they read from the last sample
// (slots 19-22, at positions 0-3) are kept aside until they are past. The phases step
// last. The accesses in sa, if any, are taken in at their positions.
template <int T>
[[gnu::noinline]] void whole_sample(Opn2Chip *__restrict chip, Opn2Plan &plan, RunCache &run,
                                    int16_t (*__restrict out)[2], const SampleAccesses *sa = nullptr,
                                    SampleTrace *trace = nullptr)
{
    // Position 0 latches the LFO and looks at the envelope timer's next bit.
    chip->eg_cycle++;
    lfo_latch(chip);
    eg_shift_check<true>(chip);
    if (lfo_latched(chip) != plan.lfo) plan_increments(plan, chip);
    // A byte to the DAC register or an address is seen by the bus at its position and
    // taken at the end of it; only the output of positions 4-7 reads the DAC's.
    const int16_t dac_before = chip->dacdata;
    if (sa && sa->write >= 0) bus_sample(chip, sa->write, sa->write_port, sa->write_data);
    else bus_sample(chip);

    uint16_t eg_out_last[4];
    uint8_t reset[24];
    memcpy(eg_out_last, &chip->eg_out[19], sizeof eg_out_last);
    memcpy(&reset[19], &chip->pg_reset[19], 3);

    // Slot 0 took its frequency at the last position of the last sample: the plan's,
    // unless the registers changed since.
    const bool first_planned =
        chip->pg_fnum == plan.first.fnum && chip->pg_block == plan.first.block && chip->pg_kcode == plan.first.kcode;
    uint8_t rate_at0[4];
    uint32_t inc0 = plan.inc[0];
    uint32_t ksv0 = plan.ksv[0];
    memcpy(rate_at0, plan.rate_at[0], 4);
    if (!first_planned) {
        inc0 = phase_increment_of(chip, 0, 0);
        ksv0 = envelope_ksv_of(chip, 0);
        for (uint32_t n = 0; n < 4; n++) rate_at0[n] = rate_index((plan.rates[0] >> (n * 8)) & 0xFF, ksv0);
    }
    if (trace) {
        trace->inc0 = inc0;
        trace->ksv0 = (uint8_t)ksv0;
        memcpy(trace->rate_at0, rate_at0, 4);
    }

    // Envelope. Position 0 steps slot 23 with the envelope counter of the last sample
    // and updates slot 22; position 1 updates slot 23.
    uint32_t eg_out23;
    {
        uint32_t ratemax;
        uint32_t inc = rate_step(chip->eg_rate, chip->eg_ksv, chip->eg_quotient == 2, chip->eg_shift_lock,
                                 chip->eg_timer_low_lock, &ratemax);
        uint32_t level = chip->eg_level[23] + chip->eg_lfo_am + ((uint32_t)chip->eg_tl[0] << 3);
        eg_out23 = level > 0x3FF ? 0x3FF : level;
        if (trace) {
            trace->step23 = (uint8_t)inc;
            trace->ratemax23 = (uint8_t)ratemax;
        }
        slot_update_latched(chip, 22, chip->eg_inc, chip->eg_ratemax, chip->eg_sl[1], chip->eg_tl[1]);
        slot_update_latched(chip, 23, inc, ratemax, chip->eg_sl[0], chip->eg_tl[0]);
    }
    envelope_timer_sample(chip);
    // The envelope outputs: each slot's level before its update, slot 22's after it.
    for (uint32_t s = 0; s < 24; s++) {
        const int16_t level = (int16_t)(chip->eg_level[s] + plan.level_add[s]);
        chip->eg_out[s] = (uint16_t)(level < 0x3FF ? level : 0x3FF);
    }
    chip->eg_out[23] = (uint16_t)eg_out23;
    {
        const bool counting = chip->eg_quotient == 2;
        const uint32_t shift_lock = chip->eg_shift_lock, low_lock = chip->eg_timer_low_lock;
        // The key-on stage: each slot's latch takes its key and its CSM key-on clears
        // (slots 22 and 23 of the last sample are past their level updates).
        memcpy(chip->eg_kon_latch, chip->mode_kon, sizeof chip->eg_kon_latch);
        memset(chip->eg_kon_csm, 0, sizeof chip->eg_kon_csm);
        const uint8_t *steps = counting ? rate_steps.at[shift_lock & 15][low_lock & 3] : rate_steps.none;
        // A slot that stayed as it was in the last whole sample stays so again unless its
        // rate steps now (its step is then 0): only the others are worked through. Slot 22
        // is, always.
        uint8_t incs[24] = {};
        EnvelopeKept &kept = envelope_kept;
        if (!kept.valid) stable_clear(kept);
        if (!first_planned && (kept.stable & 1)) stable_remove(kept, 0);
        if (counting) {
            for (uint32_t moving = kept.fast | kept.at_shift[shift_lock & 15]; moving; moving &= moving - 1)
                stable_remove(kept, (uint32_t)__builtin_ctz(moving));
        }
        for (uint32_t todo = ~kept.stable & 0x3FFFFFu; todo; todo &= todo - 1) {
            const uint32_t s = (uint32_t)__builtin_ctz(todo);
            const uint8_t *rate_at = s ? plan.rate_at[s] : rate_at0;
            const uint32_t kon = chip->eg_kon_latch[s], old = chip->eg_kon[s];
            const uint32_t level = chip->eg_level[s];
            const uint32_t rate = rate_at[kon && !old ? (uint32_t)EG_ATTACK : chip->eg_state[s]];
            const uint32_t inc = steps[rate];
            incs[s] = (uint8_t)inc;
            // A released slot at the bottom stays there whatever its rate.
            if (slot_update(chip, s, inc, rate_is_max(rate), chip->sl[s], chip->tl[s]))
                stable_add(kept, s, !kon && (level & 0x3F0) == 0x3F0 ? 64 : rate);
        }
        // The test word reads the steps of slots 20 and 21, which a slot at the bottom
        // may take while it stays.
        for (uint32_t s = 20; s < 22; s++)
            if ((kept.stable >> s) & 1) incs[s] = steps[plan.rate_at[s][chip->eg_state[s]]];
        uint32_t ratemax;
        {
            uint32_t state = !chip->eg_kon[22] && chip->eg_kon_latch[22] ? (uint32_t)EG_ATTACK : chip->eg_state[22];
            uint32_t rate = plan.rate_at[22][state];
            incs[22] = steps[rate];
            ratemax = rate_is_max(rate);
        }
        // Slots 22 and 23 are still in the rate stage's latches.
        chip->eg_inc = incs[22];
        chip->eg_ratemax = (uint8_t)ratemax;
        chip->eg_tl[1] = chip->tl[22];
        chip->eg_sl[1] = chip->sl[22];
        uint32_t state23 = !chip->eg_kon[23] && chip->eg_kon_latch[23] ? (uint32_t)EG_ATTACK : chip->eg_state[23];
        chip->eg_rate = (uint8_t)(plan.rates[23] >> (state23 * 8));
        chip->eg_ksv = plan.ksv[23];
        chip->eg_lfo_am = plan.lfo_am[23];
        chip->eg_tl[0] = chip->tl[23];
        chip->eg_sl[0] = chip->sl[23];
        // The test word's step bits of positions 22 and 23.
        chip->eg_read[0] = incs[20] > 0;
        chip->eg_read_inc = incs[21] > 0;
    }

    // Operators: the envelope outputs of the last sample that positions 0-3 read.
    uint16_t eg_out_now[4];
    memcpy(eg_out_now, &chip->eg_out[19], sizeof eg_out_now);
    memcpy(&chip->eg_out[19], eg_out_last, sizeof eg_out_last);
    // The output multiplexer locks channels 1, 5 and 3 before their sums of this sample.
    const int16_t out_last[3] = {chip->ch_out[1], chip->ch_out[5], chip->ch_out[3]};
    if (!plan.operators_known) {
        for (uint32_t ch = 0; ch < 6; ch++) plan.operators[ch] = channel_operators_by_algorithm[ch][chip->connect[ch]];
        plan.operators_known = true;
    }
#pragma GCC unroll 6
    for (uint32_t ch = 0; ch < 6; ch++)
        (channel_is_silent(chip, ch) ? channel_silent_of[ch] : plan.operators[ch])(chip);
    memcpy(&chip->eg_out[19], eg_out_now, sizeof eg_out_now);
    memcpy(reset, chip->pg_reset, 19);
    memcpy(&reset[22], &chip->pg_reset[22], 2);
    sample_phases(chip, plan, inc0, reset);

    const int16_t locked[6] = {out_last[0],     out_last[1],     out_last[2],
                               chip->ch_out[0], chip->ch_out[4], chip->ch_out[2]};
    output_sample<T>(chip, locked, plan.lock_rows, out);
    if (sa && sa->write >= 4 && chip->dacen) dac_before_write<T>(chip, dac_before, sa->write, out);

    frequency_select(chip, 23, 5);
    // The LFO's divider moves only at position 23; at 0 it may wrap.
    chip->lfo_inc = 0;
    lfo_step(chip);
    chip->lfo_inc = 1;
    lfo_step(chip);
    if (run.timers_idle) timers_idle_sample(chip);
    else timers_sample(chip);
    // The test word's shift registers run empty within a sample.
    chip->pg_read = 0;
    chip->eg_read[1] = 0;
    status_after_samples(chip, sa, 1);
    // The data latch follows the bus while a register write is latched.
    if (chip->write_fm_data) chip->data = (uint8_t)(chip->write_data & 0xFF);
}

[[gnu::always_inline]] inline void envelope_state_or_stay(Opn2Chip *__restrict chip, uint32_t s)
{
    slot_update_latched(chip, s, chip->eg_inc, chip->eg_ratemax, chip->eg_sl[1], chip->eg_tl[1]);
}

// Cycles from position c up to position e (c < e <= 24) of a plain chip without SSG-EG
// whose strobes have all been taken, as clock_cycle runs them. The phase increments, key
// scaling and AM levels come from the plan but at the first position, whose frequency
// was selected before the span (perhaps before a register change). The next slot's
// frequency is selected only at the last position and where the latched register write
// lands, after which the span ends. Returns the position it ends at; *changed receives
// the CHANGED_ flags of such a write, with CHANGED_ANY_WRITE.
enum { CHANGED_ANY_WRITE = 4 };

template <int T>
[[gnu::noinline]] uint32_t span_cycles(Opn2Chip *__restrict chip, Opn2Plan &plan, RunCache &run,
                                       int16_t (*__restrict out)[2], uint32_t c, uint32_t e, uint32_t *changed)
{
    const uint32_t start = c;
    run.timers = timers_pending<true>(chip);
    run.out_kept = false;
    envelope_kept.valid = false;
    for (uint32_t ch = c % 6; c < e; c++, ch = ch + 1 == 6 ? 0 : ch + 1, out++) {
        const CycleSlots &at = cycle_slots.at[c];
        chip->lfo_inc = 0;
        chip->pg_read >>= 1;
        chip->eg_read[1] >>= 1;
        chip->eg_cycle++;
        if ((kEventPositions >> c) & 1) {
            position_events(chip, c);
            if (c == 0 && lfo_latched(chip) != plan.lfo) plan_increments(plan, chip);
        }
        eg_shift_check<true>(chip);

        bus_and_timers<true>(chip, c, run);
        key_on_stage(chip, c, ch);
        output_stage_plain<T>(chip, c, ch, run);
        channel_stages(chip, at, ch, 0);
        operator_and_phase<true>(chip, at);

        uint32_t ksv, lfo_am;
        if (c == start) {
            chip->pg_inc[c] = phase_increment_of(chip, c, ch);
            ksv = envelope_ksv_of(chip, c);
            lfo_am = envelope_lfo_am_of(chip, c, ch);
        } else {
            chip->pg_inc[c] = plan.inc[c];
            ksv = plan.ksv[c];
            lfo_am = plan.lfo_am[c];
        }
        envelope_read_step(chip);
        envelope_state_or_stay(chip, at.s22);
        envelope_output<true, true>(chip, at.s23, ch, chip->eg_lfo_am, chip->eg_tl[0]);
        envelope_rate<false, true>(chip, c, ksv, lfo_am);

        const bool write = (run.write_at >> c) & 1;
        if (c + 1 == e || write) frequency_select(chip, c, ch);
        // Without the test bit the divider moves only at position 23, so it can reach its
        // limit only there or at 0, or where the last strobe left it.
        if (c == start || c == 0 || c == 23) lfo_step(chip);
        if (write) {
            *changed = register_write_at(chip, c, ch) | CHANGED_ANY_WRITE;
            // Address and latch change only with a strobe: once the latch holds the bus's
            // byte, writing the position again changes nothing.
            if (chip->data == (uint8_t)(chip->write_data & 0xFF)) run.write_at &= ~(1u << c);
        }
        if (chip->write_fm_data) chip->data = (uint8_t)(chip->write_data & 0xFF);

        (*out)[0] = chip->mol;
        (*out)[1] = chip->mor;
        if (chip->status_time) chip->status_time--;
        if (write) return c + 1;
    }
    return e;
}

// The events of a channel's operators in a sample, in position order, each at position
// ch - 1 + offset: S4's operator (channels 1-5), then by turns a channel step (positions
// ch, ch + 6, ch + 12 and ch + 18, where the slot of the position also takes its phase
// increment) and the operators of S1, S3 and S2, and for channel 0 S4's operator at 23.
constexpr int32_t channel_event_offset[9] = {0, 1, 6, 7, 12, 13, 18, 19, 24};

// By position p + 1 - ch (-5 to 25, from index 0): the channel's events before position p.
struct EventsBefore {
    uint8_t at[31];
};

constexpr EventsBefore make_events_before()
{
    EventsBefore t{};
    for (int32_t x = -5; x <= 25; x++)
        for (int32_t off : channel_event_offset) t.at[x + 5] = (uint8_t)(t.at[x + 5] + (off < x));
    return t;
}

constexpr EventsBefore events_before = make_events_before();

// Events kb to ke - 1 of channel CH in algorithm ALG. The slot of position c takes inc_c
// as its phase increment, the others the plan's. An operator at position c had its
// increment cleared (or not) before the window, by the phase reset then in force.
template <uint32_t ALG, uint32_t CH>
[[gnu::noinline]] void channel_window(Opn2Chip *__restrict chip, const Opn2Plan &plan, uint32_t kb, uint32_t ke,
                                      uint32_t c, uint32_t inc_c)
{
    const uint32_t ch = CH;
    const uint32_t fb = chip->fb[ch];
    const uint32_t fb_shift = 10 - fb;
    const int32_t fb_keep = fb ? -1 : 0;
    int32_t acc = chip->ch_acc[ch];
    int32_t op1a = chip->fm_op1[ch][0], op1b = chip->fm_op1[ch][1], op2 = chip->fm_op2[ch];
    const uint32_t at_start = (int32_t)ch - 1 + channel_event_offset[kb] == (int32_t)c ? kb : 9;
    auto increment = [&](uint32_t s) { chip->pg_inc[s] = s == c ? inc_c : plan.inc[s]; };
    auto operate = [&](uint32_t k, uint32_t s) {
        if (k == at_start) slot_operator<false>(chip, s, 0);
        else slot_operator(chip, s, chip->pg_inc[s]);
    };
    for (uint32_t k = kb; k < ke; k++) {
        switch (k) {
        case 0:
        case 8: operate(k, ch + 18); break;
        case 1:
            channel_step<ALG, 0>(chip, ch, chip->fm_out[ch + 18], acc, op1a, op1b, op2, fb_shift, fb_keep);
            increment(ch);
            break;
        case 2: operate(k, ch); break;
        case 3:
            channel_step<ALG, 1>(chip, ch, chip->fm_out[ch], acc, op1a, op1b, op2, fb_shift, fb_keep);
            increment(ch + 6);
            break;
        case 4: operate(k, ch + 6); break;
        case 5:
            channel_step<ALG, 2>(chip, ch, chip->fm_out[ch + 6], acc, op1a, op1b, op2, fb_shift, fb_keep);
            increment(ch + 12);
            break;
        case 6: operate(k, ch + 12); break;
        default:
            channel_step<ALG, 3>(chip, ch, chip->fm_out[ch + 12], acc, op1a, op1b, op2, fb_shift, fb_keep);
            increment(ch + 18);
            break;
        }
    }
    chip->ch_acc[ch] = (int16_t)acc;
    chip->fm_op1[ch][0] = (int16_t)op1a;
    chip->fm_op1[ch][1] = (int16_t)op1b;
    chip->fm_op2[ch] = (int16_t)op2;
}

using ChannelWindow = void (*)(Opn2Chip *, const Opn2Plan &, uint32_t, uint32_t, uint32_t, uint32_t);

template <uint32_t CH> struct WindowOfChannel {
    static constexpr ChannelWindow by_algorithm[8] = {
        channel_window<0, CH>, channel_window<1, CH>, channel_window<2, CH>, channel_window<3, CH>,
        channel_window<4, CH>, channel_window<5, CH>, channel_window<6, CH>, channel_window<7, CH>,
    };
};

const ChannelWindow *const channel_window_by_algorithm[6] = {
    WindowOfChannel<0>::by_algorithm, WindowOfChannel<1>::by_algorithm, WindowOfChannel<2>::by_algorithm,
    WindowOfChannel<3>::by_algorithm, WindowOfChannel<4>::by_algorithm, WindowOfChannel<5>::by_algorithm,
};

// The output multiplexer over positions c to e - 1. The locks at positions 0, 4 and 8
// take their channels' sums from before the window (pre_lock), whose steps come later in
// the sample; the others the sums as they are.
template <int T>
[[gnu::always_inline]] inline void output_window(Opn2Chip *__restrict chip, const int16_t *pre_lock, uint32_t c,
                                                 uint32_t e, int16_t (*__restrict out)[2])
{
    int16_t four[4][2];
    if (c & 3) lock_pairs<T>(lock_level(chip, c >> 2, chip->ch_lock), chip->ch_lock_l, chip->ch_lock_r, four);
    int16_t before = chip->ch_lock;
    for (uint32_t p = c; p < e; p++) {
        if ((p & 3) == 0) {
            const uint32_t n = p >> 2;
            before = chip->ch_lock;
            lock_output<T>(chip, n, n < 3 ? pre_lock[n] : chip->ch_out[lock_channel[n]], four);
        }
        memcpy(out[p - c], four[p & 3], 4);
    }
    chip->ch_read = ((e - 1) & 3) == 0 ? before : chip->ch_lock;
    chip->mol = out[e - 1 - c][0];
    chip->mor = out[e - 1 - c][1];
}

// Positions c to e - 1 (c < e <= 24) of a plain chip without SSG-EG whose strobes have
// all been taken, with no latched register write landing among them, CSM and its key-on
// off and the key-on register settled: as span_cycles runs them, stage by stage.
//
// First the positions' own work, the bus, the timers, the LFO and the envelope counter,
// position by position. Then the envelope, slot by slot as whole_sample runs it, the
// slots of positions c - 2 and c - 1 from the rate stage's latches. Then each channel's
// operators and steps in their own order. The operators at positions 0-3 read envelope
// outputs and phase resets of slots whose envelope moves at positions 20-23: a window
// with positions of both kinds must be split at 4.
template <int T>
[[gnu::noinline]] void window_cycles(Opn2Chip *__restrict chip, Opn2Plan &plan, RunCache &run,
                                     int16_t (*__restrict out)[2], uint32_t c, uint32_t e)
{
    const uint32_t m2 = slot_at(c, 22), m1 = slot_at(c, 23);
    // The rate stage's latches: the step of slot c - 2 with its sustain level and TL, the
    // rate of slot c - 1 with its key scaling, AM level, TL and sustain level.
    const uint32_t inc_m2 = chip->eg_inc, ratemax_m2 = chip->eg_ratemax;
    const uint32_t sl_m2 = chip->eg_sl[1], tl_m2 = chip->eg_tl[1];
    const uint32_t rate_m1 = chip->eg_rate, ksv_m1 = chip->eg_ksv, lfo_am_m1 = chip->eg_lfo_am;
    const uint32_t tl_m1 = chip->eg_tl[0], sl_m1 = chip->eg_sl[0];
    const uint32_t read_inc = chip->eg_read_inc;
    uint32_t inc_m1 = 0, ratemax_m1 = 0;
    auto step_m1 = [&] {
        inc_m1 = rate_step(rate_m1, ksv_m1, chip->eg_quotient == 2, chip->eg_shift_lock, chip->eg_timer_low_lock,
                           &ratemax_m1);
    };
    // Position 0 steps slot 23 before position 1 moves the envelope counter.
    if (c == 0) step_m1();

    run.timers = timers_pending<true>(chip);
    for (uint32_t p = c; p < e; p++) {
        chip->lfo_inc = 0;
        chip->pg_read >>= 1;
        chip->eg_read[1] >>= 1;
        chip->eg_cycle++;
        if ((kEventPositions >> p) & 1) {
            position_events(chip, p);
            if (p == 0 && lfo_latched(chip) != plan.lfo) plan_increments(plan, chip);
        }
        eg_shift_check<true>(chip);
        bus_and_timers<true>(chip, p, run);
        // Without the test bit the divider moves only at position 23, so it can reach its
        // limit only there or at 0, or where the last strobe left it.
        if (p == c || p == 0 || p == 23) lfo_step(chip);
    }
    chip->status_time -= chip->status_time < e - c ? chip->status_time : e - c;
    if (c != 0) step_m1();
    for (uint32_t p = c; p < e; p++) {
        chip->eg_kon_latch[p] = chip->mode_kon[p];
        chip->eg_kon_csm[p] = 0;
    }

    // Envelope. The slot of position c takes its key scaling and AM level from the
    // frequency selected before the window, the others from the plan.
    const uint32_t ch_c = c % 6;
    const uint32_t inc_c = phase_increment_of(chip, c, ch_c);
    const uint32_t ksv_c = envelope_ksv_of(chip, c);
    const uint32_t lfo_am_c = envelope_lfo_am_of(chip, c, ch_c);
    const uint8_t *steps =
        chip->eg_quotient == 2 ? rate_steps.at[chip->eg_shift_lock & 15][chip->eg_timer_low_lock & 3] : rate_steps.none;
    // The steps of slots c - 2 to e - 2, which the test word reads two positions later.
    uint8_t incs[26];
    incs[0] = (uint8_t)inc_m2;
    incs[1] = (uint8_t)inc_m1;
    slot_update_latched(chip, m2, inc_m2, ratemax_m2, sl_m2, tl_m2);
    {
        uint32_t level = chip->eg_level[m1] + lfo_am_m1 + (tl_m1 << 3);
        chip->eg_out[m1] = (uint16_t)(level > 0x3FF ? 0x3FF : level);
    }
    if (c + 1 < e) {
        slot_update_latched(chip, m1, inc_m1, ratemax_m1, sl_m1, tl_m1);
    } else {
        chip->eg_inc = (uint8_t)inc_m1;
        chip->eg_ratemax = (uint8_t)ratemax_m1;
        chip->eg_tl[1] = (uint8_t)tl_m1;
        chip->eg_sl[1] = (uint8_t)sl_m1;
    }
    for (uint32_t s = c; s < e; s++) {
        const bool own = s == c;
        const uint32_t ksv = own ? ksv_c : plan.ksv[s];
        const uint32_t lfo_am = own ? lfo_am_c : plan.lfo_am[s];
        const uint32_t state = !chip->eg_kon[s] && chip->eg_kon_latch[s] ? (uint32_t)EG_ATTACK : chip->eg_state[s];
        const uint32_t rate = (plan.rates[s] >> (state * 8)) & 0xFF;
        if (s + 1 == e) {
            // Still in the rate stage's latches.
            chip->eg_rate = (uint8_t)rate;
            chip->eg_ksv = (uint8_t)ksv;
            chip->eg_lfo_am = (uint8_t)lfo_am;
            chip->eg_tl[0] = chip->tl[s];
            chip->eg_sl[0] = chip->sl[s];
            break;
        }
        const uint32_t index = own ? rate_index(rate, ksv) : plan.rate_at[s][state];
        const uint32_t level = chip->eg_level[s] + lfo_am + ((uint32_t)chip->tl[s] << 3);
        chip->eg_out[s] = (uint16_t)(level > 0x3FF ? 0x3FF : level);
        const uint32_t inc = steps[index];
        incs[s - c + 2] = (uint8_t)inc;
        if (s + 2 == e) {
            chip->eg_inc = (uint8_t)inc;
            chip->eg_ratemax = (uint8_t)rate_is_max(index);
            chip->eg_tl[1] = chip->tl[s];
            chip->eg_sl[1] = chip->sl[s];
        } else {
            slot_update(chip, s, inc, rate_is_max(index), chip->sl[s], chip->tl[s]);
        }
    }
    // A position's test word takes the step of the slot two before it.
    chip->eg_read_inc = incs[e - c - 1] > 0;
    chip->eg_read[0] = e - c >= 2 ? incs[e - c - 2] > 0 : read_inc;
    // Position 2 reads slot 0's envelope output, which position 1 worked out.
    if (c <= 1 && e > 2) chip->eg_read[1] = (uint32_t)chip->eg_out[0] >> (e - 3);

    // Operators and channel steps.
    const int16_t pre_lock[3] = {chip->ch_out[1], chip->ch_out[5], chip->ch_out[3]};
    for (uint32_t ch = 0; ch < 6; ch++) {
        const uint32_t kb = events_before.at[c + 6 - ch], ke = events_before.at[e + 6 - ch];
        if (kb < ke) channel_window_by_algorithm[ch][chip->connect[ch]](chip, plan, kb, ke, c, inc_c);
    }
    // A phase reset seen at the last position clears the increment of the slot whose
    // operator runs at the next.
    {
        const uint32_t z = slot_at(e - 1, 20);
        if (chip->pg_reset[z]) chip->pg_inc[z] = 0;
    }
    output_window<T>(chip, pre_lock, c, e, out);

    frequency_select(chip, e - 1, (e - 1) % 6);
    if (chip->write_fm_data) chip->data = (uint8_t)(chip->write_data & 0xFF);
    envelope_kept.valid = false;
    run.out_kept = false;
}

// By cut position e and slot order j (0-47, a slot's position counted twice round):
// whether position j mod 24 comes before e, as masks of each width.
struct CutMasks {
    uint8_t m8[24][48];
    uint16_t m16[24][48];
    uint32_t m32[24][48];
};

constexpr CutMasks make_cut_masks()
{
    CutMasks t{};
    for (uint32_t e = 0; e < 24; e++)
        for (uint32_t j = 0; j < 48; j++) {
            const bool before = j % 24 < e;
            t.m8[e][j] = before ? 0xFF : 0;
            t.m16[e][j] = before ? 0xFFFF : 0;
            t.m32[e][j] = before ? 0xFFFFFFFFu : 0;
        }
    return t;
}

constexpr CutMasks cut_masks = make_cut_masks();

// The slots whose stage, at position (s + k) mod 24, comes before the cut take the
// sample's value, the others keep theirs.
template <typename V>
[[gnu::always_inline]] inline void take_staged(V *__restrict mid, const V *__restrict after, const V *mask)
{
    for (uint32_t s = 0; s < 24; s++) mid[s] = (V)((mid[s] & ~mask[s]) | (after[s] & mask[s]));
}

[[gnu::always_inline]] inline void take_staged8(uint8_t *mid, const uint8_t *after, uint32_t k, uint32_t e)
{
    take_staged(mid, after, &cut_masks.m8[e][k]);
}

[[gnu::always_inline]] inline void take_staged16(uint16_t *mid, const uint16_t *after, uint32_t k, uint32_t e)
{
    take_staged(mid, after, &cut_masks.m16[e][k]);
}

[[gnu::always_inline]] inline void take_staged32(uint32_t *mid, const uint32_t *after, uint32_t k, uint32_t e)
{
    take_staged(mid, after, &cut_masks.m32[e][k]);
}

// Whether the bus has no strobe or busy time and the timers no work outside positions 1
// and 2, with an envelope cycle count eg_cycles can go on from.
bool control_quiet(const Opn2Chip *chip, const RunCache &run)
{
    uint32_t strobes;
    uint16_t busy;
    memcpy(&strobes, &chip->write_a, 4);
    memcpy(&busy, &chip->write_busy, 2);
    return (strobes | busy) == 0 && !run.timers && chip->eg_cycle < 16 && chip->eg_cycle_stop <= 1;
}

// n positions of the envelope counter's cycle count without a step of the counter, each
// checking the timer's bit it reaches (without test bits).
[[gnu::always_inline]] inline void eg_cycles(Opn2Chip *__restrict chip, uint32_t n)
{
    if (chip->eg_cycle_stop) {
        const uint32_t from = chip->eg_cycle + 1u;
        const uint32_t bits = ((uint32_t)chip->eg_timer >> from) & ((1u << n) - 1);
        if (bits) {
            chip->eg_shift = (uint8_t)(from + (uint32_t)__builtin_ctz(bits));
            chip->eg_cycle_stop = 0;
        }
    }
    chip->eg_cycle = (uint8_t)(chip->eg_cycle + n);
}

// Positions 0 to e - 1 of a whole sample's work of its own positions, bus, timers, LFO,
// envelope counter and test word shift registers, from its record at position 0.
void sample_control(Opn2Chip *__restrict chip, uint32_t e)
{
    RunCache run;
    run.timers = timers_pending<true>(chip);
    uint32_t p = 0;
    for (; p < e; p++) {
        if (p == 3 && control_quiet(chip, run)) break;
        chip->lfo_inc = 0;
        chip->pg_read >>= 1;
        chip->eg_read[1] >>= 1;
        chip->eg_cycle++;
        if ((kEventPositions >> p) & 1) position_events(chip, p);
        eg_shift_check<true>(chip);
        bus_and_timers<true>(chip, p, run);
        // Without the test bit the LFO's divider moves only at position 23; at 0 it may
        // wrap.
        if (p == 0) lfo_step(chip);
    }
    if (p < e) {
        // Past position 2 a quiet bus and idle timers leave only the envelope counter's
        // cycle count and the test word's shifts, up to the step at 13.
        chip->busy = 0;
        chip->pg_read >>= e - p;
        chip->eg_read[1] >>= e - p;
        eg_cycles(chip, (e < 13 ? e : 13) - p);
        if (e > 13) {
            eg_timer_step(chip);
            eg_shift_check<true>(chip);
            eg_cycles(chip, e - 14);
        }
    }
    chip->status_time -= chip->status_time < e ? chip->status_time : e;
}

// A whole sample that the end of a run cuts: worked out whole, its record at the cut put
// together from the records before and after it, and kept with its output, so that a
// next run that finds the chip as the cut left it takes the rest at once.
struct SplitSample {
    bool valid;
    const Opn2Chip *chip;
    uint32_t at;  // the position the cut left the chip at
    Opn2Chip before, after, cut;
    int16_t out[24][2];
    SampleTrace trace;
};

SplitSample split_kept;

// The record of the sample k keeps at position e (1-23), into chip, which holds the
// record before it. Each stage's slot takes the sample's value once the stage has
// passed it.
void cut_record(Opn2Chip *__restrict chip, const SplitSample &k, const Opn2Plan &plan, uint32_t e)
{
    const Opn2Chip &pre = k.before, &post = k.after;
    const SampleTrace &tr = k.trace;
    sample_control(chip, e);
    chip->cycles = e;
    chip->channel = e % 6;
    chip->mol = k.out[e - 1][0];
    chip->mor = k.out[e - 1][1];
    chip->data = post.data;
    frequency_select(chip, e - 1, (e - 1) % 6);
    // The test word reads slot 0's envelope output at position 2.
    if (e > 2) chip->eg_read[1] = (uint32_t)post.eg_out[0] >> (e - 3);

    // The rate stage latched slot e - 1 at its position, and stepped slot e - 2. A slot
    // up to 21 selects its rate before its level update; slot 22 after its update at 0.
    // Slots from 0 step by the envelope counter as position 1 left it.
    const uint8_t *steps =
        post.eg_quotient == 2 ? rate_steps.at[post.eg_shift_lock & 15][post.eg_timer_low_lock & 3] : rate_steps.none;
    auto state_of = [&](uint32_t s) {
        const Opn2Chip &at = s == 22 ? post : pre;
        return !at.eg_kon[s] && post.eg_kon_latch[s] ? (uint32_t)EG_ATTACK : at.eg_state[s];
    };
    auto index_of = [&](uint32_t s) { return (uint32_t)(s ? plan.rate_at[s] : tr.rate_at0)[state_of(s)]; };
    auto step_of = [&](uint32_t s) { return (uint32_t)steps[index_of(s)]; };
    {
        const uint32_t s = e - 1;
        chip->eg_rate = (uint8_t)((plan.rates[s] >> (state_of(s) * 8)) & 0xFF);
        chip->eg_ksv = s ? plan.ksv[s] : tr.ksv0;
        chip->eg_lfo_am = plan.lfo_am[s];
        chip->eg_tl[0] = chip->tl[s];
        chip->eg_sl[0] = chip->sl[s];
        if (e == 1) {
            chip->eg_tl[1] = pre.eg_tl[0];
            chip->eg_sl[1] = pre.eg_sl[0];
            chip->eg_inc = tr.step23;
            chip->eg_ratemax = tr.ratemax23;
        } else {
            chip->eg_tl[1] = chip->tl[e - 2];
            chip->eg_sl[1] = chip->sl[e - 2];
            const uint32_t index = index_of(e - 2);
            chip->eg_inc = steps[index];
            chip->eg_ratemax = (uint8_t)rate_is_max(index);
        }
        // The test word's step bits: those of the slots three and four before the cut,
        // counted from slot 21 of the last sample.
        auto stepped = [&](uint32_t n) {
            return n == 0 ? pre.eg_read_inc : n == 1 ? pre.eg_inc > 0 : n == 2 ? tr.step23 > 0 : step_of(n - 3) > 0;
        };
        chip->eg_read_inc = (uint8_t)stepped(e);
        chip->eg_read[0] = stepped(e - 1);
    }

    // The phase increments: slot s takes its own at position s and loses it on a reset
    // at s + 4 (slots 20-23 at s - 20, before); slots 19-23 take the next sample's.
    {
        const uint32_t *taken = cut_masks.m32[e], *past = cut_masks.m32[e] + 4;
        uint32_t planned[19];
        memcpy(planned, plan.inc, sizeof planned);
        planned[0] = tr.inc0;
        for (uint32_t s = 0; s < 19; s++)
            chip->pg_inc[s] =
                (pre.pg_inc[s] & ~taken[s]) | (((planned[s] & ~past[s]) | (post.pg_inc[s] & past[s])) & taken[s]);
    }
    for (uint32_t s = 19; s < 24; s++) {
        uint32_t inc = pre.pg_inc[s];
        if (s == 19) {
            if (e > 19) inc = plan.inc[19];
        } else if (e > s) {
            inc = plan.inc[s];
        } else if (e > s - 20 && (s < 22 ? pre.pg_reset[s] : post.pg_reset[s])) {
            inc = 0;
        }
        chip->pg_inc[s] = inc;
    }
    take_staged32(chip->pg_phase, post.pg_phase, 5, e);
    take_staged16((uint16_t *)chip->fm_out, (const uint16_t *)post.fm_out, 5, e);
    take_staged16(chip->fm_mod, post.fm_mod, 18, e);
    take_staged16(chip->eg_level, post.eg_level, 2, e);
    take_staged8(chip->eg_state, post.eg_state, 2, e);
    take_staged8(chip->eg_kon, post.eg_kon, 2, e);
    take_staged8(chip->pg_reset, post.pg_reset, 2, e);
    take_staged16(chip->eg_out, post.eg_out, 1, e);
    take_staged8(chip->eg_kon_latch, post.eg_kon_latch, 0, e);
    take_staged8(chip->eg_kon_csm, post.eg_kon_csm, 0, e);

    // Each channel's sum steps at ch, ch + 6 (where it restarts with S1, its output and S1's
    // outputs taken), ch + 12 and ch + 18 (where S2's output is taken).
    for (uint32_t ch = 0; ch < 6; ch++) {
        const uint32_t alg = chip->connect[ch];
        auto routed = [&](uint32_t op, int32_t out) { return (tables.to_channel[op] >> alg) & 1 ? out >> 5 : 0; };
        auto limit = [](int32_t v) { return v > 255 ? 255 : v < -256 ? -256 : v; };
        const uint32_t steps = (e + 23 - ch) / 6 - 3;
        int32_t acc = pre.ch_acc[ch];
        if (steps >= 1) acc = limit(acc + routed(3, ch ? post.fm_out[ch + 18] : pre.fm_out[18]));
        if (steps >= 2) {
            acc = routed(0, post.fm_out[ch]);
            chip->ch_out[ch] = post.ch_out[ch];
            chip->fm_op1[ch][0] = post.fm_op1[ch][0];
            chip->fm_op1[ch][1] = post.fm_op1[ch][1];
        }
        if (steps >= 3 && ((tables.to_channel[1] >> alg) & 1)) acc = limit(acc + routed(1, post.fm_out[ch + 6]));
        if (steps >= 4) {
            acc = post.ch_acc[ch];
            chip->fm_op2[ch] = post.fm_op2[ch];
        }
        chip->ch_acc[ch] = (int16_t)acc;
    }

    // The output multiplexer's lock of position e - 1, and the one before it.
    const int16_t locked[6] = {pre.ch_out[1],  pre.ch_out[5],  pre.ch_out[3],
                               post.ch_out[0], post.ch_out[4], post.ch_out[2]};
    const uint32_t n = (e - 1) >> 2;
    chip->ch_read = ((e - 1) & 3) == 0 ? (n ? locked[n - 1] : pre.ch_lock) : locked[n];
    chip->ch_lock = locked[n];
    chip->ch_lock_l = chip->pan_l[lock_channel[n]];
    chip->ch_lock_r = chip->pan_r[lock_channel[n]];
}

// Cuts the sample from position 0 at e (1-23): the chip holds its record at e, out the
// outputs of its first e positions.
template <int T>
void split_sample(Opn2Chip *__restrict chip, Opn2Plan &plan, RunCache &run, int16_t (*__restrict out)[2], uint32_t e)
{
    SplitSample &k = split_kept;
    k.before = *chip;
    k.after = *chip;
    whole_sample<T>(&k.after, plan, run, k.out, nullptr, &k.trace);
    // The envelope's stable slots are kept for the sample's end.
    envelope_leave(&k.after);
    cut_record(chip, k, plan, e);
    k.cut = *chip;
    k.at = e;
    k.chip = chip;
    k.valid = true;
    memcpy(out, k.out, e * sizeof *out);
}

// Whether a run from position c goes on from the sample a cut left: the chip is as the
// cut left it, its status aside, which a read may have set since.
bool split_resumes(const Opn2Chip *chip, uint32_t c)
{
    const SplitSample &k = split_kept;
    return k.valid && k.chip == chip && k.at == c && memcmp(chip, &k.cut, offsetof(Opn2Chip, status)) == 0;
}

// The status the chip holds, held on over n more positions.
void hold_status(Opn2Chip *chip, uint8_t status, uint32_t held, uint32_t n)
{
    chip->status = status;
    chip->status_time = held - (held < n ? held : n);
}

// The accesses of a run still to come.
struct AccessCursor {
    const Opn2Access *next, *end;
    uint32_t count;  // cycles of the run
};

// Where the cycles end that run before the next access: at it, or at the run's end.
uint32_t access_limit(const AccessCursor &cur)
{
    return cur.next != cur.end && cur.next->at < cur.count ? cur.next->at : cur.count;
}

// Whether a byte written to port joins a whole sample of a chip whose strobes have all
// been taken: a data byte to the DAC register, the address latched, that the bus will
// see, and a latch that then names no register.
bool dac_byte_joins(const Opn2Chip *chip, uint32_t port)
{
    const uint32_t addr = chip->address;
    return (port & 3) == 1 && chip->write_fm_mode_a == 0x2A && ((chip->write_a | chip->write_d) & 3) == 0 &&
           (!(chip->write_fm_address | chip->write_fm_data) ||
            (!names_operator_register(addr) && !names_channel_register(addr)));
}

// Whether an address written to port joins a whole sample of a chip whose strobes have
// all been taken: the bus latches it and stops the register write latched before, which
// lands nowhere then.
bool address_joins(const Opn2Chip *chip, uint32_t port)
{
    return (port & 1) == 0 && ((chip->write_a | chip->write_d) & 3) == 0;
}

// Whether the accesses of the sample from cycle i (those before i + 24) can all join it
// as a whole sample: status reads, and at most one write, a byte to the DAC register or
// an address. Then they are taken from the cursor into sa.
bool sample_accesses(const Opn2Chip *chip, AccessCursor &cur, uint32_t i, SampleAccesses *sa)
{
    sa->write = -1;
    sa->read = -1;
    const Opn2Access *a = cur.next;
    for (; a != cur.end && a->at < i + 24; a++) {
        const int32_t q = (int32_t)(a->at - i);
        if (a->port & OPN2_ACCESS_READ) {
            // Only a read that sets the status changes the chip; the test word is read
            // from fields the sample moves.
            if (chip->mode_test_21[6]) return false;
            if ((a->port & 3) == 0 || (opn2_chip_type & OPN2_TYPE_YM3438)) {
                sa->read = q;
                sa->status = a->data;
            }
            continue;
        }
        if (sa->write >= 0 || !(dac_byte_joins(chip, a->port) || address_joins(chip, a->port))) return false;
        sa->write = q;
        sa->write_port = a->port;
        sa->write_data = a->data;
    }
    cur.next = a;
    return true;
}

// The rest of a run of a plain chip without SSG-EG whose strobes have all been taken:
// whole samples where no register changes, spans of cycles elsewhere, up to the next
// access that a whole sample cannot take in. Returns false when a register write
// touched SSG-EG, or a whole sample took in a byte its bus has still to shift out: the
// path is then chosen again.
template <int T>
[[gnu::always_inline]] inline bool stretch_cycles(Opn2Chip *__restrict chip, int16_t (*__restrict out)[2], uint32_t &i,
                                                  AccessCursor &cur, uint32_t &c, RunCache &run)
{
    Opn2Plan &plan = plan_kept;
    if (!plan_fits(plan, chip)) plan_samples(plan, chip);
    else if (lfo_latched(chip) != plan.lfo) plan_increments(plan, chip);
    // A write found settled against these registers before is so again.
    if (run.write_at && (plan.settled_write == write_key(chip) || write_settled(chip, run.write_at))) {
        run.write_at = 0;
        plan.settled_write = write_key(chip);
    }
    // A run from inside a sample goes on from a cut one or leaves the stable slots.
    if (c == 0) envelope_take(chip);
    run.timers_idle = timers_idle(chip);
    // CSM mode changes only with a strobe, the key-on latches only in a span.
    const bool csm = chip->mode_csm;
    bool keys_settled = key_on_settled(chip);
    uint32_t limit = access_limit(cur);
    for (;;) {
        if (c == 0 && cur.count - i >= 24 && !run.write_at && !csm && keys_settled) {
            if (limit - i >= 24) {
                whole_sample<T>(chip, plan, run, out + i);
                i += 24;
                continue;
            }
            SampleAccesses sa;
            if (sample_accesses(chip, cur, i, &sa)) {
                whole_sample<T>(chip, plan, run, out + i, &sa);
                i += 24;
                limit = access_limit(cur);
                if (!strobes_taken(chip)) return false;
                continue;
            }
        }
        // A run that ends inside a sample no access reaches cuts it.
        if (c == 0 && i < cur.count && limit == cur.count && !run.write_at && !csm && keys_settled) {
            split_sample<T>(chip, plan, run, out + i, cur.count - i);
            c = cur.count - i;
            i = cur.count;
            return true;
        }
        if (c != 0 && split_resumes(chip, c)) {
            SplitSample &k = split_kept;
            const uint8_t status = chip->status;
            const uint32_t held = chip->status_time;
            if (limit - i >= 24 - c) {
                memcpy(out + i, k.out + c, (24 - c) * sizeof *out);
                *chip = k.after;
                hold_status(chip, status, held, 24 - c);
                i += 24 - c;
                c = 0;
                k.valid = false;
                envelope_take(chip);
                continue;
            }
            if (limit == cur.count) {
                // The run ends inside the sample again.
                const uint32_t e = c + (cur.count - i);
                memcpy(out + i, k.out + c, (e - c) * sizeof *out);
                *chip = k.before;
                cut_record(chip, k, plan, e);
                hold_status(chip, status, held, e - c);
                k.cut = *chip;
                k.at = e;
                c = e;
                i = cur.count;
                return true;
            }
        }
        if (i >= limit) return true;
        uint32_t e = limit - i < 24 - c ? c + (limit - i) : 24;
        if (!csm && !chip->mode_kon_csm && keys_settled) {
            // The positions before the first the latched register write lands at.
            const uint32_t lands = run.write_at & (((1u << e) - 1) & ~((1u << c) - 1));
            const uint32_t w = lands ? (uint32_t)__builtin_ctz(lands) : e;
            if (w > c) {
                const uint32_t end = c < 4 && w > 20 ? 4 : w;
                window_cycles<T>(chip, plan, run, out + i, c, end);
                i += end - c;
                c = end == 24 ? 0 : end;
                continue;
            }
        }
        uint32_t changed = 0;
        uint32_t end = span_cycles<T>(chip, plan, run, out + i, c, e, &changed);
        i += end - c;
        c = end == 24 ? 0 : end;
        if (changed & CHANGED_SSG_EG) return false;
        if (changed & CHANGED_ANY_WRITE) {
            if (!plan_fits(plan, chip)) plan_samples(plan, chip);
            // Once the registers hold the write, the positions still to take it change nothing.
            if (run.write_at && write_settled(chip, run.write_at)) run.write_at = 0;
            // Every position has taken the latch holding the bus's byte.
            if (!run.write_at) plan.settled_write = write_key(chip);
        }
        keys_settled = key_on_settled(chip);
    }
}

// stretch_cycles, the envelope's stable slots taken on from the last row of whole samples
// and kept for the next.
template <int T>
[[gnu::always_inline]] inline bool run_stretch(Opn2Chip *__restrict chip, int16_t (*__restrict out)[2], uint32_t &i,
                                               AccessCursor &cur, uint32_t &c, RunCache &run)
{
    const bool again = stretch_cycles<T>(chip, out, i, cur, c, run);
    if (c == 0) envelope_leave(chip);
    return again;
}

// Cycles of one path until the next access, the run's end, or the path must be chosen
// again. With F (fast) a plain chip without SSG-EG goes on in spans and whole samples
// once its strobes have been taken; without, every cycle is a single one.
template <int T, bool F, bool P, bool N>
[[gnu::always_inline]] inline void run_path(Opn2Chip *__restrict chip, int16_t (*__restrict out)[2], uint32_t &i,
                                            AccessCursor &cur, uint32_t &c, uint32_t &ch, RunCache &run)
{
    const uint32_t limit = access_limit(cur);
    while (i < limit) {
        if (F && P && N && strobes_taken(chip)) {
            run_stretch<T>(chip, out, i, cur, c, run);
            ch = c % 6;
            return;
        }
        bool again = clock_cycle<T, P, false, N>(chip, c, ch, out[i++], run);
        c = c + 1 == 24 ? 0 : c + 1;
        ch = ch + 1 == 6 ? 0 : ch + 1;
        if (again) break;
    }
}

// A write or read of the run at the chip's position.
void take_access(Opn2Chip *chip, const Opn2Access &a)
{
    if (a.port & OPN2_ACCESS_READ) opn2_read(chip, a.port & 3);
    else opn2_write(chip, a.port & 3, a.data);
}

// count cycles from the chip's position with the accesses between them, the position
// counters kept in registers.
template <int T, bool F>
void run_cycles(Opn2Chip *__restrict chip, int16_t (*__restrict out)[2], uint32_t count,
                const Opn2Access *accesses = nullptr, uint32_t n = 0)
{
    uint32_t c = chip->cycles;
    uint32_t ch = chip->channel;
    uint32_t i = 0;
    AccessCursor cur{accesses, accesses + n, count};
    // The test bits change only with a strobe: after one the path is chosen again.
    for (;;) {
        while (cur.next != cur.end && (cur.next->at <= i || i >= count)) {
            chip->cycles = c;
            chip->channel = ch;
            take_access(chip, *cur.next++);
        }
        if (i >= count) break;
        uint32_t limit = access_limit(cur);
        RunCache run;
        run.write_at = write_positions(chip);
        run.timers = 0;
        run.sounding = false;
        // Without the test bit the divider moves only at position 23, so it can reach its
        // limit only there or at 0; elsewhere the stage changes nothing once it has run
        // after the last strobe.
        run.lfo_at = 1u << 0 | 1u << 23 | 1u << c;
        run.leave = false;
        run.out_kept = false;
        run_cache_start(&run, chip, c);
        if (plain_cycles(chip)) {
            run.timers = timers_pending<true>(chip);
            if (chip_silent(chip)) {
                bool strobe = false;
                int settled = -1;
                uint32_t recheck = 0;
                while (i < limit && !run.sounding && !strobe) {
                    if (c == 0 && count - i >= 24 && bus_settles(chip)) {
                        // A write not yet taken by every position is looked at again a sample later.
                        if (settled <= 0 && i >= recheck) {
                            settled = write_settled(chip, run.write_at);
                            recheck = i + 24;
                        }
                        if (settled > 0 && limit - i >= 24) {
                            uint32_t samples = (limit - i) / 24;
                            silent_samples<T>(chip, out + i, samples);
                            for (uint32_t k = 1; k < samples; k++) memcpy(out + i + 24 * k, out + i, 24 * sizeof *out);
                            i += 24 * samples;
                            run.timers = timers_pending<true>(chip);
                            continue;
                        }
                        // A sample with status reads and a byte to the DAC takes them in.
                        SampleAccesses sa;
                        if (settled > 0 && sample_accesses(chip, cur, i, &sa)) {
                            silent_samples<T>(chip, out + i, 1, &sa);
                            i += 24;
                            limit = access_limit(cur);
                            run.timers = timers_pending<true>(chip);
                            continue;
                        }
                    }
                    strobe = clock_cycle<T, true, true, true>(chip, c, ch, out[i++], run);
                    c = c + 1 == 24 ? 0 : c + 1;
                    ch = ch + 1 == 6 ? 0 : ch + 1;
                }
                // After a strobe everything is worked out again; a chip that starts
                // sounding goes on in the full cycle.
                if (strobe || !run.sounding) continue;
            }
            if (ssg_quiet(chip)) run_path<T, F, true, true>(chip, out, i, cur, c, ch, run);
            else run_path<T, F, true, false>(chip, out, i, cur, c, ch, run);
        } else {
            run.timers = timers_pending<false>(chip);
            run_path<T, F, false, false>(chip, out, i, cur, c, ch, run);
        }
    }
    chip->cycles = c;
    chip->channel = ch;
}

// The bus, the timers, the mode registers and the status hold over count cycles.
void control_cycles(Opn2Chip *__restrict chip, uint32_t count)
{
    uint32_t c = chip->cycles;
    for (uint32_t i = 0; i < count;) {
        // A whole sample with a quiet bus: the timers as whole_sample moves them.
        if (c == 0 && count - i >= 24 && !chip->mode_test_21[2] && bus_quiet(chip)) {
            chip->busy = 0;
            timers_sample(chip);
            chip->status_time -= chip->status_time < 24 ? chip->status_time : 24;
            if (chip->write_fm_data) chip->data = (uint8_t)(chip->write_data & 0xFF);
            i += 24;
            continue;
        }
        RunCache run;
        run.timers = timers_pending<false>(chip);
        bus_and_timers<false>(chip, c, run);
        take_strobes_and_data(chip);
        if (chip->status_time) chip->status_time--;
        c = c + 1 == 24 ? 0 : c + 1;
        i++;
    }
    chip->cycles = c;
    chip->channel = c % 6;
}

}  // namespace

// A single cycle takes the reference path, which the runs are checked against.
void opn2_clock(Opn2Chip *chip, int16_t out[2])
{
    if (opn2_chip_type & OPN2_TYPE_YM2612) run_cycles<OPN2_TYPE_YM2612, false>(chip, (int16_t(*)[2])out, 1);
    else run_cycles<OPN2_TYPE_YM3438, false>(chip, (int16_t(*)[2])out, 1);
}

void opn2_run(Opn2Chip *chip, int16_t (*out)[2], uint32_t count)
{
    if (opn2_chip_type & OPN2_TYPE_YM2612) run_cycles<OPN2_TYPE_YM2612, true>(chip, out, count);
    else run_cycles<OPN2_TYPE_YM3438, true>(chip, out, count);
}

void opn2_run_accesses(Opn2Chip *chip, int16_t (*out)[2], uint32_t count, const Opn2Access *accesses, uint32_t n)
{
    if (opn2_chip_type & OPN2_TYPE_YM2612) run_cycles<OPN2_TYPE_YM2612, true>(chip, out, count, accesses, n);
    else run_cycles<OPN2_TYPE_YM3438, true>(chip, out, count, accesses, n);
}

void opn2_run_control(Opn2Chip *chip, uint32_t count) { control_cycles(chip, count); }

uint32_t opn2_run_silent(Opn2Chip *chip, int16_t (*pattern)[2], uint32_t samples)
{
    if (!samples || !silent_from_start(chip)) return 0;
    if (opn2_chip_type & OPN2_TYPE_YM2612) silent_samples<OPN2_TYPE_YM2612>(chip, pattern, samples);
    else silent_samples<OPN2_TYPE_YM3438>(chip, pattern, samples);
    return samples;
}

void opn2_fix_after_load(Opn2Chip *chip)
{
    chip->cycles %= 24;
    chip->channel = chip->cycles % 6;
    chip->eg_timer_low_lock &= 3;
    chip->lfo_freq &= 7;
    chip->lfo_en &= 0x7F;
    for (int i = 0; i < 8; i++) {
        chip->mode_test_21[i] &= 1;
        chip->mode_test_2c[i] &= 1;
    }
    for (int i = 0; i < 6; i++) {
        chip->connect[i] &= 7;
        chip->fb[i] &= 7;
        chip->ams[i] &= 3;
        chip->pms[i] &= 7;
        chip->fnum[i] &= 0x7FF;
        chip->fnum_3ch[i] &= 0x7FF;
        chip->block[i] &= 7;
        chip->block_3ch[i] &= 7;
        chip->kcode[i] &= 0x1F;
        chip->kcode_3ch[i] &= 0x1F;
    }
    for (int i = 0; i < 24; i++) {
        chip->ks[i] &= 3;
        chip->dt[i] &= 7;
        chip->multi[i] &= 0x1F;
        chip->eg_state[i] &= 3;
        chip->eg_level[i] &= 0x3FF;
        chip->eg_out[i] &= 0x3FF;
        chip->pg_phase[i] &= 0xFFFFF;
        chip->pg_inc[i] &= 0xFFFFF;
    }
    // Only channels 0-5 key on; anything else names none.
    if (chip->mode_kon_channel > 5) chip->mode_kon_channel = 0xFF;
    chip->pg_fnum &= 0x7FF;
    chip->pg_block &= 7;
    chip->pg_kcode &= 0x1F;
    // Counters that drive shift amounts.
    if (chip->eg_inc > 4) chip->eg_inc = 4;
    chip->eg_cycle &= 0x0F;
    chip->eg_quotient %= 3;
    chip->eg_timer &= 0xFFF;
    chip->timer_a_cnt &= 0x3FF;
    chip->timer_a_reg &= 0x3FF;
    chip->timer_b_cnt &= 0xFF;
    chip->timer_b_reg &= 0xFF;
    chip->timer_b_subcnt &= 0x0F;
    chip->write_busy_cnt &= 0x1F;
    chip->dacdata &= 0x1FF;
}
