// Stand-ins for hooks whose owners are not built yet. Remove each one when its owner lands.

// No MP3-soundtrack player is built, so its buffer has no rate to follow.
void mp3_cart_set_rate(int rate) {}
