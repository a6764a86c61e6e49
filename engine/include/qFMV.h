// qFMV: movies. Movie scripts: a named section of "fmv.qrd" becomes a list of steps (movies,
// pictures, pauses) that a game state starts and updates once per frame; the AVI player that
// movie steps and the 2-D video element use; MPEG movies played into the game's window.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qImage.h"

class plAviFile;
class plAviCodec;
struct plAviStream;
struct QSndSound;
struct QSndVoice;
struct qRdrValue;

// ---- the AVI player ---------------------------------------------------------------------------

// Plays an AVI file frame by frame into its frame image, with its PCM sound track as a looping
// stream sound. With the sound streamed, the picture follows the sound's play position and the
// sound is read from the file in two halves while it plays; with the sound loaded whole (the
// 2-D video element's players) or without sound, the caller's frame is shown. Reports go to
// qErrReport (0x400, "qFMV\fmv_stream") and name the file.
class CQAviPlayer {
 public:
  // Opens the sound track, then the video track; a player without video decodes nothing.
  CQAviPlayer(const char* path, int streamFlag);
  ~CQAviPlayer();
  CQAviPlayer(const CQAviPlayer&) = delete;
  CQAviPlayer& operator=(const CQAviPlayer&) = delete;

  // Decodes the frame the sound's clock gives (streamed sound) or `wanted` (else; -1: the
  // next one). Returns the next frame number, 0 after the last frame or on an error.
  int DecodeFrame(int wanted);
  // The frame shown at a time in seconds: floor(seconds x rate / scale), in 64-bit integers.
  int FrameAt(double seconds) const;
  double FrameRate() const { return scale ? static_cast<double>(rate) / scale : 0.0; }
  int FrameCount() const { return frameCount; }
  // The frame image: the screen's format, lines rounded up to 4 pixels.
  Image* FrameImage() { return videoReady ? &image : nullptr; }
  bool HasVideo() const { return videoReady; }
  bool HasAudio() const { return audioReady; }

  // The player is itself an image: the scaled blit draws this header over the frame buffer.
  Image image{};
  char* path = nullptr;
  std::unique_ptr<plAviFile> file;
  const plAviStream* videoStream = nullptr;
  std::unique_ptr<plAviCodec> codec;
  std::vector<uint8_t> frameBuffer;
  std::vector<uint8_t> inputBuffer;
  int frameCount = 0;
  uint32_t rate = 0, scale = 0;  // frames per second = rate / scale
  int nextFrame = 0;
  int lastDecoded = -1;
  int lastAsked = -1;  // the frame last asked for
  bool videoReady = false;
  bool audioReady = false;
  const plAviStream* audioStream = nullptr;
  uint8_t audioFormat[16]{};
  uint32_t samplesPerSecond = 0;
  uint32_t sampleSize = 0;
  std::vector<uint8_t> audioBuffer;
  uint32_t halfSize = 0;  // H: bytes of one half
  QSndSound* sound = nullptr;
  bool secondHalfDue = false;
  uint64_t samplesRead = 0;
  bool startPlaying = true;
  int streamFlag = 1;
  std::mutex decodeLock;

  // What the player did (tests and the benchmark): frames decoded and shown, frames decoded
  // in hurry-up mode, and the play positions at which a half was refilled (byte, half).
  int decodedCount = 0;
  int hurriedCount = 0;
  std::vector<std::pair<int, int>> refills;

 private:
  void OpenAudio();
  void OpenVideo();
  int AudioClock();
  int FillHalf(int half);
  bool CatchUp(int frame);
  int Decode(int frame, unsigned options);
};
#include "core/plCore.h"
#include "qVideo.h"

class plMpegMovie;

// ---- movie steps --------------------------------------------------------------------------------

// One step of a movie script. Elapsed seconds count from the start of the script.
class CQFmvStep {
 public:
  virtual ~CQFmvStep() = default;
  // True while the step goes on.
  virtual bool Update(double elapsed) { return false; }
  virtual void Begin(double elapsed) {}
  virtual void End() {}
  // The step alone in a blocking loop: Begin(0), Update until false, End.
  virtual void Run();

  CQFmvStep* next = nullptr;
};

// SHOWIMAGE, BLITIMAGE, LOADIMAGE: a picture of the image library drawn once, at its position
// (unscaled) or scaled over the render target; SHOWIMAGE and BLITIMAGE present it.
class CQFmvImageStep : public CQFmvStep {
 public:
  enum Kind : int { kShow, kBlit, kLoad };
  CQFmvImageStep(const char* imageName, int kind, bool positioned, int x, int y);
  ~CQFmvImageStep() override;
  bool Update(double elapsed) override;
  void Begin(double elapsed) override;
  void End() override;

  std::string name;
  int kind = kShow;
  bool positioned = false;
  int x = 0, y = 0;
  Image* image = nullptr;
};

// WAIT: goes on for its seconds from its begin; presents the frame at its end.
class CQFmvWaitStep : public CQFmvStep {
 public:
  bool Update(double elapsed) override;
  void Begin(double elapsed) override { begin = elapsed; }
  void End() override;

  float seconds = 0.0f;
  double begin = 0.0;
};

// FADEIN, FADEOUT: the picture captured at its begin, tinted toward the colour at strength x
// level, the level running from 1 to 0 (in) or 0 to 1 (out) over its seconds.
class CQFmvFadeStep : public CQFmvStep {
 public:
  ~CQFmvFadeStep() override;
  bool Update(double elapsed) override;
  void Begin(double elapsed) override;
  void End() override;

  bool fadeOut = false;
  int red = 0, green = 0, blue = 0;
  float seconds = 1.0f;
  float strength = 1.0f;
  double begin = 0.0;
  double level = 0.0;  // of the last update
  Image* captured = nullptr;
};

// BLUR (mode 3), BLURH (1), BLURV (2): the screen blurred its passes once, in one update.
class CQFmvBlurStep : public CQFmvStep {
 public:
  bool Update(double elapsed) override;
  void Begin(double elapsed) override;
  void End() override;
  void Run() override;

  int mode = 3;
  int passes = 1;
  int updatesLeft = 1;
};

// PLAYSOUND: the sound (found by name) played once at full volume; the step ends at once.
class CQFmvSoundStep : public CQFmvStep {
 public:
  void Begin(double elapsed) override;

  std::string name;
  QSndVoice* voice = nullptr;
};

// PLAYAVI: the AVI player's frames drawn scaled over the render target, the picture following
// the movie's sound (or, without sound, the elapsed time).
class CQFmvAviStep : public CQFmvStep {
 public:
  // The file is FMV_PATH\name, else the same path on a CD-ROM drive; nowhere: the step does
  // nothing.
  CQFmvAviStep(const char* moviePath, const char* fileName, int streamFlag);
  ~CQFmvAviStep() override;
  bool Update(double elapsed) override;
  void Begin(double elapsed) override;
  void End() override;

  char* path = nullptr;
  int streamFlag = 1;
  CQAviPlayer* player = nullptr;
  double startTime = 0.0;
  bool started = false;
  int lastShown = -1;
  VidRect dest{};
};

// An MPEG movie played into the game's window, blocking until it ends or Esc is pressed.
// Errors are reported (0x200, "qFMV\fmv_main") with the device's text.
class CQMciMovie {
 public:
  CQMciMovie(const char* path, plWindow window);
  ~CQMciMovie();
  CQMciMovie(const CQMciMovie&) = delete;
  CQMciMovie& operator=(const CQMciMovie&) = delete;

  // Plays from `from` to `to` milliseconds (to < 0: the end), again and again with repeat
  // until Esc. 0 on success, else an error number (reported).
  int Play(int from, int to, int repeat);
  // Stops and closes the device; 0.
  int Close();
  void SetDestination(const VidRect& rect) {
    destination = rect;
    options |= 1;
  }

  int options = 0;  // 1: the destination is set
  char* path = nullptr;
  plWindow window = nullptr;
  int deviceId = 0;
  VidRect destination{};
  std::unique_ptr<plMpegMovie> movie;

  // What the last play did (tests): pictures decoded and shown, whether Esc ended it, and the
  // last picture (the movie's size, lines rounded up to 4 pixels).
  int framesShown = 0;
  bool broken = false;
  Image lastFrame{};
  std::vector<uint8_t> lastPixels;
  // Called after each picture is shown (tests script keys through it).
  void (*onFrame)(CQMciMovie* movie, int frame) = nullptr;
};

// PLAYMCI: the whole movie played blocking in Begin; End keeps its last picture on both pages.
class CQFmvMciStep : public CQFmvStep {
 public:
  CQFmvMciStep(plWindow window, const char* moviePath, const char* fileName);
  ~CQFmvMciStep() override;
  bool Update(double elapsed) override { return false; }
  void Begin(double elapsed) override;
  void End() override;

  char* path = nullptr;
  CQMciMovie* movie = nullptr;
};

// The movie file's path: FMV_PATH and the name joined with a backslash (an owned copy).
char* qFmvJoinPath(const char* moviePath, const char* fileName);

class CQFmvScript {
 public:
  // Records the window (the main window when null); with both names, Load.
  CQFmvScript(const char* file, const char* section, plWindow window);
  ~CQFmvScript();
  CQFmvScript(const CQFmvScript&) = delete;
  CQFmvScript& operator=(const CQFmvScript&) = delete;

  // Reads the section's steps: -1 when the file is missing (reported), 0 when the section is
  // (or an element of it is no list: reported, the steps before it kept), else the number of
  // the section's elements.
  int Load(const char* file, const char* section);
  // Appends a step (owned by the script); false for null.
  bool AddStep(CQFmvStep* step);
  // Starts the first step; false when there is none.
  bool Start();
  // Runs the current step; false once the script has ended (or was skipped).
  bool Update();
  // 0: back to the first step; nonzero: every step deleted.
  void Stop(int deleteSteps);
  // The step being run (null once the script has ended).
  CQFmvStep* Current() const { return current_; }

 private:
  // One step list of a section; null (reported with file, section and step number) when its
  // values are missing or of the wrong type; null without report for an unknown keyword.
  CQFmvStep* MakeStep(const qRdrValue* step, const char* file, const char* section, int index);

  plWindow window_ = nullptr;
  char* moviePath_ = nullptr;
  CQFmvStep* first_ = nullptr;
  CQFmvStep* last_ = nullptr;
  CQFmvStep* current_ = nullptr;
  double start_ = 0.0;
};

// Sections asked for by Load since the start or the last clear, in order (tests).
const char* qFmvRequestedSection(int index);
int qFmvRequestedCount();
void qFmvClearRequests();
