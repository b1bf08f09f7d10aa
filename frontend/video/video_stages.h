// The processor stages video_draw calls, in this order: post-processing, rotation, the
// render filter (video_filters.h), the Sharp Nearest prescale and the Sharp Bilinear
// resampler. Each takes the current source and returns 1 when it replaced it with its own
// buffer; a buffer that cannot be made skips the stage for that frame.
#pragma once

#include "video_surface.h"

// processor_scanlines: the scanlines fall to the processor (no working Direct3D renderer);
// advance_history: the frame is being presented (a repaint leaves the flicker history).
int video_postprocess_frame(VideoSource *src, int processor_scanlines, int advance_history);
int video_rotate_frame(VideoSource *src);
int video_sharp_nearest_prescale(VideoSource *src, int dest_w, int dest_h);
int video_sharp_bilinear_resample(VideoSource *src, int dest_w, int dest_h);

// A picture adjustment changed: the table is rebuilt for the next frame.
void video_invalidate_adjustments(void);
// Frees the stages' buffers and tables (video shutdown).
void video_release_processing_buffers(void);
