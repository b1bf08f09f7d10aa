// A stand-in XInput for the end-to-end tests, built as xinput1_4.dll: pad 0 holds the
// buttons of the first word of the test's named mapping (E2E_PAD_MAPPING); while the
// mapping does not exist no pad is connected.
#include <windows.h>
#include <xinput.h>

#include "e2e_pad.h"

static volatile WORD *buttons;

extern "C" __declspec(dllexport) DWORD WINAPI XInputGetState(DWORD slot, XINPUT_STATE *state)
{
    if (!buttons) {
        HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, E2E_PAD_MAPPING);
        if (mapping) buttons = (volatile WORD *)MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(WORD));
    }
    if (slot != 0 || !buttons || !state) return ERROR_DEVICE_NOT_CONNECTED;
    ZeroMemory(state, sizeof *state);
    state->dwPacketNumber = GetTickCount();
    state->Gamepad.wButtons = *buttons;
    return ERROR_SUCCESS;
}
