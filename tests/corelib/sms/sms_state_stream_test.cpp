// The Master System in the library's whole save state: its chunks only, the FM marker, and
// a load on a machine made again that runs on as the machine that went on.
#include "sms_fixture.h"

#include <vector>

#include "state_stream.h"

TEST_F(SmsTest, TheWholeStateHoldsTheMasterSystemsChunksAndRunsOnAfterALoad)
{
    insert_demo(HW_SMS);
    for (int f = 0; f < 10; f++) LumoFrameMS();
    const std::vector<uint8_t> state = state_stream_save();
    EXPECT_EQ(state_stream_ids(state), (std::vector<int>{25, 10, 9, 4, 3, 5, 7, 58, 8, 0}));
    std::vector<uint32_t> went_on, resumed;
    for (int f = 0; f < 30; f++) {
        LumoFrameMS();
        went_on.push_back(picture_hash());
    }
    insert_demo(HW_SMS);
    ASSERT_TRUE(state_stream_load(state));
    EXPECT_EQ(state_stream_save(), state);
    for (int f = 0; f < 30; f++) {
        LumoFrameMS();
        resumed.push_back(picture_hash());
    }
    EXPECT_NE(went_on.front(), went_on.back());  // the picture moves
    EXPECT_EQ(resumed, went_on);

    Lumo.m.version |= 0x80;  // the FM unit's address port was written
    EXPECT_EQ(state_stream_ids(state_stream_save()), (std::vector<int>{25, 54, 10, 9, 4, 3, 5, 7, 58, 8, 0}));
}
