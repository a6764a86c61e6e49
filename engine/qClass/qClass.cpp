// Scene graph module start and stop.
#include "qClass.h"

int gClsInit() { return 0; }
int gClsTerminate() { return 0; }
