// The machine and settings globals the video output reads, owned here by the tests.
#include "base/app_settings.h"
#include "core/config.h"
#include "core/machine.h"
#include "core/vdp.h"

FrameBitmap frame_bitmap;
uint8_t console_model;
VdpState vdp;
CoreConfig core_config;
void core_config_set(const CoreConfig *config) { core_config = *config; }
AppSettings app_settings;

// The settings writer: counted (the shader host saves through the settings file's hooks
// after a parameter change; its tests bind the hook to it).
int fake_settings_saves;
void settings_save(void) { fake_settings_saves++; }

int fake_vdp_wide_mode(void) { return vdp.regs[12] & 1; }
int fake_vdp_interlaced(void) { return vdp.interlaced; }

// The shell's file layer, for the recorder's files: the standard streams.
#include "base/file_layer.h"

FILE *file_open(const char *path, const char *mode) { return std::fopen(path, mode); }
int file_close(FILE *file) { return std::fclose(file); }
