// Includes the right folder, which includes this one back.
#pragma once
#include "low/low.h"
#include "right/right.h"
