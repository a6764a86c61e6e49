/*
 * Deep copies, resets and compares node records. Copy construction, assignment and Reset all end
 * in CopyFrom, which overwrites the owned pointers without freeing them, so FreeOwned has to run
 * first on a record that may already own something. Texts come from strdup and go back through
 * free, while the valve union and the valve assignment use new and delete. Valve and sound
 * pointers are copied as they are, so copies share what they point to.
 */
#include "ai/aiNodeParams.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "world/valves.h"

namespace {
char* Dup(const char* s) { return s ? strdup(s) : nullptr; }

// The pointer test also covers two nulls. A null text and an empty one are different.
bool TextEq(const char* a, const char* b) { return a == b || (a && b && std::strcmp(a, b) == 0); }

// The value counts even while the flag is 0, so {0, 1.0} and {0, 2.0} differ.
bool FlagFloatEq(const AiFlagFloat& a, const AiFlagFloat& b) { return a.flag == b.flag && a.value == b.value; }
bool FlagIntEq(const AiFlagInt& a, const AiFlagInt& b) { return a.change == b.change && a.value == b.value; }
bool GivenEq(const AiGivenBool& a, const AiGivenBool& b) { return a.given == b.given && a.value == b.value; }
}  // namespace

// The static is built on the first call from the member initialisers in the class, so it can be
// used whatever the order in which other globals are built.
const CAiNodeParams& AiNodeParamsDefaults() {
  static const CAiNodeParams defaults;
  return defaults;
}

CAiNodeParams::CAiNodeParams() = default;

// The member initialisers have already set the owned pointers to null here, so CopyFrom has
// nothing to leak.
CAiNodeParams::CAiNodeParams(const CAiNodeParams& o) { CopyFrom(o); }

CAiNodeParams& CAiNodeParams::operator=(const CAiNodeParams& o) {
  // Without this test, assigning a record to itself would free its texts before they are copied.
  if (this != &o) {
    FreeOwned();
    CopyFrom(o);
  }
  return *this;
}

CAiNodeParams::~CAiNodeParams() { FreeOwned(); }

void CAiNodeParams::FreeOwned() {
  std::free(name);
  std::free(auxName);
  std::free(gate);
  std::free(rawName);
  // Nulling the pointers lets FreeOwned run again, from the destructor for example, without a
  // double free.
  name = auxName = gate = rawName = nullptr;
  delete valveUnion;
  valveUnion = nullptr;
  delete valveAssign;
  valveAssign = nullptr;
}

void CAiNodeParams::CopyFrom(const CAiNodeParams& o) {
  kind = o.kind;
  id = o.id;
  position = o.position;
  speed = o.speed;
  waitInterval = o.waitInterval;
  waitTime = o.waitTime;
  valveFlag = o.valveFlag;
  valve = o.valve;
  valveHasValue = o.valveHasValue;
  valveValue = o.valveValue;
  canLeave[0] = o.canLeave[0];
  canLeave[1] = o.canLeave[1];
  jump = o.jump;
  scanAim = o.scanAim;
  scanHit = o.scanHit;
  scanTime = o.scanTime;
  hidden = o.hidden;
  fixed = o.fixed;
  autonext = o.autonext;
  visible = o.visible;
  deploy = o.deploy;
  arrangeNodes = o.arrangeNodes;
  mcbWait = o.mcbWait;
  sound = o.sound;
  backup = o.backup;
  shunt = o.shunt;
  name = Dup(o.name);
  auxName = Dup(o.auxName);
  gate = Dup(o.gate);
  rawName = Dup(o.rawName);
  auxNameGiven = o.auxNameGiven;
  links = o.links;
  // If the allocation fails the copy holds null here and so compares unequal to its source.
  valveUnion = o.valveUnion ? new (std::nothrow) CValveUnion(*o.valveUnion) : nullptr;
  valveAssign = o.valveAssign ? new (std::nothrow) AiValveAssign(*o.valveAssign) : nullptr;
}

void CAiNodeParams::Reset() {
  FreeOwned();
  // CopyFrom assigns the links too, so the old array is set aside and swapped back empty. A record
  // that had 12 links ends with size 0 and room for 12.
  std::vector<int32_t> keep;
  keep.swap(links);
  keep.clear();
  CopyFrom(AiNodeParamsDefaults());
  links.swap(keep);  // keeps the array's room for the next record
}

void CAiNodeParams::SetText(char** field, const char* text) {
  // The old text goes before the new one is copied, so text must not point into the field being
  // replaced.
  std::free(*field);
  *field = Dup(text);
}

bool CAiNodeParams::Equals(const CAiNodeParams& a, const CAiNodeParams& b) {
  if (a.kind != b.kind || a.id != b.id) return false;
  // The position takes part for kind 0 and is ignored for kind 1. A record of another kind equals
  // nothing, itself included.
  if (a.kind == 0) {
    if (a.position.x != b.position.x || a.position.y != b.position.y || a.position.z != b.position.z) return false;
  } else if (a.kind != 1) {
    return false;
  }
  if (!TextEq(a.name, b.name) || !TextEq(a.auxName, b.auxName) || !TextEq(a.rawName, b.rawName) ||
      a.auxNameGiven != b.auxNameGiven)
    return false;
  if (!FlagFloatEq(a.speed, b.speed) || !FlagFloatEq(a.waitInterval, b.waitInterval) ||
      !FlagFloatEq(a.waitTime, b.waitTime))
    return false;
  if (a.valveFlag != b.valveFlag || a.valve != b.valve || a.valveHasValue != b.valveHasValue ||
      a.valveValue != b.valveValue)
    return false;
  if (a.canLeave[0] != b.canLeave[0] || a.canLeave[1] != b.canLeave[1]) return false;
  if (!FlagIntEq(a.scanAim, b.scanAim) || !FlagIntEq(a.scanTime, b.scanTime) || !FlagIntEq(a.scanHit, b.scanHit))
    return false;
  if (!FlagFloatEq(a.jump, b.jump)) return false;
  if (!GivenEq(a.hidden, b.hidden) || !GivenEq(a.fixed, b.fixed) || !GivenEq(a.autonext, b.autonext) ||
      !GivenEq(a.visible, b.visible))
    return false;
  const auto& da = a.deploy;
  const auto& db = b.deploy;
  if (da.given != db.given || da.valve1 != db.valve1 || da.value1 != db.value1 || da.valve2 != db.valve2 ||
      da.value2 != db.value2 || da.node != db.node)
    return false;
  const auto& ma = a.mcbWait;
  const auto& mb = b.mcbWait;
  if (ma.given != mb.given || ma.value != mb.value || ma.time != mb.time || ma.valve != mb.valve) return false;
  if (a.arrangeNodes.given != b.arrangeNodes.given || a.arrangeNodes.radius != b.arrangeNodes.radius) return false;
  if (a.sound != b.sound || a.backup != b.backup) return false;
  if (!TextEq(a.gate, b.gate)) return false;
  if (a.shunt != b.shunt) return false;
  // Equal pointers, two nulls among them, need no further look. Otherwise both parts must exist
  // and match by content.
  if (a.valveUnion != b.valveUnion) {
    if (!a.valveUnion || !b.valveUnion || !a.valveUnion->Equals(*b.valveUnion)) return false;
  }
  if (a.valveAssign != b.valveAssign) {
    if (!a.valveAssign || !b.valveAssign) return false;
    if (a.valveAssign->valve != b.valveAssign->valve || a.valveAssign->value != b.valveAssign->value) return false;
  }
  // The order of links matters: {1, 2} is not equal to {2, 1}.
  return a.links == b.links;
}
