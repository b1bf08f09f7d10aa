// The debugger shows the chip itself.
#include "core/vdp.h"
