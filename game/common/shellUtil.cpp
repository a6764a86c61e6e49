// The game shell's small services.
#include "common/shellUtil.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/hudCalls.h"
#include "common/options.h"
#include "common/shellUtilState.h"
#include "core/plCore.h"
#include "qClass.h"
#include "qGame.h"
#include "qImage.h"
#include "qInput.h"
#include "qNetwork.h"
#include "qRender.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qVideo.h"
#include "video/plVideo.h"

// ---- display mode -------------------------------------------------------------------------------

int (*gSpanBufferOpener)(int) = nullptr;

namespace {

// A result of 0 means success, which is how ChangeVideoMode tests it; the hook has to keep that
// convention.
int openSpans(int height) { return gSpanBufferOpener ? gSpanBufferOpener(height) : qRndrSpanBufferOpen(height); }

// The rasteriser and the full-screen effects on the display surface of the current mode.
void targetDisplay() {
  // Size, pixel address and pitch are read afresh from the display, so this has to run after each
  // successful mode change, the return to the old mode included.
  const int w = qVidGetDisplayWidth(), h = qVidGetDisplayHeight(), pitch = qVidGetDisplayPitch();
  qRndrRect rect{0, 0, w, h};
  qRndrSetTarget(qVidGetDisplayPixels(), &rect, 16, pitch);
  qRndrSetEffectTarget(qVidGetDisplayPixels(), w, h, pitch);
}

// The captured picture holds pixels only: a surface over them is made for the blitter (and
// freed with the picture).
void drawPicture(Image* picture) {
  if (!picture) return;
  // The first draw makes the surface and the second one, for the other page, finds it already
  // there. Without a surface nothing is drawn.
  if (!picture->surface && !qVidDDCreateImageSurface(picture, 0)) return;
  qVidBlitImage(picture, 0, 0, nullptr);
}

}  // namespace

int ChangeVideoMode(int mode) {
  const int old = OptionsGetVideoMode();
  // Asking for the mode in force rebuilds nothing; the display is only reactivated.
  if (mode == old) {
    qVidOnActivate();
    return mode;
  }
  // Captured before qVidSetMode, while the old mode's picture is still there. From here on each
  // way out has to free it.
  Image* picture = qVidHardwareMode ? nullptr : qVidCaptureSurface(1);
  if (qVidSetMode(mode) != 0) {
    // The option has not been stored yet, so it still names the old mode.
    qVidSetModeSize(old);
    if (picture) qImgFree(picture);
    return old;
  }
  OptionsSetVideoMode(mode);
  targetDisplay();
  if (qVidHardwareMode) {
    qVidClearZBuffer(nullptr);
    qVidClearRenderSurface(nullptr);
  } else {
    // Both pages show the old picture until the game draws the first frame of the new mode.
    drawPicture(picture);
    qVidPresent(nullptr, nullptr, 0, 0);
    drawPicture(picture);
    // The old span buffer goes before the new one is opened. If opening fails there is none at
    // all, which is why the way back opens one again.
    qRndrSpanBufferClose();
    if (openSpans(OptionsGetWindowHeight()) != 0) {
      std::printf("Error opening HSE... ABORTING RUN\n");
      std::fflush(stdout);
      // The previous mode comes back with its own span buffer, so the display and the
      // rasteriser agree again.
      qVidSetMode(old);
      OptionsSetVideoMode(old);
      targetDisplay();
      openSpans(OptionsGetWindowHeight());
      if (picture) qImgFree(picture);
      return old;
    }
  }
  const int doubled = OptionsGetHalfResRender() ? 1 : 0;
  qVidSetDoubleBuffer(doubled);
  qTwoDSetDoubleBuffered(doubled);
  // The message window's places follow the new display size.
  SetOverlayLayout(OptionsGetDisplayRect(), OptionsGetRenderRect());
  if (picture) qImgFree(picture);
  return mode;
}

bool ChooseVideoDefaults(int device, int* baseMode, int* highestMode) {
  int base = 3, highest = 7;
  if (device < 0) {
    highest = 5;
  } else {
    uint32_t total = 0, free = 0;
    qVidQueryVideoMemory(device, &total, &free);
    // Signed 64-bit, so that a free figure above the total cannot wrap round. With 8000000 in
    // total and 3000000 free, 5000000 are in use and memory is 3000000; a free figure of 0 falls
    // back on the total.
    const long long inUse = static_cast<long long>(total) - free;
    long long memory = static_cast<long long>(total) - inUse;
    if (memory <= 0) memory = total;
    base = 5;
    if (memory > 0) {
      highest = 7;
      // The smaller limit is tested last so that it wins: 3000000 bytes give 6, while 2000000 give
      // 6 and then 5. When both figures are 0 the highest stays 7.
      if (memory < 4718592) highest = 6;
      if (memory < 2880000) highest = 5;
    }
  }
  if (baseMode) *baseMode = base;
  if (highestMode) *highestMode = highest;
  return true;
}

void FitVideoModeToMemory() {
  int base = 3, highest = 7;
  ChooseVideoDefaults(OptionsGetHardware() ? OptionsGetVideoDevice() : -1, &base, &highest);
  const int mode = OptionsGetVideoMode();
  // Steps 3, 5, 6, 7 and then back to the base; a mode outside this chain also starts at the base.
  // In software (base 3, highest 5) mode 5 leads to 6, which is too high, so 3 follows.
  int next = mode == 3 ? 5 : mode == 5 ? 6 : mode == 6 ? 7 : base;
  if (next > highest) next = base;
  // ChangeVideoMode returns the mode really in force, so a refused change stores the old mode and
  // not the one asked for.
  OptionsSetInGameVideoMode(ChangeVideoMode(next));
}

// ---- screenshot ---------------------------------------------------------------------------------

void SaveScreenshot() { SaveScreenshotAsking(!qNetIsActive() && !qNetIsLobbyLaunched()); }

void SaveScreenshotAsking(bool askForName) {
  CaptureImage capture;
  if (capture.CaptureScreen()) {
    if (askForName) {
      // The picture was taken before the dialog opened: the dialog is not in it.
      char path[260] = "";
      plCursorShow(true);
      const bool chosen =
          plVidSaveFileDialog(qUtlMainWnd, "Save Captured Image", "Bitmap Images", "*.bmp", ".bmp", path, sizeof path);
      plCursorShow(false);
      if (chosen) {
        if (capture.WriteFile(path))
          std::printf("Screenshot saved as %s\n", path);
        else
          std::printf("Screenshot: %s could not be written\n", path);
        std::fflush(stdout);
      }
    } else {
      char name[] = "kv3_XXXXXX.bmp";
      // mkstemps writes the chosen letters over the six X in place, so the name has to be a
      // writable array; 4 is the length of ".bmp". It also creates the file, which is why a failed
      // write has to remove it.
      const int fd = ::mkstemps(name, 4);
      if (fd >= 0) {
        ::close(fd);
        if (capture.WriteFile(name)) {
          std::printf("Screenshot saved as %s\n", name);
        } else {
          ::unlink(name);
          std::printf("Screenshot: %s could not be written\n", name);
        }
        std::fflush(stdout);
      }
    }
  }
  // Reached on each path, including a failed capture and a cancelled dialog.
  qInKbdFlush();
}

// ---- CD music -------------------------------------------------------------------------------------

CdMusicState gCdMusic{0, 0, true, -1, -1};

namespace {
constexpr int kAudible = 2048;
}  // namespace

void PlayCdMusic(int track, int mode) {
  // Remembered even while the music is inaudible, so that SetCdMusicVolume can start the track
  // once the volume rises.
  gCdMusic.track = track;
  gCdMusic.mode = mode;
  if (gCdMusic.audible)
    qCdPlay(track, mode);
  else
    qCdStop();
}

int SetCdMusicVolume(int left, int right) {
  // One loud channel is enough: 1000 and 3000 are audible, 1000 and 1000 are not.
  const bool audible = left >= kAudible || right >= kAudible;
  if (audible != gCdMusic.audible) {
    // Set before the replay, because PlayCdMusic reads it to choose between playing and stopping.
    gCdMusic.audible = audible;
    PlayCdMusic(gCdMusic.track, gCdMusic.mode);
  }
  gCdMusic.left = left;
  gCdMusic.right = right;
  return qCdSetVolume(left, right);
}

// ---- text ---------------------------------------------------------------------------------------

void DecimalPointToComma(char* text) {
  if (!text) return;
  for (char* p = text; *p; ++p)
    if (*p == '.') *p = ',';
}

// ---- vectors, matrices, nodes ---------------------------------------------------------------------

void EulerToMatrix(float x, float y, float z, float m[9]) {
  // The product Rz * Rx * Ry for row vectors: z turns first, then x, then y. A quarter turn about
  // y alone gives the rows (0, 0, -1), (0, 1, 0) and (1, 0, 0).
  const float cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y), cz = std::cos(z),
              sz = std::sin(z);
  m[0] = sz * sy * sx + cz * cy;
  m[1] = sz * cx;
  m[2] = sx * sz * cy - cz * sy;
  m[3] = cz * sy * sx - sz * cy;
  m[4] = cz * cx;
  m[5] = sx * cz * cy + sz * sy;
  m[6] = sy * cx;
  m[7] = -sx;
  m[8] = cy * cx;
}

void EulerToFrame(qMat34* out, float x, float y, float z) {
  float m[9];
  EulerToMatrix(x, y, z, m);
  out->X = {m[0], m[1], m[2]};
  out->Y = {m[3], m[4], m[5]};
  out->Z = {m[6], m[7], m[8]};
  out->T = {0.0f, 0.0f, 0.0f};
}

gw_node* FindNodeByPrefix(gw_node* node, const char* prefix) {
  if (!node || !prefix) return nullptr;
  // The node itself is tested before its children, and an empty prefix matches at once.
  if (std::strncmp(node->description, prefix, std::strlen(prefix)) == 0) return node;
  for (int i = 0; i < node->child_count; ++i)
    if (gw_node* found = FindNodeByPrefix(node->children[i], prefix)) return found;
  return nullptr;
}

void RefreshNodeMatrix(gw_node* node) {
  if (!node || node->class_type != GW_CLASS_OBJECT3D || !node->class_data) return;
  // The class test above has to come first: only an object node's class_data may be read as
  // gw_object3d.
  if (!(static_cast<const gw_object3d*>(node->class_data)->flags & GW_OBJ_WORLD_STALE)) return;
  // Built on a level of its own, so that the caller's matrix stack is left as it was; the build
  // keeps the node's world matrix.
  qMat34 level;
  qMatPushUse(&level);
  qMatIdentity();
  gwNodeBuildNodeToAncestorMatrix(node, 1);
  qMatPop();
}

float ResponseCurve(float x, float knee, float full) {
  const float a = std::fabs(x);
  // Leaves before the divisions, so a centred stick gives 0 even when full is 0.
  if (a == 0.0f) return 0.0f;
  float r;
  if (a <= knee) {
    const float t = a / full;
    r = 2.0f * t * t;
  } else if (a > full) {
    r = 1.0f;
  } else {
    // The two parabolas meet only when the knee is half of full: with 0.5 and 1 both give 0.5 at
    // the knee, and 0.75 gives 0.875.
    const float t = (a - full) / full;
    r = 1.0f - 2.0f * t * t;
  }
  return x < 0.0f ? -r : r;
}

float FindSupportHeight(const gw_di_result* hits, float reference, float step, int* index, bool waterIsGround,
                        gw_node** waterNode, float* waterHeight) {
  if (index) *index = 0;
  if (waterNode) *waterNode = nullptr;
  float water = -200.0f;
  if (waterHeight) *waterHeight = water;
  // Held to the capacity of the hit array, whatever the count says.
  const int n = hits ? std::min<int>(hits->count, GW_DI_MAX_HITS) : 0;
  if (n == 0) return 0.0f;
  // -200 stands for nothing found. With reference 3 and step 2, hits at 10, 4 and 1 give 4; a lone
  // hit at 10 is out of reach, yet is returned as the lowest.
  float best = -200.0f, lowest = hits->hits[0].point.y;
  gw_node* candidate = nullptr;
  for (int i = 0; i < n; ++i) {
    const gw_di_hit& h = hits->hits[i];
    // Water counts here even when it is not ground, so a query that meets only water returns the
    // water's height.
    lowest = std::min(lowest, h.point.y);
    const bool isWater = h.attribute == 1;
    if (isWater) {
      water = h.point.y;
      if (!waterIsGround) candidate = h.node;
    }
    if ((!isWater || waterIsGround) && h.point.y > best && h.point.y <= reference + step) {
      if (index) *index = i;
      best = h.point.y;
    }
  }
  if (waterHeight) *waterHeight = water;
  // The node is reported only when the reference is at most step above the water; the height is
  // reported regardless. With waterIsGround there is no candidate and the node stays null.
  if (!(reference > step + water) && waterNode) *waterNode = candidate;
  return std::max(best, lowest);
}

void MatrixIdentity(float* m, bool withTranslation) {
  if (!m) return;
  for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
  if (withTranslation) m[9] = m[10] = m[11] = 0.0f;
}

namespace {
// The square root by halving the float's bit pattern: exact at 1, within 6% elsewhere.
float roughSqrt(float v) { return std::bit_cast<float>((std::bit_cast<uint32_t>(v) >> 1) + 0x1FC00000u); }
}  // namespace

void Vec3SetYKeepLength(qVec3* v, float y) {
  if (!v) return;
  // A unit vector has no y beyond 1: the bit trick would turn the negative square a y above 1
  // leaves into a large scale.
  y = std::clamp(y, -1.0f, 1.0f);
  const float h = v->x * v->x + v->z * v->z;
  if (h != 0.0f) {
    v->y = y;
    // Scales x and z to the length y leaves over: (0.6, 0, 0.8) with y 0.6 becomes about (0.48,
    // 0.6, 0.64). At y of 1 or -1 the rough root of 0 is tiny but not exactly 0.
    const float s = roughSqrt((1.0f - y * y) / h);
    v->x *= s;
    v->z *= s;
  } else if (y != 0.0f) {
    v->y = y;
    // With no horizontal direction to keep, the remainder is split evenly: y 0.6 leaves 0.64, so x
    // and z are each about 0.57.
    v->x = v->z = roughSqrt((1.0f - y * y) / 2.0f);
  } else {
    *v = kVec3DefaultUnit;
  }
}

void PlaneHeightAt(qVec3* p, const qVec3* q, const qVec3* n) {
  if (!p || !q || !n) return;
  // Solves (p - q) . n = 0 for p's y; the normal need not be of unit length. With q at the origin
  // and n (1, 1, 0), x 2 gives y -2. A vertical plane has no single height, so q's is taken.
  if (n->y != 0.0f)
    p->y = q->y - ((p->x - q->x) * n->x + (p->z - q->z) * n->z) / n->y;
  else
    p->y = q->y;
}
