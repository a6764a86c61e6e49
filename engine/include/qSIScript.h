// qSIScript: scripted animations (.qan). A script is a set of key tracks, one per named
// object (a body part such as "hip"), each with a translation and a rotation key per frame
// (and optionally a velocity key), sampled at a clock time over one loop. Scripts come as
// text files or in a binary form, both with the extension .qan; the binary form is also
// kept as entries of a script archive, which is searched first.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/plFile.h"
#include "qMath.h"

class CQSIScript;

class CQSITrack {
 public:
  qVec3* translation = nullptr;  // frameCount + 1 keys
  qVec3* velocity = nullptr;     // frameCount + 1 keys or none
  qQuat* rotation = nullptr;     // frameCount + 1 keys
  uint8_t hasTransform = 0;
  qMat34 transform;
  uint8_t used = 0;
  uint8_t ownsKeys = 1;
  char* name = nullptr;
  CQSIScript* owner = nullptr;

  CQSITrack();
  ~CQSITrack();
  CQSITrack(const CQSITrack&) = delete;
  CQSITrack& operator=(const CQSITrack&) = delete;

  // Samples at clock time t through the owner's time mapping.
  void GetTranslation(float t, qVec3* out);
  void GetRotation(float t, qQuat* out);
  // The zero vector without velocity keys; scaled by the owner's time scale.
  void GetVelocity(float t, qVec3* out);
  // Samples this track and other at the same key pair and blends them by w.
  void BlendTranslation(float t, const CQSITrack* other, float w, qVec3* out);
  void BlendRotation(float t, const CQSITrack* other, float w, qQuat* out);
  void BlendVelocity(float t, const CQSITrack* other, float w, qVec3* out);
  // Null: no transform. Otherwise the matrix, or (compose) the matrix followed by the old one.
  void SetTransform(const qMat34* matrix, bool compose);
  // Mirrors keys 0..lastKey across the plane x = 0 (translations and rotations).
  void Mirror(uint32_t lastKey);
  // Exchanges the keys and transforms of two tracks of one script; each keeps its name.
  void SwapKeys(CQSITrack* other);
};

class CQSIScript {
 public:
  enum { kNameSize = 67, kBinaryVersion = 4 };

  float timeScale = 1.0f;
  float rateFactor = 1.0f;
  float cycleDistance = -1.0f;
  uint8_t valid = 0;
  char name[kNameSize] = {};
  float loopTime = 0;
  float inverseLoopTime = 0;
  float frameTime = 0;
  float frameRate = 0;
  uint32_t frameCount = 0;
  uint32_t trackCount = 0;
  CQSITrack** tracks = nullptr;
  uint8_t looping = 1;
  float lastTime = 0;
  float phase = 0;
  float fraction = 0;
  int32_t keyA = 0;
  int32_t keyB = 1;

  // ---- the module's search places ----
  // Closes any script archive, then opens the one at path; false (none open) when it cannot.
  static bool OpenArchive(const char* path);
  static void CloseArchive();
  // Adds ';'-separated directories searched for "<name>.qan"; ClearPaths forgets them.
  static void AddPaths(const char* dirs);
  static void ClearPaths();
  // How many directories the search list holds.
  static int PathCount();

  // An empty, valid script: no tracks, no frames, looping.
  CQSIScript();
  // Loads the script and sets 30 frames per second; on failure the script stays invalid
  // and "Script (<name>) not loaded" is reported.
  explicit CQSIScript(const char* scriptName);
  // A copy whose tracks share the source's keys.
  CQSIScript(const CQSIScript& source);
  CQSIScript& operator=(const CQSIScript&) = delete;
  virtual ~CQSIScript();

  // The binary form; Write writes every present track, true when all was written.
  virtual bool Write(plFileHandle file);
  // The binary form within the bytes left in the file. False for another version or a
  // damaged script (the script then holds no tracks).
  virtual bool Read(plFileHandle file);
  virtual void SetTimeScale(float s) { timeScale = s; }
  bool ReadWithin(plFileHandle file, uint64_t limit);

  // The archive's entry of the name, else "<base name>.qan" on the paths as text, else the
  // name itself as a text file. Sets valid to the result.
  bool Load(const char* scriptName);
  bool LoadText(const char* path);
  // Parses the text form; the script gets 30 frames per second. False for a text without
  // frames or objects, a frame with more objects than the first, or one ending inside an
  // object.
  bool ParseText(std::string_view text);

  void SetLoopTime(float t);
  void SetFrameRate(float fps);
  // Maps a clock time onto the key pair and fraction (cached by time unless forced).
  void SetTime(float t, bool force = false);
  // Resamples every track to n frames; false for n of 0.
  bool SetFrameCount(uint32_t n);
  // Rotates every track so that key a becomes key 0; false for a beyond the frames.
  bool SetStartFrame(uint32_t a);
  // First track whose name equals (exact) or begins with (not exact) the name, ignoring case.
  CQSITrack* FindTrack(const char* trackName, bool exact);
  int FreeUnusedTracks();
  bool ComputeVelocity(CQSITrack* track);
  bool FreeVelocity(CQSITrack* track);

  // Frees every track (the script keeps its timing).
  void FreeTracks();
  // Makes n empty owned tracks of frameCount + 1 keys (identity rotations).
  void AllocateTracks(uint32_t n);
};
