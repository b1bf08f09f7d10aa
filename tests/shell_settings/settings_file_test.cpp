/*
 * Checks that restoring the defaults sets the scale to 3.
 */
#include <gtest/gtest.h>
#include "app_settings.h"
TEST(Settings, Defaults) { settings_defaults(); EXPECT_EQ(app_settings.scale, 3); }
