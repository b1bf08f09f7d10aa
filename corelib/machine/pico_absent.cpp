// Stand-in until the Pico lands: the ADPCM chip never interrupts and is silent.
#include "pico.h"

int pico_pcm_irq_level(void) { return 0; }
int pico_pcm_queue_count(void) { return 0; }
int LumoPicoIrqAck(int) { return 0; }
void LumoPicoPCMUpdate(int16_t*, int, int) {}
void LumoPicoPCMRerate(void) {}
