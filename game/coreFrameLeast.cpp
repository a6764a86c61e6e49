// One in-mission frame without drawing.
#include "coreFrameLeast.h"

#include <mutex>

#include "mission.h"
#include "qClass.h"
#include "qSound.h"
#include "sensors.h"
#include "soundCue.h"

void MissionHeadlessFrame(float dt) {
  gwListRunActionCallbacks();
  {
    // The inner block drops the lock before the mission update, where a SoundFindLocked call would
    // otherwise deadlock.
    std::lock_guard<std::mutex> hold(SoundLookupLock());
    qSndUpdate(1);
  }
  SensorPass();
  Mission().Update(dt);
}
