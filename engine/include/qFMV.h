// qFMV: movies. Movie scripts: a named section of "fmv.qrd" becomes a list of steps (movies,
// pictures, pauses) that a game state starts and updates once per frame; the AVI stream player
// that the 2-D video element uses (its player comes with the movie work).
#pragma once

#include <cstdint>

struct Image;

// Plays the video stream of an AVI file frame by frame into an image.
class CQFmvAviPlayer {
 public:
  // A player on the file, or null when it cannot be opened.
  static CQFmvAviPlayer* Open(const char* path);
  virtual ~CQFmvAviPlayer() = default;
  virtual float FrameRate() const = 0;
  virtual int FrameCount() const = 0;
  // Decodes frame n into the frame image; 0 on success.
  virtual int ShowFrame(int n) = 0;
  // The frame image (blitted by the rasteriser).
  virtual Image* FrameImage() = 0;
};

#include "core/plCore.h"

class CQFmvScript {
 public:
  // Records the window (the main window when null); with both names, Load.
  CQFmvScript(const char* file, const char* section, plWindow window);
  ~CQFmvScript();
  CQFmvScript(const CQFmvScript&) = delete;
  CQFmvScript& operator=(const CQFmvScript&) = delete;

  // Reads the section's steps: -1 when the file is missing (reported), 0 when the section is,
  // else the number of the section's elements.
  int Load(const char* file, const char* section);
  // Starts the first step; false when there is none.
  bool Start();
  // Runs the current step; false once the script has ended (or was skipped).
  bool Update();
  // 0: back to the first step; nonzero: every step deleted.
  void Stop(int deleteSteps);

 private:
  plWindow window_ = nullptr;
  int steps_ = 0;
  bool running_ = false;
};

// Sections asked for by Load since the start or the last clear, in order (tests).
const char* qFmvRequestedSection(int index);
int qFmvRequestedCount();
void qFmvClearRequests();
