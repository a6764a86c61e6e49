// The path of the last scene file written or read, which freeing the scene forgets. The scene
// file reader and writer are built on it.
#include "qClsLocal.h"

void gClsClearSceneFileName() { gCls.sceneFileName[0] = 0; }
