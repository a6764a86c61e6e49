// Weapon module start and stop.
#include "qWeapon.h"

int qWepInit() { return 0; }
int qWepTerminate() { return 0; }
