// The program at the top, over the module.
#pragma once
#include "module/module.h"
