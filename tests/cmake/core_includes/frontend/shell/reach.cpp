// The shell reaching into a chip.
#include "core/core.h"
#include "core/vdp.h"
