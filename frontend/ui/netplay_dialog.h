// The Netplay window's model: host with a port, input delay, optional session code and
// router port; find hosts on the network and join one by address, port and code. It calls
// netplay through the host record, shows its answers and keeps the last port, delay,
// address and router choice in the settings. Portable; the window is netplay_dialog_win32.h.
#pragma once

#include <cstddef>
#include <cstdint>

// A host found on the network. Its names come from any PC there: they are read within
// their sizes, terminated or not.
struct NetplayDialogFound {
    char address[48];
    uint16_t port;
    char computer[32];
    char game[48];
    int32_t code_required;
};

enum {
    NETPLAY_DIALOG_FOUND_MAX = 8,
    NETPLAY_DIALOG_REASON_SIZE = 300,
    NETPLAY_DIALOG_FIELD_MAX = 63,  // address and code, in characters
    NETPLAY_DIALOG_DELAYS = 4,
};

// What the program lends: netplay's calls, the settings and the notice.
struct NetplayDialogHost {
    const char *(*local_addresses)(void);
    int (*find_hosts)(NetplayDialogFound *hosts, int capacity);  // null: none found
    bool (*host)(int port, const char *code, int delay, char *reason, int size);
    bool (*join_start)(const char *address, int port, const char *code, char *reason, int size);
    int (*join_poll)(char *reason, int size);
    void (*join_cancel)(void);
    void (*set_upnp)(int on);
    int32_t *port, *delay, *upnp;
    char *address;  // 64 bytes
    void (*settings_save)(void);
    void (*notify)(const char *english_format, const char *addresses, int port);
};
extern NetplayDialogHost netplay_dialog_host;

// "%d frame%s" for a delay of 1 to 4.
void netplay_dialog_delay_text(int delay, char *out, size_t size);
// A found host's list row.
void netplay_dialog_host_row(const NetplayDialogFound *host, char *out, size_t size);
// "Your address on this network: %s", "(unknown)" when netplay knows none.
void netplay_dialog_address_line(char *out, size_t size);

// What the window holds between its calls.
struct NetplayDialogState {
    NetplayDialogFound found[NETPLAY_DIALOG_FOUND_MAX];
    int found_count;
    int connecting;
    char pending_address[NETPLAY_DIALOG_FIELD_MAX + 1];
    char status[NETPLAY_DIALOG_REASON_SIZE];
};

void netplay_dialog_open(NetplayDialogState *state);
// Host: the delay is the selection + 1, or 2 with none (-1). 1 when hosting began (the
// settings are stored and the notice shown); else the reason is the status.
int netplay_dialog_host_game(NetplayDialogState *state, int port, const char *code, int delay_selection, int upnp);
// Find Hosts: the hosts found (at most 8), and the status text for them.
int netplay_dialog_find(NetplayDialogState *state);
// 1 when a join began ("Connecting..."); else the reason is the status.
int netplay_dialog_join(NetplayDialogState *state, const char *address, int port, const char *code);
// The connect poll while connecting: 0 waiting, 1 joined (the address is stored), -1
// failed (the reason is the status, the saved address unchanged).
int netplay_dialog_join_tick(NetplayDialogState *state);
// Close: a running join is cancelled.
void netplay_dialog_close(NetplayDialogState *state);
