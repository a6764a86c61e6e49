// Finding sounds and playing voices. No sound set is loaded yet, so no name is found and
// nothing plays; the scene graph's sound nodes already call through here.
#include "qSound.h"

QSndSound* qSndFind(const char*) { return nullptr; }

QSndVoice* qSndPlay(QSndSound*, float) { return nullptr; }

QSndVoice* qSndPlay3D(QSndSound*, const qVec3*, float, const qVec3*) { return nullptr; }

void qSndSetVoice3D(QSndVoice*, const qVec3*, const qVec3*, int) {}

void qSndStop(QSndVoice*) {}

int qSndLockVoice(QSndVoice*) { return 0; }

void qSndUnlockVoice(QSndVoice*) {}
