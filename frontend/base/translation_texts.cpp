// How texts meet the catalogue: lines, menu items, file filters, drawn texts and the
// format strings of messages with their conversion check.
#include "translation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utf8_text.h"

namespace {

// Brings each kind of English text into the form a msgid has, looks it up, and puts the
// translation back into the same frame of line ends, shortcuts or filter patterns. Message formats
// pass through format_translated on their way to vsnprintf, while format_signature serves the
// check made when a catalogue is loaded, so a format found later takes the same arguments. Only
// tr_lines returns memory the caller owns. The two functions for drawn texts return null when
// there is no translation.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A translated text of at most cap bytes (the text is cut there first).
const char *tr_piece(const char *text, size_t length, size_t cap, char *scratch)
{
    // scratch needs cap + 1 bytes. Without a translation the result points into it, so it must
    // outlive the result.
    if (length > cap) length = cap;
    std::memcpy(scratch, text, length);
    scratch[length] = 0;
    tr_utf8_cut(scratch, cap + 1);
    return tr(scratch);
}

// Key lines ('volume=%d', '%s=%s') are never translated.
bool is_key_line(const char *format)
{
    const char *p = format;
    while (is_ascii_letter(*p) || is_digit(*p) || *p == '_' || *p == '%' || *p == '.') p++;
    // 'volume=%d' runs up to the '=' and is a key line; "Slot %d: %s" stops at the blank and is
    // not.
    return p != format && *p == '=';
}

// Two ASCII letters in a row outside conversions; 0 also for a format ending inside one.
bool has_word(const char *format)
{
    int run = 0;
    for (const char *p = format; *p;) {
        if (*p == '%') {
            if (p[1] == '%') {
                p += 2;
                continue;
            }
            // Skips the whole conversion so that its letters do not count as text: "%ld: %s" has
            // no word, "Slot %d" has one.
            p++;
            while (*p && std::strchr("-+ 0#*.123456789hlIz64", *p)) p++;
            if (!*p) return false;
            p++;
            run = 0;
            continue;
        }
        run = is_ascii_letter(*p) ? run + 1 : 0;
        if (run >= 2) return true;
        p++;
    }
    return false;
}

}  // namespace

char *tr_lines(const char *text)
{
    if (!text) return nullptr;
    size_t size = std::strlen(text) + 1, used = 0;
    char *out = (char *)std::malloc(size);
    if (!out) return nullptr;
    out[0] = 0;
    // Appends n bytes and a terminator, growing to twice the need. When growth fails the piece is
    // dropped and the text so far stays valid.
    auto put = [&](const char *bytes, size_t n) {
        if (used + n + 1 > size) {
            size_t bigger = (used + n + 1) * 2;
            char *grown = (char *)std::realloc(out, bigger);
            if (!grown) return;
            out = grown;
            size = bigger;
        }
        std::memcpy(out + used, bytes, n);
        used += n;
        out[used] = 0;
    };
    char fixed[1024];
    for (const char *line = text;;) {
        const char *lf = std::strchr(line, '\n');
        size_t n = lf ? (size_t)(lf - line) : std::strlen(line);
        // The carriage return is kept out of the lookup and put back after it, so "Save\r\nLoad"
        // asks for "Save" and "Load".
        int cr = n && line[n - 1] == '\r';
        size_t body = n - (size_t)cr;
        const char *start = line;
        // A leading byte 1 or 2 is passed through and is not part of the msgid.
        if (body && (line[0] == 1 || line[0] == 2)) {
            put(line, 1);
            start++;
            body--;
        }
        char *copy = body < sizeof fixed ? fixed : (char *)std::malloc(body + 1);
        if (copy) {
            std::memcpy(copy, start, body);
            copy[body] = 0;
            const char *t = tr(copy);
            // t may be copy itself, so copy is freed only after this.
            put(t, std::strlen(t));
            if (copy != fixed) std::free(copy);
        } else {
            put(start, body);
        }
        if (cr) put("\r", 1);
        // A text that ends in a line feed gives one last empty line, so nothing is added after it.
        if (!lf) break;
        put("\n", 1);
        line = lf + 1;
    }
    return out;
}

void tr_menu_text(const char *text, char out[300])
{
    char part[256];
    const char *tab = std::strchr(text, '\t');
    if (tab) {
        // Only the part before the tab is looked up: for "Open\tCtrl+O" that is "Open", and the
        // rest is appended unchanged.
        const char *t = tr_piece(text, (size_t)(tab - text), 255, part);
        std::snprintf(out, 300, "%s%s", t, tab);
    } else {
        std::snprintf(out, 300, "%s", tr_piece(text, std::strlen(text), 255, part));
    }
    tr_utf8_cut(out, 300);
}

void tr_file_filter(const char *filter, char *out, int size)
{
    if (!out || size < 2) return;
    size_t written = 0;
    // The filter is a run of name and pattern pairs, each string with its own terminator, closed
    // by an empty string. Patterns are copied as they are because they select files.
    for (const char *p = filter; p && *p;) {
        const char *name = tr(p);
        const char *pattern = p + std::strlen(p) + 1;
        size_t ln = std::strlen(name), lp = std::strlen(pattern);
        // The 4 covers the terminators of both strings and the two closing zeros. "Text" with
        // "*.txt" needs 4 + 5 + 4 = 13 bytes; a pair that does not fit whole ends the list.
        if (written + ln + lp + 4 > (size_t)size) break;
        std::memcpy(out + written, name, ln + 1);
        written += ln + 1;
        std::memcpy(out + written, pattern, lp + 1);
        written += lp + 1;
        p = pattern + lp + 1;
    }
    out[written] = 0;
    out[written + 1] = 0;
}

const char *tr_for_text_out(const char *text, int count)
{
    // The upper limit keeps the text and its terminator within copy, which is needed because
    // count, not a terminator, ends the text.
    if (!tr_catalogue_active || !text || count < 4 || count > 199 || !is_ascii_letter(text[0])) return nullptr;
    char copy[200];
    std::memcpy(copy, text, (size_t)count);
    copy[count] = 0;
    return tr_lookup(copy);
}

const char *tr_for_draw_text(const char *text, int length)
{
    if (!tr_catalogue_active || !text) return nullptr;
    // A negative length means that the text is terminated, as with DrawText.
    size_t n = length < 0 ? std::strlen(text) : (size_t)length;
    if (n < 2 || n > 199) return nullptr;
    char copy[200];
    std::memcpy(copy, text, n);
    copy[n] = 0;
    return tr_lookup(copy);
}

// Records what each conversion takes from the argument list. Flags and written widths or
// precisions are left out because they take no argument, while '*' takes an int and stays:
// "%-5.2f" gives "f,", "%*d" gives "*d,", "%I64u" gives "I64u,".
void format_signature(const char *s, char out[256])
{
    size_t n = 0;
    out[0] = 0;
    for (size_t i = 0; s[i];) {
        if (s[i] != '%') {
            i++;
            continue;
        }
        if (s[i + 1] == '%') {
            i += 2;
            continue;
        }
        char rec[12];
        size_t r = 0, j = i + 1;
        while (s[j] == '-' || s[j] == '+' || s[j] == '0') j++;
        if (s[j] == '*') {
            rec[r++] = '*';
            j++;
        } else {
            while (is_digit(s[j])) j++;
        }
        if (s[j] == '.') {
            j++;
            if (s[j] == '*') {
                rec[r++] = '*';
                j++;
            } else {
                while (is_digit(s[j])) j++;
            }
        }
        size_t m = 0;
        // Length prefixes are kept because they change the argument's type. Longer ones are tried
        // first, or "ll" would be read as "l".
        if (!std::strncmp(s + j, "I64", 3) || !std::strncmp(s + j, "I32", 3)) m = 3;
        else if (!std::strncmp(s + j, "ll", 2) || !std::strncmp(s + j, "hh", 2)) m = 2;
        else if (s[j] && std::strchr("Lhjltwz", s[j])) m = 1;
        std::memcpy(rec + r, s + j, m);
        r += m;
        j += m;
        // A percent sign that starts no conversion, as in "100% sure", is plain text; scanning
        // resumes right after it.
        if (!s[j] || !std::strchr("diouxXeEfgGaAcCsSpn", s[j])) {
            i++;
            continue;
        }
        rec[r++] = s[j];
        rec[r++] = ',';
        i = j + 1;
        if (n + r + 9 > 255) break;
        std::memcpy(out + n, rec, r);
        n += r;
        out[n] = 0;
    }
}

// Order counts: "%s %d" gives "s,d," and does not match "%d %s" with "d,s,".
int format_signatures_match(const char *english, const char *translated)
{
    char a[256], b[256];
    format_signature(english, a);
    format_signature(translated, b);
    return std::strcmp(a, b) == 0;
}

const char *format_translated(const char *format)
{
    if (!format || !tr_catalogue_active || is_key_line(format) || !has_word(format)) return format;
    const char *t = tr_lookup(format);
    return t ? t : format;
}

int format_string_v(char *buffer, int size, const char *format, va_list args)
{
    if (!buffer || size <= 0) return 0;
    if (!format) {
        buffer[0] = 0;
        return 0;
    }
    int n = std::vsnprintf(buffer, (size_t)size, format_translated(format), args);
    if (n < 0) {
        buffer[0] = 0;
        return 0;
    }
    // A result of size or more means that the text was cut, perhaps inside a character. It counts
    // the uncut text, so the length returned is measured again.
    if (n >= size) utf8_trim_partial(buffer);
    return (int)std::strlen(buffer);
}

int format_string(char *buffer, int size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = format_string_v(buffer, size, format, args);
    va_end(args);
    return n;
}
