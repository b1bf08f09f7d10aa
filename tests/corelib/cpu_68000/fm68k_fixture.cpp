#include "fm68k_fixture.h"

Fm68kTest *Fm68kTest::current;
uint16_t Fm68kTest::memory[Fm68kTest::MEM_SIZE / 2];
int fm68k_test_idle_finished;

Fm68kIdleFake fm68k_idle_fake;

// The machine's side of the idle-loop scheme, as fakes that do what the test says and
// record what they were given.
static void fake_finish(void) { fm68k_test_idle_finished++; }

static int fake_ready(void) { return fm68k_idle_fake.ready; }

static int fake_judge(const uint16_t *body, int length)
{
    fm68k_idle_fake.body = body;
    fm68k_idle_fake.body_length = length;
    return fm68k_idle_fake.accept;
}

static int fake_record_patch(uint32_t address, int opcode, int marker, Fm68kContext *ctx)
{
    fm68k_idle_fake.patch_address = address;
    fm68k_idle_fake.patch_opcode = opcode;
    fm68k_idle_fake.patch_marker = marker;
    fm68k_idle_fake.registered++;
    return fm68k_idle_fake.patch_result;
}

void fm68k_idle_fake_attach(void)
{
    fm68k_idle_host.finish = fake_finish;
    fm68k_idle_host.ready = fake_ready;
    fm68k_idle_host.judge = fake_judge;
    fm68k_idle_host.record_patch = fake_record_patch;
}
