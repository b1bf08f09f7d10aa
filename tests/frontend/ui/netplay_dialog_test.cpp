// The Netplay window's model over a fake netplay: host rows, hosting and its delay, the
// join poll and what each path stores.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/ui/netplay_dialog.h"

namespace netplay_dialog_test {

// Both the script and the record of the fake netplay: the flags, reason, answers and hosts decide
// what the callbacks return, and the remaining fields keep what the model passed or stored. The -1
// values mark calls not made yet, as 0 is a real value for upnp_set.
struct Fake {
    std::string addresses = "192.168.1.20";
    bool host_ok = false, join_ok = true;
    std::string reason = "Port 55455 is in use.";
    std::vector<int> poll_answers;
    std::vector<NetplayDialogFound> hosts;
    int hosted_port = -1, hosted_delay = -1, upnp_set = -1, saves = 0, cancels = 0;
    std::string hosted_code, joined, notice;
    int32_t port = 55455, delay = 2, upnp = 0;
    char address[64] = "old.example";
} fake;

void copy_reason(char *reason, int size) { std::snprintf(reason, (size_t)size, "%s", fake.reason.c_str()); }

// Resets the fake and binds every callback to it. Call it before changing any fake field, because
// the reset discards earlier changes. The table holds pointers into the global, which stay valid
// because the reset assigns to the same object.
void bind()
{
    fake = Fake();
    netplay_dialog_host = {
        [] { return fake.addresses.c_str(); },
        [](NetplayDialogFound *out, int capacity) {
            // Writes no more than capacity entries but returns the full number of hosts, so the
            // model has to limit the count itself before using it as an array length.
            int n = 0;
            for (const NetplayDialogFound &h : fake.hosts)
                if (n < capacity) out[n++] = h;
            return (int)fake.hosts.size();
        },
        [](int port, const char *code, int delay, char *reason, int size) {
            // Arguments are recorded before the outcome is decided, so a refused Host can still be
            // checked for the delay and code it asked for.
            fake.hosted_port = port;
            fake.hosted_code = code;
            fake.hosted_delay = delay;
            if (!fake.host_ok) copy_reason(reason, size);
            return fake.host_ok;
        },
        [](const char *address, int port, const char *, char *reason, int size) {
            fake.joined = std::string(address) + ":" + std::to_string(port);
            if (!fake.join_ok) copy_reason(reason, size);
            return fake.join_ok;
        },
        [](char *reason, int size) {
            // Takes one answer from the front per poll. Once the list is used up the answer is 0,
            // still connecting; a negative answer also fills in the reason.
            int r = fake.poll_answers.empty() ? 0 : fake.poll_answers.front();
            if (!fake.poll_answers.empty()) fake.poll_answers.erase(fake.poll_answers.begin());
            if (r < 0) copy_reason(reason, size);
            return r;
        },
        [] { fake.cancels++; },
        [](int on) { fake.upnp_set = on; },
        &fake.port,
        &fake.delay,
        &fake.upnp,
        fake.address,
        [] { fake.saves++; },
        [](const char *format, const char *addresses, int port) {
            // The format comes from the model and takes the address text first and the port
            // second; the finished notice is kept for comparison.
            char text[256];
            std::snprintf(text, sizeof text, format, addresses, port);
            fake.notice = text;
        },
    };
}

// strncpy zero-fills short names but leaves no terminator on one that fills its field, so readers
// of computer and game must stop at the field's size.
NetplayDialogFound found(const char *address, uint16_t port, const char *computer, const char *game, int code)
{
    NetplayDialogFound h = {};
    std::strncpy(h.address, address, sizeof h.address);
    h.port = port;
    std::strncpy(h.computer, computer, sizeof h.computer);
    std::strncpy(h.game, game, sizeof h.game);
    h.code_required = code;
    return h;
}

TEST(NetplayDialog, HostRowsAndTexts)
{
    bind();
    NetplayDialogFound full = {};
    // Fills both fields to the last byte. The expected row has 32 and 48 letters, so formatting
    // must stop at each field's size and not run on into the next one.
    std::memset(full.computer, 'C', sizeof full.computer);  // unterminated names from the network
    std::memset(full.game, 'G', sizeof full.game);
    std::strcpy(full.address, "10.0.0.7");
    // The row leaves out the port, shows "no game" where the host has none open, and adds the code
    // tag when code_required is set.
    struct {
        NetplayDialogFound host;
        std::string row;
    } cases[] = {
        {found("192.168.1.5", 55455, "DESK", "Sonic", 0), "DESK  -  Sonic  (192.168.1.5)"},
        {found("192.168.1.6", 55456, "LAPTOP", "", 1), "LAPTOP  -  no game  (192.168.1.6)  [code needed]"},
        {full, std::string(32, 'C') + "  -  " + std::string(48, 'G') + "  (10.0.0.7)"},
    };
    for (const auto &c : cases) {
        char row[256];
        netplay_dialog_host_row(&c.host, row, sizeof row);
        EXPECT_EQ(std::string(row), c.row);
    }
    char text[128];
    const char *delays[] = {"1 frame", "2 frames", "3 frames", "4 frames"};
    // The singular is used for 1 alone, which is why each text is listed in full.
    for (int d = 1; d <= 4; d++) {
        netplay_dialog_delay_text(d, text, sizeof text);
        EXPECT_STREQ(text, delays[d - 1]);
    }
    netplay_dialog_address_line(text, sizeof text);
    EXPECT_STREQ(text, "Your address on this network: 192.168.1.20");
    fake.addresses = "";
    netplay_dialog_address_line(text, sizeof text);
    EXPECT_STREQ(text, "Your address on this network: (unknown)");
    NetplayDialogState s;
    netplay_dialog_open(&s);
    EXPECT_STREQ(s.status, "Both players must open the same game and use the same Vantrel.exe.");
}

// Runs refused and accepted hosting with selections inside and outside the delay list.
TEST(NetplayDialog, HostingStoresOnlyOnSuccess)
{
    // The delay is the list index plus one, so selection 3 hosts with 4. An index outside the four
    // choices, such as -1 for no selection or 7, falls back to 2.
    struct {
        bool ok;
        int selection;
        int delay;
    } cases[] = {{false, 0, 1}, {true, -1, 2}, {true, 3, 4}, {true, 7, 2}};
    for (const auto &c : cases) {
        // Bound anew per case, so the saves and stored values of one case cannot satisfy the next.
        bind();
        fake.host_ok = c.ok;
        NetplayDialogState s;
        netplay_dialog_open(&s);
        EXPECT_EQ(netplay_dialog_host_game(&s, 50000, "secret", c.selection, 1), c.ok ? 1 : 0);
        EXPECT_EQ(fake.hosted_delay, c.delay) << c.selection;
        EXPECT_EQ(fake.hosted_code, "secret");
        // These hold for both outcomes: the UPnP choice is passed to netplay and kept in the
        // setting even when hosting is refused, unlike the port and delay below.
        EXPECT_EQ(fake.upnp_set, 1);
        EXPECT_EQ(fake.upnp, 1);
        if (c.ok) {
            EXPECT_EQ(fake.port, 50000);
            EXPECT_EQ(fake.delay, c.delay);
            EXPECT_EQ(fake.saves, 1);
            EXPECT_EQ(fake.notice, "Hosting: waiting for Player 2 (192.168.1.20, port 50000)");
        } else {
            // The status is the reason text from netplay, unchanged. It names 55455 although 50000
            // was asked for, because the fake's reason is fixed.
            EXPECT_STREQ(s.status, "Port 55455 is in use.");
            EXPECT_EQ(fake.port, 55455);
            EXPECT_EQ(fake.delay, 2);
            EXPECT_EQ(fake.saves, 0);
            EXPECT_EQ(fake.notice, "");
        }
    }
    bind();
    fake.host_ok = true;
    fake.addresses = "";
    NetplayDialogState s;
    netplay_dialog_host_game(&s, 1024, "", 1, 0);
    // Hosting goes ahead without a known address; the notice puts "this PC" in its place.
    EXPECT_EQ(fake.notice, "Hosting: waiting for Player 2 (this PC, port 1024)");
    EXPECT_EQ(fake.upnp_set, 0);
}

TEST(NetplayDialog, FindHostsStatus)
{
    bind();
    NetplayDialogState s;
    netplay_dialog_open(&s);
    EXPECT_EQ(netplay_dialog_find(&s), 0);
    EXPECT_STREQ(s.status, "No hosts found. Type the host's address below, or ask them to Host first.");
    fake.hosts = {found("192.168.1.5", 1, "A", "", 1)};
    EXPECT_EQ(netplay_dialog_find(&s), 1);
    EXPECT_STREQ(s.status, "Found a host. Enter its session code, then Join.");
    // The fake reports ten hosts whatever the capacity, so this result shows that the model cuts
    // the count to NETPLAY_DIALOG_FOUND_MAX.
    fake.hosts.assign(10, found("192.168.1.9", 2, "B", "", 0));
    EXPECT_EQ(netplay_dialog_find(&s), NETPLAY_DIALOG_FOUND_MAX);
    EXPECT_STREQ(s.status, "Found a host. Press Join.");
}

// Follows a join from its start through its ticks, for a success, a failure while polling and a
// refusal at the start.
TEST(NetplayDialog, JoinPollResults)
{
    // Each poll sequence: the answers, the last tick's result, the address kept.
    struct {
        bool start_ok;
        std::vector<int> polls;
        int last;
        const char *address;
        int saves;
    } cases[] = {
        {true, {0, 0, 1}, 1, "host.example", 1},
        {true, {0, -1}, -1, "old.example", 0},
        {false, {}, 0, "old.example", 0},
    };
    // For {0, 0, 1} the first two ticks report 0, the third reports 1, and the typed address
    // replaces old.example with one save. For {0, -1} the second tick fails and the old address
    // stays, because the address is stored on connection and not when Join is pressed.
    for (const auto &c : cases) {
        bind();
        fake.join_ok = c.start_ok;
        fake.poll_answers = c.polls;
        fake.reason = "The connection was refused.";
        NetplayDialogState s;
        netplay_dialog_open(&s);
        EXPECT_EQ(netplay_dialog_join(&s, "host.example", 55460, "x"), c.start_ok ? 1 : 0);
        EXPECT_EQ(fake.joined, "host.example:55460");
        // Stays 0 when the join could not start, as no tick runs; last is 0 in that case.
        int r = 0;
        if (c.start_ok) {
            EXPECT_STREQ(s.status, "Connecting... (Cancel stops it)");
            for (size_t i = 0; i < c.polls.size(); i++) r = netplay_dialog_join_tick(&s);
        }
        EXPECT_EQ(r, c.last);
        EXPECT_EQ(s.connecting, 0);
        // Takes in both failures: the start that was refused (0) and the poll that failed (-1) put
        // netplay's reason in the status.
        if (c.last <= 0) EXPECT_STREQ(s.status, "The connection was refused.");
        EXPECT_STREQ(fake.address, c.address);
        EXPECT_EQ(fake.saves, c.saves);
    }
}

TEST(NetplayDialog, CloseWhileConnectingCancels)
{
    bind();
    NetplayDialogState s;
    netplay_dialog_open(&s);
    netplay_dialog_close(&s);
    // Closing with no join under way must not call cancel.
    EXPECT_EQ(fake.cancels, 0);
    // The 100-character address reaches netplay cut to 63, which with its terminator just fits a
    // 64-byte field such as fake.address. The poll list is empty, so the join stays connecting
    // until the close.
    netplay_dialog_join(&s, std::string(100, 'a').c_str(), 1, "");
    EXPECT_EQ(fake.joined, std::string(63, 'a') + ":1");
    EXPECT_EQ(s.connecting, 1);
    netplay_dialog_close(&s);
    EXPECT_EQ(fake.cancels, 1);
    EXPECT_EQ(s.connecting, 0);
    EXPECT_EQ(netplay_dialog_join_tick(&s), 0);  // no poll after the close
}

}  // namespace netplay_dialog_test
