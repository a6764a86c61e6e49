// The parameter record of one AI-net node: everything a node record of a net file says (id,
// place, links and the optional action keys the order-net builder turns into orders).
// Every record starts as a copy of one constant set of defaults. Valves belong to the valve
// registry; the record owns its texts, links, valve union and valve assignment.
//
// - aiNodeParams.*: CAiNodeParams, the record of one node (defaults, copies, Reset, Equals);
//   besides the localised name it keeps the name as the file gives it (rawName) and whether
//   "auxname" was given, so a written file says what it read.
#pragma once

#include <cstdint>
#include <vector>

#include "qMath.h"

class CValve;
class CValveUnion;
struct QSndSound;

struct AiFlagFloat {
  int32_t flag;
  float value;
};

struct AiFlagInt {
  int32_t change;
  int32_t value;
};

struct AiGivenBool {
  bool given;
  bool value;
};

struct AiValveAssign {
  CValve* valve;
  int32_t value;
};

class CAiNodeParams {
 public:
  CAiNodeParams();
  CAiNodeParams(const CAiNodeParams& o);
  CAiNodeParams& operator=(const CAiNodeParams& o);
  virtual ~CAiNodeParams();

  // Frees the owned parts and restores the defaults (before a record is read).
  void Reset();
  // Field by field, floats exactly (a NaN never equals).
  static bool Equals(const CAiNodeParams& a, const CAiNodeParams& b);
  // Replaces a text field with a copy of the text (null clears it).
  static void SetText(char** field, const char* text);

  // 0: place node (position and links), 1: link node (links only).
  int32_t kind = 0;
  int32_t id = -1;
  qVec3 position{0, 0, 0};
  AiFlagFloat speed{0, 1.0f};
  AiFlagFloat waitInterval{0, 0.0f};
  AiFlagFloat waitTime{0, 0.0f};
  int32_t valveFlag = 0;
  CValve* valve = nullptr;
  bool valveHasValue = false;
  int32_t valveValue = 0;
  int32_t canLeave[2] = {0, 1};
  AiFlagFloat jump{0, 10.0f};
  AiFlagInt scanAim{0, 0};
  AiFlagInt scanHit{0, 0};
  AiFlagInt scanTime{0, 0};
  AiGivenBool hidden{false, false};
  AiGivenBool fixed{false, false};
  AiGivenBool autonext{false, true};
  AiGivenBool visible{false, true};
  struct {
    bool given;
    CValve* valve1;
    uint8_t value1;
    CValve* valve2;
    uint8_t value2;
    int16_t node;
  } deploy{false, nullptr, 0, nullptr, 0, 0};
  struct {
    bool given;
    float radius;
  } arrangeNodes{false, 0.0f};
  struct {
    bool given;
    uint8_t value;
    float time;
    CValve* valve;
  } mcbWait{false, 0, 0.0f, nullptr};
  QSndSound* sound = nullptr;
  bool backup = false;
  bool shunt = false;
  char* name = nullptr;     // the localised display name
  char* auxName = nullptr;  // "auxname", else the unlocalised name
  char* rawName = nullptr;  // the name as the file gives it (written back as read)
  bool auxNameGiven = false;
  std::vector<int32_t> links;
  char* gate = nullptr;
  CValveUnion* valveUnion = nullptr;
  AiValveAssign* valveAssign = nullptr;

 private:
  void FreeOwned();
  void CopyFrom(const CAiNodeParams& o);
};

// The shared defaults every record starts from.
const CAiNodeParams& AiNodeParamsDefaults();
