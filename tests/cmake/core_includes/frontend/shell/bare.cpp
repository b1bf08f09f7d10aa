// The shell reaching into a chip by its bare name.
#include "bandbuf.h"
