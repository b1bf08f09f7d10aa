// The core's options record by the name a program includes (base/config.h).
#pragma once

#include "base/config.h"
