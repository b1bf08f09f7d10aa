// The systems on the library's machine, listed: each fills its group of the machine's hooks.
// A new system adds its binder here.
#include "carthw.h"
#include "lumo32x.h"
#include "lumo_host.h"
#include "mcd.h"
#include "pico.h"
#include "sms.h"

void LumoBindSystems(void)
{
    LumoBindMCD();
    LumoBind32x();
    LumoBindMS();
    LumoBindPico();
    LumoBindCarthw();
}
