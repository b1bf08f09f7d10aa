// The settings file as the session changes it: saved, and a game put at the top of
// the recent files. Absent: nothing is written. settings_file.cpp binds it
// (settings_file_ops_bind).
#pragma once

struct SettingsFileOps {
    void (*save)(void);
    void (*recent_files_push)(const char *path);
};
extern SettingsFileOps settings_file_ops;
void settings_file_ops_reset(void);
void settings_file_ops_bind(void);
