// Whole-machine benchmarks: load a game image, run frames with their sound mix.
#ifndef VANTREL_MACHINE_RUN_H
#define VANTREL_MACHINE_RUN_H

#include <cstdint>

struct CoreConfig;

// Loads the file, builds and resets the machine with 44.1 kHz sound; adjust, when given,
// changes the default options first. False when the loader refuses the file.
bool machine_run_load(const char *path, void (*adjust)(CoreConfig *config) = nullptr);
// Loads the image through a temporary file named with ext.
bool machine_run_load_image(const uint8_t *image, uint32_t size, const char *ext);
// Runs warm-up frames, then frames timed; returns frames per second over 60.
double machine_run_speed(int warm_up, int frames);
// The same with run-ahead as the shell's frame runner does it: each shown frame is one
// frame run, the state saved, ahead more frames run, the picture kept and the state loaded.
double machine_run_speed_ahead(int warm_up, int frames, int ahead);
// Loads the file, runs the given number of frames and copies the top-left width x height
// pixels of the active picture into out (packed rows). False when the loader refuses the
// file or the picture is smaller.
bool machine_run_picture(const char *path, int frames, uint16_t *out, int width, int height);

#endif
