/*
 * Checks that vdp_save_state reports 66886 for a Mega Drive.
 */
#include <gtest/gtest.h>
#include "vdp.h"
#include "vdp_fakes.h"
#include "machine.h"
TEST(VdpSaveBlock, Size) {
    vdp_test_machine(MODEL_MEGA_DRIVE, 0);
    static uint8_t buf[VDP_SAVE_SIZE];
    EXPECT_EQ(vdp_save_state(buf), 66886);
}
