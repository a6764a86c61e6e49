// The Camera Properties dialog.
#include "devtools/cameraProperties.h"

#include "core/plCore.h"
#include "devtools/devDialogs.h"
#include "qMath.h"
#include "world/gameCamera.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kToDegrees = 180.0f / kPi;
constexpr float kToRadians = kPi / 180.0f;

}  // namespace

CCameraPropertiesDialog::CCameraPropertiesDialog(CCameraMode* mode)
    : CDevDialog(106, "Camera Properties", 0, 0), mode_(mode) {
  Add(kDist, DevCtlKind::Edit, "Dist");
  Add(kRotX, DevCtlKind::Edit, "Delta Rot X");
  Add(kRotY, DevCtlKind::Edit, "Delta Rot Y");
  Add(kRotZ, DevCtlKind::Edit, "Delta Rot Z");
  Add(kPosX, DevCtlKind::Edit, "Desired Pos X");
  Add(kPosY, DevCtlKind::Edit, "Desired Pos Y");
  Add(kPosZ, DevCtlKind::Edit, "Desired Pos Z");
  Add(kCatchUp, DevCtlKind::Edit, "Dist Catch Up");
  Add(kVary, DevCtlKind::Edit, "Dist Vary");
  Add(kFactor, DevCtlKind::Edit, "Dist Factor");
  Add(IDOK, DevCtlKind::Button, "OK");
  Add(IDCANCEL, DevCtlKind::Button, "Cancel");
  // The controls are already added, so the dialog is complete for a null mode and shows zeros.
  if (!mode) return;
  distance = mode->distance;
  // The delta rotation as a matrix, then as angles.
  qMat34 m{};
  qQuatToMatrix(&mode->deltaRotation, &m);
  qVec3 angles{};
  qMatToEuler(&m, &angles);
  // qMatToEuler gives radians and the edits show degrees: 0.5 becomes about 28.65.
  rotation[0] = angles.x * kToDegrees;
  rotation[1] = angles.y * kToDegrees;
  rotation[2] = angles.z * kToDegrees;
  position[0] = mode->desiredPosition.x;
  position[1] = mode->desiredPosition.y;
  position[2] = mode->desiredPosition.z;
  catchUp = mode->distanceCatchUp;
  vary = mode->distanceVary;
  factor = mode->distanceFactor;
}

bool CCameraPropertiesDialog::OnInitDialog() {
  plCursorShow(true);
  // The base call runs DoDataExchange to fill the edits with the values the constructor read.
  return CDevDialog::OnInitDialog();
}

// Runs in both directions: values to text on opening, text to values on OK. Bad text in an edit
// keeps the old value without failing the exchange, so OK still ends the dialog.
void CCameraPropertiesDialog::DoDataExchange(CDataExchange& dx) {
  dx.FloatOrKeep(kDist, distance);
  dx.FloatOrKeep(kRotX, rotation[0]);
  dx.FloatOrKeep(kRotY, rotation[1]);
  dx.FloatOrKeep(kRotZ, rotation[2]);
  dx.FloatOrKeep(kPosX, position[0]);
  dx.FloatOrKeep(kPosY, position[1]);
  dx.FloatOrKeep(kPosZ, position[2]);
  dx.FloatOrKeep(kCatchUp, catchUp);
  dx.FloatOrKeep(kVary, vary);
  dx.FloatOrKeep(kFactor, factor);
}

void CCameraPropertiesDialog::WriteBack() const {
  if (!mode_) return;
  mode_->distance = distance;
  mode_->desiredPosition = {position[0], position[1], position[2]};
  mode_->distanceCatchUp = catchUp;
  mode_->distanceVary = vary;
  mode_->distanceFactor = factor;
  // The y angle goes in first, then x, then z, unlike the order of the rotation array; degrees
  // turn back to radians, so 90 becomes about 1.571.
  qQuatFromEuler(&mode_->deltaRotation, rotation[1] * kToRadians, rotation[0] * kToRadians, rotation[2] * kToRadians);
}

bool CameraPropertiesDialog(CCameraMode* mode) {
  if (!mode) return false;
  CCameraPropertiesDialog dialog(mode);
  // The display goes to the desktop surface while the dialog is up.
  const int result = RunDialogOverGame(&dialog);
  // Hides the cursor that OnInitDialog showed, on OK and Cancel alike.
  plCursorShow(false);
  // The edits changed only the dialog's own copies, so leaving here keeps the mode untouched.
  if (result != IDOK) return false;
  dialog.WriteBack();
  return true;
}

bool CameraPropertiesOpen() {
  CGameCamera* camera = CGameCamera::Get();
  // A camera without a mode passes null, which CameraPropertiesDialog answers with false.
  return camera && CameraPropertiesDialog(camera->GetMode());
}
