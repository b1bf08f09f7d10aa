// The drive reader serves the file layer's "disc:\" paths and the game session's drive calls.
#include "shell/disc_change.h"
#include "drive/drive.h"
#include "drive/drive_device.h"
#include "base/file_layer.h"
#include "ops/archive_ops.h"

// Fills the hooks through which the file layer and game session reach the drive, so it must run
// before either opens a disc path.
void drive_bind(void)
{
#ifdef _WIN32
    drive_device_bind_win32();  // drive_device_win32.cpp
#endif
    disc_drive_host.is_drive_file = disc_is_drive_file;
    disc_drive_host.open = disc_file_open;
    disc_drive_host.read = disc_file_read;
    disc_drive_host.seek = disc_file_seek;
    disc_drive_host.tell = disc_file_tell;
    disc_drive_host.close = disc_file_close;
    disc_drive_host.gets = disc_file_gets;
    archive_ops.drive_path_available = drive_path_available;
    archive_ops.drive_audio_readable = drive_audio_readable;
    archive_ops.log_drive_statistics = drive_stats_log;
    archive_ops.reset_drive_statistics = drive_stats_reset;
    // These fill the record by position, so their order must follow its field order; swapping two
    // of the same signature would still compile.
    disc_drive_calls = {drive_list_sega_cds, drive_open,       drive_reread,
                        drive_letter,        drive_sheet_path, drive_report_all};
}
