// Cycle-exact OPLL. The 18 slots pass through a pipeline one step apart: the slot's
// patch is prepared at step s, its phase is read out at step s + 1, where the operator
// starts its log-sine look-up; the envelope attenuation joins at s + 2 and the wave
// leaves the operator at s + 3. The envelope generator prepares a slot's rate at step s
// and updates its level at s + 2.
#include "opll.h"

#include <cstring>
#include <initializer_list>

#include "opn2.h"
#include "base/state_io.h"

const uint8_t opll_patch_rom[21][24] = {
    {30, 1, 0, 7, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 13, 7, 0, 8, 0, 1, 0, 7},
    {26, 0, 1, 5, 0, 0, 0, 1, 0, 0, 1, 0, 3, 1, 0, 0, 13, 15, 8, 7, 2, 1, 3, 3},
    {25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 3, 1, 2, 0, 15, 12, 2, 4, 1, 2, 1, 3},
    {14, 0, 0, 7, 0, 0, 0, 1, 1, 1, 1, 0, 1, 1, 0, 0, 10, 6, 8, 4, 7, 2, 0, 7},
    {30, 0, 0, 6, 0, 0, 0, 0, 1, 1, 1, 0, 2, 1, 0, 0, 14, 7, 0, 6, 0, 2, 0, 8},
    {22, 0, 0, 5, 0, 0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 14, 7, 0, 1, 0, 1, 0, 8},
    {29, 0, 0, 7, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 8, 8, 2, 1, 1, 0, 0, 7},
    {45, 1, 0, 4, 0, 0, 0, 0, 1, 1, 0, 0, 3, 1, 0, 0, 10, 7, 2, 2, 0, 0, 0, 7},
    {27, 0, 0, 6, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 6, 6, 4, 5, 1, 1, 0, 7},
    {11, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 8, 15, 5, 7, 7, 0, 1, 7},
    {3, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 3, 1, 2, 0, 15, 14, 10, 4, 1, 0, 0, 4},
    {36, 0, 0, 7, 0, 1, 0, 1, 0, 0, 1, 0, 7, 1, 0, 0, 15, 15, 8, 8, 2, 1, 2, 2},
    {12, 0, 0, 5, 0, 0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 12, 15, 2, 5, 2, 4, 0, 2},
    {21, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 12, 9, 9, 5, 0, 0, 3, 2},
    {9, 0, 0, 3, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 2, 0, 15, 14, 1, 4, 4, 1, 0, 3},
    {24, 0, 1, 7, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 13, 0, 15, 0, 6, 0, 10, 0},  // bass drum 1
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 12, 0, 8, 0, 10, 0, 7, 0},    // high hat
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 15, 0, 8, 0, 5, 0, 9, 0},     // tom
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 15, 0, 8, 0, 6, 0, 13},    // bass drum 2
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 13, 0, 8, 0, 4, 0, 8},     // snare
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 10, 0, 10, 0, 5, 0, 5},    // cymbal
};

// 1024 + round((2^((255 - i) / 256) - 1) * 1024): the power-of-two converter, loudest first.
const uint16_t opll_exp_rom[256] = {
    2042, 2037, 2031, 2026, 2020, 2015, 2010, 2004, 1999, 1993, 1988, 1983, 1977, 1972, 1966, 1961, 1956, 1951, 1945,
    1940, 1935, 1930, 1924, 1919, 1914, 1909, 1904, 1898, 1893, 1888, 1883, 1878, 1873, 1868, 1863, 1858, 1853, 1848,
    1843, 1838, 1833, 1828, 1823, 1818, 1813, 1808, 1803, 1798, 1794, 1789, 1784, 1779, 1774, 1769, 1765, 1760, 1755,
    1750, 1746, 1741, 1736, 1732, 1727, 1722, 1717, 1713, 1708, 1704, 1699, 1694, 1690, 1685, 1681, 1676, 1672, 1667,
    1663, 1658, 1654, 1649, 1645, 1640, 1636, 1631, 1627, 1623, 1618, 1614, 1609, 1605, 1601, 1596, 1592, 1588, 1584,
    1579, 1575, 1571, 1566, 1562, 1558, 1554, 1550, 1545, 1541, 1537, 1533, 1529, 1525, 1520, 1516, 1512, 1508, 1504,
    1500, 1496, 1492, 1488, 1484, 1480, 1476, 1472, 1468, 1464, 1460, 1456, 1452, 1448, 1444, 1440, 1436, 1433, 1429,
    1425, 1421, 1417, 1413, 1409, 1406, 1402, 1398, 1394, 1391, 1387, 1383, 1379, 1376, 1372, 1368, 1364, 1361, 1357,
    1353, 1350, 1346, 1342, 1339, 1335, 1332, 1328, 1324, 1321, 1317, 1314, 1310, 1307, 1303, 1300, 1296, 1292, 1289,
    1286, 1282, 1279, 1275, 1272, 1268, 1265, 1261, 1258, 1255, 1251, 1248, 1244, 1241, 1238, 1234, 1231, 1228, 1224,
    1221, 1218, 1214, 1211, 1208, 1205, 1201, 1198, 1195, 1192, 1188, 1185, 1182, 1179, 1176, 1172, 1169, 1166, 1163,
    1160, 1157, 1154, 1150, 1147, 1144, 1141, 1138, 1135, 1132, 1129, 1126, 1123, 1120, 1117, 1114, 1111, 1108, 1105,
    1102, 1099, 1096, 1093, 1090, 1087, 1084, 1081, 1078, 1075, 1072, 1069, 1066, 1064, 1061, 1058, 1055, 1052, 1049,
    1046, 1044, 1041, 1038, 1035, 1032, 1030, 1027, 1024,
};

const uint8_t opll_ksl_base[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};

const uint8_t opll_multiple[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

constexpr uint8_t opll_ch_offset[18] = {1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 7, 8, 6, 7, 8, 0};

namespace {

enum { EG_ATTACK, EG_DECAY, EG_SUSTAIN, EG_RELEASE };
enum { RM_BD1, RM_HH, RM_TOM, RM_BD2, RM_SD, RM_TC, RM_NONE };

constexpr uint8_t eg_stephi[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};

// The key bit of each drum in register 0x0E.
const uint8_t rm_key_bit[6] = {0x10, 0x01, 0x04, 0x10, 0x08, 0x02};

constexpr uint32_t bit(uint32_t v, int n) { return (v >> n) & 1; }

// By step: the slots and channels the stages work on, worked out once.
struct OpllStep {
    uint8_t ch;            // channel of the step's slot
    uint8_t carrier;       // a carrier: its channel's modulator is three slots before it
    uint8_t second_group;  // (c / 3) odd: the second slot group of three
    uint8_t back, prev;    // the slots two and one steps back
    uint8_t prev_carrier;  // the slot one step back is a carrier
    uint8_t fb_channel;    // channel whose feedback sum is formed
    uint8_t channel_of_9;  // c mod 9
    uint8_t rhythm_muted;  // music side closed in rhythm mode
    uint8_t next;
};

struct OpllSteps {
    OpllStep at[18];
};

constexpr OpllSteps make_steps()
{
    OpllSteps t{};
    for (uint32_t c = 0; c < 18; c++) {
        OpllStep &e = t.at[c];
        e.ch = opll_ch_offset[c];
        e.carrier = ((c + 1) / 3) & 1;
        e.second_group = (c / 3) & 1;
        e.back = (uint8_t)((c + 16) % 18);
        e.prev = (uint8_t)((c + 17) % 18);
        e.prev_carrier = ((e.prev + 1) / 3) & 1;
        e.fb_channel = (uint8_t)((c + 3) % 9);
        e.channel_of_9 = (uint8_t)(c % 9);
        e.rhythm_muted = (c + 15) % 18 >= 12;
        e.next = (uint8_t)((c + 1) % 18);
    }
    return t;
}

constexpr OpllSteps steps = make_steps();

void write_mode_register(OpllChip *chip, uint32_t reg, uint8_t v)
{
    uint8_t *p = chip->patch;
    uint32_t m = reg & 1;
    switch (reg) {
    case 0x00:
    case 0x01:
        p[OPLL_P_AM + m] = bit(v, 7);
        p[OPLL_P_VIB + m] = bit(v, 6);
        p[OPLL_P_ET + m] = bit(v, 5);
        p[OPLL_P_KSR + m] = bit(v, 4);
        p[OPLL_P_MULTI + m] = v & 15;
        break;
    case 0x02:
        p[OPLL_P_KSL] = v >> 6;
        p[OPLL_P_TL] = v & 0x3F;
        break;
    case 0x03:
        p[OPLL_P_KSL + 1] = v >> 6;
        p[OPLL_P_DC] = bit(v, 4);
        p[OPLL_P_DM] = bit(v, 3);
        p[OPLL_P_FB] = v & 7;
        break;
    case 0x04:
    case 0x05:
        p[OPLL_P_AR + m] = v >> 4;
        p[OPLL_P_DR + m] = v & 15;
        break;
    case 0x06:
    case 0x07:
        p[OPLL_P_SL + m] = v >> 4;
        p[OPLL_P_RR + m] = v & 15;
        break;
    case 0x0E:
        chip->rhythm = v & 0x3F;
        chip->rm_enable = (uint8_t)((chip->rm_enable & 0x7F) | (bit(chip->rhythm, 5) << 7));
        break;
    case 0x0F: chip->testmode = v & 15; break;
    default: break;
    }
}

void write_channel_register(OpllChip *chip, uint32_t ch)
{
    uint8_t v = chip->data;
    switch (chip->address & 0xF0) {
    case 0x10: chip->fnum[ch] = (uint16_t)((chip->fnum[ch] & 0x100) | v); break;
    case 0x20:
        chip->fnum[ch] = (uint16_t)((chip->fnum[ch] & 0xFF) | (bit(v, 0) << 8));
        chip->block[ch] = (v >> 1) & 7;
        chip->kon[ch] = bit(v, 4);
        chip->son[ch] = bit(v, 5);
        break;
    case 0x30:
        chip->inst[ch] = v >> 4;
        chip->vol[ch] = v & 15;
        break;
    default: break;
    }
}

// The level update's step for decay, sustain and release (step) and the attack's shift
// (shift, -1 none), by the envelope counter state's low bits and by the rate's high part
// with the high-rate and low-rate step bits (rate_hi << 2 | inc_hi << 1 | inc_lo).
struct LevelStep {
    int8_t step, shift;
};

struct LevelSteps {
    LevelStep at[4][64];
};

constexpr LevelSteps make_level_steps()
{
    LevelSteps t{};
    for (uint32_t k = 0; k < 4; k++) {
        uint32_t timed = k == 3;
        uint32_t k0 = k & 1;
        for (uint32_t i = 0; i < 64; i++) {
            uint32_t rate_hi = i >> 2, hi = (i >> 1) & 1, lo = i & 1;
            uint32_t step = rate_hi == 12   ? (hi ? k0 : timed)
                            : rate_hi == 13 ? (hi ? 1 : k0)
                            : rate_hi == 14 ? (hi ? 2 : 1)
                            : rate_hi == 15 ? 2
                                            : (timed && lo);
            int32_t shift = rate_hi >= 12 ? (int32_t)(16 - rate_hi - hi) : lo ? 4 : -1;
            t.at[k][i] = {(int8_t)step, (int8_t)shift};
        }
    }
    return t;
}

constexpr LevelSteps level_steps = make_level_steps();

// The 18-bit envelope timer is a serial adder, one bit a step; it counts every fourth
// sample. k is the counter state at the step's start.
inline void eg_timer_step(OpllChip *chip, uint32_t c, uint32_t k)
{
    bool t = (k & 3) == 3;
    uint32_t timer_low = chip->eg_timer & 3;
    uint32_t cin = t ? (c == 0 ? 1u : chip->eg_timer_carry) : 0u;
    uint32_t sum = cin + (chip->eg_timer & 1);
    chip->eg_timer = ((chip->eg_timer >> 1) | ((sum & 1) << 17)) & 0x3FFFF;
    chip->eg_timer_carry = (uint8_t)(sum >> 1);
    if (chip->testmode & 8) chip->eg_timer = (chip->eg_timer & ~(1u << 16)) | (bit(chip->write_data, 2) << 16);
    uint32_t b16 = bit(chip->eg_timer, 16);
    if (!chip->eg_timer_shift_stop && b16) chip->eg_timer_shift = (uint8_t)c;
    if (c == 0) {
        if (chip->eg_counter_state_prev & 1) {
            chip->eg_timer_low_lock = (uint8_t)timer_low;
            chip->eg_timer_shift_lock = chip->eg_timer_shift > 13 ? 0 : chip->eg_timer_shift;
            chip->eg_timer_shift = 0;
        }
        chip->eg_timer_shift_stop = 0;
    } else {
        chip->eg_timer_shift_stop |= (uint8_t)b16;
        if (c == 17) chip->eg_counter_state++;
    }
    chip->eg_counter_state_prev = (uint8_t)k;
}

inline void lfo_and_noise_step(OpllChip *chip, uint32_t c)
{
    // LFO: a 10-bit sample counter steps the vibrato; the AM level is a 9-bit serial
    // up-down counter, one bit a step over the first nine steps.
    if (c == 17) {
        chip->lfo_am_step = (chip->lfo_counter & 63) == 63;
        if ((chip->lfo_counter & 1023) == 1023 || (chip->testmode & 8))
            chip->lfo_vib_counter = (chip->lfo_vib_counter + 1) & 7;
        chip->lfo_counter++;
    }
    {
        uint32_t in = 0;
        if (c < 9) {
            if (c == 0) {
                if ((chip->lfo_am_counter & 0x69) == 0x69) chip->lfo_am_dir = 1;
                else if (chip->lfo_am_dir && (chip->lfo_am_counter & 0x7F) == 0) chip->lfo_am_dir = 0;
            }
            if (chip->lfo_am_step || (chip->testmode & 8)) in = c == 0 ? 1 : (chip->lfo_am_dir & 1);
        } else {
            chip->lfo_am_car = 0;
        }
        uint32_t sum = in + (chip->lfo_am_car & 1) + (chip->lfo_am_counter & 1);
        chip->lfo_am_counter = (uint16_t)(((chip->lfo_am_counter >> 1) | ((sum & 1) << 8)) & 0x1FF);
        chip->lfo_am_car = (uint8_t)(sum >> 1);
    }
    if (chip->testmode & 2) {
        chip->lfo_vib_counter = 0;
        chip->lfo_counter = 0;
        chip->lfo_am_dir = 0;
        chip->lfo_am_counter &= 0xFF;
    }

    {
        uint32_t nz = chip->rm_noise & 0x7FFFFF;
        uint32_t feed = nz == 0 || (chip->testmode & 2) || ((nz ^ (nz >> 14)) & 1);
        chip->rm_noise = (nz >> 1) | (feed << 22);
    }
}

// The phase increment of an F-number, block and multiple, with the vibrato at its
// position when vib is set.
inline uint32_t phase_step(uint32_t fnum, uint32_t block, uint32_t multi, bool vib, uint32_t position)
{
    uint32_t f = fnum * 2;
    if (vib) {
        switch (position) {
        case 1:
        case 3: f += f >> 8; break;
        case 2: f += f >> 7; break;
        case 5:
        case 7: f -= f >> 8; break;
        case 6: f -= f >> 7; break;
        default: break;
        }
    }
    return ((f << block) >> 1) * opll_multiple[multi] >> 1;
}
int16_t clamp16(int16_t v, int16_t limit) { return v < -limit ? (int16_t)-limit : v > limit ? limit : v; }

// A silent chip: every slot at the bottom of its release with no key, no rhythm, no test
// bits and a quiet bus. The operators then give 0, every output is (1, 1), and only the
// phases, the envelope timer, the LFO and the noise move.

// The patch a slot is prepared from while no drum is in work.
const uint8_t *melody_patch(const OpllChip *chip, uint32_t s)
{
    const uint8_t(*rom)[24] = chip->patchrom ? chip->patchrom : opll_patch_rom;
    uint32_t inst = chip->inst[opll_ch_offset[s]] & 15;
    return inst ? rom[inst - 1] : chip->patch;
}

// Whether the latched channel write, applied again at its step each sample, would
// change its register.
bool channel_write_changes(const OpllChip *chip)
{
    if (!chip->write_fm_data) return false;
    uint32_t ch = (chip->address & 15u) % 9;
    uint8_t v = chip->data;
    switch (chip->address & 0xF0) {
    case 0x10: return (chip->fnum[ch] & 0xFF) != v;
    case 0x20:
        return (chip->fnum[ch] >> 8) != bit(v, 0) || chip->block[ch] != ((v >> 1) & 7) || chip->kon[ch] != bit(v, 4) ||
               chip->son[ch] != bit(v, 5);
    case 0x30: return chip->inst[ch] != (v >> 4) || chip->vol[ch] != (v & 15);
    default: return false;
    }
}

// Whether the slot values prepared at the last step (slot 17, a modulator of channel 0)
// are those the registers give, as after a whole sample without a register change.
bool preparation_settled(const OpllChip *chip)
{
    const uint8_t *p = melody_patch(chip, 17);
    uint32_t fnum = chip->fnum[0] & 0x1FF;
    uint32_t block = chip->block[0] & 7;
    uint32_t dc = 0, dm = 0;
    for (uint32_t j = 0; j < 8; j++) {
        const uint8_t *q = melody_patch(chip, 17 - j);
        dc |= (q[OPLL_P_DC] & 1u) << j;
        dm |= (q[OPLL_P_DM] & 1u) << j;
    }
    const uint8_t want[17] = {(uint8_t)(p[OPLL_P_TL] & 0x3F),
                              (uint8_t)dc,
                              (uint8_t)dm,
                              (uint8_t)(p[OPLL_P_FB] & 7),
                              (uint8_t)(p[OPLL_P_AM] & 1),
                              (uint8_t)(p[OPLL_P_VIB] & 1),
                              (uint8_t)(p[OPLL_P_ET] & 1),
                              (uint8_t)(p[OPLL_P_KSR] & 1),
                              (uint8_t)(block * 2 | fnum >> 8),
                              (uint8_t)(fnum >> 5),
                              (uint8_t)block,
                              (uint8_t)(p[OPLL_P_MULTI] & 15),
                              (uint8_t)(p[OPLL_P_KSL] & 3),
                              (uint8_t)(p[OPLL_P_AR] & 15),
                              (uint8_t)(p[OPLL_P_DR] & 15),
                              (uint8_t)(p[OPLL_P_RR] & 15),
                              (uint8_t)(p[OPLL_P_SL] & 15)};
    return memcmp(&chip->c_tl, want, sizeof want) == 0 && chip->c_fnum == fnum && chip->c_block == block;
}

bool chip_silent(const OpllChip *chip)
{
    if (chip->cycles != 0 || chip->eg_off != 0xFF || chip->eg_kon || chip->eg_dokon || !chip->eg_silent) return false;
    if (chip->write_a | chip->write_d | chip->write_a_en | chip->write_d_en | chip->testmode | chip->rm_enable)
        return false;
    if (chip->eg_timer > 0x3FFFF || chip->lfo_am_counter > 0x1FF) return false;
    if ((chip->rhythm & 0x20) || chip->rm_select != RM_NONE || chip->output_m != 1 || chip->output_r != 1) return false;
    if (chip->op_mod | chip->op_fbsum | chip->ch_out | chip->ch_out_hh | chip->ch_out_tm | chip->ch_out_bd |
        chip->ch_out_sd | chip->ch_out_tc)
        return false;
    for (uint32_t s = 0; s < 18; s++)
        if (chip->eg_level[s] != 127 || chip->eg_state[s] != EG_RELEASE) return false;
    for (uint32_t ch = 0; ch < 9; ch++)
        if (chip->kon[ch] | chip->op_fb1[ch] | chip->op_fb2[ch]) return false;
    return !channel_write_changes(chip) && preparation_settled(chip);
}

// The phase increment of slot s at vibrato position vib.
uint32_t phase_increment(const OpllChip *chip, uint32_t s, uint32_t vib)
{
    const uint8_t *p = melody_patch(chip, s);
    uint32_t ch = opll_ch_offset[s];
    uint32_t m = steps.at[s].carrier;
    return phase_step(chip->fnum[ch] & 0x1FF, chip->block[ch] & 7, p[OPLL_P_MULTI + m] & 15, p[OPLL_P_VIB + m] & 1,
                      vib);
}


// What a slot's preparation takes from its patch and channel (the drum's patch, key and
// volume on the rhythm steps): both halves, and what the envelope works out of them.
struct SlotPrep {
    uint8_t tl, et, ksr, ksl, ar, dr, rr, ksr_freq, ksl_freq, ksl_block;  // first half
    uint8_t dc, dm, fb, am, vib, multi, sl;                               // second half
    uint16_t fnum, block;
    uint16_t ksltl;   // TL and key scaling level, as the envelope output adds them
    uint8_t ksr_add;  // key scaling added to the rate
    uint8_t key, son, hh_tom;
};

// Slot c's preparation with drum slot sel in work.
SlotPrep prepare_slot(const OpllChip *chip, uint32_t c, uint32_t sel)
{
    const OpllStep &at = steps.at[c];
    uint32_t ch = at.ch;
    uint32_t m = at.carrier;
    const uint8_t(*rom)[24] = chip->patchrom ? chip->patchrom : opll_patch_rom;
    uint32_t inst = chip->inst[ch] & 15;
    const uint8_t *patch = sel < RM_NONE ? rom[15 + sel] : inst ? rom[inst - 1] : chip->patch;
    SlotPrep s;
    bool hh_tom = sel == RM_HH || sel == RM_TOM;
    if (hh_tom) s.tl = (uint8_t)(inst * 4);
    else if (m) s.tl = (uint8_t)((chip->vol[ch] & 15) * 4);
    else s.tl = patch[OPLL_P_TL] & 0x3F;
    s.et = patch[OPLL_P_ET + m] & 1;
    s.ksr = patch[OPLL_P_KSR + m] & 1;
    s.ksl = patch[OPLL_P_KSL + m] & 3;
    s.ar = patch[OPLL_P_AR + m] & 15;
    s.dr = patch[OPLL_P_DR + m] & 15;
    s.rr = patch[OPLL_P_RR + m] & 15;
    uint32_t fnum = chip->fnum[ch] & 0x1FF;
    uint32_t block = chip->block[ch] & 7;
    s.ksr_freq = (uint8_t)(block * 2 | fnum >> 8);
    s.ksl_freq = (uint8_t)(fnum >> 5);
    s.ksl_block = (uint8_t)block;
    uint32_t ksl = 0;
    if (s.ksl) {
        int32_t v = opll_ksl_base[s.ksl_freq & 15] + (s.ksl_block & 7) * 8 - 64;
        ksl = (uint32_t)((v < 0 ? 0 : v) * 2) >> (3 - s.ksl);
    }
    s.ksltl = (uint16_t)((s.tl & 0x3F) * 2 + ksl);
    s.ksr_add = s.ksr ? s.ksr_freq : (uint8_t)(s.ksr_freq >> 2);
    uint32_t key = chip->kon[ch];
    if (sel < RM_NONE) key |= (chip->rhythm & rm_key_bit[sel]) != 0;
    s.key = (uint8_t)key;
    s.son = chip->son[ch];
    s.hh_tom = hh_tom;
    s.dc = patch[OPLL_P_DC] & 1;
    s.dm = patch[OPLL_P_DM] & 1;
    s.fb = patch[OPLL_P_FB] & 7;
    s.am = patch[OPLL_P_AM + m] & 1;
    s.vib = patch[OPLL_P_VIB + m] & 1;
    s.multi = patch[OPLL_P_MULTI + m] & 15;
    s.sl = patch[OPLL_P_SL + m] & 15;
    s.fnum = (uint16_t)fnum;
    s.block = (uint16_t)block;
    return s;
}

// The step rules of the output multiplexer and the operator, with the rhythm mode's
// exceptions; rm_now is this sample's rhythm bit, rm_prev the last one's.

// The music side closes on the second slot group of each three and, in rhythm mode, on
// the drums' steps; the rhythm side opens only in rhythm mode.
bool music_muted(uint32_t c, bool rm_prev) { return steps.at[c].second_group || (rm_prev && steps.at[c].rhythm_muted); }

bool rhythm_open(uint32_t c, bool rm_prev)
{
    if (!rm_prev) return false;
    switch (c) {
    case 16:
    case 17:
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 9:
    case 10: return true;
    default: return false;
    }
}

// The bit of the key-on history that restarts the phase read out at step c: a modulator
// restarts with its carrier's key-on (bit 15); the carrier, the high hat and the tom
// with their own (bit 0).
uint32_t key_on_bit(uint32_t c, bool rm_prev)
{
    return !steps.at[c].prev_carrier && !(rm_prev && (c == 13 || c == 14)) ? 15 : 0;
}

bool takes_modulation(uint32_t c, bool rm_now, bool rm_prev)
{
    bool use = steps.at[c].second_group;
    if (rm_now && c == 16 && rm_prev) use = false;
    if (rm_prev && (c == 13 || c == 14 || c == 16 || c == 17)) use = false;
    return use;
}

bool takes_feedback(uint32_t c, uint32_t fb, bool rm_now, bool rm_prev)
{
    bool use = !steps.at[c].second_group && fb;
    if (rm_now && (c == 15 || c == 16)) use = false;
    if (rm_prev && (c == 13 || c == 14)) use = false;
    return use;
}

// The drum outputs (high hat, tom, bass drum, snare, cymbal) are stored from the wave
// at steps 15, 16, 17, 0 and 1 in any mode, and replayed as the channel output at steps
// 2, 3, 4, 8 and 9 in rhythm mode; -1 for the other steps.
int drum_stored_at(uint32_t c)
{
    switch (c) {
    case 15: return 0;
    case 16: return 1;
    case 17: return 2;
    case 0: return 3;
    case 1: return 4;
    default: return -1;
    }
}

int drum_replayed_at(uint32_t c)
{
    switch (c) {
    case 2: return 0;
    case 3: return 1;
    case 4: return 2;
    case 8: return 3;
    case 9: return 4;
    default: return -1;
    }
}

int16_t &drum_output(OpllChip *chip, int i)
{
    switch (i) {
    case 0: return chip->ch_out_hh;
    case 1: return chip->ch_out_tm;
    case 2: return chip->ch_out_bd;
    case 3: return chip->ch_out_sd;
    default: return chip->ch_out_tc;
    }
}

// The phase read-outs with work of their own: step 13 latches the high hat's phase
// bits, step 17 in rhythm mode the cymbal's; in rhythm mode the high hat, snare and
// cymbal phases are made of those bits and the noise. Returns the phase output.
enum { PHASE_PLAIN, PHASE_HH_BITS, PHASE_HH, PHASE_SD, PHASE_TC };

uint32_t phase_kind(uint32_t c, bool rm_now)
{
    if (c == 13) return rm_now ? PHASE_HH : PHASE_HH_BITS;
    if (rm_now && c == 16) return PHASE_SD;
    if (rm_now && c == 17) return PHASE_TC;
    return PHASE_PLAIN;
}

[[gnu::noinline]] uint32_t drum_phase(OpllChip *chip, uint32_t kind, uint32_t pv, uint32_t noise)
{
    if (kind == PHASE_PLAIN) return pv & 0x3FF;
    if (kind == PHASE_HH_BITS || kind == PHASE_HH) {
        chip->rm_hh_bit2 = (uint8_t)bit(pv, 2);
        chip->rm_hh_bit3 = (uint8_t)bit(pv, 3);
        chip->rm_hh_bit7 = (uint8_t)bit(pv, 7);
        chip->rm_hh_bit8 = (uint8_t)bit(pv, 8);
        if (kind == PHASE_HH_BITS) return pv & 0x3FF;
    } else if (kind == PHASE_TC) {
        chip->rm_tc_bit3 = (uint8_t)bit(pv, 3);
        chip->rm_tc_bit5 = (uint8_t)bit(pv, 5);
    }
    uint32_t r = ((chip->rm_hh_bit2 ^ chip->rm_hh_bit7) | (chip->rm_hh_bit3 ^ chip->rm_tc_bit5) |
                  (chip->rm_tc_bit3 ^ chip->rm_tc_bit5)) &
                 1;
    uint32_t n = noise & 1;
    uint32_t hh8 = chip->rm_hh_bit8 & 1;
    if (kind == PHASE_HH) return r * 512 + (r != n ? 0xD0 : 0x34);
    if (kind == PHASE_SD) return hh8 * 512 + (hh8 ^ n) * 256;
    return r * 512 + 0x100;
}

// The envelope rate (0-15) of a slot in state cur; bottom: its level is 124 or more.
// *key_on is set when a key-on event starts the attack.
uint32_t slot_rate(const SlotPrep &sp, bool carrier, uint32_t cur, bool bottom, bool *key_on)
{
    uint32_t rate;
    if (cur == EG_RELEASE && sp.key) {
        // Keyed again while sounding: damp first; the attack starts near silence.
        if (bottom) {
            rate = sp.ar;
            *key_on = true;
        } else {
            rate = 12;
        }
    } else if (cur == EG_RELEASE && sp.son) {
        rate = (!carrier && !sp.hh_tom) ? 0 : 5;
    } else {
        switch (cur) {
        case EG_ATTACK: rate = sp.ar; break;
        case EG_DECAY: rate = sp.dr; break;
        case EG_SUSTAIN: rate = sp.et ? 0 : sp.rr; break;
        default: rate = sp.rr; break;
        }
        if (!sp.key) {
            if (!carrier && !sp.hh_tom) rate = 0;
            else if (carrier && !sp.son && !sp.et) rate = 7;
        }
    }
    return rate & 15;
}

// The rate the level update reads: rate * 4 with the key scaling, past 63 kept at 60
// with the scaling's low bits.
uint8_t rate_with_scaling(uint32_t rate, uint32_t ksr)
{
    uint32_t full = rate * 4 + ksr;
    return (uint8_t)((full & 0x40) ? (0x3C | (ksr & 3)) : full);
}

// The low-rate step bit of rate r (below 48, not from rate 0): set when the envelope
// timer's latched shift and the rate's high part reach 12, or 13 and 14 with r's bits.
constexpr uint32_t low_rate_step(uint32_t r, uint32_t shift_lock)
{
    uint32_t q = (shift_lock + r / 4) & 15;
    if (q == 12) return 1;
    if (q == 13) return bit(r, 1);
    if (q == 14) return bit(r, 0);
    return 0;
}

// By the envelope timer's latched shift: bit r set when rate r has the low-rate step.
struct LowSteps {
    uint64_t at[16];
};

constexpr LowSteps make_low_steps()
{
    LowSteps t{};
    for (uint32_t shift = 0; shift < 16; shift++)
        for (uint32_t r = 0; r < 48; r++) t.at[shift] |= (uint64_t)low_rate_step(r, shift) << r;
    return t;
}

constexpr LowSteps low_steps_by_shift = make_low_steps();

// The level update's step index (rate_hi << 2 | inc_hi << 1 | inc_lo) by the envelope
// timer's latched shift and low bits, for a rate as the rate stage latches it (bits 0-5,
// 0x40 for one from rate 0).
struct StepIndexes {
    uint8_t at[16][4][128];
};

constexpr StepIndexes make_step_indexes()
{
    StepIndexes t{};
    for (uint32_t shift = 0; shift < 16; shift++)
        for (uint32_t low = 0; low < 4; low++)
            for (uint32_t sel = 0; sel < 128; sel++) {
                uint32_t r = sel & 63;
                uint32_t lo = r < 48 && !(sel & 0x40) ? low_rate_step(r, shift) : 0;
                t.at[shift][low][sel] = (uint8_t)((r & 0x3C) | eg_stephi[r & 3][low] << 1 | lo);
            }
    return t;
}

constexpr StepIndexes step_indexes = make_step_indexes();

// By the envelope counter state's low bits and the timer's latched shift and low bits:
// bit r set when a rate as the rate stage latches it (as for step_indexes) steps a
// decaying, sustaining or released level.
struct SteppingRates {
    uint64_t at[4][16][4][2];
};

constexpr SteppingRates make_stepping_rates()
{
    SteppingRates t{};
    for (uint32_t k = 0; k < 4; k++)
        for (uint32_t shift = 0; shift < 16; shift++)
            for (uint32_t low = 0; low < 4; low++)
                for (uint32_t sel = 0; sel < 128; sel++)
                    if (level_steps.at[k][step_indexes.at[shift][low][sel]].step)
                        t.at[k][shift][low][sel >> 6] |= 1ull << (sel & 63);
    return t;
}

constexpr SteppingRates stepping_rates = make_stepping_rates();

// The level update of slot s: ls is its rate's step, sl its sustain level. Returns
// whether the level was silent before it.
[[gnu::always_inline]] inline bool level_update(OpllChip *chip, uint32_t s, bool keyed, bool event, bool off,
                                                bool maxrate, LevelStep ls, uint32_t sl)
{
    int32_t level = chip->eg_level[s];
    uint32_t state = chip->eg_state[s];
    bool silent = level == 127;
    if (state == EG_ATTACK) {
        if (maxrate) {
            if (level == 0) state = EG_DECAY;
            if (event) level = 0;
        } else if (keyed) {
            if (level == 0) state = EG_DECAY;
            else if (ls.shift >= 0) level += (~level) >> ls.shift;  // the ones' complement falls towards 0, never below
        }
    } else if (off) {
        if (state == EG_DECAY && (uint32_t)(level >> 3) == sl) state = EG_SUSTAIN;
        if (!event) level = 127;
        else if (maxrate) level = 0;
    } else if (event) {
        if (maxrate) level = 0;
    } else if (state == EG_DECAY && (uint32_t)(level >> 3) == sl) {
        state = EG_SUSTAIN;
    } else {
        level += ls.step;
    }
    if (!keyed) state = EG_RELEASE;
    if (event) state = EG_ATTACK;
    chip->eg_level[s] = (uint8_t)(level < 0 ? 0 : level > 127 ? 127 : level);
    chip->eg_state[s] = (uint8_t)state;
    return silent;
}

// Step c from the output multiplexer to the second half of the preparation: sp is slot
// c's preparation, noise bit 0 of the noise register and k the envelope counter state
// at the step's start. The envelope timer, the LFO and the noise are the caller's.
void pipeline_step(OpllChip *chip, const SlotPrep &sp, uint32_t c, bool rm_now, bool rm_prev, uint32_t noise,
                   uint32_t k)
{
    const OpllStep &at = steps.at[c];
    const uint32_t test = chip->testmode;

    // Output multiplexer: music on the carrier slots, drums on their own side. The DAC
    // takes sign and magnitude: a level of 0 or more sounds one up, so a closed side
    // gives the smallest level of the current sign, +1 or -1.
    {
        int32_t o = chip->ch_out;
        int32_t sign = (o >> 8) | 1;
        int32_t level = o >= 0 ? o + 1 : o;
        chip->output_m = (int16_t)(music_muted(c, rm_prev) ? sign : level);
        chip->output_r = (int16_t)(rhythm_open(c, rm_prev) ? level : sign);
    }

    // Phase generator: the phase of the previous step's slot is read out for the
    // operator, and the slot before it is written back advanced by its increment.
    {
        chip->pg_phase[at.back] = (chip->pg_phase_next + chip->pg_inc) & 0x7FFFF;
        uint32_t phase = chip->pg_phase[at.prev];
        uint32_t event = bit(chip->eg_dokon, (int)key_on_bit(c, rm_prev));
        chip->pg_phase_next = ((test & 4) || event) ? 0 : phase;
        chip->pg_out = (uint16_t)drum_phase(chip, phase_kind(c, rm_now), phase >> 9, noise);
    }

    // Operator: finish the wave of the slot three steps back, convert the attenuation of
    // the slot two steps back, look up the log-sine of the slot one step back.
    {
        uint32_t fb = chip->c_fb & 7;
        int32_t d = takes_modulation(c, rm_now, rm_prev) ? chip->op_mod * 2 : 0;
        if (takes_feedback(c, fb, rm_now, rm_prev)) d |= chip->op_fbsum >> (7 - fb);

        int32_t o;
        uint32_t es = chip->op_exp_s & 15;
        if (chip->eg_silent) {
            o = 0;
            chip->op_mod = 0;
        } else {
            if (chip->op_neg & 2) {
                uint8_t halfsine = at.carrier ? chip->c_dm : chip->c_dc;
                uint32_t s = (halfsine & 4) ? (es | 12) : es;
                o = (int16_t)(uint16_t) ~(chip->op_exp_m >> s);
            } else {
                o = chip->op_exp_m >> es;
            }
            chip->op_mod = (int16_t)(o & 0x1FF);
        }

        uint32_t l = (uint32_t)chip->eg_out * 16 + chip->op_logsin;
        if (l > 4095) {
            chip->op_exp_s = 15;
            chip->op_exp_m = 1024;
        } else {
            chip->op_exp_s = (uint16_t)(l >> 8);
            chip->op_exp_m = opll_exp_rom[l & 0xFF];
        }
        uint32_t index = (uint32_t)(d + chip->pg_out);
        uint32_t quarter = (index & 0x100) ? (index & 0xFF) ^ 0xFF : index & 0xFF;
        chip->op_logsin = opn2_logsin_rom[quarter];
        chip->op_neg = (uint8_t)((chip->op_neg << 1) | bit(index, 9));

        uint32_t fbch = at.fb_channel;
        chip->op_fbsum = (int16_t)((chip->op_fb1[fbch] + chip->op_fb2[fbch]) >> 1);
        int16_t wave = (int16_t)(o >> 3);
        if (at.carrier) {
            // A modulator's wave enters its feedback pair; the channel output is silent
            // but for the drums.
            chip->op_fb2[at.channel_of_9] = chip->op_fb1[at.channel_of_9];
            chip->op_fb1[at.channel_of_9] = (int16_t)o;
            int replay = rm_prev ? drum_replayed_at(c) : -1;
            chip->ch_out = replay >= 0 ? drum_output(chip, replay) : 0;
        } else {
            chip->ch_out = wave;
        }
        int store = drum_stored_at(c);
        if (store >= 0) drum_output(chip, store) = wave;
    }

    // Phase increment of the slot prepared in the previous step.
    chip->pg_inc =
        phase_step(chip->c_fnum & 0x1FF, chip->c_block & 7, chip->c_multi & 15, chip->c_vib, chip->lfo_vib_counter & 7);

    // Envelope output of the previous step's slot, then this slot's TL and key scaling.
    {
        uint32_t e = (uint32_t)chip->eg_ksltl + chip->eg_level[at.prev];
        if (chip->c_am) e += chip->lfo_am_out & 15;
        if (test & 1) e = 0;
        chip->eg_out = (uint8_t)(e > 127 ? 127 : e);
        chip->eg_ksltl = sp.ksltl;
    }

    // Level of the slot whose rate was prepared two steps ago.
    LevelStep ls = level_steps.at[k & 3][chip->eg_rate_hi << 2 | chip->eg_inc_hi << 1 | chip->eg_inc_lo];
    chip->eg_silent = level_update(chip, at.back, bit(chip->eg_kon, 1), bit(chip->eg_dokon, 1), bit(chip->eg_off, 1),
                                   chip->eg_maxrate, ls, chip->eg_sl);

    // Rate of this step's slot, for the level update two steps on.
    {
        uint32_t r = chip->eg_rate & 63;
        chip->eg_inc_hi = eg_stephi[r & 3][chip->eg_timer_low_lock & 3];
        chip->eg_inc_lo = (uint8_t)(r < 48 && !chip->eg_zerorate ? low_rate_step(r, chip->eg_timer_shift_lock) : 0);
        chip->eg_rate_hi = (uint8_t)(r / 4);
        chip->eg_maxrate = r / 4 == 15;

        bool bottom = chip->eg_level[c] >= 124;
        chip->eg_kon = (uint8_t)((chip->eg_kon << 1) | sp.key);
        chip->eg_off = (uint8_t)((chip->eg_off << 1) | bottom);
        chip->eg_dokon <<= 1;
        bool key_on = false;
        uint32_t rate = slot_rate(sp, at.carrier, chip->eg_state[c], bottom, &key_on);
        chip->eg_dokon |= key_on;
        chip->eg_zerorate = rate == 0;
        chip->eg_rate = rate_with_scaling(rate, sp.ksr_add);
        chip->eg_sl = chip->c_sl;
    }

    // Second half of the preparation, read by the following steps.
    chip->c_dc = (uint8_t)((chip->c_dc << 1) | sp.dc);
    chip->c_dm = (uint8_t)((chip->c_dm << 1) | sp.dm);
    chip->c_fb = sp.fb;
    chip->c_am = sp.am;
    chip->c_vib = sp.vib;
    chip->c_multi = sp.multi;
    chip->c_sl = sp.sl;
    chip->c_fnum = sp.fnum;
    chip->c_block = sp.block;
}

// The envelope timer over one whole sample from step 0 (no test bits): the serial adder
// adds the carry-in of step 0 to all 18 bits; steps 1-17 see the new bits 0-16 reach
// bit 16, the first of them setting the shift. The locks are taken at step 0, before
// any slot's rate is prepared.
void eg_timer_sample(OpllChip *chip, uint32_t k)
{
    uint32_t v = chip->eg_timer;
    uint32_t shift = chip->eg_timer_shift;
    if (!chip->eg_timer_shift_stop && bit(v, 17)) shift = 0;
    if (chip->eg_counter_state_prev & 1) {
        chip->eg_timer_low_lock = (uint8_t)(v & 3);
        chip->eg_timer_shift_lock = (uint8_t)(shift > 13 ? 0 : shift);
        shift = 0;
    }
    uint32_t w = v + ((k & 3) == 3 ? 1 : 0);
    chip->eg_timer_carry = (uint8_t)(w >> 18);
    w &= 0x3FFFF;
    uint32_t stop = 0;
    if (w & 0x1FFFF) {
        shift = (uint32_t)__builtin_ctz(w & 0x1FFFF) + 1;
        stop = 1;
    }
    chip->eg_timer = w;
    chip->eg_timer_shift = (uint8_t)shift;
    chip->eg_timer_shift_stop = (uint8_t)stop;
    chip->eg_counter_state = (uint8_t)(k + 1);
    chip->eg_counter_state_prev = (uint8_t)k;
}

// The LFO and the noise over one whole sample from step 0 (no test bits). The AM
// counter's serial pass over steps 0-8 adds 1, subtracts 1 or adds nothing, with the
// carry left in; steps 9-17 only rotate it back into place. The noise register shifts
// 18 times, nine new bits at a time.
void lfo_and_noise_sample(OpllChip *chip)
{
    uint32_t a = chip->lfo_am_counter;
    if ((a & 0x69) == 0x69) chip->lfo_am_dir = 1;
    else if (chip->lfo_am_dir && (a & 0x7F) == 0) chip->lfo_am_dir = 0;
    uint32_t add = chip->lfo_am_step ? 1u | ((chip->lfo_am_dir & 1) ? 0x1FEu : 0u) : 0u;
    chip->lfo_am_counter = (uint16_t)((a + add + (chip->lfo_am_car & 1)) & 0x1FF);
    chip->lfo_am_car = 0;
    chip->lfo_am_step = (chip->lfo_counter & 63) == 63;
    if ((chip->lfo_counter & 1023) == 1023) chip->lfo_vib_counter = (chip->lfo_vib_counter + 1) & 7;
    chip->lfo_counter++;

    uint32_t nz = chip->rm_noise & 0x7FFFFF;
    if (nz == 0) {
        // Only from power-on: an empty register is fed ones.
        for (int c = 0; c < 18; c++) {
            uint32_t feed = nz == 0 || ((nz ^ (nz >> 14)) & 1);
            nz = (nz >> 1) | (feed << 22);
        }
    } else {
        for (int half = 0; half < 2; half++) nz = (nz >> 9) | (((nz ^ (nz >> 14)) & 0x1FF) << 14);
    }
    chip->rm_noise = nz;
}

// What step c of a whole sample takes from the step rules and from the slots prepared
// in it (c), in the step before (c - 1) and three before (c - 3), in a stretch in which
// no register changes. The entries of steps 0-2 that come from the last sample are
// taken from the chip at each sample's start.
struct StepPlan {
    uint8_t back, prev, fbch, c9;
    uint8_t carrier;
    uint8_t key_on_bit;    // of the key-on history
    uint8_t mute, open;    // output sides
    uint8_t phase;         // PHASE_ kind
    int8_t store, replay;  // drum outputs
    uint8_t half;          // 12 when slot c - 3's half-sine bit is set
    uint8_t fb_shift;
    uint8_t am;  // 15 when slot c - 1 takes the AM level
    int32_t mod_mask, fb_mask;
    uint32_t inc;        // slot c - 1's phase increment
    uint16_t ksltl, sl;  // slot c - 1's TL and key scaling, and sustain level
    uint8_t keyed;       // slot c - 2's key, for its level update
    // Slot c's key and its rate by envelope state; 4 and 5 keyed again in release, above
    // and at the bottom. zero: bit n set when rate[n] comes from rate 0.
    uint8_t key, zero;
    uint8_t rate[6];
};

// By slot, what a whole sample's stages of it take from the step rules and the
// preparations: its rate stage at step s, its look-up at s + 1, its level update at
// s + 2 and its wave leaving at s + 3. Those of slots 15-17 that fall in the next sample
// are taken from the step plan there.
struct SlotPlan {
    // By state * 2 + (level at the bottom): the rate with its key scaling (bits 0-5),
    // 0x40 for one from rate 0, 0x80 for a key-on event.
    uint8_t rate[8];
    uint32_t inc;  // phase increment
    int32_t mod_mask, fb_mask;
    uint16_t ksltl;
    uint8_t am, sl, key;
    uint8_t fbch, key_on_bit, phase, fb_shift;
    uint8_t half, carrier, c9;
    int8_t replay, store;
};

// The preparations and plan of one stretch of whole samples, in which no register
// changes.
struct OpllSamples {
    bool valid;
    // What the preparations were made from: the chip, its instrument ROM and its registers.
    const OpllChip *chip;
    const void *rom;
    uint8_t regs[offsetof(OpllChip, unused_347) - offsetof(OpllChip, fnum)];
    uint8_t rm;    // rm_enable's two history bits the plan was made for
    uint32_t vib;  // vibrato position of the increments
    // The key and half-sine histories at a sample's end: slots 10-17, 17 in bit 0.
    uint8_t kon, dc, dm;
    SlotPrep prep[18];
    StepPlan plan[18];
    SlotPlan slots[18];
    int32_t mute[18], open[18];  // -1 where the output sides are closed or open at step c
    // The slot preparation's fields from c_tl on as the last slot, 17, leaves them.
    uint8_t prepared[offsetof(OpllChip, c_block) + 2 - offsetof(OpllChip, c_tl)];
    // Kept from the last whole sample of the current run: each slot's envelope output and
    // silence; the slots 0-15 that stayed as they were (stable), with the AM level their
    // outputs took, their rates, which were at the bottom, and which step with their rate
    // (stepping).
    uint8_t out_of[18], silent_of[18];
    uint32_t stable;
    uint8_t stable_lfo;
    uint8_t rate_of[16];
    uint32_t bottoms, stepping, fast;  // fast: a rate of 48 or more
};

// Whether the next 18 steps are a whole sample in which no register changes: step 0, a
// quiet bus, a settled channel write, no test bits and no drum slot in work.
bool whole_sample_ready(const OpllChip *chip)
{
    return chip->cycles == 0 && !(chip->write_a | chip->write_d | chip->write_a_en | chip->write_d_en) &&
           chip->testmode == 0 && chip->rm_select == RM_NONE && chip->eg_timer <= 0x3FFFF &&
           chip->lfo_am_counter <= 0x1FF && !channel_write_changes(chip);
}

// The preparations of the last stretch, kept for the next while the registers stay.
OpllSamples samples_kept;

bool samples_fit(const OpllSamples &run, const OpllChip *chip)
{
    return run.valid && run.chip == chip && run.rom == chip->patchrom &&
           memcmp(run.regs, &chip->fnum, sizeof run.regs) == 0;
}

void prepare_samples(OpllSamples &run, const OpllChip *chip)
{
    run.chip = chip;
    run.rom = chip->patchrom;
    memcpy(run.regs, &chip->fnum, sizeof run.regs);
    bool rm = chip->rhythm & 0x20;
    for (uint32_t c = 0; c < 18; c++)
        run.prep[c] = prepare_slot(chip, c, rm && c >= 11 && c <= 16 ? c - 11 : (uint32_t)RM_NONE);
    run.kon = run.dc = run.dm = 0;
    for (uint32_t c = 10; c < 18; c++) {
        run.kon = (uint8_t)(run.kon << 1 | run.prep[c].key);
        run.dc = (uint8_t)(run.dc << 1 | run.prep[c].dc);
        run.dm = (uint8_t)(run.dm << 1 | run.prep[c].dm);
    }
    // The preparation fields as whole samples leave them: slot 17's, with the half-sine
    // histories of slots 10-17.
    {
        OpllChip c;
        const SlotPrep &last = run.prep[17];
        c.c_tl = last.tl;
        c.c_et = last.et;
        c.c_ksr = last.ksr;
        c.c_ksl = last.ksl;
        c.c_ar = last.ar;
        c.c_dr = last.dr;
        c.c_rr = last.rr;
        c.c_ksr_freq = last.ksr_freq;
        c.c_ksl_freq = last.ksl_freq;
        c.c_ksl_block = last.ksl_block;
        c.c_dc = run.dc;
        c.c_dm = run.dm;
        c.c_fb = last.fb;
        c.c_am = last.am;
        c.c_vib = last.vib;
        c.c_multi = last.multi;
        c.c_sl = last.sl;
        c.c_fnum = last.fnum;
        c.c_block = last.block;
        memcpy(run.prepared, &c.c_tl, sizeof run.prepared);
    }
    run.rm = 0xFF;
    run.vib = 0xFF;
    run.valid = true;
}

void plan_modulation(StepPlan &pl, uint32_t c, uint32_t fb, bool rm_now, bool rm_prev)
{
    pl.mod_mask = takes_modulation(c, rm_now, rm_prev) ? -1 : 0;
    pl.fb_mask = takes_feedback(c, fb, rm_now, rm_prev) ? -1 : 0;
    pl.fb_shift = (uint8_t)(7 - fb);
}

// The plan of every step for rhythm history rm (bit 1 this sample, bit 0 the last one).
void plan_steps(OpllSamples &run, uint32_t rm)
{
    bool rm_now = rm & 2, rm_prev = rm & 1;
    for (uint32_t c = 0; c < 18; c++) {
        const OpllStep &at = steps.at[c];
        const SlotPrep &sp = run.prep[c];
        StepPlan &pl = run.plan[c];
        pl.back = at.back;
        pl.prev = at.prev;
        pl.fbch = at.fb_channel;
        pl.c9 = at.channel_of_9;
        pl.carrier = at.carrier;
        pl.key_on_bit = (uint8_t)key_on_bit(c, rm_prev);
        pl.mute = music_muted(c, rm_prev);
        pl.open = rhythm_open(c, rm_prev);
        pl.phase = (uint8_t)phase_kind(c, rm_now);
        pl.store = (int8_t)drum_stored_at(c);
        pl.replay = (int8_t)(rm_prev && at.carrier ? drum_replayed_at(c) : -1);
        if (c >= 1) {
            const SlotPrep &before = run.prep[c - 1];
            plan_modulation(pl, c, before.fb, rm_now, rm_prev);
            pl.am = before.am ? 15 : 0;
            pl.ksltl = before.ksltl;
            pl.sl = before.sl;
        }
        if (c >= 2) pl.keyed = run.prep[c - 2].key;
        if (c >= 3) {
            const SlotPrep &third = run.prep[c - 3];
            pl.half = (at.carrier ? third.dm : third.dc) ? 12 : 0;
        }
        pl.key = sp.key;
        pl.zero = 0;
        for (uint32_t n = 0; n < 6; n++) {
            bool key_on = false;
            uint32_t rate = slot_rate(sp, at.carrier, n < 4 ? n : (uint32_t)EG_RELEASE, n == 5, &key_on);
            pl.rate[n] = rate_with_scaling(rate, sp.ksr_add);
            pl.zero |= (uint8_t)((rate == 0) << n);
        }
    }
    run.rm = (uint8_t)rm;
    run.stable = 0;
    for (uint32_t c = 0; c < 18; c++) {
        run.mute[c] = run.plan[c].mute ? -1 : 0;
        run.open[c] = run.plan[c].open ? -1 : 0;
    }
    for (uint32_t c = 0; c < 18; c++) {
        const StepPlan &p0 = run.plan[c], &p1 = run.plan[(c + 1) % 18], &p3 = run.plan[(c + 3) % 18];
        SlotPlan &sp = run.slots[c];
        for (uint32_t state = 0; state < 4; state++) {
            for (uint32_t bottom = 0; bottom < 2; bottom++) {
                uint32_t n = state == EG_RELEASE && p0.key ? 4 + bottom : state;
                sp.rate[state * 2 + bottom] = (uint8_t)(p0.rate[n] | ((p0.zero >> n) & 1) << 6 | (n == 5 ? 0x80 : 0));
            }
        }
        sp.inc = p1.inc;
        sp.mod_mask = p1.mod_mask;
        sp.fb_mask = p1.fb_mask;
        sp.ksltl = p1.ksltl;
        sp.am = p1.am;
        sp.sl = (uint8_t)p1.sl;
        sp.key = p0.key;
        sp.fbch = p0.fbch;
        sp.key_on_bit = p1.key_on_bit;
        sp.phase = p1.phase;
        sp.fb_shift = p1.fb_shift;
        sp.half = p3.half;
        sp.carrier = p3.carrier;
        sp.c9 = p3.c9;
        sp.replay = p3.replay;
        sp.store = p3.store;
    }
}

// The envelope output: attenuation 0-127.
inline uint32_t envelope_output(uint32_t e) { return e > 127 ? 127 : e; }

// The level update of slot s without a test bit, as level_update, passing over a slot
// that stays as it is (slot_stays): without a key-on or a step, a keyed slot in sustain,
// release or above its sustain level in decay, and a released one at the bottom or above
// it. Returns whether the level was silent before it.
[[gnu::always_inline]] inline bool slot_stays(const OpllChip *chip, uint32_t s, uint32_t keyed, uint32_t event,
                                              uint32_t bottom, LevelStep ls, uint32_t sl)
{
    uint32_t level = chip->eg_level[s], state = chip->eg_state[s];
    return !event &&
           (keyed ? !bottom && ls.step == 0 &&
                        (state == EG_SUSTAIN || state == EG_RELEASE || (state == EG_DECAY && (level >> 3) != sl))
                  : state == EG_RELEASE && (bottom ? level == 127 : ls.step == 0));
}

[[gnu::always_inline]] inline bool slot_level(OpllChip *chip, uint32_t s, uint32_t keyed, uint32_t event,
                                              uint32_t bottom, bool maxrate, LevelStep ls, uint32_t sl)
{
    if (slot_stays(chip, s, keyed, event, bottom, ls, sl)) return chip->eg_level[s] == 127;
    return level_update(chip, s, keyed, event, bottom, maxrate, ls, sl);
}

// The operator's conversion of an attenuation (envelope output and log-sine) to a power
// of two: mantissa and shift.
[[gnu::always_inline]] inline void attenuation(uint32_t eg_out, uint32_t logsin, uint32_t *exp_m, uint32_t *exp_s)
{
    uint32_t l = eg_out * 16 + logsin;
    if (l > 4095) {
        *exp_s = 15;
        *exp_m = 1024;
    } else {
        *exp_s = l >> 8;
        *exp_m = opll_exp_rom[l & 0xFF];
    }
}

// The wave leaving the operator: 0 from a silent slot; a negative one is the ones'
// complement, made near silent in the negative half of a half-sine wave.
[[gnu::always_inline]] inline int32_t operator_wave(bool silent, uint32_t neg, uint32_t exp_m, uint32_t exp_s,
                                                    uint32_t half)
{
    if (silent) return 0;
    uint32_t es = exp_s & 15;
    if (neg) return (int16_t)(uint16_t) ~(exp_m >> (es | half));
    return (int32_t)(exp_m >> es);
}

// Slot s's phase read out at step c by the step's rules pc for the operator's log-sine
// look-up, with the modulation mod and the feedback sum fbsum: the log-sine, the sign,
// what the phase is written back from (0 when it restarts) and the phase output.
struct LookUp {
    uint32_t logsin, neg, next, pg_out;
};

template <typename Rules>
[[gnu::always_inline]] inline LookUp look_up(OpllChip *__restrict chip, const Rules &pc, uint32_t s, uint32_t c,
                                             uint32_t reset, int32_t mod, int32_t fbsum, uint32_t noise)
{
    uint32_t phase = chip->pg_phase[s];
    uint32_t pg_out = pc.phase ? drum_phase(chip, pc.phase, phase >> 9, noise >> c) : phase >> 9;
    int32_t d = ((mod * 2) & pc.mod_mask) | ((fbsum >> pc.fb_shift) & pc.fb_mask);
    uint32_t index = (uint32_t)(d + (int32_t)pg_out);
    uint32_t mirror = 0u - ((index >> 8) & 1);
    return {opn2_logsin_rom[(index ^ mirror) & 0xFF], bit(index, 9), reset ? 0 : phase, pg_out};
}

// One whole sample from step 0 by the plan; rm_enable has been shifted for it. It runs
// slot by slot: slot s's rate is prepared at step s; at s + 1 its envelope is put out,
// its step latched and its phase read out for the log-sine look-up; at s + 2 its level
// is updated, its phase written back and its attenuation converted; at s + 3 its wave
// leaves the operator. Each of these reads only the slot's own values and the latches
// between the steps, but for the operator's modulation, from the slot three before, and
// its feedback sum, from a pair none of the three slots before touches. Slots 15-17 of
// the last sample finish first, in steps 0-2.
[[gnu::noinline]] void whole_sample(OpllChip *__restrict chip, OpllSamples &run, int32_t (*__restrict out)[2])
{
    chip->lfo_am_out = (chip->lfo_am_counter >> 3) & 15;
    const uint32_t lfo_am_out = chip->lfo_am_out;
    const uint32_t k = chip->eg_counter_state;
    const uint32_t noise = chip->rm_noise & 0x7FFFFF;  // bit c reaches bit 0 at step c
    const LevelStep *level_step = level_steps.at[k & 3];
    const bool rm_now = run.rm & 2, rm_prev = run.rm & 1;

    // What steps 0-2 take from the slots prepared in the last sample.
    StepPlan *plan = run.plan;
    plan_modulation(plan[0], 0, chip->c_fb & 7, rm_now, rm_prev);
    plan[0].am = chip->c_am ? 15 : 0;
    plan[0].ksltl = chip->eg_ksltl;
    plan[0].sl = chip->c_sl;
    plan[0].inc =
        phase_step(chip->c_fnum & 0x1FF, chip->c_block & 7, chip->c_multi & 15, chip->c_vib, chip->lfo_vib_counter & 7);
    plan[0].keyed = bit(chip->eg_kon, 1);
    plan[1].keyed = bit(chip->eg_kon, 0);
    for (uint32_t c = 0; c < 3; c++)
        plan[c].half = ((plan[c].carrier ? chip->c_dm : chip->c_dc) >> (2 - c)) & 1 ? 12 : 0;

    eg_timer_sample(chip, k);
    // The level update's step index of a rate latched at the step before.
    const uint8_t *step_index = step_indexes.at[chip->eg_timer_shift_lock & 15][chip->eg_timer_low_lock & 3];
    int16_t ch_at[18];  // ch_out as each step leaves it
    // The envelope, slot by slot. Steps 0 and 1 update slots 16 and 17 of the last sample
    // from the rate stage's latches, and step 0 puts out slot 17.
    uint8_t *out_of = run.out_of, *silent_of = run.silent_of;
    uint32_t resets = 0;  // bit s: slot s's phase restarts as it is read out
    if (lfo_am_out != run.stable_lfo) {
        run.stable = 0;
        run.stable_lfo = (uint8_t)lfo_am_out;
    }
    const uint32_t dokon_0 = chip->eg_dokon;
    // What the operator takes of slots 15 and 16 from the last sample.
    const bool silent_15 = chip->eg_silent;
    const uint32_t eg_out_16 = chip->eg_out;
    {
        const uint32_t dokon = dokon_0;
        uint32_t dokon_end = 0, off = chip->eg_off;
        const uint32_t index_16 = (uint32_t)chip->eg_rate_hi << 2 | chip->eg_inc_hi << 1 | chip->eg_inc_lo;
        silent_of[16] = slot_level(chip, 16, plan[0].keyed, bit(dokon, 1), bit(off, 1), chip->eg_maxrate,
                                   level_step[index_16], chip->eg_sl);
        out_of[17] = (uint8_t)envelope_output(plan[0].ksltl + chip->eg_level[17] + (lfo_am_out & plan[0].am));
        const uint32_t index_17 = step_index[(chip->eg_rate & 63) | (chip->eg_zerorate ? 0x40 : 0)];
        silent_of[17] = slot_level(chip, 17, plan[1].keyed, bit(dokon, 0), bit(off, 0), (index_17 >> 2) == 15,
                                   level_step[index_17], plan[0].sl);
        // A slot that stayed as it was in the last whole sample stays so again, its output
        // and silence as they were, unless its rate steps now; the others are worked
        // through. Their key-on events and bottom flags then fill the shift registers.
        uint32_t stable = run.stable;
        const uint64_t *stepping =
            stepping_rates.at[k & 3][chip->eg_timer_shift_lock & 15][chip->eg_timer_low_lock & 3];
        // Below rate 48 a level steps only while the envelope counter's low bits are 3.
        const uint32_t may_step = (k & 3) == 3 ? run.stepping : run.stepping & run.fast;
        for (uint32_t m = stable & may_step; m; m &= m - 1) {
            const uint32_t s = (uint32_t)__builtin_ctz(m);
            const uint32_t rate = run.rate_of[s] & 0x7F;
            if ((stepping[rate >> 6] >> (rate & 63)) & 1) stable &= ~(1u << s);
        }
        uint32_t events = 0, bottoms = run.bottoms & stable;
        for (uint32_t todo = ~stable & 0x3FFFFu; todo; todo &= todo - 1) {
            const uint32_t s = (uint32_t)__builtin_ctz(todo);
            const SlotPlan &sp = run.slots[s];
            const uint32_t level = chip->eg_level[s];
            const uint32_t bottom = level >= 124;
            const uint32_t rate = sp.rate[chip->eg_state[s] * 2 + bottom];
            const uint32_t event = rate >> 7;
            events |= event << s;
            bottoms |= bottom << s;
            if (s == 17) {
                chip->eg_rate = (uint8_t)(rate & 63);
                chip->eg_zerorate = (uint8_t)((rate >> 6) & 1);
                break;
            }
            const uint32_t index = step_index[rate & 0x7F];
            out_of[s] = (uint8_t)envelope_output(sp.ksltl + level + (lfo_am_out & sp.am));
            if (s == 16) {
                chip->eg_out = out_of[16];
                chip->eg_rate_hi = (uint8_t)(index >> 2);
                chip->eg_inc_hi = (uint8_t)((index >> 1) & 1);
                chip->eg_inc_lo = (uint8_t)(index & 1);
                chip->eg_maxrate = (index >> 2) == 15;
                chip->eg_sl = sp.sl;
                continue;
            }
            const LevelStep ls = level_step[index];
            if (slot_stays(chip, s, sp.key, event, bottom, ls, sp.sl)) {
                silent_of[s] = level == 127;
                // Its rate matters only while it is not a released slot at the bottom.
                stable |= 1u << s;
                run.rate_of[s] = (uint8_t)rate;
                run.stepping = (run.stepping & ~(1u << s)) | (uint32_t)(sp.key || !bottom) << s;
                run.fast = (run.fast & ~(1u << s)) | (uint32_t)((rate & 63) >= 48) << s;
            } else {
                silent_of[s] = level_update(chip, s, sp.key, event, bottom, (index >> 2) == 15, ls, sp.sl);
            }
        }
        run.stable = stable;
        run.bottoms = bottoms;
        // Each step shifts its slot's flags in: slot 17's end in bit 0.
        for (uint32_t k = events; k; k &= k - 1) dokon_end |= 1u << (17 - __builtin_ctz(k));
        for (uint32_t s = 10; s < 18; s++) off = off << 1 | bit(bottoms, (int)s);
        // The phase restarts with the key-on event the step's read-out looks at: its own
        // slot's (bit 0), or that of the slot 16 steps before (bit 15), from the last
        // sample up to slot 14.
        if (events | (dokon & 0x7FFF)) {
            for (uint32_t s = 0; s < 17; s++) {
                const uint32_t event = run.slots[s].key_on_bit == 0 ? bit(events, (int)s)
                                       : s >= 15                    ? bit(events, (int)s - 15)
                                                                    : bit(dokon, 14 - (int)s);
                resets |= event << s;
            }
        }
        chip->eg_dokon = dokon << 18 | dokon_end;
        chip->eg_off = (uint8_t)off;
        chip->eg_silent = silent_of[15];
    }

    // The operator, slot by slot. Steps 0-2 finish slots 15-17 of the last sample: the
    // wave of 15; the attenuation and wave of 16; the phase, look-up, attenuation and wave
    // of 17. mods[s] is the modulation slot s takes, the wave of slot s - 3 in 9 bits. A
    // wave leaves into its channel's output, or from a modulator into the feedback pair
    // (the channel output of that step is then 0 but for the drums replayed in rhythm
    // mode); the drum outputs are stored from the waves of steps 15-17, 0 and 1.
    int32_t mods[21];
    const auto into_pair = [chip](uint32_t c9, int32_t o) {
        chip->op_fb2[c9] = chip->op_fb1[c9];
        chip->op_fb1[c9] = (int16_t)o;
    };
    const int16_t drums_last[3] = {chip->ch_out_hh, chip->ch_out_tm, chip->ch_out_bd};
    {
        uint32_t exp_m, exp_s;
        int32_t o = operator_wave(silent_15, bit(chip->op_neg, 1), chip->op_exp_m, chip->op_exp_s, plan[0].half);
        mods[0] = o & 0x1FF;
        chip->ch_out_sd = ch_at[0] = (int16_t)(o >> 3);
        attenuation(eg_out_16, chip->op_logsin, &exp_m, &exp_s);
        const LookUp slot_17 =
            look_up(chip, plan[0], 17, 0, (dokon_0 >> plan[0].key_on_bit) & 1, chip->op_mod, chip->op_fbsum, noise);
        chip->pg_phase[16] = (chip->pg_phase_next + chip->pg_inc) & 0x7FFFF;

        o = operator_wave(silent_of[16], bit(chip->op_neg, 0), exp_m, exp_s, plan[1].half);
        mods[1] = o & 0x1FF;
        chip->ch_out_tc = ch_at[1] = (int16_t)(o >> 3);
        attenuation(out_of[17], slot_17.logsin, &exp_m, &exp_s);
        chip->pg_phase[17] = (slot_17.next + plan[0].inc) & 0x7FFFF;

        o = operator_wave(silent_of[17], slot_17.neg, exp_m, exp_s, plan[2].half);
        mods[2] = o & 0x1FF;
        into_pair(plan[2].c9, o);
        ch_at[2] = 0;
    }
    // The signs of the look-ups shift in as the slots are looked up.
    uint32_t op_neg = 0;
    int16_t waves[15];
    // Unrolled, each slot's step rules are known where they are used.
#pragma GCC unroll 15
    for (uint32_t s = 0; s < 15; s++) {
        // Step s: the feedback sum; s + 1: the phase read out and looked up; s + 2: the
        // phase written back, the attenuation converted; s + 3: the wave.
        const SlotPlan &sp = run.slots[s];
        const OpllStep &at = steps.at[s], &leaves = steps.at[s + 3];
        // Outside the rhythm mode's steps 13 and 14 the rules of the look-up are fixed: the
        // second slot group of each three is modulated, the first takes its feedback.
        const uint32_t c = s + 1;
        int32_t d;
        if (c == 13 || c == 14) {
            const int32_t fbsum = (chip->op_fb1[at.fb_channel] + chip->op_fb2[at.fb_channel]) >> 1;
            d = ((mods[s] * 2) & sp.mod_mask) | ((fbsum >> sp.fb_shift) & sp.fb_mask);
        } else if (steps.at[c].second_group) {
            d = mods[s] * 2;
        } else {
            const int32_t fbsum = (chip->op_fb1[at.fb_channel] + chip->op_fb2[at.fb_channel]) >> 1;
            d = (fbsum >> sp.fb_shift) & sp.fb_mask;
        }
        const uint32_t phase = chip->pg_phase[s];
        const uint32_t pg_out = c == 13 ? drum_phase(chip, sp.phase, phase >> 9, noise >> c) : phase >> 9;
        const uint32_t index = (uint32_t)(d + (int32_t)pg_out);
        const uint32_t mirror = 0u - ((index >> 8) & 1);
        const LookUp lu = {opn2_logsin_rom[(index ^ mirror) & 0xFF], bit(index, 9), (resets >> s) & 1 ? 0 : phase,
                           pg_out};
        op_neg = op_neg << 1 | lu.neg;
        chip->pg_phase[s] = (lu.next + sp.inc) & 0x7FFFF;
        uint32_t exp_m, exp_s;
        attenuation(out_of[s], lu.logsin, &exp_m, &exp_s);
        int32_t o = operator_wave(silent_of[s], lu.neg, exp_m, exp_s, sp.half);
        mods[s + 3] = o & 0x1FF;
        waves[s] = (int16_t)(o >> 3);
        if (leaves.carrier) {
            into_pair(leaves.channel_of_9, o);
            ch_at[s + 3] = 0;
        } else {
            ch_at[s + 3] = waves[s];
        }
    }
    // Slots 15 and 16 go on in the next sample: 15 from its attenuation, 16 from its
    // log-sine.
    {
        const SlotPlan &sp = run.slots[15];
        const int32_t fbsum = (chip->op_fb1[sp.fbch] + chip->op_fb2[sp.fbch]) >> 1;
        const LookUp lu = look_up(chip, sp, 15, 16, (resets >> 15) & 1, mods[15], fbsum, noise);
        op_neg = op_neg << 1 | lu.neg;
        chip->pg_phase[15] = (lu.next + sp.inc) & 0x7FFFF;
        uint32_t exp_m, exp_s;
        attenuation(out_of[15], lu.logsin, &exp_m, &exp_s);
        chip->op_exp_m = (uint16_t)exp_m;
        chip->op_exp_s = (uint16_t)exp_s;
    }
    {
        const SlotPlan &sp = run.slots[16];
        const int32_t fbsum = (chip->op_fb1[sp.fbch] + chip->op_fb2[sp.fbch]) >> 1;
        const LookUp lu = look_up(chip, sp, 16, 17, (resets >> 16) & 1, mods[16], fbsum, noise);
        op_neg = op_neg << 1 | lu.neg;
        chip->pg_out = (uint16_t)lu.pg_out;
        chip->pg_phase_next = lu.next;
        chip->pg_inc = sp.inc;
        chip->op_logsin = (uint16_t)lu.logsin;
    }
    chip->op_neg = (uint8_t)op_neg;
    chip->ch_out_hh = waves[12];
    chip->ch_out_tm = waves[13];
    chip->ch_out_bd = waves[14];
    if (rm_prev) {
        ch_at[2] = drums_last[0];
        ch_at[3] = drums_last[1];
        ch_at[4] = drums_last[2];
        ch_at[8] = chip->ch_out_sd;
        ch_at[9] = chip->ch_out_tc;
    }
    // The feedback sum of step 17.
    {
        const uint32_t fbch = run.slots[17].fbch;
        chip->op_fbsum = (int16_t)((chip->op_fb1[fbch] + chip->op_fb2[fbch]) >> 1);
    }
    chip->op_mod = (int16_t)mods[17];

    // The output multiplexer: each step puts out what the step before made of the channel
    // output as the step before that left it.
    {
        int32_t ch[18], side_m[18], side_r[18];
        ch[0] = chip->ch_out;
        for (uint32_t c = 1; c < 18; c++) ch[c] = ch_at[c - 1];
        for (uint32_t c = 0; c < 18; c++) {
            int32_t sign = (ch[c] >> 8) | 1;
            int32_t level = ch[c] + (ch[c] >= 0);
            side_m[c] = (sign & run.mute[c]) | (level & ~run.mute[c]);
            side_r[c] = (level & run.open[c]) | (sign & ~run.open[c]);
        }
        out[0][0] = chip->output_m;
        out[0][1] = chip->output_r;
        for (uint32_t c = 1; c < 18; c++) {
            out[c][0] = side_m[c - 1];
            out[c][1] = side_r[c - 1];
        }
        chip->output_m = (int16_t)side_m[17];
        chip->output_r = (int16_t)side_r[17];
        chip->ch_out = ch_at[17];
    }
    chip->eg_ksltl = run.prep[17].ksltl;
    chip->eg_kon = run.kon;

    // The slot prepared last is 17; the half-sine histories hold slots 10-17.
    memcpy(&chip->c_tl, run.prepared, sizeof run.prepared);
    lfo_and_noise_sample(chip);
}

// One whole sample of a silent chip from step 0.
void silent_sample(OpllChip *__restrict chip, const uint32_t *__restrict inc)
{
    // Each slot's phase is written back two steps after its own: slot 16's at step 0
    // from the value read out at the last step.
    for (uint32_t s = 0; s < 18; s++) chip->pg_phase[s] = (chip->pg_phase[s] + inc[s]) & 0x7FFFF;
    chip->pg_phase[16] = (chip->pg_phase_next + chip->pg_inc) & 0x7FFFF;
    chip->pg_phase_next = chip->pg_phase[16];
    chip->pg_inc = inc[16];

    chip->lfo_am_out = (chip->lfo_am_counter >> 3) & 15;
    eg_timer_sample(chip, chip->eg_counter_state);
    lfo_and_noise_sample(chip);
}

}  // namespace

void opll_reset(OpllChip *chip, uint32_t kind)
{
    memset(chip, 0, sizeof *chip);
    chip->chip_type = kind;
    chip->patchrom = opll_patch_rom;
    for (int s = 0; s < 18; s++) {
        chip->eg_state[s] = EG_RELEASE;
        chip->eg_level[s] = 127;
    }
    chip->eg_out = 127;
    chip->rm_select = RM_NONE;
}

void opll_write(OpllChip *chip, uint32_t port, uint8_t data)
{
    chip->write_data = data;
    if (port & 1) chip->write_d |= 1;
    else chip->write_a |= 1;
}

void opll_clock(OpllChip *chip, int32_t out[2])
{
    uint32_t c = chip->cycles < 18 ? chip->cycles : 0;
    const OpllStep &at = steps.at[c];

    out[0] = chip->output_m;
    out[1] = chip->output_r;

    if (c == 0) {
        chip->lfo_am_out = (chip->lfo_am_counter >> 3) & 15;
        chip->rm_enable = (uint8_t)((chip->rm_enable >> 1) | (bit(chip->rhythm, 5) << 7));
    }
    bool rm_now = chip->rm_enable & 0x80;
    bool rm_prev = chip->rm_enable & 0x40;

    if ((chip->write_mode_address & 0x10) && chip->write_d_en)
        write_mode_register(chip, chip->write_mode_address & 0x0F, chip->write_data);

    if (c == 11 && rm_now) chip->rm_select = RM_BD1;
    else if (chip->rm_select < RM_NONE) chip->rm_select++;
    else chip->rm_select = RM_NONE;

    // Patch of this step's slot: a drum, a ROM instrument or the user instrument.
    SlotPrep sp = prepare_slot(chip, c, chip->rm_select);
    chip->c_tl = sp.tl;
    chip->c_et = sp.et;
    chip->c_ksr = sp.ksr;
    chip->c_ksl = sp.ksl;
    chip->c_ar = sp.ar;
    chip->c_dr = sp.dr;
    chip->c_rr = sp.rr;
    chip->c_ksr_freq = sp.ksr_freq;
    chip->c_ksl_freq = sp.ksl_freq;
    chip->c_ksl_block = sp.ksl_block;

    // The envelope timer, which no other stage reads, then the pipeline, then the LFO
    // and the noise, which it reads only before.
    uint32_t k = chip->eg_counter_state;
    uint32_t noise = chip->rm_noise;
    eg_timer_step(chip, c, k);
    pipeline_step(chip, sp, c, rm_now, rm_prev, noise, k);
    lfo_and_noise_step(chip, c);

    // Register interface: the address latch, then channel registers land on the step
    // of their channel number, so numbers 9-15 alias channels 0-6.
    if (chip->write_a_en) {
        if (chip->write_data >= 0x40) {
            chip->write_fm_address = 0;
            chip->write_fm_data = 0;
            chip->write_mode_address = 0;
        } else {
            chip->write_fm_address = 1;
            chip->address = chip->write_data;
            if (!chip->write_d_en) {
                chip->write_fm_data = 0;
                chip->write_mode_address = chip->write_data < 16 ? (uint8_t)(chip->write_data | 0x10) : 0;
            }
        }
    }
    if (chip->write_d_en && chip->write_fm_address) {
        chip->data = chip->write_data;
        chip->write_fm_data = 1;
    }
    if (chip->write_fm_data && c == (chip->address & 15u)) write_channel_register(chip, at.channel_of_9);

    chip->write_a_en = (chip->write_a & 3) == 1;
    chip->write_d_en = (chip->write_d & 3) == 1;
    chip->write_a = (uint8_t)((chip->write_a << 1) & 3);
    chip->write_d = (uint8_t)((chip->write_d << 1) & 3);
    chip->cycles = at.next;
}

void opll_run(OpllChip *chip, int32_t (*out)[2], uint32_t count)
{
    OpllSamples &run = samples_kept;
    bool checked = false;  // the preparations fit the registers
    bool ready = false;    // a whole sample just ran: the next may follow at once
    run.stable = 0;
    uint32_t i = 0;
    while (i < count) {
        if (count - i >= 18 && (ready || whole_sample_ready(chip))) {
            if (!checked && !samples_fit(run, chip)) prepare_samples(run, chip);
            checked = true;
            // Step 0's rhythm history: bit 7 this sample's mode, bit 6 the last one's.
            chip->rm_enable = (uint8_t)((chip->rm_enable >> 1) | (bit(chip->rhythm, 5) << 7));
            uint32_t rm = chip->rm_enable >> 6;
            if (run.rm != rm) {
                plan_steps(run, rm);
                run.vib = 0xFF;
            }
            uint32_t vib = chip->lfo_vib_counter & 7;
            if (run.vib != vib) {
                for (uint32_t c = 1; c < 18; c++) {
                    const SlotPrep &sp = run.prep[c - 1];
                    run.plan[c].inc = phase_step(sp.fnum, sp.block, sp.multi, sp.vib, vib);
                    run.slots[c - 1].inc = run.plan[c].inc;
                }
                run.vib = vib;
            }
            whole_sample(chip, run, out + i);
            i += 18;
            ready = true;
            continue;
        }
        // Steps around a register write, and all with test bits, one at a time; the
        // registers may change in them.
        opll_clock(chip, out[i++]);
        checked = false;
        ready = false;
        run.stable = 0;
    }
}

uint32_t opll_run_silent(OpllChip *chip, uint32_t samples)
{
    if (samples < 2 || !chip_silent(chip)) return 0;
    uint32_t inc[8][18];
    uint32_t have = 0;  // vibrato positions worked out, by bit
    for (uint32_t n = 1; n < samples; n++) {
        uint32_t vib = chip->lfo_vib_counter & 7;
        if (!(have & (1u << vib))) {
            for (uint32_t s = 0; s < 18; s++) inc[vib][s] = phase_increment(chip, s, vib);
            have |= 1u << vib;
        }
        silent_sample(chip, inc[vib]);
    }
    // The last sample in full steps leaves the pipeline's values of the slots in work as
    // the chip has them.
    int32_t out[2];
    for (uint32_t c = 0; c < 18; c++) opll_clock(chip, out);
    return samples;
}

void opll_fix_after_load(OpllChip *chip)
{
    chip->chip_type = OPLL_TYPE_YM2413;
    chip->patchrom = opll_patch_rom;
    chip->cycles %= 18;
    chip->eg_timer &= 0x3FFFF;
    chip->eg_timer_low_lock &= 3;
    chip->eg_timer_carry &= 1;
    for (int s = 0; s < 18; s++) {
        chip->eg_state[s] &= 3;
        chip->eg_level[s] &= 127;
        chip->pg_phase[s] &= 0x7FFFF;
    }
    chip->pg_phase_next &= 0x7FFFF;
    chip->pg_out &= 0x3FF;
    chip->eg_rate &= 63;
    chip->eg_rate_hi &= 15;
    chip->eg_inc_hi &= 1;
    chip->eg_inc_lo &= 1;
    chip->eg_out &= 127;
    chip->op_exp_s &= 15;
    chip->op_exp_m &= 0x7FF;
    chip->op_logsin &= 0xFFF;
    chip->lfo_vib_counter &= 7;
    chip->lfo_am_counter &= 0x1FF;
    chip->lfo_am_out &= 15;
    for (int i = 0; i < 9; i++) {
        chip->fnum[i] &= 0x1FF;
        chip->block[i] &= 7;
        chip->kon[i] &= 1;
        chip->son[i] &= 1;
        chip->vol[i] &= 15;
        chip->inst[i] &= 15;
        // A wave leaves the operator as 12 bits with its sign.
        chip->op_fb1[i] = clamp16(chip->op_fb1[i], 2048);
        chip->op_fb2[i] = clamp16(chip->op_fb2[i], 2048);
    }
    chip->rhythm &= 0x3F;
    chip->testmode &= 15;
    // The user patch as the registers write it.
    static const uint8_t patch_mask[24] = {0x3F, 1,  1, 7, 1,  1,  1,  1,  1,  1,  1,  1,
                                           15,   15, 3, 3, 15, 15, 15, 15, 15, 15, 15, 15};
    for (int i = 0; i < 24; i++) chip->patch[i] &= patch_mask[i];
    chip->c_tl &= 0x3F;
    chip->c_fb &= 7;
    chip->c_multi &= 15;
    chip->c_ksl &= 3;
    chip->c_ksl_freq &= 15;
    chip->c_ksl_block &= 7;
    chip->c_ksr_freq &= 15;
    chip->c_ar &= 15;
    chip->c_dr &= 15;
    chip->c_rr &= 15;
    chip->c_sl &= 15;
    chip->c_fnum &= 0x1FF;
    chip->c_block &= 7;
    if (chip->rm_select > 6) chip->rm_select = 6;
    chip->rm_noise &= 0x7FFFFF;
    chip->op_fbsum = clamp16(chip->op_fbsum, 2048);
    chip->op_mod &= 0x1FF;
    // Channel levels are 9 bits with their sign; the outputs one more.
    chip->ch_out = clamp16(chip->ch_out, 256);
    chip->ch_out_hh = clamp16(chip->ch_out_hh, 256);
    chip->ch_out_tm = clamp16(chip->ch_out_tm, 256);
    chip->ch_out_bd = clamp16(chip->ch_out_bd, 256);
    chip->ch_out_sd = clamp16(chip->ch_out_sd, 256);
    chip->ch_out_tc = clamp16(chip->ch_out_tc, 256);
    chip->output_m = clamp16(chip->output_m, 257);
    chip->output_r = clamp16(chip->output_r, 257);
}

void opll_state_fields(StateIO &io, OpllChip &c)
{
    state_le32(io, c.chip_type);
    state_le32(io, c.cycles);
    state_le32(io, c.slot);
    // Four unused bytes, then the link to the instrument ROM: a host address, stored as
    // zeros so that equal chips save equal blocks.
    state_zeros(io, 4 + 8);
    for (uint8_t *v :
         {&c.write_data, &c.write_a, &c.write_d, &c.write_a_en, &c.write_d_en, &c.write_fm_address, &c.write_fm_data,
          &c.write_mode_address, &c.address, &c.data, &c.eg_counter_state, &c.eg_counter_state_prev})
        state_u8(io, *v);
    state_le32(io, c.eg_timer);
    for (uint8_t *v :
         {&c.eg_timer_low_lock, &c.eg_timer_carry, &c.eg_timer_shift, &c.eg_timer_shift_lock, &c.eg_timer_shift_stop})
        state_u8(io, *v);
    state_bytes(io, c.eg_state, sizeof c.eg_state);
    state_bytes(io, c.eg_level, sizeof c.eg_level);
    state_u8(io, c.eg_kon);
    state_zeros(io, sizeof c.unused_82);
    state_le32(io, c.eg_dokon);
    for (uint8_t *v : {&c.eg_off, &c.eg_rate, &c.eg_maxrate, &c.eg_zerorate, &c.eg_inc_lo, &c.eg_inc_hi, &c.eg_rate_hi})
        state_u8(io, *v);
    state_zeros(io, sizeof c.unused_95);
    state_le16(io, c.eg_sl);
    state_le16(io, c.eg_ksltl);
    state_u8(io, c.eg_out);
    state_u8(io, c.eg_silent);
    state_zeros(io, sizeof c.unused_102);
    state_le16(io, c.pg_out);
    state_le32(io, c.pg_inc);
    for (uint32_t &phase : c.pg_phase) state_le32(io, phase);
    state_le32(io, c.pg_phase_next);
    for (int16_t &v : c.op_fb1) state_le16(io, v);
    for (int16_t &v : c.op_fb2) state_le16(io, v);
    state_le16(io, c.op_fbsum);
    state_le16(io, c.op_mod);
    state_u8(io, c.op_neg);
    state_zeros(io, 1);
    state_le16(io, c.op_logsin);
    state_le16(io, c.op_exp_m);
    state_le16(io, c.op_exp_s);
    for (int16_t *v : {&c.ch_out, &c.ch_out_hh, &c.ch_out_tm, &c.ch_out_bd, &c.ch_out_sd, &c.ch_out_tc})
        state_le16(io, *v);
    state_le16(io, c.lfo_counter);
    state_u8(io, c.lfo_vib_counter);
    state_zeros(io, 1);
    state_le16(io, c.lfo_am_counter);
    for (uint8_t *v : {&c.lfo_am_step, &c.lfo_am_dir, &c.lfo_am_car, &c.lfo_am_out}) state_u8(io, *v);
    for (uint16_t &f : c.fnum) state_le16(io, f);
    for (uint8_t(*bytes)[9] : {&c.block, &c.kon, &c.son, &c.vol, &c.inst}) state_bytes(io, *bytes, sizeof *bytes);
    state_u8(io, c.rhythm);
    state_u8(io, c.testmode);
    state_bytes(io, c.patch, sizeof c.patch);
    state_zeros(io, sizeof c.unused_347);
    for (uint8_t *v : {&c.c_tl, &c.c_dc, &c.c_dm, &c.c_fb, &c.c_am, &c.c_vib, &c.c_et, &c.c_ksr, &c.c_ksr_freq,
                       &c.c_ksl_freq, &c.c_ksl_block, &c.c_multi, &c.c_ksl, &c.c_ar, &c.c_dr, &c.c_rr, &c.c_sl})
        state_u8(io, *v);
    state_le16(io, c.c_fnum);
    state_le16(io, c.c_block);
    state_u8(io, c.rm_enable);
    state_zeros(io, 1);
    state_le32(io, c.rm_noise);
    state_le32(io, c.rm_select);
    for (uint8_t *v : {&c.rm_hh_bit2, &c.rm_hh_bit3, &c.rm_hh_bit7, &c.rm_hh_bit8, &c.rm_tc_bit3, &c.rm_tc_bit5})
        state_u8(io, *v);
    state_le16(io, c.output_m);
    state_le16(io, c.output_r);
    state_zeros(io, 2);
}
