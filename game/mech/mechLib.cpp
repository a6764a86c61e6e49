/*
 * Answers id, name, rule and tonnage lookups from constant tables in which a row's position is its
 * id, so callers hold plain ints and range checks turn bad ids into fixed fallback values. Weapon
 * weights and slots are not in the tables: they are fetched by the row's name from CWeaponDef.
 * Chassis definitions are read on first request and cached. Load fills the sound pointer arrays
 * that the play functions index, and Unload clears both those arrays and the definition cache.
 */
#include "mech/mechLib.h"

#include <strings.h>
#include <cmath>
#include <cstring>

#include "common/soundCue.h"
#include "mech/mechReader.h"
#include "mech/weaponDef.h"
#include "qSound.h"
#include "qUtil.h"

namespace {

struct ChassisRow {
  const char* name;
  uint32_t msgId;
  float tonnage;
  uint32_t sizeClass;
  uint32_t techBase;
  uint32_t flag;
};
// The position is the chassis id used across CMechLib, so inserting or reordering rows renumbers
// chassis: "threnn" is the fourth row and therefore id 3.
const ChassisRow kChassis[CMechLib::kChassisCount] = {
    {"grondar", 3458, 100, 2, 2, 0}, {"velisk", 3459, 70, 2, 2, 1},  {"corrask", 3460, 50, 1, 1, 1},
    {"threnn", 3461, 55, 1, 2, 0},   {"mordal", 3462, 65, 2, 1, 1},  {"pallator", 3463, 60, 2, 2, 0},
    {"tsurev", 3464, 100, 3, 1, 1},  {"havrik", 3465, 10, 0, 1, 0},  {"quenlet", 3466, 30, 0, 2, 0},
    {"raskel", 3467, 75, 1, 1, 1},   {"dellor", 3468, 75, 2, 2, 0},  {"tovel", 3469, 35, 1, 2, 1},
    {"skarr", 3470, 35, 1, 1, 1},    {"nimbrel", 3471, 45, 1, 1, 1}, {"vaskor", 3472, 40, 1, 2, 1},
    {"krelt", 3473, 90, 3, 2, 1},    {"ostrand", 3474, 90, 3, 1, 0}, {"haldr", 3475, 70, 2, 1, 1},
    {"kadrel", 3476, 60, 2, 1, 1},
};
// Cache owned by this file, indexed by chassis id. A null entry means not loaded, whether never
// asked for, failed or already unloaded.
CMechDefinition* gDefinitions[CMechLib::kChassisCount];

// The name does double duty: FindWeapon matches it, and definitionOf uses it as the key for
// CWeaponDef, so renaming a row also changes which definition supplies its weight and slots. The
// sound field indexes kWeaponSoundNames, with 0 for no sound.
struct WeaponRow {
  const char* name;
  uint32_t msgId;
  uint32_t sound;
  uint32_t techMask;
  uint8_t ammo;
};
// techMask is a set of bits, 1 for clan and 2 for sphere, so 3 suits both. TAG has no bits set, so
// WeaponAvailable turns it down for every mask.
const WeaponRow kWeapons[CMechLib::kWeaponCount] = {
    {"AC2", 727, 1, 2, 1},
    {"AC5", 728, 1, 2, 1},
    {"AC10", 729, 1, 2, 1},
    {"AC20", 730, 1, 2, 1},
    {"ERLaser_Small", 731, 2, 1, 0},
    {"ERLaser_Medium", 732, 2, 1, 0},
    {"ERLaser_Large", 733, 2, 3, 0},
    {"ERPPC", 734, 3, 3, 0},
    {"Flamer", 735, 5, 3, 0},
    {"GaussRifle", 736, 4, 3, 1},
    {"Laser_Small", 737, 6, 2, 0},
    {"Laser_Medium", 738, 6, 2, 0},
    {"Laser_Large", 739, 6, 2, 0},
    {"LB2XAC", 740, 0, 1, 1},
    {"LB5XAC", 741, 0, 1, 1},
    {"LB10XAC", 230, 0, 3, 1},
    {"LB20XAC", 743, 0, 1, 1},
    {"LRM5", 744, 7, 3, 1},
    {"LRM10", 745, 7, 3, 1},
    {"LRM15", 746, 7, 3, 1},
    {"LRM20", 747, 7, 3, 1},
    {"MGUN", 748, 8, 3, 1},
    {"NARC", 749, 9, 3, 1},
    {"PulseLaser_Small", 751, 11, 3, 0},
    {"PulseLaser_Medium", 752, 11, 3, 0},
    {"PulseLaser_Large", 753, 11, 3, 0},
    {"SRM2", 754, 12, 3, 1},
    {"SRM4", 755, 12, 3, 1},
    {"SRM6", 756, 12, 3, 1},
    {"StreakSRM2", 757, 13, 3, 1},
    {"StreakSRM4", 758, 13, 1, 1},
    {"StreakSRM6", 759, 13, 1, 1},
    {"TAG", 760, 14, 0, 0},
    {"UltraAC2", 761, 1, 1, 1},
    {"UltraAC5", 762, 1, 3, 1},
    {"UltraAC10", 763, 1, 1, 1},
    {"UltraAC20", 764, 1, 1, 1},
};

struct EquipmentRow {
  const char* name;
  uint32_t sound;
  uint32_t msgId;
  uint32_t techMask;
  int slots[2];      // clan, sphere
  float tonnage[2];  // clan, sphere
};
const EquipmentRow kEquipment[CMechLib::kEquipmentCount] = {
    {"ams", 1, 454, 3, {1, 1}, {0.5f, 0.5f}},
    {"armor", 0, 455, 3, {0, 0}, {0.5f, 0.5f}},
    {"armorff", 0, 456, 3, {0, 0}, {0.5f, 0.5f}},
    {"fcs", 7, 457, 3, {1, 1}, {1, 1}},
    {"bap", 2, 458, 2, {1, 2}, {1, 1.5f}},
    {"case", 3, 459, 3, {0, 1}, {0, 0.5f}},
    {"c3", 4, 460, 2, {0, 5}, {0, 5}},
    {"c3slave", 0, 461, 2, {0, 1}, {0, 1}},
    {"ecm", 5, 462, 3, {1, 2}, {1, 1.5f}},
    {"sink", 10, 463, 3, {1, 1}, {1, 1}},
    {"dsink", 11, 464, 3, {2, 3}, {1, 1}},
    {"jjets", 12, 465, 3, {1, 1}, {0.5f, 0.5f}},
    {"masc", 9, 466, 3, {3, 3}, {2, 3}},
    {"tag", 14, 467, 3, {1, 1}, {1, 1}},
    {"tc", 15, 468, 3, {1, 1}, {1, 1}},
};

// Indexed by the sound field of kEquipment, not by equipment id. Entry 0 is null and means
// silence, which is why Load and the play function start at 1.
const char* const kEquipmentSoundNames[16] = {
    nullptr,           "snd_equip_ams",    "snd_equip_bap",    "snd_equip_case",
    "snd_equip_c3",    "snd_equip_ecm",    "snd_equip_engine", "snd_equip_fcs",
    "snd_equip_gyro",  "snd_equip_masc",   "snd_equip_sink",   "snd_equip_dsink",
    "snd_equip_jjets", "snd_equip_sensor", "snd_equip_tag",    "snd_equip_tc",
};
const char* const kWeaponSoundNames[15] = {
    nullptr,          "snd_wep_ac",         "snd_wep_erlaser", "snd_wep_erppc",  "snd_wep_gaussrifle",
    "snd_wep_flamer", "snd_wep_laser",      "snd_wep_lrm",     "snd_wep_mgun",   "snd_wep_narc",
    "snd_wep_ppc",    "snd_wep_pulselaser", "snd_wep_srm",     "snd_wep_streak", "snd_equip_tag",
};
// Parallel to the name tables above, so each array must keep the same length as its names and as
// the bounds written in Load and the play functions.
QSndSound* gEquipmentSounds[16];
QSndSound* gWeaponSounds[15];

// {tonnage, centre torso, side torso, arm, leg}, 10 to 100 tons.
const int kInternal[19][5] = {
    {10, 4, 3, 1, 2},     {15, 5, 4, 2, 3},     {20, 6, 5, 3, 4},     {25, 8, 6, 4, 6},      {30, 10, 7, 5, 7},
    {35, 11, 8, 6, 8},    {40, 12, 10, 6, 10},  {45, 14, 11, 7, 11},  {50, 16, 12, 8, 12},   {55, 18, 13, 9, 13},
    {60, 20, 14, 10, 14}, {65, 21, 15, 10, 15}, {70, 22, 15, 11, 15}, {75, 23, 16, 12, 16},  {80, 25, 17, 13, 17},
    {85, 27, 18, 14, 18}, {90, 29, 19, 15, 19}, {95, 30, 20, 16, 20}, {100, 31, 21, 17, 21},
};

const char* const kPartNames[16] = {"none",   "torso", "larm",  "rarm",  "lthigh", "rthigh", "head",  "ltorso",
                                    "rtorso", "lhand", "rhand", "lcalf", "rcalf",  "lfoot",  "rfoot", "hip"};
// String ids for parts 1 to 8 only. Parts 9 to 15 take their captions from kPartCaptions, whose
// entries for 1 to 8 are therefore left blank.
const int kPartCaptionIds[9] = {0, 404, 407, 408, 409, 410, 403, 406, 405};
const char* const kPartCaptions[16] = {"none",       "",          "",           "",          "",           "",
                                       "",           "",          "",           "Left Hand", "Right Hand", "Left Calf",
                                       "Right Calf", "Left Foot", "Right Foot", "Hip"};

const char* const kMissionKinds[9] = {"c1", "c2", "c3", "c4", "c4b", "t1", "lab", "dev1", "dev2"};

bool chassisOk(int id) { return id >= 0 && id < CMechLib::kChassisCount; }
bool weaponOk(int id) { return id >= 0 && id < CMechLib::kWeaponCount; }
bool equipmentOk(int id) { return id >= 0 && id < CMechLib::kEquipmentCount; }

const char* localised(uint32_t id, const char* fallback) {
  const char* text = qLocGetString(int(id));
  return text ? text : fallback;
}

// The internal-structure row of a chassis, clamped to the table.
const int* internalRow(int id) {
  // Rows run in steps of 5 tons from 10, so a 55-ton chassis gives 55 / 5 - 2 = 9, the row that
  // starts with 55. A bad id counts as 10 tons and lands on row 0.
  int row = int(std::trunc(CMechLib::ChassisTonnage(id))) / 5 - 2;
  if (row < 0) row = 0;
  if (row > 18) row = 18;
  return kInternal[row];
}

CWeaponDef* definitionOf(int id) { return weaponOk(id) ? CWeaponDef::ForName(kWeapons[id].name) : nullptr; }

}  // namespace

namespace CMechLib {

int FindChassis(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kChassisCount; ++i)
    if (strcasecmp(kChassis[i].name, name) == 0) return i;
  return -1;
}
const char* ChassisName(int id) { return chassisOk(id) ? kChassis[id].name : "notmech"; }
const char* ChassisDisplayName(int id) {
  return chassisOk(id) ? localised(kChassis[id].msgId, kChassis[id].name) : "notmech";
}
// The cache keeps ownership: callers must not delete the result, nor hold it past Unload, which
// deletes it.
CMechDefinition* ChassisDefinition(int id) {
  if (!chassisOk(id)) return nullptr;
  // A definition being read is not there yet for the questions its own reading asks.
  static bool loading[kChassisCount];
  // The loading flag stops recursion: if CMechDefinition::Load asks for the same chassis, the
  // inner call skips the load and returns null. A failed load stores null and clears the flag, so
  // a later call tries again.
  if (!gDefinitions[id] && !loading[id]) {
    loading[id] = true;
    gDefinitions[id] = CMechDefinition::Load(id);
    loading[id] = false;
  }
  return gDefinitions[id];
}
float ChassisTonnage(int id) { return chassisOk(id) ? kChassis[id].tonnage : 10.0f; }
int ChassisSizeClass(int id) { return chassisOk(id) ? int(kChassis[id].sizeClass) : 0; }
int ChassisTechBase(int id) { return chassisOk(id) ? int(kChassis[id].techBase) : 3; }
// Column 0 of the row is the tonnage, so the structure values start at column 1.
int InternalCentreTorso(int id) { return internalRow(id)[1]; }
int InternalSideTorso(int id) { return internalRow(id)[2]; }
int InternalArm(int id) { return internalRow(id)[3]; }
int InternalLeg(int id) { return internalRow(id)[4]; }

int FindWeapon(const char* name) {
  if (!name || !*name) return -1;
  for (int i = 0; i < kWeaponCount; ++i)
    if (strcasecmp(kWeapons[i].name, name) == 0) return i;
  return -1;
}
const char* WeaponName(int id) { return weaponOk(id) ? kWeapons[id].name : "noweapon"; }
const char* WeaponDisplayName(int id) {
  return weaponOk(id) ? localised(kWeapons[id].msgId, kWeapons[id].name) : "noweapon";
}
// One shared bit is enough. AC2 has mask 2, so it passes for 2 or 3 but not for 1.
bool WeaponAvailable(int id, uint32_t techMask) { return weaponOk(id) && (kWeapons[id].techMask & techMask) != 0; }
bool WeaponUsesAmmo(int id) { return weaponOk(id) && kWeapons[id].ammo != 0; }
float WeaponTonnage(int id, int techBase) {
  const CWeaponDef* def = definitionOf(id);
  if (!def) return 0.0f;
  // Only techBase 1 selects the clan figure; any other value, including the 3 given for unknown
  // names, reads the sphere one.
  return techBase == 1 ? def->clanTonnage : def->sphereTonnage;
}
int WeaponSlots(int id, bool skip, int techBase) {
  // Tested before the lookup, so the flag gives 0 slots even for a valid weapon with a definition.
  if (skip) return 0;
  const CWeaponDef* def = definitionOf(id);
  if (!def) return 0;
  return techBase == 1 ? def->clanSlots : def->sphereSlots;
}
float AmmoTonnagePerRound(int id) {
  const CWeaponDef* def = definitionOf(id);
  return def ? def->tonsPerRound : 0.0f;
}
int WeaponSoundIndex(int id) { return weaponOk(id) ? int(kWeapons[id].sound) : 0; }
void PlayWeaponSound(int id) {
  const int s = WeaponSoundIndex(id);
  // Index 0 covers both bad ids and silent weapons such as LB2XAC. The upper bound matches the
  // size of gWeaponSounds.
  if (s > 0 && s < 15) SoundCuePlay3D(gWeaponSounds[s], nullptr, 1.0f, nullptr, -1.0f);
}

int FindEquipment(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kEquipmentCount; ++i)
    if (std::strcmp(kEquipment[i].name, name) == 0) return i;
  return -1;
}
const char* EquipmentDisplayName(int id) {
  return equipmentOk(id) ? localised(kEquipment[id].msgId, kEquipment[id].name) : "none";
}
bool EquipmentAvailable(int id, uint32_t techMask) {
  return equipmentOk(id) && (kEquipment[id].techMask & techMask) != 0;
}
// Clan figures sit at index 0 and sphere at 1. "case" takes 0 slots for techBase 1 and 1 slot for
// any other.
int EquipmentSlots(int id, int techBase) { return equipmentOk(id) ? kEquipment[id].slots[techBase == 1 ? 0 : 1] : 0; }
float EquipmentTonnage(int id, int techBase) {
  return equipmentOk(id) ? kEquipment[id].tonnage[techBase == 1 ? 0 : 1] : 0.0f;
}
int EquipmentSoundIndex(int id) { return equipmentOk(id) ? int(kEquipment[id].sound) : 0; }
// Takes a sound index rather than an equipment id; PlayEquipmentSoundFor does the conversion.
// "bap" is equipment 4 but sound 2.
void PlayEquipmentSound(int soundIndex) {
  if (soundIndex > 0 && soundIndex < 16) SoundCuePlay3D(gEquipmentSounds[soundIndex], nullptr, 1.0f, nullptr, -1.0f);
}
void PlayEquipmentSoundFor(int id) { PlayEquipmentSound(EquipmentSoundIndex(id)); }

const char* PartName(int id) { return (id >= 1 && id <= 15) ? kPartNames[id] : "none"; }
// Parts 1 to 8 go through the string table and fall back to the internal name, while 9 to 15
// always show the built-in English caption.
const char* PartDisplayName(int id) {
  if (id >= 1 && id <= 8) return localised(uint32_t(kPartCaptionIds[id]), kPartNames[id]);
  return (id >= 9 && id <= 15) ? kPartCaptions[id] : "none";
}
// The leg names are one-way aliases: "lleg" gives 4, which PartName turns back into "lthigh".
// "none" is not listed and gives -1, not 0.
int PartFromName(const char* name) {
  if (!name) return -1;
  static const struct {
    const char* name;
    int id;
  } kOrder[] = {{"hip", 15},   {"torso", 1},  {"larm", 2}, {"rarm", 3},   {"lhand", 9},  {"rhand", 10},
                {"lthigh", 4}, {"rthigh", 5}, {"lleg", 4}, {"rleg", 5},   {"lcalf", 11}, {"rcalf", 12},
                {"lfoot", 13}, {"rfoot", 14}, {"head", 6}, {"ltorso", 7}, {"rtorso", 8}};
  for (const auto& p : kOrder)
    if (std::strcmp(p.name, name) == 0) return p.id;
  return -1;
}
// Null counts as sphere (2), whereas a name that matches neither word gives 3.
int TechBaseFromName(const char* name) {
  if (!name) return 2;
  if (std::strcmp(name, "clan") == 0) return 1;
  if (std::strcmp(name, "sphere") == 0) return 2;
  return 3;
}
const char* MissionKindName(int kind) { return (kind >= 0 && kind < 9) ? kMissionKinds[kind] : "none"; }
int MissionsInOperation(int operation) {
  if (operation == 1 || operation == 2) return 4;
  if (operation == 3 || operation == 4) return 6;
  return 0;
}
// Both pointers are read and written, so neither may be null. From operation 2, mission 4, the
// count reaches 5, beyond the 4 allowed, and rolls over to operation 3, mission 1. From operation
// 4, mission 6, it becomes operation 5, mission 1 and returns true. Callers should stop there:
// operation 5 has no missions, so another call would move on to 6 and return false.
bool NextMission(int* operation, int* mission) {
  *mission += 1;
  if (*mission > MissionsInOperation(*operation)) {
    *operation += 1;
    *mission = 1;
  }
  return *operation == 5;
}

// The sound lookup runs even if the library did not open; the result reports the library alone.
int Load() {
  const bool opened = OpenModelLibrary(kModelLibraryPath);
  for (int i = 1; i < 16; ++i) gEquipmentSounds[i] = qSndFind(kEquipmentSoundNames[i]);
  for (int i = 1; i < 15; ++i) gWeaponSounds[i] = qSndFind(kWeaponSoundNames[i]);
  return opened ? 1 : 0;
}

int Unload() {
  CloseModelLibrary();
  for (CMechDefinition*& def : gDefinitions) {
    if (!def) continue;
    // Free must come before delete, while the object still exists. Nulling the entry afterwards
    // lets ChassisDefinition load it afresh and makes a second Unload harmless here.
    def->Free();
    delete def;
    def = nullptr;
  }
  // The sounds are only forgotten, not released; Load must run again to look them up.
  for (QSndSound*& s : gEquipmentSounds) s = nullptr;
  for (QSndSound*& s : gWeaponSounds) s = nullptr;
  return 1;
}

}  // namespace CMechLib
