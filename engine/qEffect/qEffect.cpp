// Effect module start and stop.
#include "qEffect.h"

int qEffInit() { return 0; }
void qEffTerminate() {}
