/*
 * Fills the archive table with functions that do nothing, so a call through an entry needs no null
 * test; a reset restores the table but leaves the pick and folder buffers alone.
 */
#include "ops/archive_ops.h"

#include "ops/absent.h"

namespace {

int list_none(const char *, ArchiveListing *) { return 0; }
int text_none(const char *, char *, int) { return 0; }
// Not 0, which is UNPACK_FAILED: the caller goes on with its own path, and out stays unwritten.
int unpack_as_is(const char *, char *, int) { return UNPACK_AS_IS; }
int one(void) { return 1; }

constexpr ArchiveOps absent(void)
{
    ArchiveOps o{};
    o.list = list_none;
    o.pick_game = text_none;
    o.unpack_all = text_none;
    o.unpack_game = unpack_as_is;
    o.drive_path_available = absent_zero_text;
    o.drive_audio_readable = one;
    o.cue_first_file = text_none;
    o.log_drive_statistics = absent_nothing;
    o.reset_drive_statistics = absent_nothing;
    return o;
}

}  // namespace

ArchiveOps archive_ops = absent();
char archive_pick_path[ARCHIVE_PICK_MAX];
char archive_pick_name[ARCHIVE_PICK_MAX];
char unpack_temp_folder[260];

void archive_ops_reset(void) { archive_ops = absent(); }
