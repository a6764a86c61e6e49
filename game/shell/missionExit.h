// What the pause screen and the in-mission box do to the mission: the current career record's
// kind, the mission's options lock, ending or restarting the mission, the campaign roll-back,
// and the instant-action result screen. The ways out go to the game event log as they are
// taken.
#pragma once

#include "qGame.h"

// The kind of the current career record: -1 none, 0 lab, 1 campaign, 2 instant action,
// 3 multiplayer, 4 training.
// The mission object's options-lock flag: true keeps the pause screen's options closed.
extern bool gMissionOptionsLocked;
bool MissionOptionsLocked();
// The pause screen's end of the mission, logged as a "state" event (mission "ended", then
// "unload" or "replay"). restart false: the mission is unloaded with its world (the caller
// switches to the menu). restart true: the mission is asked to restart
// (CMission::RequestRestart); the Core state restarts it on its next frame.
void MissionEndNow(bool restart);
// Unloads the mission that MissionEndNow ended, once the screen that ended it is gone (the
// main menu's start calls it); nothing when none is pending.
void MissionFinishEnd();
// The restart itself: a campaign mission's carry-over and checkpoint are rolled back, the mission
// is unloaded with its world kept, and the Load state loads it again and launches it by itself
// (mission time 0, every vehicle at its start).
void MissionRestartNow();
// The campaign record drops the mission's effects on its inventories (CCampaignRecord::RollBack)
// and lets go of its lancemates' live mechs; a "state" event (campaign "rolled back") tells it.
void CampaignRollBack();
// The instant-action result screen (the second Win State).
CQGameState* InstantActionResultState();
