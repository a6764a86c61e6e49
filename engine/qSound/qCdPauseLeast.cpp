// CD audio pause and resume until CD audio exists: nothing ever plays, so nothing pauses.
#include "qSound.h"

int qCdPause() { return 0; }
int qCdResume(int) { return 0; }
