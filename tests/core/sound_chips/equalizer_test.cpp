// Three-band equaliser.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "equalizer.h"

TEST(Equalizer, UnityGainsPassTheInput)
{
    Equalizer3Band eq;
    // No gain is set afterwards, so the test relies on init leaving all three at unity.
    equalizer_init(&eq, 880, 5000, 44100);
    std::mt19937 rng(3);
    for (int i = 0; i < 20000; i++) {
        // The cast comes before the subtraction because the generator's value is unsigned: a
        // remainder of 0 gives -32768, 65535 gives 32767.
        int x = (int)(rng() % 65536) - 32768;
        ASSERT_NEAR(equalizer_process(&eq, x), x, 1.0) << i;
    }
}

TEST(Equalizer, HighBoostOfAClickArrivesThreeSamplesLate)
{
    Equalizer3Band eq;
    equalizer_init(&eq, 880, 5000, 44100);
    eq.hg = 3.0;
    double out[8];
    for (int i = 0; i < 8; i++) out[i] = equalizer_process(&eq, i == 0 ? 10000 : 0);
    // The middle band passes the click at once; the boosted high part comes 3 samples on.
    EXPECT_GT(out[0], 5000);
    // Above the click's own 10000, so a pass at unity gain would not be enough.
    EXPECT_GT(out[3], 10000);
    EXPECT_LT(std::fabs(out[2]), 5000);
}

TEST(Equalizer, SilenceStaysSilent)
{
    Equalizer3Band eq;
    equalizer_init(&eq, 200, 8000, 48000);
    eq.lg = 2.0;
    eq.mg = 0.5;
    eq.hg = 2.0;
    // Compared exactly, so even a tiny constant offset or residue fails.
    for (int i = 0; i < 48000; i++) ASSERT_EQ(equalizer_process(&eq, 0), 0.0) << i;
}
