// A chip on the shared records.
#pragma once
#include "base/bits.h"
