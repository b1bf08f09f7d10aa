// Deinterlacing in the line drawing: both fields of interlace mode 2 in one frame.
#include <gtest/gtest.h>

#include <string>

#include "config.h"
#include "frame_loops.h"
#include "frame_machine.h"
#include "host.h"
#include "host_min.h"
#include "machine.h"
#include "test_cases.h"
#include "vdp.h"

namespace {

// Loads a Mega Drive program that turns on interlace mode 2, runs frames and counts the bitmap
// rows they write. Each case sets the shell's deinterlacing and 32X fields, the running flag and
// the double-height setting, and the row count shows whether one field or both were drawn. Two
// frames run unmeasured, then two are measured in a row, both starting from a bitmap filled with
// the marker value.
struct DeinterlaceCase {
    const char *name;
    int deinterlacing, running, lib32x;
    uint8_t double_height;
    bool both_fields;
};
VANTREL_PRINT_CASE_BY_NAME(DeinterlaceCase)

class Deinterlace : public ::testing::TestWithParam<DeinterlaceCase> {};

TEST_P(Deinterlace, BothFieldsOnlyWhenEveryConditionHolds)
{
    const DeinterlaceCase &c = GetParam();
    // Interlace mode 2, H40, display on.
    ASSERT_TRUE(frame_machine_load(frame_md_rom({0x8164, 0x8C87}), ".bin", {}));
    // These globals are set after the load and before the first frame, so no frame runs under
    // mixed settings.
    host_min_shell = {c.deinterlacing, c.lib32x, nullptr};
    game_running = c.running;
    core_config.interlaced_double_height = c.double_height;
    frame_machine_run(0);
    frame_machine_run(0);
    for (int f = 0; f < 2; f++) {
        // Without a fresh fill, rows left by the previous frame would count again, and two single
        // fields could add up to 448.
        frame_bitmap_fill(FRAME_UNWRITTEN);
        frame_machine_run(0);
        uint8_t odd = vdp.odd_field;
        uint16_t status = vdp.status;
        std::vector<int> rows = frame_bitmap_written_rows();
        std::string when = "frame " + std::to_string(f);
        if (c.both_fields) {
            EXPECT_EQ(rows.size(), 448u) << when;
        } else if (c.double_height) {
            // One field: every other row of the 448.
            ASSERT_EQ(rows.size(), 224u) << when;
            // Parity is compared with the first row, not with a fixed value, so rows 0, 2, 4 and
            // rows 1, 3, 5 both pass as one field.
            for (int r : rows) EXPECT_EQ(r & 1, rows[0] & 1) << when;
        } else {
            EXPECT_EQ(rows.size(), 224u) << when;
        }
        // The other field's drawing leaves the field and status as they were.
        EXPECT_EQ(vdp.odd_field, odd) << when;
        EXPECT_EQ(vdp.status, status) << when;
    }
    // Both globals outlive the test, so they go back to zero for the tests that follow in the same
    // process.
    host_min_shell = {0, 0, nullptr};
    game_running = 0;
}

// After AllOn, each case changes exactly one condition, so a failure names the condition that was
// not honoured.
INSTANTIATE_TEST_SUITE_P(Settings, Deinterlace,
                         ::testing::Values(DeinterlaceCase{"AllOn", 1, 1, 0, 1, true},
                                           DeinterlaceCase{"SettingOff", 0, 1, 0, 1, false},
                                           DeinterlaceCase{"NoGameRunning", 1, 0, 0, 1, false},
                                           DeinterlaceCase{"Game32X", 1, 1, 1, 1, false},
                                           DeinterlaceCase{"SingleHeight", 1, 1, 0, 0, false}),
                         case_name<DeinterlaceCase>);

}  // namespace
