// The scan of one game folder into the game list.
#pragma once
#include "browser_system.h"

void game_list_scan_folder(const char *folder, int depth);
// The console of the previous build's entry for an unchanged, settled file; null when none.
const char *game_list_known_console(const char *path, const BrowserFind *entry);

constexpr int CUE_PATH_SIZE = 512;
// The n-th FILE of a cue sheet joined to the sheet's folder; empty when there is none.
void cue_track_file(const char *cue_path, int n, char *out);
// As cue_track_file; *remote says the name was a network or device path.
void cue_track_entry(const char *cue_path, int n, char *out, int *remote);
// Yes for a file that cannot be read, or a data track with a Mega CD signature.
int disc_image_check(const char *path, int force);
int disc_signature_check(const uint8_t *head);
// A .chd is listed when its first hunk shows a Mega CD disc's signature, or when it cannot
// be read as a CHD at all.
int chd_image_check(const char *path);
