// Without OpenAL Soft there is no sound device: every open fails (reported once) and nothing
// else is reached, since the engine keeps no buffer without a device.
#if !KORV3_HAVE_OPENAL

#include <cstdio>

#include "sound/plSound.h"

namespace {
// Set by the first failed open and cleared nowhere, not even by plSndClose, so a later open in the
// same process fails without a second message.
bool gReported = false;
}

// The device name is ignored, so "loopback" fails like any other; 0 is failure here, where a
// successful open gives 1.
int plSndOpen(const char*) {
  if (!gReported) std::fprintf(stderr, "Sound: built without OpenAL; sound is off.\n");
  gReported = true;
  return 0;
}
void plSndClose() {}
void plSndKeepLoopback(bool) {}
bool plSndIsOpen() { return false; }
const char* plSndDeviceKind() { return "none"; }
int plSndOutputRate() { return 0; }
int plSndSetOutputRate(int) { return 0; }
int plSndDeviceRate() { return 0; }
void plSndAdvance(double) {}
void plSndCaptureStart() {}
std::vector<int16_t> plSndCaptureStop() { return {}; }
uint64_t plSndRenderedFrames() { return 0; }
double plSndCaptureSeconds() { return 0; }
// -1 stands for no edge yet, since 0 could be a real frame number.
int64_t plSndLastEdgeFrame() { return -1; }
// The error pointer is optional; the format and samples are never looked at.
plSndBuffer plSndCreateBuffer(const plSndFormat&, const void*, uint32_t, unsigned, int* error) {
  if (error) *error = PL_SND_ERR_NODRIVER;
  return nullptr;
}
plSndBuffer plSndDuplicate(plSndBuffer) { return nullptr; }
void plSndRelease(plSndBuffer) {}
int plSndPlay(plSndBuffer, bool) { return PL_SND_ERR_NODRIVER; }
int plSndStop(plSndBuffer) { return PL_SND_ERR_NODRIVER; }
bool plSndIsPlaying(plSndBuffer) { return false; }
uint32_t plSndGetPosition(plSndBuffer) { return 0; }
int plSndSetPosition(plSndBuffer, uint32_t) { return PL_SND_ERR_NODRIVER; }
int plSndSetVolume(plSndBuffer, int) { return PL_SND_ERR_NODRIVER; }
// Leaves the output untouched, so the result must be checked before the value is read.
int plSndGetVolume(plSndBuffer, int*) { return PL_SND_ERR_NODRIVER; }
int plSndSetPan(plSndBuffer, int) { return PL_SND_ERR_NODRIVER; }
int plSndSetFrequency(plSndBuffer, uint32_t) { return PL_SND_ERR_NODRIVER; }
int plSndGetFrequency(plSndBuffer, uint32_t*) { return PL_SND_ERR_NODRIVER; }
// None of the four outputs is written; after this error the caller's pointers and sizes hold
// whatever they held before.
int plSndLock(plSndBuffer, uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*) { return PL_SND_ERR_NODRIVER; }
int plSndUnlock(plSndBuffer, void*, uint32_t, void*, uint32_t) { return PL_SND_ERR_NODRIVER; }
uint32_t plSndBufferBytes(plSndBuffer) { return 0; }
plSndFormat plSndBufferFormat(plSndBuffer) { return {}; }
int plSndLiveBuffers() { return 0; }
// Neither callback is kept or called, so the null result is the only sign that no end notice will
// come.
plSndStream plSndStreamOpen(int, int, plSndPullFn, void*, plSndEndFn) { return nullptr; }
void plSndStreamClose(plSndStream) {}
void plSndStreamPlay(plSndStream) {}
void plSndStreamPause(plSndStream) {}
void plSndStreamSetGain(plSndStream, float) {}
// True rather than false, so that a loop waiting for the music to end does not wait forever.
bool plSndStreamFinished(plSndStream) { return true; }

#endif
