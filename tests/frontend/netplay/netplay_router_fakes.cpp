/*
 * Plays a scripted router and scripted discovery peers on loopback sockets, each fake on a
 * background thread. The router thread repeats one cycle: read a search, queue its scripted
 * replies with a due time, send those now due, then take at most one HTTP connection and answer it
 * to the end. The start methods bind the sockets and raise running before the thread begins; the
 * stop methods raise stopping, wait for running to fall to 0 and close the sockets after that. The
 * recorded vectors have no lock, so a test reads them after stop().
 */
#include "netplay_router_fakes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "netplay/upnp.h"

namespace {

// The 6 is the length of the placeholder. Searching from the beginning again after a replacement
// still ends, because the digits put in cannot form another placeholder.
std::string with_port(std::string text, int port)
{
    size_t at;
    while ((at = text.find("{PORT}")) != std::string::npos) text.replace(at, 6, std::to_string(port));
    return text;
}

// A plain text search, not an XML parser: the opening tag must have no attributes.
// "<NewLeaseDuration>3600</NewLeaseDuration>" gives "3600"; a missing opening or closing tag gives
// an empty string.
std::string element(const std::string &text, const std::string &name)
{
    size_t a = text.find("<" + name + ">");
    if (a == std::string::npos) return "";
    a += name.size() + 2;
    size_t b = text.find("</" + name + ">", a);
    return b == std::string::npos ? "" : text.substr(a, b - a);
}

// The meaning of inner depends on status: with 200 it is the XML placed inside the response
// element, otherwise it is the error code as text.
std::string soap_answer(int status, const std::string &action, const std::string &inner)
{
    std::string body =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>";
    if (status == 200)
        body += "<u:" + action + "Response xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">" + inner +
                "</u:" + action + "Response>";
    else
        body += "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail><UPnPError "
                "xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
                inner + "</errorCode></UPnPError></detail></s:Fault>";
    body += "</s:Body></s:Envelope>";
    const char *reason = status == 200 ? "OK" : "Internal Server Error";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Chooses the answer from the script fields in r. Requests other than GET also leave their action
// name in r.actions, even when that name is empty.
std::string answer_request(FakeRouter &r, const std::string &request)
{
    if (request.compare(0, 4, "GET ") == 0) {
        if (r.description.empty()) return "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n";
        std::string body = with_port(r.description, r.http_port);
        // No Content-Length is sent, so the client finds the end of the body when serve_http
        // closes the connection.
        return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n" + body;
    }
    // The action name is taken from between the first # and the next quote:
    // "...WANIPConnection:1#AddPortMapping" gives AddPortMapping. Without either mark the name is
    // empty and the request falls through to the 401 at the end.
    size_t hash = request.find("#");
    size_t quote = hash == std::string::npos ? hash : request.find('"', hash);
    std::string action = quote == std::string::npos ? "" : request.substr(hash + 1, quote - hash - 1);
    r.actions.push_back(action);
    if (action == "AddPortMapping") {
        // A request without the element gives atoi an empty string, hence 0, and is treated as a
        // permanent lease.
        int lease = std::atoi(element(request, "NewLeaseDuration").c_str());
        // The conflict is tested before the lease, so a port that is already mapped gives 718
        // whatever lease is asked for.
        if (!r.existing_client.empty()) return soap_answer(500, action, "718");
        if (lease != 0 && r.only_permanent) return soap_answer(500, action, "725");
        if (lease == 0 && r.refuse_permanent) return soap_answer(500, action, "402");
        // Success stores nothing: existing_client stays empty, and a later
        // GetSpecificPortMappingEntry still answers 714.
        return soap_answer(200, action, "");
    }
    if (action == "GetSpecificPortMappingEntry") {
        if (r.existing_client.empty()) return soap_answer(500, action, "714");
        // The internal port repeats the external port asked about, so the existing mapping seems
        // to use the same number on both sides.
        return soap_answer(200, action,
                           "<NewInternalPort>" + element(request, "NewExternalPort") +
                               "</NewInternalPort>"
                               "<NewInternalClient>" +
                               r.existing_client + "</NewInternalClient>");
    }
    if (action == "DeletePortMapping") {
        // Clearing the client changes later answers: the next AddPortMapping no longer meets the
        // 718 conflict.
        r.existing_client.clear();
        return soap_answer(200, action, "");
    }
    if (action == "GetExternalIPAddress") {
        if (r.external.empty()) return soap_answer(501, action, "501");
        return soap_answer(200, action, "<NewExternalIPAddress>" + r.external + "</NewExternalIPAddress>");
    }
    return soap_answer(500, action, "401");
}

// One request: the header, then as many body bytes as it announces.
void serve_http(FakeRouter &r, NetSocket s)
{
    // Blocking mode lets the loop wait for a request that arrives in pieces, and the timeouts
    // limit how long a silent client can hold up the router thread.
    net_set_blocking(s, true);
    net_set_timeouts(s, 2000);
    std::string request;
    char chunk[2048];
    for (;;) {
        size_t end = request.find("\r\n\r\n");
        if (end != std::string::npos) {
            size_t at = request.find("Content-Length: ");
            // The 16 is the length of "Content-Length: ". A match beyond the header's end belongs
            // to the body and counts as no length. With the header ending at 200 and a length of
            // 300, reading stops at 504 bytes.
            size_t want = at == std::string::npos || at > end ? 0 : (size_t)std::atoi(request.c_str() + at + 16);
            if (request.size() >= end + 4 + want) break;
        }
        int n = net_recv(s, chunk, sizeof chunk);
        // A request cut short here is still recorded and answered with what has arrived.
        if (n <= 0) break;
        request.append(chunk, (size_t)n);
    }
    r.requests.push_back(request);
    std::string answer = answer_request(r, request);
    net_send(s, answer.data(), (int)answer.size());
    net_close(s);
}

// A search reply waiting for its time, with the address and port of the searcher it goes back to.
struct Pending {
    uint32_t due;
    std::string text;
    uint32_t to;
    int port;
};

void router_thread(void *arg)
{
    FakeRouter &r = *(FakeRouter *)arg;
    std::vector<Pending> pending;
    while (!r.stopping.load()) {
        char data[2048];
        uint32_t from;
        int from_port;
        int n = net_recv_from(r.udp, data, sizeof data - 1, &from, &from_port);
        if (n > 0) {
            // Taken before the search is added, so the first search uses ssdp[0]. Searches beyond
            // the script are recorded but get no reply.
            size_t index = r.searches.size();
            r.searches.emplace_back(data, (size_t)n);
            if (index < r.ssdp.size())
                for (const SsdpReply &reply : r.ssdp[index])
                    pending.push_back(
                        {net_tick() + (uint32_t)reply.delay_ms, with_port(reply.text, r.http_port), from, from_port});
        }
        uint32_t now = net_tick();
        for (size_t i = 0; i < pending.size();) {
            // The signed difference keeps working when the tick counter wraps: due 5 and now
            // 0xFFFFFFFB give -10, which is not yet due.
            if ((int32_t)(now - pending[i].due) >= 0) {
                net_send_to(r.udp, pending[i].to, pending[i].port, pending[i].text.data(), (int)pending[i].text.size());
                // Erasing moves the next entry to position i, so i advances only in the other
                // branch.
                pending.erase(pending.begin() + (long)i);
            } else {
                i++;
            }
        }
        NetSocket s = net_accept(r.tcp);
        if (s != NET_INVALID) serve_http(r, s);
        else net_sleep(2);
    }
    // This must be the thread's last use of r, because stop() may then close the sockets and the
    // object may be destroyed.
    r.running.exchange(0);
}

void peers_thread(void *arg)
{
    FakePeers &p = *(FakePeers *)arg;
    bool answered = false;
    while (!p.stopping.load()) {
        uint8_t data[256];
        uint32_t from;
        int from_port;
        int n = net_recv_from(p.first, data, sizeof data, &from, &from_port);
        // Later queries are read and dropped, so a repeated query does not send the script twice.
        if (n > 0 && !answered) {
            answered = true;
            for (const PeerDatagram &d : p.script)
                net_send_to(d.second ? p.other : p.first, from, from_port, d.bytes.data(), (int)d.bytes.size());
        } else if (n <= 0) {
            net_sleep(2);
        }
    }
    p.running.exchange(0);
}

}  // namespace

// Binding to port 0 lets the system choose. The socket is closed again so that the caller can bind
// the port itself; 0 means that no port was obtained.
int free_udp_port(void)
{
    NetSocket s = net_udp_open();
    int port = 0;
    if (s != NET_INVALID && net_udp_bind(s, LOOPBACK, 0, false)) port = net_local_port(s);
    net_close(s);
    return port;
}

bool FakeRouter::start(void)
{
    udp = net_udp_open();
    if (udp == NET_INVALID || !net_udp_bind(udp, LOOPBACK, 0, false)) return false;
    net_set_blocking(udp, false);
    udp_port = net_local_port(udp);
    if (net_listen_on(LOOPBACK, 0, &tcp) != NET_LISTEN_OK) return false;
    http_port = net_local_port(tcp);
    // The ports exist only after the binds above, so the search is pointed here at this stage,
    // before the code under test begins searching.
    net_endpoints.ssdp_address = LOOPBACK;
    net_endpoints.ssdp_port = udp_port;
    // Set before the thread starts. If the thread set it, an early stop() could read 0 and close
    // sockets that the thread is about to use.
    running.exchange(1);
    if (!net_thread_start(router_thread, this)) {
        // Without this reset stop(), which the destructor also calls, would wait forever for a
        // thread that does not exist.
        running.exchange(0);
        return false;
    }
    return true;
}

void FakeRouter::stop(void)
{
    // The flag is not lowered again, so each test needs a new FakeRouter: a restarted thread would
    // leave its loop at once.
    stopping.exchange(1);
    while (running.load()) net_sleep(1);
    net_close(udp);
    net_close(tcp);
    udp = tcp = NET_INVALID;
}

int FakeRouter::count(const std::string &action) const
{
    int n = 0;
    for (const std::string &a : actions) n += a == action;
    return n;
}

bool FakePeers::start(int port)
{
    first = net_udp_open();
    other = net_udp_open();
    if (first == NET_INVALID || other == NET_INVALID || !net_udp_bind(first, LOOPBACK, port, true) ||
        !net_udp_bind(other, LOOPBACK + 1, 0, false))
        return false;
    // Only first is read from, so other, which just sends, can keep its default mode.
    net_set_blocking(first, false);
    running.exchange(1);
    if (!net_thread_start(peers_thread, this)) {
        running.exchange(0);
        return false;
    }
    return true;
}

void FakePeers::stop(void)
{
    stopping.exchange(1);
    while (running.load()) net_sleep(1);
    net_close(first);
    net_close(other);
    first = other = NET_INVALID;
}
