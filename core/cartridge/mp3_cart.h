// MP3-soundtrack cartridges: the player's output follows the machine's sample rate.
#pragma once

void mp3_cart_set_rate(int rate);
