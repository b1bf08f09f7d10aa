// Stand-in for the VDP's light-gun latch and the renderer's line count (see the header).
#include "io_video_absent.h"

#include "fm68k.h"
#include "lumo.h"

int rendlines = 224;

void LumoVideoTriggerTH(int x, int line)
{
    int h;
    if (Lumo.video.reg[12] & VDP_R12_H40) {
        h = x / 2;
        if (x > 365)
            h += 0x2E;
    } else {
        const int x4 = x * 4 / 5;
        h = x4 / 2;
        if (x4 > 295)
            h += 0x55;
    }
    Lumo.video.status |= VDP_ST_HV_GUN;
    Lumo.video.hv_latch = (uint16_t)((h & 0xFF) | line << 8);
    if ((Lumo.video.reg[11] & VDP_R11_EXT_INT) && LumoCpuFM68k.pending_irq < 2)
        LumoCpuFM68k.pending_irq = 2;
}
