// The built core library run by path through its entry points, as a host runs it.
#pragma once

// Frames of game per second of wall time, over 60 (real time 1.0); -1 with the reason in
// bench_note when the library or the game cannot be loaded.
double bench_corelib_run(const char *game, int frames);
