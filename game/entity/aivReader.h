// Reader record lists and the AI vehicle, target and trap definitions read from them.
//
// CQRdrRecordList gives counted, lazy access to a reader file whose top list holds named
// records (a name, then its value): the first holder reads the file, the last one frees it.
// Three lists live for the whole run: the AI vehicle definitions ("aiv.qrd"), the traps and
// the targets. An AI vehicle definition is an AI pilot parameter set read from one record of
// "aiv.qrd"; definitions edited while a mission runs are kept by name and returned by later
// loads of that name until the file's data is freed. A target definition is read from a
// record of "targets.qrd" or "traps.qrd"; its names point into the list's data, so it is used
// only while the list is held.
//
// - aivReader.*: CQRdrRecordList (a reader file whose top list holds named records: the file's
//   items, or its one list when it holds nothing else; a file of several top-level lists holds
//   none), the three run-long lists (AiVehicleDefList "aiv", TrapDefList, TargetDefList),
//   CAiVehicleDef (a CAiPilotParams read from a record; default-constructed ones hold the list)
//   with the store of edited definitions, CQAiTargetDef. aivName.h: CNameStr.
//
// - Every holder of a list is counted (no cap), so data is freed only at the last release. Only a
//   dot after the last folder separator starts a name's suffix.
//
// - Records are read by type: integers and floats convert to the field's type (flags test nonzero),
//   any other kind keeps the default; lists shorter than their row set what is there; a head
//   without a position list or under three values rejects the record; vlist elements of under 16
//   values and a "health_below" tail that is no whole triple are left out. Every fault is reported
//   with file, record and key. p7's scan values stand over p3's (reported when they differ).
//   Loading "aiv.qrd" sets the AI nets' shared folder.
//
// - The sample mission's "aiv.qrd" holds the player, the debug vehicle, an enemy lance of four
//   (two threnn, a quenlet and a grondar; team 2, home net 1) and the lancemate "Selka_Dov" (the
//   player's team, can configure, a "vlist" conditional on region "reg_inside_base") and the
//   tank "tank_01" (team 2) on the vehicle path net 5; "vehicle.qrd" holds the tank type,
//   "c1.gs" its model tree. Fuzz targets aivDefs, targetDefs, vehicleDynamics, vehiclePathNet.
#pragma once

#include <cstdint>
#include <map>

#include <string>
#include <vector>

#include "entity/aiParams.h"

struct qRdrValue;
class CValve;

class CQRdrRecordList {
 public:
  // The file name is the given name with its suffix replaced by ".qrd" (a suffix other than
  // ".qrd" is reported). maxRefs is kept for the callers' information: every holder is
  // counted, so data is freed only at the last release.
  CQRdrRecordList(const char* name, int32_t maxRefs, int32_t recordOffset, int32_t quiet);
  CQRdrRecordList(const CQRdrRecordList&) = delete;
  CQRdrRecordList& operator=(const CQRdrRecordList&) = delete;
  virtual ~CQRdrRecordList();
  virtual bool IsNameFree(const char* /*name*/) { return true; }
  // Frees the loaded data; 1.
  virtual int32_t Free();
  virtual void OnLoaded() {}
  // The folder the file was found in (any length); null while it is not found.
  virtual const char* Directory();

  // Counts a holder; the first reads the file. 1 only when this call read it.
  int32_t Acquire();
  // Drops a holder; the last one frees the data: Free's result, else 0.
  int32_t Release();
  int32_t RecordCount() const;
  // Record i's value and name (null name when out of range); null when out of range.
  const qRdrValue* Record(int32_t i, const char** name) const;
  // The element after the first string equal to the name in a depth-first walk of the file.
  const qRdrValue* Find(const char* name) const;
  const char* FileName() const { return fileName_; }
  const qRdrValue* Data() const { return data_; }
  int32_t RefCount() const { return refs_; }
  int32_t loads = 0;  // successful reads so far

 protected:
  // The list that holds the records: the file's one list when it holds nothing else, else
  // the file's items; null when nothing is loaded.
  const qRdrValue* TopList() const;

  char* fileName_ = nullptr;
  char* folder_ = nullptr;
  qRdrValue* data_ = nullptr;
  int32_t refs_ = 0;
  int32_t maxRefs_;
  int32_t recordOffset_;
  int32_t quiet_;
};

class CAiVehicleDef;

// The AI vehicle definitions, with the store of definitions edited at run time.
class CAiVehicleDefList : public CQRdrRecordList {
 public:
  CAiVehicleDefList();
  ~CAiVehicleDefList() override;
  // False when an entity is registered under the name or a definition is stored under it.
  bool IsNameFree(const char* name) override;
  // Stored definitions dropped, then the data freed.
  int32_t Free() override;
  // Remembers where "aiv.qrd" was found for the AI net files.
  void OnLoaded() override;

  const CAiVehicleDef* FindEdited(const char* name) const;
  // False for null or an equal stored definition; true when stored or updated.
  bool StoreEdited(const char* name, const CAiVehicleDef* d);
  size_t EditedCount() const { return edited_ ? edited_->size() : 0; }

 private:
  void DropEdited();
  std::map<CNameStr, CAiVehicleDef*>* edited_ = nullptr;
};

class CQAiTargetDefList : public CQRdrRecordList {
 public:
  explicit CQAiTargetDefList(const char* name) : CQRdrRecordList(name, 128, 0, 1) {}
};

// The three lists of the run.
CAiVehicleDefList& AiVehicleDefList();
CQAiTargetDefList& TrapDefList();
CQAiTargetDefList& TargetDefList();

// An AI pilot parameter set read from a record of the AI vehicle file.
class CAiVehicleDef : public CAiPilotParams {
 public:
  // Defaults, holding the AI vehicle list.
  CAiVehicleDef();
  // Head values over the defaults, holding no list reference.
  CAiVehicleDef(int32_t homeNet, float x, float y, float z, float yaw, int32_t teamCode);
  // A copy holds no list reference.
  CAiVehicleDef(const CAiVehicleDef& o);
  CAiVehicleDef& operator=(const CAiVehicleDef& o);
  ~CAiVehicleDef() override;

  // By record name (an edited definition of that name first); null (unchanged) when none.
  CAiVehicleDef* Load(const char* name);
  // By position, giving the record's name.
  CAiVehicleDef* LoadRecord(int32_t index, const char** name);
  // One record's value; null (unchanged) for a null or malformed value.
  CAiVehicleDef* Parse(const qRdrValue* value, const char* name);
  static bool StoreEdited(const char* name, const CAiVehicleDef* d) { return AiVehicleDefList().StoreEdited(name, d); }
  // Defaults, no conditions or names, korv3 not given.
  void Reset();
  void AssignParams(const CAiPilotParams* p) {
    if (p) Assign(*p);
  }
  // Names equal (CNameStr::Equal), condition lists and parameter blocks equal.
  bool SameAs(const CAiVehicleDef& o) const;
  bool HoldsList() const { return holds_; }

  int32_t korv3Given = 0;
  int32_t korv3Value = 0;

 private:
  bool holds_ = false;
};

struct CQAiTargetThreshold {
  CValve* valve = nullptr;
  int32_t value = 0;
  float level = 0;
};

// A target's or trap's definition.
class CQAiTargetDef {
 public:
  enum : uint8_t {
    HEALTH_GIVEN = 0x01,
    TRANSLATE_TO_ROOT = 0x02,
    RADAR = 0x04,
    DISPLAY = 0x08,
    RETICULE_SELECT = 0x10,
    ZOOM_SELECT = 0x20,
  };
  CQAiTargetDef() { Reset(); }
  ~CQAiTargetDef() { FreeThresholds(); }
  CQAiTargetDef(const CQAiTargetDef&) = delete;
  CQAiTargetDef& operator=(const CQAiTargetDef&) = delete;
  void Reset();
  void FreeThresholds();
  // Thresholds freed, defaults, then the record read; null for a null value.
  CQAiTargetDef* Read(const qRdrValue* value, const char* name);
  CQAiTargetDef* Load(const qRdrValue* value, const char* name) { return Read(value, name); }
  // Hands the thresholds over (the definition keeps none).
  std::vector<CQAiTargetThreshold>* TakeThresholds() {
    auto* t = thresholds;
    thresholds = nullptr;
    return t;
  }

  uint32_t teamNumbers = 2;
  std::string displayName;  // localised copy
  float health = 100.0f;
  const char* destroyAnim = nullptr;
  const char* targetNode = nullptr;
  const char* centroidNode = nullptr;
  float targetOffset[3] = {0, 0, 0};
  float centroidOffset[3] = {0, 0, 0};
  std::vector<CQAiTargetThreshold>* thresholds = nullptr;  // owned, null when empty
  float height = 0.0f;
  uint8_t flags = RETICULE_SELECT | ZOOM_SELECT;
};
