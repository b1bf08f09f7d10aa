/*
 * Changes the device kind of a port, keeping the input layer's copy and the machine in step, and
 * writes the saved kinds only when the choice is to last beyond this game.
 */
#include "controller_ports.h"

#include <cstdint>

#include "base/app_settings.h"
#include "base/log.h"
#include "core/core.h"
#include "input_frame.h"

// The live kind is the machine's (input_state); the input layer keeps a copy.
static void port_kind_store(int port, int kind, int saved)
{
    input_slots.port_kind[port] = (uint8_t)kind;
    core_set_port_kind(port, (uint8_t)kind);
    if (saved) configured_port_kinds[port] = (uint8_t)kind;
}

void port_device_set(int port, int kind)
{
    // Out-of-range ports or kinds change nothing; the check must precede the use of 1 - port as an
    // index.
    if (port < 0 || port > 1 || kind < 0 || kind > PORT_KIND_EA_4WAY) return;
    int other = 1 - port;
    if (kind == PORT_KIND_EA_4WAY) port_kind_store(other, kind, 1);  // the EA adapter takes both ports
    else if (input_state.system[other] == PORT_KIND_EA_4WAY) port_kind_store(other, 1, 1);
    port_kind_store(port, kind, 1);
}

void ports_fix_for_mega_drive(void)
{
    for (int i = 0; i < 2; i++) {
        int k = input_state.system[i];
        if (k == 7 || k == 8 || k == 9 || k == 12) {
            port_kind_store(i, 1, 0);
            // k was read before the store, so the log names the replaced device.
            log_printf("Input: port %c had a device for the Master System (%d); a Control Pad is used for this game",
                       'A' + i, k);
        }
    }
}
