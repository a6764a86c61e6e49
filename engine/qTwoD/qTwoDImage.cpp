// Image elements: the plain image with its queued partial blits, the scrolling background,
// the marquee and the flashing image.
#include <algorithm>

#include "qImage.h"
#include "qReader.h"
#include "qTwoD.h"

// ---- image --------------------------------------------------------------------------------------

CQTwoDImage::CQTwoDImage(const char* imageName, int px, int py, int centred_) : centred(centred_) {
  if (imageName) {
    image = qImgLibraryGet(imageName);
    // Only an image that the library really delivered is marked for return to it.
    owned = image != nullptr;
  }
  // Comes after the image is fetched, because centring needs its size.
  CQTwoDImage::SetPosition(px, py);
}

CQTwoDImage::CQTwoDImage(Image* img, int px, int py, int centred_) : image(img), centred(centred_) {
  CQTwoDImage::SetPosition(px, py);
}

CQTwoDImage::CQTwoDImage(int centred_) : centred(centred_) { CQTwoDImage::SetPosition(0, 0); }

CQTwoDImage::~CQTwoDImage() { ReleaseImage(); }

int CQTwoDImage::Width() const { return image ? image->width : 0; }
int CQTwoDImage::Height() const { return image ? image->height : 0; }

// A null name changes nothing. Any other name gives up the old image first, so a failed lookup
// leaves the element without a picture and returns null.
Image* CQTwoDImage::LoadImage(const char* name) {
  if (!name) return nullptr;
  ReleaseImage();
  image = qImgLibraryGet(name);
  owned = image != nullptr;
  Invalidate();
  return image;
}

// The new image stays the caller's: owned is cleared, so ReleaseImage will not hand it to the
// library.
Image* CQTwoDImage::SetImage(Image* img) {
  ReleaseImage();
  image = img;
  owned = 0;
  Invalidate();
  return image;
}

// Clearing owned makes a second call harmless. An image that is not owned keeps its pointer here;
// the callers replace it.
void CQTwoDImage::ReleaseImage() {
  if (owned && image) image = qImgLibraryRelease(image);
  owned = 0;
}

// x and y hold the top left corner even when centred. An image 64 wide placed at 100 gets x = 68,
// and GetX adds the same 32 back to return 100.
void CQTwoDImage::SetPosition(int px, int py) {
  if (centred && image) {
    x = px - image->width / 2;
    y = py - image->height / 2;
  } else {
    x = px;
    y = py;
  }
  Invalidate();
}

int CQTwoDImage::GetX() { return centred && image ? x + image->width / 2 : x; }
int CQTwoDImage::GetY() { return centred && image ? y + image->height / 2 : y; }

void CQTwoDImage::UpdateBackgroundRect() { backgroundRect = {x, y, x + Width(), y + Height()}; }

int CQTwoDImage::Load(const qRdrValue* node, CQTwoDDialog* dialog) {
  if (!node) return 0;
  // A missing bitmap is reported, if there is a dialog to tell, and loading goes on with the other
  // settings.
  if (const char* name = qRdrGetString(node, "BITMAP"); name && !LoadImage(name) && dialog)
    dialog->ReportMissing("image", name);
  char flag = 0;
  // Image and centre flag are settled before the base class reads POSITION, since a centred
  // position depends on both.
  if (qRdrGetFlag(node, "CENTER", &flag)) centred = flag;
  return CQTwoDElement::Load(node, dialog);
}

// Takes the first free slot and returns 0 when frames is not positive or all slots are busy.
// pendingBlits must equal the number of slots with frames left, because Draw chooses its path by
// it.
int CQTwoDImage::QueueBlit(int frames, int bx, int by, const qTwoDRect& source) {
  if (frames <= 0) return 0;
  for (QueuedBlit& b : blits) {
    if (b.framesLeft > 0) continue;
    b = {frames, bx, by, source};
    ++pendingBlits;
    return 1;
  }
  return 0;
}

void CQTwoDImage::Draw() {
  if (!image) return;
  if (pendingBlits <= 0) {
    DrawBackground();
    qRndrDrawImage(image, x, y, 0, sourceRect);
    return;
  }
  // While blits are queued only these parts are drawn, not the background or the whole image. A
  // blit queued for 2 frames appears in two calls, and then the full drawing resumes.
  for (QueuedBlit& b : blits) {
    if (b.framesLeft <= 0) continue;
    qRndrDrawImage(image, b.x, b.y, 0, &b.source);
    if (--b.framesLeft == 0) --pendingBlits;
  }
}

// ---- scrolling background -----------------------------------------------------------------------

CQTwoDScrollImage::CQTwoDScrollImage()
    : CQTwoDImage(0),
      scrollRight(qTwoDGetDisplayWidth()),
      scrollBottom(qTwoDGetDisplayHeight()),
      enabled(!qTwoDGetFastMenu()) {}

void CQTwoDScrollImage::Update(float dt) {
  if (enabled && image && image->width > 0 && image->height > 0) {
    const int dw = qTwoDGetDisplayWidth(), dh = qTwoDGetDisplayHeight();
    const int iw = image->width, ih = image->height;
    // The steps are pixels per update and do not depend on dt.
    scrollX += stepX;
    scrollRight += stepX;
    scrollY += stepY;
    scrollBottom += stepY;
    // Wraps by one image width. With image and display 640 wide, 638 plus a step of 4 gives 642,
    // which becomes 2, and the right edge becomes 642.
    if (scrollX >= iw) {
      scrollX -= iw;
      scrollRight = dw + scrollX;
    }
    if (scrollY >= ih) {
      scrollY -= ih;
      scrollBottom = dh + scrollY;
    }
    qTwoDRect& p0 = pieces[0];
    p0 = {scrollX, scrollY, scrollRight, scrollBottom};
    // Noted before the clamping, which would hide the overrun. In the example above the first
    // piece is cut to 2..640, 638 wide, and the second takes columns 0..2 and lands at 638.
    const bool clampX = p0.right > iw, clampY = p0.bottom > ih;
    if (clampX) p0.right = iw;
    if (clampY) p0.bottom = ih;
    const int w0 = p0.right - p0.left, h0 = p0.bottom - p0.top;
    due[0] = 1;
    dest[0] = {0, 0};
    due[1] = clampX;
    pieces[1] = {0, p0.top, dw - w0, p0.bottom};
    dest[1] = {w0, 0};
    due[2] = clampY;
    pieces[2] = {p0.left, 0, p0.right, dh + p0.top - p0.bottom};
    dest[2] = {0, h0};
    due[3] = clampX && clampY;
    // The corner piece fills what both other cuts leave over, so it is due only when both
    // directions overrun.
    pieces[3] = {0, 0, pieces[1].right, pieces[2].bottom};
    dest[3] = {w0, h0};
    Invalidate();
  }
  CQTwoDElement::Update(dt);
}

void CQTwoDScrollImage::Draw() {
  if (!enabled) {
    CQTwoDImage::Draw();
    return;
  }
  // Position and source rect are borrowed so that the plain image's Draw can paint each piece,
  // then put back. Each due mark is spent here, and Update must set it again.
  const int keepX = x, keepY = y;
  const qTwoDRect* keepSource = sourceRect;
  for (int i = 0; i < 4; ++i) {
    if (!due[i]) continue;
    x = dest[i].dx;
    y = dest[i].dy;
    sourceRect = &pieces[i];
    CQTwoDImage::Draw();
    due[i] = 0;
  }
  x = keepX;
  y = keepY;
  sourceRect = keepSource;
}

// ---- marquee ------------------------------------------------------------------------------------

CQTwoDMarqueeImage::CQTwoDMarqueeImage(const char* imageName, int px, int py, float speed_)
    : CQTwoDImage(imageName, px, py, 0), speed(speed_) {}

void CQTwoDMarqueeImage::Update(float dt) {
  if (!qTwoDGetFastMenu()) {
    // The cast drops the fraction: a speed of 2.7 moves 2 pixels per update. Once the right edge
    // reaches 0 the image enters again at the display's right side.
    x -= static_cast<int>(speed);
    if (x + Width() <= 0) x = qTwoDGetDisplayWidth();
  }
  CQTwoDElement::Update(dt);
}

// ---- flashing image -----------------------------------------------------------------------------

CQTwoDFlashImage::CQTwoDFlashImage(Image* img, Image* alt, int mode_, float period_)
    : CQTwoDImage(img, 0, 0, 0), period(period_), timeLeft(period_), mode(mode_), alternate(alt) {}

void CQTwoDFlashImage::SetFlashing(int on) {
  flashing = on;
  // Restarts with a full period in phase 1, the visible phase of mode 1.
  timeLeft = period;
  phase = 1;
}

// Replaces the base Update, so page bits and the show timer play no part here.
void CQTwoDFlashImage::Update(float dt) {
  if (flags & QTWOD_HIDDEN) return;
  if (!flashing || mode == 0) {
    Draw();
    return;
  }
  timeLeft -= dt;
  const bool turn = timeLeft < 0.0f;
  if (turn) {
    phase = -phase;
    // Carries the overshoot into the next period: 0.1 left and a step of 0.2 give -0.1, then 0.4
    // with a period of 0.5. After a step longer than that, the period starts afresh with a single
    // turn.
    timeLeft += period;
    if (timeLeft < 0.0f) timeLeft = period;
    // Swapping keeps the picture not shown in alternate, so the next turn brings it back.
    if (mode == 2) std::swap(image, alternate);
    Invalidate();
  }
  if (mode == 1) {
    if (phase == 1) Draw();
  } else {
    Draw();
  }
}
