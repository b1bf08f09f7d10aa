// The Windows side of the translation layer under a real window manager: catalogue files
// read from a Languages folder, a dialog of our own refitted to a long translation, and a
// message box translated without being resized.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/ui/translation_win32.h"

namespace {

// Set in SetUpTestSuite and handed out by path_resolve at the end, which is how the layer is led
// to the temporary folder. It must be set before a test lists or loads a catalogue.
std::string languages_folder;

std::string utf8_of(const wchar_t *text)
{
    char out[1024];
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
    return out;
}

void write_file(const std::string &path, const std::string &contents)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(contents.data(), 1, contents.size(), f);
    std::fclose(f);
}

const char *const long_check = "Usa la casella grande per tutti i giochi del sistema, anche quelli gi\xc3\xa0 aperti";
const char *const long_message =
    "Un messaggio molto pi\xc3\xb9 lungo del testo inglese, davvero lunghissimo e pieno di parole";

// The suite shares one folder, made before the first test and removed after the last. The tests
// end by dropping the catalogue, so that the next one does not start with Italian texts.
class Win32Translation : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        languages_folder = std::string(temp) + "vantrel_ui_win32_" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(languages_folder.c_str(), nullptr);
        write_file(languages_folder + "\\it.po",
                   "\xEF\xBB\xBFmsgid \"\"\r\nmsgstr \"Language-Name: Italiano\\n\"\r\n\r\n"
                   "msgid \"Use the big box\"\r\nmsgstr \"" +
                       std::string(long_check) +
                       "\"\r\n"
                       "msgid \"Short message.\"\r\nmsgstr \"" +
                       std::string(long_message) +
                       "\"\r\n"
                       "msgid \"Options\"\r\nmsgstr \"Opzioni\"\r\n");
        // A folder whose name ends in .po is a trap for the listing: LanguagesFolderFiles expects
        // 1 language, so it must not be counted.
        CreateDirectoryA((languages_folder + "\\folder.po").c_str(), nullptr);
        translation_bind();
    }
    static void TearDownTestSuite()
    {
        tr_catalogue_drop();
        DeleteFileA((languages_folder + "\\it.po").c_str());
        RemoveDirectoryA((languages_folder + "\\folder.po").c_str());
        RemoveDirectoryA(languages_folder.c_str());
    }
};

TEST_F(Win32Translation, LanguagesFolderFiles)
{
    char names[30][48];
    ASSERT_EQ(tr_list_language_files(names, 30), 1);
    EXPECT_STREQ(names[0], "it");
    char shown[48];
    tr_language_display_name("it", shown, sizeof shown);
    EXPECT_STREQ(shown, "Italiano");
    ASSERT_EQ(load_language("it"), 1);
    EXPECT_STREQ(tr("Options"), "Opzioni");
    tr_catalogue_drop();
}

// An in-memory dialog template: a group box holding a check box, a static and a push
// button on one row, and OK below.
struct Item {
    DWORD style;
    short x, y, cx, cy;
    WORD id, atom;
    const wchar_t *text;
};

// Builds the DLGTEMPLATE layout as 16-bit words: header, menu, class, title, font, then the items.
// Windows fixes the order, and a word too many or too few shifts everything after it.
std::vector<WORD> dialog_template(const std::vector<Item> &items)
{
    std::vector<WORD> t;
    auto dword = [&](DWORD v) {
        t.push_back(LOWORD(v));
        t.push_back(HIWORD(v));
    };
    auto text = [&](const wchar_t *s) {
        for (; *s; s++) t.push_back((WORD)*s);
        t.push_back(0);
    };
    // Items start on a 4-byte boundary. After 27 words (54 bytes) one zero word is added, so the
    // next item starts at byte 56.
    auto align = [&]() {
        if (t.size() & 1) t.push_back(0);
    };
    dword(WS_POPUP | WS_CAPTION | DS_SETFONT | DS_MODALFRAME);
    dword(0);
    t.push_back((WORD)items.size());
    t.push_back(0), t.push_back(0), t.push_back(220), t.push_back(70);
    t.push_back(0), t.push_back(0);  // no menu, default class
    text(L"Options");
    // The font size and face name are here because DS_SETFONT is set; without that style Windows
    // would read these words as the first item.
    t.push_back(8);
    text(L"MS Shell Dlg");
    for (const Item &i : items) {
        align();
        dword(i.style | WS_CHILD | WS_VISIBLE);
        dword(0);
        t.push_back((WORD)i.x), t.push_back((WORD)i.y), t.push_back((WORD)i.cx), t.push_back((WORD)i.cy);
        t.push_back(i.id);
        // 0xFFFF says that the class is a predefined atom rather than a name: 0x0080 for buttons,
        // 0x0082 for statics.
        t.push_back(0xFFFF), t.push_back(i.atom);
        text(i.text);
        t.push_back(0);
    }
    return t;
}

struct Layout {
    RECT group, check, label, button, ok;
    int client_width;
    std::string caption, check_text;
};

RECT child_rect(HWND dialog, int id)
{
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    // The RECT is converted as two points from screen to client coordinates, so that positions
    // from two dialogs compare even when the windows stand at different places on the screen.
    MapWindowPoints(nullptr, dialog, (POINT *)&r, 2);
    return r;
}

INT_PTR CALLBACK plain_dialog(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

Layout open_dialog(void)
{
    const WORD button = 0x0080, label = 0x0082;
    std::vector<WORD> t = dialog_template({
        {BS_GROUPBOX, 4, 4, 212, 36, 100, button, L"Look"},
        {BS_AUTOCHECKBOX, 10, 16, 70, 12, 101, button, L"Use the big box"},
        {SS_LEFT, 90, 18, 40, 8, 102, label, L"Speed"},
        {BS_PUSHBUTTON, 150, 15, 50, 14, 103, button, L"Reset"},
        {BS_DEFPUSHBUTTON, 160, 50, 50, 14, IDOK, button, L"OK"},
    });
    // The dialog is modeless and not WS_VISIBLE, so it needs no message loop here and is measured
    // as soon as creation returns. A failure gives an all-zero Layout, which the test catches by
    // client_width > 0.
    HWND dialog =
        CreateDialogIndirectParamW(GetModuleHandleW(nullptr), (LPCDLGTEMPLATEW)t.data(), nullptr, plain_dialog, 0);
    Layout l = {};
    if (!dialog) return l;
    l.group = child_rect(dialog, 100);
    l.check = child_rect(dialog, 101);
    l.label = child_rect(dialog, 102);
    l.button = child_rect(dialog, 103);
    l.ok = child_rect(dialog, IDOK);
    RECT c;
    GetClientRect(dialog, &c);
    l.client_width = c.right;
    wchar_t text[512];
    GetWindowTextW(GetDlgItem(dialog, 101), text, 512);
    l.check_text = utf8_of(text);
    GetWindowTextW(dialog, text, 512);
    l.caption = utf8_of(text);
    DestroyWindow(dialog);
    return l;
}

TEST_F(Win32Translation, LongCheckBoxWidensItsRowAndTheDialog)
{
    tr_catalogue_drop();
    Layout english = open_dialog();
    ASSERT_GT(english.client_width, 0);
    ASSERT_EQ(load_language("it"), 1);
    Layout italian = open_dialog();
    EXPECT_EQ(italian.caption, "Opzioni");
    EXPECT_EQ(italian.check_text, long_check);
    int grown = italian.check.right - english.check.right;
    EXPECT_GT(grown, 0);
    int moved = italian.label.left - english.label.left;
    EXPECT_GT(moved, 0);
    // The button and the group's right edge shift by the same amount as the label, which keeps the
    // gaps of the English layout.
    EXPECT_EQ(italian.button.left - english.button.left, moved);
    EXPECT_EQ(italian.group.right - english.group.right, moved);
    EXPECT_LT(italian.check.right, italian.label.left);
    EXPECT_EQ(italian.ok.left, english.ok.left);  // not on the row
    int rightmost = italian.group.right;
    for (const RECT &r : {italian.check, italian.label, italian.button, italian.ok})
        if (r.right > rightmost) rightmost = r.right;
    EXPECT_EQ(italian.client_width, rightmost + 8);
    tr_catalogue_drop();
}

struct BoxSeen {
    std::string text;
    RECT window, label;
    int label_needs;
};
BoxSeen box_seen;

BOOL CALLBACK find_box(HWND w, LPARAM found)
{
    char cls[32];
    GetClassNameA(w, cls, sizeof cls);
    if (std::strcmp(cls, "#32770") == 0 && IsWindowVisible(w)) {
        *(HWND *)found = w;
        return FALSE;
    }
    return TRUE;
}

// Runs inside the message loop of MessageBoxA, which blocks show_box. When no box is visible yet
// it returns with the timer still running and tries again at the next tick.
void CALLBACK look_at_box(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find_box, (LPARAM)&box);
    if (!box) return;
    KillTimer(nullptr, timer);
    HWND label = GetDlgItem(box, 0xFFFF);
    wchar_t text[512] = L"";
    GetWindowTextW(label, text, 512);
    box_seen.text = utf8_of(text);
    GetWindowRect(box, &box_seen.window);
    GetWindowRect(label, &box_seen.label);
    HDC dc = GetDC(label);
    // Measuring needs the label's own font; a fresh DC has the system font and would give another
    // width.
    SelectObject(dc, (HGDIOBJ)SendMessageW(label, WM_GETFONT, 0, 0));
    SIZE s = {};
    GetTextExtentPoint32W(dc, text, (int)wcslen(text), &s);
    ReleaseDC(label, dc);
    box_seen.label_needs = s.cx;
    // Presses OK by message, so that MessageBoxA returns and the test goes on without a user.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

BoxSeen show_box(void)
{
    box_seen = BoxSeen{};
    // Without a window Windows picks the timer's id itself, so look_at_box kills the id it is
    // passed.
    SetTimer(nullptr, 0, 50, look_at_box);
    MessageBoxA(nullptr, "Short message.", "Vantrel", MB_OK);
    return box_seen;
}

TEST_F(Win32Translation, MessageBoxIsTranslatedNotResized)
{
    ASSERT_EQ(load_language("it"), 1);
    tr_catalogue_active = 0;  // the hook is in place, the texts stay English
    BoxSeen english = show_box();
    tr_catalogue_active = 1;
    BoxSeen italian = show_box();
    EXPECT_EQ(english.text, "Short message.");
    EXPECT_EQ(italian.text, long_message);
    EXPECT_EQ(italian.window.right - italian.window.left, english.window.right - english.window.left);
    EXPECT_EQ(italian.window.bottom - italian.window.top, english.window.bottom - english.window.top);
    EXPECT_EQ(italian.label.right - italian.label.left, english.label.right - english.label.left);
    // On one line the text is wider than the label, which shows that the long message had a reason
    // to widen the box and still did not.
    EXPECT_GT(italian.label_needs, italian.label.right - italian.label.left);
    tr_catalogue_drop();
}

}  // namespace

const char *path_resolve(const char *name)
{
    // One static buffer serves the calls, so a returned path holds until the next call. Languages
    // goes to the temporary folder; other names pass through, cut at 599 bytes.
    static char path[600];
    std::snprintf(path, sizeof path, "%s", std::strcmp(name, "Languages") == 0 ? languages_folder.c_str() : name);
    return path;
}

int log_printf(const char *, ...) { return 0; }
