// The program at the top.
#pragma once
#include "module/module.h"
