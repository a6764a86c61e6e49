/*
 * Turns a chassis's reader file into a CMechDefinition: movement and aiming figures, skins,
 * firepoints and ready-made configurations. Load opens the file and hands the tree to a new
 * definition, whose Parse starts from built-in defaults and overwrites those the file names.
 * Firepoints are read before configurations, because a weapon stores the index of its firepoint
 * and may append a new one. BindFirepoints later ties them to the nodes of a loaded model.
 * Firepoint names point into the reader tree, so the tree has to live as long as the definition.
 */
#include "mech/mechReader.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mech/mechLib.h"
#include "qClass.h"
#include "qError.h"
#include "qReader.h"
#include "qUtil.h"

namespace {

constexpr float kDeg = 3.14159265358979f / 180.0f;

// A message name's localised text, or the name itself when the library has no such message.
const char* localName(const char* name) {
  if (!name) return "";
  return qLocGetId(name) ? qLocString(name) : name;
}

// Items are numbered from 1, up to and including the count. An index past the end or an item of
// another type gives null, which lets callers probe optional items without checking the length
// first.
const char* stringItem(const qRdrValue* list, int i) {
  if (!list || list->type != Q_RDR_LIST || i > qRdrItemCount(list)) return nullptr;
  return list->list[i].type == Q_RDR_STRING ? list->list[i].s : nullptr;
}

const qRdrValue* listItem(const qRdrValue* list, int i) {
  if (!list || list->type != Q_RDR_LIST || i > qRdrItemCount(list)) return nullptr;
  return list->list[i].type == Q_RDR_LIST ? &list->list[i] : nullptr;
}

// A key whose value is not a list counts as absent, so the caller skips the whole block and its
// defaults stand.
const qRdrValue* findList(const qRdrValue* root, const char* key) {
  const qRdrValue* v = qRdrFind(root, key);
  return v && v->type == Q_RDR_LIST ? v : nullptr;
}

// Leaves *out alone when the key is missing; that is how the constructor's defaults survive Parse.
void getDegrees(const qRdrValue* root, const char* key, float* out) {
  float v;
  if (qRdrGetFloat(root, key, &v)) *out = v * kDeg;
}

bool getFlag(const qRdrValue* root, const char* key) {
  char c = 0;
  qRdrGetFlag(root, key, &c);
  return c != 0;
}

}  // namespace

void CMechPartDescriptor::Init(int id) {
  name = CMechLib::PartName(id);
  partId = id;
}

// Takes over readerTree, which Free releases. Angles are held in radians, and these values stay in
// force for each key the file leaves out.
CMechDefinition::CMechDefinition(int chassisId, qRdrValue* readerTree)
    : chassis(chassisId),
      tree(readerTree),
      leanAngle(25 * kDeg),
      shakeAmp{28 * kDeg, 25 * kDeg, 12.6f * kDeg},
      torsoLimits{100 * kDeg, 20 * kDeg, -12 * kDeg},
      recoilTwist(20 * kDeg),
      aimPitch{-80 * kDeg, 70 * kDeg},
      aimYaw{-80 * kDeg, 80 * kDeg} {}

CMechDefinition::~CMechDefinition() { Free(); }

// Returns a definition the caller must delete, or null. A file that can't be opened gives null
// without a report; one that Parse refuses is reported first, while def still exists to supply the
// version.
CMechDefinition* CMechDefinition::Load(int chassisId) {
  char file[64];
  std::snprintf(file, sizeof file, "dfn_%s.qrd", CMechLib::ChassisName(chassisId));
  qRdrValue* t = qRdrOpen(file, "..\\data\\common\\qrdr\\mechs", 0);
  if (!t) return nullptr;
  auto* def = new CMechDefinition(chassisId, t);
  if (!def->Parse()) {
    Q_REPORT(QERR_WARNING, "Mech definition %s refused (version %d; 2 expected)", file, def->version);
    def->Free();
    delete def;
    return nullptr;
  }
  return def;
}

// Configurations are saved before they are destroyed, and the tree goes last because firepoint
// names point into it. After a refused Parse there are no configurations yet, so nothing is saved.
void CMechDefinition::Free() {
  if (configs) configs->SaveIfChanged();
  skins.reset();
  configs.reset();
  firepoints.clear();
  if (tree) tree = qRdrFree(tree);
}

// Exact, case-sensitive search; with duplicate names the first wins. Weapons keep the returned
// index as their location, so firepoints must not be reordered or removed once configurations are
// built.
int CMechDefinition::FindFirepoint(const char* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < firepoints.size(); ++i)
    if (firepoints[i]->name && std::strcmp(firepoints[i]->name, name) == 0) return int(i);
  return -1;
}

bool CMechDefinition::Parse() {
  // A second pass would append every firepoint again, so a definition that is already parsed
  // returns at once.
  if (loaded) return true;
  const qRdrValue* root = tree;
  const int tech = CMechLib::ChassisTechBase(chassis);
  int v = 0;
  if (!qRdrGetInt(root, "version", &v)) return false;
  version = v;
  if (version != 2) return false;
  chicken = getFlag(root, "chicken");

  float turn = 1.2566368f, accel = 0.5f, decel = 1.3f, turnAccel = 1.5f;
  qRdrGetFloat(root, "max_turn_rate", &turn);
  qRdrGetFloat(root, "accel_rate", &accel);
  qRdrGetFloat(root, "decel_rate", &decel);
  qRdrGetFloat(root, "turn_accel_factor", &turnAccel);
  // The default 1.2566368 becomes 0.6283184. The halved figure goes to each configuration, where
  // an engine block's own max_turn_rate replaces it as read.
  turn *= 0.5f;

  qRdrGetFloat(root, "crouch_height", &crouchHeight);
  int mm[2] = {engineMin, engineMax};
  if (qRdrGetInt2(root, "engine_minmax", mm)) engineMin = mm[0];
  engineMax = 400;

  float limits[3];
  // The file gives the last two limits in the opposite order to the member: the defaults of 100,
  // 20 and -12 degrees would be written 100 -12 20.
  if (qRdrGetVec3(root, "torso_limits", limits)) {
    torsoLimits[0] = limits[0] * kDeg;
    torsoLimits[1] = limits[2] * kDeg;
    torsoLimits[2] = limits[1] * kDeg;
  }
  if (const qRdrValue* shake = findList(root, "torso_shake")) {
    getDegrees(shake, "pitch_amp", &shakeAmp[0]);
    getDegrees(shake, "yaw_amp", &shakeAmp[1]);
    getDegrees(shake, "roll_amp", &shakeAmp[2]);
    qRdrGetFloat(shake, "freq", &shakeFreq);
    qRdrGetFloat(shake, "damp_freq", &shakeDamp);
  }
  qRdrGetVec2(root, "lod_range", switchDistances);
  getDegrees(root, "lean_angle", &leanAngle);
  qRdrGetFloat(root, "lean_factor", &leanRate);
  qRdrGetFloat(root, "lean_speed", &leanSpeed);
  float bend;
  // Stored as the sine of the angle, not the angle: a bend of 30 degrees is kept as 0.5.
  if (qRdrGetFloat(root, "recoil_bend", &bend)) recoilBend = std::sin(bend * kDeg);
  qRdrGetFloat(root, "recoil_slide", &recoilSlide);
  getDegrees(root, "recoil_twist", &recoilTwist);
  qRdrGetFloat(root, "aim_slerp_freq", &aimSlerpRate);
  getDegrees(root, "aim_min_pitch", &aimPitch[0]);
  getDegrees(root, "aim_max_pitch", &aimPitch[1]);
  getDegrees(root, "aim_min_yaw", &aimYaw[0]);
  getDegrees(root, "aim_max_yaw", &aimYaw[1]);
  qRdrGetFloat(root, "aim_arm_pitch_factor", &aimArmPitchFactor);
  aimIgnoreArms = getFlag(root, "aim_ignore_arms");

  // Skins: pairs of a name and a list of textures.
  if (const qRdrValue* list = findList(root, "skins")) {
    const int items = qRdrItemCount(list);
    skins = std::make_unique<CMechSkinList>(items / 2);
    CMechSkin* first = nullptr;
    // Steps over whole pairs, so a name left without a partner at the end is ignored: with 5
    // items, i takes 1 and 3.
    for (int i = 1; i + 1 <= items; i += 2) {
      const char* pairName = stringItem(list, i);
      const qRdrValue* textures = listItem(list, i + 1);
      if (!pairName || !textures) continue;
      const char* skinName = localName(pairName);
      const bool damage = std::strcmp(skinName, "damage") == 0;
      // A damage skin, or one met before there is a base, gets its full texture list; others are
      // derived from the base using just their first texture. For "damage", "a", "b", the first
      // two are built in full, "a" becomes the base and "b" is derived from it.
      if (!first || damage) {
        auto* skin = new CMechSkin(skinName, qRdrItemCount(textures));
        for (int k = 1; k <= qRdrItemCount(textures); ++k) {
          // A number holds a texture's place with an empty entry, so the textures after it keep
          // their positions.
          const qRdrValue& t = textures->list[k];
          if (t.type == Q_RDR_INT)
            skin->AddTexture(nullptr, nullptr);
          else if (t.type == Q_RDR_STRING)
            skin->AddTexture(t.s, nullptr);
          else if (t.type == Q_RDR_LIST)
            skin->AddTexture(stringItem(&t, 1), stringItem(&t, 2));
        }
        // The skins after the first are derived from it: only a skin the list keeps for good
        // may be that base (a second damage skin replaces, and frees, the first; a skin
        // without a name is refused and freed).
        if (skins->Add(skin) && !damage && !first) first = skin;
      } else if (CMechSkin* derived = first->Derive(skinName, stringItem(textures, 1))) {
        skins->Add(derived);
      }
    }
  }

  // Firepoints: pairs of a name and a list of settings.
  if (const qRdrValue* list = findList(root, "firepoints")) {
    const int items = qRdrItemCount(list);
    for (int i = 1; i + 1 <= items; i += 2) {
      const char* fpName = stringItem(list, i);
      const qRdrValue* settings = listItem(list, i + 1);
      if (!fpName || !settings) continue;
      auto fp = std::make_unique<CMechFirepoint>();
      fp->name = fpName;
      qRdrGetFloat(settings, "radius", &fp->radius);
      qRdrGetFloat(settings, "share", &fp->share);
      fp->location = CMechLib::PartFromName(qRdrGetString(settings, "part"));
      firepoints.push_back(std::move(fp));
    }
  }

  // Each id is also the index into parts, so the array must reach 15. Entries 0, 7 and 8 are not
  // initialised here.
  for (int id : {15, 1, 2, 3, 9, 10, 4, 5, 11, 12, 13, 14, 6}) parts[id].Init(id);

  if (const qRdrValue* list = findList(root, "configurations")) {
    const int items = qRdrItemCount(list);
    configs = std::make_unique<CMechConfigList>(chassis, items / 2);
    for (int i = 1; i + 1 <= items; i += 2) {
      const char* pairName = stringItem(list, i);
      const qRdrValue* d = listItem(list, i + 1);
      if (!pairName || !d) continue;
      auto* c = new CMechConfig(chassis, localName(pairName));
      configs->Append(c);
      c->motionVector[1] = turn;
      c->motionValues[0] = accel;
      c->motionValues[1] = decel;
      c->motionValues[2] = turnAccel;
      // Tests the name as written in the file, not its localised text, so the mark does not depend
      // on the language.
      if (std::strncmp(pairName, "train", 5) == 0) c->spare = 1;

      if (const qRdrValue* equipment = findList(d, "equipment")) {
        // Kept across the loop: an entry that names no tech base takes the one used before it, and
        // 0 falls back to the chassis's own.
        int e = 0;
        for (int k = 1; k <= qRdrItemCount(equipment); ++k) {
          const qRdrValue& el = equipment->list[k];
          const char* eqName = nullptr;
          int location = -1;
          if (el.type == Q_RDR_STRING) {
            eqName = el.s;
          } else if (el.type == Q_RDR_LIST) {
            eqName = stringItem(&el, 1);
            location = CMechLib::PartFromName(stringItem(&el, 2));
            if (qRdrItemCount(&el) >= 3) e = CMechLib::TechBaseFromName(stringItem(&el, 3));
          }
          if (e == 0) e = tech;
          const int id = CMechLib::FindEquipment(eqName);
          // Unknown equipment is dropped without a report, unlike an unknown weapon below.
          if (id == -1) continue;
          CSalvageEquipment key;
          key.id = id;
          key.tech = e;
          if (CSalvageItem* added = c->AddItem(&key, 1)) added->location = location;
        }
      }
      if (const qRdrValue* internal = findList(d, "internal")) {
        const char* s = stringItem(internal, 1);
        if (s && strcasecmp(s, "endosteel") == 0) c->endoSteel = 1;
      }
      int rating = 200;
      bool xl = false;
      if (const qRdrValue* engine = findList(d, "engine")) {
        qRdrGetInt(engine, "rating", &rating);
        xl = getFlag(engine, "xl");
        qRdrGetFloat(engine, "max_turn_rate", &c->motionVector[1]);
      }
      c->engine.SetRating(rating);
      c->engine.xl = xl;

      if (const qRdrValue* armor = findList(d, "armor")) {
        const bool ferro = getFlag(armor, "ferro-fibrous");
        float mass = 0;
        qRdrGetFloat(armor, "mass", &mass);
        // Half-ton plates; a damaged file's mass beyond any int (or not a number) is held in range.
        const float plates = std::isnan(mass) ? 0.0f : std::clamp(std::floor(mass * 2 + 0.5f), -1e9f, 1e9f);
        c->AddEquipment(ferro ? 2 : 1, tech, int(plates));
        int legs = 0, arms = 0, head = 0, torso[2] = {0, 0}, torsolr[2] = {0, 0};
        qRdrGetInt(armor, "legs", &legs);
        qRdrGetInt(armor, "arms", &arms);
        qRdrGetInt(armor, "head", &head);
        qRdrGetInt2(armor, "torso", torso);
        qRdrGetInt2(armor, "torsolr", torsolr);
        // Paired parts share one figure, so legs of 20 puts 20 on each leg and adds 40 to the
        // total compared below.
        int* p = c->armorPoints;
        p[CMechConfig::LLEG] = p[CMechConfig::RLEG] = legs;
        p[CMechConfig::LARM] = p[CMechConfig::RARM] = arms;
        p[CMechConfig::HEAD] = head;
        p[CMechConfig::CT_FRONT] = torso[0];
        p[CMechConfig::CT_REAR] = torso[1];
        p[CMechConfig::LT_FRONT] = p[CMechConfig::RT_FRONT] = torsolr[0];
        p[CMechConfig::LT_REAR] = p[CMechConfig::RT_REAR] = torsolr[1];
        const int computed = CMechConfig::ArmorPointsFromTons(c->armorKind, c->ferro, c->armorTons);
        const int assigned = c->SumArmorPoints();
        // Written as a negation so that a NaN mass is reported too. The configuration is kept as
        // read either way.
        if (!(mass > 0) || computed != assigned)
          Q_REPORT(QERR_WARNING,
                   "***ARMOR ALLOCATION ERROR***\n  Armor Allocation Error (%s: %s configuration)\n  Mass %.2f tons of "
                   "%s armor\n  Computed Factor (%d), Assigned Factor (%d)\n    Head               :  %d\n    Center "
                   "Torso       :  %d\n    Center Torso (rear):  %d\n    R/L Torso          :  %d\n    R/L Torso "
                   "(rear)   :  %d\n    R/L Arm            :  %d\n    R/L Leg            :  %d",
                   CMechLib::ChassisName(chassis), c->name.c_str(), double(mass), ferro ? "ferro-fibrous" : "standard",
                   computed, assigned, head, torso[0], torso[1], torsolr[0], torsolr[1], arms, legs);
      }

      if (const qRdrValue* weapons = findList(d, "weapons")) {
        int count = qRdrItemCount(weapons);
        if (count > kMaxWeapons) {
          Q_REPORT(QERR_WARNING, "Too Many Weapons (%d>%d) in (%s:%s)", count, int(kMaxWeapons),
                   CMechLib::ChassisName(chassis), c->name.c_str());
          count = kMaxWeapons;
        }
        for (int k = 1; k <= count; ++k) {
          const qRdrValue* w = listItem(weapons, k);
          if (!w) continue;
          const char* wName = stringItem(w, 1);
          const int id = CMechLib::FindWeapon(wName);
          if (id == -1) {
            Q_REPORT(QERR_WARNING, "Unrecognized Weapon (%s)", wName ? wName : "");
            continue;
          }
          const char* fpName = stringItem(w, 2);
          int slot = FindFirepoint(fpName);
          // An unknown firepoint is created on the spot, and later weapons naming it find the same
          // one. A weapon without a firepoint name gets a new nameless entry each time, since
          // FindFirepoint never matches null.
          if (slot == -1) {
            auto fp = std::make_unique<CMechFirepoint>();
            fp->name = fpName;
            fp->share = -1.0f;
            firepoints.push_back(std::move(fp));
            slot = int(firepoints.size()) - 1;
          }
          int rounds = 0, ammoLocation = -1, extra[3] = {0, 0, 0};
          if (const qRdrValue* ammo = findList(w, "ammo")) {
            if (qRdrItemCount(ammo) >= 1 && ammo->list[1].type == Q_RDR_INT) rounds = ammo->list[1].i;
            ammoLocation = CMechLib::PartFromName(qRdrGetString(ammo, "part"));
            if (const qRdrValue* ex = findList(ammo, "extra"))
              for (int x = 1; x <= std::min(3, qRdrItemCount(ex)); ++x)
                if (ex->list[x].type == Q_RDR_INT) extra[x - 1] = ex->list[x].i;
          }
          int group = 0;
          qRdrGetInt(w, "group", &group);
          // The file counts groups from 1: 1 to 5 become 0 to 4, a missing group becomes 0 and 9
          // becomes 4.
          group = std::clamp(group - 1, 0, 4);
          CSalvageItem* weapon = c->AppendNew(SALVAGE_WEAPON, id, tech, 1, group);
          // For a weapon, location is an index into firepoints; for its ammunition below, it is a
          // part id.
          weapon->location = slot;
          // Extra loads count only beside a non-zero main load. 120 rounds with extras 60 and 60
          // make three separate items in the same part.
          if (rounds != 0) {
            c->AppendNew(SALVAGE_AMMO, id, 0, rounds, 0)->location = ammoLocation;
            for (int x : extra)
              if (x != 0) c->AppendNew(SALVAGE_AMMO, id, 0, x, 0)->location = ammoLocation;
          }
        }
      }
      // Comes last in the pass, once all the items, engine and armour from the file are in place.
      c->UpdateChecksum();
    }
    configs->Load();
  }

  loaded = 1;
  return true;
}

// Call after Parse, which fills the list. Each entry's partId and offset are rewritten, so it can
// be run again for another model; without a model or a matching node they become -1 and zero.
void CMechDefinition::BindFirepoints(gw_node* modelRoot) {
  for (auto& fp : firepoints) {
    gw_node* node = (modelRoot && fp->name) ? gwNodeFindSubNode(modelRoot, fp->name) : nullptr;
    if (!node) {
      fp->partId = -1;
      fp->offset[0] = fp->offset[1] = fp->offset[2] = 0;
      Q_REPORT(QERR_WARNING, "Firepoint %s of %s has no node in the model", fp->name ? fp->name : "",
               CMechLib::ChassisName(chassis));
      continue;
    }
    // The low byte of kind_bits holds the part id, with 0 meaning none: 0x0203 gives part 3,
    // 0x0200 gives -1.
    const int part = int(node->kind_bits & 0xFF);
    fp->partId = part ? part : -1;
    gwObject3DGetTranslate(node, fp->offset);
  }
}
