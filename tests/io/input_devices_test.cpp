// Controller protocols as the I/O chip sees them.
#include <gtest/gtest.h>

#include "io_chip.h"
#include "io_fakes.h"
#include "machine.h"
#include "vdp.h"

namespace {
TEST(Placeholder, Builds) { SUCCEED(); }
}  // namespace
