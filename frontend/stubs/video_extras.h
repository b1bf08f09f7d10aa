// Stand-in until the recorder of the video output is built: no recording runs.
#pragma once

int recorder_active_type(void);
int recorder_seconds(void);
