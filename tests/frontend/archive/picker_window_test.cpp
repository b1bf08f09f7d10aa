// The archive picker's window, driven by a timer inside its own message loop: the texts,
// the search, the Up key at the first row, Play with an empty list, Cancel and Escape.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "archive_list.h"
#include "program/main_window.h"
#include "base/notify.h"
#include "test_cases.h"

// The program's main window, which owns the picker there; this test program has none.
HWND main_window;

namespace picker_window_test {

enum PickerEnd { END_ESCAPE, END_CANCEL, END_CLOSE, END_PLAY };

struct PickerCase {
    const char *name;
    const char *search;
    PickerEnd end;
    int rows;     // rows the search leaves
    int result;   // the index given back
    int notices;  // "Pick a game from the list" shown
};

struct PickerRun {
    const PickerCase *c;
    int step;
    std::string title, text;
    int rows_seen, row_after_up;
    HWND window;
};
PickerRun run;
std::string picker_status;

void record_status(const char *text) { picker_status += std::string(text) + "\n"; }

HWND picker_child(int id) { return GetDlgItem(run.window, id); }

void CALLBACK picker_step(HWND, UINT, UINT_PTR, DWORD)
{
    if (!run.window) {
        run.window = FindWindowA("VTRLArchivePick", nullptr);
        if (!run.window) return;
    }
    HWND list = picker_child(302);
    switch (run.step++) {
    case 0: {
        char text[256] = "";
        GetWindowTextA(run.window, text, sizeof text);
        run.title = text;
        HWND label = FindWindowExA(run.window, nullptr, "STATIC", nullptr);
        GetWindowTextA(label, text, sizeof text);
        run.text = text;
        SetWindowTextA(picker_child(301), run.c->search);  // the search box refilters
        break;
    }
    case 1:
        run.rows_seen = ListView_GetItemCount(list);
        PostMessageA(picker_child(301), WM_KEYDOWN, VK_UP, 0);
        break;
    case 2:
        run.row_after_up = ListView_GetNextItem(list, -1, LVNI_SELECTED);
        if (run.c->end == END_ESCAPE) PostMessageA(picker_child(301), WM_KEYDOWN, VK_ESCAPE, 0);
        else if (run.c->end == END_CANCEL) PostMessageA(run.window, WM_COMMAND, IDCANCEL, 0);
        else if (run.c->end == END_CLOSE) PostMessageA(run.window, WM_CLOSE, 0, 0);
        else PostMessageA(run.window, WM_COMMAND, IDOK, 0);
        break;
    default:
        // Play with no row leaves the window open: close it.
        PostMessageA(run.window, WM_COMMAND, IDCANCEL, 0);
        break;
    }
}

class PickerWindow : public ::testing::TestWithParam<PickerCase> {};

TEST_P(PickerWindow, AnswersAsThePlayerChose)
{
    static const char *const names[] = {"Alpha Quest (USA).md", "beta racer.bin", "ALPHABET.gen"};
    static const uint32_t sizes[] = {1024, 2048, 1025};
    run = PickerRun{};
    run.c = &GetParam();
    run.row_after_up = -2;
    picker_status.clear();
    NotifyHost saved = notify_host;
    notify_host.status_bar_text = record_status;
    UINT_PTR timer = SetTimer(nullptr, 0, 10, picker_step);
    int picked = pick_game_in_archive(nullptr, "C:\\games\\pack.zip", names, sizes, 3);
    KillTimer(nullptr, timer);
    notify_host = saved;
    EXPECT_EQ(picked, GetParam().result);
    EXPECT_EQ(run.title, "Choose a Game");
    EXPECT_EQ(run.text, "pack.zip holds 3 games. Pick the one to play:");
    EXPECT_EQ(run.rows_seen, GetParam().rows);
    EXPECT_EQ(run.row_after_up, GetParam().rows ? 0 : -1);  // Up at the first row stays
    size_t notices = 0;
    for (size_t at = picker_status.find("Pick a game from the list"); at != std::string::npos;
         at = picker_status.find("Pick a game from the list", at + 1))
        notices++;
    EXPECT_EQ((int)notices, GetParam().notices) << picker_status;
    EXPECT_EQ(FindWindowA("VTRLArchivePick", nullptr), nullptr);
}

const PickerCase picker_cases[] = {
    {"escape_cancels", "", END_ESCAPE, 3, -1, 0},
    {"cancel_button", "alpha", END_CANCEL, 2, -1, 0},
    {"closing_the_window", "", END_CLOSE, 3, -1, 0},
    {"search_anywhere_any_case", "RACER", END_PLAY, 1, 1, 0},
    {"play_takes_the_first_row", "alpha", END_PLAY, 2, 0, 0},
    {"play_with_an_empty_list", "zzz", END_PLAY, 0, -1, 1},
};
INSTANTIATE_TEST_SUITE_P(Picker, PickerWindow, ::testing::ValuesIn(picker_cases), case_name<PickerCase>);

}  // namespace picker_window_test
