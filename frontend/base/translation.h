// The translation layer: one language catalogue (a UTF-8 .po file of the Languages
// folder) in an open-addressing table, and the rules by which English texts meet it.
// Portable; the Windows calls that carry text are wrapped in translation_win32.h.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// One pair of the table: heap copies of the English text and its translation; a slot
// whose msgid is null is empty.
struct TrSlot {
    char *msgid;
    char *msgstr;
};
struct TranslationCatalogue {
    TrSlot *slots;
    uint64_t capacity;  // 0 without a table, else a power of two, at least 1024
    uint64_t count;
    int32_t rejected;  // refused by the format check during the last load
};
extern TranslationCatalogue tr_catalogue;
extern int32_t tr_catalogue_active;  // the loaded catalogue holds at least one pair
extern int32_t tr_layout_rtl;        // the catalogue declares a right-to-left language

// What the layer needs of the file system and the system; the program fills it at
// start-up, tests inject their own. Missing entries mean no files and no locale.
struct TrFileOps {
    // Calls visit for each entry of the Languages folder; 0 when it cannot be listed.
    int (*list)(void (*visit)(void *context, const char *name, int is_folder), void *context);
    // Reads at most limit bytes (0: the whole file) of Languages\<file> into a new heap
    // buffer with a terminator after them; null when it cannot be opened or read.
    char *(*read)(const char *file, size_t limit, size_t *length);
    // The user's default locale name ("pt-BR"); 0 when there is none.
    int (*user_locale)(char *out, int size);
};
extern TrFileOps tr_file_ops;

// Catalogue files above this size are not loaded.
constexpr size_t TR_CATALOGUE_MAX_BYTES = 16u << 20;

uint32_t tr_hash(const char *text);
// Takes ownership of both heap strings (a later pair for the same msgid wins). Returns 0
// when memory ran out; both strings are then freed and the table is unchanged.
int tr_catalogue_insert(char *msgid, char *msgstr);
void tr_catalogue_drop(void);
// Parses a catalogue held in buffer[0..length) (buffer[length] must be writable; lines
// are cut in place) into the table; sets tr_layout_rtl from its header.
void tr_catalogue_parse(char *buffer, size_t length);

// Drops the catalogue and loads Languages\<name>.po; "" and "English" load nothing,
// "System" the file tr_choose_system_language picks. Returns 1 when pairs were loaded.
int load_language(const char *name);
// Called by load_language after a catalogue with pairs was loaded (the dialog hook).
extern void (*tr_loaded_hook)(void);

const char *tr_lookup(const char *text);
const char *tr(const char *text);
const char *tr_reverse_lookup(const char *text);
char *tr_lines(const char *text);  // heap; the caller frees it
void tr_menu_text(const char *text, char out[300]);
void tr_file_filter(const char *filter, char *out, int size);
// The translation text_out_tr and draw_text_tr would draw, or null.
const char *tr_for_text_out(const char *text, int count);
const char *tr_for_draw_text(const char *text, int length);

// The format conversions of a text in order ("d,s," for "Slot %d: %s saved").
void format_signature(const char *text, char out[256]);
int format_signatures_match(const char *english, const char *translated);
// The format format_string would use: its translation unless it is a key line or has no
// word of two letters.
const char *format_translated(const char *format);
// Formats the translated format into buffer (size bytes, terminator included); a longer
// text is cut at a character boundary. Returns the length written.
int format_string(char *buffer, int size, const char *format, ...);
int format_string_v(char *buffer, int size, const char *format, va_list args);

// Locale names: full form lower case with "_" ('pt_br'), language part up to "_" ('pt').
void locale_name_normalise(const char *text, char full[64], char language[16]);
int tr_choose_system_language(char *out, int size);  // 1 when a file was chosen
int tr_list_language_files(char (*out)[48], int max);
void tr_language_display_name(const char *file, char *out, int size);
int tr_language_for_command(int id, char *out, int size);

// The Language submenu as fill_language_menu builds it: id 0 is a separator.
struct LanguageMenuItem {
    int id;
    char text[48];
};
constexpr int LANGUAGE_MENU_ITEMS = 33;
// Returns the item count; *checked is the id given the radio mark.
int tr_language_menu_items(LanguageMenuItem items[LANGUAGE_MENU_ITEMS], const char *current, int *checked);

// Own window classes (never given right-to-left styles by create_window_tr).
void register_own_class_name(const char *name);
int is_own_class_name(const char *name);
// The extended styles create_window_tr adds in right-to-left mode. owner_top: for a
// window without WS_CHILD that has an owner, 1 when the owner's top window is mirrored,
// 0 when it is not, -1 when the walk found no top window.
unsigned long tr_rtl_ex_style(const char *class_name, unsigned long style, int has_parent, int owner_top);

// Cuts a UTF-8 text to at most size-1 bytes without splitting a character.
void tr_utf8_cut(char *text, size_t size);
