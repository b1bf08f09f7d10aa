/*
 * Turns the Netplay window's buttons into calls on netplay_dialog_host and gathers the replies in
 * one NetplayDialogState. netplay_dialog_open must run first, because it zeroes that state.
 * Hosting is settled within one call, but joining spans several: netplay_dialog_join starts it,
 * netplay_dialog_join_tick is called until it returns nonzero, and netplay_dialog_close cancels an
 * attempt still pending. settings_save runs only after netplay reports success, and a null
 * callback is skipped or counts as failure.
 */
#include "netplay_dialog.h"

#include <cstdio>
#include <cstring>

NetplayDialogHost netplay_dialog_host;

namespace {

// Bytes of a field up to its terminator or its size.
int field_length(const char *field, size_t size)
{
    // The search stops at size, so a field filled to its last byte is not read past its end.
    const void *end = std::memchr(field, 0, size);
    return end ? (int)((const char *)end - field) : (int)size;
}

void set_status(NetplayDialogState *state, const char *text)
{
    std::snprintf(state->status, sizeof state->status, "%s", text);
}

void copy_field(char *out, size_t size, const char *text)
{
    // Cuts the text to 63 bytes and always terminates it; null becomes an empty string.
    std::snprintf(out, size, "%.*s", NETPLAY_DIALOG_FIELD_MAX, text ? text : "");
}

}  // namespace

void netplay_dialog_delay_text(int delay, char *out, size_t size)
{
    std::snprintf(out, size, "%d frame%s", delay, delay == 1 ? "" : "s");
}

void netplay_dialog_host_row(const NetplayDialogFound *host, char *out, size_t size)
{
    int game = field_length(host->game, sizeof host->game);
    // Each precision limits how much of a field is printed, since it may lack a terminator; 7 is
    // the length of "no game".
    std::snprintf(out, size, "%.*s  -  %.*s  (%.*s)%s", field_length(host->computer, sizeof host->computer),
                  host->computer, game ? game : 7, game ? host->game : "no game",
                  field_length(host->address, sizeof host->address), host->address,
                  host->code_required ? "  [code needed]" : "");
}

void netplay_dialog_address_line(char *out, size_t size)
{
    const char *a = netplay_dialog_host.local_addresses ? netplay_dialog_host.local_addresses() : "";
    std::snprintf(out, size, "Your address on this network: %s", a && a[0] ? a : "(unknown)");
}

void netplay_dialog_open(NetplayDialogState *state)
{
    std::memset(state, 0, sizeof *state);
    set_status(state, "Both players must open the same game and use the same Vantrel.exe.");
}

int netplay_dialog_host_game(NetplayDialogState *state, int port, const char *code, int delay_selection, int upnp)
{
    const NetplayDialogHost &h = netplay_dialog_host;
    // Selections 0 to 3 give delays of 1 to 4 frames; -1 or 4 gives 2.
    int delay = delay_selection >= 0 && delay_selection < NETPLAY_DIALOG_DELAYS ? delay_selection + 1 : 2;
    char session_code[NETPLAY_DIALOG_FIELD_MAX + 1];
    copy_field(session_code, sizeof session_code, code);
    // The router choice is applied before the host call, so it stays set even if hosting then
    // fails.
    if (h.upnp) *h.upnp = upnp ? 1 : 0;
    if (h.set_upnp) h.set_upnp(upnp ? 1 : 0);
    char reason[NETPLAY_DIALOG_REASON_SIZE] = "";
    bool ok = h.host && h.host(port, session_code, delay, reason, (int)sizeof reason);
    // The code is a secret: nothing keeps it past the call.
    volatile char *wipe = session_code;
    // Writing through volatile keeps the compiler from dropping the clearing of an array that is
    // not read again. It comes before the result is tested, so failure clears it too.
    for (size_t i = 0; i < sizeof session_code; i++) wipe[i] = 0;
    if (!ok) {
        set_status(state, reason[0] ? reason : "Hosting did not start.");
        return 0;
    }
    if (h.port) *h.port = port;
    if (h.delay) *h.delay = delay;
    if (h.settings_save) h.settings_save();
    const char *a = h.local_addresses ? h.local_addresses() : "";
    if (h.notify) h.notify("Hosting: waiting for Player 2 (%s, port %d)", a && a[0] ? a : "this PC", port);
    return 1;
}

int netplay_dialog_find(NetplayDialogState *state)
{
    const NetplayDialogHost &h = netplay_dialog_host;
    int n = h.find_hosts ? h.find_hosts(state->found, NETPLAY_DIALOG_FOUND_MAX) : 0;
    // The count comes from the callback, so it is held to 0 through 8 before anything indexes
    // found with it.
    if (n < 0) n = 0;
    if (n > NETPLAY_DIALOG_FOUND_MAX) n = NETPLAY_DIALOG_FOUND_MAX;
    state->found_count = n;
    if (!n) set_status(state, "No hosts found. Type the host's address below, or ask them to Host first.");
    else if (state->found[0].code_required) set_status(state, "Found a host. Enter its session code, then Join.");
    else set_status(state, "Found a host. Press Join.");
    return n;
}

int netplay_dialog_join(NetplayDialogState *state, const char *address, int port, const char *code)
{
    const NetplayDialogHost &h = netplay_dialog_host;
    char where[NETPLAY_DIALOG_FIELD_MAX + 1], session_code[NETPLAY_DIALOG_FIELD_MAX + 1];
    copy_field(where, sizeof where, address);
    copy_field(session_code, sizeof session_code, code);
    char reason[NETPLAY_DIALOG_REASON_SIZE] = "";
    bool ok = h.join_start && h.join_start(where, port, session_code, reason, (int)sizeof reason);
    volatile char *wipe = session_code;
    for (size_t i = 0; i < sizeof session_code; i++) wipe[i] = 0;
    if (!ok) {
        set_status(state, reason[0] ? reason : "Joining did not start.");
        return 0;
    }
    // Both arrays are 64 bytes. The address waits here and reaches the settings only once the join
    // succeeds.
    std::memcpy(state->pending_address, where, sizeof where);
    state->connecting = 1;
    set_status(state, "Connecting... (Cancel stops it)");
    return 1;
}

int netplay_dialog_join_tick(NetplayDialogState *state)
{
    const NetplayDialogHost &h = netplay_dialog_host;
    if (!state->connecting) return 0;
    char reason[NETPLAY_DIALOG_REASON_SIZE] = "";
    // Without a poll callback the attempt fails at once instead of waiting forever.
    int r = h.join_poll ? h.join_poll(reason, (int)sizeof reason) : -1;
    if (r == 0) return 0;
    // Cleared on either outcome, so the result is reported once and later ticks return 0.
    state->connecting = 0;
    if (r < 0) {
        set_status(state, reason[0] ? reason : "The connection failed.");
        return -1;
    }
    if (h.address) std::snprintf(h.address, 64, "%s", state->pending_address);
    if (h.settings_save) h.settings_save();
    return 1;
}

void netplay_dialog_close(NetplayDialogState *state)
{
    if (state->connecting && netplay_dialog_host.join_cancel) netplay_dialog_host.join_cancel();
    // Makes a second close or a late tick do nothing.
    state->connecting = 0;
}
