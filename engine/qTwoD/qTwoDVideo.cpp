// The video element: a looping movie drawn frame by frame inside a dialog.
#include <algorithm>
#include <cstring>

#include "qFMV.h"
#include "qImage.h"
#include "qTwoD.h"
#include "qUtil.h"

// Plays a movie in a loop as a dialog element. Open makes the player, Update decodes the frame due
// at the elapsed time, and Draw repaints the background under the movie before blitting the frame.
// With no player, nothing is decoded or drawn.
CQTwoDVideo::CQTwoDVideo() = default;

CQTwoDVideo::~CQTwoDVideo() { delete player; }

void CQTwoDVideo::Open(const char* file) {
  delete player;
  player = nullptr;
  if (!file) return;
  std::strncpy(path, file, sizeof(path) - 1);
  path[sizeof(path) - 1] = '\0';
  const char* found = path;
  if (!qFileExists(path)) found = qUtlFindFileOnDrive(5, path);
  if (!found) return;
  player = new CQAviPlayer(found, 0);
  // A player without video is dropped at once, so the element then acts as if nothing were open.
  if (!player->HasVideo()) {
    delete player;
    player = nullptr;
  }
  if (player) {
    SetBlitFlags(blitFlags);
    UpdateBackgroundRect();
  }
}

void CQTwoDVideo::SetBlitFlags(uint16_t value) {
  blitFlags = value;
  if (player) {
    if (Image* frame = player->FrameImage()) frame->flags |= QIMG_HAS_ALPHA;
  }
}

void CQTwoDVideo::UpdateBackgroundRect() {
  Image* frame = player ? player->FrameImage() : nullptr;
  const int fw = frame ? frame->width : 0, fh = frame ? frame->height : 0;
  // The rectangle is clipped to the background picture: with x = 600, a frame 100 wide and a
  // background 640 wide, it runs from 600 to 640.
  if (background)
    backgroundRect = {std::max(x, 0), std::max(y, 0), std::min<int>(x + fw, background->width),
                      std::min<int>(y + fh, background->height)};
  else
    backgroundRect = {std::max(x, 0), std::max(y, 0), x + fw, y + fh};
}

void CQTwoDVideo::Update(float dt) {
  // Returning before elapsed advances makes a hidden movie pause and later resume where it
  // stopped.
  if (flags & QTWOD_HIDDEN) return;
  // A movie without frames shows nothing (and takes no modulo by zero).
  if (player && player->FrameCount() > 0) player->DecodeFrame(player->FrameAt(elapsed) % player->FrameCount());
  CQTwoDElement::Update(dt);
  elapsed += dt;
}

void CQTwoDVideo::Draw() {
  if (!player || player->FrameCount() <= 0) return;
  DrawBackground();
  qRndrDrawImage(player->FrameImage(), x, y, blitFlags, nullptr);
}

void CQTwoDVideo::DrawBackground() {
  if (background) qRndrDrawImage(background, std::max(x, 0), std::max(y, 0), 0, &backgroundRect);
}
