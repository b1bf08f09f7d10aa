// Stand-in until the toasts, the credits window and the easter eggs are built.
#include "stubs/toasts.h"

void birthday_check(void) {}
void credits_key_watch(int, unsigned) {}
