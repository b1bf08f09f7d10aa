// The Mega CD drive: the loaded disc and its audio output.
#pragma once

int cd_drive_disc_loaded(void);
void cd_drive_set_disc_unloaded(void);
void cd_drive_set_audio_rate(int rate);
void cd_drive_update_audio(int samples);
