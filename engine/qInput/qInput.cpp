// Input module start and stop.
#include "qInput.h"

int qInInit(void*, void*) { return 0; }
void qInTerm() {}
void qInAcquire() {}
void qInUnacquire() {}
void qInReleaseMouse() {}
void qInSetMouseCooperation(int) {}
