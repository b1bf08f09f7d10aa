// Router port mapping: the opening worker, the closing thread and the SSDP, HTTP and SOAP
// texts they exchange with the router.
#include "upnp.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/host.h"
#include "net_address.h"
#include "net_platform.h"

namespace {

// State shared by the user-interface thread and the one worker or closing thread that may run at a
// time. Only the first three fields are atomic, so the plain ones depend on the busy flag: the
// port is set before a thread starts, and the router's details are written by the worker and read
// again by the closing thread.
struct UpnpMapping {
    std::atomic<int> status;
    std::atomic<int> busy;
    // Moves on whenever a thread is started or given up on; a worker whose number is no
    // longer current keeps its outcome to itself.
    std::atomic<int> generation;
    int started;  // a thread was started and not yet waited for
    int port;
    // Set once the router has accepted the mapping. It tells upnp_close_port, or a worker that was
    // given up on, that there is something to delete.
    int mapped;
    char external[UPNP_ADDRESS_MAX + 1];
    char text[UPNP_TEXT_MAX + 1];
    char router_host[UPNP_HOST_MAX + 1];
    int router_port;
    char control[UPNP_CONTROL_MAX + 1];
    char service[UPNP_SERVICE_MAX + 1];
    // This PC's address on the connection that reached the router, so it is the right one when the
    // PC has several networks.
    char local[UPNP_ADDRESS_MAX + 1];
};

UpnpMapping mapping;

// Asked in this order; the search ends at the first target that yields a believed location.
const char *const search_targets[3] = {
    "urn:schemas-upnp-org:device:InternetGatewayDevice:1",
    "urn:schemas-upnp-org:service:WANIPConnection:1",
    "urn:schemas-upnp-org:service:WANPPPConnection:1",
};
// In order of preference: upnp_find_control takes the first of these found in the description,
// wherever it stands there.
const char *const service_types[3] = {
    "urn:schemas-upnp-org:service:WANIPConnection:1",
    "urn:schemas-upnp-org:service:WANIPConnection:2",
    "urn:schemas-upnp-org:service:WANPPPConnection:1",
};

const char no_router_text[] =
    "No router answered (UPnP may be switched off on it). Forward the port by hand if friends cannot join.";

bool current(int generation) { return mapping.generation.load() == generation; }

void set_text(int generation, const char *format, ...)
{
    // A worker that was given up on must not put text back after upnp_close_port has cleared it.
    if (!current(generation)) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(mapping.text, sizeof mapping.text, format, args);
    va_end(args);
}

// Connects to the router with a 3 s wait, then blocking with 3 s send and receive limits.
NetSocket http_connect(void)
{
    NetSocket s = NET_INVALID;
    int rc = net_connect_start(mapping.router_host, mapping.router_port, &s);
    if (rc == NET_CONNECT_PENDING) {
        // Anything but 1 counts as no connection. The socket exists by now and the caller only
        // gets NET_INVALID, so it has to be closed here.
        if (net_connect_check(s, UPNP_HTTP_WAIT_MS) != 1) {
            net_close(s);
            return NET_INVALID;
        }
    } else if (rc != NET_CONNECT_DONE) {
        return NET_INVALID;
    }
    net_set_blocking(s, true);
    net_set_timeouts(s, UPNP_HTTP_WAIT_MS);
    return s;
}

// Sends the request in one piece and reads the answer until the router closes, an error,
// a time-out or a full buffer; the bytes received, or -1 without a connection.
int http_exchange(const char *request, int length, char *answer, int size, char *local)
{
    answer[0] = 0;
    NetSocket s = http_connect();
    if (s == NET_INVALID) return -1;
    // The socket's own address is only known while it is connected. add_mapping later names it as
    // the PC to forward to.
    if (local) {
        char text[16];
        net_address_text(net_local_address(s), text);
        std::snprintf(local, UPNP_ADDRESS_MAX + 1, "%s", text);
    }
    if (net_send(s, request, length) <= 0) {
        net_close(s);
        return -1;
    }
    int fill = 0;
    // One byte stays free for the terminator. The requests ask for Connection: close, so the end
    // of the answer is normally the router closing; the length header is not read.
    while (fill < size - 1) {
        int n = net_recv(s, answer + fill, size - 1 - fill);
        if (n <= 0) break;
        fill += n;
    }
    net_close(s);
    answer[fill] = 0;
    return fill;
}

// One SOAP action; the HTTP status (0 without an answer). The answer, cut to 2,047
// characters, goes to answer when one is given (2,048 bytes).
int soap_call(const char *action, const char *arguments, char *answer)
{
    char request[4096];
    int length = upnp_soap_request(request, sizeof request, mapping.control, mapping.router_host, mapping.router_port,
                                   mapping.service, action, arguments);
    char *reply = (char *)std::malloc(UPNP_HTTP_ANSWER_BYTES);
    if (answer) answer[0] = 0;
    // free accepts null, so one exit serves both a request that did not fit and a failed
    // allocation.
    if (length < 0 || !reply) {
        std::free(reply);
        return 0;
    }
    int got = http_exchange(request, length, reply, UPNP_HTTP_ANSWER_BYTES, nullptr);
    // No connection (-1) and an empty answer (0) both become status 0, which callers treat like
    // any other refusal.
    int status = got > 0 ? upnp_http_status(reply, got) : 0;
    if (answer) std::snprintf(answer, UPNP_SOAP_ANSWER_MAX + 1, "%s", got > 0 ? reply : "");
    std::free(reply);
    return status;
}

// The arguments that identify a mapping, shared by the lookup and the deletion. The empty remote
// host stands for any host, as in add_mapping; the three must agree or the router would look for
// another entry.
void port_arguments(char *out, int size)
{
    std::snprintf(out, (size_t)size,
                  "<NewRemoteHost></NewRemoteHost><NewExternalPort>%d</NewExternalPort><NewProtocol>TCP</NewProtocol>",
                  mapping.port);
}

// AddPortMapping with a lease of 7,200 s, so that a mapping left behind by a program that
// ended badly lapses; a permanent one only when the router takes nothing else.
int add_mapping(void)
{
    char arguments[700], answer[UPNP_SOAP_ANSWER_MAX + 1];
    int status = 0;
    static const int leases[2] = {UPNP_LEASE_SECONDS, 0};
    // The second turn, with lease 0 for a permanent mapping, is reached only when the router
    // answers error 725 to the first. Success or another error ends the loop, so the status
    // returned is that of the last attempt.
    for (int lease : leases) {
        std::snprintf(arguments, sizeof arguments,
                      "<NewRemoteHost></NewRemoteHost><NewExternalPort>%d</NewExternalPort><NewProtocol>TCP"
                      "</NewProtocol><NewInternalPort>%d</NewInternalPort><NewInternalClient>%s</NewInternalClient>"
                      "<NewEnabled>1</NewEnabled><NewPortMappingDescription>Vantrel netplay"
                      "</NewPortMappingDescription><NewLeaseDuration>%d</NewLeaseDuration>",
                      mapping.port, mapping.port, mapping.local, lease);
        status = soap_call("AddPortMapping", arguments, answer);
        if (status == 200 || upnp_error_code(answer) != UPNP_ONLY_PERMANENT_LEASES) break;
    }
    return status;
}

// An existing mapping of the port is removed only when it forwards to this PC.
bool mapping_is_ours(void)
{
    char arguments[300], answer[UPNP_SOAP_ANSWER_MAX + 1], client[UPNP_ADDRESS_MAX + 1];
    port_arguments(arguments, sizeof arguments);
    if (soap_call("GetSpecificPortMappingEntry", arguments, answer) != 200) return false;
    // The addresses are compared as text, so a router that spells this PC's address differently
    // makes the mapping count as someone else's, and it is left alone.
    return upnp_xml_value(answer, "NewInternalClient", client, sizeof client) &&
           std::strcmp(client, mapping.local) == 0;
}

// The answer is not looked at: a mapping that the router keeps all the same ends with its lease,
// if it has one.
void delete_mapping(void)
{
    char arguments[300];
    port_arguments(arguments, sizeof arguments);
    soap_call("DeletePortMapping", arguments, nullptr);
}

// The SSDP search: the first believable location of up to three answers per target.
bool search_router(char *location)
{
    location[0] = 0;
    NetSocket s = net_udp_open();
    if (s == NET_INVALID) return false;
    net_set_timeouts(s, UPNP_SSDP_WAIT_MS);
    char answer[UPNP_SSDP_ANSWER_MAX + 1];
    // Each target gets its own search packet and up to three receives; a failed receive moves on
    // to the next target.
    for (int t = 0; t < 3 && !location[0]; t++) {
        char search[300];
        int n = std::snprintf(search, sizeof search,
                              "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: "
                              "2\r\nST: %s\r\n\r\n",
                              search_targets[t]);
        net_send_to(s, net_endpoints.ssdp_address, net_endpoints.ssdp_port, search, n);
        for (int i = 0; i < 3 && !location[0]; i++) {
            uint32_t sender = 0;
            // The buffer is one byte longer than the size passed, which leaves room for the
            // terminator.
            int got = net_recv_from(s, answer, UPNP_SSDP_ANSWER_MAX, &sender, nullptr);
            if (got < 0) break;
            answer[got] = 0;
            char value[UPNP_LOCATION_MAX + 1], host[UPNP_HOST_MAX + 1], path[UPNP_LOCATION_MAX + 1];
            int port;
            // An answer that fails one of these tests still uses up one of the three receives, but
            // location stays empty and the listening goes on.
            if (upnp_ssdp_location(answer, value, sizeof value) &&
                upnp_split_location(value, host, sizeof host, &port, path, sizeof path) &&
                upnp_location_trusted(host, sender))
                std::snprintf(location, UPNP_LOCATION_MAX + 1, "%s", value);
        }
    }
    net_close(s);
    return location[0] != 0;
}

// Runs the search, the description and the mapping in turn. The order is fixed, because each step
// fills fields of mapping that the next ones read: the router's host and port, then control,
// service and local, which the SOAP calls need. True means that the router accepted the mapping,
// even when its external address stayed unknown.
bool open_steps(int generation)
{
    char location[UPNP_LOCATION_MAX + 1], path[UPNP_LOCATION_MAX + 1];
    set_text(generation, "Looking for the router...");
    // search_router splits the location only to test it and hands back the text, so it is split
    // again here, this time into the shared fields.
    if (!search_router(location) || !upnp_split_location(location, mapping.router_host, sizeof mapping.router_host,
                                                         &mapping.router_port, path, sizeof path)) {
        set_text(generation, "%s", no_router_text);
        return false;
    }
    char *description = (char *)std::malloc(UPNP_DESCRIPTION_BYTES);
    bool found = false;
    if (description) {
        char request[600];
        int n = std::snprintf(request, sizeof request, "GET %s HTTP/1.0\r\nHOST: %s:%d\r\nConnection: close\r\n\r\n",
                              path, mapping.router_host, mapping.router_port);
        // The same exchange fills mapping.local, so it must come before add_mapping.
        found = http_exchange(request, n, description, UPNP_DESCRIPTION_BYTES, mapping.local) > 0 &&
                upnp_find_control(description, mapping.service, sizeof mapping.service, mapping.control,
                                  sizeof mapping.control);
        std::free(description);
    }
    if (!found) {
        set_text(generation, "%s", no_router_text);
        return false;
    }
    log_printf("UPnP: router at %s:%d, control %s, this PC %s", mapping.router_host, mapping.router_port,
               mapping.control, mapping.local);
    int status = add_mapping();
    // The refusal may be due to an entry left by an earlier run. One that points to this PC is
    // deleted and the mapping asked for once more; with an entry for another PC the refusal
    // stands.
    if (status != 200 && mapping_is_ours()) {
        delete_mapping();
        status = add_mapping();
    }
    if (status != 200) {
        set_text(generation,
                 "The router refused to open port %d (answer %d). Forward it by hand if friends cannot join.",
                 mapping.port, status);
        return false;
    }
    // The port is open from here on. Failing to learn the external address below leaves it empty
    // and changes only the text.
    mapping.mapped = 1;
    char external[UPNP_ADDRESS_MAX + 1] = "", answer[UPNP_SOAP_ANSWER_MAX + 1];
    if (soap_call("GetExternalIPAddress", "", answer) == 200)
        upnp_xml_value(answer, "NewExternalIPAddress", external, sizeof external);
    // The address is shown to the user: one with control bytes is not taken.
    for (const char *p = external; *p; p++)
        if ((unsigned char)*p < ' ' || *p == 0x7F) {
            external[0] = 0;
            break;
        }
    if (current(generation)) {
        std::snprintf(mapping.external, sizeof mapping.external, "%s", external);
        upnp_opened_text(mapping.text, sizeof mapping.text, mapping.port, external);
    }
    return true;
}

// Body of the opening worker. Its generation number travels in the pointer argument itself, so
// nothing has to be allocated or freed for it.
void upnp_open_thread(void *arg)
{
    int generation = (int)(intptr_t)arg;
    bool started = net_startup();
    bool open = open_steps(generation);
    if (!current(generation)) {
        // The session ended while the worker ran: a mapping made after that is removed.
        if (mapping.mapped) {
            delete_mapping();
            mapping.mapped = 0;
        }
    } else {
        log_printf("UPnP: %s", mapping.text);
        // The status follows the text and the external address, so whoever sees UPNP_OPEN finds
        // both filled in.
        mapping.status.exchange(open ? UPNP_OPEN : UPNP_FAILED);
    }
    if (started) net_cleanup();
    // This has to stay last: once busy is 0 the user-interface thread may start another thread and
    // rewrite the shared fields.
    mapping.busy.exchange(0);
}

// Works with the port, control path and service that the opening worker left in mapping. mapped is
// cleared whatever the router answers, so the deletion is tried once.
void upnp_close_thread(void *)
{
    bool started = net_startup();
    delete_mapping();
    log_printf("UPnP: router port %d closed again", mapping.port);
    mapping.mapped = 0;
    if (started) net_cleanup();
    mapping.busy.exchange(0);
}

}  // namespace

void upnp_open_port(int port)
{
    UpnpMapping &m = mapping;
    // A request made while a thread runs is dropped, not queued; upnp_busy tells the caller
    // beforehand.
    if (m.busy.load()) return;
    m.port = port;
    m.mapped = 0;
    m.external[0] = 0;
    m.status.exchange(UPNP_OPENING);
    // Set before the thread exists. The worker clears busy when it ends, and setting it after the
    // start could overwrite that and leave it at 1 for good.
    m.busy.exchange(1);
    std::snprintf(m.text, sizeof m.text, "Opening the router's port...");
    m.started = 0;
    // fetch_add gives the old value: from 4 the counter goes to 5, and the worker must be handed 5
    // to count as current.
    int generation = m.generation.fetch_add(1) + 1;
    if (!net_thread_start(upnp_open_thread, (void *)(intptr_t)generation)) {
        // No worker will run to clear the flag, so it is taken back here; otherwise later requests
        // would be dropped.
        m.busy.exchange(0);
        std::snprintf(m.text, sizeof m.text, "Could not start the router search.");
        m.status.exchange(UPNP_FAILED);
        return;
    }
    m.started = 1;
}

int upnp_close_port(void)
{
    UpnpMapping &m = mapping;
    int was = m.status.load();
    if (m.started) {
        uint32_t start = net_tick();
        while (m.busy.load() && net_tick() - start < UPNP_CLOSE_WAIT_MS) net_sleep(5);
        // The wait ran out. A worker that finds its number out of date keeps its result to itself
        // and deletes the mapping it made; until it ends, busy stays set and upnp_open_port does
        // nothing.
        if (m.busy.load()) m.generation.fetch_add(1);
        m.started = 0;
    }
    // While busy is set the worker still uses the shared fields, so no closing thread is started
    // beside it.
    if (m.mapped && !m.busy.load()) {
        m.busy.exchange(1);
        m.generation.fetch_add(1);
        // started is set again so that the next upnp_close_port waits for the closing thread too.
        if (net_thread_start(upnp_close_thread, nullptr)) m.started = 1;
        else m.busy.exchange(0);
    }
    m.status.exchange(UPNP_NONE);
    m.external[0] = 0;
    m.text[0] = 0;
    return was;
}

int upnp_status(void) { return mapping.status.load(); }
const char *upnp_status_text(void) { return mapping.text; }
bool upnp_busy(void) { return mapping.busy.load() != 0; }

void upnp_refuse(const char *text)
{
    UpnpMapping &m = mapping;
    std::snprintf(m.text, sizeof m.text, "%s", text);
    m.status.exchange(UPNP_FAILED);
}

bool upnp_ssdp_location(const char *answer, char *out, int size)
{
    out[0] = 0;
    static const char *const names[3] = {"LOCATION:", "Location:", "location:"};
    const char *p = nullptr;
    for (const char *name : names) {
        p = std::strstr(answer, name);
        if (p) {
            p += std::strlen(name);
            break;
        }
    }
    if (!p) return false;
    while (*p == ' ') p++;
    // The value is limited by the destination as well as by UPNP_LOCATION_MAX: the 300-byte buffer
    // in search_router takes at most 299 characters and the terminator.
    int n = 0;
    while (p[n] && p[n] != '\r' && p[n] != '\n' && n < size - 1 && n < UPNP_LOCATION_MAX) n++;
    std::memcpy(out, p, (size_t)n);
    out[n] = 0;
    return n > 0;
}

bool upnp_split_location(const char *location, char *host, int host_size, int *port, char *path, int path_size)
{
    static const char scheme[] = "http://";
    if (std::strncmp(location, scheme, sizeof scheme - 1) != 0) return false;
    const char *rest = location + sizeof scheme - 1;
    const char *slash = std::strchr(rest, '/');
    const char *end = slash ? slash : rest + std::strlen(rest);
    // A path too long for its buffer is cut, not refused. The callers here pass one as large as
    // the location itself, so it fits whole.
    std::snprintf(path, (size_t)path_size, "%s", slash ? slash : "/");
    // Only the part before the slash is searched, so a colon in the path is not taken for a port.
    // After the scheme, "gw:5000/a:b" gives host "gw", port 5000 and path "/a:b".
    const char *colon = (const char *)std::memchr(rest, ':', (size_t)(end - rest));
    const char *host_end = colon ? colon : end;
    // An over-long host is refused, since a cut one would name a different machine.
    if (host_end == rest || host_end - rest > host_size - 1) return false;
    std::memcpy(host, rest, (size_t)(host_end - rest));
    host[host_end - rest] = 0;
    *port = 80;
    if (colon) {
        int value = 0, digits = 0;
        for (const char *p = colon + 1; p < end; p++) {
            // At most five digits are taken, so value stays below 100,000 and cannot overflow
            // before the range check. Leading zeroes count as digits.
            if (*p < '0' || *p > '9' || ++digits > 5) return false;
            value = value * 10 + (*p - '0');
        }
        if (digits == 0 || value < 1 || value > 65535) return false;
        *port = value;
    }
    return true;
}

bool upnp_location_trusted(const char *host, uint32_t sender)
{
    uint32_t address;
    // The parse has to come first: address holds no value until it succeeds.
    return net_parse_ipv4(host, &address) && address == sender && net_address_is_local(address);
}

// A plain text search, not an XML parser: the start tag must be exactly <name>, without prefix or
// attributes, and entities in the value are not decoded.
const char *upnp_xml_value(const char *text, const char *name, char *out, int size)
{
    char tag[80];
    if (size > 0) out[0] = 0;
    std::snprintf(tag, sizeof tag, "<%s>", name);
    const char *start = std::strstr(text, tag);
    if (!start) return nullptr;
    start += std::strlen(tag);
    std::snprintf(tag, sizeof tag, "</%s>", name);
    const char *end = std::strstr(start, tag);
    if (!end) return nullptr;
    size_t n = (size_t)(end - start);
    // With size 0 nothing is written, but the position is still returned, so an element can be
    // skipped without a buffer.
    if (size <= 0) return end + std::strlen(tag);
    if (n > (size_t)size - 1) n = (size_t)size - 1;
    std::memcpy(out, start, n);
    out[n] = 0;
    return end + std::strlen(tag);
}

// A full URL loses its scheme and host, "ctl/IP" becomes "/ctl/IP", and an absolute path is
// copied. Since the host is dropped, SOAP calls go to the router that sent the description,
// whatever host the URL names.
void upnp_normalise_control(const char *url, char *out, int size)
{
    static const char scheme[] = "http://";
    if (std::strncmp(url, scheme, sizeof scheme - 1) == 0) {
        const char *slash = std::strchr(url + sizeof scheme - 1, '/');
        std::snprintf(out, (size_t)size, "%s", slash ? slash : "/");
    } else if (url[0] != '/') {
        std::snprintf(out, (size_t)size, "/%s", url);
    } else {
        std::snprintf(out, (size_t)size, "%s", url);
    }
}

bool upnp_find_control(const char *description, char *service, int service_size, char *control, int control_size)
{
    const char *at = nullptr;
    const char *type = nullptr;
    for (const char *t : service_types) {
        at = std::strstr(description, t);
        if (at) {
            type = t;
            break;
        }
    }
    if (!at) return false;
    char url[UPNP_CONTROL_MAX + 1];
    // Searching from the service type onwards, not from the top, passes over the URLs of services
    // listed before it.
    if (!upnp_xml_value(at, "controlURL", url, sizeof url) || !url[0]) return false;
    // The path goes into the request line: spaces or control bytes would split it.
    for (const char *p = url; *p; p++)
        if ((unsigned char)*p <= ' ' || *p == 0x7F) return false;
    std::snprintf(service, (size_t)service_size, "%s", type);
    upnp_normalise_control(url, control, control_size);
    return true;
}

int upnp_soap_request(char *out, int size, const char *control, const char *host, int port, const char *service,
                      const char *action, const char *arguments)
{
    char body[2048];
    int body_length = std::snprintf(body, sizeof body,
                                    "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/"
                                    "envelope/\" s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                                    "<s:Body><u:%s xmlns:u=\"%s\">%s</u:%s></s:Body></s:Envelope>",
                                    action, service, arguments, action);
    // snprintf returns the length the whole text would have had, so a result of the buffer's size
    // or more means it was cut. Half an envelope must not be sent.
    if (body_length < 0 || body_length >= (int)sizeof body) return -1;
    int n = std::snprintf(out, (size_t)size,
                          "POST %s HTTP/1.0\r\nHOST: %s:%d\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"
                          "Content-Length: %d\r\nSOAPAction: \"%s#%s\"\r\nConnection: close\r\n\r\n%s",
                          control, host, port, body_length, service, action, body);
    if (n < 0 || n >= size) return -1;
    return n;
}

int upnp_http_status(const char *answer, int length)
{
    // The status is read by position: in "HTTP/1.1 200 OK" characters 9 to 11 are "200", and the
    // length test makes sure that they were received.
    if (length <= 12 || std::strncmp(answer, "HTTP/", 5) != 0) return 0;
    int value = 0;
    for (int i = 9; i < 12 && answer[i] >= '0' && answer[i] <= '9'; i++) value = value * 10 + (answer[i] - '0');
    return value;
}

int upnp_error_code(const char *answer)
{
    char code[12];
    // An answer without the element gives 0, which is not 725, so add_mapping does not try a
    // permanent lease.
    if (!upnp_xml_value(answer, "errorCode", code, sizeof code)) return 0;
    return std::atoi(code);
}

void upnp_opened_text(char *out, int size, int port, const char *external)
{
    uint32_t address;
    // An empty address names only the port, and one that is not public gets the warning. The last
    // case also takes text that does not parse as IPv4 and shows it as the router sent it.
    if (!external || !external[0]) std::snprintf(out, (size_t)size, "Router port %d opened.", port);
    else if (net_parse_ipv4(external, &address) && net_address_not_public(address))
        std::snprintf(out, (size_t)size,
                      "Router port %d opened, but the router's own address (%s) is not a public one: friends outside "
                      "your network cannot reach it (the internet provider shares one address between customers, or "
                      "another router sits in front). Friends on your own network can join.",
                      port, external);
    else std::snprintf(out, (size_t)size, "Router port %d opened. Friends join %s, port %d.", port, external, port);
}
