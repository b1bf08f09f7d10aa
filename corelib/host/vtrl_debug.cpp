// The debugger's hooks into the library.
#include "lumo_host.h"

VtrlCpuHook vtrl_cpu_hook;
VtrlSoundLog vtrl_snd_log;
