// The module's binding left in the module: it reaches up into the program.
#include "program/program.h"
