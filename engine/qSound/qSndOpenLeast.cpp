// Opening the sound system and its master volume, until the sound sets exist: nothing is
// loaded, the volume is kept in the SoundVolume setting.
#include "qSettings.h"
#include "qSound.h"

namespace {
int gOpen = 0;
float gVolume = 1.0f;
}  // namespace

int qSndOpen(void*, const char*, qSndConfigCallback, int) {
  gOpen = 1;
  return 1;
}

int qSndCloseWith(qSndConfigCallback) {
  if (!gOpen) return 0;
  gOpen = 0;
  return 1;
}

float qSndSetMasterVolume(float volume) {
  if (qSetting* s = qSettingsFind("SoundVolume"); s && s->type == Q_SETTING_FLOAT)
    s->value.f = volume;
  else
    gVolume = volume;
  return volume;
}
