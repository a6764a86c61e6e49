// Least version of the Direct3D renderer's pending wire-frame and dither states: stored (the
// dither value in the video module's qVidDither); the hardware renderer replaces this file.
#include "qVideo.h"

namespace {
int gWireFrame = 0;
}

void VideoSetWireFrame(int value) { gWireFrame = value; }
void VideoSetDither(int value) { qVidDither = value; }
int qVidGetWireFrame() { return gWireFrame; }
