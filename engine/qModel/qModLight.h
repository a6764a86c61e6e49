// The lighting terms shared by the model module's lighting files.
#pragma once

#include "qModel.h"

struct gw_light;

float modLightDot(const qVec3& a, const qVec3& b);
float modLightDistanceSq(const qVec3& a, const qVec3& b);
// The engine's approximate root (none taken for 0).
float modLightRoot(float squared);
// 1 within range1, falling linearly to 0 at range2.
float modLightRangeWeight(const gw_light* l, float distance);
// The directed-light fluctuation factor at a camera-space vertex (1 when the fluctuation is off).
float modSunFactor(const qVec3& v);
// I = diffuse x g + ambient, at most 1 and never below the ambient; false when the light adds
// nothing (g is 0 and there is no ambient: above 0.00001 in software, above 0 in hardware).
bool modLightIntensity(const gw_light* l, float g, bool software, float* out);
// The facing term of a point light at v: 1, or for a directional one its beam toward v (0
// when the surface or the beam faces away).
float modLightPointTerm(const gw_light* l, const qVec3& v, const qVec3& n);
// A point light's W x I at v; false when it adds nothing (beyond range2, or no intensity).
bool modLightPointAt(const ModLightEntry& e, const qVec3& v, const qVec3& n, bool software, float* out);

// Start-up of the lighting state (light table, subdivision mesh).
void modLightsReset();
void modSubdivReset();
