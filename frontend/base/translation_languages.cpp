// The language files: the "System" choice from the user's locale, display names from
// the catalogue headers, the Language menu's items and commands, and the right-to-left
// styles of new windows.
#include "translation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command_ids.h"
#include "text_nocase.h"

namespace {

// Turns the .po files that tr_file_ops lists into language choices and decides how new windows are
// mirrored. list_po_files feeds the "System" choice directly, and the menu and its commands
// through tr_list_language_files; names and locales come from the head of each file. A command id
// is a position in that list, so tr_language_menu_items and tr_language_for_command agree only
// while the folder lists the same files in the same order. The window styles at the end depend on
// tr_layout_rtl, which the catalogue parser sets, and on the class names registered beforehand.
constexpr size_t header_bytes = 4095;

bool ends_with_po(const char *name)
{
    size_t n = std::strlen(name);
    // More than three characters are required, so a file named just ".po" is left out.
    return n > 3 && same_nocase(name + n - 3, ".po");
}

// name (cut to keep-1 bytes) without the extension from its last ".".
void file_stem(const char *name, char *out, size_t keep)
{
    std::snprintf(out, keep, "%s", name);
    char *dot = std::strrchr(out, '.');
    if (dot) *dot = 0;
}

struct FileList {
    char (*names)[64];
    int count, max;
};

void collect_po(void *context, const char *name, int is_folder)
{
    FileList *list = (FileList *)context;
    // Names beyond max are passed over while the listing runs on.
    if (is_folder || !ends_with_po(name) || list->count >= list->max) return;
    std::snprintf(list->names[list->count++], 64, "%s", name);
}

// The .po file names of the Languages folder (full names, cut to 63 bytes).
int list_po_files(char (*names)[64], int max)
{
    FileList list = {names, 0, max};
    if (tr_file_ops.list) tr_file_ops.list(collect_po, &list);
    return list.count;
}

// The first header_bytes of a file; null when it cannot be read.
char *read_head(const char *file, size_t *length)
{
    *length = 0;
    return tr_file_ops.read ? tr_file_ops.read(file, header_bytes, length) : nullptr;
}

const char *find_in(const char *data, size_t length, const char *needle)
{
    size_t n = std::strlen(needle);
    for (size_t i = 0; i + n <= length; i++)
        if (std::memcmp(data + i, needle, n) == 0) return data + i;
    return nullptr;
}

constexpr int system_scan_max = 1024;

}  // namespace

void locale_name_normalise(const char *text, char full[64], char language[16])
{
    size_t n = 0;
    const char *p = text;
    while (*p == ' ' || *p == '\t') p++;
    for (; *p && n < 63; p++) {
        char c = *p;
        // The quote and the backslash end the value too, so a header field such as pt_BR\n" stops
        // before its written line end.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '\\') break;
        // "pt-BR" from the system and "pt_BR" from a file both become "pt_br".
        full[n++] = c == '-' ? '_' : nocase_fold(c);
    }
    full[n] = 0;
    size_t k = 0;
    while (full[k] && full[k] != '_' && k < 15) {
        language[k] = full[k];
        k++;
    }
    language[k] = 0;
}

// Scores each file and keeps the best: 2 for the same full locale, 1 for the same language only.
// Without a match it returns 0 and leaves out untouched.
int tr_choose_system_language(char *out, int size)
{
    char locale[96] = "";
    if (!tr_file_ops.user_locale || !tr_file_ops.user_locale(locale, sizeof locale)) return 0;
    char user_full[64], user_lang[16];
    locale_name_normalise(locale, user_full, user_lang);
    // Any English locale, "en_gb" as well as "en_us", needs no catalogue.
    if (!user_full[0] || std::strcmp(user_lang, "en") == 0) return 0;

    // 1024 names of 64 bytes are 64 KiB, so they go on the heap.
    char(*files)[64] = (char(*)[64])std::calloc(system_scan_max, 64);
    if (!files) return 0;
    int count = list_po_files(files, system_scan_max), best = 0;
    for (int i = 0; i < count; i++) {
        char stem[64], full[64], lang[16];
        file_stem(files[i], stem, sizeof stem);
        if (same_nocase(stem, "English") || same_nocase(stem, "Template")) continue;
        locale_name_normalise(stem, full, lang);
        // The file name is judged first. For a user of "pt_br", a file pt_BR scores 2 and pt or
        // pt_PT scores 1; a stem longer than 6 characters, such as zh_Hant for "zh_tw", gets
        // nothing from its name.
        int score = 0;
        if (std::strcmp(full, user_full) == 0) score = 2;
        else if (lang[0] && std::strcmp(lang, user_lang) == 0) score = std::strlen(full) <= 6 ? 1 : 0;
        size_t length;
        char *head = read_head(files[i], &length);
        // A file that cannot be read may still win by its name.
        if (!head && score == 0) continue;
        if (head) {
            // The colon right after the word keeps this from matching the Language-Name and
            // Language-Direction fields.
            const char *field = find_in(head, length, "\"Language:");
            if (field) {
                char vf[64], vl[16];
                locale_name_normalise(field + 10, vf, vl);
                // The header can only raise the score: an exact locale gives 2 whatever the name
                // gave, the language alone lifts 0 to 1.
                if (vf[0] && std::strcmp(vf, user_full) == 0) score = 2;
                else if (vf[0] && vl[0] && std::strcmp(vl, user_lang) == 0 && score == 0) score = 1;
            }
            std::free(head);
        }
        // With equal scores the file listed first stays.
        if (score > best) {
            best = score;
            std::snprintf(out, (size_t)size, "%s", stem);
        }
    }
    std::free(files);
    return best > 0;
}

int tr_list_language_files(char (*out)[48], int max)
{
    if (max <= 0) return 0;
    char(*files)[64] = (char(*)[64])std::calloc((size_t)max, 64);
    if (!files) return 0;
    int count = list_po_files(files, max), n = 0;
    for (int i = 0; i < count; i++) {
        file_stem(files[i], out[n], 48);
        // The slot is used again when the stem is empty, so the list has no gaps.
        if (out[n][0]) n++;
    }
    std::free(files);
    return n;
}

void tr_language_display_name(const char *file, char *out, int size)
{
    if (!out || size <= 0) return;
    // The file name is stored first, as the answer for each failure below.
    std::snprintf(out, (size_t)size, "%s", file);
    char name[64];
    if (std::snprintf(name, sizeof name, "%s.po", file) >= (int)sizeof name) return;
    size_t length;
    char *head = read_head(name, &length);
    if (!head) return;
    const char *field = find_in(head, length, "Language-Name:");
    if (field) {
        const char *v = field + 14, *end = head + length;
        while (v < end && *v == ' ') v++;
        const char *e = v;
        // Bounded by end because the head may stop in the middle of the field. The value also ends
        // at a written \n, so "Language-Name: Deutsch\n" gives Deutsch.
        while (e < end && *e && *e != '"' && *e != '\r' && *e != '\n' && !(e[0] == '\\' && e + 1 < end && e[1] == 'n'))
            e++;
        size_t n = (size_t)(e - v);
        // A name that does not fit is not cut; the file name stays instead.
        if (n && n < (size_t)size) {
            std::memcpy(out, v, n);
            out[n] = 0;
        }
    }
    std::free(head);
}

int tr_language_for_command(int id, char *out, int size)
{
    if (id < CMD_LANGUAGE_SYSTEM || id > CMD_LANGUAGE_LAST || !out || size <= 0) return 0;
    if (id == CMD_LANGUAGE_SYSTEM) {
        std::snprintf(out, (size_t)size, "System");
        return 1;
    }
    if (id == CMD_LANGUAGE_ENGLISH) {
        // English is stood for by the empty name, for which load_language loads nothing.
        out[0] = 0;
        return 1;
    }
    char names[30][48];
    int n = tr_list_language_files(names, 30);
    // The folder is listed afresh, so an id from an earlier menu may now lie past the end.
    if (id - CMD_LANGUAGE_FILE_FIRST >= n) return 0;
    std::snprintf(out, (size_t)size, "%s", names[id - CMD_LANGUAGE_FILE_FIRST]);
    return 1;
}

// Three fixed entries and at most 30 files make the 33 of LANGUAGE_MENU_ITEMS; raising the file
// limit means raising that constant too. English keeps the mark when current matches no entry.
int tr_language_menu_items(LanguageMenuItem items[LANGUAGE_MENU_ITEMS], const char *current, int *checked)
{
    if (!current) current = "";
    int n = 0;
    items[n] = {CMD_LANGUAGE_SYSTEM, "System"};
    n++;
    items[n] = {0, ""};
    n++;
    items[n] = {CMD_LANGUAGE_ENGLISH, "English"};
    n++;
    *checked = CMD_LANGUAGE_ENGLISH;
    if (same_nocase(current, "System")) *checked = CMD_LANGUAGE_SYSTEM;
    char names[30][48];
    int files = tr_list_language_files(names, 30);
    for (int i = 0; i < files; i++, n++) {
        items[n].id = CMD_LANGUAGE_FILE_FIRST + i;
        tr_language_display_name(names[i], items[n].text, sizeof items[n].text);
        // Compares the file's stem and not the display name, which may differ from it.
        if (same_nocase(names[i], current)) *checked = CMD_LANGUAGE_FILE_FIRST + i;
    }
    return n;
}

namespace {

char own_classes[32][48];
int own_class_count;

bool is_text_control(const char *c)
{
    return same_nocase(c, "EDIT") || same_nocase(c, "STATIC") || same_nocase(c, "BUTTON") ||
           same_nocase(c, "COMBOBOX") || same_nocase(c, "LISTBOX") || same_nocase_n(c, "RichEdit", 8);
}

}  // namespace

void register_own_class_name(const char *name)
{
    // A name already present takes no second slot, and names after the 32nd are ignored.
    if (!name || own_class_count >= 32 || is_own_class_name(name)) return;
    std::snprintf(own_classes[own_class_count++], 48, "%s", name);
}

int is_own_class_name(const char *name)
{
    for (int i = 0; i < own_class_count; i++)
        if (same_nocase(own_classes[i], name)) return 1;
    return 0;
}

unsigned long tr_rtl_ex_style(const char *class_name, unsigned long style, int has_parent, int owner_top)
{
    // The Windows values of WS_EX_RTLREADING, WS_EX_LAYOUTRTL and WS_CHILD, written out so that no
    // Windows header is needed.
    const unsigned long rtl_reading = 0x00002000L, layout_rtl = 0x00400000L, child = 0x40000000L;
    const unsigned long mirror = rtl_reading | layout_rtl;
    if (!tr_layout_rtl || !class_name || is_own_class_name(class_name)) return 0;
    unsigned long reading = is_text_control(class_name) ? rtl_reading : 0;
    // Among child windows only the two bars are mirrored; text controls get the reading order and
    // the rest nothing.
    if (style & child) {
        if (std::strcmp(class_name, "VNBrowserBar") == 0 || same_nocase(class_name, "msctls_statusbar32"))
            return mirror;
        return reading;
    }
    // A window without an owner is mirrored. With an owner it is mirrored only when the owner's
    // top window is known not to be and it is no tooltip; otherwise just a text control gets the
    // reading order.
    if (!has_parent) return mirror;
    if (owner_top < 0) return reading;
    if (owner_top > 0 || same_nocase_n(class_name, "tooltips", 8)) return reading;
    return mirror;
}
