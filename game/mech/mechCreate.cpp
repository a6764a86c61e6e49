// Building a mech from its chassis: the chassis record and configuration, a copy of the model
// tree, the body parts bound to it, the motions, the ground contact and the collision probes;
// and taking it apart again.
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/msgBox.h"
#include "entity/lightOcclusion.h"
#include "mech/mech.h"
#include "mech/mechConfig.h"
#include "mech/mechData.h"
#include "mech/mechLib.h"
#include "mech/mechMath.h"
#include "mech/mechParts.h"
#include "mech/mechReader.h"
#include "mech/mechSkin.h"
#include "mech/mechSkis.h"
#include "mech/weaponDef.h"
#include "mech/weaponSet.h"
#include "qClass.h"
#include "qError.h"
#include "qWeapon.h"

using namespace mechmath;

namespace {
int gMechsBuilt = 0;
constexpr int kChassisHavrik = 7;
}  // namespace

CMech* CMech::Create(int chassis, CController* controller, int configIndex, const char* name) {
  if (!controller) return nullptr;
  // Without the chassis models there is no body to build: no mech rather than one that never
  // moves.
  if (!CMechLib::ModelLibraryOpen()) return nullptr;
  CMechData* data = CMechData::Acquire(chassis, true);
  if (!data) return nullptr;
  CMechConfig* config = data->GetConfig(configIndex);
  if (!config) {
    config = data->GetConfig(0);
    configIndex = 0;
  }
  if (!config) {
    if (data->Release()) delete data;
    return nullptr;
  }
  CMech* mech = new CMech(data, controller, config, name);
  mech->configIndex = configIndex;
  if (!mech->bodyReady) {
    // Without its model the mech cannot update: the caller keeps its controller.
    mech->controller = nullptr;
    delete mech;
    return nullptr;
  }
  return mech;
}

CMech::CMech(CMechData* data, CController* c, CMechConfig* cfg, const char* name) : CVehicle() {
  chassisData = data;
  ownsChassisData = 1;
  chassis = data ? data->chassisId : -1;
  definition = CMechLib::ChassisDefinition(chassis);
  config = cfg;
  controller = c;
  if (c) c->SetOwner(this);
  weaponSet = new CWeaponSet(this);
  heatSinks.techBase = CMechLib::ChassisTechBase(chassis);
  heatSinks.count = 10;
  heatSinks.doubleSinks = 0;
  collision.Init();
  if (!LoadModel(name)) GameMessageBox(0, 480, 3877, name ? name : "");
  lightFade = new LightFadeRecord(this);
  for (CMechPart* p : parts) lightFade->parts.push_back({p->node, {}});
  lightFade->Reset();
  impactMagnitude = 0;
  impactDirection = {};
}

bool CMech::LoadModel(const char* name) {
  CMechSkin* skin = nullptr;
  gw_node* tree = chassisData ? chassisData->CopyModelTree(&skin) : nullptr;
  if (!tree || !config) {
    Q_REPORT(QERR_FAILURE, "Failed to copy Mech Database Tree");
    delete skin;
    if (tree) gwNodeDeleteTree(tree);
    return false;
  }
  currentSkin = skin;
  modelTrees[0] = tree->child_count > 0 ? tree->children[0] : nullptr;
  modelTrees[1] = chassisData->CopyVariantTree(1);
  ++gMechsBuilt;
  char own[64];
  if (!name) {
    std::snprintf(own, sizeof own, "%s%02d", chassisData->chassisName, gMechsBuilt);
    name = own;
  }
  Attach(tree, name);
  qEntRegister(this);
  const bool built = CreateParts();
  StopVoices();
  // The copied trees may carry per-frame actions of the library's nodes: the mech moves them.
  ClearActionCallbacks(tree);
  for (gw_node* t : modelTrees)
    if (t) ClearActionCallbacks(t);
  return built;
}

void CMech::ClearActionCallbacks(gw_node* tree) {
  std::vector<gw_node*> stack{tree};
  while (!stack.empty()) {
    gw_node* n = stack.back();
    stack.pop_back();
    if (!n) continue;
    gwNodeSetActionCallback(n, nullptr);
    for (int i = 0; i < n->child_count; ++i) stack.push_back(n->children[i]);
  }
}

bool CMech::CreateParts() {
  CMechDefinition* def = definition;
  if (!def || !node_) return false;
  chicken = def->chicken;
  CMechPartDescriptor* d = def->parts;
  hip = new CMechHip(this, &d[PART_HIP]);
  torso = new CMechTorso(this, &d[PART_TORSO]);
  head = new CMechHead(this, &d[PART_HEAD]);
  for (int s = 0; s < 2; ++s) {
    arms[s] = new CMechArm(this, &d[PART_LARM + s], &d[PART_LHAND + s]);
    legs[s] = new CMechLeg(this, &d[PART_LTHIGH + s], &d[PART_LCALF + s], &d[PART_LFOOT + s]);
  }
  CMechPart* order[] = {torso, hip, arms[0], arms[1], legs[0], legs[1], head};
  for (CMechPart* p : order) p->Init();
  for (CMechPart* p : order) p->SetupFromConfig(config);
  antiMissile = new CAntiMissile(150.0f, 0.6f, 100);
  // The weapon slots find their parts and offsets in this mech's model: weapons made from the
  // configuration mount on them.
  def->BindFirepoints(node_);
  gwListFlushUpdates();
  gwNodeSetAltitudeSurface(node_, 0);
  gwNodeUpdateChildBounds(node_);
  float b[6] = {};
  height = gwNodeGetBounds(node_, b) == 0 && b[4] > b[1] ? b[4] - b[1] : 12.0f;
  if (centroid_) gwObject3DSetTranslate(centroid_, 0, 0.5f * height, 0);
  if (target_) gwObject3DSetTranslate(target_, 0, 0.65f * height, 0);
  UpdateMarkers();
  InitMotions();
  // The skis sit under the feet, half the feet's spacing out.
  float half = 1.0f;
  if (legs[0]->foot && legs[1]->foot && legs[0]->foot->node && legs[1]->foot->node) {
    const qMat34 self = nodeWorldMatrix(node_);
    const qVec3 l = unrotate(self, sub(nodeWorldMatrix(legs[0]->foot->node).T, self.T));
    const qVec3 r = unrotate(self, sub(nodeWorldMatrix(legs[1]->foot->node).T, self.T));
    half = 0.5f * std::fabs(l.x - r.x);
  }
  skis = new CMechSkis(this, half, chassis == kChassisHavrik ? 4.0f : 12.0f);
  SetupCollisionProbes();
  if (matrix_) collision.ResetPoints(*matrix_);
  // The configuration fits the weapons, equipment and armour; one that does not fit (another
  // chassis's, or invalid) still gives the speed and handling.
  if (!ApplyConfig(config)) ApplyConfigValues();
  exhaustNode = gwNodeFindByName(node_, "butt");
  InstallDamageHook();
  bodyReady = 1;
  return true;
}

void CMech::ApplyConfigValues() {
  if (!config) return;
  SetTopSpeed(config->engine.GetSpeed(Tonnage(), 1));
  turnRate = config->motionVector[1];
  acceleration = config->motionValues[1];
  jumpJets = 0;
  for (int i = 0; i < config->CountJumpJets(); ++i) AddJumpJet(true);
}

void CMech::ApplyConfig(int index) {
  CMechConfig* c = chassisData ? chassisData->GetConfig(index) : nullptr;
  configIndex = index;
  if (c) ApplyConfig(c);
}

void CMech::SetController(CController* c) {
  controller = c;
  if (c) c->SetOwner(this);
}

// What only a mech built from its chassis frees: its skin, node tree, both model trees and its
// hold on the chassis record.
void CMech::FreeBuilt() {
  delete currentSkin;
  currentSkin = nullptr;
  gw_node* n = node_;
  RemoveDamageHook();
  if (n) {
    gw_node* attached = modelTrees[modelVariant];
    gw_node* spare = modelTrees[1 - modelVariant];
    Attach(nullptr);
    while (n->parent_count > 0) gwNodeRemoveChild(n->parents[0], n);
    gwNodeSetDescription(n, "deletedmech");
    gwNodeDeleteTree(n);
    if (spare && spare != attached) gwNodeDeleteTree(spare);
  }
  modelTrees[0] = modelTrees[1] = nullptr;
  if (chassisData && ownsChassisData && chassisData->Release()) delete chassisData;
  chassisData = nullptr;
}

CMech* CMech::ChangeChassis(int chassisId) {
  // Built again in place: only a mech of this very class can be (a derived one keeps its own
  // state the mech cannot rebuild).
  if (typeid(*this) != typeid(CMech) || !chassisData) {
    Q_REPORT(QERR_WARNING, "Mech %s cannot change its chassis", GetName());
    return this;
  }
  const bool same = chassisId < 0 || chassisId == chassis;
  const int id = same ? chassis : chassisId;
  CMechData* data = CMechData::Acquire(id, true);
  if (!data) return this;
  CMechConfig* cfg = same ? config : data->GetConfig(0);
  if (!cfg) {
    if (data->Release()) delete data;
    return this;
  }
  const int cfgIndex = same ? configIndex : 0;
  CController* c = controller;
  controller = nullptr;
  const std::string name = GetName() ? GetName() : "";
  const std::string skinName = currentSkin ? currentSkin->GetName() : "";
  // The rebuilt mech stays where it was, in the same scene.
  gw_node* parent = node_ && node_->parent_count > 0 ? node_->parents[0] : nullptr;
  const qVec3 position = GetWorldPosition() ? *GetWorldPosition() : qVec3{};
  const qQuat facing = orientation;

  this->~CMech();
  CMech* m = new (this) CMech(data, c, cfg, name.empty() ? nullptr : name.c_str());
  m->configIndex = cfgIndex;
  if (CMechSkinList* list = m->GetSkinList(); list && !skinName.empty()) {
    for (int i = 0; i < list->GetCount(); ++i)
      if (list->GetSkin(i) && skinName == list->GetSkin(i)->GetName()) {
        m->skinIndex = i;
        m->SetSkin(list->GetSkin(i));
        break;
      }
  }
  m->holdAim = 0;
  if (m->GetNode() && parent) {
    gwNodeAddChild(parent, m->GetNode());
    m->orientation = facing;
    if (m->matrix_) qQuatToMatrix(&m->orientation, m->matrix_);
    m->ResetAt(&position);
  }
  return m;
}
