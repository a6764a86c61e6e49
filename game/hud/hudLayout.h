// Reading the HUD's layout file "hud.qrd": one section per video mode, in it one sub-section
// per instrument with pairs of ints (and single-int widths). A missing sub-section or key
// keeps the built-in value; a value of another shape is skipped and reported with the file,
// section and key.
#pragma once

struct qRdrValue;

// The names the reports use while a layout is read (the file, the video-mode section).
void HudLayoutSetNames(const char* file, const char* section);
// The "x y" pair of sub.key in a section (null section: false, nothing reported).
bool HudLayoutPair(const qRdrValue* section, const char* sub, const char* key, int out[2]);
// The single int of sub.key.
bool HudLayoutInt(const qRdrValue* section, const char* sub, const char* key, int* out);
