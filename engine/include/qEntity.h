// qEntity: the engine's entities and the thin holders of scene nodes the screens use.
//
// An entity is bound to an Object3d node and keeps two marker children, a centroid and a
// target, whose world positions the game aims, senses and films with. A moving entity adds
// velocity, angular velocity and an orientation that it integrates into its node every frame,
// and finds the ground zone under itself. Every moving entity is kept in one registry that
// updates them all once a frame from a rotating start and meters out a per-frame budget of
// expensive work. The game's entities derive from CQMovingEntity and override its virtual
// operations, whose order is fixed.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "qClass.h"
#include "qMath.h"
#include "qModel.h"

class CQMovingEntity;
class CWorldEntity;
class CSceneWindow;

// ---------------------------------------------------------------------------------------
// Entities
// ---------------------------------------------------------------------------------------

class CQEntity {
 public:
  // Initial values; with a node, Attach with the default names.
  explicit CQEntity(gw_node* node = nullptr);
  // Detaches the node (the node itself stays in the scene).
  virtual ~CQEntity();
  CQEntity(const CQEntity&) = delete;
  CQEntity& operator=(const CQEntity&) = delete;

  // Binds the node: its local matrix is taken, it is renamed when a name is given, and its
  // centroid and target children (default names "centroid" and "target") are found in its
  // subtree or created as Object3d children. Null unbinds and returns null.
  virtual gw_node* Attach(gw_node* node, const char* name = nullptr, const char* centroidName = nullptr,
                          const char* targetName = nullptr);
  // Copies the vector VelocityPtr points at.
  virtual void GetVelocity(qVec3* out);
  // A shared zero vector.
  virtual const qVec3* VelocityPtr();
  // The negated third row of the node matrix, and the same flattened (y 0) and normalised.
  virtual void GetForward(qVec3* out);
  virtual void GetForwardXZ(qVec3* out);
  // Moves the node, then UpdateIfAttached.
  virtual void SetPosition(const qVec3* position);
  // Marks the node's matrix changed and refreshes the markers' world matrices.
  virtual void Update();
  // Down-casts: null here; a subclass answers itself for the kinds it is.
  virtual CQMovingEntity* AsMovingEntity();
  virtual const CQMovingEntity* AsMovingEntity() const;
  virtual const CWorldEntity* AsWorldEntity() const;
  virtual CWorldEntity* AsWorldEntity();

  // gwNodeSetDescription of the node when both exist.
  void SetName(const char* name);
  int SetZoneID(int zone);
  // Stores the ground word and sets the node's zone.
  void SetGroundInfo(const uint32_t* word, int zone);
  // The markers' cached world matrices rebuilt.
  void UpdateMarkers();
  // Update when the node has a parent; the node.
  gw_node* UpdateIfAttached();
  // The translation row of the node's (the target's) cached world matrix, rebuilt when stale;
  // the nodes are single-parent Object3d nodes (anything else gives a zero vector).
  const qVec3* GetWorldPosition();
  const qVec3* GetTargetWorldPosition();
  void SetTarget(gw_node* target);
  gw_node* GetTarget() const { return target_; }
  gw_node* GetCentroid() const { return centroid_; }
  gw_node* GetNode() const { return node_; }

  uint8_t alive = 1;    // set at construction, not read by the engine
  uint8_t enabled = 1;  // the registry integrates only enabled entities

 protected:
  gw_node* node_ = nullptr;
  qMat34* matrix_ = nullptr;  // the node's local matrix
  gw_node* target_ = nullptr;
  gw_node* centroid_ = nullptr;
  uint32_t groundWord_ = 0;  // the ground polygon's attribute word (a gw_zone_set's bytes)
};

class CQMovingEntity : public CQEntity {
 public:
  // With a node: attached and registered.
  explicit CQMovingEntity(gw_node* node = nullptr);
  // Detaches, unregisters.
  ~CQMovingEntity() override;

  const qVec3* VelocityPtr() override;
  void GetForward(qVec3* out) override;
  void GetForwardXZ(qVec3* out) override;
  // The base update, then the cached forward vectors.
  void Update() override;
  CQMovingEntity* AsMovingEntity() override;
  const CQMovingEntity* AsMovingEntity() const override;

  // Told before qEntDestroyAll deletes the entities; 1.
  virtual int NotifyShutdown();
  // One step: the orientation turned by the angular velocity (about the entity's own axes),
  // the velocity the local velocity in world axes, the node moved and turned.
  virtual void Integrate(float dt);
  // The ground under the node (a vertical query from 10 units above it, the node itself left
  // out, water skipped): the ground word, and the zone (the first one the filter shares with
  // it, else the ground's first zone). 0; 1 (reported) without ground; the position's error.
  virtual int UpdateZone(gw_node* world, const gw_zone_set* filter);

  qVec3 forward{};      // the negated Z row of the node matrix
  qVec3 forwardFlat{};  // the same with y 0, normalised
  qVec3 velocity{};
  qVec3 localVelocity{};
  qQuat orientation{1, 0, 0, 0};
  qVec3 angularVelocity{};  // radians per second about the entity's axes
  uint32_t GroundWord() const { return groundWord_; }
};

// ---------------------------------------------------------------------------------------
// The registry of moving entities
// ---------------------------------------------------------------------------------------

// Appends; removes (order kept). Both restart the walk at the first entity.
void qEntRegister(CQMovingEntity* entity);
void qEntUnregister(CQMovingEntity* entity);
int qEntCount();
CQMovingEntity* qEntAt(int index);
// The first entity whose node's description is exactly the name; null when none.
CQMovingEntity* qEntFindByName(const char* name);
// Once a frame: integrates every enabled entity, starting one further round the registry each
// frame (the budget counter refilled). Nothing while already updating.
void qEntUpdateAll(float dt);
// Expensive per-entity work: whether budget is left (always outside an update), and taking
// one unit of it (the next frame's walk then starts with the entity being updated).
int qEntBudgetAvailable();
void qEntBudgetUse();
// NotifyShutdown to every entity, then deletes them all (each unregisters itself).
void qEntDestroyAll();
// Sorts the registry in place by the caller's strict ordering; entities the ordering holds equal
// keep their registration order, so the same loads sort the same way in every run. The walk
// restarts at the first entity. Nothing for fewer than two entities or a null ordering.
using qEntLessFn = bool (*)(CQMovingEntity* a, CQMovingEntity* b);
void qEntSort(qEntLessFn less);

// ---------------------------------------------------------------------------------------
// Scene node holders
// ---------------------------------------------------------------------------------------

class CSceneNode {
 public:
  explicit CSceneNode(gw_node* node);
  // A new World node with that description (it outlives the holder).
  explicit CSceneNode(const char* name);
  virtual int AddChild(gw_node* child);
  virtual ~CSceneNode();
  CSceneNode(const CSceneNode&) = delete;
  CSceneNode& operator=(const CSceneNode&) = delete;
  gw_node* node = nullptr;
};

class CSceneCamera {
 public:
  // Wraps a camera; a missing holder is made around its window or world node.
  CSceneCamera(gw_node* camera, CSceneWindow* window, CSceneNode* world);
  // A new camera with that description, on the holders' window and world.
  CSceneCamera(const char* name, CSceneWindow* window, CSceneNode* world);
  virtual int AddChild(gw_node* child);
  // Draws the camera's world: Direct3D when the hardware switch was on at construction.
  virtual int Render();
  virtual ~CSceneCamera();
  CSceneCamera(const CSceneCamera&) = delete;
  CSceneCamera& operator=(const CSceneCamera&) = delete;

  // The view update and the model module's view, on a pushed matrix level.
  void SetupView();
  // The shared darkening element in (nonzero) or out of (0) the global overlay.
  void SetOverlay(int on);

  gw_node* camera = nullptr;
  CSceneWindow* window = nullptr;
  CSceneNode* world = nullptr;
  int overlay = 0;
  int hardware = 0;

 private:
  bool ownsWindow_ = false, ownsWorld_ = false;
};

class CSceneWindow {
 public:
  // Both rectangles the window's origin to origin + resolution, scales 1.
  explicit CSceneWindow(gw_node* window);
  // A new window with that description, resolution and origin 0.
  explicit CSceneWindow(const char* name);
  virtual int AddChild(gw_node* child);
  virtual ~CSceneWindow();
  CSceneWindow(const CSceneWindow&) = delete;
  CSceneWindow& operator=(const CSceneWindow&) = delete;
  // The window's clear polygon i (0..3), else null.
  gw_clear_polygon* GetClearPolygon(int i);

  gw_node* node = nullptr;
  int32_t source[4] = {};  // x0, y0, x1, y1
  int32_t target[4] = {};
  uint8_t scaled = 0;  // the rectangles differ
  float scale[2] = {1, 1};
  float inverseScale[2] = {1, 1};
};
