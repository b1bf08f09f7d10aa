// Stand-in until the cartridge hardware lands: no hooks, an EEPROM that reads 0.
#include "carthw.h"

void (*LumoResetHook)(void);
void (*LumoCartMemSetup)(void);
uint32_t (*LumoDmaHook)(uint32_t, int, const uint16_t**, uint32_t*);

uint32_t EEPROM_read(void) { return 0; }
void EEPROM_write16(uint32_t) {}
