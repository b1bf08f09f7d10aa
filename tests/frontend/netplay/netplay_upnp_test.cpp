// Router port mapping against a fake router on 127.0.0.1: the search, the description,
// the SOAP requests byte for byte, the lease and old-mapping rules, the status texts of
// the session and the closing thread; and the texts it reads and writes, as tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "netplay/upnp.h"
#include "netplay_router_fakes.h"
#include "netplay_router_test.h"

namespace {

// The first service is a decoy with its own control URL, and the wanted one sits in a nested
// device. A scan that took the first controlURL would end up at /wrong.
const char description[] =
    "<?xml version=\"1.0\"?><root><device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1"
    "</deviceType><serviceList><service><serviceType>urn:schemas-upnp-org:service:Layer3Forwarding:1</serviceType>"
    "<controlURL>/wrong</controlURL></service></serviceList><deviceList><device><serviceList><service>"
    "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType><serviceId>urn:upnp-org:serviceId:"
    "WANIPConn1</serviceId><controlURL>/ctl/IPConn</controlURL></service></serviceList></device></deviceList>"
    "</device></root>";

// {PORT} stands for the port the fake router listens on, which is known once it runs. The ST line
// names another target than the one searched for, and the answer must still be accepted.
const char good_location[] = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: upnp:rootdevice\r\nLOCATION: "
                             "http://127.0.0.1:{PORT}/rootDesc.xml\r\n\r\n";

// The search texts differ in the ST line alone, so the target is the one parameter.
std::string search_text(const char *target)
{
    return std::string("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\nST: ") +
           target + "\r\n\r\n";
}

std::string soap_text(const std::string &control, int router_port, const std::string &action,
                      const std::string &arguments)
{
    // The body is built first because Content-Length in the header counts its bytes and nothing
    // else.
    std::string body = "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                       "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
                       action + " xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">" + arguments +
                       "</u:" + action + "></s:Body></s:Envelope>";
    return "POST " + control + " HTTP/1.0\r\nHOST: 127.0.0.1:" + std::to_string(router_port) +
           "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nSOAPAction: \"urn:schemas-upnp-org:service:WANIPConnection:1#" + action +
           "\"\r\nConnection: close\r\n\r\n" + body;
}

std::string add_arguments(int port, int lease)
{
    return "<NewRemoteHost></NewRemoteHost><NewExternalPort>" + std::to_string(port) +
           "</NewExternalPort><NewProtocol>TCP</NewProtocol><NewInternalPort>" + std::to_string(port) +
           "</NewInternalPort><NewInternalClient>127.0.0.1</NewInternalClient><NewEnabled>1</NewEnabled>"
           "<NewPortMappingDescription>Vantrel netplay</NewPortMappingDescription><NewLeaseDuration>" +
           std::to_string(lease) + "</NewLeaseDuration>";
}

// Remote host, external port and protocol together name one mapping, so the same arguments serve
// both DeletePortMapping and GetSpecificPortMappingEntry.
std::string port_arguments(int port)
{
    return "<NewRemoteHost></NewRemoteHost><NewExternalPort>" + std::to_string(port) +
           "</NewExternalPort><NewProtocol>TCP</NewProtocol>";
}

// The opening tag is 18 characters long, so the value starts at a + 18 and has b - a - 18
// characters. A request without both tags gives an empty string.
std::string lease_of(const std::string &request)
{
    size_t a = request.find("<NewLeaseDuration>");
    size_t b = request.find("</NewLeaseDuration>");
    return a == std::string::npos || b == std::string::npos ? "" : request.substr(a + 18, b - a - 18);
}

// The worker's run to its end, with the router as set up.
int run_worker(FakeRouter &router, int port)
{
    upnp_open_port(port);
    // The worker may already be done when the caller looks: never the state before the call.
    EXPECT_NE(upnp_status(), UPNP_NONE);
    // Waits until the worker has finished, so the status returned below is the final one. EXPECT
    // is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(router_idle(8000));
    return upnp_status();
}

}  // namespace

// The router already runs when a test body begins. Tests change its answers before they call
// upnp_open_port() or host a session, since the worker starts asking from then on.
struct Upnp : RouterTest {
    FakeRouter router;
    void SetUp() override
    {
        RouterTest::SetUp();
        router.description = description;
        // The outer list has one entry per search, the inner one the replies to that search, each
        // with a delay in milliseconds. Here the first search is answered at once with one reply.
        router.ssdp = {{{0, good_location}}};
        ASSERT_TRUE(router.start());
    }
};

TEST(UpnpTexts, SsdpLocation)
{
    // The header name matches in upper or lower case, spaces before the value are optional, and
    // the value ends at a line end or at the end of the text. A missing or blank value returns
    // false and leaves an empty string in out, which is not set beforehand.
    struct Case {
        const char *answer;
        bool found;
        const char *location;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.1/a.xml\r\n\r\n", true, "http://10.0.0.1/a.xml"},
        {"HTTP/1.1 200 OK\r\nLOCATION:     http://10.0.0.1:5000/a\r\nST: x\r\n", true, "http://10.0.0.1:5000/a"},
        {"HTTP/1.1 200 OK\r\nLocation:http://10.0.0.1/b\n", true, "http://10.0.0.1/b"},
        {"HTTP/1.1 200 OK\r\nlocation: http://10.0.0.1/c", true, "http://10.0.0.1/c"},
        {"HTTP/1.1 200 OK\r\nLOCATION:\r\nST: x\r\n\r\n", false, ""},
        {"HTTP/1.1 200 OK\r\nLOCATION:   \r\n", false, ""},
        {"HTTP/1.1 200 OK\r\nST: x\r\n\r\n", false, ""},
    };
    for (const Case &c : cases) {
        char out[UPNP_LOCATION_MAX + 1];
        EXPECT_EQ(upnp_ssdp_location(c.answer, out, sizeof out), c.found) << c.answer;
        EXPECT_STREQ(out, c.location) << c.answer;
    }
    // The value is 7 + 400 = 407 characters long. It is cut to fit the buffer and still counts as
    // found.
    std::string longest = "LOCATION: http://" + std::string(400, 'a');
    char out[UPNP_LOCATION_MAX + 1];
    ASSERT_TRUE(upnp_ssdp_location(longest.c_str(), out, sizeof out));
    EXPECT_EQ(std::strlen(out), 299u);
}

TEST(UpnpTexts, LocationSplitAndTrust)
{
    // A missing port becomes 80 and a missing path "/". Ports run from 1 to 65535: 0, 65536, an
    // empty port and trailing letters are refused, as are an empty host and schemes other than
    // http.
    struct Case {
        const char *location;
        bool split;
        const char *host;
        int port;
        const char *path;
        bool trusted;  // sent by 192.168.1.1
    } cases[] = {
        {"http://192.168.1.1:5000/rootDesc.xml", true, "192.168.1.1", 5000, "/rootDesc.xml", true},
        {"http://192.168.1.1/desc", true, "192.168.1.1", 80, "/desc", true},
        {"http://192.168.1.1", true, "192.168.1.1", 80, "/", true},
        {"http://192.168.1.1:65535/", true, "192.168.1.1", 65535, "/", true},
        {"http://192.168.1.2:5000/x", true, "192.168.1.2", 5000, "/x", false},  // another machine
        {"http://router.local:5000/x", true, "router.local", 5000, "/x", false},
        {"http://192.168.1.1:0/x", false, "", 0, "", false},
        {"http://192.168.1.1:65536/x", false, "", 0, "", false},
        {"http://192.168.1.1:/x", false, "", 0, "", false},
        {"http://192.168.1.1:80a/x", false, "", 0, "", false},
        {"http://:80/x", false, "", 0, "", false},
        {"https://192.168.1.1/x", false, "", 0, "", false},
        {"ftp://192.168.1.1/x", false, "", 0, "", false},
    };
    for (const Case &c : cases) {
        char host[UPNP_HOST_MAX + 1] = "", path[UPNP_LOCATION_MAX + 1] = "";
        int port = 0;
        bool split = upnp_split_location(c.location, host, sizeof host, &port, path, sizeof path);
        EXPECT_EQ(split, c.split) << c.location;
        // After a refused split the host, port and path mean nothing, so the table's remaining
        // columns are not compared.
        if (!split) continue;
        EXPECT_STREQ(host, c.host) << c.location;
        EXPECT_EQ(port, c.port) << c.location;
        EXPECT_STREQ(path, c.path) << c.location;
        // The sender is a number with its first part in the highest byte: C0 A8 01 01 is
        // 192.168.1.1. The host text has to name this same address; a name such as router.local
        // does not pass.
        EXPECT_EQ(upnp_location_trusted(host, 0xC0A80101u), c.trusted) << c.location;
    }
    // A public sender is not believed even about itself; a host name too long is refused.
    EXPECT_FALSE(upnp_location_trusted("8.8.8.8", 0x08080808u));
    EXPECT_TRUE(upnp_location_trusted("127.0.0.1", 0x7F000001u));
    // A host of 48 characters makes the split fail, where an overlong location or control URL is
    // cut and still accepted.
    std::string long_host = "http://" + std::string(48, '1') + "/x";
    char host[UPNP_HOST_MAX + 1], path[UPNP_LOCATION_MAX + 1];
    int port;
    EXPECT_FALSE(upnp_split_location(long_host.c_str(), host, sizeof host, &port, path, sizeof path));
}

TEST(UpnpTexts, DescriptionScanAndControlUrls)
{
    char service[UPNP_SERVICE_MAX + 1], control[UPNP_CONTROL_MAX + 1];
    // Runs on the full description, so the decoy service in front must be passed over.
    ASSERT_TRUE(upnp_find_control(description, service, sizeof service, control, sizeof control));
    EXPECT_STREQ(service, "urn:schemas-upnp-org:service:WANIPConnection:1");
    EXPECT_STREQ(control, "/ctl/IPConn");
    // A WANIPConnection service wins over a WANPPPConnection that stands before it, whatever its
    // version number. The control URL has to follow the service type, be closed, and hold no space
    // or line break. A relative one gains a leading slash, and an absolute one loses scheme, host
    // and port, leaving "/" if nothing remains.
    struct Case {
        std::string text;
        bool found;
        const char *service, *control;
    } cases[] = {
        {"<serviceType>urn:schemas-upnp-org:service:WANPPPConnection:1</serviceType><controlURL>ppp</controlURL>"
         "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:2</serviceType><controlURL>/ip2</controlURL>",
         true, "urn:schemas-upnp-org:service:WANIPConnection:2", "/ip2"},
        {"<serviceType>urn:schemas-upnp-org:service:WANPPPConnection:1</serviceType><controlURL>ppp/ctl</controlURL>",
         true, "urn:schemas-upnp-org:service:WANPPPConnection:1", "/ppp/ctl"},
        {"urn:schemas-upnp-org:service:WANIPConnection:1<controlURL>http://192.168.1.1:5431/uuid/ctl</controlURL>",
         true, "urn:schemas-upnp-org:service:WANIPConnection:1", "/uuid/ctl"},
        {"urn:schemas-upnp-org:service:WANIPConnection:1<controlURL>http://192.168.1.1</controlURL>", true,
         "urn:schemas-upnp-org:service:WANIPConnection:1", "/"},
        {"<controlURL>/before</controlURL>urn:schemas-upnp-org:service:WANIPConnection:1", false, "", ""},
        {"urn:schemas-upnp-org:service:WANIPConnection:1<controlURL>/open", false, "", ""},
        {"urn:schemas-upnp-org:service:WANIPConnection:1<controlURL></controlURL>", false, "", ""},
        {"urn:schemas-upnp-org:service:WANIPConnection:1<controlURL>/a\r\nX: y</controlURL>", false, "", ""},
        {"urn:schemas-upnp-org:service:WANIPConnection:1<controlURL>/a b</controlURL>", false, "", ""},
        {"urn:schemas-upnp-org:service:Layer3Forwarding:1<controlURL>/l3</controlURL>", false, "", ""},
    };
    for (const Case &c : cases) {
        // The buffers are shared by all cases, so they are emptied to keep one case's result from
        // showing up in the next.
        service[0] = control[0] = 0;
        EXPECT_EQ(upnp_find_control(c.text.c_str(), service, sizeof service, control, sizeof control), c.found)
            << c.text;
        if (c.found) {
            EXPECT_STREQ(service, c.service) << c.text;
            EXPECT_STREQ(control, c.control) << c.text;
        }
    }
    // The URL has 301 characters with its slash and is cut to 255, and the search still succeeds.
    std::string long_url =
        "urn:schemas-upnp-org:service:WANIPConnection:1<controlURL>/" + std::string(300, 'c') + "</controlURL>";
    ASSERT_TRUE(upnp_find_control(long_url.c_str(), service, sizeof service, control, sizeof control));
    EXPECT_EQ(std::strlen(control), 255u);
}

TEST(UpnpTexts, XmlValueAndStatusCodes)
{
    // Room for seven characters and the terminator, so "1234567890" becomes "1234567". The
    // returned pointer still lies behind the closing tag, so a caller can read on after a value
    // that was cut.
    char out[8];
    const char *after = upnp_xml_value("<a><b>1234567890</b>tail", "b", out, sizeof out);
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(out, "1234567");
    EXPECT_STREQ(after, "tail");
    EXPECT_EQ(upnp_xml_value("<b>open", "b", out, sizeof out), nullptr);
    // The closing tag has to come after the opening one; one that stands earlier does not count.
    EXPECT_EQ(upnp_xml_value("</b>x<b>", "b", out, sizeof out), nullptr);
    // A line that ends right after the code gives 0, as does one that does not begin as HTTP.
    // Reading stops at the first character that is no digit, so "2x0" gives 2.
    struct Case {
        const char *answer;
        int status;
    } cases[] = {{"HTTP/1.1 200 OK\r\n", 200},
                 {"HTTP/1.0 500 Internal", 500},
                 {"HTTP/1.1 200", 0},
                 {"HTTX/1.1 200 OK\r\n", 0},
                 {"", 0},
                 {"HTTP/1.1 2x0 OK\r\n", 2}};
    for (const Case &c : cases) EXPECT_EQ(upnp_http_status(c.answer, (int)std::strlen(c.answer)), c.status) << c.answer;
    EXPECT_EQ(upnp_error_code("<detail><errorCode>725</errorCode></detail>"), 725);
    // With no errorCode element the result is 0.
    EXPECT_EQ(upnp_error_code("<detail></detail>"), 0);
}

TEST(UpnpTexts, SoapRequestByteForByte)
{
    char request[4096];
    // The return value is the length of the request, and the comparison takes exactly that many
    // bytes.
    int n = upnp_soap_request(request, sizeof request, "/ctl/IPConn", "127.0.0.1", 5000,
                              "urn:schemas-upnp-org:service:WANIPConnection:1", "AddPortMapping",
                              add_arguments(55455, 7200).c_str());
    std::string want = soap_text("/ctl/IPConn", 5000, "AddPortMapping", add_arguments(55455, 7200));
    EXPECT_EQ(std::string(request, (size_t)n), want);
    // soap_text() computes its length from its own body, so the number is also written out here.
    // An unintended change to the expected body then shows up.
    EXPECT_NE(want.find("Content-Length: 595\r\n"), std::string::npos) << want;
    // A request that does not fit the buffer is refused with -1 instead of being cut.
    EXPECT_EQ(upnp_soap_request(request, 100, "/c", "h", 1, "s", "a", ""), -1);
}

TEST(UpnpTexts, OpenedTextsByExternalAddress)
{
    struct Case {
        const char *external;
        const char *text;
    } cases[] = {
        {"", "Router port 4000 opened."},
        {"203.0.113.7", "Router port 4000 opened. Friends join 203.0.113.7, port 4000."},
        {"100.128.0.1", "Router port 4000 opened. Friends join 100.128.0.1, port 4000."},
        {"100.64.0.1", nullptr},
        {"10.0.0.138", nullptr},
        {"192.168.0.1", nullptr},
        {"0.0.0.0", nullptr},
        {"router", "Router port 4000 opened. Friends join router, port 4000."},
    };
    for (const Case &c : cases) {
        char out[UPNP_TEXT_MAX + 1];
        upnp_opened_text(out, sizeof out, 4000, c.external);
        std::string want = c.text
                               ? c.text
                               : std::string("Router port 4000 opened, but the router's own address (") + c.external +
                                     ") is not a public one: friends outside your network cannot reach it (the "
                                     "internet provider shares one address between customers, or another router "
                                     "sits in front). Friends on your own network can join.";
        EXPECT_EQ(out, want) << c.external;
    }
}

TEST_F(Upnp, OpensThePortWithTheRequestsAsWritten)
{
    ASSERT_EQ(run_worker(router, 45000), UPNP_OPEN) << upnp_status_text();
    EXPECT_STREQ(upnp_status_text(), "Router port 45000 opened. Friends join 203.0.113.7, port 45000.");
    // The first target was answered, so the worker does not go on to the other two.
    ASSERT_EQ(router.searches.size(), 1u);
    EXPECT_EQ(router.searches[0], search_text("urn:schemas-upnp-org:device:InternetGatewayDevice:1"));
    // The order is fixed: fetch the description, add the mapping, then ask for the external
    // address that the status text needs.
    ASSERT_EQ(router.requests.size(), 3u);
    EXPECT_EQ(router.requests[0], "GET /rootDesc.xml HTTP/1.0\r\nHOST: 127.0.0.1:" + std::to_string(router.http_port) +
                                      "\r\nConnection: close\r\n\r\n");
    // The first attempt asks for a lease of 7200 seconds; LeaseRules covers what follows if the
    // router refuses it.
    EXPECT_EQ(router.requests[1],
              soap_text("/ctl/IPConn", router.http_port, "AddPortMapping", add_arguments(45000, 7200)));
    EXPECT_EQ(router.requests[2], soap_text("/ctl/IPConn", router.http_port, "GetExternalIPAddress", ""));
    std::vector<std::string> lines = logged_with("UPnP: ");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "UPnP: router at 127.0.0.1:" + std::to_string(router.http_port) +
                            ", control /ctl/IPConn, this PC 127.0.0.1");
    EXPECT_EQ(lines[1], "UPnP: Router port 45000 opened. Friends join 203.0.113.7, port 45000.");

    // The closing thread deletes the mapping.
    EXPECT_EQ(upnp_close_port(), UPNP_OPEN);
    EXPECT_EQ(upnp_status(), UPNP_NONE);
    EXPECT_STREQ(upnp_status_text(), "");
    // The deletion runs on its own thread after upnp_close_port() has returned, so the fourth
    // request can be expected only once that thread is done.
    ASSERT_TRUE(router_idle(8000));
    router.stop();
    ASSERT_EQ(router.requests.size(), 4u);
    EXPECT_EQ(router.requests[3],
              soap_text("/ctl/IPConn", router.http_port, "DeletePortMapping", port_arguments(45000)));
    EXPECT_EQ(logged_with("UPnP: router port 45000 closed again").size(), 1u);
}

TEST_F(Upnp, LeaseRules)
{
    // The timed lease is tried first. A router that offers only permanent leases refuses 7200 and
    // gets a second request with 0. One that refuses permanent leases never sees a 0, because its
    // first answer was already a success.
    struct Case {
        const char *name;
        bool only_permanent, refuse_permanent;
        std::vector<std::string> leases;
    } cases[] = {
        {"takes a timed lease", false, false, {"7200"}},
        {"refuses a permanent lease", false, true, {"7200"}},
        {"offers only permanent leases", true, false, {"7200", "0"}},
    };
    for (const Case &c : cases) {
        // A new router for each case, so its recorded requests and counts start empty.
        FakeRouter r;
        r.description = description;
        r.ssdp = {{{0, good_location}}};
        r.only_permanent = c.only_permanent;
        r.refuse_permanent = c.refuse_permanent;
        ASSERT_TRUE(r.start());
        EXPECT_EQ(run_worker(r, 45001), UPNP_OPEN) << c.name << ": " << upnp_status_text();
        std::vector<std::string> leases;
        // The "#" occurs in the SOAPAction header and not before the action name in the body, so
        // the search picks out requests by their action.
        for (const std::string &request : r.requests)
            if (request.find("#AddPortMapping") != std::string::npos) leases.push_back(lease_of(request));
        EXPECT_EQ(leases, c.leases) << c.name;
        upnp_close_port();
        ASSERT_TRUE(router_idle(8000));
        r.stop();
        // One deletion is expected in the third case too, although the mapping took two attempts
        // there.
        EXPECT_EQ(r.count("DeletePortMapping"), 1) << c.name;
    }
}

TEST_F(Upnp, AnOldMappingOfThisPcIsDeletedAndTheAddRetried)
{
    // The router reports the port as already mapped to this address, which is the one the worker
    // has itself.
    router.existing_client = "127.0.0.1";
    ASSERT_EQ(run_worker(router, 45002), UPNP_OPEN) << upnp_status_text();
    // The refused add leads to a question about who holds the port. The answer is this PC, so the
    // old mapping is deleted and the add sent once more.
    std::vector<std::string> want = {"AddPortMapping", "GetSpecificPortMappingEntry", "DeletePortMapping",
                                     "AddPortMapping", "GetExternalIPAddress"};
    EXPECT_EQ(router.actions, want);
    // requests also holds the GET for the description, which actions does not, so the second
    // action is the third request.
    EXPECT_EQ(router.requests[2],
              soap_text("/ctl/IPConn", router.http_port, "GetSpecificPortMappingEntry", port_arguments(45002)));
}

TEST_F(Upnp, AnotherPcsMappingIsKept)
{
    // An address other than this PC's. The worker stops after asking: it neither deletes the
    // mapping nor tries the add again.
    router.existing_client = "192.168.1.77";
    ASSERT_EQ(run_worker(router, 45003), UPNP_FAILED);
    // The number in the text is the HTTP status of the refusal.
    EXPECT_STREQ(upnp_status_text(),
                 "The router refused to open port 45003 (answer 500). Forward it by hand if friends cannot join.");
    std::vector<std::string> want = {"AddPortMapping", "GetSpecificPortMappingEntry"};
    EXPECT_EQ(router.actions, want);
    EXPECT_EQ(logged_with("UPnP: The router refused").size(), 1u);
}

TEST_F(Upnp, ControlUrlWithSchemeHostAndPortIsCutToItsPath)
{
    // The service and its control URL stand here without the usual device elements around them;
    // the scan looks for the texts and needs no complete document.
    router.description = "<serviceType>urn:schemas-upnp-org:service:WANPPPConnection:1</serviceType>"
                         "<controlURL>http://127.0.0.1:{PORT}/upnp/control/WANPPPConn1</controlURL>";
    // An address from the shared provider range changes the text, not the result: the status is
    // still UPNP_OPEN.
    router.external = "100.64.0.1";
    ASSERT_EQ(run_worker(router, 45004), UPNP_OPEN);
    ASSERT_GE(router.requests.size(), 2u);
    // The first 36 characters reach up to "HTTP/", so the check fails if scheme, host or port were
    // left in the request line.
    EXPECT_EQ(router.requests[1].compare(0, 36, "POST /upnp/control/WANPPPConn1 HTTP/"), 0) << router.requests[1];
    // The action has to carry the service type found in the description, here WANPPPConnection,
    // and not a fixed WANIPConnection.
    EXPECT_NE(router.requests[1].find("SOAPAction: \"urn:schemas-upnp-org:service:WANPPPConnection:1#AddPortMapping\""),
              std::string::npos);
    EXPECT_NE(std::string(upnp_status_text()).find("(100.64.0.1) is not a public one"), std::string::npos);
}

TEST_F(Upnp, AnEmptyLocationIsPassedOverForTheNextAnswer)
{
    // Both replies belong to one search. The blank location comes at once and the usable one 20 ms
    // later, so the worker has to keep listening after an answer it cannot use.
    router.ssdp = {{{0, "HTTP/1.1 200 OK\r\nLOCATION:\r\nST: x\r\n\r\n"},
                    {20, "HTTP/1.1 200 OK\r\nLOCATION:      http://127.0.0.1:{PORT}/rootDesc.xml\r\n\r\n"}}};
    ASSERT_EQ(run_worker(router, 45005), UPNP_OPEN) << upnp_status_text();
    // One search shows that the blank answer did not send the worker on to its next target.
    EXPECT_EQ(router.searches.size(), 1u);
    EXPECT_EQ(router.requests[0].compare(0, 22, "GET /rootDesc.xml HTTP"), 0);
}

TEST_F(Upnp, ALocationNamingAnotherHostIsSkipped)
{
    // Each search gets an answer pointing elsewhere; nothing is asked over HTTP.
    std::vector<SsdpReply> elsewhere = {{0, "HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.5:{PORT}/rootDesc.xml\r\n\r\n"},
                                        {0, "HTTP/1.1 200 OK\r\nLOCATION: http://127.0.0.1:0/rootDesc.xml\r\n\r\n"}};
    router.ssdp = {elsewhere, elsewhere, elsewhere};
    ASSERT_EQ(run_worker(router, 45006), UPNP_FAILED);
    EXPECT_STREQ(upnp_status_text(), "No router answered (UPnP may be switched off on it). Forward the port by hand if "
                                     "friends cannot join.");
    ASSERT_EQ(router.searches.size(), 3u);
    // With no usable answer the worker goes from the gateway device to WANIPConnection and then
    // WANPPPConnection, and gives up after the third.
    EXPECT_EQ(router.searches[1], search_text("urn:schemas-upnp-org:service:WANIPConnection:1"));
    EXPECT_EQ(router.searches[2], search_text("urn:schemas-upnp-org:service:WANPPPConnection:1"));
    EXPECT_TRUE(router.requests.empty());
}

TEST_F(Upnp, StoppingDuringTheSearchWaitsAtMostFourSeconds)
{
    // Three answers without a location, 1.1 s apart, keep the worker searching past 4 s.
    router.ssdp = {{{1100, "HTTP/1.1 200 OK\r\nST: x\r\n\r\n"},
                    {2200, "HTTP/1.1 200 OK\r\nST: x\r\n\r\n"},
                    {3300, "HTTP/1.1 200 OK\r\nST: x\r\n\r\n"}}};
    // Started directly, because run_worker() would wait for the end and this test has to stop in
    // the middle.
    upnp_open_port(45007);
    // Gives the worker time to send its search before the stop.
    net_sleep(50);
    uint32_t start = net_tick();
    // Blocks while it waits for the worker, then returns the status from before the stop.
    EXPECT_EQ(upnp_close_port(), UPNP_OPENING);
    uint32_t took = net_tick() - start;
    // The bounds leave room around 4000 ms for timer steps and a busy machine. Less than 3900
    // would mean that the wait ended early.
    EXPECT_GE(took, 3900u);
    EXPECT_LE(took, 4600u);
    EXPECT_EQ(upnp_status(), UPNP_NONE);
    // A new opening while the worker still runs is ignored.
    upnp_open_port(45008);
    EXPECT_EQ(upnp_status(), UPNP_NONE);
    // The worker now ends by itself. The checks below show that its late result does not replace
    // the cleared status and text.
    ASSERT_TRUE(router_idle(8000));
    router.stop();
    EXPECT_EQ(upnp_status(), UPNP_NONE);
    EXPECT_STREQ(upnp_status_text(), "");
    EXPECT_TRUE(router.requests.empty());
}

TEST_F(Upnp, SessionSuffixesAndOneMessage)
{
    int port = free_tcp_port();
    use_side(0);
    netplay_set_upnp(1);
    ASSERT_TRUE(host_session(port, "code"));
    // Read straight after hosting, while the worker is still on its way, so the suffix is the one
    // for an opening in progress.
    EXPECT_EQ(std::string(netplay_status_text()),
              "Netplay: waiting for Player 2 on port " + std::to_string(port) + " (opening the router port...)");
    ASSERT_TRUE(pump_for([] { return upnp_status() == UPNP_OPEN; }, 8000));
    // The calls below act on the selected side, so side 0 is chosen again after pump_for().
    use_side(0);
    // Polled twice: the first poll may report the result, and the second must not report it again.
    // The list compared below has exactly one message.
    netplay_poll();
    netplay_poll();
    EXPECT_EQ(std::string(netplay_status_text()),
              "Netplay: waiting for Player 2 on port " + std::to_string(port) + " (router port open)");
    std::vector<std::string> want = {"Router port " + std::to_string(port) +
                                     " opened. Friends join 203.0.113.7, port " + std::to_string(port) + "."};
    EXPECT_EQ(side_said[0], want);
    EXPECT_EQ(logged_with("Netplay: Router port").size(), 1u);
    // Ending the session also closes the port. The deletion happens in the background, hence the
    // wait before the router is stopped and its requests are counted.
    netplay_stop(nullptr);
    ASSERT_TRUE(router_idle(8000));
    router.stop();
    EXPECT_EQ(router.count("DeletePortMapping"), 1);
}

TEST_F(Upnp, AFailedOpeningShowsItsSuffix)
{
    // The router answers the search, but its description has no service that can map a port. The
    // opening fails with the same text as when no router answers at all.
    router.description = "<root></root>";
    int port = free_tcp_port();
    use_side(0);
    netplay_set_upnp(1);
    ASSERT_TRUE(host_session(port, "code"));
    ASSERT_TRUE(pump_for([] { return upnp_status() == UPNP_FAILED; }, 8000));
    use_side(0);
    netplay_poll();
    EXPECT_EQ(std::string(netplay_status_text()),
              "Netplay: waiting for Player 2 on port " + std::to_string(port) + " (router port not opened)");
    ASSERT_EQ(side_said[0].size(), 1u);
    // Compares the first 17 characters, enough to tell this message from the one for a refused
    // mapping.
    EXPECT_EQ(side_said[0][0].compare(0, 17, "No router answere"), 0);
}

TEST_F(Upnp, AnEmptyCodeOpensNothing)
{
    int port = free_tcp_port();
    use_side(0);
    netplay_set_upnp(1);
    // Hosting succeeds even though the code is empty; the opening of the router port alone is
    // turned down.
    ASSERT_TRUE(host_session(port, ""));
    // The failure is there as soon as hosting returns and no worker is running, so there is
    // nothing to wait for.
    EXPECT_EQ(upnp_status(), UPNP_FAILED);
    EXPECT_FALSE(upnp_busy());
    // Two polls again, to show that the reason is said once.
    netplay_poll();
    netplay_poll();
    const std::string text =
        "Router port not opened: set a session code so that players outside your network can join.";
    EXPECT_EQ(side_said[0], std::vector<std::string>{text});
    EXPECT_EQ(std::string(netplay_status_text()),
              "Netplay: waiting for Player 2 on port " + std::to_string(port) + " (router port not opened)");
    // A search sent by mistake gets 50 ms to reach the router before the lists are checked for
    // being empty.
    net_sleep(50);
    netplay_stop(nullptr);
    router.stop();
    EXPECT_TRUE(router.searches.empty());
    EXPECT_TRUE(router.requests.empty());
}

TEST_F(Upnp, AnExternalAddressWithControlBytesIsNotShown)
{
    // \x1B is the escape byte; the hex number ends there because "[" is no hex digit. An address
    // with such a byte is dropped whole, so the text matches the one for an empty address while
    // the port still counts as open.
    router.external = "1.2.3.4\x1B[2J";
    ASSERT_EQ(run_worker(router, 45009), UPNP_OPEN);
    EXPECT_STREQ(upnp_status_text(), "Router port 45009 opened.");
}
