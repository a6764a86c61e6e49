// The sound module's life cycle, the device, playback formats, the volume scale and the
// report of failed device calls.
#include <cmath>
#include <cstring>

#include "qSettings.h"
#include "qSndLocal.h"

// Its pointers may aim at its own local fields, as qSndInit sets them when a setting is missing,
// so a copy of the record would still point into this one. Before qSndInit and after qSndShutdown
// they are null.
QSndModule gSnd;

namespace {

const char* dsErrorName(int code) {
  switch (code) {
    case PL_SND_ERR_GENERIC: return "DSERR_GENERIC";
    case PL_SND_ERR_INVALIDPARAM: return "DSERR_INVALIDPARAM";
    case PL_SND_ERR_OUTOFMEMORY: return "DSERR_OUTOFMEMORY";
    case PL_SND_ERR_BADFORMAT: return "DSERR_BADFORMAT";
    case PL_SND_ERR_NODRIVER: return "DSERR_NODRIVER";
    case PL_SND_ERR_CONTROLUNAVAIL: return "DSERR_CONTROLUNAVAIL";
    case PL_SND_ERR_INVALIDCALL: return "DSERR_INVALIDCALL";
    default: return "UNKNOWN";
  }
}

void freeFormats() {
  for (QSndFormat& f : gSnd.playback) {
    std::free(f.file);
    f = {};
  }
  for (int& h : gSnd.hasPlayback) h = 0;
}

}  // namespace

int qSndReportDSError(int code, const char* module, int line) {
  if (code == PL_SND_OK) return 1;
  qErrReport(QERR_FAILURE, module, line, "DirectSound Error [%s]", dsErrorName(code));
  return 0;
}

int qSndInit(void* window) {
  if (gSnd.initialised) return 0;
  gSnd = QSndModule{};
  gSnd.initialised = 1;
  gSnd.window = window;
  qSetting* s = qSettingsFind("SoundLOD");
  gSnd.soundLOD = s ? &s->value.i : &gSnd.localLOD;
  s = qSettingsFind("MuteSound");
  gSnd.muteSound = s ? &s->value.i : &gSnd.localMute;
  s = qSettingsFind("SoundVolume");
  gSnd.masterVolume = s ? &s->value.f : &gSnd.localVolume;
  // qSndIsMuted tests this copy, so a change to the setting does not by itself mute anything.
  gSnd.muteValue = *gSnd.muteSound;
  qSndQueueReset();
  qSndCdReset();
  return 1;
}

int qSndCreateDirectSound(void*) { return plSndOpen() ? 1 : 0; }

int qSndOpen(void* window, const char* configFile, QSndConfigFn callback, int demo) {
  if (!gSnd.initialised || gSnd.open) return 0;
  if (window) gSnd.window = window;
  if (!qSndCreateDirectSound(gSnd.window)) return 0;
  // Set before the configuration is read: a missing or unreadable file returns 0 with the device
  // open, and qSndClose will still close it.
  gSnd.open = 1;
  if (!configFile) return 0;
  gSnd.config = qRdrOpen(configFile, nullptr, 0);
  if (!gSnd.config) {
    Q_REPORT(QERR_WARNING, "%s: the sound configuration could not be read; no sounds", configFile);
    return 0;
  }
  gSnd.configName = configFile;
  int syntax = 1;
  qRdrGetInt(gSnd.config, "SYNTAX", &syntax);
  if (syntax == 1) {
    qSndReadConfig1();
  } else if (syntax == 2) {
    qSndReadConfig2(callback, demo);
  } else {
    Q_REPORT(QERR_WARNING, "%s: SYNTAX %d is neither 1 nor 2; no sounds read", configFile, syntax);
  }
  return 1;
}

// A negative level asks for the SoundLOD setting, where anything but 1 or 2 counts as 0: -1 with a
// setting of 2 gives level 2, with 5 level 0. A level above 2 keeps the one in force and only
// sends its rate to the device again.
int qSndSetPlaybackFormat(int level) {
  if (level < 0) {
    const int lod = gSnd.soundLOD ? *gSnd.soundLOD : 0;
    level = (lod == 1 || lod == 2) ? lod : 0;
  }
  if (level >= 0 && level <= 2) {
    if (!gSnd.hasPlayback[level]) return 0;
    gSnd.playbackLevel = level;
  }
  // The device mixes at the rate of the format in force.
  if (gSnd.hasPlayback[gSnd.playbackLevel] && gSnd.open) plSndSetOutputRate(gSnd.playback[gSnd.playbackLevel].rate);
  return 1;
}

void qSndUseBanks(int on) { gSnd.useBanks = on; }

int qSndClose() { return qSndCloseWith(nullptr); }

int qSndCloseWith(QSndCloseFn callback) {
  if (!gSnd.open) return 0;
  qCdStop();
  qCdClose();
  qSndFreeGroups(callback);
  qSndFreeAllSets(callback);
  qSndStopFades();
  qSndCueEnd();
  plSndClose();
  // Cleared last, because qSndStop does nothing once this is 0 and qSndStopFades relies on it.
  gSnd.open = 0;
  return 1;
}

// Several steps repeat those of qSndCloseWith, which returns at once when the device is not open;
// groups and sets must go in that case too.
int qSndShutdown() {
  qSndQueueFree();
  qSndFreeGroups(nullptr);
  qSndClose();
  qCdClose();
  qSndFreeAllSets(nullptr);
  qSndStopFades();
  gSnd.config = qRdrFree(gSnd.config);
  gSnd.soundPath = qPathListDestroy(gSnd.soundPath);
  freeFormats();
  qSndResetListener();
  // Unlike the old module, a shut-down module may be started again from scratch.
  gSnd = QSndModule{};
  return 1;
}

void qSndStopAll() {
  if (!gSnd.open) return;
  qSndStopAllGroups();
  for (int i = 0; i < qSndSetCount(); ++i) {
    QSndSet* set = qSndGetSet(i);
    for (int k = 0; k < set->soundCount; ++k) {
      QSndSound* s = &set->sounds[k];
      if (s->firstVoice.buffer) qSndStop(&s->firstVoice);
      for (int v = 0; v < s->voiceCount; ++v) qSndStop(s->voices[v]);
    }
  }
}

bool qSndIsMuted() { return gSnd.initialised && gSnd.muteValue > 0; }

float qSndSetMasterVolume(float volume) {
  if (!gSnd.initialised) return volume;
  *gSnd.masterVolume = volume;
  return volume;
}

float qSndGetMasterVolume() { return qSndMaster(); }

// Each halving of the volume takes off 1000: 0.5 gives -1000 and 0.25 gives -2000. At 1/1024 the
// scale reaches its floor of -10000. The cast cuts towards zero, so taking off 0.5 first rounds to
// nearest: 0.7 gives -515.07 and then -515.
int qSndVolumeToDb(float volume) {
  if (volume >= 1.0f) return 0;
  if (!(volume > 0.0009765625f)) return -10000;  // also NaN
  return static_cast<int>(1000.0f * std::log2(volume) - 0.5f);
}
