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
int gModFluctuateIsOn();

// Directed-light fluctuation (qModel).
void DirectedLightFluctuate(int on);
void DirectedLightFluctuatePeriod(float period);
void DirectedLightFluctuateWavelength(float wavelength);
void DirectedLightFluctuateBaseAndAmp(float base, float amplitude);
void DirectedLightFluctuateHeading(float radians);

// The puffers' global wind (qModel).
void GlobalWindStaticVelocity(const qVec3* velocity);
void GlobalWindRandomMaxSpeed(float speed);
void GlobalWindRandomAccel(float accel);
void GlobalWindRandomAngVel(float radiansPerSecond);

// The Direct3D renderer's pending states (qVideo).
void VideoSetWireFrame(int value);
void VideoSetDither(int value);
int qVidGetWireFrame();

// The animation module (qEffect).
int qEffAnimSetQBDFile(const char* path);
