// The program side of the module: it stands on the program.
#include "program.h"
