// The shell through the core's door only.
#include "core/core.h"
#include "core/host.h"
#include "byte_order.h"
