// Stand-in until the toasts, the credits window and the easter eggs are built: no
// birthday toast, no credits key sequence.
#pragma once

void birthday_check(void);
// The credits key sequence watcher (every WM_KEYDOWN of the loop).
void credits_key_watch(int vk, unsigned flags);
