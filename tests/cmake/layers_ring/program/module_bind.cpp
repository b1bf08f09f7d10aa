// The module's binding, in the program's folder: it stands on the program.
#include "program.h"
