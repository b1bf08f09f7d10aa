// Binds the Controls window's hooks to the settings record, the core options, the
// controller ports and the 32X host.
#pragma once

void controls_window_bind(void);
