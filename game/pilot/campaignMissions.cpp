// The campaign the installed data holds.
#include "pilot/campaignMissions.h"

#include <cstdio>
#include <string>

#include "core/plCore.h"
#include "mech/mechLib.h"
#include "qReader.h"

namespace {

// The mission kind of a campaign mission, as CCampaignRecord::GetMissionKind names it.
const char* kindName(int operation, int mission) {
  switch (operation) {
    case 1: return CMechLib::MissionKindName(0);
    case 2: return CMechLib::MissionKindName(1);
    case 3: return CMechLib::MissionKindName(2);
    // Operation 4 spans two worlds: missions 1 to 3 use kind 3 and later ones kind 4, so 4/3 and
    // 4/4 are looked up in different files.
    case 4: return CMechLib::MissionKindName(mission <= 3 ? 3 : 4);
    default: return nullptr;
  }
}

std::string readText(const std::string& path) {
  std::string text;
  FILE* f = plFopen(path.c_str(), "rb");
  if (!f) return text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return text;
}

}  // namespace

bool CampaignMissionInData(int operation, int mission) {
  const char* kind = kindName(operation, mission);
  if (!kind || mission < 1) return false;
  char path[160];
  std::snprintf(path, sizeof path, "..\\data\\%s\\qrdr\\world.qrd", kind);
  const std::string text = readText(path);
  // A missing file and an empty one both come back from readText as empty text, and both mean that
  // the mission is absent.
  if (text.empty()) return false;
  qRdrValue* root = qRdrParseText(text.data(), text.size());
  if (!root) return false;
  const std::string entry = "m" + std::to_string(mission);
  const bool found = qRdrFind(root, entry.c_str()) != nullptr;
  qRdrFree(root);
  return found;
}

bool CampaignNextMission(int* operation, int* mission) {
  if (CMechLib::NextMission(operation, mission)) return true;
  // NextMission has already advanced both values. That step stands when the data lacks even 1/1 or
  // when it holds the mission stepped to.
  if (!CampaignMissionInData(1, 1) || CampaignMissionInData(*operation, *mission)) return false;
  // The operation's world holds no more missions: the next operation's first one follows.
  if (*mission == 1) return true;
  *operation += 1;
  *mission = 1;
  return *operation > 4 || !CampaignMissionInData(*operation, 1);
}

// The parameters are copies, so the caller's values stay as they were.
bool CampaignIsLastMission(int operation, int mission) { return CampaignNextMission(&operation, &mission); }
