// plSound: sound buffers and voices on OpenAL Soft, in the terms the engine's sound module
// was written for: a buffer holds a WAV's own PCM (8 or 16 bits, mono or stereo, any rate),
// plays once or looping, stops where it is (a later play goes on from there), and has a
// volume in hundredths of a decibel (0 full, -10000 silent), a pan in hundredths of a
// decibel (the far channel is lowered by |pan|, the near one kept) and a playback frequency
// in Hz. Duplicates share the samples and play on their own. Streams feed music from a pull
// function through a queue of small buffers.
//
// Two devices: the default output device ("default"; none there: silent, reported once) and
// OpenAL Soft's loopback device ("loopback"), which only renders when told to
// (plSndAdvance), so that tests and headless runs hear a deterministic mix and can keep it.
// The loopback device pins OpenAL Soft's options (no HRTF, no limiter, no dither, the linear
// resampler, no CPU extensions), so its mix is the same on every machine. OpenAL's own
// distance model and Doppler are off on both: the engine computes pan, volume and pitch.
#pragma once

#include <cstdint>
#include <vector>

// Results: 0 success, else one of these (the engine names them in its reports).
enum : int {
  PL_SND_OK = 0,
  PL_SND_ERR_GENERIC = 1,
  PL_SND_ERR_INVALIDPARAM = 2,
  PL_SND_ERR_OUTOFMEMORY = 3,
  PL_SND_ERR_BADFORMAT = 4,
  PL_SND_ERR_NODRIVER = 5,
  PL_SND_ERR_CONTROLUNAVAIL = 6,
  PL_SND_ERR_INVALIDCALL = 7,
};

// Volume and pan limits, in hundredths of a decibel.
enum : int { PL_SND_VOLUME_MIN = -10000, PL_SND_VOLUME_MAX = 0, PL_SND_PAN_LEFT = -10000, PL_SND_PAN_RIGHT = 10000 };
// Playback frequency limits in Hz.
inline constexpr uint32_t PL_SND_FREQUENCY_MIN = 100, PL_SND_FREQUENCY_MAX = 200000;

// Buffer options.
enum : unsigned {
  PL_SND_CTRL_PAN = 0x1,        // the buffer takes a pan
  PL_SND_CTRL_FREQUENCY = 0x2,  // the buffer takes a playback frequency
  PL_SND_STREAM = 0x4,          // fed through a queue of small buffers; may be written while it plays
};

struct plSndFormat {
  int rate = 0;      // frames per second
  int bits = 0;      // 8 (unsigned) or 16 (signed)
  int channels = 0;  // 1 or 2
};

struct plSndBufferRec;
using plSndBuffer = plSndBufferRec*;
struct plSndStreamRec;
using plSndStream = plSndStreamRec*;

// ---- device ------------------------------------------------------------------------------------

// Opens a device: "loopback", "default", or null for the backend's choice (loopback when
// the core runs headless, else default). 1 when a device is open (also when one was),
// 0 when none could be (reported once per process).
int plSndOpen(const char* device = nullptr);
// Releases every buffer and stream still alive and closes the device.
void plSndClose();
bool plSndIsOpen();
// While on, closing the loopback device releases every buffer and stream but keeps the device
// and its context, which the next open of a loopback device takes up again as if new: a process
// that opens and closes the sound many times (a fuzz target) then skips the context's
// thousands of sources made and cleared each time. Off closes a device kept. Off by default.
void plSndKeepLoopback(bool on);
// Whether a voice that starts or stops on a sample far from silence fades in or out over 5 ms
// (on by default). Off, the mix is the plain sum of the voices, as the device's own mixer makes
// it: a check of the mix's arithmetic against that mixer turns it off.
void plSndSetEdgeFades(bool on);
// "loopback", "default" or "none".
const char* plSndDeviceKind();
// The output rate of the device (44100 for the loopback device unless set).
int plSndOutputRate();
// Makes the device mix at the rate (Hz); the rate it mixes at now (the old one when it cannot
// change), 0 without a device. Voices and streams go on playing.
int plSndSetOutputRate(int rate);
// The mixing rate the open device reports (its context's frequency); 0 without a device.
int plSndDeviceRate();

// The loopback device renders seconds of sound (whole frames, the fraction carried over),
// feeding streams between short slices; the default device only feeds its streams. Frames
// rendered while capturing are kept.
void plSndAdvance(double seconds);
// Starts keeping rendered frames (16-bit stereo, interleaved); a second start clears them.
void plSndCaptureStart();
// Stops keeping frames and hands over what was kept.
std::vector<int16_t> plSndCaptureStop();
// Frames rendered by the loopback device since it opened.
uint64_t plSndRenderedFrames();
// With KORV3_SOUND_CAPTURE=<file.wav> in the environment, every frame the loopback device
// renders is kept and appended to that file (16-bit stereo WAV) when the device closes, across
// every open and close of the run. The seconds of sound in the capture so far (0 without it):
// the place in the file of what starts playing now.
double plSndCaptureSeconds();
// Where in that capture (frames from its start) the last voice to start, resume, be moved while
// it sounds, stop or be let go of while it sounds did so: the frame its first sample, or the
// first of its fade-out, is mixed into. -1 without a capture or before any.
int64_t plSndLastEdgeFrame();

// ---- buffers -----------------------------------------------------------------------------------

// A buffer holding a copy of the bytes (whole frames of the format); null on failure with
// *error set (error may be null).
plSndBuffer plSndCreateBuffer(const plSndFormat& format, const void* data, uint32_t bytes, unsigned options,
                              int* error = nullptr);
// A second voice on the same samples and options, stopped at its start, full volume,
// centre, the data's frequency. Null on failure.
plSndBuffer plSndDuplicate(plSndBuffer buffer);
// Stops and frees one voice; the samples go with the last voice that uses them.
void plSndRelease(plSndBuffer buffer);

int plSndPlay(plSndBuffer buffer, bool loop);
// Stops where it is; a later play goes on from there.
int plSndStop(plSndBuffer buffer);
bool plSndIsPlaying(plSndBuffer buffer);
// The play cursor as a byte offset of the data (0..bytes-1, a frame's start).
uint32_t plSndGetPosition(plSndBuffer buffer);
int plSndSetPosition(plSndBuffer buffer, uint32_t byte);
// Volume and pan in hundredths of a decibel; outside their limits: PL_SND_ERR_INVALIDPARAM.
int plSndSetVolume(plSndBuffer buffer, int volume);
int plSndGetVolume(plSndBuffer buffer, int* volume);
int plSndSetPan(plSndBuffer buffer, int pan);
// Playback frequency in Hz (0: the data's own rate); needs PL_SND_CTRL_FREQUENCY.
int plSndSetFrequency(plSndBuffer buffer, uint32_t hz);
int plSndGetFrequency(plSndBuffer buffer, uint32_t* hz);
// Write access to the samples: bytes from offset, wrapping past the end into a second part.
// Writes reach what is heard at plSndUnlock (a stream hears them when they are fed; a
// buffer that is not a stream only while none of its voices plays or is paused).
int plSndLock(plSndBuffer buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* size1, void** part2,
              uint32_t* size2);
int plSndUnlock(plSndBuffer buffer, void* part1, uint32_t size1, void* part2, uint32_t size2);
uint32_t plSndBufferBytes(plSndBuffer buffer);
plSndFormat plSndBufferFormat(plSndBuffer buffer);
// Live voices (tests check that nothing leaks).
int plSndLiveBuffers();

// ---- music streams -----------------------------------------------------------------------------

// Writes up to frames frames of 16-bit interleaved samples of the stream's channels into out
// and returns how many it wrote; 0 means the stream's end.
using plSndPullFn = long (*)(void* user, int16_t* out, long frames);
// Called once when a stream has been heard to its end (on the thread that feeds it).
using plSndEndFn = void (*)(void* user);
// A stream of 16-bit samples (1 or 2 channels) pulled from fn while it plays; starts paused.
plSndStream plSndStreamOpen(int rate, int channels, plSndPullFn fn, void* user, plSndEndFn atEnd = nullptr);
// Closes the stream: fn is not called again, nor atEnd. One that sounds fades out first (as a
// voice stopped does, with plSndSetEdgeFades on) from what it has queued, and is let go of then.
void plSndStreamClose(plSndStream stream);
// Plays it; a stream paused while it sounded comes back silent and fades in.
void plSndStreamPlay(plSndStream stream);
// Pauses it where it is; one that sounds fades out first.
void plSndStreamPause(plSndStream stream);
// Linear gain 0..1.
void plSndStreamSetGain(plSndStream stream, float gain);
// True once the pull function reported the end and every sample pulled has been heard.
bool plSndStreamFinished(plSndStream stream);
