// Stand-in until netplay is built: the netplay services the shell calls.
#pragma once

void netplay_init(const void *callbacks);
void netplay_shutdown(void);
int netplay_state(void);
int netplay_active(void);
const char *netplay_status_text(void);
