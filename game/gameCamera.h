// Camera modes of the game camera: how a mode places the camera around its vehicle, and the
// list of a vehicle's modes. Only what the chassis record needs to build the modes is here so
// far; the game camera itself and the modes' behaviour come with the player's camera code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qMath.h"

class CMechTetherCamera;

class CCameraMode {
 public:
  explicit CCameraMode(int32_t modeId) : id(modeId) {}
  virtual ~CCameraMode() = default;
  CCameraMode(const CCameraMode&) = delete;
  CCameraMode& operator=(const CCameraMode&) = delete;

  virtual void SetView(int newView) { view = newView; }
  // The mech's modes answer themselves.
  virtual CMechTetherCamera* AsMechCamera() { return nullptr; }

  int32_t id;
  qQuat deltaRotation{1, 0, 0, 0};
  qVec3 desiredPosition{0, 0, 0};
  float distanceVaryFactor = 0;
  float distance = 15.0f;
  float distanceFactor = 0.1f;
  float distanceVary = 0.1f;
  float distanceCatchUp = 1.0f;
  float positionRotationRate = 2.0f;
  float lookRotationRate = 3.0f;
  int32_t view = 2;
};

class CCameraModeList {
 public:
  CCameraModeList() = default;
  ~CCameraModeList() { Clear(); }
  CCameraModeList(const CCameraModeList&) = delete;
  CCameraModeList& operator=(const CCameraModeList&) = delete;

  // Takes the mode.
  void Add(CCameraMode* mode) {
    if (mode) modes_.push_back(mode);
  }
  CCameraMode* Find(int32_t modeId) const {
    for (CCameraMode* m : modes_)
      if (m->id == modeId) return m;
    return nullptr;
  }
  void Clear() {
    for (CCameraMode* m : modes_) delete m;
    modes_.clear();
  }
  int GetCount() const { return int(modes_.size()); }
  CCameraMode* Get(int i) const { return i >= 0 && i < GetCount() ? modes_[size_t(i)] : nullptr; }

  int32_t defaultId = 0;

 private:
  std::vector<CCameraMode*> modes_;
};
