// The Mega Drive cartridge mappers and the J-Cart: each start-up installs its module's
// hooks and chunk table (carthw.h).
#pragma once

#include <cstdint>

void carthw_ssf2_startup(void);
void carthw_Xin1_startup(void);
void carthw_radica_startup(void);
void carthw_realtec_startup(void);
void carthw_pier_startup(void);
void carthw_sf001_startup(void);
void carthw_sf002_startup(void);
void carthw_sf004_startup(void);
void carthw_lk3_startup(void);
void carthw_smw64_startup(void);
void carthw_jcart_startup(void);

// SSF2: the 512 KB bank of each window; the 32X's I/O handlers apply them too while active.
extern uint8_t carthw_ssf2_banks[8];
extern int carthw_ssf2_active;
void carthw_ssf2_write8(uint32_t a, uint32_t d);
void carthw_ssf2_write16(uint32_t a, uint32_t d);

// X-in-1 and Radica: the address of the last bank select.
extern uint32_t carthw_Xin1_baddr;
// sf001, sf002, sf004: the register word.
extern uint32_t carthw_sf00x_reg;
// Pier Solar: register 0 control (bit 1 enables the banks), 1-3 the banks of the windows
// at 0x280000, 0x300000 and 0x380000.
extern uint8_t pier_regs[8];
