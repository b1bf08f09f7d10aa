// Stand-in until the rewind ring takes its size and its switch from the settings.
#include "stubs/rewind_sizing.h"

void rewind_configure(int, int) {}
