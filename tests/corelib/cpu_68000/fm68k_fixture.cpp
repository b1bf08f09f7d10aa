#include "fm68k_fixture.h"

Fm68kTest* Fm68kTest::current;
uint16_t Fm68kTest::memory[Fm68kTest::MEM_SIZE / 2];
int fm68k_test_idle_finished;

// The machine's end of the idle-loop scheme, as a fake that counts its calls.
void SekFinishIdleDet(void)
{
    fm68k_test_idle_finished++;
}
