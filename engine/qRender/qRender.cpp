// Renderer module start and stop.
#include "qRender.h"

int qRndrInit() { return 0; }
int qRndrShutdown() { return 0; }
