// The stand-in XInput pad of the end-to-end tests. The program loads XInput from the
// system folder, so the stand-in (fake_xinput.cpp) is put there for the run, and Wine is
// told to prefer it only for the test's own copy of the program, named apart, through a
// per-program DLL override; other programs keep Wine's XInput. The test writes the held
// buttons into the named mapping the stand-in reads.
#pragma once
#include <windows.h>

#include <string>

#define E2E_PAD_MAPPING "Local\\VantrelE2ePad"

struct E2ePad {
    HANDLE mapping = nullptr;
    volatile WORD *buttons = nullptr;
    std::string system_copy, kept_copy, override_key;

    // Installs the stand-in for the program file named exe_name; false when it cannot.
    bool install(const std::string &fake_dll, const std::string &exe_name)
    {
        mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(WORD), E2E_PAD_MAPPING);
        if (!mapping) return false;
        buttons = (volatile WORD *)MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(WORD));
        if (!buttons) return false;
        *buttons = 0;
        char system[MAX_PATH], temp[MAX_PATH];
        if (!GetSystemDirectoryA(system, MAX_PATH) || !GetTempPathA(MAX_PATH, temp)) return false;
        system_copy = std::string(system) + "\\xinput1_4.dll";
        kept_copy = std::string(temp) + "vantrel-e2e-xinput1_4.dll";
        if (!CopyFileA(system_copy.c_str(), kept_copy.c_str(), FALSE)) return false;
        if (!CopyFileA(fake_dll.c_str(), system_copy.c_str(), FALSE)) return false;
        override_key = "Software\\Wine\\AppDefaults\\" + exe_name + "\\DllOverrides";
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, override_key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return false;
        LONG set = RegSetValueExA(key, "xinput1_4", 0, REG_SZ, (const BYTE *)"native", 7);
        RegCloseKey(key);
        return set == ERROR_SUCCESS;
    }
    void hold(WORD held) { *buttons = held; }
    ~E2ePad()
    {
        if (!override_key.empty()) {
            RegDeleteKeyA(HKEY_CURRENT_USER, override_key.c_str());
            std::string app = override_key.substr(0, override_key.size() - sizeof "\\DllOverrides" + 1);
            RegDeleteKeyA(HKEY_CURRENT_USER, app.c_str());
        }
        if (!kept_copy.empty() && CopyFileA(kept_copy.c_str(), system_copy.c_str(), FALSE))
            DeleteFileA(kept_copy.c_str());
        if (buttons) UnmapViewOfFile((const void *)buttons);
        if (mapping) CloseHandle(mapping);
    }
};
