// Archives and discs in optical drives: listing and unpacking .zip and .7z files,
// drive paths and their audio tracks, and cue sheets. Absent: no archive is listed,
// every file is used as it is, no drive holds a disc.
#pragma once

// Unpack kinds of an opened path.
enum GameUnpackKind { UNPACK_FAILED = 0, UNPACK_TEMP_FILE = 1, UNPACK_AS_IS = 2, UNPACK_FOLDER = 3 };

// The cartridge members of an archive.
constexpr int ARCHIVE_LIST_MAX = 512;
struct ArchiveListing {
    int games;     // cartridge members recorded, at most ARCHIVE_LIST_MAX
    int has_disc;  // a member is named like a disc image
    char first_name[260];
};

struct ArchiveOps {
    int (*list)(const char *path, ArchiveListing *out);         // 0 cannot be opened
    int (*pick_game)(const char *path, char *name, int size);   // 0 cancelled
    int (*unpack_all)(const char *path, char *out, int size);   // 1 unpacked to a folder
    int (*unpack_game)(const char *path, char *out, int size);  // GameUnpackKind
    int (*drive_path_available)(const char *path);
    int (*drive_audio_readable)(void);
    // The file named by a sheet's first FILE line (no folder); 0 when none.
    int (*cue_first_file)(const char *sheet, char *out, int size);
    void (*log_drive_statistics)(void);
    void (*reset_drive_statistics)(void);
};
extern ArchiveOps archive_ops;
void archive_ops_reset(void);

// Shared by the game session and the archive module, kept here so that the session links
// without the module: the game picked in an archive by the last opening (its path and
// member name; the path empty when none), and the temporary folder a whole archive was
// unpacked into ("" when none), which the session deletes when the game closes.
constexpr int ARCHIVE_PICK_MAX = 512;
extern char archive_pick_path[ARCHIVE_PICK_MAX];
extern char archive_pick_name[ARCHIVE_PICK_MAX];
extern char unpack_temp_folder[260];
