// The machine started with a 64 KB cartridge whose 68000 waits at 0x200, for the tests of
// the library's boundary.
#pragma once

#include "machine_fixture.h"

class BoundaryTest : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        make_image(0x10000);
        put_words(0x200, {0x60FE});
        insert();
    }
};
