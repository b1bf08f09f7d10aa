// The frame rate the run loop paces by: a 32X game's is the rate its library reports, not
// the rate of the machine core, which stays idle.
#include <gtest/gtest.h>

#include "core/host.h"
#include "ops/lib32x_ops.h"
#include "ops/shell_ops.h"

namespace {

int library_active;
double library_fps;

TEST(FrameRate, A32xGameIsPacedAtItsLibrarysRate)
{
    lib32x_ops.active = [] { return library_active; };
    lib32x_ops.frame_rate = [] { return library_fps; };
    library_fps = 50.0;
    library_active = 0;
    const double core_rate = runloop_frame_rate();
    EXPECT_NE(core_rate, 50.0);
    library_active = 1;
    EXPECT_DOUBLE_EQ(runloop_frame_rate(), 50.0);
    library_fps = 0;  // a library that gave no rate: the machine's
    EXPECT_DOUBLE_EQ(runloop_frame_rate(), core_rate);
    shell_ops_reset_all();
}

}  // namespace
