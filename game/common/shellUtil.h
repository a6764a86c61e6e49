// Small services of the game shell: the display mode during a running game, video modes by
// video memory, the screenshot key, CD music, decimal commas and a few vector, matrix and
// scene routines of the mech, world and AI code.
//
// - Shell utilities (shellUtil.cpp): display-mode changes during a game (a span buffer that cannot
//   be made sets the old mode back), modes by video memory, the screenshot (always a new
//   "kv3_XXXXXX.bmp" in the run directory, made with mkstemps so the file created is the one
//   written, and named on the log), CD music audibility, and small vector, matrix and scene
//   routines. The world's light effect switch and advance (WorldLightEffectSwitch,
//   WorldLightEffectAdvance) are the world's (world/mission.h).
#pragma once

#include "qMath.h"

struct gw_node;
struct gw_di_result;

// ---- display mode -----------------------------------------------------------------------------

// Switches the display to the mode and lays the rasteriser, effects and overlays out for it;
// the mode in force afterwards. A refused mode, or a span buffer that cannot be made for the
// new size, leaves the previous mode in force (the latter with a message on the log).
int ChangeVideoMode(int mode);
// Base and highest video modes for a device (below 0: software): true.
bool ChooseVideoDefaults(int device, int* baseMode, int* highestMode);
// The video-mode key: the next mode the video memory allows, stored as the in-game mode.
void FitVideoModeToMemory();

// ---- screenshot ---------------------------------------------------------------------------------

// The screenshot key: the window surface captured as a bitmap; during a network game (a
// session or a lobby launch) written without asking to a new file "kv3_XXXXXX.bmp" of the run
// directory, otherwise where the player says in the "Save Captured Image" dialog; the file is
// named on the log and the keyboard state is flushed. Nothing is written when the capture fails
// or the dialog is cancelled.
void SaveScreenshot();
// The same with the way chosen: asked for a name, or under a new temporary one.
void SaveScreenshotAsking(bool askForName);

// ---- CD music -------------------------------------------------------------------------------------

// Music is audible while either channel is at least 2048 (of 65535); a change of audibility
// replays the remembered track. Then the CD volume is set; the CD layer's result.
int SetCdMusicVolume(int left, int right);
// Remembers the track and play mode; plays it when audible, else stops the CD.
void PlayCdMusic(int track, int mode);

// ---- text ---------------------------------------------------------------------------------------

// Replaces every '.' of the text by ','; a null text is left alone.
void DecimalPointToComma(char* text);

// ---- vectors, matrices, nodes ---------------------------------------------------------------------

// The rotation of the angles (radians) about x, y and z, row by row into m.
void EulerToMatrix(float x, float y, float z, float m[9]);
// The same rotation as a frame whose translation is zero.
void EulerToFrame(qMat34* out, float x, float y, float z);
// The first node, depth first from the node itself, whose name starts with the prefix.
gw_node* FindNodeByPrefix(gw_node* node, const char* prefix);
// An object node whose kept world matrix is stale gets it rebuilt now (a node of another class,
// or one whose matrix is current, is left alone).
void RefreshNodeMatrix(gw_node* node);
// The joystick response curve: 2 (a / full)^2 up to the knee, 1 - 2 ((a - full) / full)^2
// up to full, 1 beyond; the sign of x.
float ResponseCurve(float x, float knee, float full);
// The ground under a point from a vertical query's hits: the highest hit not more than step
// above the reference (or the lowest hit when higher), with the water met on the way (a hit
// whose polygon attribute is 1). Water counts as ground only with the flag.
float FindSupportHeight(const gw_di_result* hits, float reference, float step, int* index, bool waterIsGround,
                        gw_node** waterNode, float* waterHeight);
// The 3x3 identity into m[0..8]; with the flag the three translation values m[9..11] are
// zeroed too.
void MatrixIdentity(float* m, bool withTranslation);
// The vector every unit-vector routine falls back on when it has no direction: straight ahead.
inline constexpr qVec3 kVec3DefaultUnit{0.0f, 0.0f, 1.0f};
// Sets y (held to -1..1) of a unit vector and rescales x and z so that it stays of unit length
// (square roots by the float's halved bit pattern); without x and z both become equal, and a
// vector with neither x, z nor y becomes kVec3DefaultUnit.
void Vec3SetYKeepLength(qVec3* v, float y);
// p.y := the height of the plane through q with normal n at p's x and z.
void PlaneHeightAt(qVec3* p, const qVec3* q, const qVec3* n);

// The program's version as four numbers, "1.2.3.4" (the build's project version; "1.1.0.0"
// when it has none). Defined by the application (shell/app.cpp).
const char* GetProgramVersion();
