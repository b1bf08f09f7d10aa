// Every hook group of the shell back to its absent module (tests).
#pragma once

void shell_ops_reset_all(void);
