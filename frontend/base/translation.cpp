// The catalogue: FNV-1a hashed open addressing with linear probing, filled from a .po
// file by a line parser of our own.
#include "translation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/host.h"
#include "frontend/base/text_nocase.h"
#include "utf8_text.h"

// Holds the loaded language as one hash table of heap string pairs, and the path that fills it.
// load_language drops the old table, reads a .po file through tr_file_ops and gives the buffer to
// tr_catalogue_parse; each finished pair passes the format check in flush_pair and goes to
// tr_catalogue_insert, which grows the table when needed. tr_catalogue_active is set only after
// the parse, and until then tr hands texts back as they came. Pointers returned by tr and
// tr_lookup belong to the table and die with the next load or drop.
TranslationCatalogue tr_catalogue;
int32_t tr_catalogue_active;
int32_t tr_layout_rtl;
TrFileOps tr_file_ops;
void (*tr_loaded_hook)(void);

namespace {

constexpr uint64_t first_capacity = 1024;

// The mask stands in for a modulo and works only because the capacity is a power of two: with 1024
// slots, hash 1025 starts at slot 1.
uint64_t probe_start(const char *text, uint64_t capacity) { return tr_hash(text) & (capacity - 1); }

// Used by grow to move pairs. It compares no keys, because those of the old table are already
// distinct, and it needs a free slot, which the larger table has.
void place(TrSlot *slots, uint64_t capacity, char *msgid, char *msgstr)
{
    uint64_t i = probe_start(msgid, capacity);
    while (slots[i].msgid) i = (i + 1) & (capacity - 1);
    slots[i].msgid = msgid;
    slots[i].msgstr = msgstr;
}

int grow(void)
{
    uint64_t capacity = tr_catalogue.capacity ? tr_catalogue.capacity * 2 : first_capacity;
    // calloc matters here: a null msgid is what marks a slot as empty.
    TrSlot *slots = (TrSlot *)std::calloc((size_t)capacity, sizeof(TrSlot));
    if (!slots) return 0;
    for (uint64_t i = 0; i < tr_catalogue.capacity; i++)
        if (tr_catalogue.slots[i].msgid)
            place(slots, capacity, tr_catalogue.slots[i].msgid, tr_catalogue.slots[i].msgstr);
    // Only the slot array is freed; the strings now belong to the new one.
    std::free(tr_catalogue.slots);
    tr_catalogue.slots = slots;
    tr_catalogue.capacity = capacity;
    return 1;
}

// A growable text of the parser; a failed growth drops the byte.
struct PoText {
    char *data;
    size_t length, size;
};

void po_append(PoText *t, char c)
{
    // Keeps room for the byte and its terminator. The buffer grows from 0 to 68, 204, 476 bytes
    // and so on.
    if (t->length + 1 >= t->size) {
        size_t size = t->size * 2 + 68;
        char *data = (char *)std::realloc(t->data, size);
        if (!data) return;
        t->data = data;
        t->size = size;
    }
    t->data[t->length++] = c;
    t->data[t->length] = 0;
}

// The buffer is kept for the next pair; data is still null when nothing was ever appended.
void po_clear(PoText *t)
{
    t->length = 0;
    if (t->data) t->data[0] = 0;
}

// Reads the quoted string that starts after the opening quote at p.
void po_read_quoted(const char *p, PoText *into)
{
    for (; *p && *p != '"'; p++) {
        char c = *p;
        // An escaped quote is consumed here, so the loop does not take it for the closing one.
        // Escapes other than r, t and n yield the character itself, and a backslash at the end of
        // the line stays a backslash.
        if (c == '\\' && p[1]) {
            p++;
            c = *p == 'r' ? '\r' : *p == 't' ? '\t' : *p == 'n' ? '\n' : *p;
        }
        po_append(into, c);
    }
}

const char *skip_blanks(const char *p)
{
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

// "msgid " or "msgid" and a tab: the text after the keyword, else null.
const char *after_keyword(const char *line, const char *keyword)
{
    size_t n = std::strlen(keyword);
    // The blank after the keyword is required, so "msgid_plural" is not read as "msgid" nor
    // "msgstr[0]" as "msgstr".
    if (std::strncmp(line, keyword, n) != 0 || (line[n] != ' ' && line[n] != '\t')) return nullptr;
    return skip_blanks(line + n);
}

char *copy_of(const char *text, size_t length)
{
    char *copy = (char *)std::malloc(length + 1);
    if (copy) {
        std::memcpy(copy, text, length);
        copy[length] = 0;
    }
    return copy;
}

void flush_pair(const PoText &msgid, const PoText &msgstr, int fuzzy)
{
    // An empty msgid is the header entry and an empty msgstr an untranslated text; neither enters
    // the table. This test must come first, since data may be null while length is 0.
    if (!msgid.length || !msgstr.length || fuzzy) return;
    // format_string_v passes the caller's arguments to the translated format, so differing
    // conversions would read them wrongly.
    if (!format_signatures_match(msgid.data, msgstr.data)) {
        tr_catalogue.rejected++;
        log_printf("Language file: translation not used, its %% markers differ from the English: %.70s", msgid.data);
        return;
    }
    char *id = copy_of(msgid.data, msgid.length);
    char *str = copy_of(msgstr.data, msgstr.length);
    if (id && str) {
        // Takes both strings over even when it fails; only the case of a failed copy is freed
        // here.
        tr_catalogue_insert(id, str);
    } else {
        std::free(id);
        std::free(str);
    }
}

const char *find_bytes(const char *data, size_t length, const char *needle)
{
    size_t n = std::strlen(needle);
    // Written as i + n <= length because length - n would wrap around when the needle is longer
    // than the data.
    for (size_t i = 0; i + n <= length; i++)
        if (data[i] == needle[0] && std::memcmp(data + i, needle, n) == 0) return data + i;
    return nullptr;
}

bool name_is_plain_file(const char *name) { return !std::strpbrk(name, "/\\:") && !std::strstr(name, ".."); }

}  // namespace

uint32_t tr_hash(const char *text)
{
    uint32_t h = 2166136261u;
    // Bytes are hashed unsigned, so UTF-8 bytes above 127 are not sign-extended.
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        h ^= *p;
        h *= 16777619u;
    }
    return h;
}

int tr_catalogue_insert(char *msgid, char *msgstr)
{
    // Keeps the table at most half full, so the probe loops here and in tr_lookup always meet an
    // empty slot and end. With 1024 slots the 512th pair still fits (2 * 511 + 2 = 1024); the next
    // insertion doubles the table.
    if (!tr_catalogue.capacity || tr_catalogue.capacity < 2 * tr_catalogue.count + 2) {
        if (!grow()) {
            std::free(msgid);
            std::free(msgstr);
            return 0;
        }
    }
    uint64_t mask = tr_catalogue.capacity - 1;
    for (uint64_t i = probe_start(msgid, tr_catalogue.capacity);; i = (i + 1) & mask) {
        TrSlot &s = tr_catalogue.slots[i];
        if (!s.msgid) {
            s.msgid = msgid;
            s.msgstr = msgstr;
            tr_catalogue.count++;
            return 1;
        }
        if (std::strcmp(s.msgid, msgid) == 0) {
            // The slot keeps its own equal key, so the new msgid is freed along with the old
            // translation, and count stays as it is.
            std::free(s.msgstr);
            std::free(msgid);
            s.msgstr = msgstr;
            return 1;
        }
    }
}

void tr_catalogue_drop(void)
{
    for (uint64_t i = 0; i < tr_catalogue.capacity; i++) {
        std::free(tr_catalogue.slots[i].msgid);
        std::free(tr_catalogue.slots[i].msgstr);
    }
    std::free(tr_catalogue.slots);
    tr_catalogue = TranslationCatalogue{};
    tr_catalogue_active = 0;
    tr_layout_rtl = 0;
}

void tr_catalogue_parse(char *buffer, size_t length)
{
    const char *direction = find_bytes(buffer, length, "Language-Direction:");
    if (direction) {
        const char *v = skip_blanks(direction + 19);
        tr_layout_rtl = same_nocase_n(v, "rtl", 3);
    }
    char *p = buffer;
    char *end = buffer + length;
    if (length >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;

    PoText msgid = {}, msgstr = {};
    // state is 0 between pairs, 1 after msgid and 2 after msgstr. A pair counts as finished only
    // when a comment, the next msgid or the end of the buffer follows, since quoted continuation
    // lines may still extend it.
    int state = 0, fuzzy = 0;
    while (p < end) {
        char *eol = (char *)std::memchr(p, '\n', (size_t)(end - p));
        char *next = eol ? eol + 1 : end;
        if (eol) *eol = 0;
        size_t n = std::strlen(p);
        while (n && (p[n - 1] == ' ' || p[n - 1] == '\t' || p[n - 1] == '\r')) p[--n] = 0;
        const char *line = skip_blanks(p);
        const char *rest;
        if (line[0] == '#') {
            if (state == 2) {
                flush_pair(msgid, msgstr, fuzzy);
                po_clear(&msgid);
                po_clear(&msgstr);
                fuzzy = 0;
                state = 0;
            }
            // Set after the flush above, so the mark applies to the pair that follows the comment.
            if (line[1] == ',' && std::strstr(line, "fuzzy")) fuzzy = 1;
        } else if ((rest = after_keyword(line, "msgid"))) {
            // fuzzy is cleared only when a pair was pending. After a comment state is 0, and a
            // mark just read must survive for this msgid.
            if (state == 2) {
                flush_pair(msgid, msgstr, fuzzy);
                po_clear(&msgstr);
                fuzzy = 0;
            }
            po_clear(&msgid);
            if (*rest == '"') po_read_quoted(rest + 1, &msgid);
            state = 1;
        } else if ((rest = after_keyword(line, "msgstr"))) {
            po_clear(&msgstr);
            if (*rest == '"') po_read_quoted(rest + 1, &msgstr);
            state = 2;
        } else if (line[0] == '"') {
            // Continuation lines are joined without a separator: an empty msgid followed by "Hello
            // " and "world" gives "Hello world".
            po_read_quoted(line + 1, state == 2 ? &msgstr : &msgid);
        }
        p = next;
    }
    if (state == 2) flush_pair(msgid, msgstr, fuzzy);
    std::free(msgid.data);
    std::free(msgstr.data);
}

int load_language(const char *name)
{
    // Dropping first means that each failure below leaves the program in English.
    tr_catalogue_drop();
    if (!name || !name[0] || same_nocase(name, "English")) return 0;
    char chosen[48];
    if (same_nocase(name, "System")) {
        if (!tr_choose_system_language(chosen, sizeof chosen)) return 0;
        name = chosen;
    }
    // Only files of the Languages folder: the menu stores nothing else.
    if (!name_is_plain_file(name) || !tr_file_ops.read) return 0;
    char file[64];
    // A cut name could open a different file, so it is refused; names of up to 60 bytes fit with
    // ".po" and the terminator.
    if (std::snprintf(file, sizeof file, "%s.po", name) >= (int)sizeof file) return 0;
    size_t length = 0;
    // One byte more than the limit is requested, so that a file that is too large shows in length.
    char *buffer = tr_file_ops.read(file, TR_CATALOGUE_MAX_BYTES + 1, &length);
    if (!buffer) return 0;
    if (length > TR_CATALOGUE_MAX_BYTES) {
        log_printf("Language file: %s is larger than %u MiB, not loaded", file,
                   (unsigned)(TR_CATALOGUE_MAX_BYTES >> 20));
        std::free(buffer);
        return 0;
    }
    tr_catalogue_parse(buffer, length);
    std::free(buffer);
    if (tr_catalogue.rejected)
        log_printf("Language file: %d translations not used (their %% markers differ from the English; "
                   "tools/check_po.py shows which)",
                   tr_catalogue.rejected);
    tr_catalogue_active = tr_catalogue.count != 0;
    // The hook runs after the active flag is set, so it can already call tr.
    if (tr_catalogue_active && tr_loaded_hook) tr_loaded_hook();
    return tr_catalogue_active;
}

const char *tr_lookup(const char *text)
{
    if (!tr_catalogue.capacity || !text) return nullptr;
    uint64_t mask = tr_catalogue.capacity - 1;
    for (uint64_t i = probe_start(text, tr_catalogue.capacity);; i = (i + 1) & mask) {
        const TrSlot &s = tr_catalogue.slots[i];
        if (!s.msgid) return nullptr;
        if (std::strcmp(s.msgid, text) == 0) return s.msgstr;
    }
}

const char *tr(const char *text)
{
    if (!tr_catalogue_active || !text || !text[0]) return text;
    const char *t = tr_lookup(text);
    return t ? t : text;
}

const char *tr_reverse_lookup(const char *text)
{
    if (!tr_catalogue_active || !text || !text[0]) return text;
    // The table is hashed by the English text, so this walks all slots. When several texts share a
    // translation, the first in slot order is returned.
    for (uint64_t i = 0; i < tr_catalogue.capacity; i++) {
        const TrSlot &s = tr_catalogue.slots[i];
        if (s.msgid && std::strcmp(s.msgstr, text) == 0) return s.msgid;
    }
    return text;
}

void tr_utf8_cut(char *text, size_t size)
{
    if (!size || std::strlen(text) < size) return;
    // The cut may fall inside a character: "abcé" with size 5 keeps only the first byte of the é,
    // which is why the trim follows.
    text[size - 1] = 0;
    utf8_trim_partial(text);
}
