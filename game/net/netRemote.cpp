#include "net/netRemote.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "common/eventLog.h"
#include "common/forceFeedback.h"
#include "common/worldLinks.h"
#include "common/worldState.h"
#include "core/plCore.h"
#include "entity/cameraMission.h"
#include "mech/mechConfig.h"
#include "mech/mechController.h"
#include "mech/mechData.h"
#include "mech/mechLib.h"
#include "mech/mechParts.h"
#include "mech/mechSkin.h"
#include "mech/standingVehicleBase.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "net/multiplayerGame.h"
#include "qNetwork.h"

namespace {

constexpr int kPeers = 8;

struct MpState {
  std::vector<CRemoteMech*> remotes;
  std::vector<std::unique_ptr<CMechConfig>> configs;
  MpLocalNet local;
};
MpState g_state[kPeers];
MpState& mp() { return g_state[std::clamp(qNetCurrentPeer(), 0, kPeers - 1)]; }

int32_t CancelSend(uint32_t id) { return qNetCancelSend(id); }

// ---- the mission's handlers of remote mechs (what the in-mission dispatcher does for them) ----

int OnState(uint32_t from, const NetMsgHeader* m) {
  CRemoteMech* r = MpFindRemoteMech(from);
  if (!r) {
    MpCreateRemoteMech(from);  // the first message only makes the mech
    return 0;
  }
  return r->ApplyState(m);
}

int OnRespawn(uint32_t from, const NetMsgHeader* m) {
  CRemoteMech* r = MpFindRemoteMech(from);
  if (!r || m->size != 16) return 0;
  float p[3];
  std::memcpy(p, reinterpret_cast<const uint8_t*>(m) + 4, sizeof p);
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return 0;
  return r->OnRespawn({p[0], p[1], p[2]});
}

int OnPlayerLeft(uint32_t from, const NetMsgHeader*) {
  auto& list = mp().remotes;
  auto it = std::find_if(list.begin(), list.end(), [&](CRemoteMech* r) { return r->playerId == from; });
  if (it != list.end()) {
    CRemoteMech* gone = *it;
    list.erase(it);
    EventLog("remote", {{"mech", gone->net.name}, {"player", static_cast<long long>(from)}, {"change", "lost"}});
    delete gone;
  }
  return 0;
}

int OnSendComplete(uint32_t, const NetMsgHeader* m) {
  uint32_t id = 0;
  int32_t result = 0;
  NetStateClock& c = mp().local.clock;
  if (qNetGetSendComplete(m, &id, nullptr, &result) && id && id == c.pendingId && result == 0) c.sendComplete = true;
  return 0;
}

}  // namespace

// ---- remote mechs ---------------------------------------------------------------------------------

const std::vector<CRemoteMech*>& MpRemoteMechs() { return mp().remotes; }

CRemoteMech* MpFindRemoteMech(uint32_t id) {
  for (CRemoteMech* r : mp().remotes)
    if (r->playerId == id) return r;
  return nullptr;
}

CRemoteMech* MpDetachRemoteMech(uint32_t id) {
  auto& list = mp().remotes;
  auto it = std::find_if(list.begin(), list.end(), [&](CRemoteMech* r) { return r->playerId == id; });
  if (it == list.end()) return nullptr;
  CRemoteMech* r = *it;
  list.erase(it);
  return r;
}

void MpDeleteRemoteMechs() {
  MpState& s = mp();
  for (CRemoteMech* r : s.remotes) delete r;
  s.remotes.clear();
  s.configs.clear();
}

int MpCreateRemoteMech(uint32_t id) {
  const uint32_t size = qNetGetPlayerDataSize(id);
  if (size <= 8) return -1;
  std::vector<uint8_t> bytes(size);
  if (!qNetGetPlayerData(id, bytes.data(), size)) return 0;
  MpPublishedRecord rec;
  if (!MpDecodeRecord(bytes, &rec) || rec.version != kNetVersion) return 0;
  std::unique_ptr<CMechConfig> config(CMechConfig::Unpack(rec.configuration.data(), rec.configuration.size()));
  if (!config || !config->IsValid(false) || config->chassis != rec.chassis) return 0;
  char name[96];
  const char* owner = qNetGetPlayerName(id);
  std::snprintf(name, sizeof name, "%s's Config", owner ? owner : "noname");
  config->name = name;
  MpState& s = mp();
  const char* shown = owner ? owner : "Unknown";
  CRemoteMech* r = nullptr;
  if (CMechLib::ModelLibraryOpen()) {
    // The owner's chassis with its configuration, in this machine's world.
    CMechData* data = CMechData::Acquire(rec.chassis, true);
    if (!data) return 0;
    r = new CRemoteMech(data, new CMechController(nullptr), config.get(), shown);
    if (!r->bodyReady) {
      delete r;
      return 0;
    }
    if (CMechSkinList* skins = r->GetSkinList(); skins && rec.skin < skins->GetCount()) {
      r->skinIndex = rec.skin;
      r->SetSkin(skins->GetSkin(rec.skin));
    }
    if (r->torso) r->torso->SetControlMode(2);
    // The owner counts its rounds: the copy fires every shot its messages tell of.
    r->SetInfiniteAmmo(true);
    if (gw_node* world = GetMissionWorld(); world && r->GetNode() && r->GetNode()->parent_count == 0)
      gwNodeAddChild(world, r->GetNode());
  } else {
    // Without the chassis models (tests of the messages alone) the mech is its record.
    r = new StandingVehicle<CRemoteMech>(nullptr, rec.teamValue);
  }
  s.configs.push_back(std::move(config));
  r->playerId = id;
  r->networkId = static_cast<int32_t>(id);
  r->net.chassis = rec.chassis;
  r->net.skin = rec.skin;
  r->net.config = s.configs.back().get();
  r->net.name = shown;
  r->SetTeamCode(rec.teamValue);
  r->SetSensorRange(r->sensorRange);
  s.remotes.push_back(r);
  EventLog("remote", {{"mech", r->net.name}, {"player", static_cast<long long>(id)}, {"change", "seen"}});
  return 0;
}

const char* CRemoteMech::GetDisplayName() { return net.name.c_str(); }

CRemoteMech* CRemoteMech::Rebuild() {
  if (!chassisData || !bodyReady) return this;
  CMechData* data = CMechData::Acquire(chassis, true);
  if (!data) return this;
  CController* c = controller;
  controller = nullptr;
  CMechConfig* cfg = config;
  const std::string name = GetName() ? GetName() : net.name;
  const int skin = skinIndex;
  const uint32_t id = playerId;
  RemoteMechNet kept = net;
  const uint32_t team[3] = {teamMask, allies, enemies};
  gw_node* parent = node_ && node_->parent_count > 0 ? node_->parents[0] : nullptr;
  LeaveDeadList(this);
  this->~CRemoteMech();
  CRemoteMech* r = new (this) CRemoteMech(data, c, cfg, name.c_str());
  r->playerId = id;
  r->networkId = static_cast<int32_t>(id);
  // Swapped in rather than move-assigned: GCC 12 misjudges the size of a move-assignment into
  // the object just rebuilt in place and warns of an overflow.
  std::swap(r->net, kept);
  r->teamMask = team[0];
  r->allies = team[1];
  r->enemies = team[2];
  r->SetSensorRange(r->sensorRange);
  if (CMechSkinList* skins = r->GetSkinList(); skins && skin >= 0 && skin < skins->GetCount()) {
    r->skinIndex = skin;
    r->SetSkin(skins->GetSkin(skin));
  }
  if (r->torso) r->torso->SetControlMode(2);
  r->SetInfiniteAmmo(true);
  if (parent && r->GetNode()) gwNodeAddChild(parent, r->GetNode());
  return r;
}

float MpNearestRemoteDistance(const qVec3& p) {
  float best = 1e8f;
  for (CRemoteMech* r : mp().remotes) {
    const qVec3& q = r->net.motion.position;
    best = std::min(best, (q.x - p.x) * (q.x - p.x) + (q.z - p.z) * (q.z - p.z));
  }
  return best;
}

namespace {
constexpr uint32_t kOvertakenTicks = 1000;  // milliseconds

// The message's shots, fired by the mech's weapons at the target (or along the aim).
void FireRecords(CRemoteMech* r, const NetMechState& s, CWorldEntity* target) {
  for (const NetFireRecord& f : s.fires) {
    if (!r->weaponSet) break;
    r->weaponSet->SetFireMode(f.mode);
    const CVehicle* aimed = target ? target->AsVehicle() : nullptr;
    const int at = f.hasTarget && aimed ? aimed->networkId : -1;
    const CWeapon* w = r->weaponSet->GetWeapon(f.weapon);
    r->weaponSet->FireWeaponIndex(f.weapon, at, w && w->IsBeam() && w->IsFiring() ? 2 : 1);
  }
}

// The message's part records. Those of a message that came late only lower what the parts
// hold: within one life a part's armour and structure never grow.
void PartRecords(CRemoteMech* r, const NetMechState& s, bool late) {
  for (const NetPartRecord& p : s.parts) {
    if (p.part < 1 || p.part > 8) continue;
    float* kept = r->net.parts[p.part];
    const float values[3] = {p.structure / 255.0f, p.armour / 255.0f, p.armourBack / 255.0f};
    for (int i = 0; i < 3; ++i) kept[i] = late ? std::min(kept[i], values[i]) : values[i];
    if (!r->bodyReady) continue;
    // The side torsos are sections of the torso; a structure of 0 destroys the part here too
    // (the torso's: the mech dies).
    const int section = p.part == 7 ? 1 : p.part == 8 ? 2 : 0;
    if (CMechPart* part = r->GetPart(p.part)) {
      part->SetArmor(kept[1], section);
      part->SetArmor(kept[2], section + 3);
      part->SetInternal(kept[0], section);
    }
  }
}

// The target a message names: this machine's own mech, or another player's.
CWorldEntity* TargetOf(const NetMechState& s) {
  if (s.target && s.target == qNetGetLocalPlayerId()) return MpLocalMech();
  if (s.target) return MpFindRemoteMech(s.target);
  return nullptr;
}

// The owner's machine says its mech is dead and its body lies dead here: told once until the
// respawn, however the body came to it (the owner's part records destroying it, or a fall of
// the crippled body under this machine's hits before the owner's word came).
void noteCollapse(CRemoteMech* r) {
  if (r->net.collapsed) return;
  r->net.collapsed = true;
  EventLog("remote", {{"mech", r->net.name}, {"player", static_cast<long long>(r->playerId)}, {"change", "died"}});
}
}  // namespace

int CRemoteMech::ApplyState(const NetMsgHeader* m) {
  if (!m) return 0;
  NetMechState s;
  // The weapons of the remote mech: up to 16 by the fire record's index.
  if (!NetReadMechState({reinterpret_cast<const uint8_t*>(m), m->size}, 16, &s)) return 0;
  // A mech with its body takes what the message says; a mech that is only its record keeps it.
  const bool body = bodyReady != 0;
  const bool wasDead = body ? motionState == kDead : net.motionState == kDead;
  if (s.order) {
    // Lossy messages come in any order, and the guaranteed respawn can overtake the last ones
    // of the death before it. A message of a life that has ended is dropped whole: it would
    // stand the dead mech up again or fell the one that has just got up.
    if (net.lifeOrder && !NetOrderAfter(s.order, net.lifeOrder)) return 0;
    if (s.Dead() && net.awaitingLife) return 0;
    if (net.lastOrder && !NetOrderAfter(s.order, net.lastOrder)) {
      // Overtaken by a newer one: the shots and damage of a living mech still happened; the
      // rest is old news. One of a death may come from the life before this one (the newer
      // says how the mech stands now).
      if (s.Dead()) return 0;
      if (body && motionState != kDead) FireRecords(this, s, TargetOf(s));
      PartRecords(this, s, true);
      return 0;
    }
    net.lastOrder = s.order;
    if (!s.Dead()) net.awaitingLife = false;
    // Long into a life no message of the last one is still on its way; the stamps would wrap.
    if (net.lifeOrder && static_cast<uint16_t>(s.order - net.lifeOrder) > 0x4000) net.lifeOrder = 0;
  }
  std::memcpy(net.lastState, m, kStateFixedSize);
  if (!s.Dead()) {
    net.motion.Take(s);
    net.throttle = s.throttle / 127.0f;
    net.turn = s.turn / 127.0f;
    const float h1 = s.torso[0] / 2, h2 = s.torso[1] / 2;
    net.torso = {std::cos(h1) * std::cos(h2), std::sin(h1) * std::cos(h2), std::cos(h1) * std::sin(h2),
                 -std::sin(h1) * std::sin(h2)};
    const qVec3 lg{s.aim[0], s.aim[1], 0};
    qQuat now{};
    qQuatExp(&lg, &now);
    qQuat q = now;
    const uint32_t tick = plTimeTickCount();
    if (net.previousAim.x != 0 && net.previousAim.y != 0) {
      const float dt = static_cast<float>(tick - net.stateTime);
      const float k = dt > 1 ? (dt + net.latency) / dt : dt;
      const qQuat& p = net.previousAim;
      q = {p.w + k * (now.w - p.w), p.x + k * (now.x - p.x), p.y + k * (now.y - p.y), 0};
    }
    net.previousAim = now;
    net.stateTime = tick;
    const qVec3 back{0, 0, -s.aimDistance};
    qVec3 d{};
    qQuatRotateVector(&q, &back, &d);
    qVec3 at = net.motion.position;
    if (body && torso && torso->node) gwNodeGetWorldPosition(torso->node, &at);
    net.aimPoint = {at.x + d.x, at.y + d.y, at.z + d.z};
    net.flagBit2 = (s.flags >> 23) & 1;
    net.target = s.target;
    for (const NetFireRecord& f : s.fires) {
      if (net.fired.size() >= RemoteMechNet::kNetFiredKept) net.fired.erase(net.fired.begin());
      net.fired.push_back(f);
    }
    if (body && !wasDead) {
      if (CMechController* mc = controller ? controller->AsMechController() : nullptr) {
        mc->SetThrottle(net.throttle);
        mc->SetTurn(net.turn);
      }
      if (torso) torso->SetTwistRotation(net.torso);
      // Without an aim point the owner's weapons fire along their parts: so do they here (an aim
      // point at the torso would turn every shot back into the mech).
      if (weaponSet) weaponSet->SetAimPoint(s.aimDistance > 1.0f ? &net.aimPoint : nullptr);
      CWorldEntity* target = TargetOf(s);
      if (target) IsContact(target);
      FireRecords(this, s, target);
    }
  }
  PartRecords(this, s, false);
  const bool shut = (s.flags >> 24) & 1;
  if (shut != (IsShutDown() != 0)) SetShutdown(shut);
  net.flagByte = (s.flags >> 26) & 1;
  net.boost = (s.flags >> 25) & 1;
  net.effectTimer = (s.flags >> 27) & 1;
  const bool crouch = (s.flags >> 31) & 1;
  if (body && crouch != (crouched != 0)) SetCrouch(crouch);
  net.crouched = crouch;
  net.auxiliary = (s.flags >> 30) & 1 ? 1.0f : 0.0f;
  // The owner says its mech is dead: a copy still standing (the part record of the fatal blow
  // was lost on the way) falls as any mech does, through its torso's structure.
  if (body && s.Dead() && motionState != kDead && torso) torso->SetInternal(0, 0);
  if (body && s.Dead() && motionState == kDead) noteCollapse(this);
  const int now = s.MotionState();
  // A message of the living mech that comes within a second of the owner's word of its death
  // was overtaken on the way (lossy frames arrive in any order): the mech stays dead. A respawn
  // comes seconds after the death.
  const uint32_t tick = plTimeTickCount();
  if (s.Dead() && net.deadSince == 0) net.deadSince = tick ? tick : 1;
  // The owner's guaranteed death motion (or the fatal part record) can fell the copy ahead of
  // the word of the death: the messages of the living mech still on their way then find it
  // dead. They are overtaken as well, counted from the first of them; a copy still dead when
  // its owner's mech has lived on for a second stands again.
  if (wasDead && !s.Dead() && net.deadSince == 0) net.deadSince = tick ? tick : 1;
  const bool overtaken = !s.Dead() && net.deadSince != 0 && tick - net.deadSince < kOvertakenTicks;
  if (!s.Dead() && !overtaken) net.deadSince = 0;
  if (wasDead && now != kDead && !s.Dead() && !overtaken) {
    OnRespawn(s.position);
  } else if (body && now < kDead) {
    // Getting up from a fall the owner's mech made.
    if (motionState == kFallenBack) QueueMotion(6, true);
    if (motionState == kFallenFront) QueueMotion(5, true);
  }
  net.motionState = now;
  return 0;
}

void CRemoteMech::NetUpdate(float dt) {
  if (bodyReady && motionState == kDead) return;
  net.motion.Step(dt);
  if (net.motion.flags & 2) return;
  SetPosition(&net.motion.position);
  orientation = net.motion.orientation;
  if (matrix_) qQuatToMatrix(&orientation, matrix_);
  UpdateIfAttached();
}

int CRemoteMech::OnRespawn(const qVec3& position) {
  const bool dead = bodyReady ? motionState == kDead : (!alive || net.motionState == kDead);
  if (!dead) return 0;
  CRemoteMech* r = bodyReady ? Rebuild() : this;
  EventLog("remote", {{"mech", r->net.name}, {"player", static_cast<long long>(r->playerId)}, {"change", "respawned"}});
  r->alive = 1;
  r->net.collapsed = false;
  r->net.deadSince = 0;
  // The messages stamped up to now are of the life that ended; those of the death that the
  // respawn overtook are still on their way.
  r->net.lifeOrder = r->net.lastOrder;
  r->net.awaitingLife = r->net.lastOrder != 0;
  for (float* part : r->net.parts) std::fill_n(part, 3, 1.0f);
  r->net.motion = NetRemoteMotion{};
  r->net.motion.position = r->net.motion.received = position;
  r->net.motionState = 0;
  if (r->bodyReady)
    r->ResetAt(&position);
  else
    r->SetPosition(&position);
  return 0;
}

// ---- the local mech ----------------------------------------------------------------------------------

MpLocalNet& MpLocalNetState() { return mp().local; }

uint32_t MpLocalNetSendEvent(int code, uint32_t value, const NetMechStateIn& state) {
  MpLocalNet& n = mp().local;
  switch (code) {
    case 15: {
      NetMechStateIn in = state;
      in.fires = n.fires;
      in.damagedParts |= n.damagedParts;
      if (++n.order == 0) n.order = 1;
      in.order = n.order;
      const std::vector<uint8_t> msg = NetBuildMechState(in);
      const uint32_t id = qNetSend(msg.data(), static_cast<uint32_t>(msg.size()), false, 0);
      n.fires.clear();
      n.damagedParts = 0;
      ++n.sentStates;
      return id;
    }
    case 18: {
      uint8_t msg[16] = {18, 0, 16, 0};
      std::memcpy(msg + 4, &state.position, 12);
      qNetSend(msg, 16, true, 0);
      return 0;
    }
    case 21:
      if (value < 32) n.damagedParts |= 1u << value;
      return 0;
    case 22:
      if (n.fires.size() < 127)
        n.fires.push_back(
            {static_cast<uint8_t>(value & 15), static_cast<uint8_t>((value >> 4) & 3), (value & 0x40) != 0});
      return 0;
    default: return 0;
  }
}

void MpLocalNetUpdate(float gameTime, const NetMechStateIn& state) {
  MpLocalNet& n = mp().local;
  if (n.clock.Due(gameTime, CancelSend)) n.clock.Sent(gameTime, MpLocalNetSendEvent(15, 0, state));
}

// ---- publishing and respawn ----------------------------------------------------------------------

bool MpPublishLocalMech(const MpLocalPlayer& p) {
  MpLocalNet& n = mp().local;
  n.clock.nextStateTime = 0;
  n.clock.pendingId = 0;
  n.clock.sendComplete = true;
  MpPublishedRecord rec;
  rec.chassis = static_cast<uint8_t>(p.chassis);
  rec.skin = static_cast<uint8_t>(p.skin);
  rec.teamValue = p.teamValue;
  if (p.config) rec.configuration = p.config->Pack();
  if (p.mech) p.mech->SetTeamCode(p.teamValue);
  const std::vector<uint8_t> bytes = MpEncodeRecord(rec);
  qNetSetLocalPlayerData(0, nullptr);
  qNetSetLocalPlayerData(static_cast<uint32_t>(bytes.size()), bytes.data());
  // The room's camera setting: every player's camera in the cockpit from the start, and held
  // there (no other view can be chosen while the setting forces it).
  CameraForceCockpit() = p.cockpit;
  if (p.cockpit) GameCameraSelectMode(1);
  char name[32];
  std::snprintf(name, sizeof name, "remote_%d", p.slot);
  MpSpawnRecord spawn;
  if (!MpLoadSpawnRecord(name, &spawn)) return false;
  const qVec3 at = MpSpawnOffset(spawn.position, p.slot);
  if (p.mech) {
    p.mech->PlaceAt(&at, spawn.yaw);
    p.mech->SetPosition(&at);
  }
  if (CForceFeedback* ff = CForceFeedback::Instance()) ff->SetSpring(true);
  return true;
}

bool MpRespawnLocalMech(const MpLocalPlayer& p) {
  if (!p.respawn) return false;
  if (p.mech) p.mech->SetTeamCode(p.teamValue);
  qVec3 at{};
  if (p.mech && p.mech->GetWorldPosition()) at = *p.mech->GetWorldPosition();
  float yaw = 0, best = 0;
  bool found = false;
  for (int i = 0; i <= 15; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "remote_%d", i);
    MpSpawnRecord r;
    if (!MpLoadSpawnRecord(name, &r)) continue;
    const float d = MpNearestRemoteDistance(r.position);
    if (d > 0 && d > best) {
      best = d;
      at = r.position;
      yaw = r.yaw;
      found = true;
    }
  }
  // Without any spawn record the mech stays where it is, facing yaw 0.
  (void)found;
  at = MpSpawnOffset(at, p.slot);
  NetMechStateIn state;
  state.position = at;
  if (p.mech) {
    p.mech->PlaceAt(&at, yaw);
    p.mech->SetPosition(&at);
  }
  MpLocalNetSendEvent(18, 0, state);
  if (CForceFeedback* ff = CForceFeedback::Instance()) {
    ff->SetDeadSpring(false);
    ff->SetSpring(true);
  }
  return true;
}

void MpRegisterRemoteHandlers() {
  qNetAddHandler(NETMSG_MECH_STATE, OnState);
  qNetAddHandler(NETMSG_RESPAWN, OnRespawn);
  qNetAddHandler(NETMSG_PLAYER_LEFT, OnPlayerLeft);
  qNetAddHandler(NETMSG_SEND_COMPLETE, OnSendComplete);
}

void MpUnregisterRemoteHandlers() {
  qNetRemoveHandler(NETMSG_MECH_STATE, OnState);
  qNetRemoveHandler(NETMSG_RESPAWN, OnRespawn);
  qNetRemoveHandler(NETMSG_PLAYER_LEFT, OnPlayerLeft);
  qNetRemoveHandler(NETMSG_SEND_COMPLETE, OnSendComplete);
  MpDeleteRemoteMechs();
}
