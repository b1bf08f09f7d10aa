// Captures what the library hands to the host's log.
#pragma once

#include <string>
#include <vector>

#include "lumo_log.h"

struct CapturedLog {
    enum retro_log_level level;
    std::string text;
};

// Installs the capture as log_cb and empties it; log_cb is cleared again by the
// destructor.
struct LogCapture {
    LogCapture();
    ~LogCapture();
    static std::vector<CapturedLog> lines;
};
