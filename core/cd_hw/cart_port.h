// The Mega CD's cartridge port: the RAM cartridge, or a boot cartridge.
#pragma once

// Maps the cartridge area of the main CPU (the banks beside the Mega CD area).
void mcd_cart_port_init(void);
