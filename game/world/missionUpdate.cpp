// The mission's per-frame update, its objective voice and its end.
#include <algorithm>

#include "common/endScreen.h"
#include "common/eventLog.h"
#include "common/hudCalls.h"
#include "common/worldState.h"
#include "mech/mech.h"
#include "mech/mechParts.h"
#include "pilot/pilotRecordView.h"
#include "qError.h"
#include "qModel.h"
#include "qSound.h"
#include "world/entities.h"
#include "world/mission.h"
#include "world/missionServices.h"
#include "world/moveLog.h"
#include "world/player.h"
#include "world/valves.h"

namespace {
constexpr int kCmdMissionComplete = 113;
constexpr float kFailDelay = 8.0f;
// With no player mech and nothing followed both pointers are null and would compare equal, so the
// mech is tested first.
bool cameraFollowsPlayer() { return GetPlayerMech() && GetFollowedEntity() == GetPlayerMech(); }
}  // namespace

// The clocks advance first, then the sets are evaluated and may queue sounds, and the voice is
// chosen last, once every set has had its say.
void CMission::Update(float dt) {
  elapsed += dt;
  EventLogMissionTime(elapsed);
  MoveLogStep(elapsed);
  timer += countDown ? -dt : dt;
  WorldLightEffectAdvance(&settings, dt);
  ValvePollTimers();
  FieldBaseStep(dt);
  if (waynet) waynet->Update(dt, GetPlayerMech());
  // The wrecks of instant action fade and go; a network game's player respawns; debris fades.
  CMech::UpdateDeadList(dt);
  CMech::UpdateDebris(dt);
  // Only sounds queued during this update compete; one queued since the last update is dropped
  // here.
  queuedSound = nullptr;
  if (failed) {
    // OnFailed sets 8 seconds, so with a dt of 0.5 the sixteenth update after it ends the mission;
    // EndNow sets 0, so the next one does.
    endCountdown -= dt;
    if (endCountdown <= 0.0f) EndMission();
  } else {
    if (objectives.secondary) {
      defaultObjectiveSound = soundSecondary;
      objectives.secondary->Evaluate(true);
    }
    if (!finished) {
      bool complete = false;
      bool wasComplete = false;
      if (objectives.primary) {
        // Read before Evaluate, so the panel opens only in the update where the primary set turns
        // complete.
        wasComplete = objectives.primary->completed;
        defaultObjectiveSound = soundPrimary;
        complete = objectives.primary->Evaluate(true);
      }
      if (complete && objectives.final) {
        if (!wasComplete && cameraFollowsPlayer() &&
            ObjectiveSetsAllowNotice(objectives.primary, objectives.final, objectives.fail))
          HudObjectivesPanelShow();
        defaultObjectiveSound = nullptr;
        // A final set replaces the primary result: the mission completes only when both are met.
        complete = objectives.final->Update();
      }
      if (complete) OnPrimaryComplete();
    }
    // Tested even after success, so a finished mission can still fail. After a new wave or lesson
    // this is already the new fail set.
    if (objectives.fail) {
      defaultObjectiveSound = nullptr;
      if (objectives.fail->Update()) OnFailed();
    }
  }
  PlayQueuedObjectiveSound();
}

void CMission::QueueObjectiveSound(QSndSound* sound, float priority) {
  // A null sound takes the default of the set being evaluated; the final and fail sets have none,
  // so nothing is queued.
  if (!sound) {
    sound = defaultObjectiveSound;
    priority = 0.0f;
  }
  if (!sound) return;
  // On a tie the later sound wins: a primary default at 0 replaces a secondary default at 0.
  if (!queuedSound || priority >= queuedPriority) {
    queuedSound = sound;
    queuedPriority = priority;
  }
}

void CMission::PlayQueuedObjectiveSound() {
  if (playingVoice && qSndIsPlaying(playingVoice) != 1) {
    playingVoice = nullptr;
    playingPriority = -1.0f;
  }
  if (queuedSound) {
    // An equal or higher priority cuts off the playing voice; a lower one is discarded, not kept
    // for later.
    if (!(playingVoice && queuedPriority < playingPriority)) {
      if (playingVoice) qSndStop(playingVoice);
      playingVoice = qSndPlay(queuedSound, 1.0f);
      playingPriority = queuedPriority;
      if (!playingVoice) playingPriority = -1.0f;
    }
  }
  queuedSound = nullptr;
}

void CMission::OnPrimaryComplete() {
  if (finished) return;
  finished = true;
  failed = false;
  const bool hudNoted = cameraFollowsPlayer();
  // Taken before the sets are replaced below, so the notice depends on the sets just completed.
  const bool allow = ObjectiveSetsAllowNotice(objectives.primary, objectives.final, objectives.fail);
  const int record = GetPilotRecordKind();
  // The pilot's record counts the waves: the best wave reaches the pilot file when the battle is
  // booked, and the result screen counts the waves of this run.
  CInstantActionRecord& r = InstantActionRecord();
  bool trainingGoesOn = false;
  const bool waves = record == 2 && (r.scenarioType == 1 || r.scenarioType == 2);
  if (waves) {
    // Done before the increment: completing wave 5 records 5 as best, then the current wave
    // becomes 6.
    if (r.scenarioType == 2) r.highestWave = std::max(r.highestWave, r.currentWave);
    ++r.currentWave;
    ++r.wavesThisRun;
    EventLog("state", {{"wave", r.currentWave}, {"best", r.highestWave}});
    // In scenario type 2, completing wave 20 makes the current wave 21, so no further wave is
    // loaded and finished stays set.
    if (!(r.scenarioType == 2 && r.currentWave > 20)) {
      gModPurgeModels(1, 0);
      ObjectiveSetsClear(&objectives);
      ObjectivesLoad("objectives.qrd", ("ia" + std::to_string(MissionNumber())).c_str(), &objectives);
      ObjectivesAddDestroyEnemies(&objectives);
      // The next wave's opponents.
      InstantAction(false);
      // Cleared so that the next update evaluates the new sets.
      finished = failed = false;
      if (hudNoted) HudObjectivesPanelRefresh();
    }
  } else if (record == 4) {
    ObjectiveSets next;
    if (NextTrainingObjectives(&next)) {
      objectives = next;
      finished = failed = false;
      if (hudNoted) HudObjectivesPanelRefresh();
      trainingGoesOn = true;
    }
  }
  // Priority 2 beats the defaults queued at 0 in the same update.
  if (!trainingGoesOn && !waves) QueueObjectiveSound(soundSuccess, 2.0f);
  if (hudNoted && allow) HudObjectivesPanelShow();
}

void CMission::OnFailed() {
  if (GetPilotRecordKind() == 3) {
    // A network game goes on: the player's mech loses its torso's structure, which destroys it
    // (the death, the kill message and the respawn follow as for any other death).
    if (CWorldEntity* player = GetPlayerMech(); player && player->IsAlive()) {
      CMech* mech = player->AsMech();
      CMechPart* torso = mech ? mech->GetPart(1) : nullptr;
      if (torso && mech->motionState != CMech::kDead)
        torso->SetInternal(0, 0);
      else if (!torso)
        player->alive = 0;
    }
    failed = false;
    return;
  }
  // A repeated failure must not restart the countdown or the sound.
  if (failed) return;
  finished = failed = true;
  endCountdown = kFailDelay;
  if (soundFailed) qSndPlay(soundFailed, 1.0f);
  if (cameraFollowsPlayer()) HudObjectivesPanelShow();
}

void CMission::RequestComplete() { Q_REPORT(1, "YOU CAN'T DO THIS!"); }

void CMission::EndNow() {
  if (GetPilotRecordKind() == 3) return;
  endCountdown = 0.0f;
  finished = failed = true;
}

void CMission::EndMission() {
  switch (GetPilotRecordKind()) {
    case 0:
    case 1:
      HudMessagesSetOpen(false);
      SwitchFadeToEndScreen(END_RESULT, 2.0f);
      break;
    case 2: SwitchFadeToEndScreen(END_RESULT, 2.0f); break;
    case 4: SwitchFadeToEndScreen(END_TRAINING, 2.0f); break;
    default: break;
  }
  HudMessagesSetOpen(false);
}

void CMission::OnCommand(int command) {
  // Command 114 ends here without effect, and 113 works only once the mission is finished or
  // failed.
  if (command != kCmdMissionComplete) return;
  if (failed || finished) EndMission();
}
