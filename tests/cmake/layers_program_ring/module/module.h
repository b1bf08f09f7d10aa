// A module on the shared records.
#pragma once
#include "base/bits.h"
