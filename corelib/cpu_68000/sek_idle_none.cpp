// For programs that run the 68000 without the machine (the single-step suite, the bench):
// no idle-loop scheme ever starts, so nothing is judged, recorded or restored.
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
