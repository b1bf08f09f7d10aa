// The MP4 writer through Windows Media Foundation (H.264 Main and AAC in an MPEG-4 file),
// loaded from System32 when a recording opens.
#pragma once

// Puts the Media Foundation writer into mp4_sink.
void mp4_sink_bind(void);
// Loads a system library (LoadLibraryEx from System32 unless a test puts another here).
extern void *(*mp4_load_library)(const char *name);
