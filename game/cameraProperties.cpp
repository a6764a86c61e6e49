// The Camera Properties dialog.
#include "cameraProperties.h"

#include <vector>

#include "core/plCore.h"
#include "core/plForm.h"
#include "gameCamera.h"
#include "qMath.h"
#include "qVideo.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// The control ids of the dialog, in the order shown.
enum : int {
  kDist = 1118,
  kRotX = 1119,
  kRotY = 1120,
  kRotZ = 1015,
  kPosX = 1016,
  kPosY = 1017,
  kPosZ = 1018,
  kCatchUp = 1122,
  kVary = 1123,
  kFactor = 1124,
};

}  // namespace

bool CameraPropertiesDialog(CCameraMode* mode) {
  if (!mode) return false;
  qMat34 m{};
  qQuatToMatrix(&mode->deltaRotation, &m);
  qVec3 angles{};
  qMatToEuler(&m, &angles);
  const float toDegrees = 180.0f / kPi;
  struct Entry {
    int id;
    const char* label;
    float value;
  } entries[] = {
      {kDist, "Dist", mode->distance},
      {kRotX, "Delta Rot X", angles.x * toDegrees},
      {kRotY, "Delta Rot Y", angles.y * toDegrees},
      {kRotZ, "Delta Rot Z", angles.z * toDegrees},
      {kPosX, "Desired Pos X", mode->desiredPosition.x},
      {kPosY, "Desired Pos Y", mode->desiredPosition.y},
      {kPosZ, "Desired Pos Z", mode->desiredPosition.z},
      {kCatchUp, "Dist Catch Up", mode->distanceCatchUp},
      {kVary, "Dist Vary", mode->distanceVary},
      {kFactor, "Dist Factor", mode->distanceFactor},
  };
  std::vector<plFormField> fields;
  for (const Entry& e : entries) fields.push_back({e.id, e.label, plFormFormatFloat(e.value)});
  // The display goes to the desktop surface and the cursor shows while the form is up.
  qVidFlipToGDI();
  plCursorShow(true);
  if (!plFormRun("Camera Properties", &fields)) return false;
  float v[10];
  for (size_t i = 0; i < fields.size(); ++i) {
    v[i] = entries[i].value;
    plFormParseFloat(fields[i].text, &v[i]);
  }
  mode->distance = v[0];
  mode->desiredPosition = {v[4], v[5], v[6]};
  mode->distanceCatchUp = v[7];
  mode->distanceVary = v[8];
  mode->distanceFactor = v[9];
  const float toRadians = kPi / 180.0f;
  qQuatFromEuler(&mode->deltaRotation, v[2] * toRadians, v[1] * toRadians, v[3] * toRadians);
  return true;
}

bool CameraPropertiesOpen() {
  CGameCamera* cam = CGameCamera::Get();
  return cam && CameraPropertiesDialog(cam->GetMode());
}
