// Optical-drive reader entry points of the file layer (stand-in until the drive
// reader lands: there is no drive, every "disc:\" open fails).
#pragma once
#include "file_layer.h"
