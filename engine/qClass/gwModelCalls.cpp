// The scene graph's calls into the model module, kept in one place.
#include "qClsLocal.h"
#include "qModel.h"

void gwModelRelease(Model3D*) {}
void gwModelAddRef(Model3D*) {}
int gwModelRefCount(Model3D*) { return 0; }
void gwModelComputeBounds(Model3D*, qBox*) {}
int gwModelFree(Model3D*) { return 0; }
Model3D* gwModelCopy(Model3D*, int, int) { return nullptr; }
int gwModelNeedsCopy(Model3D*) { return 0; }
void gwModelSetLighting(Model3D*, int) {}
int gwModelIsUprightFacade(Model3D*) { return 0; }
