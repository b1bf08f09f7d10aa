// Still included by the core's Pico speech chip for runloop_frame_rate; no stand-in
// is declared here.
#pragma once
#include "../runloop.h"
