// The Sega Pico as the machine side reaches it.
#pragma once

// The ADPCM chip's interrupt level and its sample queue's count.
int pico_pcm_irq_level(void);
int pico_pcm_queue_count(void);
// The level the Pico asks for after an acknowledge at level.
int LumoPicoIrqAck(int level);

#include <cstdint>

// The speech chip for count output samples added to out (null: it advances silently), and
// its step for the present output rate.
void LumoPicoPCMUpdate(int16_t* out, int count, int stereo);
void LumoPicoPCMRerate(void);
