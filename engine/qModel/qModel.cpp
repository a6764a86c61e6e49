// Model module start and stop.
#include "qModel.h"

int gModInit() { return 0; }
void gModShutdown() {}
