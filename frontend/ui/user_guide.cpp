/*
 * Turns the guide's raw text into pieces a window can show, in three passes. user_guide_mark puts
 * a mark byte before each heading and sub-heading and has the result translated; user_guide_topics
 * cuts the marked text at the heading marks into byte ranges; user_guide_paragraphs reads one
 * range and writes its lines, without marks, into the caller's buffer with a kind for each. The
 * ranges are offsets, so both later calls need the same marked text. All three passes split lines
 * with line_at, and nothing is kept between calls.
 */
#include "user_guide.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/translation.h"
#include "base/utf8_text.h"

namespace {

bool has_upper_only(const char *line, size_t n)
{
    int upper = 0;
    for (size_t i = 0; i < n; i++) {
        if (line[i] >= 'a' && line[i] <= 'z') return false;
        upper += line[i] >= 'A' && line[i] <= 'Z';
    }
    // Three capitals are the least for a heading, so "OK" or a line of digits stays plain. Digits,
    // punctuation and non-ASCII bytes neither count nor rule a line out.
    return upper >= 3;
}

// Marker for a line of n bytes (its CR LF left out), 0 for none.
char mark_of(const char *line, size_t n)
{
    if (!n || line[0] == GUIDE_HEADING || line[0] == GUIDE_SUB_HEADING) return 0;
    char c = line[0];
    if (c == '\t' || c == '\r' || c == '\n' || c == ' ') {
        // The third byte must not be blank: items are indented by two spaces and their paragraphs
        // by three, so a paragraph that ends in a colon is not taken for an item.
        bool two_spaces = n > 3 && line[0] == ' ' && line[1] == ' ' && line[2] != ' ' && line[2] != '\t';
        return two_spaces && line[n - 1] == ':' ? GUIDE_SUB_HEADING : 0;
    }
    return has_upper_only(line, n) ? GUIDE_HEADING : 0;
}

// The next line from p: its length without CR LF, and where the one after starts.
size_t line_at(const char *text, size_t p, size_t end, size_t *next)
{
    size_t e = p;
    while (e < end && text[e] != '\n') e++;
    *next = e < end ? e + 1 : e;
    while (e > p && (text[e - 1] == '\r' || text[e - 1] == '\n')) e--;
    return e - p;
}

bool ends_with(const std::string &s, const char *tail)
{
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

char *user_guide_mark(const char *text)
{
    if (!text) return nullptr;
    size_t end = std::strlen(text);
    std::string marked;
    marked.reserve(end + end / 16);
    for (size_t p = 0; p < end;) {
        size_t next, n = line_at(text, p, end, &next);
        char m = mark_of(text + p, n);
        if (m) marked += m;
        marked.append(text + p, next - p);
        p = next;
    }
    // The marks go in before translation, because the test for capitals knows only A to Z and a
    // translated heading may have none.
    if (tr_catalogue_active) return tr_lines(marked.c_str());
    char *out = (char *)std::malloc(marked.size() + 1);
    if (out) std::memcpy(out, marked.c_str(), marked.size() + 1);
    return out;
}

void user_guide_title_case(char *title)
{
    for (char *p = title; *p; p++)
        if (*p >= 'A' && *p <= 'Z' && p > title && p[-1] != ' ') *p = (char)(*p - 'A' + 'a');
    if (std::strncmp(title, "Bios", 4) == 0) std::memcpy(title, "BIOS", 4);
    if (char *a = std::strstr(title, " And ")) a[1] = 'a';
}

int user_guide_topics(const char *marked, GuideTopic topics[GUIDE_TOPICS])
{
    size_t end = marked ? std::strlen(marked) : 0;
    int count = 1;
    std::snprintf(topics[0].title, GUIDE_TITLE, "%s", tr("Introduction"));
    topics[0].start = 0;
    topics[0].end = end;
    for (size_t p = 0; p < end;) {
        size_t next, n = line_at(marked, p, end, &next);
        if (n && marked[p] == GUIDE_HEADING && count < GUIDE_TOPICS) {
            topics[count - 1].end = p;
            GuideTopic &t = topics[count++];
            // At most 60 bytes are kept, without the mark. The cut can fall inside a multi-byte
            // character, which is why utf8_trim_partial follows.
            size_t title = n - 1 < GUIDE_TITLE - 1 ? n - 1 : GUIDE_TITLE - 1;
            std::memcpy(t.title, marked + p + 1, title);
            t.title[title] = 0;
            utf8_trim_partial(t.title);
            user_guide_title_case(t.title);
            t.start = p;
            t.end = end;
        }
        p = next;
    }
    return count;
}

int user_guide_paragraphs(const char *marked, const GuideTopic &topic, int intro, const char *title,
                          const char *const *credits, int credit_count, char *out, size_t size,
                          GuideParagraph *paragraphs, int max)
{
    size_t used = 0;
    int count = 0;
    if (size) out[0] = 0;
    auto add = [&](const std::string &text, int kind, size_t name_length) {
        if (count >= max) return false;
        size_t join = count ? 1 : 0;
        // A text goes in whole or not at all, with room for the joining CR and the terminator.
        // With used 5 and size 10, three bytes fit (5 + 1 + 3 + 1) and four do not.
        if (used + join + text.size() + 1 > size) return false;
        if (join) out[used++] = '\r';
        std::memcpy(out + used, text.data(), text.size());
        paragraphs[count++] = {used, text.size(), kind, name_length};
        used += text.size();
        out[used] = 0;
        return true;
    };
    if (intro) {
        if (!add(" ", GUIDE_PARA_LOGO_SPACER, 0) || !add(title ? title : "", GUIDE_PARA_TITLE, 0)) return count;
        for (int i = 0; i < credit_count; i++)
            if (!add(credits[i], GUIDE_PARA_CREDIT, 0)) return count;
    }
    for (size_t p = topic.start; p < topic.end;) {
        size_t next, n = line_at(marked, p, topic.end, &next);
        std::string line(marked + p, n);
        p = next;
        if (line.empty()) continue;
        char m = line[0] == GUIDE_HEADING || line[0] == GUIDE_SUB_HEADING ? line[0] : 0;
        size_t tab = line.find('\t');
        bool ok;
        // A tab anywhere in an unmarked line makes it a table row, split at the first tab.
        if (!m && tab != std::string::npos) {
            std::string name = line.substr(0, tab), rest = line.substr(tab + 1);
            if (name.compare(0, 2, "- ") == 0) name.erase(0, 2);
            name.erase(0, name.find_first_not_of(" \t") == std::string::npos ? name.size()
                                                                             : name.find_first_not_of(" \t"));
            ok = add(name + "\t" + rest, GUIDE_PARA_ROW, name.size());
        } else {
            if (m) line.erase(0, 1);
            line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
            if (m == GUIDE_HEADING) {
                std::string t = line;
                user_guide_title_case(&t[0]);
                ok = add(t, GUIDE_PARA_HEADING, 0);
            } else if (m == GUIDE_SUB_HEADING) {
                // The colon only served to find the item, so it is dropped. A translated line may
                // end in the full-width colon instead, which is three bytes in UTF-8.
                if (ends_with(line, ":")) line.pop_back();
                else if (ends_with(line, "\xEF\xBC\x9A")) line.resize(line.size() - 3);
                ok = add(line, GUIDE_PARA_SUB_HEADING, 0);
            } else {
                ok = add(line, GUIDE_PARA_PLAIN, 0);
            }
        }
        if (!ok) break;
    }
    return count;
}

int user_guide_row_is_header(const char *text, const GuideParagraph &p)
{
    if (p.kind != GUIDE_PARA_ROW || !p.name_length || !p.length) return 0;
    // For "Filename:", a tab and "Description:", name_length is 9 and length 22, so bytes 8 and 21
    // are compared.
    return text[p.start + p.name_length - 1] == ':' && text[p.start + p.length - 1] == ':';
}
