// The machine at the top level, over its chips.
#pragma once
#include "chips/chip.h"
