// The field-base service: registration of the field bases, the single-player state machine
// and the multiplayer deployment rule.
#include "ai/unitGroup.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <initializer_list>

#include "ai/aiPilot.h"
#include "ai/aiRoute.h"
#include "common/eventLog.h"
#include "common/hudCalls.h"
#include "common/soundCue.h"
#include "common/worldLinks.h"
#include "common/worldState.h"
#include "entity/entities.h"
#include "mech/mech.h"
#include "pilot/pilotRecordView.h"
#include "qClass.h"
#include "qEffect.h"
#include "qVideo.h"
#include "world/aiNet.h"
#include "world/aiOrderNets.h"
#include "world/aiOrders.h"
#include "world/aiWaynet.h"
#include "world/missionServices.h"
#include "world/sensors.h"
#include "world/valves.h"

// Takes a damaged mech through a repair visit at up to three field bases, as a queue of states
// whose front one is current. An accepted request appends contact, waiting, deploy, service,
// retract and reset behind idle, and reset queues idle again when it finishes. The states share
// one group: its requester, chosen marker, valves and voice timer. A cancel goes to the front
// state, which unwinds the queue to retract or reset. Multiplayer leaves the queue alone and runs
// one deploy animation instead. MissionInit must come before the bases register, because it
// empties their slots.
const char* const kFieldBaseCueNames[MCB_CUE_COUNT] = {
    "mcb_friendly_fire", "mcb_under_attack", "mcb_lost_vehicle", "mcb_occupied", "mcb_pos_wait", "mcb_pos_cancel",
    "mcb_contact",       "mcb_waiting",      "mcb_deploy",       "mcb_abort",    "mcb_complete"};

// Raised when idle accepts a request and lowered by reset; TakeRequester works only while it is
// set.
uint8_t gFieldBaseServiceRequested = 0;
// Set from the start of waiting until retract finishes or reset starts.
uint8_t gFieldBaseServiceReady = 0;
// Mission time from which PlayVoice may speak: 0 lets the next announcement through, FLT_MAX holds
// all of them back.
float gFieldBaseNextVoiceTime = 0.0f;

namespace {

float squaredDistance(const qVec3& a, const qVec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Accepts null, so callers can pass a valve that was not found or a slot that has none.
void setValve(CValve* v, int32_t value) {
  if (v) v->SetValue(value);
}

CMech* mechOf(CVehicle* v) { return v ? v->AsMech() : nullptr; }

// The service's step as the event log shows it, with the mech it serves.
void logService(const char* state, CVehicle* requester) {
  EventLog("ai", {{"pilot", requester ? ShownName(requester) : ""}, {"change", "field base"}, {"state", state}});
}

}  // namespace

CUnitGroup& FieldBaseGroup() {
  static CUnitGroup group;
  return group;
}

bool FieldBaseRegister(CMobileFieldBase* base) { return FieldBaseGroup().Register(base); }

// Empties the slot but leaves count and the arrival valve as they are, so the slot is not handed
// out again this mission. The states test each slot for null, and contact treats an empty one as
// arrived.
void FieldBaseForget(CMobileFieldBase* base) {
  for (CMobileFieldBase*& b : FieldBaseGroup().bases)
    if (b == base) b = nullptr;
}

int FieldBaseCountAlive() { return FieldBaseGroup().CountAlive(); }
bool FieldBaseAccepting() { return FieldBaseGroup().accepting; }
void FieldBasePlayCue(int cue) { FieldBaseGroup().PlayCue(cue); }
CVehicle* FieldBaseRequest(CVehicle* vehicle) { return FieldBaseGroup().Request(vehicle); }
void FieldBaseCancel() { FieldBaseGroup().Cancel(); }
bool FieldBaseTakeRequester(CMech* mech) { return FieldBaseGroup().TakeRequester(mech); }
QEffAnimation* FieldBaseEffects() { return FieldBaseGroup().effectsDefinition; }

CUnitGroup::CUnitGroup() { queue.push_back(&idle); }

// ---- mission life ----------------------------------------------------------------------------------

void CUnitGroup::Clear() {
  count = 0;
  requester = nullptr;
  deployValve = pointValve = nullptr;
  for (int i = 0; i < 3; ++i) {
    bases[i] = nullptr;
    arrivalValves[i] = nullptr;
  }
  deployAnimation = nullptr;
}

void CUnitGroup::MissionInit() {
  // Clear goes first: it nulls the base slots, so DeleteDoors below frees the door actions without
  // following pointers to bases of the last mission.
  Clear();
  // Door actions of a run the last mission left unfinished belong to field bases now gone.
  deploy.DeleteDoors();
  retract.DeleteDoors();
  busy = false;
  targetMarker = nullptr;
  announcements.clear();
  // The cue number indexes both the name table and sounds, so the table must keep the order of the
  // MCB_ values.
  for (int i = 0; i < MCB_CUE_COUNT; ++i) sounds[i] = SoundFindLocked(kFieldBaseCueNames[i]);
  effectsDefinition = qEffAnimFind("mfbeffects");
  queue.clear();
  queue.push_back(&idle);
  startPending = true;
  deployValve = ValveFindOrCreate("mcbdeploy");
  setValve(deployValve, 0);
  gFieldBaseServiceRequested = 0;
  // Announcements of the last mission must not hold back this one's.
  gFieldBaseNextVoiceTime = 0.0f;
}

// Returns true only for a base that may serve. A refused base is marked dead and its node switched
// off, yet it still takes a free slot, without an arrival valve. With an allowance of 1 and three
// bases, slot 0 is live, slots 1 and 2 hold dead bases, and CountAlive gives 1.
bool CUnitGroup::Register(CMobileFieldBase* base) {
  if (!base) return false;
  int allowed = 3;
  if (GetPilotRecordKind() == 1)
    if (CCampaignRecord* campaign = GetCampaignRecord()) allowed = campaign->fieldBaseAllowance;
  if (count < 3 && count < allowed) {
    bases[count] = base;
    // The valve carries the base's own name; a non-zero value tells the contact state that this
    // base has arrived.
    arrivalValves[count] = ValveFindOrCreate(base->GetName());
    setValve(arrivalValves[count], 0);
    ++count;
    return true;
  }
  base->alive = 0;
  if (gw_node* node = base->GetNode()) gwNodeSetActive(node, 0);
  if (count < 3) bases[count++] = base;
  return false;
}

int CUnitGroup::CountAlive() const {
  int n = 0;
  for (const CMobileFieldBase* b : bases) n += b && b->alive;
  return n;
}

// ---- requests ----------------------------------------------------------------------------------------

void CUnitGroup::Update(float dt) {
  if (GetPilotRecordKind() == 3) {
    if (CMultiplayerRecord* mp = GetMultiplayerRecord(); mp && mp->mobile) MultiplayerUpdate();
    return;
  }
  FieldBaseRunQueue(&queue, &startPending, dt);
}

// The front state decides who is served: waiting accepts the new vehicle, while deploy and service
// return the mech they already have.
CVehicle* CUnitGroup::Request(CVehicle* vehicle) {
  requester = queue.empty() ? vehicle : queue.front()->Request(vehicle);
  return requester;
}

void CUnitGroup::Cancel() {
  if (!queue.empty()) queue.front()->Cancel();
}

// Swaps the mech to be served without touching route, marker or valves. Refused once deploy or
// service has set busy, since the doors, camera and repair are then tied to the current requester.
bool CUnitGroup::TakeRequester(CMech* mech) {
  if (busy || !gFieldBaseServiceRequested) return false;
  requester = mech;
  return true;
}

bool CUnitGroup::IsRequesterShutDown() const { return requester && requester->IsShutDown() != 0; }

// Lays two triangles around the centre, one corner per base, at radius 15.4 and 45.4; 0.866 and
// 0.5 are the sine and cosine of 60 degrees. For a centre at x 100, z 200 the first near point is
// (100, 215.4) and the second about (113.3, 192.3). Without a centre the requester's position
// serves, and with neither nothing changes.
void CUnitGroup::ComputeFormation(const qVec3* centre) {
  qVec3 c{};
  if (centre)
    c = *centre;
  else if (requester)
    c = *requester->GetWorldPosition();
  else
    return;
  const float r1 = 15.4f, r2 = r1 + 30.0f;
  nearPoints[0] = {c.x, c.y, c.z + r1};
  nearPoints[1] = {c.x + 0.866f * r1, c.y, c.z - 0.5f * r1};
  nearPoints[2] = {c.x - 0.866f * r1, c.y, c.z - 0.5f * r1};
  farPoints[0] = {c.x, c.y, c.z + r2};
  farPoints[1] = {c.x + 0.866f * r2, c.y, c.z - 0.5f * r2};
  farPoints[2] = {c.x - 0.866f * r2, c.y, c.z - 0.5f * r2};
  for (int i = 0; i < 3; ++i) {
    if (!bases[i]) continue;
    bases[i]->centre = c;
    // The bases get pointers into the group's arrays, not copies, so a later call moves the points
    // they already hold.
    bases[i]->nearPoint = &nearPoints[i];
    bases[i]->farPoint = &farPoints[i];
  }
}

// The name is added to announcements even when its sound is missing.
void CUnitGroup::PlayCue(int cue) {
  if (cue < 0 || cue >= MCB_CUE_COUNT) return;
  announcements.push_back(kFieldBaseCueNames[cue]);
  if (sounds[cue]) SoundCuePlay(sounds[cue], 1.0f);
}

// Speaks only once the voice timer has run out; a negative sound means the state has nothing to
// say. States that must be heard set the timer to 0 first.
void CUnitGroup::PlayVoice(const CFieldBaseState* state) {
  if (state && state->sound >= 0 && gFieldBaseNextVoiceTime <= MissionElapsedTime()) PlayCue(state->sound);
}

// Jumps ahead in the queue. Only the state being left gets Finish, and only the target gets Start;
// those between are dropped with neither call, so a cancel in contact discards waiting, deploy,
// service and retract. Finish runs before Start so the old state's doors, flags and effects are
// cleared before the target sets up its own. Nothing happens if the target is already at the
// front.
void CUnitGroup::UnwindTo(CFieldBaseAction* state) {
  if (queue.empty() || queue.front() == state) return;
  CFieldBaseAction* first = queue.front();
  while (!queue.empty() && queue.front() != state) queue.pop_front();
  first->Finish();
  if (!queue.empty() && queue.front() == state) state->Start();
}

// ---- states -----------------------------------------------------------------------------------------

void CIdleState::Start() {
  done = false;
  accepted = false;
  group_->accepting = true;
}

void CIdleState::Finish() {
  group_->accepting = false;
  accepted = false;
}

// Returns the vehicle whether or not the request was taken; accepted and
// gFieldBaseServiceRequested tell the difference. Without a selected marker that has a label, only
// the requester changes and the queue stays at idle.
CVehicle* CIdleState::Request(CVehicle* vehicle) {
  CUnitGroup& g = *group_;
  g.requester = vehicle;
  CWaynet* waynet = FieldBaseWaynet();
  CNavMarker* marker = waynet ? waynet->SelectedMarker() : nullptr;
  if (!marker) return vehicle;
  const char* label = marker->GetLabel();
  if (!label) return vehicle;
  g.targetMarker = marker;
  gFieldBaseServiceRequested = 1;
  setValve(g.deployValve, 1);
  // The previous point's valve is lowered before the new one is looked up. If both are the same
  // valve, it still ends at 1.
  setValve(g.pointValve, 0);
  g.pointValve = ValveFind(label);
  setValve(g.pointValve, 1);
  // Contact reads a non-zero arrival valve as arrived, so values left from an earlier run must go
  // before the bases set off.
  for (CValve* v : g.arrivalValves) setValve(v, 0);
  // Field base i drives to the i-th link of the net's order named like the point.
  for (int i = 0; i < 3; ++i) {
    CMobileFieldBase* base = g.bases[i];
    CController* c = base ? base->GetController() : nullptr;
    CAiPilot* pilot = c ? c->GetAiPilot() : nullptr;
    CAiPilotLayer* layer = pilot ? pilot->TopLayer() : nullptr;
    COrderNet* net = layer && layer->binding ? layer->binding->GetNet() : nullptr;
    if (!net) continue;
    CQPathNode* node = net->FindChildByName(label);
    node = node ? node->Resolve() : nullptr;
    CAiOrder* order = node ? static_cast<CAiNode*>(node)->AsOrder() : nullptr;
    if (!order || i >= order->LinkCount()) continue;
    CQPathNode* link = order->Link(i);
    link = link ? link->Resolve() : nullptr;
    CAiOrder* goal = link ? static_cast<CAiNode*>(link)->AsOrder() : nullptr;
    if (!goal) continue;
    // The old route is dropped before the new one starts. A base whose pilot, net, order or link
    // is lacking was skipped above and keeps the route it had.
    pilot->routeHolder.reset();
    RouteStartForPilot(pilot, net, goal);
  }
  // The formation is centred on the marker, since the requester may still be far from it.
  g.ComputeFormation(marker->GetPosition());
  for (CFieldBaseAction* s :
       std::initializer_list<CFieldBaseAction*>{&g.contact, &g.waiting, &g.deploy, &g.service, &g.retract, &g.reset})
    g.queue.push_back(s);
  accepted = true;
  return vehicle;
}

void CIdleState::Cancel() {
  // Pressed again after a request that was not accepted: the point is dropped, and the idle
  // state stays current so that the next request is heard.
  ResetMobileBaseWaynet();
}

void CContactState::Start() {
  logService("contact", group_->requester);
  sound = MCB_CONTACT;
  // The announcement waits for the frame counter to pass this value: started on frame 100, it is
  // due on frame 106.
  announcementFrame = int32_t(qVidFrameNumber) + 5;
}

bool CContactState::Step(float) {
  if (int32_t(qVidFrameNumber) > announcementFrame) {
    group_->PlayVoice(this);
    // Keeps the waiting announcement at least five seconds behind this one. The INT_MAX below
    // stops contact from speaking twice.
    gFieldBaseNextVoiceTime = MissionElapsedTime() + 5.0f;
    announcementFrame = INT_MAX;
  }
  return IsFinished();
}

void CContactState::Finish() {
  for (CValve* v : group_->arrivalValves) setValve(v, 0);
  done = false;
}

void CContactState::Cancel() {
  gFieldBaseNextVoiceTime = 0.0f;
  sound = MCB_POS_CANCEL;
  group_->PlayVoice(this);
  ResetMobileBaseWaynet();
  group_->UnwindTo(&group_->reset);
}

// An empty slot, a dead base or one without a valve counts as arrived, so a base lost on the way
// cannot hold up the rest. With one live base, only its valve matters.
bool CContactState::IsFinished() {
  if (done) return true;
  for (int i = 0; i < 3; ++i) {
    const CMobileFieldBase* b = group_->bases[i];
    const CValve* v = group_->arrivalValves[i];
    const bool ready = !b || !b->alive || !v || const_cast<CValve*>(v)->GetValue() != 0;
    if (!ready) return false;
  }
  return true;
}

void CWaitState::Start() {
  logService("waiting", group_->requester);
  done = false;
  sound = MCB_WAITING;
  gFieldBaseServiceReady = 1;
}

bool CWaitState::Step(float) {
  CUnitGroup& g = *group_;
  if (gFieldBaseNextVoiceTime <= MissionElapsedTime()) {
    g.PlayCue(sound);
    // Makes the waiting cue play once; Finish and Cancel set the timer back to 0 so that later
    // states can speak.
    gFieldBaseNextVoiceTime = FLT_MAX;
  }
  if (!g.requester || !g.targetMarker) return false;
  // The mech must be shut down within 12 units of the marker, height included: 10 across and 7 up
  // gives 149, which is too far.
  return squaredDistance(*g.requester->GetWorldPosition(), *g.targetMarker->GetPosition()) < 144.0f &&
         g.IsRequesterShutDown();
}

void CWaitState::Finish() { gFieldBaseNextVoiceTime = 0.0f; }

CVehicle* CWaitState::Request(CVehicle* vehicle) { return vehicle; }

void CWaitState::Cancel() {
  gFieldBaseNextVoiceTime = 0.0f;
  sound = MCB_POS_CANCEL;
  group_->PlayVoice(this);
  ResetMobileBaseWaynet();
  group_->UnwindTo(&group_->reset);
}

// The doors array owns the actions, while the bases' action lists only borrow them. Each pointer
// is therefore taken out of those lists before the delete, or a base could step a freed action.
void CDeployState::DeleteDoors() {
  CUnitGroup& g = FieldBaseGroup();
  for (CDoorAction*& d : doors) {
    if (!d) continue;
    // A field base still holding the action (it died before it could finish it) lets go.
    for (CMobileFieldBase* b : g.bases) {
      if (!b) continue;
      auto it = std::find(b->actions.begin(), b->actions.end(), static_cast<CFieldBaseAction*>(d));
      if (it != b->actions.end()) b->actions.erase(it);
    }
    delete d;
    d = nullptr;
  }
}

bool CDeployState::DoorsFinished() {
  for (CDoorAction* d : doors)
    if (d && !d->IsFinished()) return false;
  return true;
}

namespace {

// A door action for every stored field base, queued on those that are alive.
void makeDoors(CUnitGroup& g, CDoorAction* doors[3], bool open) {
  for (int i = 0; i < 3; ++i) {
    delete doors[i];
    doors[i] = nullptr;
    if (!g.bases[i]) continue;
    doors[i] = new CDoorAction(g.bases[i], open);
    if (g.bases[i]->alive) g.bases[i]->PushAction(doors[i]);
  }
}

}  // namespace

void CDeployState::Start() {
  CUnitGroup& g = *group_;
  logService("deploy", g.requester);
  done = false;
  g.busy = true;
  sound = MCB_DEPLOY;
  DeleteDoors();
  makeDoors(g, doors, true);
  // Only the mech the camera follows changes the view, and the mode in use is kept for retract to
  // restore.
  if (g.requester && g.requester == GetFollowedEntity()) {
    g.savedCameraMode = GameCameraModeId();
    GameCameraSelectMode(4);
  }
  if (CMech* m = mechOf(g.requester); m && g.targetMarker) m->ResetAt(g.targetMarker->GetPosition());
}

bool CDeployState::Step(float) {
  // The doors are tested before the shutdown, so a mech that powers up on the step in which they
  // finish still goes on to service.
  if (DoorsFinished()) {
    group_->PlayVoice(this);
    return true;
  }
  if (!group_->IsRequesterShutDown()) Cancel();
  return false;
}

void CDeployState::Finish() {
  group_->busy = false;
  DeleteDoors();
}

CVehicle* CDeployState::Request(CVehicle* vehicle) {
  if (vehicle != group_->requester) group_->PlayCue(MCB_OCCUPIED);
  return group_->requester;
}

void CDeployState::Cancel() {
  gFieldBaseNextVoiceTime = 0.0f;
  sound = MCB_ABORT;
  group_->PlayVoice(this);
  // The doors are cancelled before the unwind, because it runs Finish, which deletes them.
  for (CDoorAction* d : doors)
    if (d) d->Cancel();
  ResetMobileBaseWaynet();
  group_->UnwindTo(&group_->retract);
}

void CServiceState::Start() {
  CUnitGroup& g = *group_;
  logService("service", g.requester);
  done = false;
  g.busy = true;
  // Spoken by Finish, so a normal end announces completion; Cancel replaces it with the abort cue.
  sound = MCB_COMPLETE;
  timer = 12.0f;
  for (CMobileFieldBase* b : g.bases)
    if (b && b->alive) b->StartEffects();
}

// The repair comes all at once when the 12 runs out. A mech that powers up earlier cancels the
// service and gets no part of it.
bool CServiceState::Step(float dt) {
  CUnitGroup& g = *group_;
  timer -= dt;
  if (timer > 0.0f) {
    if (g.IsRequesterShutDown()) return false;
    Cancel();
    return true;
  }
  if (CMech* m = mechOf(g.requester)) {
    const float before = m->GetHealthFraction();
    m->RepairAndRearm();
    EventLog("ai", {{"pilot", ShownName(m)},
                    {"change", "field base"},
                    {"state", "repaired"},
                    {"before", before},
                    {"after", m->GetHealthFraction()}});
  }
  ResetMobileBaseWaynet();
  return true;
}

void CServiceState::Finish() {
  CUnitGroup& g = *group_;
  g.busy = false;
  gFieldBaseNextVoiceTime = 0.0f;
  g.PlayVoice(this);
  // Dead bases are included, since one may have died after its effects were started.
  for (CMobileFieldBase* b : g.bases)
    if (b) b->StopEffects();
}

CVehicle* CServiceState::Request(CVehicle* vehicle) {
  if (vehicle != group_->requester) group_->PlayCue(MCB_OCCUPIED);
  return group_->requester;
}

void CServiceState::Cancel() {
  // The unwind runs this state's Finish, which announces the abort.
  sound = MCB_ABORT;
  ResetMobileBaseWaynet();
  group_->UnwindTo(&group_->retract);
}

void CRetractState::Start() {
  CUnitGroup& g = *group_;
  logService("retract", g.requester);
  done = false;
  DeleteDoors();
  makeDoors(g, doors, false);
  // The saved mode is restored only if the camera is still in mode 4, so a change of view made
  // during the service stays.
  if (g.requester && g.requester == GetFollowedEntity() && GameCameraModeId() == 4)
    GameCameraSelectMode(g.savedCameraMode);
}

void CRetractState::Finish() {
  DeleteDoors();
  gFieldBaseServiceReady = 0;
}

void CResetState::Start() {
  logService("reset", group_->requester);
  done = false;
  // Cleared here as well as in retract, because a cancel while waiting comes straight to reset.
  gFieldBaseServiceReady = 0;
  gFieldBaseServiceRequested = 0;
  setValve(group_->deployValve, 0);
}

// Keeps the queue from running empty, so the next request finds idle.
void CResetState::Finish() { group_->queue.push_back(&group_->idle); }

// ---- multiplayer ------------------------------------------------------------------------------------

void CUnitGroup::MultiplayerUpdate() {
  // The running animation doubles as the lock: no second deployment starts until its callback
  // clears it.
  if (deployAnimation) return;
  CWorldEntity* player = GetPlayerMech();
  CMech* m = player ? player->AsMech() : nullptr;
  if (!m || !m->alive || !m->IsShutDown()) return;
  CWaynet* waynet = ActiveWaynet();
  const qVec3 p = *m->GetWorldPosition();
  CNavMarker* n = waynet ? waynet->NearestMarker(p) : nullptr;
  if (!n) return;
  const float d2 = squaredDistance(p, *n->GetPosition());
  if (d2 >= 400.0f) return;
  SensorContact* c = m->FirstContactOfKind(3);
  CMech* blocker = c && c->GetMech() && c->squaredDistance <= 10000.0f ? c->GetMech() : nullptr;
  if (blocker) {
    char text[160];
    const char* name = blocker->GetDisplayName();
    std::snprintf(text, sizeof text, "%s is too close for MFB deployment", name ? name : "");
    HudPrint(text, 5.0f);
    return;
  }
  if (d2 >= 42.5f) {
    HudPrint("too far from MFB depolyment point", 5.0f);
    return;
  }
  const char* label = n->GetLabel();
  // The marker's label is also the animation's name; with none found, the mech is left untouched.
  QEffAnimation* a = label ? qEffAnimFind(label) : nullptr;
  if (!a) return;
  m->servicing = true;
  if (GetFollowedEntity() == m) GameCameraSelectMode(4);
  m->ResetAt(n->GetPosition());
  deployAnimation = qEffAnimStartMoving(a, nullptr, 0, 0, 0);
  if (deployAnimation) qEffAnimSetCallback(deployAnimation, &CUnitGroup::DeployAnimationDone, m);
}

void CUnitGroup::DeployAnimationDone(QEffAnimation* animation, void* mech, int code) {
  CUnitGroup& g = FieldBaseGroup();
  // Ignores other codes and animations that are no longer current, such as one from before Clear
  // emptied the pointer.
  if (!animation || animation != g.deployAnimation || code != 0) return;
  g.deployAnimation = nullptr;
  auto* m = static_cast<CMech*>(mech);
  if (!m) return;
  m->RepairAndRearm();
  m->servicing = false;
  // Powering the mech up also keeps the next update from starting another deployment, as it would
  // still be in range.
  m->SetShutdown(false);
  GameCameraSelectMode(GameCameraPreviousModeId());
}

// The mission's field-base services (world/missionServices.h).
void FieldBasePrepare() { FieldBaseGroup().MissionInit(); }
void FieldBaseStep(float dt) { FieldBaseGroup().Update(dt); }
