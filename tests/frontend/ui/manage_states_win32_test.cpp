// The Manage Save States dialog under Wine over fake slots in a folder of its own: a
// double-click on an empty slot saves into it and shows its time, a click on a full slot
// loads it and closes, and with no game the dialog does not open.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "frontend/ui/manage_states_win32.h"

namespace manage_states_win32_test {

// Set by SetUp before the host table is bound, since slot_path and thumb_path build their paths
// from it.
char folder[MAX_PATH];
// Log of the host calls in the order the dialog made them, compared as a whole, so an extra or
// missing call fails the test.
std::vector<std::string> calls;
bool running;

void slot_path(int slot, char *out, int size) { std::snprintf(out, (size_t)size, "%s\\slot%d.vnstate", folder, slot); }
void thumb_path(int slot, char *out, int size) { std::snprintf(out, (size_t)size, "%s\\slot%d.bmp", folder, slot); }
// Ignores the path and gives a fixed 20-character text, so the expected caption does not depend on
// the clock or the file's date.
int time_text(const char *, char *out, int size)
{
    std::snprintf(out, (size_t)size, "%s", "12:34:56  01/02/2026");
    return 1;
}
// Leaves a real file at slot_path besides the log entry, so the slot has a state on disk when the
// dialog looks at it again.
int slot_save(int slot)
{
    calls.push_back("save " + std::to_string(slot));
    char path[MAX_PATH];
    slot_path(slot, path, sizeof path);
    if (FILE *f = std::fopen(path, "wb")) {
        std::fputs("state", f);
        std::fclose(f);
    }
    return 1;
}
int slot_load(int slot)
{
    calls.push_back("load " + std::to_string(slot));
    return 1;
}
void slot_delete(int slot) { calls.push_back("delete " + std::to_string(slot)); }
int game_running(void) { return running; }

// Caption controls have consecutive ids, so slot 3 is MANAGE_STATES_CAPTION + 3.
std::string caption(HWND dialog, int slot)
{
    char text[96] = "";
    GetDlgItemTextA(dialog, MANAGE_STATES_CAPTION + slot, text, sizeof text);
    return text;
}

// Sends the notification a button would send its parent, without moving the mouse. SendMessageA
// returns after the dialog has handled it, so a caption read on the next line already shows the
// effect.
void press(HWND dialog, int slot, int notification)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(MANAGE_STATES_BUTTON + slot, notification),
                 (LPARAM)GetDlgItem(dialog, MANAGE_STATES_BUTTON + slot));
}

INT_PTR run(std::function<void(HWND)> steps)
{
    return dialog_driver::run("Manage Save States", open_manage_states, std::move(steps));
}

// Gives each test a fresh folder, an empty call log and a running game, and unbinds the host
// afterwards so that no fake stays bound for later tests.
class ManageStatesDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        // GetTempPathA ends its result with a backslash, so none is added here. The process id
        // keeps two runs at the same time out of each other's folder.
        std::snprintf(folder, sizeof folder, "%svantrel_states_%lu", temp, GetCurrentProcessId());
        CreateDirectoryA(folder, nullptr);
        calls.clear();
        running = true;
        manage_states_host = {game_running, slot_path,   thumb_path, time_text, slot_save,
                              slot_load,    slot_delete, nullptr,    nullptr,   nullptr};
    }
    void TearDown() override
    {
        // RemoveDirectoryA removes just an empty folder, so the slot files go first. Deleting a
        // slot that was never saved simply fails, and the result is ignored.
        for (int slot = 0; slot < MANAGE_STATES_SLOTS; slot++) {
            char path[MAX_PATH];
            slot_path(slot, path, sizeof path);
            DeleteFileA(path);
        }
        RemoveDirectoryA(folder);
        manage_states_host = {};
    }
};

TEST_F(ManageStatesDialog, DoubleClickSavesAnEmptySlotAndAClickLoadsAFullOne)
{
    std::vector<std::string> captions;
    INT_PTR result = run([&](HWND d) {
        captions.push_back(caption(d, 3));
        press(d, 3, BN_CLICKED);  // empty: nothing
        press(d, 3, BN_DOUBLECLICKED);
        captions.push_back(caption(d, 3));
        press(d, 3, BN_DOUBLECLICKED);  // full now: nothing more
        // The slot is full by now, so this click loads it and ends the dialog with IDOK; the steps
        // need not close it themselves.
        press(d, 3, BN_CLICKED);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(captions, (std::vector<std::string>{"Slot 3\nEmpty", "Slot 3\n12:34:56\n01/02/2026"}));
    // Two entries for four presses: the first click and the second double-click reached neither
    // save nor load.
    EXPECT_EQ(calls, (std::vector<std::string>{"save 3", "load 3"}));
}

// The steps run only if a dialog appears. They would then end it with IDCANCEL, so a failure shows
// as a wrong result and a set flag instead of a dialog left open.
TEST_F(ManageStatesDialog, NoGameOpensNothing)
{
    running = false;
    bool opened = false;
    EXPECT_EQ(run([&](HWND d) {
                  opened = true;
                  EndDialog(d, IDCANCEL);
              }),
              0);
    EXPECT_FALSE(opened);
}

}  // namespace manage_states_win32_test
