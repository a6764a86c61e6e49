// The game's built-in database: the 19 chassis, the 37 weapons, the 15 kinds of equipment,
// internal structure by tonnage, body part names, tech bases and mission kinds. Every other
// part of the game asks here for ids, names, tonnages and rules.
//
// - mechLib.cpp: CMechLib, the built-in chassis, weapon and equipment tables, internal structure,
//   part names, tech bases and missions. Weapon tonnage, slots and ammunition weight come from the
//   CWeaponDef hanging on the engine weapon type of the same name.
//
// - mechLibModels.cpp: the chassis model library "qbd\mechlib.qbd", opened by CMechLib::Load (world
//   load) and closed by Unload; FindModel, LoadMechModel "mech_<chassis>.flt" /
//   "mech_<chassis>_<variant>.flt", LoadHudModel "mech_<chassis>_hud.flt" (read with texture group
//   3, whose pending textures are then loaded).
//
// - Sample chassis "threnn" (tools/sampleData.h, motionSample.h, imgSample.h): its models (near,
//   far with the body a level deeper, and the cockpit cage) in the library, nodes named as the part
//   descriptors plus "butt", two toes a foot, the firepoints and "torso_polys", facing -z; the four
//   limb stubs as inactive trees in the sample world; all gait and canned scripts; the skins, their
//   "_des" derivation, same-size "_dmg" underskins and the eight hole stamps in the mech texture
//   family ("mechtexS.qbd", "rmechtex.qbd"). game/test/mechSample_test.cpp acquires it.
#pragma once

#include <cstdint>

class CMechDefinition;
struct gw_node;

namespace CMechLib {

inline constexpr int kChassisCount = 19;
inline constexpr int kWeaponCount = 37;
inline constexpr int kEquipmentCount = 15;
// Critical slots of a whole mech: no item takes more, none takes fewer than none.
inline constexpr int kMechSlots = 78;

// ---- chassis ---------------------------------------------------------------------------------
int FindChassis(const char* name);  // ignoring case; -1 when none
const char* ChassisName(int id);    // "notmech" outside 0..18
const char* ChassisDisplayName(int id);
// The chassis definition, read on first use and kept until Unload; null outside 0..18 or
// when the definition file is missing or refused (tried again on the next call).
CMechDefinition* ChassisDefinition(int id);
float ChassisTonnage(int id);  // 10 outside
int ChassisSizeClass(int id);  // 0 outside
int ChassisTechBase(int id);   // 1 clan, 2 sphere; 3 outside
int InternalCentreTorso(int id);
int InternalSideTorso(int id);
int InternalArm(int id);
int InternalLeg(int id);

// ---- weapons ---------------------------------------------------------------------------------
int FindWeapon(const char* name);  // ignoring case; -1 for null, empty or none
const char* WeaponName(int id);    // "noweapon" outside 0..36
const char* WeaponDisplayName(int id);
bool WeaponAvailable(int id, uint32_t techMask);
bool WeaponUsesAmmo(int id);
// From the game definition of the engine weapon type of the same name; 0 without one.
float WeaponTonnage(int id, int techBase);
int WeaponSlots(int id, bool skip, int techBase);
// The critical slots of one weapon as the salvage counts them (0 with the flag).
inline int WeaponCriticalSlots(int id, bool skip, int techBase) { return WeaponSlots(id, skip, techBase); }
// The tons of one round of the weapon's ammunition (the salvage's and the configurations'
// tonnage); 0 without a definition.
float AmmoTonnagePerRound(int id);
int WeaponSoundIndex(int id);
void PlayWeaponSound(int id);

// ---- equipment -------------------------------------------------------------------------------
int FindEquipment(const char* name);  // exact, case-sensitive; -1 when none
const char* EquipmentDisplayName(int id);
bool EquipmentAvailable(int id, uint32_t techMask);
int EquipmentSlots(int id, int techBase);
// The critical slots of one equipment item as the salvage counts them.
inline int EquipmentCriticalSlots(int id, int techBase) { return EquipmentSlots(id, techBase); }
float EquipmentTonnage(int id, int techBase);
int EquipmentSoundIndex(int id);
void PlayEquipmentSound(int soundIndex);
void PlayEquipmentSoundFor(int id);

// ---- parts, tech bases, missions -------------------------------------------------------------
const char* PartName(int id);  // "none" for ids without a part
const char* PartDisplayName(int id);
int PartFromName(const char* name);  // exact; "lleg"/"rleg" give the thighs; -1 when none
int TechBaseFromName(const char* name);
const char* MissionKindName(int kind);
int MissionsInOperation(int operation);
// Advances to the next mission; true when the campaign is over (operation 5).
bool NextMission(int* operation, int* mission);

// ---- chassis models (mechLibModels.cpp) ----------------------------------------------------------
inline constexpr const char* kModelLibraryPath = "qbd\\mechlib.qbd";
// Opens the node-tree library of the chassis models (another one open is closed first);
// false when it cannot.
bool OpenModelLibrary(const char* path);
void CloseModelLibrary();
bool ModelLibraryOpen();
// The cached or freshly read tree of that entry name; null without a library or such a tree.
gw_node* FindModel(const char* name);
// The chassis' model tree "mech_<chassis>.flt" (variant 0) or "mech_<chassis>_<variant>.flt",
// and its cockpit cage "mech_<chassis>_hud.flt"; null without a library or such a tree.
gw_node* LoadMechModel(int chassis, int variant);
gw_node* LoadHudModel(int chassis);

// ---- library ---------------------------------------------------------------------------------
// Opens the model library kModelLibraryPath and looks up the equipment and weapon voice
// cues; 1 when the library opened.
int Load();
// Closes the model library, frees every loaded chassis definition (saving their changed
// user configurations) and forgets the cues; 1.
int Unload();

}  // namespace CMechLib
