// qFMV: movies. So far only the AVI stream player's interface that the 2-D video element
// uses; the player itself comes with the movie work.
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
