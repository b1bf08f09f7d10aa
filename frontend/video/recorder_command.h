// The recorder's menu commands: Record Animated GIF (187), Record Video + Audio (181),
// Record Audio Only (182) and the recorder's part of Stop Recording (183).
#pragma once

// Runs the command when it is one of the three; 1 when the id was handled.
int recorder_command(int id);
// Starts a recording of a kind (2 video with sound, 3 animated GIF, else sound only).
void recording_begin(int kind);
// Stops a running recording with its report: after a failure a message box, else the
// log line and "Recording saved". async: the file is finished behind it.
void recording_stop_if_active(int async);
// Fills the shell's recorder hook group.
void recorder_ops_bind(void);
