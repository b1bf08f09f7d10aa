// The Mega CD's CD controller: its DMA into the CPUs' memories and the host-data port.
#pragma once

#include <cstdint>

// Runs the DMA up to a sub time.
void cd_controller_dma_update(uint32_t sub_time);
// The next host-data word for the given reader (MEGACD_CPU_MAIN or MEGACD_CPU_SUB).
uint32_t cd_controller_host_read(int cpu);
// The DMA writers into PRG-RAM and into word RAM in the 2M layout.
void cd_controller_dma_prg_ram(uint32_t n);
void cd_controller_dma_word_ram_2m(uint32_t n);
