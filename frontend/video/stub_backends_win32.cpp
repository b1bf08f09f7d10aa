// Stand-ins for the Direct3D back ends and the processor stages: nothing is ever ready, so
// every frame is drawn through GDI unprocessed. Removed when those modules land.
#include "video_backends.h"

const VideoBackendOps *video_backend(int) { return nullptr; }

int video_postprocess_frame(const uint16_t *, int, int, int, const uint16_t **, int *) { return 0; }
int video_rotate_frame(const uint16_t *, int, int, int, const uint16_t **, int *, int *, int *) { return 0; }
int video_apply_render_filter(const uint16_t *, int, int, int, const uint16_t **, int *, int *, int *)
{
    return 0;
}
void video_set_ntsc_filter(int) {}
void video_release_processing_buffers(void) {}
