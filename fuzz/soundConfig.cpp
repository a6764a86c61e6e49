// Fuzzes the sound configuration: any sounds.qrd opens a headless sound module (the loopback
// device) with the game's cue reader, every set loads, every sound named is played through its
// cue, every group is started and ticked, and everything closes again. The loopback device is
// kept between inputs (each one still opens and closes it): making its context afresh per input
// cost more than the input.
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "../tools/soundSynth.h"
#include "common/soundCue.h"
#include "common/worldState.h"
#include "fuzzReader.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "qSound.h"
#include "qUtil.h"
#include "sound/plSound.h"
#include "world/mission.h"

namespace {
void setUpOnce() {
  if (!FuzzReaderSetUpOnce("soundConfig")) return;
  plSndKeepLoopback(true);
  soundsynth::writeBank("soundsH.qbd", soundsynth::sampleSounds(true));
}

int gPlays = 0;

void playNames(const qRdrValue* list, int depth) {
  for (int i = 1; i <= qRdrItemCount(list) && gPlays < 400; ++i) {
    const qRdrValue& v = list->list[i];
    if (v.type == Q_RDR_LIST && depth < 16) playNames(&v, depth + 1);
    if (v.type == Q_RDR_STRING && v.s)
      if (QSndSound* s = qSndFind(v.s)) {
        ++gPlays;
        // Through the sound's cue (its gate and subtitle), at a mission time that moves on.
        Mission().elapsed = static_cast<float>(gPlays);
        SoundCuePlay(s, 1.0f);
      }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpOnce();
  const char* name = "fuzz_sounds.qrd";
  FuzzWriteFile(name, data, size);
  gPlays = 0;
  qSndInit(nullptr);
  if (qSndOpen(nullptr, name, SoundCueRead, size > 0 && (data[0] & 1))) {
    for (int i = 0; i < qSndSetCount(); ++i) qSndLoadSet(qSndGetSet(i)->name);
    // Every word of the configuration that names a sound or a group is played.
    if (qRdrValue* tree = qRdrParseText(reinterpret_cast<const char*>(data), size)) {
      playNames(tree, 0);
      qRdrFree(tree);
    }
    qVec3 at{10, 0, -10};
    for (int frame = 0; frame < 12; ++frame) {
      qTimerFrameTime = 0.05f;
      qTimerRealTime += 0.05f;
      qSndUpdate(1);
      if (frame == 0) {
        qList* snap = qSndListPlaying();
        qSndStopList(snap);
        qSndResumeList(snap);
        qSndFreeList(snap);
      }
      qSndPlay3D(qSndFind("hum"), &at, 0.5f, nullptr);
    }
    qSndStopGroups();
  }
  qSndCloseWith(SoundCueFree);
  qSndShutdown();
  std::remove(name);
  qErrClearRecords();
  return 0;
}
