// Input-script lines that play as a player does: each frame they look at the game (where the
// player's mech stands and heads, where a named vehicle is, what the crosshair is on, the heat,
// the event log) and press the keys and move the mouse as a player would, until what they
// are after is done. They never change a game object themselves.
//
//   walk to X Z | walk to NAME [within R] [limit S] [jets]
//   turn to X Z | turn to NAME [limit S]
//   face NAME | face X Z [limit S]
//   fire GROUP|all [at NAME | at X Z] [for S] [until KIND [FIELD=VALUE ...]] [limit S] [hot]
//   wait KIND [FIELD=VALUE ...] [limit S]
//   throttle SETTING
//   stop [limit S]
//
// A line whose time limit (seconds of the script's clock, 30 passes a second) passes fails
// the run at once: an "error" event and a line in korv3.err name the script's line and what
// it waited for, and the program ends with status 3 (docs/input-scripts.md).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/eventLog.h"
#include "common/options.h"
#include "common/worldState.h"
#include "core/plCore.h"
#include "entity/nodeObjectRef.h"
#include "entity/sensors.h"
#include "hud/hud.h"
#include "input/plInput.h"
#include "input/plInputScript.h"
#include "mech/mech.h"
#include "mech/mechController.h"
#include "mech/mechMath.h"
#include "mech/mechParts.h"
#include "mech/playerController.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qEntity.h"
#include "qInput.h"
#include "qWeapon.h"
#include "shell/scriptLines.h"
#include "shell/scriptSteering.h"
#include "ui/dialogState.h"
#include "world/aiWaynet.h"
#include "world/entities.h"

using namespace mechmath;

namespace {

constexpr int kPassesPerSecond = 30;
constexpr float kDegree = 0.017453293f;
// The program's status when a line's time limit passes.
constexpr int kStatusStepFailed = 3;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

uint64_t pass() { return plAppPassCount(); }

// KORV3_STEER_TRACE=1: each frame of a steering line, what it sees and does, on the program's
// output (korv3.out), for whoever writes a scenario and wants to know why a step takes long.
bool tracing() {
  static const bool on = [] {
    const char* t = std::getenv("KORV3_STEER_TRACE");
    return t && *t && *t != '0';
  }();
  return on;
}
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void trace(const char* format, ...) {
  if (!tracing()) return;
  std::printf("steer %d @%llu: ", plInScriptPlayingLine(), static_cast<unsigned long long>(plAppPassCount()));
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
}

// ---- keys ------------------------------------------------------------------------------------

// The command's key in the player's key map, else the default map's: the steering presses the
// keys a player with this map would.
int keyOf(int command, int fallback) {
  const int key = qInCmdMapCurrent() ? qInCmdGetKey(command) : 0;
  return key > 0 && key <= 0xFF ? key : fallback;
}
int turnLeftKey() { return keyOf(CMD_TURN_LEFT, 0xCB); }
int turnRightKey() { return keyOf(CMD_TURN_RIGHT, 0xCD); }
int triggerKey() { return keyOf(CMD_TRIGGER1, 0x39); }
int jetKey() { return keyOf(CMD_JJ_UP, 0x24); }
constexpr int kCmdAlphaStrike = 57, kCmdCoolant = 65, kCmdNextEnemy = 70, kCmdNextFriend = 71, kCmdUnderReticle = 72;
constexpr int kCmdGroup1 = 44;

// The keys the steering holds, and the taps it must let go on the next pass: a key goes down
// and up on different passes, as a player's does.
struct Keys {
  std::set<int> down;
  std::vector<std::pair<int, uint64_t>> taps;  // key, the pass it went down

  void Hold(int scan, bool on) {
    if (on == (down.count(scan) != 0)) return;
    plInScriptKey(scan, on);
    if (on)
      down.insert(scan);
    else
      down.erase(scan);
  }
  void Tap(int scan) {
    if (down.count(scan)) return;
    Hold(scan, true);
    taps.emplace_back(scan, pass());
  }
  // Lets go the taps of earlier passes; true when none is left down.
  bool Tick() {
    const uint64_t now = pass();
    for (size_t i = 0; i < taps.size();) {
      if (taps[i].second < now) {
        Hold(taps[i].first, false);
        taps.erase(taps.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    return taps.empty();
  }
  // Lets go every held key but the taps of this pass; true when nothing is left down.
  bool ReleaseAll() {
    const bool quiet = Tick();
    for (int scan : std::vector<int>(down.begin(), down.end())) {
      bool tapped = false;
      for (const auto& t : taps) tapped |= t.first == scan;
      if (!tapped) Hold(scan, false);
    }
    return quiet;
  }
};
Keys& keys() {
  static Keys k;
  return k;
}

// The throttle a walk holds: the last "throttle" setting above nothing, else full.
float& cruise() {
  static float c = 1.0f;
  return c;
}
// The throttle the script last set (a walk's, a "throttle" line's, a stop's nothing); -1 before
// any. Turning on the spot steps the mech on (the game sets a walking throttle for it): facing
// and firing set the throttle back once the legs have turned.
float& heldThrottle() {
  static float t = -1.0f;
  return t;
}

// ---- the event log, heard --------------------------------------------------------------------

struct Heard {
  std::mutex lock;
  std::set<std::string> kinds;  // the kinds the script's waits look for: only they are kept
  // The events of those kinds since the mission under way launched (since the start before
  // the first), each with whether a wait has taken it.
  std::deque<std::pair<SteerEvent, bool>> events;
  uint64_t next = 0;                                     // the serial of the next event heard
  std::vector<std::pair<uint64_t, std::string>> deaths;  // serial, who (as the log names him)
};
Heard& heard() {
  static Heard h;
  return h;
}

std::string fieldText(const EventField& f) {
  char buf[64];
  switch (f.kind) {
    case EventField::String: return std::string(f.text);
    case EventField::Integer: std::snprintf(buf, sizeof buf, "%lld", f.integer); return buf;
    case EventField::Real: std::snprintf(buf, sizeof buf, "%.6g", f.real); return buf;
    case EventField::Truth: return f.truth ? "true" : "false";
  }
  return "";
}

void onEvent(std::string_view kind, std::initializer_list<EventField> fields, void*) {
  Heard& h = heard();
  std::lock_guard<std::mutex> g(h.lock);
  const uint64_t serial = h.next++;
  // A death as the log tells it: the mech's own machine logs "death", the other machines of a
  // network game see a remote mech "died".
  std::string who, remoteMech, change, mission;
  for (const EventField& f : fields) {
    if (kind == "death" && f.key == "who") who = fieldText(f);
    if (kind == "remote" && f.key == "mech") remoteMech = fieldText(f);
    if (kind == "remote" && f.key == "change") change = fieldText(f);
    if (kind == "state" && f.key == "mission") mission = fieldText(f);
  }
  if (kind == "death" && !who.empty()) h.deaths.emplace_back(serial, who);
  if (kind == "remote" && change == "died") h.deaths.emplace_back(serial, remoteMech);
  // A mission's launch starts what the waits see afresh.
  if (mission == "launched") h.events.clear();
  if (!h.kinds.count(std::string(kind))) return;
  SteerEvent e;
  e.kind = std::string(kind);
  for (const EventField& f : fields) e.fields.emplace_back(std::string(f.key), fieldText(f));
  h.events.emplace_back(std::move(e), false);
}

// The steering hears the log from the moment a line that needs it is read; a wait adds the
// kind it looks for.
void listen(const std::string& kind = "") {
  if (!kind.empty()) {
    std::lock_guard<std::mutex> g(heard().lock);
    heard().kinds.insert(kind);
  }
  EventLogSetListener(onEvent, nullptr);
  WatchDialogScreens();  // the screens' events as well as the states'
}

uint64_t heardSerial() {
  std::lock_guard<std::mutex> g(heard().lock);
  return heard().next;
}

bool heardDeath(const std::string& name, uint64_t since) {
  Heard& h = heard();
  std::lock_guard<std::mutex> g(h.lock);
  const std::string want = lower(name);
  return std::any_of(h.deaths.begin(), h.deaths.end(),
                     [&](const auto& d) { return d.first >= since && lower(d.second) == want; });
}

// ---- failing ---------------------------------------------------------------------------------

// The line's time limit passed: the run fails here and says what the line waited for.
void fail(const std::string& command, const std::string& waited) {
  const int line = plInScriptPlayingLine();
  const std::string& file = plInScriptFile();
  const std::string text = command + ": " + waited;
  std::fprintf(stderr, "%s:%d: the input script's step failed: %s\n", file.c_str(), line, text.c_str());
  std::fflush(stderr);
  EventLog("error", {{"text", text}, {"file", file}, {"line", line}, {"class", "script"}});
  keys().ReleaseAll();
  plMsgPostQuit(kStatusStepFailed);
}

// ---- finding things --------------------------------------------------------------------------

CMech* playerMech() {
  CWorldEntity* p = GetPlayerMech();
  return p ? p->AsMech() : nullptr;
}

// The vehicle or target the player reads under that name (letter case ignored): a live one
// first.
CWorldEntity* findNamed(const std::string& name) {
  const std::string want = lower(name);
  CWorldEntity* dead = nullptr;
  auto consider = [&](CWorldEntity* e) {
    if (!e || e == GetPlayerMech() || e == GetDebugVehicle() || lower(ShownName(e)) != want) return false;
    if (e->IsAlive()) return true;
    if (!dead) dead = e;
    return false;
  };
  for (int i = 0; i < qEntCount(); ++i)
    if (CWorldEntity* e = qEntAt(i) ? qEntAt(i)->AsWorldEntity() : nullptr; consider(e)) return e;
  for (CNamedEntity* n : NamedEntityList())
    if (consider(n)) return n;
  return dead;
}

// Where a player aims at it: a mech's torso (the middle of its box, where the centre torso
// takes the shots: its middle as a whole stands at the hip, whose armour takes them long); a
// vehicle's middle; a structure (a target that is no vehicle: a mast, a bunker) low, where it
// is solid, 6 m above its foot at most (a mast's lattice lets the rounds aimed at its middle
// through).
qVec3 centreOf(CWorldEntity* e) {
  qVec3 p{};
  if (CMech* m = e->AsMech(); m && m->torso && !m->torso->destroyed && m->torso->BoxCentre(&p)) return p;
  const qVec3* foot = e->GetWorldPosition();
  gw_node* c = e->GetCentroid();
  if (!c || gwNodeGetWorldPosition(c, &p) != 0) {
    if (const qVec3* t = e->GetTargetWorldPosition()) return *t;
    return foot ? *foot : p;
  }
  if (!e->AsVehicle() && foot && p.y > foot->y + 6.0f) p = {foot->x, foot->y + 6.0f, foot->z};
  return p;
}

// A place by name: a vehicle or target, a nav point of the mission's waynet by its label, or a
// node of the mission's world.
bool findPlace(const std::string& name, qVec3* at) {
  if (CWorldEntity* e = findNamed(name)) {
    if (const qVec3* p = e->GetWorldPosition()) {
      *at = *p;
      return true;
    }
  }
  if (CWaynet* w = ActiveWaynet())
    if (CNavMarker* m = w->FindNodeByName(name.c_str())) {
      *at = *m->GetPosition();
      return true;
    }
  if (gw_node* world = GetMissionWorld())
    if (gw_node* n = gwNodeFindSubNode(world, name.c_str()); n && gwNodeGetWorldPosition(n, at) == 0) return true;
  return false;
}

// ---- the mech's heading ----------------------------------------------------------------------

// Heading of a flat direction: 0 along -z, positive turning left (towards -x).
float headingOf(float x, float z) { return std::atan2(-x, -z); }
float wrap(float a) {
  while (a > 3.14159265f) a -= 6.2831853f;
  while (a < -3.14159265f) a += 6.2831853f;
  return a;
}

struct MechView {
  qVec3 at{};
  float heading = 0;  // of the legs
  float yawRate = 0;  // positive turning left
  float coast = 0;    // how far the legs still turn once no turn key is held (positive left)
  CMechController* controller = nullptr;
};
bool viewOf(CMech* mech, MechView* v) {
  const qVec3* p = mech ? mech->GetWorldPosition() : nullptr;
  if (!p || !mech->GetNode()) return false;
  v->at = *p;
  const qMat34 m = nodeWorldMatrix(mech->GetNode());
  v->heading = headingOf(-m.Z.x, -m.Z.z);
  v->yawRate = mech->angularVelocity.y;
  CController* c = mech->GetController();
  v->controller = c ? c->AsMechController() : nullptr;
  // The turn demand falls off at the chassis' turn rate: the legs turn on by the rate over it.
  const float rate = mech->turnRate > 0 ? mech->turnRate : 1.0f;
  v->coast = v->yawRate / rate;
  return true;
}

// The turn keys for a turn decision.
void holdTurn(int turn) {
  keys().Hold(turnLeftKey(), turn > 0);
  keys().Hold(turnRightKey(), turn < 0);
}
int heldTurn() {
  if (keys().down.count(turnLeftKey())) return 1;
  if (keys().down.count(turnRightKey())) return -1;
  return 0;
}

// Whether the throttle stands at the preset nearest the setting. Nothing is nothing: the
// least walking throttle that a turn on the spot leaves behind still steps the mech on.
bool throttleAt(const MechView& v, float setting) {
  if (!v.controller) return true;
  const float want = SteerThrottleOfKey(SteerThrottleKey(setting));
  return std::fabs(v.controller->throttleCommand - want) < (want == 0.0f ? 1e-4f : 0.04f);
}

// Presses the preset key of the setting when the throttle is not there yet (once every half
// second at most, the throttle's own smoothing taking its time).
void holdThrottle(const MechView& v, float setting, uint64_t* lastPress) {
  if (!v.controller) return;
  const int scan = SteerThrottleKey(setting);
  if (throttleAt(v, setting)) return;
  if (pass() < *lastPress + kPassesPerSecond / 2) return;
  keys().Tap(keyOf(CMD_THROTTLE1 + scan - 0x02, scan));
  *lastPress = pass();
}

std::string place(const qVec3& p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.1f, %.1f)", p.x, p.z);
  return buf;
}

// ---- options of a line -----------------------------------------------------------------------

// Takes "WORD N" off the end of the words (in any order of such pairs): the number, or false.
bool takeOption(std::vector<std::string>* words, const std::string& word, double* out, std::string* error, bool* bad) {
  for (size_t i = 0; i + 1 < words->size(); ++i)
    if (lower((*words)[i]) == word) {
      double n = 0;
      if (!SteerNumber((*words)[i + 1], &n) || n < 0) {
        *error = word + " takes a number of " + (word == "within" ? "metres" : "seconds") + ", not \"" +
                 (*words)[i + 1] + "\"";
        *bad = true;
        return false;
      }
      *out = n;
      words->erase(words->begin() + static_cast<std::ptrdiff_t>(i),
                   words->begin() + static_cast<std::ptrdiff_t>(i) + 2);
      return true;
    }
  return false;
}

std::string joined(const char* kind, const std::vector<std::string>& args) {
  std::string s = kind;
  for (const std::string& a : args) s += " " + a;
  return s;
}

// A line's clock: the passes it has played, against its limit.
struct Clock {
  int passes = 0;
  int limit = 0;
  bool failed = false;
  void Start(double seconds) { limit = static_cast<int>(std::lround(seconds * kPassesPerSecond)); }
  bool Over() const { return passes > limit; }
  std::string Seconds() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", static_cast<double>(limit) / kPassesPerSecond);
    return buf;
  }
};

// ---- walk ------------------------------------------------------------------------------------

struct Walk {
  std::string command, name;
  qVec3 point{};
  float within = 10;
  Clock clock;
  uint64_t lastThrottle = 0;
  bool arrived = false;
  float lastDistance = -1;
  SteerDetour detour;
  bool jets = false;  // the jump jets in bursts on the way
  bool jetting = false;
  // The way the legs made and the way the throttle gave them, each falling off over a second.
  bool seen = false;
  qVec3 last{};
  float moved = 0, paced = 0;
  bool onTheSpot = false;  // stopped to turn to the place on the spot
};

bool playWalk(Walk& w) {
  if (w.clock.failed) return false;
  keys().Tick();
  if (w.arrived) return keys().Tick();
  ++w.clock.passes;
  CMech* mech = playerMech();
  MechView v;
  qVec3 goal = w.point;
  const bool found = w.name.empty() || findPlace(w.name, &goal);
  if (viewOf(mech, &v) && found) {
    const float dx = goal.x - v.at.x, dz = goal.z - v.at.z;
    const float distance = std::sqrt(dx * dx + dz * dz);
    w.lastDistance = distance;
    if (distance <= w.within) {
      holdTurn(0);
      keys().Hold(jetKey(), false);
      w.arrived = true;
      return keys().Tick();
    }
    if (w.jets) {
      qVec3 velocity{};
      mech->GetVelocity(&velocity);
      const float run =
          mech->topSpeed > 0 ? std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z) / mech->topSpeed : 0.0f;
      keys().Hold(jetKey(), mech->jumpJets > 0 && SteerJets(mech->jumpFuel, run, &w.jetting));
    }
    const float error = wrap(headingOf(dx, dz) - v.heading);
    // Round what stands in the way.
    const bool walking = v.controller && v.controller->throttleCommand >= 0.3f;
    const float detour = SteerWalkDetour(&w.detour, distance, error, walking, kPassesPerSecond);
    // The way the legs made against the way the throttle gave, over the last second or so.
    const float paceNow = v.controller ? v.controller->GetThrottle() : 0.0f;
    if (w.seen) {
      const float moved = std::hypot(v.at.x - w.last.x, v.at.z - w.last.z);
      const float keep = 1.0f - 1.0f / kPassesPerSecond;
      w.moved = keep * w.moved + moved;
      w.paced = keep * w.paced + std::fabs(paceNow) * mech->topSpeed / kPassesPerSecond;
    }
    w.seen = true;
    w.last = v.at;
    const float stride = w.paced > 0.5f ? std::clamp(w.moved / w.paced, 1.0f, 1.6f) : 1.0f;
    SteerTurnView t;
    t.error = wrap(error + detour);
    // Near a small place (a radius under 8 m; within the radius and a run's stopping way, 16 m),
    // the way to it swings round as the mech walks on: turned to where it will lie. A wider place
    // is reached on the straight way.
    const float lead = distance < w.within + 16.0f && w.within < 8.0f
                           ? SteerLead(t.error, distance, std::fabs(paceNow) * mech->topSpeed * stride, mech->turnRate)
                           : 0.0f;
    t.coast = v.coast;
    t.turning = heldTurn();
    // Far off, a finer dead band: the mech passes its place by a quarter of the radius at most.
    t.band = std::clamp(std::atan(0.25f * w.within / distance), 1.0f * kDegree, t.band);
    t.error += lead;
    const int turn = SteerTurn(t);
    holdTurn(turn);
    SteerWalkView pace;
    pace.cruise = cruise();
    pace.error = error;
    pace.distance = distance;
    pace.within = w.within;
    pace.band = t.band;
    pace.pace = paceNow;
    pace.turn = v.controller ? v.controller->GetTurn() : 0.0f;
    pace.onTheSpot = w.onTheSpot;
    const float throttle = SteerWalkThrottle(pace);
    w.onTheSpot = throttle == 0;
    holdThrottle(v, throttle, &w.lastThrottle);
    heldThrottle() = cruise();
    trace(
        "walk: %.1f m to go, %.1f deg off (the legs turn %.1f more, the way %.1f), detour %.0f deg, turn %d, "
        "throttle %.1f%s",
        static_cast<double>(distance), static_cast<double>(error / kDegree), static_cast<double>(v.coast / kDegree),
        static_cast<double>(lead / kDegree), static_cast<double>(detour / kDegree), turn, static_cast<double>(throttle),
        w.jetting ? ", jets" : "");
  }
  if (w.clock.Over()) {
    w.clock.failed = true;
    keys().Hold(jetKey(), false);
    char buf[160];
    if (!found)
      std::snprintf(buf, sizeof buf, "there is no \"%s\" in the mission (waited %s)", w.name.c_str(),
                    w.clock.Seconds().c_str());
    else if (!mech)
      std::snprintf(buf, sizeof buf, "no player's mech in %s", w.clock.Seconds().c_str());
    else
      std::snprintf(buf, sizeof buf, "not within %g m of %s after %s: the mech stands %.1f m off at %s",
                    static_cast<double>(w.within), w.name.empty() ? place(goal).c_str() : w.name.c_str(),
                    w.clock.Seconds().c_str(), static_cast<double>(w.lastDistance), place(v.at).c_str());
    fail(w.command, buf);
  }
  return false;
}

// walk to X Z | walk to NAME, [within R] [limit S] [jets]
bool parseWalk(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  std::vector<std::string> words;
  if (!SteerWords(args, &words, error)) return false;
  auto w = std::make_shared<Walk>();
  w->command = joined("walk", args);
  double within = 10, limit = 120;
  bool bad = false;
  takeOption(&words, "within", &within, error, &bad);
  takeOption(&words, "limit", &limit, error, &bad);
  if (bad) return false;
  if (!words.empty() && lower(words.back()) == "jets") {
    w->jets = true;
    words.pop_back();
  }
  if (words.empty() || lower(words[0]) != "to" || words.size() < 2 || words.size() > 3) {
    *error = "walk takes \"to X Z\" or \"to NAME\", then \"within R\", \"limit S\" and \"jets\"";
    return false;
  }
  double x = 0, z = 0;
  if (words.size() == 3) {
    if (!SteerNumber(words[1], &x) || !SteerNumber(words[2], &z)) {
      *error = "walk to X Z takes two numbers (a name with blanks goes in quotes)";
      return false;
    }
    w->point = {static_cast<float>(x), 0, static_cast<float>(z)};
  } else {
    w->name = words[1];
  }
  w->within = static_cast<float>(within);
  w->clock.Start(limit);
  *action = [w] { return playWalk(*w); };
  return true;
}

// ---- turn ------------------------------------------------------------------------------------

// The legs turned on the spot until the mech heads at a place: the turn keys only, nothing
// targeted and the torso left as it is. A turn on the spot steps the mech on (the game gives
// it a walking throttle), so once the legs stand the throttle it had is pressed again.
struct Turn {
  std::string command, name;
  qVec3 point{};
  Clock clock;
  float throttle = -1;  // the throttle the mech had when the turn began; -1 before
  uint64_t lastThrottle = 0;
  float error = 0;
  bool done = false;
};

bool playTurn(Turn& t) {
  if (t.clock.failed) return false;
  keys().Tick();
  if (t.done) return keys().Tick();
  ++t.clock.passes;
  CMech* mech = playerMech();
  MechView v;
  qVec3 goal = t.point;
  const bool found = t.name.empty() || findPlace(t.name, &goal);
  if (viewOf(mech, &v) && found) {
    if (t.throttle < 0) t.throttle = v.controller ? std::max(0.0f, v.controller->throttleCommand) : 0.0f;
    t.error = wrap(headingOf(goal.x - v.at.x, goal.z - v.at.z) - v.heading);
    SteerTurnView view;
    view.error = t.error;
    view.coast = v.coast;
    view.turning = heldTurn();
    const int turn = SteerTurn(view);
    holdTurn(turn);
    const bool standing = turn == 0 && (!v.controller || v.controller->turn == 0);
    if (standing) holdThrottle(v, t.throttle, &t.lastThrottle);
    const bool throttleBack = throttleAt(v, t.throttle);
    trace("turn: %.1f deg off (the legs turn %.1f more), turn %d, throttle %.2f",
          static_cast<double>(t.error / kDegree), static_cast<double>(v.coast / kDegree), turn,
          static_cast<double>(v.controller ? v.controller->throttleCommand : 0.0f));
    if (standing && std::fabs(t.error) <= view.band && std::fabs(v.yawRate) < 0.02f && throttleBack) {
      t.done = true;
      return keys().Tick();
    }
  }
  if (t.clock.Over()) {
    t.clock.failed = true;
    holdTurn(0);
    char buf[160];
    if (!found)
      std::snprintf(buf, sizeof buf, "there is no \"%s\" in the mission", t.name.c_str());
    else if (!mech)
      std::snprintf(buf, sizeof buf, "no player's mech in %s", t.clock.Seconds().c_str());
    else
      std::snprintf(buf, sizeof buf, "the mech heads %.1f degrees off %s after %s",
                    static_cast<double>(std::fabs(t.error) / kDegree),
                    t.name.empty() ? place(goal).c_str() : t.name.c_str(), t.clock.Seconds().c_str());
    fail(t.command, buf);
  }
  return false;
}

// turn to X Z | turn to NAME, [limit S]
bool parseTurn(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  std::vector<std::string> words;
  if (!SteerWords(args, &words, error)) return false;
  auto t = std::make_shared<Turn>();
  t->command = joined("turn", args);
  double limit = 15;
  bool bad = false;
  takeOption(&words, "limit", &limit, error, &bad);
  if (bad) return false;
  if (words.size() < 2 || words.size() > 3 || lower(words[0]) != "to") {
    *error = "turn takes \"to X Z\" or \"to NAME\", then \"limit S\"";
    return false;
  }
  if (words.size() == 3) {
    double x = 0, z = 0;
    if (!SteerNumber(words[1], &x) || !SteerNumber(words[2], &z)) {
      *error = "turn to X Z takes two numbers (a name with blanks goes in quotes)";
      return false;
    }
    t->point = {static_cast<float>(x), 0, static_cast<float>(z)};
  } else {
    t->name = words[1];
  }
  t->clock.Start(limit);
  *action = [t] { return playTurn(*t); };
  return true;
}

// ---- face and fire ---------------------------------------------------------------------------

// What the crosshair is off the target by, seen from the camera the reticle picks through.
struct AimError {
  bool seen = false;  // the HUD's reticle has a camera
  float across = 0, up = 0, distance = 0;
  bool onTarget = false;  // the reticle's pick is on the target, or within the tolerance
  float tolerance = 0;
  float drift = 0;  // how fast the target goes across the view by its own motion (radians a second, to the right)
};
// Where to put the crosshair for the weapon: on the point, or for a shell that falls on its
// way (an autocannon's) above it by what it falls, the elevation a gunner gives it.
qVec3 aimPointFor(CMech* mech, qVec3 p, const QWepType* weapon) {
  qVec3 from{};
  if (!weapon || !mech->torso || !mech->torso->GetNode() || gwNodeGetWorldPosition(mech->torso->GetNode(), &from) != 0)
    return p;
  float distance = 0;
  const float slope = qWepAimElevation(weapon, &from, &p, &distance);
  if (slope > -1.0f && distance > 0) p.y = from.y + slope * distance;
  return p;
}

// The ground at (x, z): the highest surface under the sky there (a crater's bowl, once dug); false
// where the mission's world has none.
bool groundAt(float x, float z, qVec3* out) {
  gw_node* world = GetMissionWorld();
  if (!world) return false;
  const qVec3 above{x, 100000.0f, z};
  gw_di_result r{};
  if (gwDIGroundHeight(world, &above, &r) != 0 || r.count < 1) return false;
  *out = {x, r.hits[0].point.y, z};
  return true;
}

// What the crosshair is off the point by; a vehicle aimed at (null for a point on the ground)
// also counts as on when the reticle picks it, and its own motion is the drift.
AimError aimError(CMech* mech, const qVec3& point, CWorldEntity* target, const QWepType* weapon) {
  AimError a;
  CHud* hud = PlayerMechHud();
  if (!hud || !hud->reticle.camera || hud->GetMech() != mech) return a;
  qVec3 eye{};
  if (gwNodeGetWorldPosition(hud->reticle.camera, &eye) != 0) return a;
  const qVec3 want = sub(aimPointFor(mech, point, weapon), eye);
  const qVec3 have = sub(hud->reticle.aimPoint, eye);
  if (length(want) <= 0 || length(have) <= 0) return a;
  a.seen = true;
  const qVec3 t = normalised(want), r = normalised(have);
  // Across positive to the right: the heading turns left positive, so the other way round.
  a.across = -wrap(headingOf(t.x, t.z) - headingOf(r.x, r.z));
  a.up = std::asin(clampf(t.y, -1, 1)) - std::asin(clampf(r.y, -1, 1));
  a.distance = length(want);
  // The target's own motion across the line of sight, seen from above.
  qVec3 velocity{};
  if (target) target->GetVelocity(&velocity);
  const float flat = want.x * want.x + want.z * want.z;
  if (flat > 1.0f) a.drift = (want.x * velocity.z - want.z * velocity.x) / flat;
  // A mech's torso is some 3 m across: aim within a metre and a half of its middle; a point on
  // the ground within a metre.
  a.tolerance = SteerTolerance(target ? 1.5f : 1.0f, a.distance, 0.3f * kDegree);
  // On: within the tolerance, or (for a weapon that shoots straight) the crosshair on the target.
  const CWorldEntity* picked = CNodeObjectRef(hud->reticle.hit.node).GetEntity();
  a.onTarget =
      (target && picked == target && !weapon) || (std::fabs(a.across) <= a.tolerance && std::fabs(a.up) <= a.tolerance);
  return a;
}

// The torso's aim follows the mouse: how far (radians) one pixel of it moves the aim. The
// mouse's movement over half the window's width is the rate, 0.26 of it a turn of the torso
// (0.16 up and down), times the mouse's sensitivity.
float gainAcross() {
  const float half = std::max(1, OptionsGetDisplayWidth() / 2);
  return 0.26f * std::max(0.05f, OptionsGetMouseAccelX()) / half;
}
float gainUp() {
  const float half = std::max(1, OptionsGetDisplayHeight() / 2);
  return 0.16f * std::max(0.05f, OptionsGetMouseAccelY()) / half;
}

struct Aim {
  std::string name;                     // the vehicle aimed at; empty for a point on the ground
  qVec3 point{};                        // that point (x and z; the ground's height found each frame)
  const QWepType* ballistic = nullptr;  // the weapon whose shells fall, held over for
  uint64_t lastTargetKey = 0, lastThrottle = 0;
  int targetPresses = 0;
  AimError last;
  bool targeted = false;
};

// What the aim is at, as a report names it: the vehicle's name, or the point's place.
std::string aimName(const Aim& a) { return a.name.empty() ? place(a.point) : a.name; }

// One frame of facing the target (a vehicle, or with none the point on the ground): the legs
// turned towards it once the torso would have to twist far, the crosshair kept on it with the
// mouse, a vehicle chosen with the target keys. True when the aim is on.
bool aimAt(Aim& a, CMech* mech, CWorldEntity* target) {
  MechView v;
  if (!viewOf(mech, &v)) return false;
  qVec3 p{};
  if (target)
    p = centreOf(target);
  else if (!groundAt(a.point.x, a.point.z, &p))
    return false;
  const float dx = p.x - v.at.x, dz = p.z - v.at.z;
  // The legs: towards the target once it is off by more than half the torso's twist (50
  // degrees at most); the torso twists the rest, and makes up for the legs while they turn.
  SteerTurnView t;
  t.error = wrap(headingOf(dx, dz) - v.heading);
  t.coast = v.coast;
  t.turning = heldTurn();
  t.band = std::min(50.0f * kDegree, 0.6f * (mech->torso ? mech->torso->twistLimit : 1.0f));
  const int turn = SteerTurn(t);
  holdTurn(turn);
  // Turning on the spot walks the mech on: once the legs have turned, the throttle the script
  // holds again.
  if (turn == 0 && heldThrottle() >= 0 && (!v.controller || v.controller->turn == 0))
    holdThrottle(v, heldThrottle(), &a.lastThrottle);
  // The crosshair: the mouse moves it by what is still off once the torso and the legs have
  // made the turns they are making.
  a.last = aimError(mech, p, target, a.ballistic);
  if (a.last.seen) {
    const float dt = 1.0f / kPassesPerSecond;
    const float twist = v.controller ? SteerTorsoCoast(v.controller->twistInput, dt) : 0.0f;
    const float pitch = v.controller ? SteerTorsoCoast(v.controller->pitchInput, dt) : 0.0f;
    SteerAimView view;
    // A twist to the left (positive) carries the crosshair left, away from a target to its
    // right; a pitch up carries it up. The legs' turn and the target's own way across the view
    // go on while the torso follows: a torso's coast of them is added (a turn to the left, or a
    // target going right, leaves the target further right).
    const float follow = SteerTorsoCoast(1.0f, dt);
    view.across = a.last.across + twist + (v.yawRate + a.last.drift) * follow;
    view.up = a.last.up - pitch;
    // The crosshair is kept near the middle of what counts as on, so that it stays on.
    view.tolerance = 0.3f * a.last.tolerance;
    view.gainAcross = gainAcross();
    view.gainUp = gainUp();
    const SteerMouse m = SteerAim(view);
    trace(
        "aim at %s: off %.2f right %.2f up (%.2f, %.2f once the torso follows), %s, legs off %.1f deg, turn %d, "
        "mouse %d %d",
        aimName(a).c_str(), static_cast<double>(a.last.across / kDegree), static_cast<double>(a.last.up / kDegree),
        static_cast<double>(view.across / kDegree), static_cast<double>(view.up / kDegree),
        a.last.onTarget ? "on" : "off", static_cast<double>(t.error / kDegree), turn, m.dx, m.dy);
    if (m.dx != 0 || m.dy != 0) plInScriptMouseMove(m.dx, m.dy);
  }
  // The target keys: the next enemy (or friend) until it is the one; the one under the
  // crosshair once the aim is on it. A point on the ground is no target.
  if (!target) {
    a.targeted = false;
    return a.last.seen && a.last.onTarget;
  }
  SensorContact* c = mech->currentTarget;
  a.targeted = c && c->GetEntity() == target;
  if (!a.targeted && pass() >= a.lastTargetKey + 8) {
    if (a.last.onTarget) {
      keys().Tap(keyOf(kCmdUnderReticle, 0x10));
      a.lastTargetKey = pass();
    } else if (a.targetPresses < 16) {
      keys().Tap(mech->IsAlly(target) ? keyOf(kCmdNextFriend, 0x11) : keyOf(kCmdNextEnemy, 0x12));
      ++a.targetPresses;
      a.lastTargetKey = pass();
    }
  }
  return a.last.seen && a.last.onTarget;
}

std::string aimReport(const Aim& a) {
  char buf[200];
  if (!a.last.seen) return "the crosshair has no view";
  std::snprintf(buf, sizeof buf, "the crosshair %.1f degrees %s and %.1f %s of it at %.0f m, %s",
                static_cast<double>(std::fabs(a.last.across) / kDegree), a.last.across > 0 ? "left" : "right",
                static_cast<double>(std::fabs(a.last.up) / kDegree), a.last.up > 0 ? "below" : "above",
                static_cast<double>(a.last.distance),
                a.name.empty() ? "nothing targeted"
                : a.targeted   ? "targeted"
                               : "not targeted");
  return buf;
}

struct Face {
  std::string command;
  Aim aim;
  Clock clock;
  bool done = false;
};

bool playFace(Face& f) {
  if (f.clock.failed) return false;
  keys().Tick();
  if (f.done) return keys().Tick();
  ++f.clock.passes;
  CMech* mech = playerMech();
  const bool atPoint = f.aim.name.empty();
  CWorldEntity* target = atPoint ? nullptr : findNamed(f.aim.name);
  if (mech && (target || atPoint) && aimAt(f.aim, mech, target) && (atPoint || f.aim.targeted)) {
    holdTurn(0);
    f.done = true;
    return keys().Tick();
  }
  if (f.clock.Over()) {
    f.clock.failed = true;
    const std::string what =
        !target && !atPoint ? "there is no \"" + f.aim.name + "\" in the mission"
        : !mech             ? "there is no player's mech"
                : "not aimed at " + aimName(f.aim) + " after " + f.clock.Seconds() + ": " + aimReport(f.aim);
    fail(f.command, what);
  }
  return false;
}

// face NAME | face X Z, [limit S]
bool parseFace(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  std::vector<std::string> words;
  if (!SteerWords(args, &words, error)) return false;
  auto f = std::make_shared<Face>();
  f->command = joined("face", args);
  double limit = 20;
  bool bad = false;
  takeOption(&words, "limit", &limit, error, &bad);
  if (bad) return false;
  double x = 0, z = 0;
  if (words.size() == 2 && SteerNumber(words[0], &x) && SteerNumber(words[1], &z)) {
    f->aim.point = {static_cast<float>(x), 0, static_cast<float>(z)};
  } else if (words.size() == 1) {
    f->aim.name = words[0];
  } else {
    *error = "face takes the name of a vehicle (in quotes when it has blanks) or a point X Z, then \"limit S\"";
    return false;
  }
  f->clock.Start(limit);
  *action = [f] { return playFace(*f); };
  return true;
}

// Takes the first event heard that meets the condition and no wait has taken yet: true when
// there was one.
bool takeHeard(const SteerCondition& condition) {
  Heard& h = heard();
  std::lock_guard<std::mutex> g(h.lock);
  for (auto& [event, taken] : h.events)
    if (!taken && SteerConditionMatches(condition, event)) {
      taken = true;  // each event meets one wait
      return true;
    }
  return false;
}

struct Fire {
  std::string command;
  int group = 0;   // 1..5; 0 every weapon (the alpha strike)
  int firing = 0;  // the group whose key was pressed last: the line's, then the next with rounds
  uint64_t lastGroupKey = 0;
  bool atTarget = false;  // at a vehicle (aim.name) or, with no name, at a point on the ground
  Aim aim;
  Clock clock;
  int firingFor = -1;  // passes of fire wanted; -1 until the target dies
  bool until = false;  // fire until the event log holds an event that meets the condition
  SteerCondition untilEvent;
  int fired = 0;       // passes the trigger was held (or since the first alpha strike)
  uint64_t since = 0;  // the first event serial of the line
  uint64_t lastAlpha = 0, lastFlush = 0;
  bool started = false, cooling = false, done = false, seen = false;
  bool hot = false;  // no rest for the heat and no coolant: fired on into the shutdown
  bool AtVehicle() const { return atTarget && !aim.name.empty(); }
  bool AtPoint() const { return atTarget && aim.name.empty(); }
};

// The key of weapon group 1..5 (F1..F5 by default) pressed once.
void tapGroupKey(int group) { keys().Tap(keyOf(kCmdGroup1 + group - 1, 0x3B + group - 1)); }

bool playFire(Fire& f) {
  if (f.clock.failed) return false;
  keys().Tick();
  if (f.done) return keys().ReleaseAll();
  ++f.clock.passes;
  CMech* mech = playerMech();
  if (!f.started && mech) {
    f.started = true;
    f.since = heardSerial();
    if (f.group > 0) {
      f.firing = f.group;
      f.lastGroupKey = pass();
      tapGroupKey(f.group);
    }
  }
  // The group's rounds spent (its weapons out of ammunition or destroyed): the next group that
  // can still fire, as a player turns to his other weapons when the HUD shows none left. The
  // trigger rests on the pass of the key.
  bool switching = false;
  if (mech && mech->weaponSet && f.group > 0 && f.firing > 0 && pass() >= f.lastGroupKey + 8) {
    const CFireGroup* g = mech->weaponSet->GetGroup(f.firing - 1);
    if (!g || !g->HasUsableWeapon()) {
      for (int step = 1; step < 5; ++step) {
        const int next = (f.firing - 1 + step) % 5 + 1;
        const CFireGroup* n = mech->weaponSet->GetGroup(next - 1);
        if (!n || !n->HasUsableWeapon()) continue;
        trace("fire: group %d has nothing left to fire, group %d", f.firing, next);
        tapGroupKey(next);
        f.firing = next;
        switching = true;
        break;
      }
      f.lastGroupKey = pass();
    }
  }
  CWorldEntity* target = f.AtVehicle() ? findNamed(f.aim.name) : nullptr;
  f.seen = f.seen || target;
  // Its death, as the log tells it, or the vehicle fallen or gone.
  const bool dead =
      f.AtVehicle() && (heardDeath(f.aim.name, f.since) || (target && !target->IsAlive()) || (f.seen && !target));
  if (dead || (f.firingFor >= 0 && f.fired >= f.firingFor) || (f.until && takeHeard(f.untilEvent))) {
    holdTurn(0);
    keys().Hold(triggerKey(), false);
    f.done = true;
    return keys().ReleaseAll();
  }
  bool aimed = !f.atTarget;
  if (mech && f.group > 0) {
    // The group's weapon, once its key has chosen it: a falling shell's is aimed high.
    const CWeapon* w = mech->weaponSet ? mech->weaponSet->GetSelectedWeapon() : nullptr;
    f.aim.ballistic = w && w->type && w->type->gravity != 0.0f ? w->type : nullptr;
  }
  if (mech && (target || f.AtPoint())) aimed = aimAt(f.aim, mech, target) || f.aim.last.onTarget;
  const bool mayFire =
      mech && (f.hot || SteerMayFire(mech->GetHeatLevel(), &f.cooling)) && aimed && f.started && !switching;
  if (f.group > 0) {
    keys().Hold(triggerKey(), mayFire);
    if (mayFire) ++f.fired;
  } else {
    if (mayFire) ++f.fired;
    if (mayFire && pass() >= f.lastAlpha + 15) {
      keys().Tap(keyOf(kCmdAlphaStrike, 0x9C));
      f.lastAlpha = pass();
    }
  }
  trace("fire %s: %s, heat %.2f%s, %.1f s fired", f.group > 0 ? std::to_string(f.group).c_str() : "all",
        aimed ? "aimed" : "not aimed", static_cast<double>(mech ? mech->GetHeatLevel() : 0.0f),
        f.cooling ? " (cooling)" : "", static_cast<double>(f.fired) / kPassesPerSecond);
  // The coolant once the heat nears the shutdown.
  if (mech && !f.hot && mech->GetHeatLevel() >= 0.9f && pass() >= f.lastFlush + 3 * kPassesPerSecond) {
    keys().Tap(keyOf(kCmdCoolant, 0x21));
    f.lastFlush = pass();
  }
  if (f.clock.Over()) {
    f.clock.failed = true;
    keys().Hold(triggerKey(), false);
    std::string what;
    if (!mech)
      what = "there is no player's mech";
    else if (f.AtVehicle() && !target)
      what = "there is no \"" + f.aim.name + "\" in the mission";
    else if (f.AtVehicle() && f.firingFor < 0) {
      char buf[96];
      std::snprintf(buf, sizeof buf, " still stands after %s (health %.2f, fired %.1f s): ", f.clock.Seconds().c_str(),
                    static_cast<double>(target->GetHealthFraction()), static_cast<double>(f.fired) / kPassesPerSecond);
      what = f.aim.name + buf + aimReport(f.aim);
    } else if (f.until && f.firingFor < 0) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "\" after %s (fired %.1f s)", f.clock.Seconds().c_str(),
                    static_cast<double>(f.fired) / kPassesPerSecond);
      what = "no event \"" + SteerConditionText(f.untilEvent) + buf + (f.atTarget ? ": " + aimReport(f.aim) : "");
    } else {
      char buf[96];
      std::snprintf(buf, sizeof buf, "fired %.1f of %.1f s in %s", static_cast<double>(f.fired) / kPassesPerSecond,
                    static_cast<double>(f.firingFor) / kPassesPerSecond, f.clock.Seconds().c_str());
      what = buf + (f.atTarget ? ": " + aimReport(f.aim) : std::string());
    }
    fail(f.command, what);
  }
  return false;
}

// fire GROUP|all [at NAME | at X Z] [for S] [until KIND [FIELD=VALUE ...]] [limit S] [hot]
bool parseFire(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  std::vector<std::string> words;
  if (!SteerWords(args, &words, error)) return false;
  auto f = std::make_shared<Fire>();
  f->command = joined("fire", args);
  double limit = 60, seconds = -1;
  bool bad = false;
  const bool hasLimit = takeOption(&words, "limit", &limit, error, &bad);
  const bool hasFor = takeOption(&words, "for", &seconds, error, &bad);
  if (bad) return false;
  if (!words.empty() && lower(words.back()) == "hot") {
    f->hot = true;
    words.pop_back();
  }
  // "until KIND [FIELD=VALUE ...]" runs to the end of the line.
  for (size_t i = 0; i < words.size(); ++i)
    if (lower(words[i]) == "until") {
      const std::vector<std::string> condition(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
      if (!SteerParseCondition(condition, &f->untilEvent, error)) return false;
      f->until = true;
      words.resize(i);
      break;
    }
  double group = 0;
  if (words.empty() || (lower(words[0]) != "all" &&
                        (!SteerNumber(words[0], &group) || group < 1 || group > 5 || group != std::floor(group)))) {
    *error =
        "fire takes a weapon group 1..5 or \"all\", then \"at NAME\" or \"at X Z\", \"for S\", \"until KIND ...\", "
        "\"limit S\" and \"hot\"";
    return false;
  }
  f->group = static_cast<int>(group);
  double x = 0, z = 0;
  if (words.size() == 3 && lower(words[1]) == "at") {
    f->atTarget = true;
    f->aim.name = words[2];
  } else if (words.size() == 4 && lower(words[1]) == "at" && SteerNumber(words[2], &x) && SteerNumber(words[3], &z)) {
    f->atTarget = true;
    f->aim.point = {static_cast<float>(x), 0, static_cast<float>(z)};
  } else if (words.size() != 1) {
    *error = "fire takes \"at NAME\" (in quotes when it has blanks) or \"at X Z\", \"for S\" and \"limit S\"";
    return false;
  }
  if ((!f->atTarget || f->AtPoint()) && !hasFor && !f->until) {
    *error = std::string(f->AtPoint() ? "fire at a point" : "fire without a target") +
             " takes \"for S\" or \"until KIND ...\"";
    return false;
  }
  if (hasFor) f->firingFor = static_cast<int>(std::lround(seconds * kPassesPerSecond));
  // Firing for a while waits for the aim as long as it likes within the default limit; the
  // limit of a burst is its length and a minute more.
  if (hasFor && !hasLimit) limit = seconds + 60;
  f->clock.Start(limit);
  listen(f->until ? f->untilEvent.kind : "");
  *action = [f] { return playFire(*f); };
  return true;
}

// ---- wait ------------------------------------------------------------------------------------

struct Wait {
  std::string command;
  SteerCondition condition;
  Clock clock;
};

bool playWait(Wait& w) {
  if (w.clock.failed) return false;
  keys().Tick();
  ++w.clock.passes;
  if (takeHeard(w.condition)) return true;
  if (w.clock.Over()) {
    w.clock.failed = true;
    fail(w.command, "no event \"" + SteerConditionText(w.condition) + "\" within " + w.clock.Seconds());
  }
  return false;
}

// wait KIND [FIELD=VALUE ...] [limit S]
bool parseWait(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  std::vector<std::string> words;
  if (!SteerWords(args, &words, error)) return false;
  auto w = std::make_shared<Wait>();
  w->command = joined("wait", args);
  double limit = 60;
  bool bad = false;
  takeOption(&words, "limit", &limit, error, &bad);
  if (bad || !SteerParseCondition(words, &w->condition, error)) return false;
  w->clock.Start(limit);
  listen(w->condition.kind);
  *action = [w] { return playWait(*w); };
  return true;
}

// ---- throttle and stop -----------------------------------------------------------------------

// throttle SETTING: 0..1 (tenths: the preset keys), or "full".
bool parseThrottle(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  double setting = 0;
  if (args.size() != 1 ||
      (lower(args[0]) != "full" && (!SteerNumber(args[0], &setting) || setting < 0 || setting > 1))) {
    *error = "throttle takes a setting from 0 to 1, or \"full\"";
    return false;
  }
  if (lower(args[0]) == "full") setting = 1;
  const int scan = SteerThrottleKey(static_cast<float>(setting));
  auto pressed = std::make_shared<bool>(false);
  *action = [scan, pressed, setting] {
    keys().Tick();
    if (*pressed) return keys().Tick();
    *pressed = true;
    if (setting > 0) cruise() = static_cast<float>(setting);
    heldThrottle() = static_cast<float>(setting);
    keys().Tap(keyOf(CMD_THROTTLE1 + scan - 0x02, scan));
    return false;
  };
  return true;
}

struct Stop {
  std::string command;
  Clock clock;
  uint64_t lastThrottle = 0;
  bool done = false;
  float speed = 0;
};

bool playStop(Stop& s) {
  if (s.clock.failed) return false;
  keys().Tick();
  if (s.done) return keys().Tick();
  ++s.clock.passes;
  holdTurn(0);
  keys().Hold(triggerKey(), false);
  heldThrottle() = 0;
  CMech* mech = playerMech();
  MechView v;
  if (viewOf(mech, &v)) {
    holdThrottle(v, 0, &s.lastThrottle);
    qVec3 velocity{};
    mech->GetVelocity(&velocity);
    s.speed = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
    trace("stop: %.2f m/s, turning %.2f rad/s, throttle %.2f%s%s", static_cast<double>(s.speed),
          static_cast<double>(v.yawRate), static_cast<double>(v.controller ? v.controller->throttleCommand : 0.0f),
          mech->IsShutDown() ? ", shut down" : "", mech->IsLying() ? ", lying" : "");
    if (s.speed < 0.5f && std::fabs(v.yawRate) < 0.02f && v.controller && v.controller->throttleCommand == 0) {
      s.done = true;
      return keys().Tick();
    }
  }
  if (s.clock.Over()) {
    s.clock.failed = true;
    char buf[96];
    std::snprintf(buf, sizeof buf, "the mech still moves at %.1f m/s after %s", static_cast<double>(s.speed),
                  s.clock.Seconds().c_str());
    fail(s.command, mech ? buf : "there is no player's mech");
  }
  return false;
}

// stop [limit S]: throttle to nothing, the turn and the trigger let go, until the mech stands.
bool parseStop(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  std::vector<std::string> words;
  if (!SteerWords(args, &words, error)) return false;
  auto s = std::make_shared<Stop>();
  s->command = joined("stop", args);
  double limit = 15;
  bool bad = false;
  takeOption(&words, "limit", &limit, error, &bad);
  if (bad) return false;
  if (!words.empty()) {
    *error = "stop takes nothing but \"limit S\"";
    return false;
  }
  s->clock.Start(limit);
  *action = [s] { return playStop(*s); };
  return true;
}

}  // namespace

void RegisterSteeringScriptLines() {
  plInScriptAddLineKind("walk", parseWalk);
  plInScriptAddLineKind("turn", parseTurn);
  plInScriptAddLineKind("face", parseFace);
  plInScriptAddLineKind("fire", parseFire);
  plInScriptAddLineKind("wait", parseWait);
  plInScriptAddLineKind("throttle", parseThrottle);
  plInScriptAddLineKind("stop", parseStop);
}
