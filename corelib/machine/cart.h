// Cartridge insertion and removal.
#pragma once

void LumoCartUnload(void);
