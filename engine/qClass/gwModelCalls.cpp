// The scene graph's calls into the model module, kept in one place.
#include "qClsLocal.h"
#include "qModel.h"

// Passes model calls from the scene graph straight on to the model module: reference counting,
// copying, bounds, lighting and fog. Releasing and freeing are separate calls, so a caller that
// drops a reference checks the count before it frees the model.
void gwModelRelease(Model3D* model) { gModModelRelease(model); }
void gwModelAddRef(Model3D* model) { gModModelAddRef(model); }
int gwModelRefCount(Model3D* model) { return gModModelRefCount(model); }
void gwModelComputeBounds(Model3D* model, qBox* box) { gModModelComputeBounds(model, box); }
int gwModelFree(Model3D* model) { return gModModelFree(model); }
Model3D* gwModelCopy(Model3D* model, int remapMaterials, int onlyWhenNeeded) {
  return gModModelCopy(model, remapMaterials, onlyWhenNeeded);
}
int gwModelNeedsCopy(Model3D* model) { return gModModelNeedsCopy(model); }
void gwModelSetLighting(Model3D* model, int on) { gModModelSetLighting(model, on); }
// Yields 0 for a null model, so callers need no check of their own.
int gwModelIsUprightFacade(Model3D* model) { return model && model->displayMode == 1 && model->facadeKind == 0; }
void gwModelApplyFogColor() { gModApplyFogColor(); }
void gwModelLightsCollect(gw_node** lights, gw_light** data, int count) { gModLightsCollect(lights, data, count); }
