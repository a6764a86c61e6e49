// plMedia: the media devices the engine was written for, on our own terms.
//
// CD audio: the game's music tracks are Ogg Vorbis files "trackNN.ogg" (track02.ogg ...) in
// one folder ("..\data\common\music" of the run directory unless set), decoded with
// libvorbisfile and streamed through the sound device (platform/sound). The disc is present
// when at least one track file exists; its track count is the highest number found. A track
// whose file is missing or damaged is one the disc lacks: seeking to it fails with a text
// that names it. A play runs from a track to the start of another (or to the end of the
// disc); when it has been heard to its end, PL_MSG_MCINOTIFY is posted to the window given
// (wparam PL_MCI_NOTIFY_SUCCESSFUL, lparam the device id). The CD volume is the music's
// gain: one 16-bit value (no separate left and right).
#pragma once

#include <cstdint>

#include "core/plCore.h"

enum : int { PL_MCI_NOTIFY_SUCCESSFUL = 1, PL_MCI_NOTIFY_SUPERSEDED = 2, PL_MCI_NOTIFY_ABORTED = 4 };

// Results: 0 success, else an error whose text plCdErrorText gives.
enum : int {
  PL_CD_OK = 0,
  PL_CD_ERR_NOT_OPEN = 1,
  PL_CD_ERR_NO_MEDIA = 2,
  PL_CD_ERR_BAD_TRACK = 3,
  PL_CD_ERR_NO_SOUND = 4,
  PL_CD_ERR_NOT_PLAYING = 5,
  PL_CD_ERR_NOT_PAUSED = 6,
};

// The folder of the track files (Windows-style path; null puts back the default).
void plCdSetFolder(const char* folder);
// Opens the device: its id through device (never 0). Tracks are looked up now.
int plCdOpen(uint16_t* device);
void plCdClose();
// Whether any track file exists (the device must be open).
bool plCdMediaPresent();
int plCdTrackCount();
// Positions at the start of a track; PL_CD_ERR_BAD_TRACK for a track outside 1..count or
// one whose file is missing or damaged (its name then in plCdErrorText).
int plCdSeek(int track);
// Plays from the track sought to the start of track `to` (0 or beyond the count: to the end
// of the disc); a play still running is replaced without notice. Missing tracks inside the
// range are skipped.
int plCdPlay(int to, plWindow notify);
int plCdStop();
// Pauses a play and tells where it stands (track, minute, second).
int plCdPause(int* track, int* minute, int* second);
// Goes on with a paused play, to the start of track `to` as plCdPlay.
int plCdResume(int to, plWindow notify);
bool plCdIsPlaying();
// The volume 0..65535 (the music's gain x 65535).
int plCdSetVolume(uint32_t volume);
int plCdGetVolume(uint32_t* volume);
// The text of the last error.
const char* plCdErrorText(int error);
