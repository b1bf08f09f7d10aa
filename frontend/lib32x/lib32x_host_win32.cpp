// The 32X library host's Windows calls: LoadLibraryEx, GetProcAddress, the vectored fault
// logger, the restart copy and the old-version box.
#include <windows.h>

#include "lib32x_host.h"
#include "base/log.h"
#include "ui/program_windows_win32.h"
#include "ui/dialogs_win32.h"

namespace {

void *load(const char *path, unsigned long *error)
{
    // With this flag, DLLs the library depends on are looked for first in the folder of path
    // instead of the program's folder; Windows defines that only for an absolute path.
    HMODULE m = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // Read at once, because a later system call may replace the thread's last error.
    if (!m && error) *error = GetLastError();
    return (void *)m;
}
void *symbol(void *module, const char *name) { return (void *)GetProcAddress((HMODULE)module, name); }
void unload(void *module) { FreeLibrary((HMODULE)module); }

// Runs on the faulting thread for every exception raised in the process, handled ones included,
// and only logs. It names the module holding the faulting address and gives the offset from its
// base: a fault at 0x10012345 in a module based at 0x10000000 is logged as offset 0x12345. Outside
// any module the name stays "?" and the offset is the address cut to 32 bits.
LONG CALLBACK fault_logger(EXCEPTION_POINTERS *e)
{
    const EXCEPTION_RECORD *r = e ? e->ExceptionRecord : nullptr;
    if (!r) return EXCEPTION_CONTINUE_SEARCH;
    char module_path[MAX_PATH] = "?";
    const char *module = "?";
    unsigned long offset = (unsigned long)(uintptr_t)r->ExceptionAddress;
    HMODULE m = nullptr;
    // The unchanged reference count means there is nothing to release here, so logging a fault
    // doesn't keep the library loaded.
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           (LPCSTR)r->ExceptionAddress, &m) &&
        m && GetModuleFileNameA(m, module_path, sizeof module_path)) {
        const char *slash = strrchr(module_path, '\\');
        module = slash ? slash + 1 : module_path;
        offset = (unsigned long)((uintptr_t)r->ExceptionAddress - (uintptr_t)m);
    }
    int access = -1;
    uint64_t address = 0;
    if ((r->ExceptionCode == EXCEPTION_ACCESS_VIOLATION || r->ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
        r->NumberParameters >= 2) {
        access = (int)r->ExceptionInformation[0];
        address = (uint64_t)r->ExceptionInformation[1];
    }
    char text[400];
    if (lib32x_fault_text(r->ExceptionCode, module, offset, access, address, text, sizeof text)) log_printf("%s", text);
    // Passes the exception on, so a handler further along still gets it.
    return EXCEPTION_CONTINUE_SEARCH;
}

PVOID fault_handle;
void fault_logger_add(void)
{
    // The 1 puts the logger at the front of the vectored handlers. The handle check keeps a
    // repeated call from registering it twice, which would log each fault twice.
    if (!fault_handle) fault_handle = AddVectoredExceptionHandler(1, fault_logger);
}
void fault_logger_remove(void)
{
    if (fault_handle) RemoveVectoredExceptionHandler(fault_handle);
    fault_handle = nullptr;
}

unsigned long process_id(void) { return GetCurrentProcessId(); }
// FALSE lets the copy replace a file already at the target.
int copy_file(const char *from, const char *to) { return CopyFileA(from, to, FALSE) ? 1 : 0; }
void warn_box(const char *text) { show_message_box(main_window, text, "Vantrel", MB_OK | MB_ICONEXCLAMATION); }

}  // namespace

void lib32x_system_bind(void)
{
    lib32x_system = Lib32xSystem{};
    lib32x_system.load = load;
    lib32x_system.symbol = symbol;
    lib32x_system.unload = unload;
    lib32x_system.fault_logger_add = fault_logger_add;
    lib32x_system.fault_logger_remove = fault_logger_remove;
    lib32x_system.process_id = process_id;
    lib32x_system.copy_file = copy_file;
    lib32x_system.warn_box = warn_box;
    lib32x_host_bind();
}
