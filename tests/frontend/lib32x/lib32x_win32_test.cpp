// The 32X library host's Windows layer over real libraries built for the test: LoadLibraryEx
// in the search order, a library lacking an entry point, one without vtrl_version, a file
// that is no library and a 32-bit library in the 64-bit program.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/app_settings.h"
#include "lib32x/lib32x_host.h"
#include "base/log.h"
#include "ops/shell_ops.h"
#include "base/paths.h"

// The toolkit's box, answered here.
HWND main_window;
static int boxes;
int show_message_box(HWND, const char *, const char *, UINT)
{
    boxes++;
    return IDOK;
}

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Lib32xWin32 : public ::testing::Test {
protected:
    std::string dir, log_file;
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        dir = std::string(temp) + "vtrl_lib32x_win32\\";
        CreateDirectoryA(dir.c_str(), nullptr);
        CreateDirectoryA((dir + "Plugins").c_str(), nullptr);
        for (const char *f : {"Plugins\\kestrune_libretro-64.dll", "Plugins\\kestrune_libretro.dll",
                              "kestrune_libretro-64.dll", "kestrune_libretro.dll"})
            DeleteFileA((dir + f).c_str());
        // As the program knows its folder: without the trailing separator.
        std::snprintf(program_folder, sizeof program_folder, "%s", dir.substr(0, dir.size() - 1).c_str());
        settings_defaults();
        shell_ops_reset_all();
        lib32x_system_bind();
        boxes = 0;
        lib32x_forget_warning();
        log_file = dir + "lib32x_win32.log";
        DeleteFileA(log_file.c_str());
        log_set_path(log_file.c_str());
        app_settings.log = 1;
        std::ofstream(dir + "game.32x") << "x";
    }
    void TearDown() override
    {
        lib32x_close();
        app_settings.log = 0;
        log_set_path(nullptr);
    }
    void put(const char *built, const char *as)
    {
        ASSERT_TRUE(CopyFileA((std::string(FAKE_LIBRARIES) + "\\" + built).c_str(), (dir + as).c_str(), FALSE))
            << built;
    }
    int load(std::string *error)
    {
        char text[1200] = "";
        int ok = lib32x_load_game((dir + "game.32x").c_str(), text, sizeof text);
        *error = text;
        return ok;
    }
};

TEST_F(Lib32xWin32, PluginsFirstThenTheProgramFolder)
{
    put("fake_kestrune_good.dll", "Plugins\\kestrune_libretro-64.dll");
    put("fake_kestrune_good.dll", "kestrune_libretro-64.dll");
    std::string error;
    ASSERT_EQ(load(&error), 1) << error;
    EXPECT_NE(read_file(log_file).find("32X library: " + dir + "Plugins\\kestrune_libretro-64.dll"), std::string::npos);
    lib32x_close();
    // A file in Plugins that does not load: the program folder's library, with no message.
    DeleteFileA((dir + "Plugins\\kestrune_libretro-64.dll").c_str());
    std::ofstream(dir + "Plugins\\kestrune_libretro-64.dll") << "not a library";
    ASSERT_EQ(load(&error), 1);
    EXPECT_EQ(error, "");
    EXPECT_NE(read_file(log_file).find("32X library: " + dir + "kestrune_libretro-64.dll"), std::string::npos);
}

TEST_F(Lib32xWin32, TheWrongKindLackingPartsAndAnOldVersion)
{
    std::string error;
    put("fake_kestrune_i686.dll", "Plugins\\kestrune_libretro-64.dll");
    EXPECT_EQ(load(&error), 0);
    EXPECT_NE(error.find("could not be loaded: Windows error 193 (not a library for this kind of program).\n\n"),
              std::string::npos)
        << error;
    put("fake_kestrune_no_run.dll", "Plugins\\kestrune_libretro-64.dll");
    EXPECT_EQ(load(&error), 0);
    EXPECT_EQ(error.rfind("The file kestrune_libretro-64.dll in the Plugins folder is not a library this program can "
                          "use (it lacks parts of the Kestrune interface).",
                          0),
              0u);
    put("fake_kestrune_no_version.dll", "Plugins\\kestrune_libretro-64.dll");
    ASSERT_EQ(load(&error), 1);
    ASSERT_EQ(load(&error), 1);
    EXPECT_EQ(boxes, 1);
    EXPECT_NE(read_file(log_file).find("Kestrune library version 1 (this program is made with version 2)"),
              std::string::npos);
}

// After the host's logger: the faulting frame returns (the fake's retro_run is a leaf).
int faults;
LONG CALLBACK return_from_fault(EXCEPTION_POINTERS *e)
{
    if (e->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT *c = e->ContextRecord;
    c->Rip = *(DWORD64 *)c->Rsp;
    c->Rsp += 8;
    faults++;
    return EXCEPTION_CONTINUE_EXECUTION;
}

TEST_F(Lib32xWin32, AFaultInTheLibraryIsLoggedAndGoesOn)
{
    put("fake_kestrune_fault.dll", "Plugins\\kestrune_libretro-64.dll");
    void *after = AddVectoredExceptionHandler(0, return_from_fault);
    std::string error;
    faults = 0;
    int ok = load(&error);
    RemoveVectoredExceptionHandler(after);
    ASSERT_EQ(ok, 1) << error;
    EXPECT_EQ(faults, 31) << "every start-up frame faulted and was passed on";
    std::string log = read_file(log_file);
    size_t at = log.find("32X core exception C0000005 at kestrune_libretro-64.dll + ");
    ASSERT_NE(at, std::string::npos) << log;
    // The module's offset in eight digits, then what the access was.
    EXPECT_EQ(log.find(" (write of 0000000000000010)", at), at + 66) << log.substr(at, 120);
}

}  // namespace
