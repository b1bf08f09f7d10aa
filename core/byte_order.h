// The little-endian helpers by the name a program includes (base/byte_order.h).
#pragma once

#include "base/byte_order.h"
