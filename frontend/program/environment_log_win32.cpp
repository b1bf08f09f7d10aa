// The environment lines asked of Windows: version, program file and its SHA-256,
// processor and memory, code pages, screens and display paths, sound devices.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>

#include "base/app_settings.h"
#include "sound/audio_output.h"
#include "base/environment_log.h"
#include "base/log.h"
#include "main_window.h"
#include "settings/settings_file.h"

namespace {

// One buffer shared by the functions below. Each line is built here and emitted before the next is
// built, so they must run one after another on a single thread.
char line[1024];

// Paths and device names may hold percent signs, so the text is passed as an argument. It also
// serves as the callback for the settings lines.
void emit(const char *text) { log_printf("%s", text); }

void windows_version(unsigned long *major, unsigned long *minor, unsigned long *build)
{
    *major = *minor = *build = 0;
    // RtlGetVersion is asked because GetVersionEx reports an older Windows to programs whose
    // manifest does not name the newer one. It is looked up at run time, and the three numbers
    // stay 0 if it is missing or fails.
    typedef LONG(WINAPI * RtlGetVersionFn)(OSVERSIONINFOW *);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    RtlGetVersionFn get = ntdll ? (RtlGetVersionFn)(void *)GetProcAddress(ntdll, "RtlGetVersion") : nullptr;
    OSVERSIONINFOW v = {};
    v.dwOSVersionInfoSize = sizeof v;
    if (get && get(&v) == 0) {
        *major = v.dwMajorVersion;
        *minor = v.dwMinorVersion;
        *build = v.dwBuildNumber;
    }
}

// The result is set to the worst case first and raised step by step: unreadable until the file
// opens, failed until the digest is complete, then done. An early exit thus leaves a true answer.
void hash_program_file(const char *path, ProgramFileFacts *facts)
{
    facts->result = ENV_HASH_UNREADABLE;
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER size = {};
    GetFileSizeEx(f, &size);
    facts->bytes = (unsigned long)size.QuadPart;
    // File times are kept in UTC and are not turned into local time. If the time cannot be read,
    // the date fields are all 0.
    FILETIME written;
    SYSTEMTIME utc = {};
    if (GetFileTime(f, nullptr, nullptr, &written)) FileTimeToSystemTime(&written, &utc);
    facts->year = utc.wYear;
    facts->month = utc.wMonth;
    facts->day = utc.wDay;
    facts->hour = utc.wHour;
    facts->minute = utc.wMinute;

    facts->result = ENV_HASH_FAILED;
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    // CRYPT_VERIFYCONTEXT asks for no stored key container, which hashing does not need, and
    // PROV_RSA_AES is the provider type that offers SHA-256.
    if (CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
        if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
            // Static to keep 64 KB off the stack.
            static BYTE block[65536];
            DWORD got = 0;
            bool ok = true;
            // Feeds the file block by block until a read brings 0 bytes. A file of 150000 bytes
            // gives 65536, 65536 and 18928, then 0.
            while (ok && ReadFile(f, block, sizeof block, &got, nullptr) && got > 0)
                ok = CryptHashData(hash, block, got, 0) != 0;
            // Goes in as the room in the digest field and comes back as the bytes written;
            // anything but 32 is not accepted as a SHA-256.
            DWORD length = 32;
            if (ok && CryptGetHashParam(hash, HP_HASHVAL, facts->sha256, &length, 0) && length == 32)
                facts->result = ENV_HASH_DONE;
            CryptDestroyHash(hash);
        }
        CryptReleaseContext(provider, 0);
    }
    CloseHandle(f);
}

// Leaves an empty string when the key or value cannot be read, so the caller can use the result
// unchecked. The size must be at least 1.
void processor_name(char *out, DWORD size)
{
    out[0] = 0;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return;
    // One byte is held back, because a registry string may be stored without its terminator and
    // one is added below.
    DWORD type = 0, length = size - 1;
    // A value that is too long or not a string counts as length 0, which empties the buffer,
    // including whatever the query wrote.
    if (RegQueryValueExA(key, "ProcessorNameString", nullptr, &type, (BYTE *)out, &length) != ERROR_SUCCESS ||
        type != REG_SZ)
        length = 0;
    out[length < size ? length : size - 1] = 0;
    RegCloseKey(key);
    // Registry names often carry padding spaces.
    char *start = out;
    while (*start == ' ') start++;
    // Source and destination overlap, hence memmove; the extra byte carries the terminator along.
    std::memmove(out, start, std::strlen(start) + 1);
    size_t n = std::strlen(out);
    while (n > 0 && out[n - 1] == ' ') out[--n] = 0;
}

void log_machine(void)
{
    char cpu[256];
    processor_name(cpu, sizeof cpu);
    SYSTEM_INFO si = {};
    // The native call reports the real processor even when a 32-bit program runs under emulation
    // on 64-bit Windows.
    GetNativeSystemInfo(&si);
    MEMORYSTATUSEX memory = {};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatusEx(&memory);
    int arch = si.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? ENV_ARCH_X64
               : si.wProcessorArchitecture == 12 /* ARM64 */             ? ENV_ARCH_ARM64
                                                                         : ENV_ARCH_OTHER;
    // Shifting by 20 turns bytes into megabytes, so 17179869184 becomes 16384.
    env_line_machine(line, sizeof line, cpu, si.dwNumberOfProcessors, (unsigned long)(memory.ullTotalPhys >> 20),
                     (unsigned long)(memory.ullAvailPhys >> 20), arch);
    emit(line);
}

void log_screens(void)
{
    // Looks at up to eight display adapters. One that is not part of the desktop is skipped but
    // still uses up an index.
    for (DWORD i = 0; i < 8; i++) {
        DISPLAY_DEVICEA device = {};
        // Windows checks the size fields of these structures, so they are set before each call.
        device.cb = sizeof device;
        if (!EnumDisplayDevicesA(nullptr, i, &device, 0)) break;
        if (!(device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP)) continue;
        DEVMODEA mode = {};
        mode.dmSize = sizeof mode;
        EnumDisplaySettingsA(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode);
        env_line_screen(line, sizeof line, device.DeviceName, device.DeviceString, mode.dmPelsWidth, mode.dmPelsHeight,
                        mode.dmDisplayFrequency, (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0);
        emit(line);
    }
}

// Writes a line for each active link between an adapter output and a monitor, with the exact
// refresh rate as a fraction. It writes nothing if Windows does not give the list.
void log_display_paths(void)
{
    UINT32 paths = 0, modes = 0;
    if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &paths, &modes) != ERROR_SUCCESS || !paths) return;
    // The counts passed to the query tell it how much room there is, so they are held to the sizes
    // of the static arrays.
    if (paths > 64) paths = 64;
    if (modes > 128) modes = 128;
    static DISPLAYCONFIG_PATH_INFO path_info[64];
    static DISPLAYCONFIG_MODE_INFO mode_info[128];
    if (QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &paths, path_info, &modes, mode_info, nullptr) != ERROR_SUCCESS)
        return;
    for (UINT32 i = 0; i < paths; i++) {
        const DISPLAYCONFIG_PATH_INFO &p = path_info[i];
        DISPLAYCONFIG_SOURCE_DEVICE_NAME source = {};
        source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
        source.header.size = sizeof source;
        source.header.adapterId = p.sourceInfo.adapterId;
        source.header.id = p.sourceInfo.id;
        // Stays empty if the name lookup or conversion fails, and the line is written all the
        // same.
        char device[64] = "";
        if (DisplayConfigGetDeviceInfo(&source.header) == ERROR_SUCCESS)
            WideCharToMultiByte(CP_ACP, 0, source.viewGdiDeviceName, -1, device, sizeof device, nullptr, nullptr);
        DISPLAYCONFIG_TARGET_DEVICE_NAME target = {};
        target.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME;
        target.header.size = sizeof target;
        target.header.adapterId = p.targetInfo.adapterId;
        target.header.id = p.targetInfo.id;
        char monitor[128] = "";
        if (DisplayConfigGetDeviceInfo(&target.header) == ERROR_SUCCESS)
            WideCharToMultiByte(CP_ACP, 0, target.monitorFriendlyDeviceName, -1, monitor, sizeof monitor, nullptr,
                                nullptr);
        DisplayPathFacts facts = {};
        facts.device = device;
        facts.monitor = monitor;
        facts.refresh_numerator = p.targetInfo.refreshRate.Numerator;
        facts.refresh_denominator = p.targetInfo.refreshRate.Denominator;
        // Finds the signal timing that belongs to this path. An id is unique only within its
        // adapter, so both halves of the adapter's id are compared too. Without a match has_signal
        // stays 0 and the timing fields stay zero.
        for (UINT32 m = 0; m < modes; m++) {
            const DISPLAYCONFIG_MODE_INFO &mi = mode_info[m];
            if (mi.infoType != DISPLAYCONFIG_MODE_INFO_TYPE_TARGET || mi.id != p.targetInfo.id ||
                mi.adapterId.LowPart != p.targetInfo.adapterId.LowPart ||
                mi.adapterId.HighPart != p.targetInfo.adapterId.HighPart)
                continue;
            const DISPLAYCONFIG_VIDEO_SIGNAL_INFO &s = mi.targetMode.targetVideoSignalInfo;
            facts.has_signal = 1;
            facts.active_w = s.activeSize.cx;
            facts.active_h = s.activeSize.cy;
            facts.total_w = s.totalSize.cx;
            facts.total_h = s.totalSize.cy;
            facts.pixel_rate = (unsigned long)s.pixelRate;
            facts.vsync_numerator = s.vSyncFreq.Numerator;
            facts.vsync_denominator = s.vSyncFreq.Denominator;
            break;
        }
        env_line_display(line, sizeof line, facts);
        emit(line);
    }
}

}  // namespace

void log_environment(void)
{
    if (!app_settings.log) return;  // every line goes to the log only
    char program[512] = "";
    DWORD n = GetModuleFileNameA(nullptr, program, sizeof program - 1);
    // A path that does not fit fills the 511 characters offered, so that length is taken as cut
    // off. The path is cleared, and the hash step below is then skipped.
    if (n >= sizeof program - 1) program[0] = 0;
    unsigned long major, minor, build;
    windows_version(&major, &minor, &build);
    env_line_version(line, sizeof line, major, minor, build, program);
    emit(line);
    if (program[0]) {
        ProgramFileFacts facts = {};
        hash_program_file(program, &facts);
        env_line_program_file(line, sizeof line, facts);
        emit(line);
    }
    env_line_settings(line, sizeof line, app_settings.renderer, app_settings.ui_style == 1, app_settings.theme_mode,
                      app_settings.large_ui, ui_dpi, app_settings.sample_rate);
    emit(line);
    log_machine();
    env_line_code_page(line, sizeof line, GetACP(), GetOEMCP());
    emit(line);
    log_screens();
    log_display_paths();
    char devices[16][AUDIO_DEVICE_NAME_SIZE];
    int count = audio_list_devices(devices, 16);
    // Bounded by the array as well as the count, in case the count returned is larger than the 16
    // names there is room for.
    for (int i = 0; i < count && i < 16; i++) {
        env_line_sound_device(line, sizeof line, (unsigned long)i, devices[i]);
        emit(line);
    }
    env_line_sound(line, sizeof line, app_settings.enabled, app_settings.sample_rate, app_settings.buffered_frames,
                   app_settings.backend);
    emit(line);
    // Hands over emit as a callback, so the settings file's lines reach the log the same way as
    // the rest.
    env_settings_file_lines(settings_ini_path(), emit);
}
