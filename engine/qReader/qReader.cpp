// Reader module start and stop.
#include "qReader.h"

int qRdrInit(const char*) { return 0; }
void qRdrTerm() {}
void qPathListFreeDefault() {}
