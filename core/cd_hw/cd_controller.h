// The Mega CD's CD controller: a sector decoder with a 16 KB buffer, the host-data port
// and its DMA into PRG-RAM, word RAM and the PCM chip's wave RAM.
#pragma once

#include <cstdint>

enum : uint32_t {
    CDC_RAM_SIZE = 0x4000,
    CDC_RAM_TAIL = 2352,  // a sector written across the end lands here and is copied to the start
};

// A DMA destination writer: moves n bytes from the buffer.
typedef void (*CdDmaWriter)(uint32_t n);

struct CdcState {
    uint8_t ifstat;  // active-low flags: bit 5 DECI, bit 6 DTEI, bit 3 DTBSY, bit 1 DTEN
    uint8_t ifctrl;  // bit 5 DECI enable, bit 6 DTEI enable, bit 1 DOUTEN
    uint16_t dbc;    // bytes to transfer minus 1
    uint16_t dac;    // next buffer byte to transfer
    uint16_t pt;     // where the last sector was written
    uint16_t wa;
    uint8_t ctrl0;       // bit 7 DECEN, bit 4 AUTORQ, bit 2 WRRQ
    uint8_t ctrl1;       // bit 3 MODRQ, bit 2 FORMRQ, bit 0 header set read back
    uint8_t head[2][4];  // set 0 the sector header, set 1 the mode-2 sub-header
    uint8_t stat[4];
    int32_t cycles;    // time the DMA has reached
    int32_t deci_end;  // when the decoder interrupt of the last sector ends
    CdDmaWriter dma_writer;
    CdDmaWriter dma_suspended;  // waiting while its destination belongs to the main CPU
    uint8_t ram[CDC_RAM_SIZE + CDC_RAM_TAIL];
    uint8_t reg_mask;  // register address mask: 31 on models 2 and 3, else 15
    uint8_t irq;       // pending controller interrupts: 0x20 decoder, 0x40 end of transfer
};

enum : uint8_t {
    CDC_DTEN = 0x02,
    CDC_DTBSY = 0x08,
    CDC_DECI = 0x20,
    CDC_DTEI = 0x40,
    CDC_DOUTEN = 0x02,
    CDC_DECEN = 0x80,
    CDC_AUTORQ = 0x10,
    CDC_WRRQ = 0x04,
    CDC_MODRQ = 0x08,
};

void cdc_init(void);
void cdc_reset(void);
// The register at $05, then $05 steps.
void cdc_register_write(uint32_t data);
uint32_t cdc_register_read(void);
// The latched host-data word for the reader (MEGACD_CPU_MAIN or MEGACD_CPU_SUB); the next
// word is latched.
uint32_t cd_controller_host_read(int cpu);
// Starts the transfer for the current destination ($04 DD).
void cdc_transfer_setup(void);
// Runs the active DMA up to a Mega CD time.
void cd_controller_dma_update(uint32_t time);
// One sector passed by the drive: its header (minutes, seconds, frames as BCD, mode), or
// null for none.
void cdc_decoder_update(const uint8_t *header);

// The DMA writers.
void cd_controller_dma_prg_ram(uint32_t n);
void cd_controller_dma_word_ram_2m(uint32_t n);
void cdc_dma_word_ram_1m_bank0(uint32_t n);
void cdc_dma_word_ram_1m_bank1(uint32_t n);
void cdc_dma_pcm(uint32_t n);

enum : uint32_t { CDC_STATE_SIZE = 18769 };

// The controller's block; the DMA writer is stored as a code. Loading takes any bytes
// of a whole block: it returns CDC_STATE_SIZE, or 0 with nothing changed when length
// is short of it.
uint32_t cdc_save_state(uint8_t *buffer);
uint32_t cdc_load_state(const uint8_t *buffer, uint32_t length);
