// The Mega CD's PCM sound chip.
#pragma once

void megacd_pcm_init(double clock, int rate);
void megacd_pcm_update(int samples);
