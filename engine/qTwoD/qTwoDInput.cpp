// Mouse routing of the input list and the cursor element that saves the screen under itself.
#include <algorithm>
#include <cstdlib>

#include "qImage.h"
#include "qInput.h"
#include "qTwoD.h"
#include "qTwoDBoxes.h"
#include "qVideo.h"

// ---- input list ---------------------------------------------------------------------------------

namespace {

// True when the element is a shown, opaque picture over the whole display: a screen that
// starts with one is composed anew every frame, so nothing another screen or an earlier frame
// left can show through.
bool coversDisplay(CQTwoDElement* e) {
  // The cast also yields null for a null pointer, so an empty list counts as not covering.
  auto* picture = dynamic_cast<CQTwoDImage*>(e);
  if (!picture || picture->IsHidden() || !picture->image || picture->centred) return false;
  const Image* i = picture->image;
  // Transparent pixels or a partial source could leave old display content visible.
  if (i->alpha || (i->flags & QIMG_HAS_ALPHA) || picture->sourceRect) return false;
  const VidRect* d = qVidGetDisplayRect();
  if (!d) return false;
  return picture->x <= d->left && picture->y <= d->top && picture->x + i->width >= d->right &&
         picture->y + i->height >= d->bottom;
}

}  // namespace

CQTwoDInputList::CQTwoDInputList(int press, int release) : pressMask(press), releaseMask(release) {}

void CQTwoDInputList::SetActive(int flag) { CQTwoDElementList::SetActive(flag); }

void CQTwoDInputList::Update(float dt) {
  if (!active) return;
  // Without a mouse state the last position and buttons stay in force.
  if (const qMouseState* m = qInMouseGetState()) {
    mouseX = m->x;
    mouseY = m->y;
    leftState = m->button[0];
    rightState = m->button[1];
  }
  const bool leftDown = (leftState & 0x3) != 0, leftUp = leftState == 4, rightUp = rightState == 4;
  // The next link is read after the handlers have run, so a handler must leave its element
  // chained.
  for (CQTwoDElement* e = head; e; e = e->next) {
    const int inside = e->HitTest(mouseX, mouseY) ? 1 : 0;
    // An element that declines input keeps its OVER and PRESSED bits unchanged, but still gets
    // AfterInput.
    if (e->WantsInput(this, inside)) {
      // A right release cancels a press wherever the mouse is, and before the left button is
      // handled, so that press cannot become a click in this pass.
      if (rightUp && (e->inputState & QTWOD_INPUT_PRESSED)) {
        e->inputState &= ~QTWOD_INPUT_PRESSED;
        e->OnPressCancel();
      }
      if (inside) {
        // OnMouseEnter fires once on arrival; the following updates with the mouse inside call
        // OnMouseOver.
        if (!(e->inputState & QTWOD_INPUT_OVER)) {
          e->inputState |= QTWOD_INPUT_OVER;
          e->OnMouseEnter();
        } else {
          e->OnMouseOver();
        }
        // The press comes before the release tests. If pressMask includes the release state 4, one
        // pass calls OnPress, OnLeftUp and OnClick in that order.
        if ((pressMask & leftState) && !(e->inputState & QTWOD_INPUT_PRESSED)) {
          e->inputState |= QTWOD_INPUT_PRESSED;
          e->OnPress();
        }
        if (leftUp) e->OnLeftUp();
        if (rightUp) e->OnRightUp();
        if (leftDown) e->OnDrag(mouseX, mouseY);
        // A click needs an earlier or simultaneous press on this element, while OnLeftUp above
        // comes with any release inside. The loop itself leaves PRESSED set after a click.
        if (leftUp && (e->inputState & QTWOD_INPUT_PRESSED)) e->OnClick();
      } else {
        // The cancel precedes the drag test, so a press dropped here gets no more drags. A press
        // that is kept goes on receiving them outside the element.
        if ((releaseMask & leftState) && (e->inputState & QTWOD_INPUT_PRESSED)) {
          e->inputState &= ~QTWOD_INPUT_PRESSED;
          e->OnPressCancel();
        }
        if (leftDown && (e->inputState & QTWOD_INPUT_PRESSED)) e->OnDrag(mouseX, mouseY);
        if (e->inputState & QTWOD_INPUT_OVER) {
          e->inputState &= ~QTWOD_INPUT_OVER;
          e->OnMouseLeave();
        }
      }
    }
    e->AfterInput(this, inside);
  }
  // A dialog's texts are fitted to their boxes before anything draws.
  if (auto* dialog = dynamic_cast<CQTwoDDialog*>(this)) qTwoDFitTextsToBoxes(dialog);
  // The order matters: the saved screen goes back first, then the elements draw, and only then
  // does the cursor capture and draw at its new place. Otherwise the capture would contain the old
  // cursor.
  if (cursor) cursor->DrawBackground();
  // The covering picture paints over everything each frame, so elements that redraw only when
  // invalid would vanish behind it. Clearing the flag makes the whole list draw every time.
  if (coversDisplay(head))
    for (CQTwoDElement* e = head; e; e = e->next) e->flags &= ~QTWOD_REDRAW_INVALID;
  CQTwoDElementList::Update(dt);
  if (cursor) {
    cursor->SetPosition(mouseX, mouseY);
    cursor->Update(dt);
  }
}

// ---- cursor -------------------------------------------------------------------------------------

CQTwoDCursor::CQTwoDCursor(const char* imageName, int captureOn) : CQTwoDImage(0) {
  // Must be set before the image is loaded, because AllocateCapture does nothing while capture is
  // off.
  capture = captureOn;
  if (imageName) SetImageByName(imageName);
}

CQTwoDCursor::~CQTwoDCursor() { qImgFree(captured); }

void CQTwoDCursor::SetImageByName(const char* name) {
  if (LoadImage(name)) AllocateCapture();
}

void CQTwoDCursor::SetImage(Image* img) {
  CQTwoDImage::SetImage(img);
  if (img) AllocateCapture();
}

void CQTwoDCursor::SetCapture(int on) {
  capture = on;
  if (!on) {
    qImgFree(captured);
    captured = nullptr;
    // background points at the captured image just freed and must not outlive it.
    background = nullptr;
    backgroundRect = {0, 0, 0, 0};
  } else {
    AllocateCapture();
  }
}

// Makes a buffer of the image's size with two bytes per pixel, so it is needed again whenever the
// image changes. Without capture or a usable image, nothing is touched.
void CQTwoDCursor::AllocateCapture() {
  if (!capture || !image || image->width <= 0 || image->height <= 0) return;
  qImgFree(captured);
  background = nullptr;
  captured = qImgCreate();
  if (!captured) return;
  auto* pixels = static_cast<uint16_t*>(std::calloc(static_cast<size_t>(image->width) * image->height, 2));
  if (!pixels) {
    // An image without pixels is not kept, so a captured image that is present can take a capture.
    qImgFree(captured);
    captured = nullptr;
    return;
  }
  qImgSetSize(captured, image->width, image->height);
  qImgSetFlags(captured, QIMG_TWO_BYTES | QIMG_OWNS_PIXELS);
  qImgSetPixels(captured, pixels, nullptr);
  // Fills the new buffer at once, as Draw shows nothing in capture mode while background is null.
  CaptureUnder();
}

// Copies the display under the cursor's rectangle into the captured image; the background
// rect is the part on the display, relative to the cursor's corner.
void CQTwoDCursor::CaptureUnder() {
  // Cleared first, so every early return below leaves no background and the cursor is neither
  // drawn nor erased.
  background = nullptr;
  backgroundRect = {0, 0, 0, 0};
  if (!capture || !captured || !image) return;
  const int w = image->width, h = image->height;
  const int sw = sourceSurface == 1 ? qVidGetDisplayWidth() : qVidGetRenderWidth();
  const int sh = sourceSurface == 1 ? qVidGetDisplayHeight() : qVidGetRenderHeight();
  const qTwoDRect clipped{std::max(x, 0), std::max(y, 0), std::min(x + w, sw), std::min(y + h, sh)};
  if (clipped.right <= clipped.left || clipped.bottom <= clipped.top) return;
  VidRect rect{x, y, x + w, y + h};
  if (!qVidCaptureRect(sourceSurface, &rect, captured)) return;
  background = captured;
  // With x = -5 and a width of 32 the columns 5..32 are on the display, and both draw methods
  // place them at 0.
  backgroundRect = {clipped.left - x, clipped.top - y, clipped.right - x, clipped.bottom - y};
}

// Captures at the new corner, so the old place must already have been restored with
// DrawBackground.
void CQTwoDCursor::SetPosition(int nx, int ny) {
  CQTwoDImage::SetPosition(nx, ny);
  CaptureUnder();
}

void CQTwoDCursor::Draw() {
  if (!image) return;
  if (capture && !background) return;  // nothing of it is on the display
  const qTwoDRect onScreen{std::max(-x, 0), std::max(-y, 0), image->width, image->height};
  // In capture mode image and background use the same rect, so the later erase covers exactly the
  // area drawn. Without capture only the left and top overhang is cut off.
  qRndrDrawImage(image, std::max(x, 0), std::max(y, 0), 0, capture ? &backgroundRect : &onScreen);
}

void CQTwoDCursor::DrawBackground() {
  if (background) qRndrDrawImage(background, std::max(x, 0), std::max(y, 0), 0, &backgroundRect);
}
