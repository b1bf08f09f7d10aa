// The User Guide's text: heading marks, topics and the paragraphs of a topic, without
// Windows (the window is user_guide_win32.cpp).
#pragma once

#include <cstddef>

enum { GUIDE_HEADING = 1, GUIDE_SUB_HEADING = 2 };  // the mark byte in front of a line

// Marks the headings (a line in capitals) and item sub-headings ("  Name:") of a CR LF
// text, then translates it line by line while a catalogue is active. Heap; null when out
// of memory.
char *user_guide_mark(const char *text);

// An upper-case title in title case, in place ("BIOS AND FIRMWARE FILES" becomes
// "BIOS and Firmware Files").
void user_guide_title_case(char *title);

enum { GUIDE_TOPICS = 16, GUIDE_TITLE = 61 };
struct GuideTopic {
    char title[GUIDE_TITLE];
    size_t start, end;  // byte range of the marked text
};
// Topic 0 is the translated "Introduction" up to the first heading; each heading starts a
// topic, later headings than the fifteenth stay inside the last one.
int user_guide_topics(const char *marked, GuideTopic topics[GUIDE_TOPICS]);

enum GuideParagraphKind {
    GUIDE_PARA_HEADING,
    GUIDE_PARA_SUB_HEADING,
    GUIDE_PARA_PLAIN,
    GUIDE_PARA_ROW,
    GUIDE_PARA_LOGO_SPACER,
    GUIDE_PARA_TITLE,
    GUIDE_PARA_CREDIT,
};
enum { GUIDE_PARAGRAPHS = 4094 };
struct GuideParagraph {
    size_t start, length;  // in the joined text
    int kind;
    size_t name_length;  // a row's name
};

// The paragraphs of one topic joined with CR into out (at most size - 1 bytes and a
// terminator); with intro, a logo spacer, the title and the credit lines come first.
// Returns the paragraph count.
int user_guide_paragraphs(const char *marked, const GuideTopic &topic, int intro, const char *title,
                          const char *const *credits, int credit_count, char *out, size_t size,
                          GuideParagraph *paragraphs, int max);

// A row is bold as a whole when its name and the row end with ':' (the header row).
int user_guide_row_is_header(const char *text, const GuideParagraph &p);

// The whole guide with CR LF line ends: the menus, the Settings chapter, the window
// chapters and the firmware files. Heap; null when out of memory.
char *user_guide_build_text(void);
