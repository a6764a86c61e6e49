// Setters of other modules that the keyword table calls and whose modules do not declare them
// in their public headers yet (their least versions live in the owners' folders, in files
// named ...Least.cpp, and store the values).
#pragma once

#include "qMath.h"

struct TextureEntry;

// Write textures (qModel).
int WriteTextureSetType(int type);
int WriteTextureSetMap(TextureEntry* texture);
int gModWriteTextureGetType();
TextureEntry* gModWriteTextureGetMap(int type);

// The Direct3D renderer's pending states (qVideo).
void VideoSetWireFrame(int value);
void VideoSetDither(int value);
int qVidGetWireFrame();

// The animation module (qEffect).
int qEffAnimSetQBDFile(const char* path);
void qEffAnimSetDebugFrame();
const char* qEffAnimGetQBDFile();
