// Router port mapping by UPnP: a worker finds the Internet gateway device by SSDP, reads
// its description over HTTP/1.0 and asks its WAN connection service by SOAP to forward
// the netplay port; a closing thread removes the mapping when the session ends. One at
// a time, under a busy flag that the user-interface thread sets and the thread clears
// last; the status word is written by atomic exchange.
#pragma once

#include <cstdint>

enum UpnpStatus { UPNP_NONE = 0, UPNP_OPENING = 1, UPNP_OPEN = 2, UPNP_FAILED = 3 };

enum {
    UPNP_SSDP_ANSWER_MAX = 1399,
    UPNP_LOCATION_MAX = 299,
    UPNP_HOST_MAX = 47,
    UPNP_CONTROL_MAX = 255,
    UPNP_SERVICE_MAX = 95,
    UPNP_ADDRESS_MAX = 47,
    UPNP_TEXT_MAX = 399,
    UPNP_DESCRIPTION_BYTES = 65536,
    UPNP_HTTP_ANSWER_BYTES = 8192,
    UPNP_SOAP_ANSWER_MAX = 2047,
    UPNP_SSDP_WAIT_MS = 1200,
    UPNP_HTTP_WAIT_MS = 3000,
    UPNP_CLOSE_WAIT_MS = 4000,
    UPNP_LEASE_SECONDS = 7200,
    // The router's answer when it takes permanent leases only.
    UPNP_ONLY_PERMANENT_LEASES = 725,
};

// Starts the opening worker for port, unless a worker or closing thread still runs.
void upnp_open_port(int port);
// Waits up to 4 s for a running thread, starts the closing thread when a mapping was
// made, and clears the status; the status before the call.
int upnp_close_port(void);
int upnp_status(void);
const char *upnp_status_text(void);
// The port is not to be opened: the status fails at once with text, nothing is sent.
void upnp_refuse(const char *text);
// A worker or closing thread still runs.
bool upnp_busy(void);

// The parts of the exchange that read and write texts, each bounded by its size.
// The LOCATION value of an SSDP answer (after any spaces, up to CR, LF or the end, cut to
// size - 1); false when the answer has no such header or its value is empty.
bool upnp_ssdp_location(const char *answer, char *out, int size);
// "http://host[:port][/path]" into its parts (port 80 when none, path "/" when none);
// false unless the scheme is http, the host fits and the port is 1-65535.
bool upnp_split_location(const char *location, char *host, int host_size, int *port, char *path, int path_size);
// A location is believed only when it names the answer's sender (host order), and that
// is an address of the local network.
bool upnp_location_trusted(const char *host, uint32_t sender);
// The first known WAN connection service in a device description and the control URL
// after it, normalised to a path; false when either is missing or unusable.
bool upnp_find_control(const char *description, char *service, int service_size, char *control, int control_size);
void upnp_normalise_control(const char *url, char *out, int size);
// The text between <name> and </name>, cut to size - 1; the position after the end tag,
// or null when the element is missing.
const char *upnp_xml_value(const char *text, const char *name, char *out, int size);
// The whole request of one SOAP action (header and body); its length, or -1 when it
// does not fit.
int upnp_soap_request(char *out, int size, const char *control, const char *host, int port, const char *service,
                      const char *action, const char *arguments);
// The HTTP status of an answer (0 when it is not one), and the UPnP error code in it (0
// when none).
int upnp_http_status(const char *answer, int length);
int upnp_error_code(const char *answer);
// The status text of an opened port, from the external address the router reported.
void upnp_opened_text(char *out, int size, int port, const char *external);
