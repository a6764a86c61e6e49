// What the mech asks of the current pilot and the records of its game: the campaign's salvage,
// the instant-action kill counts, the network game's teams and the pilot's name. The pilot room
// defines them (pilot/pilotRecordView.cpp, pilot/pilotProfile.cpp).
#pragma once

class CSalvageInventory;

// Whether the current record is the campaign's (what the campaign's salvage needs).
bool CampaignRecordCurrent();
// The salvage of this mission in the campaign record the mission reads (never null), and the
// current campaign record's stock (null unless the current record is the campaign's).
CSalvageInventory* CampaignRecordSalvage();
CSalvageInventory* CampaignStock();
// Adds kills to the instant-action record: the player's, the allies', the enemies'.
void InstantActionAddKills(int player, int allied, int enemy);
// Whether the current pilot's network game is played in teams (false without a pilot or game).
bool CurrentPilotTeamPlay();
// The current pilot's name; null without a current pilot.
const char* CurrentPilotName();
