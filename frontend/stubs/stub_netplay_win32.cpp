// Stand-in netplay: never a session.
#include "stubs/netplay.h"

#define WEAK

WEAK void netplay_init(const void *) {}
WEAK void netplay_shutdown(void) {}
WEAK int netplay_state(void) { return 0; }
WEAK int netplay_active(void) { return 0; }
WEAK const char *netplay_status_text(void) { return ""; }
