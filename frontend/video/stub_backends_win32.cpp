// Stand-ins for the processor stages: every frame is drawn unprocessed. Removed when the
// post-processing and render filter modules land.
#include "video_backends.h"


int video_postprocess_frame(const uint16_t *, int, int, int, const uint16_t **, int *) { return 0; }
int video_rotate_frame(const uint16_t *, int, int, int, const uint16_t **, int *, int *, int *) { return 0; }
int video_apply_render_filter(const uint16_t *, int, int, int, const uint16_t **, int *, int *, int *)
{
    return 0;
}
void video_set_ntsc_filter(int) {}
void video_release_processing_buffers(void) {}
int video_sharp_nearest_prescale(const uint16_t *, int, int, int, int, int, const uint16_t **, int *, int *, int *)
{
    return 0;
}
int video_sharp_bilinear_resample(const uint16_t *, int, int, int, int, int, const uint16_t **, int *) { return 0; }
