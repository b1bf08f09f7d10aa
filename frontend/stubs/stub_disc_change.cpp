// Stand-in until the disc change commands are built: a tray command of the game leaves
// the disc as it is.
#include "core/host.h"

void disc_change_on_request(void) {}
