// The host header by the name a program includes: what the machine core needs from its
// host is listed in base/host.h, below every layer of the core.
#pragma once

#include "base/host.h"
