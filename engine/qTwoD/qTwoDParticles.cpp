// The particle field (falling snow or rain over the 3-D view): particles in a view cone in
// camera space, moved by the camera's motion, wind and gravity, drawn as short streaks.
#include <cmath>
#include <cstdlib>

#include "qClass.h"
#include "qImage.h"
#include "qMath.h"
#include "qRandom.h"
#include "qTwoD.h"
#include "qVideo.h"

// Simulates and draws a fixed number of particles, held as x, y, z triples in two buffers of equal
// size. Each update runs Move, which reads the current buffer, writes new positions to the other,
// fills the screen array with projected streaks and then swaps the two. The drifting variant
// respawns only particles that leave the view volume, while the streak variant respawns all of
// them every time. Draw only reads the screen array, passing it to the software rasteriser or, in
// hardware mode, building quads from it. Without a readable camera position Move does nothing, so
// the last streaks stay in place.
CQTwoDParticles::CQTwoDParticles(int n) : count(n > 0 ? n : 0) {
  current.assign(static_cast<size_t>(count) * 3, 0.0f);
  previous.assign(static_cast<size_t>(count) * 3, 0.0f);
  screen.assign(static_cast<size_t>(count), qRndrParticle{});
  for (int i = 0; i < count; ++i) Spawn(i);
}

CQTwoDParticles::~CQTwoDParticles() {
  if (texture && qVidDriver.FreeTexture) qVidDriver.FreeTexture(texture);
  qImgFree(textureImage);
}

// Move negates this direction, so particles travel against it: strength 1 with (0, 1, 0) gives a
// world step of (0, -0.1, 0). It is not normalised, so its length scales the pull.
void CQTwoDParticles::SetGravity(float strength, const float direction[3]) {
  gravity = strength;
  for (int k = 0; k < 3; ++k) gravityDir[k] = direction[k];
}

void CQTwoDParticles::Spawn(int i) {
  // A draw of 32767 gives z = 1.0 here and 0.5 for px and py below; a draw of 0 gives 0.5 and -1.
  float z = 0.5f + static_cast<float>(qRand()) * 0.000015259255f;
  float px = -1.0f + static_cast<float>(qRand()) * 0.000045777764f;
  float py = -1.0f + static_cast<float>(qRand()) * 0.000045777764f;
  // A point outside the slanted side is folded back in, not drawn again: px = -0.9 with z = 0.6
  // becomes px = 0.6 with z = 0.9. The test on py then uses the z this may have changed.
  if (px < -z) {
    px += 1.5f;
    z = 1.5f - z;
  }
  if (py < -z) {
    py += 1.5f;
    z = 1.5f - z;
  }
  float* a = &current[static_cast<size_t>(i) * 3];
  float* b = &previous[static_cast<size_t>(i) * 3];
  // Both buffers get the position, so a respawn holds whichever of them is current after Move
  // swaps them.
  a[0] = b[0] = px;
  a[1] = b[1] = py;
  a[2] = b[2] = z;
}

int CQTwoDParticles::CameraMotion(float out[3]) {
  if (!camera) return 0;
  qVec3 p{};
  if (gwNodeGetWorldPosition(camera, &p) != 0) return 0;
  // The first reading only sets the reference point, so it reports zero motion and the field does
  // not jump.
  if (!haveLastCamera) {
    lastCamera[0] = p.x;
    lastCamera[1] = p.y;
    lastCamera[2] = p.z;
    haveLastCamera = 1;
  }
  out[0] = p.x - lastCamera[0];
  out[1] = p.y - lastCamera[1];
  out[2] = p.z - lastCamera[2];
  lastCamera[0] = p.x;
  lastCamera[1] = p.y;
  lastCamera[2] = p.z;
  return 1;
}

void CQTwoDParticles::ToCameraSpace(float (*v)[3], int n) {
  if (!camera) return;
  qVec3 angles{};
  if (gwNodeGetWorldRotation(camera, &angles) != 0) return;
  qMat34 level{};
  // The rotation is built on a pushed matrix level, leaving the caller's matrix intact. Both early
  // returns come before the push, so push and pop stay paired.
  qMatPush(&level);
  qMatIdentity();
  const qVec3 zero{0, 0, 0}, one{1, 1, 1};
  qMatTransform(&angles, &zero, &one);
  qVec3 w[4];
  for (int i = 0; i < n && i < 4; ++i) w[i] = {v[i][0], v[i][1], v[i][2]};
  // The matrix turns camera axes to world axes, so its inverse brings world vectors into the
  // camera's view. At most four vectors are converted.
  qMatInvRotateVectors(w, n < 4 ? n : 4);
  for (int i = 0; i < n && i < 4; ++i) {
    v[i][0] = w[i].x;
    v[i][1] = w[i].y;
    v[i][2] = w[i].z;
  }
  qMatPop();
}

void CQTwoDParticles::Move(bool drift) {
  float motion[3] = {0, 0, 0};
  if (!CameraMotion(motion)) return;
  float vec[3][3] = {
      {motion[0] * 0.1f, motion[1] * 0.1f, motion[2] * 0.1f},
      {windSpeed * 0.1f * std::sin(windAngle), 0.0f, windSpeed * 0.1f * std::cos(windAngle)},
      {-(gravity * 0.1f) * gravityDir[0], -(gravity * 0.1f) * gravityDir[1], -(gravity * 0.1f) * gravityDir[2]},
  };
  ToCameraSpace(vec, 3);
  float v[3], g[3];
  // Camera motion is subtracted because particles appear to move against the viewer. The step is
  // applied per call and does not depend on dt.
  for (int k = 0; k < 3; ++k) v[k] = vec[2][k] + vec[1][k] - vec[0][k];
  float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 1.0f)
    for (float& c : v) c /= len;
  for (int k = 0; k < 3; ++k) g[k] = v[k];
  len = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
  // The streak follows the step's direction but is at most 0.1 long. A step of length 0.5 moves
  // particles by 0.5 and draws streaks of 0.1.
  if (len > 0.1f)
    for (float& c : g) c = c / len * 0.1f;

  float left = 0, top = 0, w = static_cast<float>(qTwoDGetDisplayWidth()),
        h = static_cast<float>(qTwoDGetDisplayHeight());
  if (clipRect) {
    left = static_cast<float>(clipRect->left);
    top = static_cast<float>(clipRect->top);
    w = static_cast<float>(clipRect->right - clipRect->left);
    h = static_cast<float>(clipRect->bottom - clipRect->top);
  }
  // A smaller z is nearer and spreads wider. With w = 640, left = 0 and px = 0.5, z = 1.0 lands at
  // 480 and z = 0.5 at 640.
  auto projectX = [&](float px, float pz) { return static_cast<int>(((1.5f - pz) * px + 0.5f) * w + left); };
  auto projectY = [&](float py, float pz) { return static_cast<int>(((1.5f - pz) * py + 0.5f) * h + top); };
  for (int i = 0; i < count; ++i) {
    const float* p = &current[static_cast<size_t>(i) * 3];
    float* n = &previous[static_cast<size_t>(i) * 3];
    n[0] = p[0] + v[0];
    n[1] = p[1] + v[1];
    n[2] = p[2] + v[2];
    const float sx = p[0] + g[0], sy = p[1] + g[1], sz = p[2] + g[2];
    qRndrParticle& s = screen[static_cast<size_t>(i)];
    s.x = projectX(sx, sz);
    s.y = projectY(sy, sz);
    // The streak starts at the leading end, and dx and dy lead back to the particle's present
    // position.
    s.dx = projectX(p[0], p[2]) - s.x;
    s.dy = projectY(p[1], p[2]) - s.y;
    s.sizeX = (1.5f - sz) * sizeScale[0];
    s.sizeY = (1.5f - p[2]) * sizeScale[1];
    s.colour = colour;
    if (drift) {
      // Spawn writes both buffers: the old position has been used already.
      if (!(std::fabs(n[0]) <= n[2] && std::fabs(n[1]) <= n[2] && n[2] >= 0.5f && n[2] <= 1.0f)) Spawn(i);
      // The size is read after a possible Spawn, so a respawned particle uses its new depth. With
      // sizeStep 1, z = 0.5 gives 7 and z = 1.0 gives 3.
      s.size = static_cast<int>((1.5f - n[2]) * static_cast<float>(sizeStep + 1) * 3.5f);
    } else {
      s.size = 1;
      Spawn(i);
    }
  }
  std::swap(current, previous);
}

void CQTwoDDriftParticles::Update(float dt) {
  Move(true);
  CQTwoDElement::Update(dt);
}

void CQTwoDStreakParticles::Update(float dt) {
  Move(false);
  CQTwoDElement::Update(dt);
}

void CQTwoDParticles::Draw() {
  if (qVidHardwareMode) {
    DrawHardware();
    return;
  }
  qRndrDrawParticles(screen.data(), count, clipRect);
}

// Each particle a textured quad along its streak, through the video layer's driver slots.
void CQTwoDParticles::DrawHardware() {
  if (!qVidDriver.CreateTexture || !qVidDriver.DrawScreenPolygon || !qVidDriver.DrawTextured) return;
  if (!textureImage) {
    textureImage = qImgCreate();
    if (!textureImage) return;
    auto* pixels = static_cast<uint16_t*>(std::calloc(16 * 8, 2));
    auto* alpha = static_cast<uint8_t*>(std::calloc(16 * 8, 1));
    if (!pixels || !alpha) {
      std::free(pixels);
      std::free(alpha);
      return;
    }
    qImgSetSize(textureImage, 16, 8);
    // The ownership flags hand both buffers to the image, so they are not freed here.
    qImgSetFlags(textureImage, QIMG_TWO_BYTES | QIMG_OWNS_PIXELS | QIMG_OWNS_ALPHA);
    qImgSetPixels(textureImage, pixels, alpha);
    // Alpha peaks across the middle columns and fades to the sides: columns 7 and 8 get 239,
    // columns 0 and 15 get 15.
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 16; ++col)
        alpha[row * 16 + col] = static_cast<uint8_t>(255 - std::abs(2 * col - 15) * 16);
  }
  if (!texture || textureColour != colour) {
    for (int i = 0; i < 16 * 8; ++i) textureImage->pixels[i] = colour;
    if (texture && qVidDriver.UpdateTexture)
      qVidDriver.UpdateTexture(texture, textureImage);
    else if (!texture)
      texture = qVidDriver.CreateTexture("SnowFX", textureImage, 4, 1, 1);
    textureColour = colour;
  }
  if (!texture) return;
  qTwoDRect view{0, 0, qTwoDGetDisplayWidth(), qTwoDGetDisplayHeight()};
  if (clipRect) view = *clipRect;
  // The surface is unlocked for the scene and locked again only if it was locked on entry.
  const bool locked = qVidIsRenderLocked() != 0;
  if (locked) qVidUnlockRenderSurface();
  qVidBeginScene();
  for (const qRndrParticle& p : screen) {
    const float x0 = static_cast<float>(p.x), y0 = static_cast<float>(p.y);
    const float x1 = x0 + static_cast<float>(p.dx), y1 = y0 + static_cast<float>(p.dy);
    const float s = p.sizeX > 1.0f ? p.sizeX : 1.0f;
    const VidPoint3 quad[4] = {{x0, y0, 0.9f}, {x0 + s, y0, 0.9f}, {x1 + s, y1 + s, 0.9f}, {x1, y1 + s, 0.9f}};
    // A quad with any corner outside the view is dropped whole, not clipped. Corners on the border
    // count as inside.
    bool inside = true;
    for (const VidPoint3& c : quad)
      inside = inside && c.x >= view.left && c.x <= view.right && c.y >= view.top && c.y <= view.bottom;
    if (!inside) continue;
    qVidDriver.DrawScreenPolygon(quad, 4);
    qVidDriver.DrawTextured(4, texture, 1.0f, 0);
  }
  qVidEndScene();
  if (locked) qVidLockRenderSurface();
}
