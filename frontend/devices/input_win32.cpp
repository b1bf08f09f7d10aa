// Reads XInput pads, DirectInput joysticks, the keyboard and the pointer through Windows, and
// hands these readers to the input layer as function pointers in two host tables. A poller thread
// asks the four XInput slots and stores their state under a lock, so reading a pad normally copies
// the stored state instead of waiting for a driver. Joysticks are found by enumeration, opened at
// their first read and then polled on the reader's thread. input_start must run before XInput
// reads give anything, and the window and log function should be set before it so that opening and
// logging can use them.
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>
#include <xinput.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "input_devices.h"
#include "input_win32.h"
#include "key_names.h"

static HWND input_window = nullptr;
static void (*input_log_line)(const char *) = nullptr;

void input_win32_set_window(void *main_window) { input_window = (HWND)main_window; }
void input_win32_set_log(void (*log_line)(const char *)) { input_log_line = log_line; }

static void win32_log(const char *text)
{
    if (input_log_line) input_log_line(text);
}

// ---- XInput ----

typedef DWORD(WINAPI *XInputGetStateFn)(DWORD, XINPUT_STATE *);

// Last answer of one slot, shared between threads and touched under xinput_lock once the poller
// runs. state is meaningful only while connected is set, and retry_tick only while it is not.
struct XInputSlotState {
    XINPUT_STATE state;
    int connected;
    DWORD retry_tick;
};
static XInputSlotState xinput_slots[4];
static CRITICAL_SECTION xinput_lock;
static int xinput_lock_ready = 0;
static HMODULE xinput_module = nullptr;
static XInputGetStateFn xinput_get_state = nullptr;
static HANDLE xinput_thread = nullptr;
static volatile LONG xinput_stop_flag = 0;

static HMODULE load_from_system32(const char *name)
{
    // The 32 bytes beyond MAX_PATH leave room for the backslash and the library's name. The full
    // path keeps the loader from picking up a library of the same name in another folder.
    char path[MAX_PATH + 32];
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    lstrcatA(path, "\\");
    lstrcatA(path, name);
    return LoadLibraryA(path);
}

static void xinput_poll_slot(int slot, int forced)
{
    if (!xinput_get_state || !xinput_lock_ready) return;
    DWORD now = GetTickCount();
    EnterCriticalSection(&xinput_lock);
    // An empty slot is asked again only after its 2-second wait, because asking for an absent pad
    // can be slow; forced ignores the wait. The signed difference survives the tick count
    // wrapping: at 0xFFFFFF00 the retry tick becomes 0x6D0, and the difference is still -2000, so
    // the slot is skipped.
    int skip = !xinput_slots[slot].connected && !forced && (LONG)(now - xinput_slots[slot].retry_tick) < 0;
    LeaveCriticalSection(&xinput_lock);
    if (skip) return;
    // Called outside the lock: a slow driver never blocks the reader.
    XINPUT_STATE st;
    std::memset(&st, 0, sizeof st);
    DWORD t0 = GetTickCount();
    DWORD r = xinput_get_state((DWORD)slot, &st);
    DWORD took = GetTickCount() - t0;
    // This also runs on the poller thread, so the log function must accept calls from there.
    if (took >= 8) {
        char line[96];
        std::snprintf(line, sizeof line, "XInput slot %d took %lu ms to answer (%s)", slot, (unsigned long)took,
                      r == ERROR_SUCCESS ? "connected" : "empty");
        win32_log(line);
    }
    EnterCriticalSection(&xinput_lock);
    // A failed call leaves the old state in place; clearing connected is what keeps readers from
    // using it.
    if (r != ERROR_SUCCESS) {
        xinput_slots[slot].retry_tick = GetTickCount() + 2000;
        xinput_slots[slot].connected = 0;
    } else {
        xinput_slots[slot].state = st;
        xinput_slots[slot].connected = 1;
    }
    LeaveCriticalSection(&xinput_lock);
}

static DWORD WINAPI xinput_poller_thread(void *)
{
    // Exchanging 0 for 0 reads the flag atomically without changing it. The flag is looked at once
    // per round, so a slow slot delays the stop.
    while (!InterlockedCompareExchange(&xinput_stop_flag, 0, 0)) {
        for (int s = 0; s < 4; s++) xinput_poll_slot(s, 0);
        Sleep(2);
    }
    return 0;
}

static int xinput_read_slot(int slot, XInputPadState *out)
{
    if (slot < 0 || slot > 3 || !xinput_lock_ready) return 0;
    // Without a poller thread the reader does the polling itself, with the same wait for empty
    // slots. The copy below is made under the lock so that it never mixes two polls. When 0 is
    // returned, out is left untouched.
    if (!xinput_thread) xinput_poll_slot(slot, 0);
    EnterCriticalSection(&xinput_lock);
    int connected = xinput_slots[slot].connected;
    XINPUT_STATE st = xinput_slots[slot].state;
    LeaveCriticalSection(&xinput_lock);
    if (!connected) return 0;
    out->packet = st.dwPacketNumber;
    out->buttons = st.Gamepad.wButtons;
    out->left_trigger = st.Gamepad.bLeftTrigger;
    out->right_trigger = st.Gamepad.bRightTrigger;
    out->thumb_lx = st.Gamepad.sThumbLX;
    out->thumb_ly = st.Gamepad.sThumbLY;
    out->thumb_rx = st.Gamepad.sThumbRX;
    out->thumb_ry = st.Gamepad.sThumbRY;
    return 1;
}

int input_xinput_connected(int slot)
{
    if (slot < 0 || slot > 3 || !xinput_lock_ready) return 0;
    EnterCriticalSection(&xinput_lock);
    int c = xinput_slots[slot].connected;
    LeaveCriticalSection(&xinput_lock);
    return c;
}

// Asks all four slots on the calling thread, even those still in their retry wait, so it can take
// as long as the driver does. Pads in slots 0 and 2 give 1 | 4 = 5.
int input_xinput_connected_mask(void)
{
    int mask = 0;
    for (int s = 0; s < 4; s++) {
        xinput_poll_slot(s, 1);
        if (input_xinput_connected(s)) mask |= 1 << s;
    }
    return mask;
}

int input_xinput_rescan(void) { return input_xinput_connected_mask(); }

const char *input_xinput_pad_name(int slot)
{
    // Built from the stored flags, without asking the driver again.
    int mask = 0;
    for (int s = 0; s < 4; s++)
        if (input_xinput_connected(s)) mask |= 1 << s;
    return input_xinput_pad_name_for(slot, mask);
}

// ---- DirectInput ----

struct JoystickDevice {
    // Null until the first read opens the joystick. The entry's index is the same as in
    // input_joysticks, so both arrays must be renewed together.
    IDirectInputDevice8A *device;
    int read_valid;
    DWORD retry_tick;
    int right_stick;
    // Takes a new number at each open, so a reader can tell a reopened device from the one it
    // knew.
    uint32_t open_serial;
};
static JoystickDevice joy_devices[INPUT_MAX_JOYSTICKS];
static IDirectInput8A *direct_input = nullptr;
static uint32_t joy_open_counter = 0;

// Filled only while win32_enumerate runs; the enumeration callback looks controllers up in it.
static RAWINPUTDEVICELIST *raw_list = nullptr;
static UINT raw_count = 0;

static void joysticks_release(void)
{
    for (JoystickDevice &j : joy_devices) {
        if (j.device) {
            j.device->Unacquire();
            j.device->Release();
        }
        j.device = nullptr;
        j.read_valid = 0;
        j.retry_tick = 0;
    }
    // With the total at 0, win32_joystick_read refuses every index until an enumeration lists
    // joysticks again.
    input_joystick_total = 0;
}

// The controller is an XInput pad when a HID device with its ids has "IG_" in its name.
static int raw_is_xinput(uint32_t vendor, uint32_t product)
{
    for (UINT i = 0; i < raw_count; i++) {
        if (raw_list[i].dwType != RIM_TYPEHID) continue;
        RID_DEVICE_INFO info;
        std::memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        UINT size = sizeof info;
        if (GetRawInputDeviceInfoA(raw_list[i].hDevice, RIDI_DEVICEINFO, &info, &size) == (UINT)-1) continue;
        // Several HID entries can carry the same ids, so an entry without the mark does not settle
        // the answer and the search goes on.
        if (info.hid.dwVendorId != vendor || info.hid.dwProductId != product) continue;
        char name[4096];
        UINT len = sizeof name - 1;
        UINT got = GetRawInputDeviceInfoA(raw_list[i].hDevice, RIDI_DEVICENAME, name, &len);
        if (got == (UINT)-1 || got == 0 || got > sizeof name - 1) continue;
        name[got < sizeof name ? got : sizeof name - 1] = 0;
        if (std::strstr(name, "IG_")) return 1;
    }
    return 0;
}

static BOOL CALLBACK input_joystick_enum_callback(LPCDIDEVICEINSTANCEA inst, void *)
{
    if (input_joystick_total >= INPUT_MAX_JOYSTICKS) return DIENUM_STOP;
    // DirectInput packs both ids into the first GUID field: 0x028E045E splits into vendor 045E and
    // product 028E.
    uint32_t vendor = inst->guidProduct.Data1 & 0xFFFF, product = inst->guidProduct.Data1 >> 16;
    char line[200];
    if (raw_is_xinput(vendor, product)) {
        std::snprintf(line, sizeof line,
                      "Controller: \"%s\" (vendor %04lX, product %04lX) is an XInput pad, read through XInput",
                      inst->tszProductName, (unsigned long)vendor, (unsigned long)product);
        win32_log(line);
        // An XInput pad is left out of input_joysticks, so it does not turn up a second time as a
        // joystick. Only its name is kept, for the first four pads.
        if (input_xinput_name_count < 4)
            std::snprintf(input_xinput_names[input_xinput_name_count++], 64, "%s", inst->tszProductName);
        return DIENUM_CONTINUE;
    }
    std::snprintf(line, sizeof line,
                  "Controller: \"%s\" (vendor %04lX, product %04lX) is a joystick, read through DirectInput",
                  inst->tszProductName, (unsigned long)vendor, (unsigned long)product);
    win32_log(line);
    JoystickInfo &j = input_joysticks[input_joystick_total++];
    std::memset(&j, 0, sizeof j);
    std::memcpy(j.instance, &inst->guidInstance, 16);
    std::snprintf(j.name, sizeof j.name, "%s", inst->tszProductName);
    j.vendor_id = vendor;
    j.product_id = product;
    return DIENUM_CONTINUE;
}

static long win32_enumerate(void)
{
    // Devices must go before the new listing, because a joystick's index may belong to another
    // controller afterwards. The DirectInput object itself is created once and kept until
    // input_stop.
    joysticks_release();
    input_xinput_name_count = 0;
    if (!direct_input) {
        HRESULT hr = DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                        (void **)&direct_input, nullptr);
        if (FAILED(hr)) {
            direct_input = nullptr;
            return (long)hr;
        }
    }
    raw_count = 0;
    raw_list = nullptr;
    UINT n = 0;
    // The first call only asks for the number of devices. The list must be ready before
    // EnumDevices, since the callback sorts controllers by it; if it cannot be had, raw_count
    // stays 0 and each controller is listed as a joystick.
    if (GetRawInputDeviceList(nullptr, &n, sizeof(RAWINPUTDEVICELIST)) == 0 && n > 0) {
        raw_list = new (std::nothrow) RAWINPUTDEVICELIST[n];
        if (raw_list) {
            UINT got = GetRawInputDeviceList(raw_list, &n, sizeof(RAWINPUTDEVICELIST));
            raw_count = got == (UINT)-1 ? 0 : got;
        }
    }
    direct_input->EnumDevices(DI8DEVCLASS_GAMECTRL, input_joystick_enum_callback, nullptr, DIEDFL_ATTACHEDONLY);
    delete[] raw_list;
    raw_list = nullptr;
    raw_count = 0;
    return 0;
}

static int joystick_open(int j)
{
    JoystickDevice &d = joy_devices[j];
    GUID guid;
    std::memcpy(&guid, input_joysticks[j].instance, 16);
    if (!direct_input || FAILED(direct_input->CreateDevice(guid, &d.device, nullptr))) {
        d.device = nullptr;
        return 0;
    }
    // This format goes with the DIJOYSTATE2 that win32_joystick_read passes; the two must change
    // together.
    d.device->SetDataFormat(&c_dfDIJoystick2);
    // Background access lets reads go on while the window has no focus, and non-exclusive access
    // leaves the device open to other programs.
    if (input_window) d.device->SetCooperativeLevel(input_window, DISCL_BACKGROUND | DISCL_NONEXCLUSIVE);
    const DWORD axes[6] = {DIJOFS_X, DIJOFS_Y, DIJOFS_Z, DIJOFS_RX, DIJOFS_RY, DIJOFS_RZ};
    int has[6] = {};
    for (int a = 0; a < 6; a++) {
        DIPROPRANGE r;
        r.diph.dwSize = sizeof r;
        r.diph.dwHeaderSize = sizeof r.diph;
        r.diph.dwObj = axes[a];
        r.diph.dwHow = DIPH_BYOFFSET;
        r.lMin = -32768;
        r.lMax = 32767;
        // Setting the range fails on an axis the device lacks, so the loop both scales the axes to
        // the signed 16-bit range and finds out which exist.
        has[a] = SUCCEEDED(d.device->SetProperty(DIPROP_RANGE, &r.diph));
    }
    uint32_t vendor = input_joysticks[j].vendor_id;
    int zrz = has[2] && has[5], rxry = has[3] && has[4];
    // Many devices report both axis pairs, so the vendor decides. With all six axes, vendor 0x054C
    // gets Z / Rz and an unlisted vendor gets Rx / Ry; a listed vendor without both Z and Rz still
    // falls through to Rx / Ry.
    if ((vendor == 0x054C || vendor == 0x057E) && zrz) d.right_stick = JOY_RIGHT_ZRZ;
    else if (rxry) d.right_stick = JOY_RIGHT_RXRY;
    else if (zrz) d.right_stick = JOY_RIGHT_ZRZ;
    else d.right_stick = JOY_RIGHT_NONE;
    d.open_serial = ++joy_open_counter;
    DIDEVCAPS caps;
    std::memset(&caps, 0, sizeof caps);
    caps.dwSize = sizeof caps;
    d.device->GetCapabilities(&caps);
    char line[200];
    std::snprintf(
        line, sizeof line, "Controller: \"%s\" opened: %lu buttons, %lu axes, %lu hats, right stick on %s",
        input_joysticks[j].name, (unsigned long)caps.dwButtons, (unsigned long)caps.dwAxes, (unsigned long)caps.dwPOVs,
        d.right_stick == JOY_RIGHT_RXRY ? "Rx / Ry" : (d.right_stick == JOY_RIGHT_ZRZ ? "Z / Rz" : "no axes"));
    win32_log(line);
    d.device->Acquire();
    return 1;
}

static int win32_joystick_read(int j, JoystickState *out, int *right, uint32_t *serial)
{
    if (j < 0 || j >= input_joystick_total) return 0;
    JoystickDevice &d = joy_devices[j];
    DWORD now = GetTickCount();
    // After a failed open or read the joystick is left alone for a second, so a missing device
    // does not cost a driver call on each read. A retry_tick of 0 means that no wait is set.
    if (!d.read_valid && d.retry_tick && (LONG)(now - d.retry_tick) < 0) return 0;
    if (!d.device && !joystick_open(j)) {
        d.retry_tick = now + 1000;
        return 0;
    }
    DIJOYSTATE2 st;
    d.device->Poll();
    HRESULT hr = d.device->GetDeviceState(sizeof st, &st);
    // Access can be lost while the device is still there, so it is acquired again and read once
    // more before the read counts as failed.
    if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) {
        d.device->Acquire();
        d.device->Poll();
        hr = d.device->GetDeviceState(sizeof st, &st);
    }
    if (FAILED(hr)) {
        // The device object is kept, so the next attempt after the wait reads it again instead of
        // opening it. The outputs have not been written at this point.
        d.read_valid = 0;
        d.retry_tick = now + 1000;
        return 0;
    }
    d.read_valid = 1;
    out->x = st.lX;
    out->y = st.lY;
    out->z = st.lZ;
    out->rx = st.lRx;
    out->ry = st.lRy;
    out->rz = st.lRz;
    for (int i = 0; i < 4; i++) out->pov[i] = st.rgdwPOV[i];
    std::memcpy(out->buttons, st.rgbButtons, sizeof out->buttons);
    *right = d.right_stick;
    *serial = d.open_serial;
    return 1;
}

// ---- keyboard and pointer ----

static uint32_t win32_now(void) { return (uint32_t)GetTickCount(); }
// The high bit means the key is down now; the low bit, which tells of an earlier press, is masked
// off.
static int win32_key_down(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

static int win32_cursor_client(int *x, int *y)
{
    POINT p;
    // The result is relative to the client area, so it can be negative or beyond its size when the
    // pointer is outside the window.
    if (!input_window || !GetCursorPos(&p) || !ScreenToClient(input_window, &p)) return 0;
    *x = p.x;
    *y = p.y;
    return 1;
}

static int win32_cursor_screen(int *x, int *y)
{
    POINT p;
    if (!GetCursorPos(&p)) return 0;
    *x = p.x;
    *y = p.y;
    return 1;
}

static int win32_cursor_over_main_window(void)
{
    POINT p;
    if (!input_window || !GetCursorPos(&p)) return 0;
    HWND w = WindowFromPoint(p);
    if (w == input_window) return 1;
    // Only a direct child of the main window can still count, and only when its class is one of
    // the two drawing surfaces; the pointer over another child, such as a control, gives 0.
    if (!w || GetParent(w) != input_window) return 0;
    char cls[64];
    if (!GetClassNameA(w, cls, sizeof cls)) return 0;
    return std::strcmp(cls, "VTRLD3D11Surface") == 0 || std::strcmp(cls, "VTRLD3D12Surface") == 0;
}

void input_win32_fill_host(InputHost *host)
{
    host->now_ms = win32_now;
    host->key_down = win32_key_down;
    host->xinput_read = xinput_read_slot;
    host->joystick_read = win32_joystick_read;
    host->cursor_client = win32_cursor_client;
    host->cursor_screen = win32_cursor_screen;
    host->cursor_over_main_window = win32_cursor_over_main_window;
}

void input_win32_fill_device_host(InputDeviceHost *host)
{
    host->enumerate = win32_enumerate;
    host->xinput_poll_mask = input_xinput_connected_mask;
    host->now_ms = win32_now;
    // A log function already in the table wins. Otherwise the one set so far is copied, so
    // input_win32_set_log has to be called before this.
    if (!host->log_line) host->log_line = input_log_line;
}

void input_start(void)
{
    xinput_module = load_from_system32("xinput1_4.dll");
    if (!xinput_module) xinput_module = load_from_system32("xinput1_3.dll");
    if (!xinput_module) xinput_module = load_from_system32("xinput9_1_0.dll");
    // The lock is made once and input_stop leaves it alive, so a later start reuses it. It must
    // exist, and the slots must be cleared, before the thread below starts.
    if (!xinput_lock_ready) {
        InitializeCriticalSection(&xinput_lock);
        xinput_lock_ready = 1;
    }
    std::memset(xinput_slots, 0, sizeof xinput_slots);
    xinput_get_state =
        xinput_module ? (XInputGetStateFn)(void *)GetProcAddress(xinput_module, "XInputGetState") : nullptr;
    if (xinput_get_state) {
        InterlockedExchange(&xinput_stop_flag, 0);
        xinput_thread = CreateThread(nullptr, 0, xinput_poller_thread, nullptr, 0, nullptr);
        if (xinput_thread) SetThreadPriority(xinput_thread, THREAD_PRIORITY_ABOVE_NORMAL);
    }
    // Listing joysticks is put off when neither player has a saved one to match.
    if (input_settings.players[0].joystick_name[0] || input_settings.players[1].joystick_name[0])
        input_enumerate_controllers();
    input_known_xinput_mask = input_xinput_connected_mask();
    input_refresh_slot_names(input_known_xinput_mask);
}

void input_stop(void)
{
    joysticks_release();
    if (direct_input) direct_input->Release();
    direct_input = nullptr;
    // The wait ends after a second even if a driver call is stuck, so stopping cannot hang on it.
    // Closing the handle does not end the thread.
    if (xinput_thread) {
        InterlockedExchange(&xinput_stop_flag, 1);
        WaitForSingleObject(xinput_thread, 1000);
        CloseHandle(xinput_thread);
        xinput_thread = nullptr;
    }
    // XInput stays loaded until the process ends: a thread of its own may still run in it
    // once the poller has stopped (a stuck poller, or the library's own worker), and
    // unloading it under that thread faults at the exit.
    xinput_module = nullptr;
    xinput_get_state = nullptr;
}

void key_display_name(int vk, char *out, size_t size)
{
    if (!out || size == 0) return;
    if (vk == 0) {
        std::snprintf(out, size, "(Unassigned)");
        return;
    }
    // The left arrow (0x25) maps to scan code 0x4B and gets the extended flag, giving 0x014B0000;
    // keypad 4 gives 0x004B0000 and so a different name. A key without a code or a name is shown
    // by number, such as "Key 255".
    LONG code = key_name_code(vk, MapVirtualKeyA((UINT)(vk & 0xFF), MAPVK_VK_TO_VSC));
    char name[64];
    if (code && GetKeyNameTextA(code, name, sizeof name) > 0) std::snprintf(out, size, "%s", name);
    else std::snprintf(out, size, "Key %d", vk);
}

int controller_db_use_resource(void)
{
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC res = FindResourceA(self, MAKEINTRESOURCEA(7003), MAKEINTRESOURCEA(10));  // RT_RCDATA
    if (!res) return 0;
    HGLOBAL data = LoadResource(self, res);
    DWORD size = SizeofResource(self, res);
    // Resource memory stays mapped as long as the module is loaded, so the pointer needs no
    // freeing here.
    const void *bytes = data ? LockResource(data) : nullptr;
    if (!bytes || size < 4) return 0;
    controller_db_set_source((const uint8_t *)bytes, size);
    return 1;
}
