/*
 * Reads files of named records into AI vehicle and target definitions. A record list loads its
 * file when the first holder acquires it and frees it when the last one releases; the vehicle list
 * also keeps edited definitions, which are preferred over the file's records. Numbers pass through
 * KeyList, which leaves a field at its default when the value is missing or of the wrong kind, so
 * a bad value costs one field and not the record. Target definitions keep pointers into the loaded
 * data and need it to stay loaded.
 */
#include "ai/aivReader.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ai/aiNetReader.h"
#include "ai/aiRegion.h"
#include "entity/entities.h"
#include "mech/mechLib.h"
#include "qEntity.h"
#include "qError.h"
#include "qReader.h"
#include "qUtil.h"
#include "world/valves.h"

// ---- names -----------------------------------------------------------------------------------

CNameStr::~CNameStr() { std::free(text_); }

void CNameStr::Set(const char* text) {
  // The copy is made before the old text is freed, so setting a name from its own current text
  // works.
  char* copy = text ? strdup(text) : nullptr;
  std::free(text_);
  text_ = copy;
}

bool CNameStr::Less(const CNameStr& a, const CNameStr& b) {
  if (a.text_ == b.text_ || !a.text_ || !b.text_) return false;
  return std::strcmp(a.text_, b.text_) < 0;
}

// A null text equals nothing, not even another null.
bool CNameStr::Equal(const CNameStr& a, const CNameStr& b) {
  return a.text_ && b.text_ && std::strcmp(a.text_, b.text_) == 0;
}

// Null sorts before every text and two nulls are equivalent, which gives std::map the strict
// ordering it needs; Less alone would make null equivalent to every name.
bool CNameStr::operator<(const CNameStr& o) const {
  if (!text_ || !o.text_) return !text_ && o.text_;
  return Less(*this, o);
}

// ---- record lists ----------------------------------------------------------------------------

CQRdrRecordList::CQRdrRecordList(const char* name, int32_t maxRefs, int32_t recordOffset, int32_t quiet)
    : maxRefs_(maxRefs), recordOffset_(recordOffset), quiet_(quiet) {
  std::string n = name ? name : "";
  // Only a dot after the last folder separator starts a suffix: "..\data\aiv" keeps its
  // folder.
  const size_t slash = n.find_last_of("/\\");
  const size_t dot = n.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    // Either way the given suffix is dropped: "traps.txt" and "traps.qrd" both open traps.qrd,
    // with different reports.
    if (n.compare(dot, std::string::npos, ".qrd") == 0)
      Q_REPORT(1, "%s: suffix is ignored", n.c_str());
    else
      Q_REPORT(1, "%s: suffix should be \"%s\" or nothing", n.c_str(), ".qrd");
    n.erase(dot);
  }
  n += ".qrd";
  fileName_ = strdup(n.c_str());
}

CQRdrRecordList::~CQRdrRecordList() {
  qRdrFree(data_);
  std::free(fileName_);
  std::free(folder_);
}

int32_t CQRdrRecordList::Free() {
  data_ = qRdrFree(data_);
  return 1;
}

// The folder is cached at the first success and survives Free; only the destructor drops it. A
// file that is not found caches nothing, so the next call searches again. The path is made
// absolute so that a later change of the working directory does not matter.
const char* CQRdrRecordList::Directory() {
  if (!folder_) {
    const char* found = qRdrFindFile(fileName_, nullptr);
    if (!found) return nullptr;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(found), ec);
    if (ec) p = found;
    const std::string f = p.parent_path().string();
    folder_ = strdup(f.empty() ? "." : f.c_str());
  }
  return folder_;
}

// Returns 1 only for the call that loaded the file. The count rises even when loading fails, so
// each Acquire needs its Release, and further holders do not try the file again until the count is
// back at zero. With two holders of a good file the acquires return 1 and 0, the releases 0 and 1.
int32_t CQRdrRecordList::Acquire() {
  const int32_t previous = refs_;
  // Every holder counts: data that someone holds is never freed under them.
  ++refs_;
  if (previous > 0 || data_) return 0;
  data_ = qRdrOpen(fileName_, nullptr, 0);
  if (data_ && data_->type != Q_RDR_LIST) data_ = qRdrFree(data_);
  if (!data_) {
    if (!quiet_) Q_REPORT(1, "Couldn't read %s", fileName_);
    return 0;
  }
  ++loads;
  Directory();
  OnLoaded();
  // Elements after the record offset that hold no record: the file is in neither accepted form.
  if (const qRdrValue* top = TopList(); top && qRdrItemCount(top) > recordOffset_ && RecordCount() == 0)
    Q_REPORT(1, "%s: no named records: a record list is one list of names and values, bare or inside one outer list",
             fileName_);
  return 1;
}

int32_t CQRdrRecordList::Release() {
  const int32_t previous = refs_;
  // A surplus Release leaves the count at zero instead of making it negative, which would upset
  // the next Acquire.
  if (previous > 0) --refs_;
  if (previous <= 1 && data_) return Free();
  return 0;
}

// The list that holds the records. Two forms are accepted: the file's top list itself
// (name value name value ...), or one list that is the file's only element and holds them.
const qRdrValue* CQRdrRecordList::TopList() const {
  if (!data_ || data_->type != Q_RDR_LIST) return nullptr;
  // Elements are stored from index 1, so list[1] is the first one.
  if (qRdrItemCount(data_) == 1 && data_->list[1].type == Q_RDR_LIST) return &data_->list[1];
  return data_;
}

// A name without a value at the end is not counted: seven elements with offset 0 make three pairs.
// One string among the names is enough for all pairs to count, so a single record may still lack a
// name.
int32_t CQRdrRecordList::RecordCount() const {
  const qRdrValue* top = TopList();
  const int items = top ? qRdrItemCount(top) : 0;
  if (items - recordOffset_ < 2 || recordOffset_ < 0) return 0;
  // A file of several top-level lists (no name anywhere) holds no records.
  const int32_t pairs = (items - recordOffset_) / 2;
  for (int32_t i = 0; i < pairs; ++i)
    if (top->list[recordOffset_ + 2 * i + 1].type == Q_RDR_STRING) return pairs;
  return 0;
}

// The value follows its name directly: with offset 0, record 2 has its name at list[5] and its
// value at list[6]. A name that is not a string comes back as null while the value is still
// returned. Both pointers lead into the loaded data and end with it.
const qRdrValue* CQRdrRecordList::Record(int32_t i, const char** name) const {
  if (name) *name = nullptr;
  if (i < 0 || i >= RecordCount()) return nullptr;
  const qRdrValue* top = TopList();
  const qRdrValue* key = &top->list[recordOffset_ + 2 * i + 1];
  if (name) *name = key->type == Q_RDR_STRING ? key->s : nullptr;
  return key + 1;
}

const qRdrValue* CQRdrRecordList::Find(const char* name) const {
  return data_ && name ? qRdrFind(data_, name) : nullptr;
}

// ---- the three lists -------------------------------------------------------------------------

CAiVehicleDefList::CAiVehicleDefList() : CQRdrRecordList("aiv", 128, 0, 1) {}

// The base destructor frees its data without calling Free, so the edited definitions are dropped
// here.
CAiVehicleDefList::~CAiVehicleDefList() {
  DropEdited();
  delete edited_;
}

void CAiVehicleDefList::DropEdited() {
  if (!edited_) return;
  for (auto& e : *edited_) delete e.second;
  edited_->clear();
}

// Edits go together with the loaded data; after a reload the file's records apply again.
int32_t CAiVehicleDefList::Free() {
  DropEdited();
  return CQRdrRecordList::Free();
}

void CAiVehicleDefList::OnLoaded() {
  // The AI net files that are not found beside themselves are looked for beside "aiv.qrd".
  if (const char* folder = Directory()) AiNetSetSharedFolder(folder);
}

// Asks the entities and the edited definitions, not the records of the file. A null name passes
// both tests.
bool CAiVehicleDefList::IsNameFree(const char* name) {
  if (name && qEntFindByName(name)) return false;
  return FindEdited(name) == nullptr;
}

const CAiVehicleDef* CAiVehicleDefList::FindEdited(const char* name) const {
  if (!edited_ || !name) return nullptr;
  auto it = edited_->find(CNameStr(name));
  return it == edited_->end() ? nullptr : it->second;
}

// Returns true when the stored state changed, by a new name or by a definition that SameAs finds
// different. The list keeps a copy of its own, so the caller's may go away.
bool CAiVehicleDefList::StoreEdited(const char* name, const CAiVehicleDef* d) {
  if (!d || !name) return false;
  if (edited_) {
    auto it = edited_->find(CNameStr(name));
    if (it != edited_->end()) {
      if (it->second->SameAs(*d)) return false;
      *it->second = *d;
      return true;
    }
  } else {
    edited_ = new std::map<CNameStr, CAiVehicleDef*>;
  }
  (*edited_)[CNameStr(name)] = new CAiVehicleDef(*d);
  return true;
}

CAiVehicleDefList& AiVehicleDefList() {
  static CAiVehicleDefList list;
  return list;
}
CQAiTargetDefList& TrapDefList() {
  static CQAiTargetDefList list("traps");
  return list;
}
CQAiTargetDefList& TargetDefList() {
  static CQAiTargetDefList list("targets");
  return list;
}

// ---- typed reads -----------------------------------------------------------------------------

namespace {

// One key's list of a record: values counted from 1, each read by kind. A value of another
// kind keeps the field's default; every fault is reported with file, record and key.
class KeyList {
 public:
  // row is the number of values expected; 0 switches the length check off. A null or non-list
  // argument counts as empty, so the reads return false. A "p5" list of three values reports "3 of
  // 5 values", and reads 4 and 5 then leave their fields alone without a second report.
  KeyList(const char* file, const char* record, const char* key, const qRdrValue* list, int row)
      : file_(file), record_(record ? record : "?"), key_(key), list_(list) {
    n_ = list && list->type == Q_RDR_LIST ? qRdrItemCount(list) : 0;
    if (row > 0 && n_ < row) Report("%d of %d values, the rest keep their defaults", n_, row);
  }
  int Count() const { return n_; }
  const qRdrValue* At(int i) const { return i >= 1 && i <= n_ ? &list_->list[i] : nullptr; }

  bool Int(int i, int32_t* out) {
    const qRdrValue* v = At(i);
    if (!v) return false;
    if (v->type == Q_RDR_INT) {
      *out = v->i;
      return true;
    }
    // The limit keeps the cast inside int32_t, since converting a float out of range is undefined.
    // Fractions are cut towards zero: 2.9 reads as 2 and -2.9 as -2. NaN, infinity and larger
    // numbers get the same report as a value of the wrong kind.
    if (v->type == Q_RDR_FLOAT && std::isfinite(v->f) && std::fabs(v->f) < 2147483520.0f) {
      *out = static_cast<int32_t>(v->f);
      return true;
    }
    Report("value %d is not a number, default kept", i);
    return false;
  }
  bool Float(int i, float* out) {
    const qRdrValue* v = At(i);
    if (!v) return false;
    if (v->type == Q_RDR_FLOAT) {
      *out = v->f;
      return true;
    }
    if (v->type == Q_RDR_INT) {
      *out = static_cast<float>(v->i);
      return true;
    }
    Report("value %d is not a number, default kept", i);
    return false;
  }
  // Nonzero numbers set the bit, zero clears it.
  template <class T>
  bool Flag(int i, T* word, uint32_t bit) {
    // The word is changed only after the kind is known, so a missing or wrong value leaves the bit
    // as the caller had it.
    const qRdrValue* v = At(i);
    if (!v) return false;
    bool on;
    if (v->type == Q_RDR_INT)
      on = v->i != 0;
    else if (v->type == Q_RDR_FLOAT)
      on = v->f != 0.0f;
    else {
      Report("value %d is not a number, default kept", i);
      return false;
    }
    *word = on ? (*word | bit) : (*word & ~bit);
    return true;
  }
  // Null stands for a missing value and for one of another kind alike, without a report; a caller
  // that needs the name reports it.
  const char* String(int i) const {
    const qRdrValue* v = At(i);
    return v && v->type == Q_RDR_STRING ? v->s : nullptr;
  }
  void Report(const char* format, ...) const {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Q_REPORT(1, "%s: record %s: %s: %s", file_, record_, key_, text);
  }

 private:
  // Only pointers are kept, so the record's data and the strings passed in must outlive the
  // reader.
  const char* file_;
  const char* record_;
  const char* key_;
  const qRdrValue* list_;
  int n_ = 0;
};

const char* kAivFile = "aiv.qrd";

// A key's list inside the record; a value that is not a list is reported and ignored.
const qRdrValue* keyList(const qRdrValue* record, const char* name, const char* key) {
  // A missing key returns null without a report, since these keys are optional.
  const qRdrValue* v = qRdrFind(record, key);
  if (v && v->type != Q_RDR_LIST) {
    Q_REPORT(1, "%s: record %s: %s: expected a list", kAivFile, name ? name : "?", key);
    return nullptr;
  }
  return v;
}

// A valve conditional: from a "vlist" element (shift 0) or "p4" (shift 8, always active,
// never exits).
bool readCondition(KeyList& r, bool fromP4, CAiParamCondition* c) {
  // The first fourteen positions mean the same in both forms: the ammo threshold is value 3 of a
  // "vlist" element and value 11 of "p4". Then they part: "p4" has its valve at 23, while an
  // element has the active flag at 15, its valve at 16 and an optional exit flag at 17.
  const int s = fromP4 ? 8 : 0;
  uint8_t flags = 0, regionFlags = 0;
  r.Flag(1 + s, &flags, AIC_VALUE);
  r.Flag(2 + s, &flags, AIC_AMMO);
  r.Float(3 + s, &c->ammoThreshold);
  r.Flag(4 + s, &flags, AIC_FIRED_ON);
  r.Flag(5 + s, &flags, AIC_HEALTH);
  r.Float(6 + s, &c->healthThreshold);
  r.Flag(7 + s, &flags, AIC_HEAT);
  r.Float(8 + s, &c->heatThreshold);
  r.Flag(9 + s, &regionFlags, AIC_REGION_ENTERS);
  if (const char* region = r.String(10 + s)) c->region = RegionFindOrCreate(region);
  r.Flag(11 + s, &flags, AIC_SIGHT);
  r.Float(12 + s, &c->sightDistance);
  r.Flag(13 + s, &flags, AIC_TARGET_DISTANCE);
  r.Float(14 + s, &c->targetDistance);
  if (fromP4) {
    flags |= AIC_ACTIVE;
    if (const char* valve = r.String(23)) c->valve = ValveFindOrCreate(valve);
  } else {
    r.Flag(15, &flags, AIC_ACTIVE);
    if (const char* valve = r.String(16)) c->valve = ValveFindOrCreate(valve);
    if (r.Count() >= 17) r.Flag(17, &regionFlags, AIC_REGION_EXITS);
  }
  c->flags = flags;
  c->regionFlags = regionFlags;
  return true;
}

// Positions 1 to 8 of "p4" and "p7".
void readActivity(KeyList& r, AiParamBlock& b) {
  r.Int(1, &b.alwaysActive);
  r.Int(2, &b.rangeToPlayer);
  r.Float(3, &b.alphaStrikeProbability);
  r.Float(4, &b.attackThrottle);
  // The maximum delay comes before the minimum here, while "p3" and "p8" give the minimum first.
  r.Float(5, &b.scanMaxDelay);
  r.Float(6, &b.scanMinDelay);
  r.Float(7, &b.scanMinHold);
  r.Float(8, &b.scanMaxHold);
}

void setFlagBit(AiParamBlock& b, uint32_t bit, bool on) { b.flags = on ? (b.flags | bit) : (b.flags & ~bit); }

bool sameConditions(const CAiParamConditionList* a, const CAiParamConditionList* b) {
  // A null list and an empty one both mean no conditions. Past the size test a nonzero count
  // proves that neither pointer is null.
  const size_t na = a ? a->items.size() : 0, nb = b ? b->items.size() : 0;
  if (na != nb) return false;
  return na == 0 || a->Equals(*b);
}

}  // namespace

// ---- AI vehicle definitions ------------------------------------------------------------------

CAiVehicleDef::CAiVehicleDef() : holds_(true) { AiVehicleDefList().Acquire(); }

CAiVehicleDef::CAiVehicleDef(int32_t homeNet, float x, float y, float z, float yaw, int32_t teamCode) {
  block.homeNetId = homeNet;
  block.initialPosition[0] = x;
  block.initialPosition[1] = y;
  block.initialPosition[2] = z;
  block.initialYaw = yaw;
  block.teamCode = teamCode;
}

// Makes no Acquire, so the edited copies kept in the list do not hold its file loaded.
CAiVehicleDef::CAiVehicleDef(const CAiVehicleDef& o)
    : CAiPilotParams(o), korv3Given(o.korv3Given), korv3Value(o.korv3Value) {}

// holds_ is not copied: each object must release exactly what its own constructor acquired.
CAiVehicleDef& CAiVehicleDef::operator=(const CAiVehicleDef& o) {
  Assign(o);
  korv3Given = o.korv3Given;
  korv3Value = o.korv3Value;
  return *this;
}

CAiVehicleDef::~CAiVehicleDef() {
  if (holds_) AiVehicleDefList().Release();
}

void CAiVehicleDef::Reset() {
  CAiPilotParams::Reset();
  korv3Given = 0;
}

// Comparing bytes is stricter than comparing numbers: 0.0 and -0.0 count as different.
bool CAiVehicleDef::SameAs(const CAiVehicleDef& o) const {
  static_assert(sizeof(AiParamBlock) % 4 == 0, "the block is compared as its bytes");
  return CNameStr::Equal(pilotName, o.pilotName) && CNameStr::Equal(soundTag, o.soundTag) &&
         sameConditions(conditions, o.conditions) && std::memcmp(&block, &o.block, sizeof block) == 0;
}

// An edited definition wins over the file's record. With neither, the result is null and the
// object is left as it was.
CAiVehicleDef* CAiVehicleDef::Load(const char* name) {
  if (const CAiVehicleDef* edited = AiVehicleDefList().FindEdited(name)) {
    *this = *edited;
    return this;
  }
  return Parse(AiVehicleDefList().Find(name), name);
}

CAiVehicleDef* CAiVehicleDef::LoadRecord(int32_t index, const char** name) {
  const char* n = nullptr;
  const qRdrValue* value = AiVehicleDefList().Record(index, &n);
  // Written before the result is known, so the caller gets null for an index out of range.
  if (name) *name = n;
  if (!value) return nullptr;
  if (const CAiVehicleDef* edited = AiVehicleDefList().FindEdited(n)) {
    *this = *edited;
    return this;
  }
  return Parse(value, n);
}

// The shape of the head is checked before anything is changed, so a rejected record leaves the
// object as it was. After that, faults are reported one by one and the record is accepted. Keys
// are read in the order of this code, whatever their order in the file, and where two set the same
// field the later read wins.
CAiVehicleDef* CAiVehicleDef::Parse(const qRdrValue* value, const char* name) {
  if (!value) return nullptr;
  const char* rn = name ? name : "?";
  const int count = value->type == Q_RDR_LIST ? qRdrItemCount(value) : 0;
  const qRdrValue* head = count >= 3 ? &value->list[1] : nullptr;
  // The head: home net, a position of three numbers, a yaw.
  auto number = [](const qRdrValue& v) { return v.type == Q_RDR_INT || v.type == Q_RDR_FLOAT; };
  // With four or more elements the fourth must be the team number, so a key may not follow the yaw
  // directly: ( 2 ( 10 0 5 ) 90 params ... ) is rejected.
  bool headOk = head && number(head[0]) && head[1].type == Q_RDR_LIST && qRdrItemCount(&head[1]) >= 3 &&
                number(head[2]) && (count < 4 || number(head[3]));
  for (int i = 1; headOk && i <= 3; ++i) headOk = number(head[1].list[i]);
  if (!headOk) {
    Q_REPORT(1, "%s: record %s: expected a home net, a position ( x y z ) and a yaw, record ignored", kAivFile, rn);
    return nullptr;
  }
  Reset();
  // The defaults are brought to edit units before the file's values are laid over them, because
  // ToRuntimeUnits converts them together at the end. A return between the two calls would leave
  // the definition in edit units.
  ToEditUnits();
  korv3Given = 0;
  AiParamBlock& b = block;
  KeyList headList(kAivFile, rn, "head", value, 0);
  headList.Int(1, &b.homeNetId);
  KeyList pos(kAivFile, rn, "position", &head[1], 3);
  for (int i = 0; i < 3; ++i) pos.Float(i + 1, &b.initialPosition[i]);
  headList.Float(3, &b.initialYaw);
  if (count >= 4)
    headList.Int(4, &b.teamCode);
  else
    b.teamCode = static_cast<int32_t>(TeamCodeForName(name));

  if (count >= 5) {
    if (const qRdrValue* v = keyList(value, rn, "params")) {
      KeyList r(kAivFile, rn, "params", v, 9);
      r.Float(1, &b.activationRange);
      r.Int(2, &b.enabled);
      r.Float(3, &b.leaveNetRange);
      r.Float(4, &b.returnRange);
      r.Float(5, &b.approachRange);
      r.Float(6, &b.minimumRange);
      r.Float(7, &b.acquisitionRange);
      r.Float(8, &b.fireTime);
      r.Float(9, &b.cooldownTime);
    }
    if (const qRdrValue* v = keyList(value, rn, "p2")) {
      KeyList r(kAivFile, rn, "p2", v, 8);
      uint32_t f = b.flags;
      r.Int(1, &b.attackMode);
      r.Flag(2, &f, AIP_NET_DISTANCE_RETREAT);
      r.Flag(3, &f, AIP_TIME_RETREAT);
      r.Flag(4, &f, AIP_HEALTH_RETREAT);
      b.flags = f;
      r.Float(5, &b.patternDistance);
      r.Float(6, &b.zigZagLength);
      r.Float(7, &b.retreatTime);
      r.Float(8, &b.retreatHealth);
    }
    const qRdrValue* p3 = keyList(value, rn, "p3");
    float p3Scan[4] = {};
    if (p3) {
      KeyList r(kAivFile, rn, "p3", p3, 6);
      r.Float(1, &b.scanMinDelay);
      r.Float(2, &b.scanMaxDelay);
      r.Float(3, &b.scanMinHold);
      r.Float(4, &b.scanMaxHold);
      r.Float(5, &b.alertDistance);
      r.Float(6, &b.avoidanceDistance);
    }
    // Taken before "p4" and "p7" overwrite the same four fields, for the comparison in the checks
    // below.
    p3Scan[0] = b.scanMinDelay, p3Scan[1] = b.scanMaxDelay, p3Scan[2] = b.scanMinHold, p3Scan[3] = b.scanMaxHold;
    const qRdrValue* p4 = keyList(value, rn, "p4");
    if (p4) {
      KeyList r(kAivFile, rn, "p4", p4, 23);
      readActivity(r, b);
      // The condition is added only when a valve is named. A "p4" of just eight values still sets
      // the activity fields, with a report about its length.
      if (r.String(23)) {
        CAiParamCondition c;
        readCondition(r, true, &c);
        EnsureConditions()->Add(c);
      }
    }
    // Not read with keyList, which would report the bare string form as a fault. The list form may
    // also hold can_configure.
    if (const qRdrValue* v = qRdrFind(value, "pilot")) {
      if (v->type == Q_RDR_LIST) {
        KeyList r(kAivFile, rn, "pilot", v, 1);
        if (const char* text = r.String(1))
          pilotName.Set(qLocString(text));
        else if (r.Count() >= 1)
          r.Report("value 1 is not a name");
        if (const qRdrValue* cc = qRdrFind(v, "can_configure")) {
          int on = 0;
          if (qRdrToBool(cc, &on))
            setFlagBit(b, AIP_CAN_CONFIGURE, on != 0);
          else
            r.Report("can_configure is not a truth value");
        }
      } else if (v->type == Q_RDR_STRING) {
        pilotName.Set(qLocString(v->s));
      }
    }
    const qRdrValue* p5 = keyList(value, rn, "p5");
    int32_t p5Select[2] = {0, 0};
    if (p5) {
      KeyList r(kAivFile, rn, "p5", p5, 5);
      r.Float(1, &b.jumpCeiling);
      r.Float(2, &b.approachThrottle);
      r.Int(3, &b.collisionAvoidance);
      r.Int(4, &p5Select[0]);
      r.Int(5, &p5Select[1]);
    }
    if (const qRdrValue* v = keyList(value, rn, "p6")) {
      KeyList r(kAivFile, rn, "p6", v, 4);
      r.Int(1, &b.disabled);
      r.Float(2, &b.leaveNetTimeout);
      r.Int(3, &b.timeoutRule);
      r.Int(4, &b.foreverRule);
    }
    const qRdrValue* p7 = keyList(value, rn, "p7");
    if (p7) {
      KeyList r(kAivFile, rn, "p7", p7, 8);
      readActivity(r, b);
    }
    // Sets in one list the block fields of "p3", "p4", "p5" and "p7", plus the scan triggers.
    // Being read after them, it wins even when the checks report the combination.
    const qRdrValue* p8 = keyList(value, rn, "p8");
    if (p8) {
      KeyList r(kAivFile, rn, "p8", p8, 17);
      r.Float(1, &b.scanMinDelay);
      r.Float(2, &b.scanMaxDelay);
      r.Float(3, &b.scanMinHold);
      r.Float(4, &b.scanMaxHold);
      r.Int(5, &b.collisionAvoidance);
      r.Float(6, &b.alertDistance);
      r.Float(7, &b.avoidanceDistance);
      r.Float(8, &b.jumpCeiling);
      r.Float(9, &b.approachThrottle);
      r.Int(10, &b.alwaysActive);
      r.Int(11, &b.rangeToPlayer);
      r.Float(12, &b.alphaStrikeProbability);
      r.Float(13, &b.attackThrottle);
      r.Int(14, &b.scanOnAim);
      r.Int(15, &b.scanOnHit);
      r.Int(16, &b.scanOnTime);
      r.Int(17, &b.scanOrJump);
    }
    if (const qRdrValue* v = keyList(value, rn, "p9")) {
      KeyList r(kAivFile, rn, "p9", v, 5);
      uint32_t f = b.flags;
      r.Float(1, &b.aimScanInterval);
      r.Float(2, &b.sustainedFireTime);
      r.Float(3, &b.hitScanInterval);
      r.Flag(4, &f, AIP_HEALTH_CHANGE_RETREAT);
      b.flags = f;
      r.Float(5, &b.healthChange);
    }
    if (const qRdrValue* v = keyList(value, rn, "p10")) {
      KeyList r(kAivFile, rn, "p10", v, 2);
      r.Float(1, &b.accuracy);
      r.Int(2, &b.configuration);
    }
    if (const qRdrValue* v = keyList(value, rn, "p11")) {
      KeyList r(kAivFile, rn, "p11", v, 1);
      r.Float(1, &b.fireControlMultiplier);
    }
    if (const qRdrValue* v = keyList(value, rn, "p12")) {
      KeyList r(kAivFile, rn, "p12", v, 3);
      if (const char* chassis = r.String(1))
        b.defaultChassis = CMechLib::FindChassis(chassis);
      else if (r.Count() >= 1)
        r.Report("value 1 is not a chassis name, default kept");
      uint32_t f = b.flags;
      r.Flag(2, &f, AIP_OBJECTIVE_CONDITIONAL);
      r.Flag(3, &f, AIP_SHUT_DOWN_ON_START);
      b.flags = f;
    }
    if (const qRdrValue* v = keyList(value, rn, "p13")) {
      KeyList r(kAivFile, rn, "p13", v, 1);
      uint32_t f = b.flags;
      r.Flag(1, &f, AIP_QUIT_SCAN_ON_TRIGGER);
      b.flags = f;
    }
    if (const qRdrValue* v = qRdrFind(value, "sound_tag")) {
      const qRdrValue* s = v->type == Q_RDR_LIST && qRdrItemCount(v) >= 1 ? &v->list[1] : v;
      if (s->type == Q_RDR_STRING)
        soundTag.Set(s->s);
      else
        Q_REPORT(1, "%s: record %s: sound_tag: expected a name", kAivFile, rn);
    }
    if (const qRdrValue* v = keyList(value, rn, "skin")) {
      KeyList r(kAivFile, rn, "skin", v, 1);
      r.Int(1, &b.skin);
    }
    if (const qRdrValue* v = qRdrFind(value, "lancemate")) {
      int state = 0;
      if (qRdrToTriState(v, &state))
        b.lancemate = static_cast<uint32_t>(state) & 3u;
      else
        Q_REPORT(1, "%s: record %s: lancemate: expected 0, 1 or 2", kAivFile, rn);
    }
    if (const qRdrValue* v = keyList(value, rn, "vlist")) {
      const int n = qRdrItemCount(v);
      for (int i = 1; i <= n; ++i) {
        const qRdrValue* e = &v->list[i];
        if (e->type != Q_RDR_LIST || qRdrItemCount(e) < 16) {
          Q_REPORT(1, "%s: record %s: vlist: element %d is not a list of 16 or 17 values, ignored", kAivFile, rn, i);
          continue;
        }
        KeyList r(kAivFile, rn, "vlist", e, 16);
        CAiParamCondition c;
        readCondition(r, false, &c);
        EnsureConditions()->Add(c);
      }
    }
    if (const qRdrValue* v = keyList(value, rn, "korv3")) {
      KeyList r(kAivFile, rn, "korv3", v, 1);
      // The key's presence alone sets korv3Given; without a usable value on stays 0, so the result
      // is given and off.
      uint32_t on = 0;
      r.Flag(1, &on, 1u);
      korv3Given = 1;
      korv3Value = on ? 1 : 0;
    }

    // Checks.
    if (p8 && (p3 || p4 || p5 || p7)) {
      Q_REPORT(1, "record \"%s\": tag p8 is incompatible with tags p3, p4, p5, and p7", rn);
    } else {
      if (p3 && p7 &&
          (p3Scan[0] != b.scanMinDelay || p3Scan[1] != b.scanMaxDelay || p3Scan[2] != b.scanMinHold ||
           p3Scan[3] != b.scanMaxHold))
        Q_REPORT(1, "%s: p3 scan parameters are ignored in favor of p7 parameters", rn);
      if (p5) {
        // Scan is written as 1 and jump as 2, so the sum tells them apart: (1, 0) sets scanOrJump
        // to 0, (0, 2) sets it to 1, and (1, 2) sums to 3 and falls back to scan. Another sum,
        // such as that of (0, 0), leaves the field alone.
        const uint32_t s = static_cast<uint32_t>(p5Select[0]) + static_cast<uint32_t>(p5Select[1]);
        if (s == 1) b.scanOrJump = 0;
        if (s == 2) b.scanOrJump = 1;
        if (s == 3) {
          Q_REPORT(1, "%s: p3: setting both scan and jump is not allowed, ignoring jump", rn);
          b.scanOrJump = 0;
        }
      }
    }
  }
  // Fallback tags for three fixed record names; a tag given by the file is kept.
  if (soundTag.empty() && name) {
    if (std::strcmp(name, "Selka_Dov") == 0) soundTag.Set("selka");
    if (std::strcmp(name, "Joren_Halvik") == 0) soundTag.Set("joren");
    if (std::strcmp(name, "Brannoc_Veyll") == 0) soundTag.Set("brn");
  }
  ToRuntimeUnits();
  return this;
}

// ---- target definitions ----------------------------------------------------------------------

void CQAiTargetDef::Reset() {
  // thresholds is left alone here, which is why Read calls FreeThresholds as well.
  teamNumbers = 2;
  displayName.clear();
  health = 100.0f;
  destroyAnim = targetNode = centroidNode = nullptr;
  for (int i = 0; i < 3; ++i) targetOffset[i] = centroidOffset[i] = 0.0f;
  height = 0.0f;
  flags = RETICULE_SELECT | ZOOM_SELECT;
}

void CQAiTargetDef::FreeThresholds() {
  delete thresholds;
  thresholds = nullptr;
}

namespace {
const char* kTargetFile = "targets.qrd";

// "key ( node [ ( x y z ) ] )": the node name when a string, the offset when given.
void readNodeKey(const qRdrValue* record, const char* rn, const char* key, const char** node, float offset[3]) {
  const qRdrValue* v = qRdrFind(record, key);
  if (!v) return;
  if (v->type != Q_RDR_LIST) {
    Q_REPORT(1, "%s: record %s: %s: expected a list", kTargetFile, rn, key);
    return;
  }
  KeyList r(kTargetFile, rn, key, v, 1);
  // The name is not copied: it points into the record's data and is valid only while that stays
  // loaded.
  if (const char* s = r.String(1)) *node = s;
  if (const qRdrValue* o = r.At(2)) {
    // Filled aside, so a bad offset leaves all three default numbers and not a mix.
    float p[3] = {offset[0], offset[1], offset[2]};
    bool ok = o->type == Q_RDR_LIST && qRdrItemCount(o) >= 3;
    for (int i = 1; ok && i <= 3; ++i) ok = o->list[i].type == Q_RDR_INT || o->list[i].type == Q_RDR_FLOAT;
    if (ok && qRdrToVec3(o, p)) {
      for (int i = 0; i < 3; ++i) offset[i] = p[i];
    } else {
      r.Report("the offset is not three numbers, default kept");
    }
  }
}

void readBoolKey(const qRdrValue* record, const char* rn, const char* key, uint8_t* flags, uint8_t bit) {
  // A missing key keeps the bit as it is, so the two select flags, on after Reset, go off only by
  // an explicit false.
  const qRdrValue* v = qRdrFind(record, key);
  if (!v) return;
  int on = 0;
  if (qRdrToBool(v, &on))
    *flags = on ? (*flags | bit) : (*flags & ~bit);
  else
    Q_REPORT(1, "%s: record %s: %s: expected a truth value", kTargetFile, rn, key);
}
}  // namespace

// Starts from the defaults each time, so reading into a used object keeps nothing of the old
// record. Null comes back only for a null value; a value that is not a list is reported and gives
// a default definition.
CQAiTargetDef* CQAiTargetDef::Read(const qRdrValue* value, const char* name) {
  FreeThresholds();
  Reset();
  if (!value) return nullptr;
  const char* rn = name ? name : "?";
  if (value->type != Q_RDR_LIST) {
    Q_REPORT(1, "%s: record %s: expected a list", kTargetFile, rn);
    return this;
  }
  if (qRdrItemCount(value) >= 1) {
    const qRdrValue& t = value->list[1];
    if (t.type == Q_RDR_INT) teamNumbers = static_cast<uint32_t>(t.i);
  }
  if (const qRdrValue* v = qRdrFind(value, "health")) {
    // A bare number is passed on as null, which KeyList treats as an empty list: it reports 0 of 1
    // values, health keeps 100 and HEALTH_GIVEN stays clear.
    KeyList r(kTargetFile, rn, "health", v->type == Q_RDR_LIST ? v : nullptr, 1);
    if (r.Float(1, &health)) flags |= HEALTH_GIVEN;
  }
  // The key's presence is enough; its value is not looked at.
  if (qRdrFind(value, "translate_to_anim_root")) flags |= TRANSLATE_TO_ROOT;
  if (const qRdrValue* v = qRdrFind(value, "destroy_anim")) {
    const qRdrValue* s = v->type == Q_RDR_LIST && qRdrItemCount(v) >= 1 ? &v->list[1] : v;
    if (s->type == Q_RDR_STRING)
      destroyAnim = s->s;
    else
      Q_REPORT(1, "%s: record %s: destroy_anim: expected a name", kTargetFile, rn);
  }
  readNodeKey(value, rn, "target", &targetNode, targetOffset);
  readNodeKey(value, rn, "centroid", &centroidNode, centroidOffset);
  if (const qRdrValue* v = qRdrFind(value, "name")) {
    const char* text = nullptr;
    if (qRdrToString(v, &text) && text)
      displayName = qLocString(text);
    else
      Q_REPORT(1, "%s: record %s: name: expected a text", kTargetFile, rn);
  }
  readBoolKey(value, rn, "radar", &flags, RADAR);
  readBoolKey(value, rn, "display", &flags, DISPLAY);
  readBoolKey(value, rn, "reticule_select", &flags, RETICULE_SELECT);
  readBoolKey(value, rn, "zoom_select", &flags, ZOOM_SELECT);
  if (const qRdrValue* v = qRdrFind(value, "height")) {
    if (!qRdrToFloat(v, &height)) Q_REPORT(1, "%s: record %s: height: expected a number", kTargetFile, rn);
  }
  if (const qRdrValue* v = qRdrFind(value, "health_below")) {
    if (v->type != Q_RDR_LIST) {
      Q_REPORT(1, "%s: record %s: health_below: expected a list", kTargetFile, rn);
    } else {
      KeyList r(kTargetFile, rn, "health_below", v, 0);
      const int n = r.Count();
      if (n % 3) r.Report("%d values do not make whole triples, the last %d ignored", n, n % 3);
      // Each triple is a valve name, a value and a level. Seven values give the triples starting
      // at 1 and 4, and the seventh is left over.
      for (int i = 1; i + 2 <= n; i += 3) {
        const char* valveName = r.String(i);
        CValve* valve = valveName ? ValveFindOrCreate(valveName) : nullptr;
        if (!valve) {
          const qRdrValue* e = r.At(i);
          Q_REPORT(1, "%s: %s: could not find a valve named \"%s\"", rn, "health_below",
                   e->type == Q_RDR_STRING ? e->s : "(not a name)");
          continue;
        }
        CQAiTargetThreshold t;
        t.valve = valve;
        // A triple with a bad number is dropped whole, already reported by KeyList. Its valve may
        // have been created by then.
        if (!r.Int(i + 1, &t.value) || !r.Float(i + 2, &t.level)) continue;
        // Created with the first good triple, so a null pointer means that there are no
        // thresholds.
        if (!thresholds) thresholds = new std::vector<CQAiTargetThreshold>;
        thresholds->push_back(t);
      }
    }
  }
  return this;
}
