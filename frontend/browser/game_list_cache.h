// The saved game list (Images\Covers\library.dat): the console of every file of the last
// scan, so that unchanged files need not be opened after a start.
#pragma once

// Writes the settled entries of the list that came from the game folders (in place).
void game_list_cache_save(void);
// Appends the saved records to the list as settled entries; a file it cannot use is
// left as it is. Returns the number of records read.
int game_list_cache_read(void);
void game_list_cache_delete(void);
