// The same shapes with named commands, and numbers beside them that are no commands.
#include "base/command_ids.h"

// Shows command ids by name in tables, conditionals, offsets and menu calls, beside plain numbers
// that mean a length or a size.
const PauseItem pause_items[] = {{"Resume", 0}, {"Save State", CMD_SAVE_CURRENT_SLOT}};
const SettingsEntry audio_rows[] = {
    CHECK("Mute All Sound", CMD_MUTE_ALL, "Silence all sound."),
};

int sample_rate_item(int rate)
{
    return rate == 22050 ? CMD_SAMPLE_RATE_22050 : rate == 44100 ? CMD_SAMPLE_RATE_44100 : CMD_SAMPLE_RATE_48000;
}
int port_kind(int id, int port) { return id - (port ? CMD_PORT_B_FIRST : CMD_PORT_A_FIRST); }

int font_twips(int large)
{
    // At 20 twips to the point these are 12 and 10 points.
    int twips = large ? 240 : 200;
    return twips;
}

void drive_items(HMENU file, HMENU sub, int i)
{
    if (GetMenuItemID(file, 0) == CMD_OPEN_DRIVE_DISC) return;
    append_menu_tr(sub, MF_STRING, CMD_DRIVE_FIRST + i, "Drive");
}
// The 300 documents the buffer size; the compiler sees a plain pointer.
void tr_menu_text(const char *text, char out[300]);
void load_slot(HWND window) { SendMessageA(window, WM_COMMAND, CMD_LOAD_STATE, 0); }
