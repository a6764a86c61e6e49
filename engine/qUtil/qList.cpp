// The pooled list.
#include "qList.h"

void qListPoolInit(int) {}
void qListPoolTerm() {}
