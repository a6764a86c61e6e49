// The AVI stream player until the movie work lands: no file can be opened, so every video
// element behaves as for a missing movie and draws nothing.
#include "qFMV.h"

CQFmvAviPlayer* CQFmvAviPlayer::Open(const char*) { return nullptr; }
