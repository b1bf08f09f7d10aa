// Stand-in until netplay is built: never a session.
#include "stubs/netplay.h"

void netplay_init(const void *) {}
void netplay_shutdown(void) {}
int netplay_state(void) { return 0; }
int netplay_active(void) { return 0; }
const char *netplay_status_text(void) { return ""; }
