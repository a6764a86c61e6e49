// plMpeg: MPEG movies (and whatever else FFmpeg's libavformat opens) decoded picture by
// picture into the screen's format, with their sound decoded to 16-bit samples alongside.
// Errors are texts in the manner of the old media device's ("The specified file cannot be
// played ..."), given by the opening call. Without FFmpeg every open fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/plAvi.h"

class plMpegMovie {
 public:
  virtual ~plMpegMovie() = default;
  // Opens the file (Windows-style path) for pictures in the output's format (its width,
  // height and stride are set from the movie); null with *error set when the file cannot be
  // opened or has no video stream.
  static std::unique_ptr<plMpegMovie> Open(const char* path, const plAviOutput& output, std::string* error);

  virtual const plAviOutput& Output() const = 0;
  // Pictures per second (0 when the file does not say).
  virtual double FrameRate() const = 0;
  // Decodes the next picture into `picture` (stride x height pixels of the output) and gives
  // its time in seconds from the start; false at the end of the movie.
  virtual bool NextFrame(void* picture, double* seconds) = 0;
  // Goes back to the start (a repeated play).
  virtual bool Rewind() = 0;

  // The sound: its rate and channels (1 or 2), 0 without sound. Samples decoded so far wait
  // in a queue that PullSound empties (any thread); it fills the rest with silence while the
  // movie goes on and gives 0 once the movie has ended and the queue is empty.
  virtual int SoundRate() const = 0;
  virtual int SoundChannels() const = 0;
  virtual long PullSound(int16_t* out, long frames) = 0;
};
