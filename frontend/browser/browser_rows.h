// What the game list shows, decided without Windows: the search text with its field
// keywords, Favourites Only and the console, genre and region choices, the sort by up to
// three columns, the Recently Played block, console groups and grid sections, the texts
// of a row and of the games-found count, the letters titles begin with, the filter lists'
// values and the letter strip's jumps. The list view's side is browser_win32.cpp.
#pragma once
#include <cstdint>

#include "game_list.h"

// The search text: the free text and one text per keyword field.
enum SearchField { SEARCH_REGION, SEARCH_CONSOLE, SEARCH_GENRE, SEARCH_TYPE, SEARCH_FAV, SEARCH_FIELDS };
struct SearchQuery {
    char free_text[128];
    char fields[SEARCH_FIELDS][64];
    int active;  // the text was not empty
};
constexpr int SEARCH_TEXT_MAX = 127;

// The field of a keyword (compared ignoring case with the whole word); -1 for none.
int search_field_index(const char *word, int length);
// 1 when the needle is empty or occurs in the text, ignoring case.
int text_contains_nocase(const char *text, const char *needle);
void browser_parse_search(const char *text, SearchQuery *out);

// The filter bar's choice; an empty text chooses nothing.
struct BrowserFilterChoice {
    char console[40];
    char genre[28];
    int genre_on;  // with an empty genre: "(Unknown)"
    char region[24];
};
extern BrowserFilterChoice browser_filter_choice;
void browser_filter_choice_from_settings(void);
void browser_filter_choice_to_settings(void);
void browser_filter_choice_clear(void);

// Sort columns: 0 Name, 1 Console, 2 Favorite, 3 Genre, 4 Region, 5 File Size,
// 6 File Type, 7 last played.
int game_list_compare_column(const GameListEntry &a, const GameListEntry &b, int column);
// Negative when a goes before b, by the settings' sort keys.
int game_list_compare_rows(const GameListEntry &a, const GameListEntry &b);

// The rows of the list view from the entries: search, filters, sort, the Recently Played
// block, headers or grid sections (grid_columns is the wanted count, 1 or more), and the
// letter flags. search is the search edit's text, null while the search bar is hidden.
void browser_filter_rows(const char *search, int grid_columns);
// The search of the last pass was active.
int browser_search_active(void);

// The texts of a row and of the count.
const char *browser_header_text(int row_id);  // English; "" for a filler
void browser_size_text(uint64_t size, char *out, int out_size);
void browser_type_text(const char *path, const char *console, char *out, int out_size);
// "%d game%s found" and the others, translated; "" while nothing is counted.
void browser_count_text(char *out, int out_size);

// The filter lists' values: every console (not "Archive"), genre and region of the entries,
// each set sorted ignoring case.
void browser_filter_values_add(int set, const char *text);
void browser_collect_filter_values(void);
// The list item (1 and up) holding the chosen value, 0 for the first item ("All ...").
int browser_filter_value_item(int set);
// A list's item chosen: a value item sets that choice, any other item clears it.
void browser_filter_choose(int set, int item);
// After the lists were filled: a choice no longer among the values is cleared unless the
// game list is empty; 1 when one was.
int browser_filter_choices_settle(void);

// The letter strip: a title's cell (0 "#", 1-26 A-Z), the cell at y in a strip h high
// (-1 for none), a cell's top, and the row a click on a cell selects (-1 none) with the
// row selected now.
int letter_cell_of_title(const char *title);
int letter_cell_of_row(int row);
int letter_strip_cell_at(int y, int height);
int letter_strip_cell_top(int cell, int height);
int letter_strip_target(int cell, int selected_row);
// The first row holding a game, -1 when none does.
int browser_first_game_row(void);
