// Stand-in until the rewind ring takes its size and its switch from the settings:
// the ring keeps the size it was made with.
#pragma once

void rewind_configure(int size_mb, int enabled);
