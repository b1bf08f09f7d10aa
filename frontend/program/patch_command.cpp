// File > Apply Patch after the file was chosen.
#include <cstdio>

#include "archive/archive_unpack.h"
#include "shell/game_session.h"
#include "ops/archive_ops.h"
#include "ops/notice_ops.h"
#include "ops/platform_ops.h"
#include "base/paths.h"
#include "archive/patch.h"

// Patches the running game's file and reopens the game with the result. An archived game is first
// unpacked to a plain file, which patch_apply turns into a new file named in out. That name
// travels to game_open through patched_game_path, while the path passed to it stays the running
// one.
void patch_command(const char *patch_path)
{
    if (!game_is_running()) {
        notice_ops.notify("Open a game first");
        return;
    }
    char running[GAME_PATH_MAX], game_file[GAME_PATH_MAX];
    std::snprintf(running, sizeof running, "%s", game_path());
    int kind = archive_unpack_game(running, game_file, sizeof game_file);
    if (kind == UNPACK_FAILED) {
        platform_ops.message_box("The game in that archive could not be read.", BOX_WARNING);
        return;
    }
    if (kind == UNPACK_AS_IS) std::snprintf(game_file, sizeof game_file, "%s", running);
    char out[512], message[200];
    int ok = patch_apply(patch_path, game_file, out, sizeof out, message, sizeof message);
    // Only a copy the unpacking made may go: with UNPACK_AS_IS game_file names the player's own
    // game.
    if (kind == UNPACK_TEMP_FILE) platform_delete_file(game_file);
    if (!ok) {
        platform_ops.message_box(message, BOX_WARNING);
        return;
    }
    std::snprintf(patched_game_path, sizeof patched_game_path, "%s", out);
    game_open(running);
    // The open deletes the copy once it loaded it; one that stopped before leaves it here.
    platform_delete_file(out);
    patched_game_path[0] = 0;
    notice_ops.notify(message);
}
