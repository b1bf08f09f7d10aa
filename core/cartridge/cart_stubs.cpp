// Stand-ins for hooks whose owners are not built yet. Remove each one when its owner lands.

// The cheat layer re-applies its ROM patches after an 8-bit bank switch; until the cheat
// layer exists there is nothing to re-apply.
void cheats_reapply_rom_patches(void) {}

// No MP3-soundtrack player is built, so its buffer has no rate to follow.
void mp3_cart_set_rate(int rate) {}
