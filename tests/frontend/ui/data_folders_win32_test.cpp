// The Data Folders dialog under Wine: a typed path stored on OK, Restore Defaults then
// Cancel changing nothing, and the folder picker's choice shown in the box.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "frontend/ui/data_folders_win32.h"

namespace {

// The stored settings the dialog edits, one path for each folder, where empty means the default
// place. OK writes here and Cancel must not.
char overrides[DATA_FOLDER_COUNT][DATA_FOLDER_PATH];
int saves_written, picks;
const char *pick_answer;  // null: the picker is cancelled
// The steps for the open dialog, kept in a global because a timer callback has no parameter for
// them.
std::function<void(HWND)> drive;
std::string seen_box;

void save(void) { saves_written++; }
void default_place(int folder, char out[DATA_FOLDER_PATH])
{
    std::snprintf(out, DATA_FOLDER_PATH, "C:\\Vantrel\\%s", data_folder_names[folder]);
}
// Answers in place of the folder picker. On a cancel it returns 0 and leaves path untouched;
// otherwise it copies pick_answer, limited to size, and returns 1.
int pick(HWND, const char *, char *path, int size)
{
    picks++;
    if (!pick_answer) return 0;
    std::snprintf(path, size, "%s", pick_answer);
    return 1;
}

// The path boxes have consecutive ids in folder order. text starts empty, so a missing control
// reads as "".
std::string box(HWND dialog, int folder)
{
    char text[DATA_FOLDER_PATH] = "";
    GetDlgItemTextA(dialog, DATA_FOLDERS_PATH_BOX + folder, text, sizeof text);
    return text;
}

// Sent and not posted: the dialog has handled the click when this returns, so the next step can
// read the result.
void click(HWND dialog, int id)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

void CALLBACK on_timer(HWND, UINT, UINT_PTR timer, DWORD)
{
    // "#32770" is the window class of system dialogs. Until the window exists the callback returns
    // and the timer tries again 30 ms later.
    HWND dialog = FindWindowA("#32770", "Data Folders");
    if (!dialog) return;
    // Stopped before the steps run, so that they are not started a second time should a step pump
    // messages.
    KillTimer(nullptr, timer);
    drive(dialog);
}

INT_PTR run(std::function<void(HWND)> steps)
{
    drive = std::move(steps);
    // Set before the dialog opens, because the open call blocks in the dialog's own message loop,
    // which then delivers the timer.
    UINT_PTR timer = SetTimer(nullptr, 0, 30, on_timer);
    INT_PTR result = open_data_folders_dialog(nullptr);
    // Covers a dialog that failed to open, where the callback had no chance to stop the timer.
    KillTimer(nullptr, timer);
    return result;
}

class DataFoldersDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(overrides, 0, sizeof overrides);
        // Folder 9 starts with an override, so the tests can tell a kept setting from a default.
        std::snprintf(overrides[9], DATA_FOLDER_PATH, "E:\\States");
        saves_written = picks = 0;
        pick_answer = nullptr;
        data_folders_host = DataFoldersHost{};
        data_folders_host.overrides = overrides;
        data_folders_host.save = save;
        data_folders_host.default_path = default_place;
        data_folders_host.pick_folder = pick;
    }
    void TearDown() override { data_folders_host = {}; }
};

TEST_F(DataFoldersDialog, TypedPathIsStoredTrimmedOnOk)
{
    INT_PTR result = run([](HWND d) {
        seen_box = box(d, 6) + "|" + box(d, 9);
        SetDlgItemTextA(d, DATA_FOLDERS_PATH_BOX + 6, "C:\\Games\\Saves\\");
        // This matches default_place(0) but for case, so OK must store it as the empty override.
        SetDlgItemTextA(d, DATA_FOLDERS_PATH_BOX + 0, "c:\\vantrel\\bios");  // the default place
        click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(seen_box, ".\\Saves|E:\\States");
    EXPECT_STREQ(overrides[6], "C:\\Games\\Saves");
    EXPECT_STREQ(overrides[0], "");
    EXPECT_STREQ(overrides[9], "E:\\States");
    EXPECT_EQ(saves_written, 1);
}

TEST_F(DataFoldersDialog, RestoreDefaultsThenCancelChangesNothing)
{
    INT_PTR result = run([](HWND d) {
        click(d, DATA_FOLDERS_RESTORE);
        seen_box = box(d, 9);
        click(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    // Restore Defaults changes the boxes at once, while the stored override stays until OK.
    EXPECT_EQ(seen_box, ".\\States");
    EXPECT_STREQ(overrides[9], "E:\\States");
    EXPECT_EQ(saves_written, 0);
}

TEST_F(DataFoldersDialog, BrowseShowsThePickedFolder)
{
    INT_PTR result = run([](HWND d) {
        click(d, DATA_FOLDERS_BROWSE + 6);  // cancelled: the box keeps its text
        std::string after_cancel = box(d, 6);
        pick_answer = "D:\\Backup\\Saves\\";
        click(d, DATA_FOLDERS_BROWSE + 6);
        std::string after_pick = box(d, 6);
        // The default place in other case, so the box must show the relative name and not the
        // picked path.
        pick_answer = "C:\\VANTREL\\Cheats\\";
        click(d, DATA_FOLDERS_BROWSE + 1);
        seen_box = after_cancel + "|" + after_pick + "|" + box(d, 1);
        click(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(picks, 3);
    EXPECT_EQ(seen_box, ".\\Saves|D:\\Backup\\Saves|.\\Cheats");
    // Picked folders reach the boxes only; after Cancel the stored path is still empty.
    EXPECT_STREQ(overrides[6], "");
}

}  // namespace
