// Stand-in until the shader library host is built.
#include "stubs/shader_host.h"

// Both loaders and both frame calls return 0 as well, so a caller that tests these results finds
// no library, preset or chain to draw with.
int shader_library_load(void) { return 0; }
const char *shader_loaded_preset_path(void) { return ""; }
int shader_preset_load_d3d11(void *, void *) { return 0; }
int shader_preset_load_d3d12(void *, void *) { return 0; }
int shader_chain_active(void) { return 0; }
int shader_chain_frame_d3d11(void *, void *, void *, int, int, int, int) { return 0; }
int shader_chain_frame_d3d12(void *, void *, unsigned long long, int, int, int, int, int, int, int) { return 0; }
void shader_chain_free(void) {}
