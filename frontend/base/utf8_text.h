// UTF-8 texts cut to a buffer.
#pragma once

// Drops an incomplete character at the end of a text that was cut short; a stray
// continuation byte is not a character's start and stays.
void utf8_trim_partial(char *text);
