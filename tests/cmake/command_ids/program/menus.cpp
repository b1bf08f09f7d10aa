// Commands written as numbers where only a command can stand: every function below has one.
#include "base/command_ids.h"

// Small samples of the places where a command id can stand: a table row, an arm of a conditional,
// an offset, a comparison, a menu call and a window message. The functions share no state.
const PauseItem pause_items[] = {{"Reset", CMD_RESET}, {"Save State", 700}};
const SettingsEntry audio_rows[] = {
    CHECK("Mute All Sound", 400, "Silence all sound."),
};

int sample_rate_item(int rate) { return rate == 22050 ? CMD_SAMPLE_RATE_22050 : rate == 44100 ? 421 : 422; }
// The two ports' ranges start 40 apart: id 512 with port 0 and id 552 with port 1 both give 2.
int port_kind(int id, int port) { return id - (port ? 550 : 510); }
int ghosting_item(int v) { return v == 0 ? CMD_LCD_GHOSTING_OFF : 446; }

void drive_items(HMENU file, HMENU sub, int i)
{
    if (GetMenuItemID(file, 0) == 2816) return;
    append_menu_tr(sub, MF_STRING, 4110 + i, "Drive");
    AppendMenuA(sub, MF_STRING | MF_GRAYED, 363, "None");
}

int slot_items(int first_id) { return first_id == 2540; }
int window_scale(int id) { return id - 299; }
void load_slot(HWND window) { SendMessageA(window, WM_COMMAND, 102, 0); }
