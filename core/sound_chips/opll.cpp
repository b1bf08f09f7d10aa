// Cycle-exact OPLL. The 18 slots pass through a pipeline one step apart: the slot's
// patch is prepared at step s, its phase is read out at step s + 1, where the operator
// starts its log-sine look-up; the envelope attenuation joins at s + 2 and the wave
// leaves the operator at s + 3. The envelope generator prepares a slot's rate at step s
// and updates its level at s + 2.
#include "opll.h"

#include <cstring>

#include "opn2.h"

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
    2042, 2037, 2031, 2026, 2020, 2015, 2010, 2004, 1999, 1993, 1988, 1983, 1977, 1972, 1966, 1961,
    1956, 1951, 1945, 1940, 1935, 1930, 1924, 1919, 1914, 1909, 1904, 1898, 1893, 1888, 1883, 1878,
    1873, 1868, 1863, 1858, 1853, 1848, 1843, 1838, 1833, 1828, 1823, 1818, 1813, 1808, 1803, 1798,
    1794, 1789, 1784, 1779, 1774, 1769, 1765, 1760, 1755, 1750, 1746, 1741, 1736, 1732, 1727, 1722,
    1717, 1713, 1708, 1704, 1699, 1694, 1690, 1685, 1681, 1676, 1672, 1667, 1663, 1658, 1654, 1649,
    1645, 1640, 1636, 1631, 1627, 1623, 1618, 1614, 1609, 1605, 1601, 1596, 1592, 1588, 1584, 1579,
    1575, 1571, 1566, 1562, 1558, 1554, 1550, 1545, 1541, 1537, 1533, 1529, 1525, 1520, 1516, 1512,
    1508, 1504, 1500, 1496, 1492, 1488, 1484, 1480, 1476, 1472, 1468, 1464, 1460, 1456, 1452, 1448,
    1444, 1440, 1436, 1433, 1429, 1425, 1421, 1417, 1413, 1409, 1406, 1402, 1398, 1394, 1391, 1387,
    1383, 1379, 1376, 1372, 1368, 1364, 1361, 1357, 1353, 1350, 1346, 1342, 1339, 1335, 1332, 1328,
    1324, 1321, 1317, 1314, 1310, 1307, 1303, 1300, 1296, 1292, 1289, 1286, 1282, 1279, 1275, 1272,
    1268, 1265, 1261, 1258, 1255, 1251, 1248, 1244, 1241, 1238, 1234, 1231, 1228, 1224, 1221, 1218,
    1214, 1211, 1208, 1205, 1201, 1198, 1195, 1192, 1188, 1185, 1182, 1179, 1176, 1172, 1169, 1166,
    1163, 1160, 1157, 1154, 1150, 1147, 1144, 1141, 1138, 1135, 1132, 1129, 1126, 1123, 1120, 1117,
    1114, 1111, 1108, 1105, 1102, 1099, 1096, 1093, 1090, 1087, 1084, 1081, 1078, 1075, 1072, 1069,
    1066, 1064, 1061, 1058, 1055, 1052, 1049, 1046, 1044, 1041, 1038, 1035, 1032, 1030, 1027, 1024,
};

const uint8_t opll_ksl_base[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};

const uint8_t opll_multiple[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

constexpr uint8_t opll_ch_offset[18] = {1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 7, 8, 6, 7, 8, 0};

namespace {

enum { EG_ATTACK, EG_DECAY, EG_SUSTAIN, EG_RELEASE };
enum { RM_BD1, RM_HH, RM_TOM, RM_BD2, RM_SD, RM_TC, RM_NONE };

const uint8_t eg_stephi[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};

// The key bit of each drum in register 0x0E.
const uint8_t rm_key_bit[6] = {0x10, 0x01, 0x04, 0x10, 0x08, 0x02};

inline uint32_t bit(uint32_t v, int n)
{
    return (v >> n) & 1;
}

// By step: the slots and channels the stages work on, worked out once.
struct OpllStep {
    uint8_t ch;             // channel of the step's slot
    uint8_t carrier;        // a carrier: its channel's modulator is three slots before it
    uint8_t second_group;   // (c / 3) odd: the second slot group of three
    uint8_t back, prev;     // the slots two and one steps back
    uint8_t prev_carrier;   // the slot one step back is a carrier
    uint8_t fb_channel;     // channel whose feedback sum is formed
    uint8_t channel_of_9;   // c mod 9
    uint8_t rhythm_muted;   // music side closed in rhythm mode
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
    case 0x0F:
        chip->testmode = v & 15;
        break;
    default:
        break;
    }
}

void write_channel_register(OpllChip *chip, uint32_t ch)
{
    uint8_t v = chip->data;
    switch (chip->address & 0xF0) {
    case 0x10:
        chip->fnum[ch] = (uint16_t)((chip->fnum[ch] & 0x100) | v);
        break;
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
    default:
        break;
    }
}

// The envelope step of decay, sustain and release at the slot's rate.
template <class P>
inline uint32_t eg_step(const P &p, bool t, uint32_t k0)
{
    switch (p.eg_rate_hi) {
    case 12:
        return p.eg_inc_hi ? k0 : (t ? 1 : 0);
    case 13:
        return p.eg_inc_hi ? 1 : k0;
    case 14:
        return p.eg_inc_hi ? 2 : 1;
    case 15:
        return 2;
    default:
        return (t && p.eg_inc_lo) ? 1 : 0;
    }
}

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
    if (chip->testmode & 8)
        chip->eg_timer = (chip->eg_timer & ~(1u << 16)) | (bit(chip->write_data, 2) << 16);
    uint32_t b16 = bit(chip->eg_timer, 16);
    if (!chip->eg_timer_shift_stop && b16)
        chip->eg_timer_shift = (uint8_t)c;
    if (c == 0) {
        if (chip->eg_counter_state_prev & 1) {
            chip->eg_timer_low_lock = (uint8_t)timer_low;
            chip->eg_timer_shift_lock = chip->eg_timer_shift > 13 ? 0 : chip->eg_timer_shift;
            chip->eg_timer_shift = 0;
        }
        chip->eg_timer_shift_stop = 0;
    } else {
        chip->eg_timer_shift_stop |= (uint8_t)b16;
        if (c == 17)
            chip->eg_counter_state++;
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
                if ((chip->lfo_am_counter & 0x69) == 0x69)
                    chip->lfo_am_dir = 1;
                else if (chip->lfo_am_dir && (chip->lfo_am_counter & 0x7F) == 0)
                    chip->lfo_am_dir = 0;
            }
            if (chip->lfo_am_step || (chip->testmode & 8))
                in = c == 0 ? 1 : (chip->lfo_am_dir & 1);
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
        case 1: case 3: f += f >> 8; break;
        case 2: f += f >> 7; break;
        case 5: case 7: f -= f >> 8; break;
        case 6: f -= f >> 7; break;
        default: break;
        }
    }
    return ((f << block) >> 1) * opll_multiple[multi] >> 1;
}
int16_t clamp16(int16_t v, int16_t limit)
{
    return v < -limit ? (int16_t)-limit : v > limit ? limit : v;
}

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
    if (!chip->write_fm_data)
        return false;
    uint32_t ch = (chip->address & 15u) % 9;
    uint8_t v = chip->data;
    switch (chip->address & 0xF0) {
    case 0x10:
        return (chip->fnum[ch] & 0xFF) != v;
    case 0x20:
        return (chip->fnum[ch] >> 8) != bit(v, 0) || chip->block[ch] != ((v >> 1) & 7) ||
               chip->kon[ch] != bit(v, 4) || chip->son[ch] != bit(v, 5);
    case 0x30:
        return chip->inst[ch] != (v >> 4) || chip->vol[ch] != (v & 15);
    default:
        return false;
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
    const uint8_t want[17] = {
        (uint8_t)(p[OPLL_P_TL] & 0x3F), (uint8_t)dc, (uint8_t)dm, (uint8_t)(p[OPLL_P_FB] & 7),
        (uint8_t)(p[OPLL_P_AM] & 1), (uint8_t)(p[OPLL_P_VIB] & 1), (uint8_t)(p[OPLL_P_ET] & 1),
        (uint8_t)(p[OPLL_P_KSR] & 1), (uint8_t)(block * 2 | fnum >> 8), (uint8_t)(fnum >> 5), (uint8_t)block,
        (uint8_t)(p[OPLL_P_MULTI] & 15), (uint8_t)(p[OPLL_P_KSL] & 3), (uint8_t)(p[OPLL_P_AR] & 15),
        (uint8_t)(p[OPLL_P_DR] & 15), (uint8_t)(p[OPLL_P_RR] & 15), (uint8_t)(p[OPLL_P_SL] & 15)};
    return memcmp(&chip->c_tl, want, sizeof want) == 0 && chip->c_fnum == fnum && chip->c_block == block;
}

bool chip_silent(const OpllChip *chip)
{
    if (chip->cycles != 0 || chip->eg_off != 0xFF || chip->eg_kon || chip->eg_dokon || !chip->eg_silent)
        return false;
    if (chip->write_a | chip->write_d | chip->write_a_en | chip->write_d_en | chip->testmode | chip->rm_enable)
        return false;
    if (chip->eg_timer > 0x3FFFF || chip->lfo_am_counter > 0x1FF)
        return false;
    if ((chip->rhythm & 0x20) || chip->rm_select != RM_NONE || chip->output_m != 1 || chip->output_r != 1)
        return false;
    if (chip->op_mod | chip->op_fbsum | chip->ch_out | chip->ch_out_hh | chip->ch_out_tm | chip->ch_out_bd |
        chip->ch_out_sd | chip->ch_out_tc)
        return false;
    for (uint32_t s = 0; s < 18; s++)
        if (chip->eg_level[s] != 127 || chip->eg_state[s] != EG_RELEASE)
            return false;
    for (uint32_t ch = 0; ch < 9; ch++)
        if (chip->kon[ch] | chip->op_fb1[ch] | chip->op_fb2[ch])
            return false;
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
    uint8_t dc, dm, fb, am, vib, multi, sl;                                 // second half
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
    if (hh_tom)
        s.tl = (uint8_t)(inst * 4);
    else if (m)
        s.tl = (uint8_t)((chip->vol[ch] & 15) * 4);
    else
        s.tl = patch[OPLL_P_TL] & 0x3F;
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
    if (sel < RM_NONE)
        key |= (chip->rhythm & rm_key_bit[sel]) != 0;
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

// The latches that carry the pipeline from one step to the next, with their types in
// the chip. A whole sample keeps a copy of them (OpllPipe), so that they can stay in
// registers; a single step works on the chip's own.
#define OPLL_PIPE_FIELDS(X)                                                                                   \
    X(int16_t, output_m) X(int16_t, output_r) X(uint16_t, pg_out) X(uint32_t, pg_inc)                         \
    X(uint32_t, pg_phase_next) X(int16_t, op_fbsum) X(int16_t, op_mod) X(uint8_t, op_neg)                     \
    X(uint16_t, op_logsin) X(uint16_t, op_exp_m) X(uint16_t, op_exp_s) X(int16_t, ch_out) X(uint8_t, eg_out) \
    X(uint8_t, eg_silent) X(uint16_t, eg_ksltl) X(uint8_t, eg_kon) X(uint32_t, eg_dokon) X(uint8_t, eg_off)  \
    X(uint8_t, eg_rate) X(uint8_t, eg_maxrate) X(uint8_t, eg_zerorate) X(uint8_t, eg_inc_lo)                  \
    X(uint8_t, eg_inc_hi) X(uint8_t, eg_rate_hi) X(uint16_t, eg_sl) X(uint8_t, c_dc) X(uint8_t, c_dm)         \
    X(uint8_t, c_fb) X(uint8_t, c_am) X(uint8_t, c_vib) X(uint8_t, c_multi) X(uint8_t, c_sl)                  \
    X(uint16_t, c_fnum) X(uint16_t, c_block)

struct OpllPipe {
#define OPLL_PIPE_FIELD(type, name) type name;
    OPLL_PIPE_FIELDS(OPLL_PIPE_FIELD)
#undef OPLL_PIPE_FIELD
};

template <class To, class From>
inline void copy_pipe(To &to, const From &from)
{
#define OPLL_PIPE_COPY(type, name) to.name = from.name;
    OPLL_PIPE_FIELDS(OPLL_PIPE_COPY)
#undef OPLL_PIPE_COPY
}

// Step c from the output multiplexer to the second half of the preparation, on the
// latches in p. sp is slot c's preparation, test the test register, noise bit 0 of the
// noise register, inc the phase increment of the slot prepared in the previous step and
// k the envelope counter state at the step's start. The envelope timer, the LFO and the
// noise are the caller's.
template <class P>
[[gnu::always_inline]] inline void pipeline_step(OpllChip *chip, P &p, const SlotPrep &sp, uint32_t c, bool rm_now,
                                                 bool rm_prev, uint32_t test, uint32_t noise, uint32_t inc,
                                                 uint32_t lfo_am_out, uint32_t k)
{
    const OpllStep &at = steps.at[c];

    // Output multiplexer: music on the carrier slots, drums on their own side. The DAC
    // takes sign and magnitude: a level of 0 or more sounds one up, so a closed side
    // gives the smallest level of the current sign, +1 or -1.
    {
        int32_t o = p.ch_out;
        int32_t sign = (o >> 8) | 1;
        int32_t level = o >= 0 ? o + 1 : o;
        bool mute = at.second_group || (rm_prev && at.rhythm_muted);
        bool rhythm_open = false;
        if (rm_prev) {
            switch (c) {
            case 16: case 17: case 0: case 1: case 2: case 3: case 4: case 5: case 9: case 10:
                rhythm_open = true;
                break;
            default:
                break;
            }
        }
        p.output_m = (int16_t)(mute ? sign : level);
        p.output_r = (int16_t)(rhythm_open ? level : sign);
    }

    // Phase generator: the phase of the previous step's slot is read out for the
    // operator, and the slot before it is written back advanced by its increment.
    {
        uint32_t back = at.back;
        uint32_t prev = at.prev;
        chip->pg_phase[back] = (p.pg_phase_next + p.pg_inc) & 0x7FFFF;
        uint32_t phase = chip->pg_phase[prev];
        // A modulator restarts with its carrier's key-on; the carrier, the high hat and
        // the tom with their own.
        uint32_t event = p.eg_dokon & 1;
        if (!at.prev_carrier && !(rm_prev && (c == 13 || c == 14)))
            event = bit(p.eg_dokon, 15);
        p.pg_phase_next = ((test & 4) || event) ? 0 : phase;
        uint32_t pv = phase >> 9;
        if (c == 13) {
            chip->rm_hh_bit2 = (uint8_t)bit(pv, 2);
            chip->rm_hh_bit3 = (uint8_t)bit(pv, 3);
            chip->rm_hh_bit7 = (uint8_t)bit(pv, 7);
            chip->rm_hh_bit8 = (uint8_t)bit(pv, 8);
        } else if (c == 17 && rm_now) {
            chip->rm_tc_bit3 = (uint8_t)bit(pv, 3);
            chip->rm_tc_bit5 = (uint8_t)bit(pv, 5);
        }
        p.pg_out = (uint16_t)(pv & 0x3FF);
        if (rm_now && (c == 13 || c == 16 || c == 17)) {
            uint32_t r = ((chip->rm_hh_bit2 ^ chip->rm_hh_bit7) | (chip->rm_hh_bit3 ^ chip->rm_tc_bit5) |
                          (chip->rm_tc_bit3 ^ chip->rm_tc_bit5)) & 1;
            uint32_t n = noise & 1;
            uint32_t hh8 = chip->rm_hh_bit8 & 1;
            if (c == 13)
                p.pg_out = (uint16_t)(r * 512 + (r != n ? 0xD0 : 0x34));
            else if (c == 16)
                p.pg_out = (uint16_t)(hh8 * 512 + (hh8 ^ n) * 256);
            else
                p.pg_out = (uint16_t)(r * 512 + 0x100);
        }
    }

    // Operator: finish the wave of the slot three steps back, convert the attenuation of
    // the slot two steps back, look up the log-sine of the slot one step back.
    {
        uint32_t fb_shift = 7 - (p.c_fb & 7);
        bool use_mod = at.second_group;
        bool use_fb = !at.second_group && (p.c_fb & 7);
        if (rm_now) {
            if (c == 15 || c == 16)
                use_fb = false;
            if (c == 16 && rm_prev)
                use_mod = false;
        }
        if (rm_prev) {
            if (c == 13 || c == 14)
                use_mod = use_fb = false;
            if (c == 16 || c == 17)
                use_mod = false;
        }
        int32_t d = use_mod ? p.op_mod * 2 : 0;
        if (use_fb)
            d |= p.op_fbsum >> fb_shift;

        int32_t o;
        uint32_t es = p.op_exp_s & 15;
        if (p.eg_silent) {
            o = 0;
            p.op_mod = 0;
        } else {
            if (p.op_neg & 2) {
                uint8_t halfsine = at.carrier ? p.c_dm : p.c_dc;
                uint32_t s = (halfsine & 4) ? (es | 12) : es;
                o = (int16_t)(uint16_t)~(p.op_exp_m >> s);
            } else {
                o = p.op_exp_m >> es;
            }
            p.op_mod = (int16_t)(o & 0x1FF);
        }

        uint32_t l = (uint32_t)p.eg_out * 16 + p.op_logsin;
        if (l > 4095) {
            p.op_exp_s = 15;
            p.op_exp_m = 1024;
        } else {
            p.op_exp_s = (uint16_t)(l >> 8);
            p.op_exp_m = opll_exp_rom[l & 0xFF];
        }
        uint32_t index = (uint32_t)(d + p.pg_out);
        uint32_t quarter = (index & 0x100) ? (index & 0xFF) ^ 0xFF : index & 0xFF;
        p.op_logsin = opn2_logsin_rom[quarter];
        p.op_neg = (uint8_t)((p.op_neg << 1) | bit(index, 9));

        uint32_t fbch = at.fb_channel;
        p.op_fbsum = (int16_t)((chip->op_fb1[fbch] + chip->op_fb2[fbch]) >> 1);
        bool mod_out = at.carrier;
        if (mod_out) {
            chip->op_fb2[at.channel_of_9] = chip->op_fb1[at.channel_of_9];
            chip->op_fb1[at.channel_of_9] = (int16_t)o;
        }
        int16_t wave = (int16_t)(o >> 3);
        if (!mod_out) {
            p.ch_out = wave;
        } else {
            p.ch_out = 0;
            if (rm_prev) {
                switch (c) {
                case 2: p.ch_out = chip->ch_out_hh; break;
                case 3: p.ch_out = chip->ch_out_tm; break;
                case 4: p.ch_out = chip->ch_out_bd; break;
                case 8: p.ch_out = chip->ch_out_sd; break;
                case 9: p.ch_out = chip->ch_out_tc; break;
                default: break;
                }
            }
        }
        switch (c) {
        case 15: chip->ch_out_hh = wave; break;
        case 16: chip->ch_out_tm = wave; break;
        case 17: chip->ch_out_bd = wave; break;
        case 0: chip->ch_out_sd = wave; break;
        case 1: chip->ch_out_tc = wave; break;
        default: break;
        }
    }

    p.pg_inc = inc;

    // Envelope output of the previous step's slot, then this slot's TL and key scaling.
    {
        uint32_t e = (uint32_t)p.eg_ksltl + chip->eg_level[at.prev];
        if (p.c_am)
            e += lfo_am_out & 15;
        if (test & 1)
            e = 0;
        p.eg_out = (uint8_t)(e > 127 ? 127 : e);
        p.eg_ksltl = sp.ksltl;
    }

    // Envelope level of the slot whose rate was prepared two steps ago.
    {
        bool t = (k & 3) == 3;
        uint32_t k0 = k & 1;
        uint32_t s = at.back;
        int32_t level = chip->eg_level[s];
        uint32_t state = chip->eg_state[s];
        bool keyed = bit(p.eg_kon, 1);
        bool event = bit(p.eg_dokon, 1);
        bool off = bit(p.eg_off, 1);
        p.eg_silent = level == 127;
        uint32_t step = eg_step(p, t, k0);
        if (state == EG_ATTACK) {
            if (p.eg_maxrate) {
                if (level == 0)
                    state = EG_DECAY;
                if (event)
                    level = 0;
            } else if (keyed) {
                if (level == 0) {
                    state = EG_DECAY;
                } else {
                    int n = -1;
                    if (p.eg_rate_hi >= 12)
                        n = 16 - p.eg_rate_hi - p.eg_inc_hi;
                    else if (p.eg_inc_lo)
                        n = 4;
                    // The ones' complement falls towards 0 and never below it.
                    if (n >= 0)
                        level += (~level) >> n;
                }
            }
        } else if (off) {
            if (state == EG_DECAY && (level >> 3) == p.eg_sl)
                state = EG_SUSTAIN;
            if (!event)
                level = 127;
            else if (p.eg_maxrate)
                level = 0;
        } else if (event) {
            if (p.eg_maxrate)
                level = 0;
        } else if (state == EG_DECAY && (level >> 3) == p.eg_sl) {
            state = EG_SUSTAIN;
        } else {
            level += (int32_t)step;
        }
        if (!keyed)
            state = EG_RELEASE;
        if (event)
            state = EG_ATTACK;
        chip->eg_level[s] = (uint8_t)(level < 0 ? 0 : level > 127 ? 127 : level);
        chip->eg_state[s] = (uint8_t)state;
    }

    // Rate of this step's slot, for the level update two steps on.
    {
        uint32_t r = p.eg_rate & 63;
        p.eg_inc_lo = 0;
        p.eg_inc_hi = eg_stephi[r & 3][chip->eg_timer_low_lock & 3];
        if (r < 48 && !p.eg_zerorate) {
            uint32_t q = (chip->eg_timer_shift_lock + r / 4) & 15;
            if (q == 12)
                p.eg_inc_lo = 1;
            else if (q == 13)
                p.eg_inc_lo = (uint8_t)bit(r, 1);
            else if (q == 14)
                p.eg_inc_lo = (uint8_t)bit(r, 0);
        }
        p.eg_rate_hi = (uint8_t)(r / 4);
        p.eg_maxrate = r / 4 == 15;

        bool carrier = at.carrier;
        uint32_t key = sp.key;
        p.eg_kon = (uint8_t)((p.eg_kon << 1) | key);
        p.eg_off = (uint8_t)((p.eg_off << 1) | (chip->eg_level[c] >= 124));
        p.eg_dokon <<= 1;

        uint32_t cur = chip->eg_state[c];
        uint32_t rate;
        if (cur == EG_RELEASE && key) {
            // Keyed again while sounding: damp first; the attack starts near silence.
            if (chip->eg_level[c] >= 124) {
                rate = sp.ar;
                p.eg_dokon |= 1;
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
            if (!key) {
                if (!carrier && !sp.hh_tom)
                    rate = 0;
                else if (carrier && !sp.son && !sp.et)
                    rate = 7;
            }
        }
        rate &= 15;
        p.eg_zerorate = rate == 0;
        uint32_t ksr = sp.ksr_add;
        uint32_t full = rate * 4 + ksr;
        p.eg_rate = (uint8_t)((full & 0x40) ? (0x3C | (ksr & 3)) : full);
        p.eg_sl = p.c_sl;
    }

    // Second half of the preparation, read by the following steps.
    p.c_dc = (uint8_t)((p.c_dc << 1) | sp.dc);
    p.c_dm = (uint8_t)((p.c_dm << 1) | sp.dm);
    p.c_fb = sp.fb;
    p.c_am = sp.am;
    p.c_vib = sp.vib;
    p.c_multi = sp.multi;
    p.c_sl = sp.sl;
    p.c_fnum = sp.fnum;
    p.c_block = sp.block;
}

// The envelope timer over one whole sample from step 0 (no test bits): the serial adder
// adds the carry-in of step 0 to all 18 bits; steps 1-17 see the new bits 0-16 reach
// bit 16, the first of them setting the shift. The locks are taken at step 0, before
// any slot's rate is prepared.
void eg_timer_sample(OpllChip *chip, uint32_t k)
{
    uint32_t v = chip->eg_timer;
    uint32_t shift = chip->eg_timer_shift;
    if (!chip->eg_timer_shift_stop && bit(v, 17))
        shift = 0;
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
    if ((a & 0x69) == 0x69)
        chip->lfo_am_dir = 1;
    else if (chip->lfo_am_dir && (a & 0x7F) == 0)
        chip->lfo_am_dir = 0;
    uint32_t add = chip->lfo_am_step ? 1u | ((chip->lfo_am_dir & 1) ? 0x1FEu : 0u) : 0u;
    chip->lfo_am_counter = (uint16_t)((a + add + (chip->lfo_am_car & 1)) & 0x1FF);
    chip->lfo_am_car = 0;
    chip->lfo_am_step = (chip->lfo_counter & 63) == 63;
    if ((chip->lfo_counter & 1023) == 1023)
        chip->lfo_vib_counter = (chip->lfo_vib_counter + 1) & 7;
    chip->lfo_counter++;

    uint32_t nz = chip->rm_noise & 0x7FFFFF;
    if (nz == 0) {
        // Only from power-on: an empty register is fed ones.
        for (int c = 0; c < 18; c++) {
            uint32_t feed = nz == 0 || ((nz ^ (nz >> 14)) & 1);
            nz = (nz >> 1) | (feed << 22);
        }
    } else {
        for (int half = 0; half < 2; half++)
            nz = (nz >> 9) | (((nz ^ (nz >> 14)) & 0x1FF) << 14);
    }
    chip->rm_noise = nz;
}

// The preparations of one stretch of whole samples, in which no register changes.
struct OpllSamples {
    bool valid;
    uint32_t vib;            // vibrato position inc was worked out for
    SlotPrep prep[18];
    uint32_t inc[18];        // each slot's phase increment at vib
};

// Whether the next 18 steps are a whole sample in which no register changes: step 0, a
// quiet bus, a settled channel write, no test bits and no drum slot in work.
bool whole_sample_ready(const OpllChip *chip)
{
    return chip->cycles == 0 && !(chip->write_a | chip->write_d | chip->write_a_en | chip->write_d_en) &&
           chip->testmode == 0 && chip->rm_select == RM_NONE && chip->eg_timer <= 0x3FFFF &&
           chip->lfo_am_counter <= 0x1FF && !channel_write_changes(chip);
}

void prepare_samples(OpllSamples &run, const OpllChip *chip)
{
    bool rm = chip->rhythm & 0x20;
    for (uint32_t c = 0; c < 18; c++)
        run.prep[c] = prepare_slot(chip, c, rm && c >= 11 && c <= 16 ? c - 11 : (uint32_t)RM_NONE);
    run.vib = 0xFF;
    run.valid = true;
}

// One whole sample from step 0; rm_enable has been shifted for it.
template <bool RM_NOW, bool RM_PREV>
[[gnu::noinline]] void whole_sample(OpllChip *__restrict chip, const OpllSamples &run, int32_t (*__restrict out)[2])
{
    chip->lfo_am_out = (chip->lfo_am_counter >> 3) & 15;
    const uint32_t lfo_am_out = chip->lfo_am_out;
    const uint32_t k = chip->eg_counter_state;
    const uint32_t noise = chip->rm_noise & 0x7FFFFF;  // bit c reaches bit 0 at step c
    // Step 0 works out the increment of slot 17, prepared at the end of the last sample.
    const uint32_t inc17 =
        phase_step(chip->c_fnum & 0x1FF, chip->c_block & 7, chip->c_multi & 15, chip->c_vib, chip->lfo_vib_counter & 7);
    eg_timer_sample(chip, k);
    OpllPipe p;
    copy_pipe(p, *chip);
    for (uint32_t c = 0; c < 18; c++) {
        out[c][0] = p.output_m;
        out[c][1] = p.output_r;
        pipeline_step(chip, p, run.prep[c], c, RM_NOW, RM_PREV, 0, noise >> c, c ? run.inc[c - 1] : inc17,
                      lfo_am_out, k);
    }
    copy_pipe(*chip, p);
    const SlotPrep &last = run.prep[17];
    chip->c_tl = last.tl;
    chip->c_et = last.et;
    chip->c_ksr = last.ksr;
    chip->c_ksl = last.ksl;
    chip->c_ar = last.ar;
    chip->c_dr = last.dr;
    chip->c_rr = last.rr;
    chip->c_ksr_freq = last.ksr_freq;
    chip->c_ksl_freq = last.ksl_freq;
    chip->c_ksl_block = last.ksl_block;
    lfo_and_noise_sample(chip);
}

// One whole sample of a silent chip from step 0.
void silent_sample(OpllChip *__restrict chip, const uint32_t *__restrict inc)
{
    // Each slot's phase is written back two steps after its own: slot 16's at step 0
    // from the value read out at the last step.
    for (uint32_t s = 0; s < 18; s++)
        chip->pg_phase[s] = (chip->pg_phase[s] + inc[s]) & 0x7FFFF;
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
    if (port & 1)
        chip->write_d |= 1;
    else
        chip->write_a |= 1;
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

    if (c == 11 && rm_now)
        chip->rm_select = RM_BD1;
    else if (chip->rm_select < RM_NONE)
        chip->rm_select++;
    else
        chip->rm_select = RM_NONE;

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

    // The phase increment of the slot prepared in the previous step, and the envelope
    // timer, which no other stage reads.
    uint32_t k = chip->eg_counter_state;
    uint32_t inc =
        phase_step(chip->c_fnum & 0x1FF, chip->c_block & 7, chip->c_multi & 15, chip->c_vib, chip->lfo_vib_counter & 7);
    uint32_t noise = chip->rm_noise;
    eg_timer_step(chip, c, k);
    pipeline_step(chip, *chip, sp, c, rm_now, rm_prev, chip->testmode, noise, inc, chip->lfo_am_out, k);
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
    if (chip->write_fm_data && c == (chip->address & 15u))
        write_channel_register(chip, at.channel_of_9);

    chip->write_a_en = (chip->write_a & 3) == 1;
    chip->write_d_en = (chip->write_d & 3) == 1;
    chip->write_a = (uint8_t)((chip->write_a << 1) & 3);
    chip->write_d = (uint8_t)((chip->write_d << 1) & 3);
    chip->cycles = at.next;
}

void opll_run(OpllChip *chip, int32_t (*out)[2], uint32_t count)
{
    OpllSamples run;
    run.valid = false;
    uint32_t i = 0;
    while (i < count) {
        if (count - i >= 18 && whole_sample_ready(chip)) {
            if (!run.valid)
                prepare_samples(run, chip);
            uint32_t vib = chip->lfo_vib_counter & 7;
            if (run.vib != vib) {
                for (uint32_t c = 0; c < 18; c++) {
                    const SlotPrep &sp = run.prep[c];
                    run.inc[c] = phase_step(sp.fnum, sp.block, sp.multi, sp.vib, vib);
                }
                run.vib = vib;
            }
            // Step 0's rhythm history: bit 7 this sample's mode, bit 6 the last one's.
            chip->rm_enable = (uint8_t)((chip->rm_enable >> 1) | (bit(chip->rhythm, 5) << 7));
            switch (chip->rm_enable >> 6) {
            case 0: whole_sample<false, false>(chip, run, out + i); break;
            case 1: whole_sample<false, true>(chip, run, out + i); break;
            case 2: whole_sample<true, false>(chip, run, out + i); break;
            default: whole_sample<true, true>(chip, run, out + i); break;
            }
            i += 18;
            continue;
        }
        // Steps around a register write, and all with test bits, one at a time; the
        // registers may change in them.
        opll_clock(chip, out[i++]);
        run.valid = false;
    }
}

uint32_t opll_run_silent(OpllChip *chip, uint32_t samples)
{
    if (samples < 2 || !chip_silent(chip))
        return 0;
    uint32_t inc[8][18];
    uint32_t have = 0;  // vibrato positions worked out, by bit
    for (uint32_t n = 1; n < samples; n++) {
        uint32_t vib = chip->lfo_vib_counter & 7;
        if (!(have & (1u << vib))) {
            for (uint32_t s = 0; s < 18; s++)
                inc[vib][s] = phase_increment(chip, s, vib);
            have |= 1u << vib;
        }
        silent_sample(chip, inc[vib]);
    }
    // The last sample in full steps leaves the pipeline's values of the slots in work as
    // the chip has them.
    int32_t out[2];
    for (uint32_t c = 0; c < 18; c++)
        opll_clock(chip, out);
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
    static const uint8_t patch_mask[24] = {0x3F, 1, 1, 7, 1, 1, 1, 1, 1, 1, 1, 1,
                                           15, 15, 3, 3, 15, 15, 15, 15, 15, 15, 15, 15};
    for (int i = 0; i < 24; i++)
        chip->patch[i] &= patch_mask[i];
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
    if (chip->rm_select > 6)
        chip->rm_select = 6;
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
