// CD audio: named track lists, plays in modes that loop or not, pause and resume, and the
// CD volume, over the media layer's music tracks.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/plMedia.h"
#include "qRandom.h"
#include "qSettings.h"
#include "qSndLocal.h"

namespace {

constexpr const char* kModule = "qSound\\qsnd_cd";

struct TrackList {
  std::string name;
  std::vector<int> tracks;
};

// The device field is nonzero while the media layer is open, and most operations refuse without
// it. In mode, 0 is stopped and 1 is paused; 2, 5 and 6 end after the current track, and 5 and 6
// start it again when its end is notified. Other modes run on to the last track.
struct CdState {
  int open = 0;
  int stereo = 0;
  uint16_t device = 0;
  int auxDevice = -1;
  int trackCount = 0;
  int foundLeft = 0, foundRight = 0;
  int lastLeft = 0, lastRight = 0;
  int mode = 0;
  int current = 0;
  int playedTo = 0;
  int pausedTrack = 0, pausedMinute = 0, pausedSecond = 0;
  // Points at the live CDAudio setting or, when there is none, at localCdAudio. It is null until
  // qCdOpen, and qCdPlay refuses to play while it is null or reads 0.
  int* cdAudio = nullptr;
  int localCdAudio = 1;
  std::vector<TrackList> lists;
};

CdState gCd;

int report(int error, int line) { return qCdReportError(error, kModule, line); }

void resetPosition() {
  gCd.current = 0;
  gCd.playedTo = 0;
  gCd.pausedTrack = gCd.pausedMinute = gCd.pausedSecond = 0;
}

// Element 0 holds the list's length counting itself, so items run from 1 to list[0].i - 1. Null
// lists, values of other types and indexes out of range give null, which lets callers chain
// lookups without checks.
const qRdrValue* item(const qRdrValue* list, int i) {
  return (list && list->type == Q_RDR_LIST && i >= 1 && i < list->list[0].i) ? &list->list[i] : nullptr;
}

}  // namespace

void qSndCdReset() {
  gCd.lists.clear();
  gCd = CdState{};
}

// Adds to the lists already held. A malformed entry is reported and skipped without failing the
// call, so 1 means only that a list was given.
int qSndCdReadTracks(const qRdrValue* tracks) {
  if (!tracks) return 0;
  const char* file = gSnd.configName.empty() ? "sounds.qrd" : gSnd.configName.c_str();
  if (tracks->type != Q_RDR_LIST) {
    Q_REPORT(QERR_WARNING, "%s: CD_TRACKS is not a list", file);
    return 0;
  }
  for (int i = 1; i <= qRdrItemCount(tracks); ++i) {
    const qRdrValue* e = item(tracks, i);
    const qRdrValue* name = item(e, 1);
    const qRdrValue* value = item(e, 2);
    TrackList list;
    if (name && name->type == Q_RDR_STRING && value && qRdrItemCount(e) == 2) {
      list.name = name->s;
      if (value->type == Q_RDR_INT) {
        list.tracks.push_back(value->i);
      } else if (value->type == Q_RDR_LIST && qRdrItemCount(value) > 0) {
        for (int k = 1; k <= qRdrItemCount(value); ++k) {
          const qRdrValue* t = item(value, k);
          if (t->type != Q_RDR_INT) {
            // One item that is not an integer drops the whole entry: the empty list is what the
            // check below reports.
            list.tracks.clear();
            break;
          }
          list.tracks.push_back(t->i);
        }
      }
    }
    if (list.tracks.empty()) {
      Q_REPORT(QERR_WARNING, "%s: CD_TRACKS entry %d is not ( name track ) or ( name ( track ... ) ); skipped", file,
               i);
      continue;
    }
    gCd.lists.push_back(std::move(list));
  }
  return 1;
}

// The result is 0 in every case, so callers can report and fail in a single return statement.
int qCdReportError(int error, const char* module, int line) {
  qErrReport(QERR_FAILURE, module, line, "%s(%d): MCIError [%s]", module, line, plCdErrorText(error));
  return 0;
}

int qCdOpen(const qRdrValue* tracks) {
  if (gCd.open) return 1;
  gCd.open = 1;
  qSetting* s = qSettingsFind("CDAudio");
  gCd.cdAudio = s ? &s->value.i : &gCd.localCdAudio;
  int rc = plCdOpen(&gCd.device);
  if (rc != PL_CD_OK) return report(rc, __LINE__);
  if (!plCdMediaPresent()) {
    qCdClose();
    return 0;
  }
  gCd.trackCount = plCdTrackCount();
  // The music's gain is the one volume control, with no separate channels.
  gCd.auxDevice = 0;
  gCd.stereo = 0;
  uint32_t v = 0;
  rc = plCdGetVolume(&v);
  if (rc != PL_CD_OK) return report(rc, __LINE__);
  // The volume found here is what qCdClose puts back.
  gCd.foundLeft = gCd.foundRight = gCd.lastLeft = gCd.lastRight = static_cast<int>(v);
  resetPosition();
  qSndCdReadTracks(tracks);
  return 1;
}

// Stopping and restoring the volume come first because qCdStop needs the open flag and
// qCdSetVolume needs both the flag and the device.
int qCdClose() {
  qCdStop();
  if (gCd.device) {
    qCdSetVolume(gCd.foundLeft, gCd.foundRight);
    plCdClose();
    gCd.device = 0;
  }
  gCd.open = 0;
  gCd.mode = 0;
  gCd.trackCount = 0;
  gCd.lists.clear();
  return 1;
}

int qCdPickTrack(const char* name) {
  if (!name) return 0;
  for (const TrackList& l : gCd.lists) {
    if (l.name != name) continue;
    if (l.tracks.size() == 1) return l.tracks[0];
    // Scales a draw of 0..32767 to an index. With 3 tracks, a draw of 20000 gives 60000 / 32768 =
    // 1, and 32767 gives 2, so the index stays below the size. Empty lists are never stored.
    return l.tracks[static_cast<size_t>(qRand()) * l.tracks.size() / 32768];
  }
  return 0;
}

int qCdPlay(int track, int mode) {
  if (!gCd.open || !gCd.cdAudio || *gCd.cdAudio == 0) return 0;
  // The current track keeps playing, unless it was a single play that has played out: then
  // it is over, and asking for it again plays it again.
  const bool goingOn = gCd.mode == 1 || gCd.mode == 5 || gCd.mode == 6 || plCdIsPlaying();
  // A paused track counts as going on, so asking for it again returns 1 and leaves it paused. Mode
  // 6 skips this test because qCdOnNotify uses it to restart the same track.
  if (mode != 6 && track == gCd.current && track != 0 && goingOn) return 1;
  if (!qCdSeekTrack(track)) return 0;
  return qCdPlayFrom(mode);
}

int qCdSeekTrack(int track) {
  if (!gCd.device) return 0;
  const int rc = plCdSeek(track);
  // The position is cleared before the result is checked, so a failed seek leaves no current
  // track.
  resetPosition();
  if (rc != PL_CD_OK) return report(rc, __LINE__);
  gCd.current = gCd.playedTo = track;
  return 1;
}

int qCdPlayFrom(int mode) {
  if (!gCd.open || !gCd.device) return 0;
  // The end is the first track not to be played. With 10 tracks, mode 2 on track 3 ends at 4; on
  // track 10 it ends at 11, which is past the last track and is passed on as 0. The value is kept
  // in playedTo for qCdResume.
  const int end = (mode == 2 || mode == 5 || mode == 6) ? gCd.current + 1 : gCd.trackCount + 1;
  gCd.playedTo = end;
  const int rc = plCdPlay(end <= gCd.trackCount ? end : 0, static_cast<plWindow>(gSnd.window));
  if (rc != PL_CD_OK) return report(rc, __LINE__);
  gCd.mode = mode;
  qSndNoteMusic(gCd.current, mode);
  return 1;
}

void qCdOnNotify(intptr_t flags, intptr_t device) {
  if (!gCd.open || (gCd.mode != 5 && gCd.mode != 6)) return;
  if (device != gCd.device || !(flags & PL_MCI_NOTIFY_SUCCESSFUL)) return;
  // Going through qCdPlay reads the CDAudio setting again, so switching it off ends the loop at
  // the next track end.
  qCdPlay(gCd.current, 6);
}

int qCdStop() {
  if (!gCd.open) return 0;
  if (gCd.device) {
    const int rc = plCdStop();
    // A failed stop is only reported; the mode and position are still cleared.
    if (rc != PL_CD_OK) report(rc, __LINE__);
  }
  const bool wasPlaying = gCd.mode != 0;
  gCd.mode = 0;
  resetPosition();
  if (wasPlaying) qSndNoteMusic(0, 0);
  return 1;
}

int qCdPause() {
  if (!gCd.open || gCd.mode <= 1 || !gCd.device) return 0;
  const int rc = plCdPause(&gCd.pausedTrack, &gCd.pausedMinute, &gCd.pausedSecond);
  if (rc != PL_CD_OK) return report(rc, __LINE__);
  // This overwrites the play mode, so the caller has to hand the mode to qCdResume.
  gCd.mode = 1;
  return 1;
}

int qCdResume(int mode) {
  if (!gCd.open || gCd.mode != 1 || !gCd.device) return 0;
  // playedTo still holds the end set by qCdPlayFrom, so the resumed play stops where the first one
  // would have.
  const int rc = plCdResume(gCd.playedTo <= gCd.trackCount ? gCd.playedTo : 0, static_cast<plWindow>(gSnd.window));
  if (rc != PL_CD_OK) return report(rc, __LINE__);
  gCd.mode = mode;
  qSndNoteMusic(gCd.current, mode);
  return 1;
}

int qCdTrackCount() { return gCd.open ? gCd.trackCount : 0; }

int qCdGetVolume(int* left, int* right) {
  if (!gCd.open || !gCd.device) return 0;
  uint32_t v = 0;
  const int rc = plCdGetVolume(&v);
  if (rc != PL_CD_OK) return report(rc, __LINE__);
  gCd.lastLeft = gCd.lastRight = static_cast<int>(v);
  if (left) *left = gCd.lastLeft;
  if (right) *right = gCd.lastRight;
  return 1;
}

int qCdSetVolume(int left, int right) {
  if (!gCd.open || !gCd.device) return 0;
  // Without stereo the two sides are averaged: 20000 and 40000 give 30000. The wide type keeps the
  // sum of two ints from overflowing.
  long long v = gCd.stereo ? (static_cast<long long>(left) | (static_cast<long long>(right) << 16))
                           : (static_cast<long long>(left) + right) / 2;
  if (v < 0) v = 0;
  if (v > 65535) v = 65535;
  const int rc = plCdSetVolume(static_cast<uint32_t>(v));
  if (rc != PL_CD_OK) return report(rc, __LINE__);
  // These keep the sides as asked for, until qCdGetVolume replaces both with the single value read
  // back.
  gCd.lastLeft = left;
  gCd.lastRight = right;
  return 1;
}

int qCdOpenMixer() { return gCd.device ? 1 : 0; }  // the music's gain is our only control
int qCdCloseMixer() { return 1; }

int qCdPlayMode() { return gCd.mode; }
int qCdCurrentTrack() { return gCd.current; }
