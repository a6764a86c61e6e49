// Resources every mech shares: damage tuning by game kind, the radar icons, the animation
// scripts' directory and archive, and the cockpit's alert sounds.
#include <vector>

#include "common/soundCue.h"
#include "common/worldState.h"
#include "mech/mech.h"
#include "mech/mechHud.h"
#include "qSIScript.h"
#include "qSound.h"
#include "qTwoD.h"

// These starting values equal the ones LoadShared picks without a multiplayer record, so the
// tuning is the same before the first load.
float DamageScale = 0.0062f;
float LegDamageScale = 1.0f;
float LegDamageLimit = 0.4f;

namespace {

// The position is the alert index callers pass: 0 is "mech_missilelock", 29 "mech_traitor".
// Inserting or reordering a name shifts the meaning of every later index, and the sound and voice
// arrays below share the same numbering.
const char* const kAlertNames[CMech::kAlertCount] = {
    "mech_missilelock",    "damaged",
    "destroyed",           "mech_chit_main",
    "mech_chit_head",      "mech_chit_ltorso",
    "mech_chit_torso",     "mech_chit_rtorso",
    "mech_chit_larm",      "mech_chit_rarm",
    "mech_chit_lleg",      "mech_chit_rleg",
    "mech_acquirelock",    "mech_low_ammo",
    "mech_no_ammo",        "ammo_explosion",
    "ammo_jettison",       "mech_flush_coolant",
    "coolant_depleted",    "ecm_engaged",
    "single_fire_engaged", "group_fire_engaged",
    "linked_fire_engaged", "mech_friendly_fire",
    "snd_gyro_overload",   "snd_gyro_ok",
    "mech_heat_critical",  "masc_engaged",
    "tc_online",           "mech_traitor",
};

// Indexed by the relation given to GetRadarIcon: 0 ally, 1 enemy, 2 other.
const char* const kRadarIconNames[CMech::kRadarIconCount] = {"hud_mech_ally_sm", "hud_mech_enemy_sm",
                                                             "hud_mech_other_sm"};

QSndSound* gAlertSounds[CMech::kAlertCount] = {};
QSndVoice* gAlertVoices[CMech::kAlertCount] = {};
CQTwoDImage* gRadarIcons[CMech::kRadarIconCount] = {};
// Mechs that died this mission; listed, never owned.

bool validAlert(int index) { return index >= 0 && index < CMech::kAlertCount; }

}  // namespace

void CMech::LoadShared() {
  // The multiplayer record is the network game.
  const bool network = PilotProfileMultiplayerRecord() != nullptr;
  DamageScale = network ? 0.0052f : 0.0062f;
  LegDamageScale = network ? 0.5f : 1.0f;
  LegDamageLimit = network ? 0.35f : 0.4f;
  for (int i = 0; i < kRadarIconCount; ++i) {
    // Frees the icon of an earlier load, so LoadShared may run again without UnloadShared between;
    // on the first run the pointer is null and the delete does nothing. Icon pointers handed out
    // before a reload dangle afterwards.
    delete gRadarIcons[i];
    gRadarIcons[i] = HudRadarIcon(kRadarIconNames[i]);
  }
  CQSIScript::AddPaths("..\\data\\common\\mechs\\animations\\");
  CQSIScript::OpenArchive("qbd\\motion.qbd");
  LoadAlertSounds();
}

void CMech::UnloadShared() {
  CQSIScript::ClearPaths();
  CQSIScript::CloseArchive();
  FreeDebris();
  ClearDeadList();
  // Taken by reference so that the null lands in the array itself; the next LoadShared then has
  // nothing stale to delete.
  for (CQTwoDImage*& icon : gRadarIcons) {
    delete icon;
    icon = nullptr;
  }
}

void CMech::LoadAlertSounds() {
  for (int i = 0; i < kAlertCount; ++i) gAlertSounds[i] = qSndFind(kAlertNames[i]);
}

void CMech::PlayAlert(int index, float volume) {
  if (!validAlert(index)) return;
  // One voice is remembered per alert, the latest, and that is the one StopAlert and FadeAlert act
  // on.
  gAlertVoices[index] = SoundCuePlay3D(gAlertSounds[index], nullptr, volume, nullptr, -1.0f);
}

void CMech::StopAlert(int index, bool fade) {
  if (!validAlert(index) || !gAlertSounds[index]) return;
  if (fade) {
    // Fades to 0 and stops there; unlike the immediate stop below, the voice stays stored, since
    // it is still sounding.
    FadeAlert(index, 1, 0);
    return;
  }
  qSndStop(gAlertVoices[index]);
  gAlertVoices[index] = nullptr;
}

void CMech::FadeAlert(int index, int stopAtEnd, float target) {
  if (!validAlert(index)) return;
  // The stored voice is replaced by the fade's answer, so later calls go on with whatever
  // qSndFadeVoice returned.
  gAlertVoices[index] = qSndFadeVoice(gAlertVoices[index], stopAtEnd, target);
}

QSndVoice* CMech::GetAlertVoice(int index) { return validAlert(index) ? gAlertVoices[index] : nullptr; }

// Callers must expect null: for a relation outside 0..2, and for a valid one before LoadShared or
// after UnloadShared.
CQTwoDImage* CMech::GetRadarIcon(int relation) {
  return relation >= 0 && relation < kRadarIconCount ? gRadarIcons[relation] : nullptr;
}

// The wreckage pieces belong to the mech's death code, which is not in the game yet.
