// Region, genre and display title of a game from its file name.
#pragma once
#include <cstdint>

constexpr int REGION_TEXT_SIZE = 24;
// The region of the bracketed tags of a file name, "Unknown" when none qualifies.
void region_from_name(const char *file_name, char *out);
// The genre of the built-in genre database, or an empty output.
void genre_lookup(const char *file_name, char *out, int size);
void genre_of_file(const char *path, char *out, int size);
// The title shown for a file name (tags and extension removed when clean_names is on).
void browser_clean_title(const char *file_name, char *out, int size);

// The database's key of a file name (out holds 128 bytes).
void genre_key(const char *file_name, char *out);
// Forgets the loaded database, so the next lookup loads it again.
void genre_database_reset(void);
