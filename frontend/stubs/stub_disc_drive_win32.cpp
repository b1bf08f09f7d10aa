// Stand-in optical-drive reader: no drive, every open fails.
#include <cctype>

#include "stubs/disc_drive.h"

#define WEAK

// Compares six characters without regard to case, so "DISC:\a" matches and "disc:/a" fails at the
// sixth. A shorter path fails at its NUL, before anything past its end is read.
WEAK int disc_is_drive_path(const char *path)
{
    static const char prefix[] = "disc:\\";
    if (!path) return 0;
    for (int i = 0; i < 6; i++)
        if (std::tolower((unsigned char)path[i]) != prefix[i]) return 0;
    return 1;
}
WEAK int disc_is_drive_file(FILE *) { return 0; }
// Null is also what fopen returns on failure.
WEAK FILE *disc_file_open(const char *, const char *) { return nullptr; }
WEAK size_t disc_file_read(void *, size_t, size_t, FILE *) { return 0; }
WEAK int disc_file_seek(FILE *, long, int) { return -1; }
WEAK long disc_file_tell(FILE *) { return -1; }
WEAK int disc_file_close(FILE *) { return -1; }
WEAK char *disc_file_gets(char *, int, FILE *) { return nullptr; }
