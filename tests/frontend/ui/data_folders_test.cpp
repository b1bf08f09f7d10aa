// What the Data Folders dialog shows and stores for each folder.
#include <gtest/gtest.h>

#include <string>

#include "frontend/base/data_folders.h"

namespace {

// Index of the Saves folder. Its relative name, ".\Saves", is what stands for the default place.
const int saves = 6;
const char *const saves_default = "C:\\Program Files\\Vantrel\\Saves";

// An empty stored text means "use the default place". Trailing separators and blanks are trimmed,
// but a drive root keeps its backslash, because "D:" alone names the current directory of that
// drive. Names are compared without regard to case.
TEST(DataFolders, TypedPathStores)
{
    struct Case {
        const char *typed, *stored;
    } cases[] = {
        {"C:\\Games\\Saves\\", "C:\\Games\\Saves"},
        {"C:\\Games\\Saves\\/ \\ ", "C:\\Games\\Saves"},
        {"D:\\", "D:\\"},
        {"D:\\\\", "D:\\"},
        {"\\\\server\\share\\", "\\\\server\\share"},
        {".\\Saves", ""},
        {"./saves", ""},
        {".\\SAVES\\", ""},
        {"c:\\program files\\vantrel\\saves\\", ""},
        {"", ""},
        {"   ", ""},                 // blanks only name no place
        {".\\States", ".\\States"},  // another folder's name is a real place
    };
    for (const Case &c : cases) {
        char out[DATA_FOLDER_PATH];
        data_folder_override_of(saves, c.typed, saves_default, out);
        EXPECT_STREQ(out, c.stored) << "typed '" << c.typed << "'";
    }
    // Without a known default place only the ".\" names stand for it.
    char out[DATA_FOLDER_PATH];
    // The same path that stored "" above is kept here, because with an empty default there is
    // nothing to match it against.
    data_folder_override_of(saves, saves_default, "", out);
    EXPECT_STREQ(out, saves_default);
}

TEST(DataFolders, LongPathIsCutToTheField)
{
    // 700 characters come back as 511, cut without an error.
    std::string typed(700, 'a');
    char out[DATA_FOLDER_PATH];
    data_folder_override_of(saves, typed.c_str(), saves_default, out);
    EXPECT_EQ(std::string(out), std::string(511, 'a'));
}

// The opposite direction: an empty override is shown as the relative name, any other as it is. A
// picked folder is trimmed like a typed one, and picking the default place, here in other case,
// shows ".\Saves" again.
TEST(DataFolders, BoxTextAndPickedFolder)
{
    char out[DATA_FOLDER_PATH];
    data_folder_box_text(0, "", out);
    EXPECT_STREQ(out, ".\\BIOS");
    data_folder_box_text(9, "E:\\States", out);
    EXPECT_STREQ(out, "E:\\States");
    struct Case {
        const char *picked, *shown;
    } cases[] = {
        {"E:\\Backup\\Saves\\", "E:\\Backup\\Saves"},
        {"E:\\", "E:\\"},
        {"C:\\PROGRAM FILES\\Vantrel\\Saves\\", ".\\Saves"},
    };
    for (const Case &c : cases) {
        data_folder_picked(saves, c.picked, saves_default, out);
        EXPECT_STREQ(out, c.shown) << c.picked;
    }
}

}  // namespace
