// Netplay services the shell calls (stand-in until frontend/netplay lands).
#pragma once

void netplay_init(const void *callbacks);
void netplay_shutdown(void);
int netplay_state(void);
int netplay_active(void);
const char *netplay_status_text(void);
