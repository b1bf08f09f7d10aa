/*
 * Turns the game list into the rows the browser shows. browser_filter_rows drives it: it parses
 * the search text, tests each entry against the search, the favorites option and the filter bar,
 * sorts what is left, puts the recently played block on top, then adds headings for the list or
 * padded sections for the grid. The rows live in game_list and hold entry numbers from 0 up, or
 * negative ids for headings and fillers. The filter bar's choice is a second shared state, checked
 * against value sets collected from the entries. The rest makes cell texts and maps titles to the
 * letter strip.
 */
#include "browser_rows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/app_settings.h"
#include "console_naming.h"
#include "game_naming.h"
#include "play_history.h"
#include "settings/settings_file.h"
#include "base/translation.h"

// An empty console or region means no choice. The genre needs genre_on as well, because a game's
// genre can be empty and that empty value can itself be chosen.
BrowserFilterChoice browser_filter_choice;

namespace {

constexpr int RECENT_PICKS = 7;
// The block's games stay in the sorted part too while the rows stay within this.
constexpr int RECENT_REPEAT_LIMIT = GAME_LIST_MAX - 2;

int last_search_active;

unsigned char fold(char c) { return (unsigned char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Folds ASCII letters only and compares bytes as unsigned, so those above 127 sort after the ASCII
// ones. A text that is the start of another comes first: "Sonic" before "sonic 2".
int compare_nocase(const char *a, const char *b)
{
    for (;; a++, b++) {
        unsigned char x = fold(*a), y = fold(*b);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

int compare_u64(uint64_t a, uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

void trim_blanks(char *text)
{
    size_t n = std::strlen(text);
    while (n && is_blank(text[n - 1])) text[--n] = 0;
}

struct SortKeys {
    int group;
    int column[3], ascending[3];
};

SortKeys settings_sort_keys(void)
{
    const AppSettings &s = app_settings;
    SortKeys k = {s.group_by_console != 0,
                  {s.browser_sort_column, s.browser_sort2_column, s.browser_sort3_column},
                  {s.browser_sort_ascending, s.browser_sort2_ascending, s.browser_sort3_ascending}};
    if (k.column[1] == -1) k.column[2] = -1;
    return k;
}

// Grouping runs by console ascending, then come the chosen columns up to the first -1, each with
// its own direction. File names settle what is left, ascending even when the columns run down.
int compare_by(const GameListEntry &a, const GameListEntry &b, const SortKeys &k)
{
    int c = k.group ? compare_nocase(a.console, b.console) : 0;
    for (int i = 0; i < 3 && !c; i++) {
        if (k.column[i] == -1) break;
        c = game_list_compare_column(a, b, k.column[i]);
        if (!k.ascending[i]) c = -c;
    }
    return c ? c : compare_nocase(a.file_name, b.file_name);
}

// Only the filter bar's choice keeps the entry out.
enum Pass { PASS_IN, PASS_OUT, PASS_CHOICE_ONLY };

Pass filter_entry(const GameListEntry &e, const SearchQuery &q, bool choice_applies)
{
    const AppSettings &s = app_settings;
    // A search looks beyond the favorites, so favorites_only counts only while no search is
    // active.
    if (s.favorites_only && !q.active && !e.favorite) return PASS_OUT;
    if (!text_contains_nocase(e.file_name, q.free_text)) return PASS_OUT;
    if (!text_contains_nocase(e.region, q.fields[SEARCH_REGION]) ||
        !text_contains_nocase(e.console, q.fields[SEARCH_CONSOLE]) ||
        !text_contains_nocase(e.genre, q.fields[SEARCH_GENRE]))
        return PASS_OUT;
    const char *type = q.fields[SEARCH_TYPE];
    if (type[0]) {
        // The type must equal the whole extension, unlike the fields above, where a part is
        // enough; ".zip" and "zip" are taken alike.
        if (type[0] == '.') type++;
        if (compare_nocase(type, extension_after_dot(e.path))) return PASS_OUT;
    }
    const char *fav = q.fields[SEARCH_FAV];
    if (fav[0]) {
        // Text that starts with 0, n or N asks for games that are not favorites, other text for
        // favorites. With "no" and a favorite both sides of the test are true, so the game is left
        // out.
        bool wants_not = fav[0] == '0' || fav[0] == 'n' || fav[0] == 'N';
        if (wants_not == (e.favorite != 0)) return PASS_OUT;
    }
    if (!choice_applies) return PASS_IN;
    const BrowserFilterChoice &c = browser_filter_choice;
    // Comes last, so PASS_CHOICE_ONLY means the entry met every other test; recent_block may still
    // show such a game.
    if ((c.console[0] && compare_nocase(c.console, e.console)) || (c.region[0] && compare_nocase(c.region, e.region)) ||
        (c.genre_on && compare_nocase(c.genre, e.genre)))
        return PASS_CHOICE_ONLY;
    return PASS_IN;
}

// Up to seven of the candidates, most recently played first; ties keep the earlier one.
int pick_recent(const int *candidates, int n, int picked[RECENT_PICKS])
{
    int count = 0;
    for (int round = 0; round < RECENT_PICKS; round++) {
        int best = -1;
        for (int i = 0; i < n; i++) {
            const GameListEntry &e = game_list.entries[candidates[i]];
            if (!e.last_played) continue;
            bool taken = false;
            for (int j = 0; j < count && !taken; j++) taken = picked[j] == candidates[i];
            if (taken) continue;
            // Only a later time replaces the best, so with times 5, 9, 9, 0 the picks are the
            // second, the third and the first, and the unplayed fourth is skipped.
            if (best < 0 || e.last_played > game_list.entries[candidates[best]].last_played) best = i;
        }
        if (best < 0) break;
        picked[count++] = candidates[best];
    }
    return count;
}

bool is_picked(int entry, const int *picked, int count)
{
    for (int i = 0; i < count; i++)
        if (picked[i] == entry) return true;
    return false;
}

// The Recently Played block on top of the sorted rows; side holds the entries the filter
// bar alone left out.
void recent_block(const int *side, int side_count)
{
    GameList &g = game_list;
    int n = g.row_count;
    int *candidates = (int *)std::malloc(sizeof(int) * (size_t)(n + side_count + 1));
    if (!candidates) return;
    std::memcpy(candidates, g.rows, sizeof(int) * (size_t)n);
    if (side_count) std::memcpy(candidates + n, side, sizeof(int) * (size_t)side_count);
    int picked[RECENT_PICKS];
    int count = pick_recent(candidates, n + side_count, picked);
    std::free(candidates);
    if (!count) return;
    int *sorted = (int *)std::malloc(sizeof(int) * (size_t)(n + 1));
    if (!sorted) return;
    std::memcpy(sorted, g.rows, sizeof(int) * (size_t)n);
    // With GAME_LIST_MAX - 5 rows, three picks still fit and are repeated below; a fourth would
    // pass the limit, and the picks are then shown in the block only.
    g.recent_repeated = n + count <= RECENT_REPEAT_LIMIT;
    int out = 0;
    for (int i = 0; i < count; i++) g.rows[out++] = picked[i];
    for (int i = 0; i < n && out < GAME_LIST_MAX; i++)
        if (g.recent_repeated || !is_picked(sorted[i], picked, count)) g.rows[out++] = sorted[i];
    std::free(sorted);
    g.row_count = out;
    g.recent_count = count;
}

// Play-history games stay only inside the block.
void drop_history_games(void)
{
    GameList &g = game_list;
    int out = 0;
    // Packs the rows in place, which works because out never passes i. It indexes the entries
    // without a sign test, so it must run before headings are added.
    for (int i = 0; i < g.row_count; i++) {
        bool from_history = g.entries[g.rows[i]].from_history != 0;
        if (i < g.recent_count) {
            g.history_in_recent += from_history;
        } else if (from_history) {
            continue;
        }
        g.rows[out++] = g.rows[i];
    }
    g.row_count = out;
}

void name_group(int group, const char *console) { copy_cut(game_list.group_names[group], 40, console); }

void list_headers(bool favorites_heading)
{
    GameList &g = game_list;
    const AppSettings &s = app_settings;
    int n = g.row_count;
    int *copy = (int *)std::malloc(sizeof(int) * (size_t)(n + 1));
    if (!copy) return;
    std::memcpy(copy, g.rows, sizeof(int) * (size_t)n);
    int out = 0;
    if (s.group_by_console) {
        const char *run = nullptr;
        for (int i = 0; i < n; i++) {
            const char *console = g.entries[copy[i]].console;
            bool starts = !run || compare_nocase(run, console);
            // run moves on only when a heading was added. Once the group names or the row space
            // are used up, the remaining games follow under the last heading, and no game is lost.
            if (starts && g.group_count < GAME_LIST_GROUPS && n + g.group_count + 1 <= GAME_LIST_MAX) {
                name_group(g.group_count, console);
                g.rows[out++] = ROW_GROUP_FIRST - g.group_count++;
                run = console;
            }
            g.rows[out++] = copy[i];
        }
        g.header_rows = g.group_count;
    } else if (g.recent_count > 0 && n <= RECENT_REPEAT_LIMIT) {
        g.rows[out++] = ROW_RECENT_HEADER;
        for (int i = 0; i < n; i++) {
            // With five rows and two in the block: the recent heading, two games, the second
            // heading, three games, seven rows in all. When the block is everything, the second
            // heading is added after the loop.
            if (i == g.recent_count) g.rows[out++] = ROW_ALL_HEADER;
            g.rows[out++] = copy[i];
        }
        if (n == g.recent_count) g.rows[out++] = ROW_ALL_HEADER;
        g.header_rows = 2;
    } else if (favorites_heading && n >= 1 && n < GAME_LIST_MAX) {
        g.rows[out++] = ROW_ALL_HEADER;
        for (int i = 0; i < n; i++) g.rows[out++] = copy[i];
        g.header_rows = 1;
    } else {
        out = n;
    }
    g.row_count = out;
    std::free(copy);
}

struct Section {
    int id, first, count;  // header id, its games in the plain rows
};

// Pads with fillers so that each section starts at the left edge of the grid. When there are too
// many consoles or too few free rows it returns with the plain rows untouched and grid_sectioned
// at 0.
void grid_sections(bool favorites_heading, int columns)
{
    GameList &g = game_list;
    const AppSettings &s = app_settings;
    int n = g.row_count;
    Section sections[GAME_LIST_GROUPS];
    int count = 0;
    if (s.group_by_console) {
        for (int i = 0; i < n; i++) {
            const char *console = g.entries[g.rows[i]].console;
            if (count && !compare_nocase(g.entries[g.rows[sections[count - 1].first]].console, console)) {
                sections[count - 1].count++;
                continue;
            }
            if (count == GAME_LIST_GROUPS) return;  // too many consoles: no sections
            sections[count] = {ROW_GROUP_FIRST - count, i, 1};
            count++;
        }
    } else if (g.recent_count > 0) {
        sections[count++] = {ROW_RECENT_HEADER, 0, g.recent_count};
        if (n > g.recent_count) sections[count++] = {ROW_ALL_HEADER, g.recent_count, n - g.recent_count};
    } else if (favorites_heading && n > 0) {
        sections[count++] = {ROW_ALL_HEADER, 0, n};
    }
    // A section adds at most 2 * columns - 1 cells, a heading line and the fill of its last line,
    // so this bound leaves a little room.
    if (!count || (long)count * (2 * columns + 1) + n > GAME_LIST_MAX) return;
    int *copy = (int *)std::malloc(sizeof(int) * (size_t)(n + 1));
    if (!copy) return;
    std::memcpy(copy, g.rows, sizeof(int) * (size_t)n);
    int out = 0;
    for (int k = 0; k < count; k++) {
        const Section &sec = sections[k];
        if (s.group_by_console) name_group(k, g.entries[copy[sec.first]].console);
        g.rows[out++] = sec.id;
        for (int f = 1; f < columns; f++) g.rows[out++] = ROW_FILLER;
        for (int i = 0; i < sec.count; i++) g.rows[out++] = copy[sec.first + i];
        // Six games in four columns leave a remainder of 2, so two fillers end the line; a
        // remainder of 0 adds none. With the heading's four cells the section takes twelve.
        for (int f = sec.count % columns; f && f < columns; f++) g.rows[out++] = ROW_FILLER;
    }
    std::free(copy);
    if (s.group_by_console) g.group_count = count;
    // Fillers count as header rows too, which browser_count_text relies on when it subtracts them.
    g.header_rows = out - n;
    g.row_count = out;
    g.grid_sectioned = 1;
    g.grid_columns_used = columns;
}

void letter_flags(void)
{
    GameList &g = game_list;
    std::memset(g.letter_available, 0, sizeof g.letter_available);
    int games = 0;
    for (int i = 0; i < g.row_count; i++) {
        if (g.rows[i] < 0) continue;
        // Counts games and not rows, so headings don't shift the end of the block, whose order is
        // by time and not by letter.
        if (games++ < g.recent_count) continue;
        g.letter_available[letter_cell_of_row(i)] = 1;
    }
}

void sort_set(FilterValues &set)
{
    std::sort(set.values, set.values + set.count,
              [](const char *a, const char *b) { return compare_nocase(a, b) < 0; });
}

char *choice_text(int set, int *size)
{
    BrowserFilterChoice &c = browser_filter_choice;
    if (set == 0) return *size = (int)sizeof c.console, c.console;
    if (set == 1) return *size = (int)sizeof c.genre, c.genre;
    return *size = (int)sizeof c.region, c.region;
}

}  // namespace

// The word need not end with a zero, as the length decides; a keyword must match in full, in upper
// or lower case. Several keywords share one field. Returns -1 for an unknown word.
int search_field_index(const char *word, int length)
{
    static const struct {
        const char *word;
        int field;
    } keywords[] = {{"region", SEARCH_REGION},    {"console", SEARCH_CONSOLE}, {"system", SEARCH_CONSOLE},
                    {"platform", SEARCH_CONSOLE}, {"genre", SEARCH_GENRE},     {"type", SEARCH_TYPE},
                    {"ext", SEARCH_TYPE},         {"fav", SEARCH_FAV},         {"favorite", SEARCH_FAV}};
    for (const auto &k : keywords) {
        if ((int)std::strlen(k.word) != length) continue;
        int i = 0;
        while (i < length && fold(word[i]) == (unsigned char)k.word[i]) i++;
        if (i == length) return k.field;
    }
    return -1;
}

// An empty needle matches everything, even a null text, so unused search fields let every game
// through.
int text_contains_nocase(const char *text, const char *needle)
{
    if (!needle || !needle[0]) return 1;
    if (!text) return 0;
    for (const char *t = text; *t; t++) {
        int i = 0;
        while (needle[i] && t[i] && fold(t[i]) == fold(needle[i])) i++;
        if (!needle[i]) return 1;
    }
    return 0;
}

// Text goes to free_text until a known keyword with a colon, then to that field until the next:
// "sonic region:europe fav:yes" gives "sonic", "europe" and "yes", while "region:europe sonic"
// puts "europe sonic" in the region.
void browser_parse_search(const char *text, SearchQuery *out)
{
    std::memset(out, 0, sizeof *out);
    if (!text) return;
    char t[SEARCH_TEXT_MAX + 1];
    copy_cut(t, sizeof t, text);
    out->active = t[0] != 0;
    char *field = out->free_text;
    int capacity = (int)sizeof out->free_text - 1, length = 0;
    for (int i = 0; t[i];) {
        // A keyword is only looked for at the start of a word. An unknown one, as in "foo:bar", is
        // copied like other text.
        if ((i == 0 || is_blank(t[i - 1])) && is_letter(t[i])) {
            int j = i;
            while (is_letter(t[j])) j++;
            int f = t[j] == ':' ? search_field_index(t + i, j - i) : -1;
            if (f >= 0) {
                trim_blanks(field);
                field = out->fields[f];
                // A keyword given twice keeps only its last text.
                field[0] = 0;
                capacity = (int)sizeof out->fields[f] - 1;
                length = 0;
                for (i = j + 1; is_blank(t[i]);) i++;
                continue;
            }
        }
        // Excess characters are dropped, but the scan goes on, so a later keyword is still found.
        if (length < capacity) {
            field[length++] = t[i];
            field[length] = 0;
        }
        i++;
    }
    trim_blanks(field);
    trim_blanks(out->free_text);
}

void browser_filter_choice_from_settings(void)
{
    BrowserFilterChoice &c = browser_filter_choice;
    copy_cut(c.console, sizeof c.console, app_settings.filter_console);
    copy_cut(c.genre, sizeof c.genre, app_settings.filter_genre);
    c.genre_on = app_settings.filter_genre_on != 0;
    copy_cut(c.region, sizeof c.region, app_settings.filter_region);
}

void browser_filter_choice_to_settings(void)
{
    const BrowserFilterChoice &c = browser_filter_choice;
    copy_cut(app_settings.filter_console, sizeof app_settings.filter_console, c.console);
    copy_cut(app_settings.filter_genre, sizeof app_settings.filter_genre, c.genre);
    app_settings.filter_genre_on = c.genre_on;
    copy_cut(app_settings.filter_region, sizeof app_settings.filter_region, c.region);
}

void browser_filter_choice_clear(void) { browser_filter_choice = BrowserFilterChoice{}; }

int game_list_compare_column(const GameListEntry &a, const GameListEntry &b, int column)
{
    switch (column) {
    case 1: return compare_nocase(a.console, b.console);
    case 2: return (b.favorite != 0) - (a.favorite != 0);
    case 3: return compare_nocase(a.genre, b.genre);
    case 4: return compare_nocase(a.region, b.region);
    case 5: return compare_u64(a.size, b.size);
    case 6: return compare_nocase(extension_after_dot(a.path), extension_after_dot(b.path));
    case 7: return compare_u64(a.last_played, b.last_played);
    default: return compare_nocase(a.file_name, b.file_name);
    }
}

int game_list_compare_rows(const GameListEntry &a, const GameListEntry &b)
{
    return compare_by(a, b, settings_sort_keys());
}

void browser_filter_rows(const char *search, int grid_columns)
{
    GameList &g = game_list;
    const AppSettings &s = app_settings;
    g.row_count = g.recent_count = g.recent_repeated = g.header_rows = g.history_in_recent = 0;
    g.group_count = g.grid_sectioned = 0;
    SearchQuery q;
    browser_parse_search(search, &q);
    last_search_active = q.active;
    if (!g.entries) {
        std::memset(g.letter_available, 0, sizeof g.letter_available);
        return;
    }
    bool choice_applies = !s.hide_filterbar && !q.active;
    int *side = (int *)std::malloc(sizeof(int) * (size_t)(g.count + 1));
    int side_count = 0;
    for (int i = 0; i < g.count; i++) {
        GameListEntry &e = g.entries[i];
        // Both values are refreshed before the tests, since the filter, the sort and the block
        // read them from the entry.
        e.favorite = (uint8_t)(favorites_contains(e.path) != 0);
        e.last_played = history_last_played(e.path);
        Pass p = filter_entry(e, q, choice_applies);
        if (p == PASS_IN) g.rows[g.row_count++] = i;
        else if (p == PASS_CHOICE_ONLY && e.last_played && side) side[side_count++] = i;
    }
    SortKeys keys = settings_sort_keys();
    std::sort(g.rows, g.rows + g.row_count, [&](int a, int b) {
        int c = compare_by(g.entries[a], g.entries[b], keys);
        // std::sort does not keep equal elements in order, so the entry number settles ties and
        // the same list gives the same rows.
        return c ? c < 0 : a < b;
    });
    if (s.recent_mode && !s.group_by_console && side) recent_block(side, side_count);
    std::free(side);
    // Runs even without a block, where it removes every play-history game. It needs the block in
    // place and no headings yet.
    drop_history_games();
    bool favorites_heading = s.favorites_only && !q.active;
    if (!s.browser_grid_view) list_headers(favorites_heading);
    else grid_sections(favorites_heading, grid_columns < 1 ? 1 : grid_columns);
    letter_flags();
}

int browser_search_active(void) { return last_search_active; }

const char *browser_header_text(int row_id)
{
    if (row_id == ROW_RECENT_HEADER) return "Recently Played";
    if (row_id == ROW_ALL_HEADER) return app_settings.favorites_only && !last_search_active ? "Favorites" : "All Games";
    // The reverse of ROW_GROUP_FIRST minus the group's number, as the headings were made. An id
    // outside the present groups gives an empty text.
    int group = ROW_GROUP_FIRST - row_id;
    if (group >= 0 && group < game_list.group_count) return game_list.group_names[group];
    return "";
}

void browser_size_text(uint64_t size, char *out, int out_size)
{
    const uint64_t gib = 1ull << 30;
    // Rounded up to whole KB, so one byte shows as 1 KB. The tenths are cut, not rounded: 1536 KB
    // gives 512 * 10 / 1024 = 5 and "1.5 MB".
    uint64_t k = (size + 1023) / 1024;
    if (k <= 1023) std::snprintf(out, (size_t)out_size, "%llu KB", (unsigned long long)k);
    else if (size + 1023 < gib)
        std::snprintf(out, (size_t)out_size, "%llu.%llu MB", (unsigned long long)(k / 1024),
                      (unsigned long long)((k % 1024) * 10 / 1024));
    else
        std::snprintf(out, (size_t)out_size, "%llu.%llu GB", (unsigned long long)((size + 1023) / gib),
                      (unsigned long long)((k % (1ull << 20)) * 10 / (1ull << 20)));
}

void browser_type_text(const char *path, const char *console, char *out, int out_size)
{
    static const struct {
        const char *console, *short_name;
    } short_names[] = {{CONSOLE_MEGA_DRIVE, "MD"}, {CONSOLE_MEGA_CD, "MCD"}, {"32X", "32X"},
                       {"Master System", "SMS"},   {"Game Gear", "GG"},      {"SG-1000", "SG"},
                       {CONSOLE_PICO, "PICO"}};
    char ext[16];
    copy_cut(ext, sizeof ext, extension_after_dot(path));
    for (char *p = ext; *p; p++)
        if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
    const char *short_name = nullptr;
    if (!std::strcmp(ext, "ZIP") || !std::strcmp(ext, "7Z") || !std::strcmp(ext, "GZ"))
        for (const auto &n : short_names)
            if (console && !compare_nocase(console, n.console)) short_name = n.short_name;
    char text[40];
    if (short_name) std::snprintf(text, sizeof text, "%s (%s)", short_name, ext);
    else copy_cut(text, sizeof text, ext);
    copy_cut(out, (size_t)(out_size < 16 ? out_size : 16), text);
}

void browser_count_text(char *out, int out_size)
{
    const GameList &g = game_list;
    // Twelve rows with two headings and a repeated block of three give 12 - 2 - 3 = 7 games shown.
    // A block that is not repeated holds its games once, so only the play-history ones are taken
    // off, as the total leaves those out too.
    int shown = g.row_count - g.header_rows - (g.recent_repeated ? g.recent_count : g.history_in_recent);
    int total = g.count - g.history_added;
    if (g.count > 9999) format_string(out, out_size, "%d+ games (capped)", total);
    else if (shown == total) format_string(out, out_size, "%d game%s found", shown, shown == 1 ? "" : "s");
    else format_string(out, out_size, "%d of %d game%s", shown, total, total == 1 ? "" : "s");
}

void browser_filter_values_add(int set, const char *text)
{
    if (set < 0 || set > 2 || !text) return;
    FilterValues &v = game_list.filter_values[set];
    if (v.count >= FILTER_VALUES_MAX) return;
    for (int i = 0; i < v.count; i++)
        if (!compare_nocase(v.values[i], text)) return;
    // Keeps the pointer, not a copy, so the sets must be collected again when the entries are
    // replaced. The first spelling of a value is the one kept.
    v.values[v.count++] = text;
}

void browser_collect_filter_values(void)
{
    for (FilterValues &v : game_list.filter_values) v.count = 0;
    for (int i = 0; game_list.entries && i < game_list.count; i++) {
        const GameListEntry &e = game_list.entries[i];
        if (std::strcmp(e.console, CONSOLE_ARCHIVE)) browser_filter_values_add(0, e.console);
        browser_filter_values_add(1, e.genre);
        browser_filter_values_add(2, e.region);
    }
    for (FilterValues &v : game_list.filter_values) sort_set(v);
}

// Item 0 stands for no choice and item i + 1 for value i, the numbering browser_filter_choose
// takes. Positions hold only until the values are collected and sorted again.
int browser_filter_value_item(int set)
{
    if (set < 0 || set > 2) return 0;
    if (set == 1 && !browser_filter_choice.genre_on) return 0;
    int size = 0;
    const char *chosen = choice_text(set, &size);
    if (set != 1 && !chosen[0]) return 0;
    const FilterValues &v = game_list.filter_values[set];
    for (int i = 0; i < v.count; i++)
        if (!compare_nocase(v.values[i], chosen)) return i + 1;
    return 0;
}

void browser_filter_choose(int set, int item)
{
    if (set < 0 || set > 2) return;
    int size = 0;
    char *chosen = choice_text(set, &size);
    const FilterValues &v = game_list.filter_values[set];
    const char *value = item > 0 && item <= v.count ? v.values[item - 1] : nullptr;
    copy_cut(chosen, (size_t)size, value ? value : "");
    // Choosing the empty genre and choosing none both leave an empty text; this flag tells them
    // apart.
    if (set == 1) browser_filter_choice.genre_on = value != nullptr;
}

// Drops choices whose value no longer occurs in the list, and returns 1 when it dropped one, so
// collect the values first. An empty list proves nothing about them and leaves them alone.
int browser_filter_choices_settle(void)
{
    if (game_list.count == 0) return 0;
    int cleared = 0;
    for (int set = 0; set < 3; set++) {
        int size = 0;
        char *chosen = choice_text(set, &size);
        bool chooses = set == 1 ? browser_filter_choice.genre_on != 0 : chosen[0] != 0;
        if (!chooses || browser_filter_value_item(set)) continue;
        chosen[0] = 0;
        if (set == 1) browser_filter_choice.genre_on = 0;
        cleared = 1;
    }
    return cleared;
}

int letter_cell_of_title(const char *title)
{
    char c = title ? title[0] : 0;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
    if (c >= 'a' && c <= 'z') return c - 'a' + 1;
    return 0;
}

int letter_cell_of_row(int row)
{
    if (row < 0 || row >= game_list.row_count || game_list.rows[row] < 0 || !game_list.entries) return -1;
    char title[160];
    browser_clean_title(game_list.entries[game_list.rows[row]].file_name, title, sizeof title);
    return letter_cell_of_title(title);
}

int letter_strip_cell_at(int y, int height)
{
    if (height <= 0) return -1;
    // Rounded down, so that the rows just above the strip lie outside it too.
    long long product = (long long)y * LETTER_CELLS, cell = product / height;
    // Division cuts towards zero: y -1 in a strip taller than LETTER_CELLS would give cell 0, and
    // the step down makes it -1.
    if (product < 0 && product % height) cell--;
    return cell >= 0 && cell < LETTER_CELLS ? (int)cell : -1;
}

int letter_strip_cell_top(int cell, int height) { return (int)((long long)height * cell / LETTER_CELLS); }

// A run is a stretch of neighbouring games with the same letter; headings end one, so each console
// group can have its own. With runs at rows 3, 20 and 41, a selection at 22 on that letter goes to
// 41, one in the last run wraps to 3, and a selection on another letter also goes to 3. -1 means
// no such game.
int letter_strip_target(int cell, int selected_row)
{
    const GameList &g = game_list;
    bool on_letter = letter_cell_of_row(selected_row) == cell && cell >= 0;
    int first = -1, games = 0, previous_cell = -1;
    for (int r = 0; r < g.row_count; r++) {
        if (g.rows[r] < 0) {
            previous_cell = -1;
            continue;
        }
        if (games++ < g.recent_count) {
            previous_cell = -1;
            continue;
        }
        int c = letter_cell_of_row(r);
        bool candidate = c == cell && previous_cell != cell;
        previous_cell = c;
        if (!candidate) continue;
        if (first < 0) first = r;
        if (on_letter && r > selected_row) return r;
    }
    return first;
}

int browser_first_game_row(void)
{
    for (int r = 0; r < game_list.row_count; r++)
        if (game_list.rows[r] >= 0) return r;
    return -1;
}
