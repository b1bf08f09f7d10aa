// A chip that reaches up into the machine at the top level.
#pragma once
#include "base/bits.h"
#include "board.h"
