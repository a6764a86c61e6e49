// The sound module on the loopback device with sounds of the test's own making, the cue
// reader installed, and the mission and its records cleared: what the mission's tests share.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../../tools/soundSynth.h"
#include "common/soundCue.h"
#include "common/soundCueState.h"
#include "common/worldState.h"
#include "hud/hudMission.h"
#include "pilot/pilotRecordView.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "qSound.h"
#include "qUtil.h"
#include "shell/endScreenRequests.h"
#include "sound/plSound.h"
#include "world/mission.h"
#include "world/valves.h"

namespace missiontest {

inline void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::vector<uint8_t> toneWav(double seconds, double hz = 440) {
  const soundsynth::Format f{22050, 16, 1};
  return soundsynth::wav(f, soundsynth::pcm(f, soundsynth::tone(f, seconds, {{hz, 0.5}})));
}

// Clears what the mission and its records remember between tests of one process.
inline void resetMission() {
  CMission& m = Mission();
  ObjectiveSetsClear(&m.objectives);  // the training record keeps its own
  m.salvage.Clear();
  m.elapsed = m.timer = m.endCountdown = 0.0f;
  m.finished = m.failed = m.loaded = false;
  m.queuedSound = nullptr;
  m.playingVoice = nullptr;
  m.playingPriority = -1.0f;
  m.defaultObjectiveSound = nullptr;
  m.soundSuccess = m.soundFailed = m.soundPrimary = m.soundSecondary = nullptr;
  m.waynet = m.missionWaynet = nullptr;
  HudMissionRecordGet() = HudMissionRecord{};
  gEndScreenRequests = {};
  TrainingRecord().objectives.ClearSets();
  CInstantActionRecord& ia = InstantActionRecord();
  ia.scenarioType = 0;
  ia.currentWave = 1;
  ia.highestWave = ia.wavesThisRun = 0;
  SetPilotRecord(true, 1);
  SetPlayerMech(nullptr);
  SetFollowedEntity(nullptr);
  ValveClearAll();
  gSoundCues.subtitles = false;
}

class SoundFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    qListPoolInit(64);
    qRdrInit(nullptr);
    qErrSetEcho(0);
    qErrClearRecords();
    qTimerInit();
    ASSERT_EQ(qSndInit(nullptr), 1);
    resetMission();
  }
  void TearDown() override {
    resetMission();
    qSndCloseWith(SoundCueFree);
    qSndShutdown();
    plSndClose();
    qRdrTerm();
    qListPoolTerm();
  }
  // Opens the module over a configuration whose sounds are tones of the given seconds.
  void open(const std::string& config, const std::vector<std::string>& names, double seconds = 0.2) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> bank;
    for (const std::string& n : names) bank.push_back({n + ".wav", toneWav(seconds)});
    ASSERT_TRUE(soundsynth::writeBank("soundsH.qbd", bank));
    writeText("sounds.qrd", config);
    ASSERT_EQ(qSndOpen(nullptr, "sounds.qrd", SoundCueRead, 0), 1);
  }
};

}  // namespace missiontest
