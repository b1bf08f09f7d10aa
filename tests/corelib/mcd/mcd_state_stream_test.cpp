// The Mega CD in the library's whole save state: its chunks after the console's, word RAM
// in the 2M layout while the running one stays in 1M mode, and a round trip.
#include "mcd_fixture.h"

#include <cstring>
#include <vector>

#include "lumo_bytes.h"
#include "state.h"

namespace mcd_state_stream_test {

struct Stream {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

size_t put(const void* data, size_t size, size_t count, void* s)
{
    Stream* st = static_cast<Stream*>(s);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    st->bytes.insert(st->bytes.end(), p, p + size * count);
    return size * count;
}

size_t take(void* data, size_t size, size_t count, void* s)
{
    Stream* st = static_cast<Stream*>(s);
    size_t n = size * count;
    if (n > st->bytes.size() - st->pos)
        n = st->bytes.size() - st->pos;
    std::memcpy(data, st->bytes.data() + st->pos, n);
    st->pos += n;
    return n;
}

int at_end(void* s)
{
    Stream* st = static_cast<Stream*>(s);
    return st->pos >= st->bytes.size();
}

std::vector<uint8_t> saved(void)
{
    Stream s;
    areaWrite = put;
    areaRead = nullptr;
    areaEof = nullptr;
    areaSeek = nullptr;
    EXPECT_EQ(state_save(&s), 0);
    return s.bytes;
}

bool loaded(const std::vector<uint8_t>& bytes)
{
    Stream s;
    s.bytes = bytes;
    areaRead = take;
    areaEof = at_end;
    areaWrite = nullptr;
    areaSeek = nullptr;
    return state_load(&s) == 0;
}

// The ids of a state's records and where record id's data starts (0 when absent).
std::vector<int> ids_in(const std::vector<uint8_t>& s, int id = -1, size_t* data_at = nullptr)
{
    std::vector<int> ids;
    for (size_t at = 12; at + 5 <= s.size(); at += 5 + get32(&s[at + 1])) {
        ids.push_back(s[at]);
        if (s[at] == id && data_at)
            *data_at = at + 5;
    }
    return ids;
}

}  // namespace mcd_state_stream_test

TEST_F(McdTest, TheWholeStateHoldsTheMegaCdAfterTheConsole)
{
    const std::vector<int> want = {1, 2, 6, 24, 61, 60, 59, 10, 9, 4, 3, 5, 7, 58, 8,
                                   12, 13, 14, 15, 16, 17, 18, 23, 50, 51, 52, 53, 57, 0};
    EXPECT_EQ(mcd_state_stream_test::ids_in(mcd_state_stream_test::saved()), want);
}

TEST_F(McdTest, AStateIn1MModeKeepsWordRamIn2MLayoutAndLoadsBack)
{
    Lumo_mcd->s68k_regs[3] |= MCD_MODE_1M;
    Lumo_mcd->word_ram1M[0][0] = 0x1111;
    Lumo_mcd->word_ram1M[1][0] = 0x2222;
    Lumo_mcd->prg_ram[5] = 0xABCD;
    const std::vector<uint8_t> s = mcd_state_stream_test::saved();
    size_t at = 0;
    mcd_state_stream_test::ids_in(s, 14, &at);
    ASSERT_NE(at, 0u);
    EXPECT_EQ(get16(&s[at]), 0x1111u);  // bank 0's word, then bank 1's
    EXPECT_EQ(get16(&s[at + 2]), 0x2222u);
    EXPECT_TRUE(Lumo_mcd->s68k_regs[3] & MCD_MODE_1M);
    EXPECT_EQ(Lumo_mcd->word_ram1M[1][0], 0x2222u);

    Lumo_mcd->prg_ram[5] = 0;
    Lumo_mcd->word_ram1M[1][0] = 0;
    ASSERT_TRUE(mcd_state_stream_test::loaded(s));
    EXPECT_EQ(Lumo_mcd->prg_ram[5], 0xABCDu);
    EXPECT_EQ(Lumo_mcd->word_ram1M[1][0], 0x2222u);
    EXPECT_EQ(mcd_state_stream_test::saved(), s);
}
