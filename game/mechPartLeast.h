// Least stand-in for a mech body part as the node queries see it: the part knows its mech.
// The body part code replaces it.
#pragma once

class CMech;

class CMechPart {
 public:
  explicit CMechPart(CMech* owner = nullptr) : mech(owner) {}
  virtual ~CMechPart() = default;
  CMech* GetMech() const { return mech; }

  CMech* mech;
};
