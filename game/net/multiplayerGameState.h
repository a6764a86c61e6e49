// The network game's records, one per machine that the network layer can run in one process
// (a machine is chosen by qNetSelectPeer): registration, timing, the local mech, the mission
// clock, the HUD lines shown, the reports made, the drops and ends counted.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CMech;
class CPilotProfile;
struct QDecCraterRequest;

inline constexpr int kMpPeers = 8;
// The HUD lines a machine keeps of a network game (the HUD's own window shows four).
inline constexpr size_t kMpHudLinesKept = 256;

struct MpGame {
  bool registered = false;
  uint32_t timingSequence = 1;
  uint32_t lastTimingTarget = 0;
  bool warned = false;
  bool replayingActivation = false;
  bool replayingCrater = false;
  uint32_t lastSendTime = 0;  // ms the last completed state message took
  float nextTimingTime = 0;
  CMech* local = nullptr;
  const CMech* craterOwner = nullptr;
  float remaining = 0;  // the mission clock: counting down with a time limit, up without
  bool timeLimit = false;
  CPilotProfile* pilot = nullptr;     // the pilot current while the machine was selected last
  std::vector<std::string> hudLines;  // the last HUD lines this machine showed, oldest first
  std::set<std::pair<uint32_t, int>> reported;
  int dropped = 0;
  int ends = 0;           // how often the game ended on this machine
  bool hostLeft = false;  // the host went and nobody else was left: the session is over
  std::map<int32_t, std::pair<int32_t, int32_t>> loggedScores;  // kills and self-kills logged
};
extern MpGame gMpGames[kMpPeers];
// The records of the machine the network layer has selected.
MpGame& MpCurrentGame();

// What makes a crater the host relays (the deformable-terrain client's checked maker).
extern int (*gMpCraterMaker)(const QDecCraterRequest*);
