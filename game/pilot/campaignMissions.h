// The campaign the installed data holds: which missions of the operations' table are there, and
// which one is the last.
#pragma once

// Whether mission `mission` of operation `operation` is in the data: its world's settings
// ("..\data\<kind>\qrdr\world.qrd", the kind as the campaign record names it) hold an entry
// "m<mission>".
bool CampaignMissionInData(int operation, int mission);

// Advances operation and mission to the next campaign mission (CMechLib::NextMission) and
// reports true when there is none. An operation ends with the last mission its world holds, and
// the next operation's first mission follows when the data holds it; the campaign ends after
// the table's last mission, or when the data holds no next one. Data that holds not even the
// first mission (a run without campaign worlds, the records' own tests) keeps the table's
// whole campaign.
bool CampaignNextMission(int* operation, int* mission);

// Whether mission `mission` of operation `operation` is the campaign's last (nothing follows it).
bool CampaignIsLastMission(int operation, int mission);
