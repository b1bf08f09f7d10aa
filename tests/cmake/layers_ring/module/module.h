// A module below the program.
#pragma once
#include "low/low.h"
