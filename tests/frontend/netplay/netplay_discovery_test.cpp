// LAN discovery: the datagrams byte for byte, the duplicate rule, the address classes,
// the search against fake peers and the host's answers on loopback, with the limits on
// whom and how often it answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netplay/discovery.h"
#include "netplay/net_address.h"
#include "netplay_router_fakes.h"
#include "netplay_router_test.h"
#include "utf8_cut_cases.h"

namespace {

// Runs the program's own builder and then bends the result: byte 5 takes the given version, and
// the length is cut or padded with 0xEE. With 88 the last byte of the game field is lost; with 100
// eleven bytes follow the answer. The layout itself is held to a literal in
// QueryAndAnswerByteForByte, so the other tests can lean on this helper.
std::vector<uint8_t> answer_bytes(int port, int code, const char *computer, const char *game, int length = 89,
                                  int version = 1)
{
    std::vector<uint8_t> out(89);
    discovery_build_answer(out.data(), port, code != 0, computer, game);
    out[5] = (uint8_t)version;
    out.resize((size_t)length, 0xEE);
    return out;
}

}  // namespace

TEST(DiscoveryDatagrams, GameNameIsCutBetweenCharacters)
{
    const int limit = DISCOVERY_GAME_FIELD - 1;
    for (const Utf8CutCase &c : utf8_cut_cases) {
        SCOPED_TRACE(c.name);
        uint8_t answer[DISCOVERY_ANSWER_BYTES];
        discovery_build_answer(answer, 0x1234, false, "MEGA-PC", utf8_cut_text(c, limit).c_str());
        std::string field((const char *)answer + 41, DISCOVERY_GAME_FIELD);
        EXPECT_EQ(std::string(field.c_str()), utf8_cut_expected(c, limit));
    }
}

TEST(DiscoveryDatagrams, QueryAndAnswerByteForByte)
{
    uint8_t query[6];
    discovery_build_query(query);
    EXPECT_EQ(std::string((char *)query, 6), std::string("VNNP?\x01", 6));

    uint8_t answer[89];
    discovery_build_answer(answer, 0x1234, true, "MEGA-PC", "Sonic");
    std::vector<uint8_t> want(89, 0);
    // The port goes out low byte first, so 0x1234 becomes 34 12 at bytes 6 and 7, and two unlike
    // bytes show a swap. Byte 8 is the code flag. The rest of want is zero while answer starts
    // uninitialised, so the builder must also clear what the names leave unused.
    std::memcpy(want.data(), "VNNP!\x01\x34\x12\x01", 9);
    std::memcpy(want.data() + 9, "MEGA-PC", 7);
    std::memcpy(want.data() + 41, "Sonic", 5);
    EXPECT_EQ(std::vector<uint8_t>(answer, answer + 89), want);
    // The buffer still holds the former answer, so zeros at 8 and 41 mean that the flag and the
    // name were written again. A null game gives an empty name, and 55455 (bytes 9F D8) covers a
    // port above 32767.
    discovery_build_answer(answer, 55455, false, "", nullptr);
    EXPECT_EQ(answer[6] | answer[7] << 8, 55455);
    EXPECT_EQ(answer[8], 0);
    EXPECT_EQ(answer[41], 0);
}

TEST(DiscoveryDatagrams, QueriesAreTakenOnlyWhole)
{
    // Bytes after the sixth don't matter, but the first six must match exactly: the table has one
    // query that is too short and one each with a wrong sixth, fifth and fourth byte.
    struct Case {
        const char *bytes;
        int length;
        bool query;
    } cases[] = {
        {"VNNP?\x01", 6, true},  {"VNNP?\x01\x07\x07", 8, true}, {"VNNP?", 5, false},
        {"VNNP?\x02", 6, false}, {"VNNP!\x01", 6, false},        {"VNNQ?\x01", 6, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(discovery_is_query((const uint8_t *)c.bytes, c.length), c.query) << c.bytes << " " << c.length;
}

TEST(DiscoveryDatagrams, AnswersOf89BytesOrMoreAreRead)
{
    struct Case {
        int length, version;
        bool taken;
    } cases[] = {{88, 1, false}, {89, 1, true}, {100, 1, true}, {128, 1, true}, {89, 2, false}};
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes = answer_bytes(4321, 1, "PC", "Game", c.length, c.version);
        NetplayFoundHost host;
        // The address is taken from the sender, not from the datagram, as a number in host order:
        // C0 A8 01 05 is 192.168.1.5.
        bool taken = discovery_read_answer(bytes.data(), (int)bytes.size(), 0xC0A80105u, &host);
        EXPECT_EQ(taken, c.taken) << c.length << " " << c.version;
        if (taken) {
            EXPECT_STREQ(host.address, "192.168.1.5");
            EXPECT_EQ(host.port, 4321);
            EXPECT_STREQ(host.computer, "PC");
            EXPECT_STREQ(host.game, "Game");
            EXPECT_EQ(host.code_required, 1);
        }
    }
    // Full fields without terminators are cut to 31 and 47 characters.
    std::vector<uint8_t> full(89, 'x');
    // Nine header bytes, then x to the end: the computer field runs from 9 to 40 and the game
    // field from 41 to 88, 32 and 48 bytes wide. Each loses its last byte to a terminator, which
    // the reader has to add.
    std::memcpy(full.data(), "VNNP!\x01\x01\x00\x00", 9);
    NetplayFoundHost host;
    ASSERT_TRUE(discovery_read_answer(full.data(), 89, 0x7F000001u, &host));
    EXPECT_EQ(std::strlen(host.computer), 31u);
    EXPECT_EQ(std::strlen(host.game), 47u);
}

TEST(DiscoveryDatagrams, GameNamesAreCutTo47BytesOnWholeCharacters)
{
    struct Case {
        std::string game, sent;
    } cases[] = {
        {std::string(60, 'a'), std::string(47, 'a')},
        // "é" is two bytes: the 47th byte is its first, so it goes.
        {std::string(46, 'a') + "\xC3\xA9" + "bbb", std::string(46, 'a')},
        {std::string(45, 'a') + "\xC3\xA9" + "bbb", std::string(45, 'a') + "\xC3\xA9"},
        // A three-byte character cut after its second byte.
        {std::string(45, 'a') + "\xE2\x82\xAC", std::string(45, 'a')},
        {"Short", "Short"},
    };
    for (const Case &c : cases) {
        uint8_t answer[89];
        discovery_build_answer(answer, 1, false, "PC", c.game.c_str());
        std::string sent((char *)answer + 41);
        EXPECT_EQ(sent, c.sent) << c.game;
        // Byte 88 is the last of the game field, 41 + 47, and stays zero even for the 60-byte
        // name.
        EXPECT_EQ(answer[88], 0);
    }
}

TEST(DiscoveryDatagrams, OneHostOnTwoAddressesIsListedOnce)
{
    auto host = [](const char *address, int port, const char *computer, const char *game) {
        NetplayFoundHost h{};
        std::snprintf(h.address, sizeof h.address, "%s", address);
        h.port = (uint16_t)port;
        std::snprintf(h.computer, sizeof h.computer, "%s", computer);
        std::snprintf(h.game, sizeof h.game, "%s", game);
        return h;
    };
    NetplayFoundHost hosts[8];
    int n = discovery_add_host(hosts, 0, host("192.168.1.5", 5000, "PC", "Sonic"));
    // An entry counts as known when its address and port are already listed, or when port,
    // computer and game all match under another address. The cases run on one growing list, so
    // each is also compared with those accepted before it; n goes from 1 to 4.
    struct Case {
        NetplayFoundHost h;
        bool listed;
    } cases[] = {
        {host("10.0.0.5", 5000, "PC", "Sonic"), false},        // second adapter
        {host("192.168.1.5", 5000, "Other", "Other"), false},  // same address and port
        {host("192.168.1.5", 5001, "PC", "Sonic"), true},      // second host on the PC
        {host("10.0.0.6", 5000, "PC", "sonic"), true},         // names compare exactly
        {host("10.0.0.7", 5000, "pc", "Sonic"), true},
    };
    for (const Case &c : cases) {
        int before = n;
        n = discovery_add_host(hosts, n, c.h);
        EXPECT_EQ(n - before, c.listed ? 1 : 0) << c.h.address << " " << c.h.port;
    }
}

TEST(NetAddress, ClassesOfSenders)
{
    struct Case {
        const char *address;
        bool local, not_public;
    } cases[] = {
        {"10.0.0.138", true, true},    {"10.255.255.255", true, true}, {"172.16.0.1", true, true},
        {"172.31.255.1", true, true},  {"172.15.0.1", false, false},   {"172.32.0.1", false, false},
        {"192.168.1.1", true, true},   {"192.169.1.1", false, false},  {"169.254.3.4", true, true},
        {"169.253.3.4", false, false}, {"127.0.0.1", true, true},      {"127.8.9.1", true, true},
        {"100.64.0.1", false, true},   {"100.127.255.1", false, true}, {"100.128.0.1", false, false},
        {"100.63.0.1", false, false},  {"8.8.8.8", false, false},      {"0.1.2.3", false, true},
        {"203.0.113.7", false, false},
    };
    for (const Case &c : cases) {
        uint32_t a = 0;
        ASSERT_TRUE(net_parse_ipv4(c.address, &a)) << c.address;
        EXPECT_EQ(net_address_is_local(a), c.local) << c.address;
        EXPECT_EQ(net_address_not_public(a), c.not_public) << c.address;
        char text[16];
        net_address_text(a, text);
        EXPECT_STREQ(text, c.address);
    }
    // Exactly four parts of one to three digits, each up to 255, and nothing after them:
    // 1.2.3.0004 is refused for its length though its value would fit.
    for (const char *bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4 ", "a.b.c.d", "1..2.3", "1.2.3.0004"}) {
        uint32_t a;
        EXPECT_FALSE(net_parse_ipv4(bad, &a)) << bad;
    }
}

TEST_F(RouterTest, FindHostsListsFakePeersOnLoopback)
{
    int port = free_udp_port();
    ASSERT_GT(port, 0);
    // The search sends to this port, so it has to be set before netplay_find_hosts runs.
    net_endpoints.discovery_port = port;
    FakePeers peers;
    std::vector<uint8_t> query(6);
    discovery_build_query(query.data());
    peers.script = {
        {0, answer_bytes(5000, 1, "PC-ONE", "Sonic")},
        {1, answer_bytes(5000, 1, "PC-ONE", "Sonic")},  // the same host through its second adapter
        {0, answer_bytes(5001, 0, "PC-ONE", "Sonic")},  // a second host on that PC
        {0, answer_bytes(5002, 0, "SHORT", "x", 88)},
        {0, answer_bytes(5003, 0, "LONG", "Columns", 100)},
        {0, answer_bytes(5004, 0, "V2", "x", 89, 2)},
        {0, query},
        {1, answer_bytes(5005, 0, "PC-TWO", "")},
    };
    ASSERT_TRUE(peers.start(port));
    NetplayFoundHost hosts[8];
    std::memset(hosts, 0, sizeof hosts);
    int n = netplay_find_hosts(hosts, 8);
    peers.stop();
    ASSERT_EQ(n, 4);
    // In order of arrival: PC-ONE keeps the address that answered first.
    struct Want {
        const char *address;
        int port;
        const char *computer, *game;
        int code;
    } want[] = {{"127.0.0.1", 5000, "PC-ONE", "Sonic", 1},
                {"127.0.0.1", 5001, "PC-ONE", "Sonic", 0},
                {"127.0.0.1", 5003, "LONG", "Columns", 0},
                {"127.0.0.2", 5005, "PC-TWO", "", 0}};
#ifdef _WIN32
    // Wine shows datagrams from a second loopback address as coming from 127.0.0.1.
    want[3].address = hosts[3].address;
#endif
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(hosts[i].address, want[i].address) << i;
        EXPECT_EQ(hosts[i].port, want[i].port) << i;
        EXPECT_STREQ(hosts[i].computer, want[i].computer) << i;
        EXPECT_STREQ(hosts[i].game, want[i].game) << i;
        EXPECT_EQ(hosts[i].code_required, want[i].code) << i;
    }
}

TEST_F(RouterTest, FindHostsStopsWhenTheListIsFull)
{
    int port = free_udp_port();
    net_endpoints.discovery_port = port;
    FakePeers peers;
    peers.script = {
        {0, answer_bytes(5000, 0, "A", "")}, {0, answer_bytes(5001, 0, "B", "")}, {0, answer_bytes(5002, 0, "C", "")}};
    ASSERT_TRUE(peers.start(port));
    NetplayFoundHost hosts[2];
    uint32_t start = net_tick();
    int n = netplay_find_hosts(hosts, 2);
    uint32_t took = net_tick() - start;
    peers.stop();
    EXPECT_EQ(n, 2);
    // With both places taken the search ends at once instead of listening on, which the time limit
    // checks.
    EXPECT_LT(took, 700u);
    EXPECT_EQ(netplay_find_hosts(hosts, 0), 0);
    EXPECT_EQ(netplay_find_hosts(nullptr, 8), 0);
}

TEST_F(RouterTest, HostAnswersQueriesWhileItWaits)
{
    int port = free_udp_port();
    net_endpoints.discovery_port = port;
    game_title = std::string(60, 'g');
    int tcp = free_tcp_port();
    ASSERT_TRUE(host_session(tcp, "code"));
    Asker asker;
    ASSERT_TRUE(asker.open());
    asker.ask(port);
    std::vector<uint8_t> got;
    ASSERT_TRUE(asker.answer(&got, 0));
    char computer[32];
    net_computer_name(computer, sizeof computer);
    // All 89 bytes must agree: the port is that of the TCP session and not the discovery port, the
    // flag is 1 because a code is set, and the 60-letter title is cut to 47.
    EXPECT_EQ(got, answer_bytes(tcp, 1, computer, std::string(47, 'g').c_str()));

    // Another version is not answered; without a code the flag is 0.
    asker.ask(port, 2);
    EXPECT_FALSE(asker.answer(&got, 0, 100));
    use_side(0);
    netplay_stop(nullptr);
    ASSERT_TRUE(host_session(tcp, ""));
    asker.ask(port);
    ASSERT_TRUE(asker.answer(&got, 0));
    EXPECT_EQ(got[8], 0);
}

TEST_F(RouterTest, HostAnswersAtMostTenQueriesASecond)
{
    int port = free_udp_port();
    net_endpoints.discovery_port = port;
    ASSERT_TRUE(host_session(free_tcp_port(), "code"));
    Asker asker;
    ASSERT_TRUE(asker.open());
    // All fifteen are sent before the host polls, so they wait in its socket and are met at one
    // moment of the fake clock. The short real sleep gives them time to arrive.
    for (int i = 0; i < 15; i++) asker.ask(port);
    net_sleep(50);
    use_side(0);
    netplay_poll();
    int answered = asker.drain();
    EXPECT_EQ(answered, 10);
    // The limit is per full second: 999 ms after the burst the host is still silent, and one
    // millisecond later it answers again.
    fake_time += 999;
    asker.ask(port);
    std::vector<uint8_t> got;
    EXPECT_FALSE(asker.answer(&got, 0, 100));
    fake_time += 1;
    asker.ask(port);
    EXPECT_TRUE(asker.answer(&got, 0));
}

TEST_F(RouterTest, HostAnswersAgainAfterAFailedHandshakeButNotOnceRunning)
{
    int port = free_udp_port();
    net_endpoints.discovery_port = port;
    int tcp = free_tcp_port();
    ASSERT_TRUE(host_session(tcp, "right"));
    ASSERT_TRUE(join_session(tcp, "wrong"));
    // The wrong code costs only that connection. The host must be back in NETPLAY_HOSTING before
    // it is asked, since this is the state in which it answers.
    ASSERT_TRUE(
        pump([] { return !side_said[1].empty() && state_of(0) == NETPLAY_HOSTING && state_of(1) == NETPLAY_IDLE; }));
    Asker asker;
    ASSERT_TRUE(asker.open());
    asker.ask(port);
    std::vector<uint8_t> got;
    EXPECT_TRUE(asker.answer(&got, 0));

    fake_time += 5000;  // past the host's wait after a wrong code
    ASSERT_TRUE(join_session(tcp, "right"));
    ASSERT_TRUE(pump([] { return state_of(0) == NETPLAY_RUNNING && state_of(1) == NETPLAY_RUNNING; }));
    asker.ask(port);
    EXPECT_FALSE(asker.answer(&got, 0, 150));
}
