// The Game Information dialog under Wine, over a fake game: a Shift-JIS title, a wrong
// header checksum and a header end past the file. The rows read back, Copy puts the
// table on the clipboard as Unicode, and with no game the dialog does not open.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "frontend/ui/game_info_win32.h"

namespace game_info_win32_test {

RomHeaderInfo header;
std::vector<uint8_t> rom;
int gathers;
bool have_game;

// Returns 0 with no game and leaves s untouched. Otherwise s gets pointers into header and rom
// above, so a test must not resize rom while the dialog is open. The call is counted before that
// check, so a refused request counts too.
int gather(GameInfoSource *s)
{
    gathers++;
    if (!have_game) return 0;
    s->header = &header;
    s->console_model = MODEL_MEGA_DRIVE;
    s->rom = {rom.data(), (uint32_t)rom.size()};
    s->name = "Demo";
    s->location = "C:\\Games\\Demo.md";
    s->crc32 = 0x1234ABCD;
    return 1;
}

// The text is copied while the handle is locked, because the clipboard owns that memory and it may
// not be used after CloseClipboard. A clipboard that cannot be opened gives the marker text, while
// an open one without Unicode text gives an empty string.
std::wstring clipboard_text(void)
{
    std::wstring text;
    if (!OpenClipboard(nullptr)) return L"<no clipboard>";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const WCHAR *p = (const WCHAR *)GlobalLock(data)) {
            text = p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

INT_PTR run(std::function<void(HWND)> steps)
{
    return dialog_driver::run("Game Information", open_game_information, std::move(steps));
}

class GameInfoDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        header = {};
        std::strcpy(header.console, "SEGA MEGA DRIVE ");
        std::strcpy(header.domestic_name, "\x83\x5C\x83\x6A\x83\x62\x83\x4E");  // ソニック
        std::strcpy(header.overseas_name, "DEMO");
        std::strcpy(header.type, "GM");
        header.header_checksum = 0xBEEF;
        header.rom_end = 0xFFFFF;  // past the 2 KB file
        rom.assign(0x800, 0);
        // Each 16-bit word of the image has its two bytes swapped, so the high byte 0x12 goes to
        // the odd offset. The other words are zero, so the sum of the words from $200 to the end
        // is $1234 as well.
        rom[0x201] = 0x12;  // the file's word at $200 is $1234
        rom[0x200] = 0x34;
        header.computed_checksum = 0x1234;
        have_game = true;
        gathers = 0;
        game_info_host = {gather};
    }
    void TearDown() override
    {
        game_info_host = {};
        game_info_free_rows();
    }
};

TEST_F(GameInfoDialog, RowsReadBackAndCopyGivesUnicode)
{
    std::vector<std::wstring> fields, values;
    std::wstring copied, copy_button;
    INT_PTR result = run([&](HWND d) {
        HWND list = GetDlgItem(d, GAME_INFO_LIST);
        int n = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
        for (int i = 0; i < n; i++) {
            fields.push_back(dialog_driver::list_cell(list, i, 0));
            values.push_back(dialog_driver::list_cell(list, i, 1));
        }
        // SendMessage returns only after the dialog has handled the click, so the clipboard and
        // the button's new caption can be read at once.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(GAME_INFO_COPY, BN_CLICKED), (LPARAM)GetDlgItem(d, GAME_INFO_COPY));
        copied = clipboard_text();
        WCHAR text[32] = L"";
        GetDlgItemTextW(d, GAME_INFO_COPY, text, 32);
        copy_button = text;
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(result, IDOK);
    // An ASSERT, because the indexes below go up to 23 and would run past a shorter list.
    ASSERT_EQ(fields.size(), 24u);
    EXPECT_EQ(fields[0], L"Game");
    // A section heading is a row with an empty value. In the copied text it stands alone on its
    // line, without a tab.
    EXPECT_EQ(values[0], L"");
    EXPECT_EQ(fields[11], L"Domestic Title:");
    EXPECT_EQ(values[11], L"\x30BD\x30CB\x30C3\x30AF");
    EXPECT_EQ(values[20], L"BEEF");
    EXPECT_EQ(values[21], L"1234 (mismatch)");
    // The header's end $FFFFF lies past the 0x800 bytes of the file, so the range stops at its
    // last byte, $7FF.
    EXPECT_EQ(values[22], L"$200 - $7FF (the ROM End of the header is not in the file: the end of the file)");
    EXPECT_EQ(values[23], L"1234 (mismatch)");
    EXPECT_EQ(copy_button, L"Copied");
    EXPECT_EQ(copied.rfind(L"Game\r\nName:\tDemo\r\n", 0), 0u);
    EXPECT_NE(copied.find(L"\r\nDomestic Title:\t\x30BD\x30CB\x30C3\x30AF\r\n"), std::wstring::npos);
    EXPECT_EQ(game_info_rows.count, 0);  // freed with the window
}

TEST_F(GameInfoDialog, NoGameOpensNothing)
{
    have_game = false;
    bool opened = false;
    // With gather returning 0, run gives 0 and the steps must not be called. EndDialog is there so
    // that a dialog opened by mistake closes instead of hanging the test.
    EXPECT_EQ(run([&](HWND d) {
                  opened = true;
                  EndDialog(d, IDCANCEL);
              }),
              0);
    EXPECT_FALSE(opened);
    EXPECT_EQ(gathers, 1);
    EXPECT_EQ(clipboard_set_utf8(nullptr, "\xE2\x82\xAC 5"), 1);
    EXPECT_EQ(clipboard_text(), L"\x20AC 5");
    char out[64];
    // In code page 932 the bytes 83 5C are one character, U+30BD, although 5C alone is a
    // backslash. Its UTF-8 form is E3 82 BD.
    EXPECT_EQ(text_to_utf8(932, "\x83\x5C", out, sizeof out), 1);
    EXPECT_STREQ(out, "\xE3\x82\xBD");
    EXPECT_EQ(text_to_utf8(932, "\x83", out, sizeof out), 0);  // a lone lead byte: unchanged
    EXPECT_STREQ(out, "\x83");
}

}  // namespace game_info_win32_test
