// The Sega Pico as the machine side reaches it.
#pragma once

// The ADPCM chip's interrupt level and its sample queue's count.
int pico_pcm_irq_level(void);
int pico_pcm_queue_count(void);
// The level the Pico asks for after an acknowledge at level.
int LumoPicoIrqAck(int level);
