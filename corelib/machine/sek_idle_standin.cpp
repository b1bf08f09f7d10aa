// Stand-in: the machine's idle-loop scheme is not built yet; it never starts, so nothing is
// judged, recorded or restored. Waits for the machine's 68000 side (SekInitIdleDet,
// SekFinishIdleDet and their patch list).
#include "fm68k.h"

void SekFinishIdleDet(void)
{
}

int SekIsIdleReady(void)
{
    return 0;
}

int SekIsIdleCode(const uint16_t*, int)
{
    return 0;
}

int SekRegisterIdlePatch(uint32_t, int, int, Fm68kContext*)
{
    return 1;
}
