// What the Cheats window and its Code Converter decide, apart from the window: the Status
// texts, sorting the list, the header's switch of every cheat, adding and editing codes
// with their messages, the similar cheat files, the converter's messages and the summary
// the status bar shows when the window closes. Every change is refused during netplay.
#pragma once

#include <cstdint>

#include "cheat_codes.h"
#include "cheat_engine.h"

enum : int {
    CHEATS_MESSAGE = 192,
    CHEATS_SIMILAR_MAX = 32,
    CHEATS_FILE_NAME = 260,
};

enum CheatsColumn : int {
    CHEATS_COLUMN_NUMBER = 0,
    CHEATS_COLUMN_CHECK = 1,
    CHEATS_COLUMN_CODE = 2,
    CHEATS_COLUMN_DESCRIPTION = 3,
    CHEATS_COLUMN_STATUS = 4,
};

// The sorted column (-1: none) and direction, kept between openings of the window.
struct CheatsSort {
    int32_t column;
    int32_t descending;
};
extern CheatsSort cheats_sort;

// "Game not running", "Cheats are off", "Code not valid for this system", "Active", "Off".
const char *cheats_status_text(const CheatEntry &e);
// Enabled and valid cheats while cheats are on and a game runs.
int cheats_active_count(void);
// "%d cheat%s active" or "No cheats active".
void cheats_summary_text(char out[CHEATS_MESSAGE]);

// A netplay session exists: every change of the list is refused with this text (1).
int cheats_netplay_refuses(char message[CHEATS_MESSAGE]);

// A click on a column's header: the same column again reverses, another sorts ascending;
// with fewer than two cheats or on the check column nothing happens (0).
int cheats_sort_click(int column, char message[CHEATS_MESSAGE]);
void cheats_sort_list(int column, int descending);  // stable
// The check column's header: every cheat on, unless all are on already, then off. 0 when
// nothing changed (cheats off, an empty list, netplay).
int cheats_switch_all(char message[CHEATS_MESSAGE]);
int cheats_switch_one(int index, int on, char message[CHEATS_MESSAGE]);

// Add Code and Save: 1 done (message empty for a valid code: the hint of accepted forms
// comes back), 0 refused with the message.
int cheats_add_code(const char *code, const char *name, char message[CHEATS_MESSAGE]);
int cheats_save_code(int index, const char *code, const char *name, char message[CHEATS_MESSAGE]);
int cheats_remove_code(int index, char message[CHEATS_MESSAGE]);
int cheats_remove_all(char message[CHEATS_MESSAGE]);
// Enable Cheats: the setting and the list rebuilt.
int cheats_set_switched_on(int on, char message[CHEATS_MESSAGE]);
// Load Cheat and a similar file: the outcome of a read (a CHEAT_IMPORT_ code, else the count).
void cheats_loaded_text(int count, const char *file_name, char message[CHEATS_MESSAGE]);

// The game name cut before the first '(' or '[' and stripped of trailing blanks.
void cheats_similar_base(const char *game_name, char out[CHEATS_FILE_NAME]);
// Of the folder's file names, the ".cht" files other than the game's own whose names
// begin with the base name (case ignored), at most 32, in the order given.
int cheats_similar_files(const char *game_name, const char *own_file, const char *const *names, int count,
                         char out[][CHEATS_FILE_NAME], int max);

// The open game's similar files: its own cheat file's folder into folder, the names into out.
int cheats_find_similar_files(char folder[CHEATS_FILE_NAME], char out[][CHEATS_FILE_NAME], int max);

// Convert: the rows of a code for the running game, or 0 rows and the message.
int cheats_converter_convert(const char *text, CheatConverterRow rows[CHEAT_CONVERTER_ROWS],
                             char message[CHEATS_MESSAGE]);
// Add to Cheats: the code as typed, named "Converted code".
int cheats_converter_add(const char *text, char message[CHEATS_MESSAGE]);
