// Found through the search of every folder: low/low.h.
#pragma once
#include "low.h"
#include "left/left.h"
