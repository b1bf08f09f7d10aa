/*
 * Cuts a character left incomplete at the end of a text, taking the length it needs from its lead
 * byte.
 */
#include "utf8_text.h"

#include <cstring>

void utf8_trim_partial(char *text)
{
    size_t n = std::strlen(text);
    if (!n) return;
    size_t lead = n - 1;
    while (lead > 0 && ((unsigned char)text[lead] & 0xC0) == 0x80) lead--;
    unsigned char c = (unsigned char)text[lead];
    if (c < 0xC0) return;
    size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (n - lead < need) text[lead] = 0;
}
