// The game session's archive hooks, filled by this module.
#include "archive_unpack.h"
#include "ops/archive_ops.h"

namespace {

int first_file(const char *sheet, char *out, int size) { return cue_first_file(sheet, out, size, nullptr); }

}  // namespace

void archive_ops_bind(void)
{
    archive_ops.unpack_all = archive_unpack_all;
    archive_ops.unpack_game = archive_unpack_game;
    archive_ops.cue_first_file = first_file;
#ifdef _WIN32
    archive_pick_bind();  // archive_pick_win32.cpp: the listing and the picker
#endif
}
