/*
 * Sorts a dropped path by its extension alone, ignoring case; state and cheat files are turned
 * away with a message when no game runs, while anything else goes straight to game_open.
 */
#include "game_drop.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "core/host.h"
#include "game_session.h"
#include "ops/notice_ops.h"
#include "state_slots.h"

namespace {

// ".vn" and exactly one digit, or ".vnstate".
int is_state_file(const char *ext)
{
    if (!strcasecmp(ext, ".vnstate")) return 1;
    return std::strlen(ext) == 4 && !strncasecmp(ext, ".vn", 3) && std::isdigit((unsigned char)ext[3]);
}

}  // namespace

void game_open_dropped(const char *path)
{
    if (!path || !path[0]) return;
    const char *slash = std::strrchr(path, '\\');
    const char *fwd = std::strrchr(path, '/');
    if (fwd && (!slash || fwd > slash)) slash = fwd;
    // Searched only after the last separator, so the dot in a folder such as "a.vn1/game" is not
    // taken for an extension.
    const char *dot = std::strrchr(slash ? slash + 1 : path, '.');
    int state = dot && is_state_file(dot);
    int cheats = dot && !strcasecmp(dot, ".cht");
    if (!state && !cheats) {
        game_open(path);
        return;
    }
    if (!game_running) {
        notice_ops.status_message("Open a game first, then drop the file on it");
        return;
    }
    if (state) state_load_file(path, -2);
    else game_drop_cheat_file(path);
}
