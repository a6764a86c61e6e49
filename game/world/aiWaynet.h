// Waypoint nets ("waynets"): the ordered nav points the player steps through. A waynet is an
// order net of nav markers, so the net registry, nearest-node search and preparation serve it
// unchanged. The mission has at most one of its own; the mobile field base has a second, of
// the points where it can be ordered to deploy, while the player chooses one it is the active
// waynet. Arrival at the selected marker (and at markers objectives watch) is tested each
// frame against the player's vehicle.
//
// - aiWaynet.*: CNavMarker (an order with a place; "nav" + label sound, played once when reached),
//   CWaynet (Next/Previous wrap and do nothing on an empty net, SelectNearest, Update tests arrival
//   within 25 units of the watched markers up to the selected one, then of the selected one, with
//   autonext; false on an empty net), CMobileBaseWaynet (the field-base point command: choose,
//   request, cancel; the chosen point is appended to the mission's waynet as a copy that net owns
//   and is removed by Reset while it is last), LoadWaynet, WaynetCommand (the nav-point and
//   field-base commands for the mech's command handler), NavArrowPlacement (edge and clamp of the
//   off-screen arrow). The HUD resources are a holder count, the marker model "waypoint" and the
//   nav icons and arrows (LoadHudIcons). Objectives take nav (ObjectiveFindNav): reach_area watches
//   the nav point, and GetText(true) appends message 512 with its label.
//
// - The waynets hold the HUD's nav symbols and edge arrows (CWaynet::LoadHudIcons, HudIcon,
//   UpdateNavArrow, DrawNavArrow); the radar draws the selected marker with its distance (messages
//   552/553) and lights its lamp red while the lock-on warning plays, yellow while the mech is
//   marked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "entity/missionCalls.h"
#include "world/aiOrderNets.h"

class CWorldEntity;
class CVehicle;
struct QSndSound;

class CNavMarker : public CAiOrder {
 public:
  // The link indexes play no part in a marker's behaviour. A field-base marker is fixed, never
  // visible or automatic, and silent; another one with a label sounds "nav" + label.
  CNavMarker(const char* name, const char* label, const qVec3& position, const int32_t* links, int32_t linkCount,
             bool mobileBase, bool visible, bool fixed, bool autonext, bool hidden);
  bool IsPlace() override { return true; }
  qVec3* OwnPosition() override { return &position; }
  const qVec3* Position() override { return &position; }
  const char* GetName() override { return label.empty() ? nullptr : label.c_str(); }
  int32_t SetPosition(const qVec3* v) override;
  CNavMarker* AsNavMarker() override { return this; }
  // Plays the sound the first time it is reached; the flag.
  bool MarkReached(bool flag);

  const qVec3* GetPosition() const { return &position; }
  const char* GetLabel() const { return label.empty() ? nullptr : label.c_str(); }

  bool mobileBase, fixed, autonext, visible, hidden;
  QSndSound* sound = nullptr;
  qVec3 position;
  std::string name;
  std::string label;
  bool reached = false;
};

class CMobileBaseWaynet;
class CQTwoDImage;

class CWaynet : public COrderNet {
 public:
  CWaynet(int32_t id, const char* name);
  ~CWaynet() override;
  // The net passes, then the marker model found and the first marker selected.
  void PrepareNodes() override;
  void FinalizeNodes() override {}
  CWaynet* AsWaynet() override { return this; }
  const char* GetName() override { return name_.c_str(); }

  // On an empty waynet the selection does nothing.
  virtual void Next();
  virtual void Previous();
  virtual void SelectNearest(const qVec3* position);
  // The arrival test of one frame; the selected marker's reached flag (false when empty).
  virtual bool Update(float dt, CWorldEntity* vehicle);
  virtual CMobileBaseWaynet* AsMobileBaseWaynet() { return nullptr; }

  bool SelectIndex(int32_t i);
  bool SelectMarker(CNavMarker* marker);
  bool Reselect() { return SelectIndex(currentIndex); }
  CNavMarker* MarkerAt(int32_t i);
  CNavMarker* SelectedMarker() { return MarkerAt(currentIndex); }
  // The marker nearest the point; null on an empty waynet.
  CNavMarker* NearestMarker(const qVec3& p);
  qVec3 MarkerPosition(int32_t i);
  void PlaceMarkerModel();
  // The first marker whose label equals the text ignoring case.
  CNavMarker* FindNodeByName(const char* text);
  void AppendMarker(CNavMarker* marker);
  void RemoveLastMarkerIf(CNavMarker* marker);
  void SetObjectiveNav(CNavMarker* marker, bool add);
  // The mission's switch of the active waynet.
  void Activate();
  void Deactivate();

  // The shared HUD resources, held while a waynet holds them; the holder count.
  static int32_t LoadHudIcons();
  static void ReleaseHudIcons();
  static void FreeHudResources();
  // The radar's symbol of a marker (field-base or plain); null while no waynet holds them.
  static CQTwoDImage* HudIcon(bool mobileBase);
  // The edge arrow toward the selected marker when it is off screen (hidden when show is false
  // or the marker is on screen), and its draw.
  void UpdateNavArrow(bool show);
  static void DrawNavArrow();
  static CQTwoDImage& NavArrow();

  int32_t currentIndex = 0;
  std::vector<CNavMarker*> objectiveNavs;  // not owned
  bool holdsIcons = false;

 private:
  std::string name_;
};

class CMobileBaseWaynet : public CWaynet {
 public:
  using CWaynet::CWaynet;
  bool Update(float, CWorldEntity*) override { return true; }
  CMobileBaseWaynet* AsMobileBaseWaynet() override { return this; }
  // The player's field-base command: choose a point, request the base there, or cancel.
  void Command(CVehicle* vehicle);
  // The service ended or was cancelled: the mission's waynet back as it was.
  void Reset();
  bool AcceptsRepair(CVehicle* vehicle);

  int32_t commandState = 0;  // 0 idle, 1 choosing, 2 requested
  CWaynet* savedWaynet = nullptr;
  CNavMarker* savedMarker = nullptr;
  CNavMarker* chosenMarker = nullptr;
};

// A waypoint net loaded by name from its net file; null when the file builds none. The AI's net
// reader builds it (ai/aiNetEdit.cpp).
CWaynet* LoadWaynet(const char* name);

// The field base's waynet (null until the net builder makes it) and its reset.
CWaynet* FieldBaseWaynet();
void ResetMobileBaseWaynet();
// The waynet the player is stepping through (the field base's while a point is chosen).
CWaynet* ActiveWaynet();

// Where the edge arrow of a marker goes: the first edge flag set (1 left, 2 right, 4 top,
// 8 bottom) chooses the direction (0 left, 1 right, 2 up, 3 down; -1 none: no arrow), the
// position is clamped along that edge for the image's size.
struct NavArrowPlace {
  int32_t direction = -1;
  int32_t x = 0, y = 0;
};
NavArrowPlace NavArrowPlacement(int32_t flags, int32_t sx, int32_t sy, int32_t displayW, int32_t displayH,
                                int32_t imageW, int32_t imageH);
