// Stand-in: the machine's idle-loop scheme is not built yet, so there is nothing to end.
// Waits for the machine's 68000 side (SekInitIdleDet, SekFinishIdleDet and their patch list).
#include "fm68k.h"

void SekFinishIdleDet(void)
{
}
