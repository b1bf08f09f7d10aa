// Stand-in until the 32X picture lands: no 32X layer is drawn.
#include "draw32x.h"

int Lumo32xDrawMode;

void Lumo32xRenderSync(int) {}
void Lumo32xDrawSync(Sh2Context*) {}
void Lumo32xDrawFrameStart(void) {}
