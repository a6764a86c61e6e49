// qTwoD: the 2-D interface framework (elements and lists, mouse routing, images, drawing
// primitives, text).
//
// Every picture, text, line and cursor of a 2-D screen is a CQTwoDElement chained into a
// CQTwoDElementList that is updated once per frame. Drawing is incremental: an element draws
// every frame, or (with QTWOD_REDRAW_INVALID) only on the frames its page bits ask for; a
// hidden element erases itself from its background image. Everything draws through the
// rasteriser into its current target; the framework never clears the screen. Lists never own
// their elements. Main thread only, except the text windows' changes and rendering, which
// hold the process-wide text mutex (the mission loader prints into them).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/plMsgArg.h"
#include "core/plText.h"
#include "qRender.h"

struct Image;
struct WinFont;
struct plFont;
struct qRdrValue;
struct gw_node;
struct VidTexture;
class CQAviPlayer;

// A screen coordinate read from a definition file (an origin plus an offset, each as written):
// held to +-32768 pixels, so that the sums and differences made with it later stay defined.
constexpr int qTwoDCoordLimit = 1 << 15;
constexpr int qTwoDCoord(int64_t v) {
  return v < -qTwoDCoordLimit ? -qTwoDCoordLimit : v > qTwoDCoordLimit ? qTwoDCoordLimit : static_cast<int>(v);
}

// A text colour as the text windows take it: red in the low byte, blue in the third.
constexpr uint32_t qTwoDColorRef(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

// ---- draw target ------------------------------------------------------------------------------

// Sets the buffer the 2-D widgets draw into (rows pitch bytes apart).
void qTwoDSetDrawTarget(uint16_t* pixels, int width, int height, int pitch);
// The widgets' buffer, with its width, height and pitch (any out may be null).
uint16_t* qTwoDGetDrawTarget(int* width, int* height, int* pitch);

// ---- screen-effect overlays and centred message lines ----------------------------------------

class CQTwoDElement;
class CQTwoDElementList;
class CQTwoDTextWindow;

// The screen overlay: the global element list drawn over the 3-D view once a frame. Its
// effects (a tint and up to five ripples) and the scene camera's darkening element draw only
// inside its clip rectangles (the 3-D viewports); each effect asked for is drawn in exactly
// one update. Other elements in the list (the weather) draw as they always do.
// Every element's update, then the ripple count back to 0.
void qTwoDOverlayUpdate(float frameTime);
// Tint (16-bit pixel, strength 0..1, second parameter) for the next update.
void qTwoDOverlaySetTint(uint16_t colour, float strength, int second);
// A ripple for the next update: five a frame, every further one replacing the fifth.
void qTwoDOverlayAddRipple(int x, int y, int inner, int outer, int amplitude, int wavelength, int phase);
// Clip rectangle 0 or 1 (borrowed; null clears it).
void qTwoDOverlaySetClipRect(int index, const qRndrRect* rect);
// The buffer the effects work on (handed to the rasteriser before each effect draws); the
// video layer's surface lock sets it to the locked buffer.
void qTwoDOverlaySetEffectTarget(uint16_t* pixels, int width, int height, int pitch);
// The overlay as a list (the scene camera and the weather add to it) and the global darkening
// element the scene camera adds while its overlay switch is on.
CQTwoDElementList* qTwoDOverlayList();
CQTwoDElement* qTwoDDarkenElement();

// What the overlay's effects hold now (tests): the tint (calls counts SetTint) and ripple
// slot 0..4 (null outside); the reset clears both, the clip rects and the centred lines.
enum : int { QTWOD_RIPPLES = 5 };
struct qTwoDTintState {
  uint16_t colour;
  float strength;
  int second;
  int calls;
};
struct qTwoDRipple {
  int x, y, inner, outer, amplitude, wavelength, phase;
};
const qTwoDTintState* qTwoDOverlayTint();
const qTwoDRipple* qTwoDOverlayRipple(int slot);
void qTwoDScreenFxReset();

// Fifteen centred lines near the top of the screen (x 320, y 30 + 18 x line). A new text
// pushes the visible lines down (the fifteenth is lost); the same text again only restarts
// line 0's time. A negative time shows the line until it is pushed out.
enum : int { QTWOD_CENTER_LINES = 15 };
void qTwoDCenterPrint(const char* text, float seconds);
void qTwoDCenterSetFont(const char* face, int height, int weight, int width);
void qTwoDCenterSetColor(uint32_t colour, uint32_t colour2);
// Draws the lines and runs their timers (nothing before the first message).
void qTwoDCenterUpdate(float frameTime);
// Line 0..14 (tests), null outside.
CQTwoDTextWindow* qTwoDCenterLine(int line);

// ---- options and page mask ----------------------------------------------------------------------

// The game's options the framework needs (the game sets them; defaults: fast menu off,
// 640 x 480). Values below 1 keep the size unchanged.
void qTwoDSetOptions(int fastMenu, int displayWidth, int displayHeight);
int qTwoDGetFastMenu();
int qTwoDGetDisplayWidth();
int qTwoDGetDisplayHeight();
// Page mask ORed in by every invalidation: 12 (both pages) when on, 4 (one page) when off.
void qTwoDSetDoubleBuffered(int on);
int qTwoDGetPageMask();

// A rectangle: left, top, right, bottom.
using qTwoDRect = qRndrRect;
inline void SetRectValues(qTwoDRect* r, int left, int top, int right, int bottom) { *r = {left, top, right, bottom}; }

// ---- elements -----------------------------------------------------------------------------------

// Draw flags of CQTwoDElement::flags.
enum : uint32_t {
  QTWOD_TIMED = 0x01,           // the timer runs down; at zero the element hides itself
  QTWOD_REDRAW_INVALID = 0x02,  // draw only on frames whose page bit is set
  QTWOD_INVALID_1 = 0x04,       // draw (or erase) on the next update
  QTWOD_INVALID_2 = 0x08,       // and on the one after
  QTWOD_HIDDEN = 0x10,
};
// Input state bits (owned by the input list).
enum : uint16_t { QTWOD_INPUT_OVER = 0x01, QTWOD_INPUT_PRESSED = 0x02 };

class CQTwoDElementList;
class CQTwoDInputList;
class CQTwoDDialog;

class CQTwoDElement {
 public:
  explicit CQTwoDElement(int x = 0, int y = 0);
  // Copies take flags, input state, timer, position and background but never the list links.
  CQTwoDElement(const CQTwoDElement& other);
  CQTwoDElement& operator=(const CQTwoDElement& other);
  // An element still in a list leaves it.
  virtual ~CQTwoDElement();

  // The base draws its background only.
  virtual void Draw();
  // Copies the background rect of the background image to (x, y); nothing without one.
  virtual void DrawBackground();
  virtual void SetPosition(int x, int y);
  virtual void SetX(int x);
  virtual void SetY(int y);
  // Stores the image (borrowed), then SetBackgroundRect(rect).
  virtual void SetBackground(Image* image, const qTwoDRect* rect);
  // Copies the rect; null keeps the old one.
  virtual void SetBackgroundRect(const qTwoDRect* rect);
  // flags |= the page mask.
  virtual void Invalidate();
  // Draws, erases or does nothing as the flags ask; runs the timer.
  virtual void Update(float dt);
  // A hook the HUD overrides (the panel's translucent draw); nothing here.
  virtual void DrawTranslucent(float dt);
  // The element's rectangle, or null (the base).
  virtual const qTwoDRect* GetRect();
  // Mouse events sent by the input list; nothing here.
  virtual void OnLeftUp();
  virtual void OnRightUp();
  virtual void OnMouseOver();
  virtual void OnMouseEnter();
  virtual void OnMouseLeave();
  virtual void OnPress();
  virtual void OnPressCancel();
  virtual void OnDrag(int x, int y);
  virtual void OnClick();
  // True here: the element takes part in the routing.
  virtual int WantsInput(CQTwoDInputList* list, int inside);
  // Called for every element after the routing, whatever WantsInput said.
  virtual void AfterInput(CQTwoDInputList* list, int inside);
  // Visible and inside GetRect (all four bounds inclusive); false without a rect.
  virtual int HitTest(int x, int y);
  // Shows the element (invalidated when it was hidden); seconds >= 0 hides it again after
  // that time, a negative value keeps a running timer.
  virtual void Show(float seconds);
  // Sets the hidden bit, nothing else.
  virtual void Hide();
  virtual int GetX();
  virtual int GetY();
  // Nothing here (text windows wrap inside it).
  virtual void SetLayoutRect(const qTwoDRect* rect);
  // An empty rect at (GetX, GetY).
  virtual void GetBounds(qTwoDRect* out);
  // "POSITION" (x y) through SetPosition; false for a null node.
  virtual int Load(const qRdrValue* node, CQTwoDDialog* dialog);
  // The rectangle a dialog's "MOUSETRAP" gives the element; the base keeps it uninterpreted.
  virtual void SetTrapRect(const qTwoDRect* rect);

  // seconds >= 0 starts the countdown; a negative value hides at once and stops it.
  void SetTimer(float seconds);
  // Shown without a time-out, or hidden.
  void SetVisible(bool show) {
    if (show)
      Show(-1.0f);
    else
      Hide();
  }
  int IsHidden() const { return (flags & QTWOD_HIDDEN) != 0; }

  CQTwoDElement* next = nullptr;
  CQTwoDElementList* owner = nullptr;
  uint32_t flags = 0;
  float timer = 0.0f;
  int x = 0, y = 0;
  Image* background = nullptr;
  qTwoDRect backgroundRect{0, 0, 0, 0};
  uint16_t inputState = 0;
  qTwoDRect trapRect{0, 0, 0, 0};
};

// A non-owning list of elements, updated once per frame while active. Elements that outlive
// the list are unlinked from it when it goes.
class CQTwoDElementList {
 public:
  CQTwoDElementList();
  virtual ~CQTwoDElementList();
  CQTwoDElementList(const CQTwoDElementList&) = delete;
  CQTwoDElementList& operator=(const CQTwoDElementList&) = delete;

  // Active: every element's Update in list order. Inactive: nothing.
  virtual void Update(float dt);
  virtual void SetActive(int flag);

  // Appends at the tail; 1. An element already in a list is refused (0, reported): adding it
  // again would close the chain into a loop.
  int Add(CQTwoDElement* element);
  // True when the element is in the list; *previous = its predecessor (null for the head).
  int FindPrevious(CQTwoDElement* element, CQTwoDElement** previous);
  // Unlinks the element, clearing its next and owner; false when it is not in the list.
  bool Remove(CQTwoDElement* element);
  // Every element's flags become the value, each keeping its own hidden bit.
  void SetAllFlags(uint32_t value);

  int active = 0;
  CQTwoDElement* head = nullptr;
  CQTwoDElement* tail = nullptr;
};

// ---- mouse routing ------------------------------------------------------------------------------

// An element list that tells its elements what the mouse did to them, then draws the cursor.
class CQTwoDInputList : public CQTwoDElementList {
 public:
  CQTwoDInputList(int pressMask, int releaseMask);
  void Update(float dt) override;
  void SetActive(int flag) override;
  // The cursor element (borrowed; not in the chain), or null.
  void SetCursor(CQTwoDElement* element) { cursor = element; }

  CQTwoDElement* cursor = nullptr;
  // The mouse record taken at the start of the update.
  int mouseX = 0, mouseY = 0;
  int leftState = 0, rightState = 0;  // 0 up, 1 went down, 2 held, 4 went up
  int pressMask, releaseMask;
};

// ---- images -------------------------------------------------------------------------------------

class CQTwoDImage : public CQTwoDElement {
 public:
  // A named image from the image library (owned), a borrowed image, or none.
  CQTwoDImage(const char* imageName, int x, int y, int centred);
  CQTwoDImage(Image* image, int x, int y, int centred);
  explicit CQTwoDImage(int centred = 0);
  ~CQTwoDImage() override;
  CQTwoDImage(const CQTwoDImage&) = delete;
  CQTwoDImage& operator=(const CQTwoDImage&) = delete;

  void Draw() override;
  void SetPosition(int x, int y) override;
  int GetX() override;
  int GetY() override;
  // "BITMAP", "CENTER", then "POSITION".
  int Load(const qRdrValue* node, CQTwoDDialog* dialog) override;
  // Background rect = the image's rectangle at the stored corner.
  virtual void UpdateBackgroundRect();

  // Null does nothing (null); otherwise the old image is released and the named one taken
  // (owned); invalidates; the image or null.
  Image* LoadImage(const char* name);
  // A borrowed image; invalidates.
  Image* SetImage(Image* image);
  // An owned image goes back to the library; the owned flag is cleared.
  void ReleaseImage();
  // Queues a partial blit drawn on the next frames draws instead of the whole image; 0 when
  // all four records are busy.
  int QueueBlit(int frames, int x, int y, const qTwoDRect& source);
  int Width() const;
  int Height() const;

  struct QueuedBlit {
    int framesLeft;
    int x, y;
    qTwoDRect source;
  };

  int owned = 0;
  int pendingBlits = 0;
  Image* image = nullptr;
  uint16_t kind = 0;  // 0 plain, 1 button
  const qTwoDRect* sourceRect = nullptr;
  int centred = 0;
  QueuedBlit blits[4]{};
};

// The mouse cursor: saves the display under itself before it is drawn, so that the list can
// restore it on the next frame.
class CQTwoDCursor : public CQTwoDImage {
 public:
  CQTwoDCursor(const char* imageName, int capture);
  ~CQTwoDCursor() override;
  void Draw() override;
  void DrawBackground() override;
  void SetPosition(int x, int y) override;
  // A borrowed image; the capture buffer follows its size.
  virtual void SetImage(Image* image);
  // A named image (owned); the capture buffer follows its size on success.
  virtual void SetImageByName(const char* name);
  void SetCapture(int on);

  Image* captured = nullptr;
  int capture = 0;
  int sourceSurface = 1;  // the display surface

 private:
  void AllocateCapture();
  void CaptureUnder();
};

// A background that scrolls for ever, wrapping across the display's edges.
class CQTwoDScrollImage : public CQTwoDImage {
 public:
  CQTwoDScrollImage();
  void Update(float dt) override;
  void Draw() override;

  int stepX = 1, stepY = 1;
  uint8_t due[4]{};
  struct {
    int dx, dy;
  } dest[4]{};
  int scrollX = 0, scrollY = 0, scrollRight, scrollBottom;
  qTwoDRect pieces[4]{};
  int enabled;
};

// An image running leftward across the screen, restarting at the right edge.
class CQTwoDMarqueeImage : public CQTwoDImage {
 public:
  CQTwoDMarqueeImage(const char* imageName, int x, int y, float speed);
  void Update(float dt) override;
  float speed;
};

// An image that blinks (mode 1) or alternates with a second image (mode 2).
class CQTwoDFlashImage : public CQTwoDImage {
 public:
  CQTwoDFlashImage(Image* image, Image* alternate, int mode, float period);
  void Update(float dt) override;
  void SetFlashing(int on);

  float period;
  float timeLeft;
  int flashing = 1;
  int mode;
  int phase = 1;
  Image* alternate;
};

// A looping movie inside a dialog.
class CQTwoDVideo : public CQTwoDElement {
 public:
  CQTwoDVideo();
  ~CQTwoDVideo() override;
  CQTwoDVideo(const CQTwoDVideo&) = delete;
  CQTwoDVideo& operator=(const CQTwoDVideo&) = delete;
  // Opens the movie (also looked for on the CD-ROM drives) with its sound loaded whole;
  // without it, or without a picture in it, nothing is drawn.
  void Open(const char* path);
  void SetBlitFlags(uint16_t flags);
  void UpdateBackgroundRect();
  void Update(float dt) override;
  void Draw() override;
  void DrawBackground() override;

  CQAviPlayer* player = nullptr;
  float elapsed = 0.0f;
  uint16_t blitFlags = 0;
  char path[260]{};
};

// ---- primitives ---------------------------------------------------------------------------------

enum : int { QTWOD_MAX_POINTS = 21 };

class CQTwoDPolyline : public CQTwoDElement {
 public:
  CQTwoDPolyline();
  void Draw() override;
  // Index 0..20 (others ignored): raises the count to index + 1; point 0 is the position.
  void SetPoint(int index, int x, int y);
  void SetClipRect(const qTwoDRect* rect) { clipRect = rect; }
  // Clip each segment to the circle inscribed in the clip rect.
  void SetClipEachSegment(int on) { clipEachSegment = static_cast<uint8_t>(on != 0); }

  qRndrPoint points[QTWOD_MAX_POINTS]{};
  int pointCount = 0;
  uint16_t colour = 0xFFFF;
  const qTwoDRect* clipRect = nullptr;
  uint8_t clipEachSegment = 0;
};

// Clips p0 -> p1 to the circle inscribed in the rect (the per-segment polyline clip); false
// when nothing is inside.
bool qTwoDClipSegmentToCircle(const qTwoDRect& rect, qRndrPoint* p0, qRndrPoint* p1);

// An equilateral triangle outline pointing up, centred on its position.
class CQTwoDTriangle : public CQTwoDPolyline {
 public:
  CQTwoDTriangle(int x, int y, float size, uint16_t colour);
  void Update(float dt) override;
  // Drawn outside an update (an instrument that stamps it at several places), it is first
  // rebuilt at its latest centre and size.
  void Draw() override;
  int HitTest(int x, int y) override;
  void SetPosition(int x, int y) override { SetCentre(x, y); }
  int GetX() override { return static_cast<int>(centre[0]); }
  int GetY() override { return static_cast<int>(centre[1]); }
  void SetCentre(int x, int y);
  void SetSize(float size);
  void Rebuild();

  int changed = 3;  // 1 centre, 2 size
  float centre[3]{};
  float corners[3][3]{};
  float size;
};

class CQTwoDCircle : public CQTwoDElement {
 public:
  CQTwoDCircle(int x, int y, int radius, uint16_t colour, const qTwoDRect* clip);
  void Draw() override;
  // Strictly inside the radius.
  int HitTest(int x, int y) override;
  void SetClipRect(const qTwoDRect* rect);
  // The square is held to the int range: a radius from a damaged file may be any int.
  void SetRadius(int r) {
    radius = r;
    const int64_t square = int64_t{r} * r;
    radiusSquared = square > INT32_MAX ? INT32_MAX : static_cast<int>(square);
  }

  int radius, radiusSquared;
  uint16_t colour;
  int clip = 0;
  qTwoDRect clipRect{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
};

class CQTwoDJitterCircle : public CQTwoDCircle {
 public:
  CQTwoDJitterCircle(int x, int y, int radius, uint16_t colour, const qTwoDRect* clip, float jitter);
  void Draw() override;
  float GetJitter() const { return jitter; }
  void SetJitter(float j) { jitter = j; }
  float jitter;
};

class CQTwoDLine : public CQTwoDElement {
 public:
  CQTwoDLine(int x1, int y1, int x2, int y2, uint16_t colour);
  void Draw() override;
  // "COLOR", "ENDP_REL", "ENDP_ABS", then "POSITION" (moves the start only).
  int Load(const qRdrValue* node, CQTwoDDialog* dialog) override;
  void SetEndpoints(int x1, int y1, int x2, int y2);
  void SetClip(int on, const qTwoDRect* rect) {
    clip = on;
    clipRect = rect;
  }
  void SetWidth(int w) { width = w; }

  int endX, endY;
  uint16_t colour;
  int clip = 0;
  const qTwoDRect* clipRect = nullptr;
  int width = 1;
};

class CQTwoDWideLine : public CQTwoDLine {
 public:
  CQTwoDWideLine(int x1, int y1, int x2, int y2, uint16_t colour, float thickness);
  void Draw() override;
  void SetThickness(float t) { thickness = t; }
  float thickness;
};

class CQTwoDPoint : public CQTwoDElement {
 public:
  CQTwoDPoint(int x, int y, uint16_t colour);
  void Draw() override;
  uint16_t colour;
};

// A filled polygon of up to 21 points.
class CQTwoDPolygon : public CQTwoDElement {
 public:
  CQTwoDPolygon();
  void Draw() override;
  // Index 0..20, others ignored; point 0 also sets the position (truncated).
  void SetPoint(int index, float x, float y);

  qRndrVertex points[QTWOD_MAX_POINTS]{};
  int pointCount = 0;
  uint16_t colour = 0xFFFF;
};

// The falling-snow field over the 3-D view.
class CQTwoDParticles : public CQTwoDElement {
 public:
  explicit CQTwoDParticles(int count);
  ~CQTwoDParticles() override;
  CQTwoDParticles(const CQTwoDParticles&) = delete;
  CQTwoDParticles& operator=(const CQTwoDParticles&) = delete;
  void Draw() override;
  void SetColour(uint16_t c) { colour = c; }
  void SetCamera(gw_node* node) { camera = node; }
  void SetClipRect(const qTwoDRect* rect) { clipRect = rect; }
  void SetWind(float angle, float speed) {
    windAngle = angle;
    windSpeed = speed;
  }
  void SetGravity(float strength, const float direction[3]);
  // A new random position for particle i in both buffers.
  void Spawn(int i);

  using Screen = qRndrParticle;
  int count;
  int sizeStep = 0;
  std::vector<float> current, previous;  // count x {x, y, z}
  std::vector<Screen> screen;
  uint16_t colour = 0x7FFF;
  float sizeScale[2] = {1.0f, 0.05f};
  gw_node* camera = nullptr;
  const qTwoDRect* clipRect = nullptr;
  float windAngle = 0.0f, windSpeed = 1.0f;
  float gravity = 1.0f;
  float gravityDir[3] = {0.0f, 1.0f, 0.0f};
  VidTexture* texture = nullptr;  // "SnowFX" in hardware mode
  Image* textureImage = nullptr;
  uint16_t textureColour = 0;
  float lastCamera[3]{};
  int haveLastCamera = 0;

 protected:
  // The camera's motion since the last call (world units), 0 when the field does not move.
  virtual int CameraMotion(float out[3]);
  // Turns world vectors into the camera's frame (nothing without a camera).
  virtual void ToCameraSpace(float (*v)[3], int n);
  // The shared motion step: moves every particle by the camera motion, wind and gravity and
  // fills the screen records; drift keeps particles in the view cone, streak respawns all.
  void Move(bool drift);

 private:
  void DrawHardware();
};

class CQTwoDDriftParticles : public CQTwoDParticles {
 public:
  explicit CQTwoDDriftParticles(int count) : CQTwoDParticles(count) {}
  void Update(float dt) override;
};

class CQTwoDStreakParticles : public CQTwoDParticles {
 public:
  explicit CQTwoDStreakParticles(int count) : CQTwoDParticles(count) {}
  void Update(float dt) override;
};

// ---- bitmap-font text ---------------------------------------------------------------------------

// Draws a text with a bitmap font (font 0 when the id has none); nothing when the glyphs would
// reach the target's bottom. Characters outside '!'..'~' draw the glyph of '!' (a space
// advances by the space width; CR is skipped; LF starts a new line).
void qTwoDFontDrawText(const char* text, int x, int y, int fontId);
// Types the text into the rectangle with word wrap, sleeping delay seconds per character.
void qTwoDFontTypeText(const char* text, const qTwoDRect* rect, int fontId, float delay);
// a when t < 0.001, b when t > 0.999, else each byte (1 - t) a + t b, truncated.
uint32_t qTwoDBlendColor(uint32_t a, uint32_t b, float t);

enum : int { QTWOD_TEXT_SIZE = 512 };

// A line of bitmap-font text.
class CQTwoDText : public CQTwoDElement {
 public:
  CQTwoDText(const char* text, int x, int y, int font);
  void Draw() override;
  int HitTest(int x, int y) override;
  // Formats into the text (cut to 511 characters); null clears it. Re-centres, invalidates.
  virtual void Printf(const char* format, ...);
  virtual void UpdateRect();
  void SetAutoCentre(int left, int right);
  void Recentre();
  const char* GetText() const { return text; }

  char text[QTWOD_TEXT_SIZE]{};
  int font;
  int autoCentre = 0;
  int spanLeft = 0, spanRight = 0;
  int alignment = 0;  // 0 left, 1 centre, 2 right

 protected:
  // Width of the widest line and height of all lines as drawn.
  virtual void TextSize(int* w, int* h);
};

// ---- text windows -------------------------------------------------------------------------------

// The process-wide text mutex: every change of a text window's text or style, and every
// render, holds it.
void qTwoDLockText();
void qTwoDUnlockText();

// Our DrawText over plText: lines broken at LF (CR ignored); with wordBreak, lines also
// break at spaces to fit the rect's width. Calc fills rect's right and bottom from its left
// and top; draw writes the lines from the rect's corner.
enum : int { QTWOD_DT_WORDBREAK = 0x10, QTWOD_DT_CALCRECT = 0x400 };
int qTwoDDrawText(plFont* font, const char* text, int length, qTwoDRect* rect, int format, uint16_t* pixels, int width,
                  int height, int pitch, uint32_t colour, int opaque, uint32_t backColour);

// Text in an outline font rendered into its own image when it changes, blitted every draw.
class CQTwoDTextWindow : public CQTwoDText {
 public:
  CQTwoDTextWindow(const char* text = nullptr, int x = 0, int y = 0);
  CQTwoDTextWindow(const CQTwoDTextWindow& other);
  ~CQTwoDTextWindow() override;
  CQTwoDTextWindow& operator=(const CQTwoDTextWindow&) = delete;

  void Draw() override;
  // The element update, holding the text mutex.
  void Update(float dt) override;
  void SetPosition(int x, int y) override;
  void SetBackground(Image* image, const qTwoDRect* rect) override;
  void Invalidate() override;
  int HitTest(int x, int y) override;
  void GetBounds(qTwoDRect* out) override;
  void SetLayoutRect(const qTwoDRect* rect) override;
  // "TEXT", "WORDWRAP", "font"/"FONT" (a font name), then "POSITION".
  int Load(const qRdrValue* node, CQTwoDDialog* dialog) override;
  void Printf(const char* format, ...) override;
  void UpdateRect() override;

  plFont* GetFont();
  // Makes an own font; 0 when none can be made (reported).
  virtual int CreateFont(const char* face, int height, int weight, int width, int italic, int charSet,
                         int pitchAndFamily);
  virtual int SetWinFont(WinFont* record, int force);
  virtual int SetFont(WinFont* record) { return SetWinFont(record, 1); }
  // Makes an own copy of a font made elsewhere (its description read back and made again);
  // 0 when there is none to copy (reported).
  virtual int SetFontFromHandle(plFont* font);
  // The message's text with its inserts, set as text (never read as a format again).
  template <typename... A>
  void Print(int messageId, const A&... args) {
    const plMsgArg list[sizeof...(A) + 1] = {plMsgArg(args)...};
    VPrint(messageId, plMsgArgs(list, sizeof...(A)));
  }
  virtual void VPrint(int messageId, plMsgArgs args);
  virtual void VPrintf(const char* format, va_list args);
  // The text as given (cut to 511 characters), never read as a format; null clears.
  virtual void SetText(const char* text);
  virtual void SetTextId(int messageId);
  virtual void Render();
  // Lays the text out when it changed (textRect, width, height) and leaves its pixels for the
  // next draw; needsRender is then 2.
  void MeasureIfNeeded();
  // The last text (rendered first when needed).
  const char* GetLastText();
  int GetTextHeight();
  int GetWidth();
  int GetHeight();
  // The rectangle of the first n characters; n < 1 measures "W" and gives zero width.
  int MeasurePrefix(int n, qTwoDRect* out);
  void SetColors(uint32_t c1, uint32_t c2);
  void SetShadow(int on, int dx, int dy);
  void SetBackgroundMode(int mode, uint32_t colour);
  void SetMaxWidth(int w);
  void SetAlignment(int a);

  Image* rendered = nullptr;
  uint32_t colour = 0xFFFFFF, colour2 = 0xFFFFFF, shadowColour = 0x141414;
  plFont* gdiFont = nullptr;
  char lastText[QTWOD_TEXT_SIZE]{};
  int width = 0, height = 0;
  int shadow = 0;
  int backgroundMode = 1;  // 1 transparent, 2 opaque
  uint32_t backgroundColour = 0;
  int needsRender = 1;  // 1: layout and pixels stale, 2: pixels stale, 0: both current
  int externalLeading = 0;
  int fixedLayout = 0;
  qTwoDRect layoutRect{0, 0, 0, 0};
  qTwoDRect textRect{0, 0, 0, 0};
  int shadowDx = -1, shadowDy = -1;
  int maxWidth = -1;
  WinFont* fontRecord = nullptr;
  int ownFont = 0;  // gdiFont was made by this window (copies make their own)

 protected:
  void TextSize(int* w, int* h) override;
  // The layout step of a render: metrics, text rectangle, format; false when nothing shows.
  bool LayOut(plTextMetrics* m, qTwoDRect* r, int* format);
  // Applies a changed text (caller holds the text mutex).
  void ChangeText(const char* newText);
  void ReleaseFont();
  void RenderIfNeeded();
  // Laid out wider or taller than the blitter draws: such text gets no image.
  bool TooLargeToDraw() const { return width > qRndrMaxBlitSize || height > qRndrMaxBlitSize; }
};

// A text window that can blink or swap colours.
class CQTwoDLabel : public CQTwoDTextWindow {
 public:
  CQTwoDLabel(const char* text = nullptr, int x = 0, int y = 0) : CQTwoDTextWindow(text, x, y) {}
  void Update(float dt) override;
  void SetFlashRate(float rate);
  void StartColourFlash(uint32_t colour, float rate);
  void StartBlink(float rate);
  void StopFlash();

  float flashLeft = 0.0f;
  float halfPeriod = 0.35f;
  uint32_t altColour = 0, altColour2 = 0;
  uint8_t flashing = 0;
  int flashMode = 0;  // 0 none, 1 blink, 2 colour swap
  int phase = 1;
};

// A fixed number of label lines; every print goes to the next line and full lines scroll.
class CQTwoDScrollText : public CQTwoDTextWindow {
 public:
  explicit CQTwoDScrollText(int lineCount);
  void Update(float dt) override;
  void SetPosition(int x, int y) override;
  void Printf(const char* format, ...) override;
  void VPrintf(const char* format, va_list args) override;
  void VPrint(int messageId, plMsgArgs args) override;
  int CreateFont(const char* face, int height, int weight, int width, int italic, int charSet,
                 int pitchAndFamily) override;
  int SetWinFont(WinFont* record, int force) override;
  virtual void AdvanceLine();
  // Called after a print (1) or a new line (0); nothing here.
  virtual void OnLine(int printed);
  void NewLine();
  void SetCurrentLine(const char* text);
  const char* GetCurrentLine();
  void Clear();
  void ClearRange(int from, int to);
  void SetLineCount(int n);
  void SetColor(uint32_t colour);
  void SetNewestFirst(int on) {
    newestFirst = static_cast<uint8_t>(on != 0);
    relayout = 1;
  }
  int GetTotalHeight();
  int GetMaxWidth();
  int LinePitch();

  int currentLine = 0;
  uint8_t newestFirst = 0;
  uint8_t relayout = 0;
  std::vector<CQTwoDLabel> lines;
};

// ---- buttons, check boxes, fill bars, sliders, selection lists ----------------------------------

struct QSndSound;
struct CQCmdMap;
struct QSndVoice;

// Reads label entries (the value after a LABEL or TEXT key): a list of entries, or one entry
// (message-name [x y] [font-slot]). Each label is placed at the origin plus its offset, takes
// its font ("font" name, else the dialog's font slot), is added to the dialog's list, shown or
// hidden, and appended to out.
void qTwoDLoadLabels(const qRdrValue* value, CQTwoDDialog* dialog, int originX, int originY, bool shown,
                     std::vector<CQTwoDLabel*>* out);
// Deletes every element of the vector (taking each out of its list first) and empties it.
void DeleteElementVector(std::vector<CQTwoDElement*>* elements);

// An image element with four pictures (normal, rollover, pressed, disabled), their sounds and
// text labels, read from a button definition of a dialog file. It owns its pictures.
class CQTwoDButton : public CQTwoDImage {
 public:
  CQTwoDButton();
  ~CQTwoDButton() override;
  void Invalidate() override;
  const qTwoDRect* GetRect() override;
  void OnLeftUp() override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  int HitTest(int x, int y) override;
  void Show(float seconds) override;
  void Hide() override;
  // Pictures and labels for the enabled flag; nothing while hidden.
  virtual void UpdateState();
  // Reads the definition node and adds the button and its labels to the dialog's list; 1.
  virtual int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog);
  // After loading (nothing here).
  virtual void OnLoaded();
  // Sound calls of the widgets (the sound module's; tests record them).
  virtual QSndVoice* StartSound(QSndSound* sound, float volume);
  virtual void StopSound(QSndVoice* voice);

  // Shows a picture the button owns (or none) without giving up the previous one.
  void ShowPicture(Image* picture);
  void SetEnabled(int on) { enabled = on; }

  int originX = 0, originY = 0;
  int enabled = 1;
  CQTwoDDialog* dialog = nullptr;
  qTwoDRect rect{0, 0, 0, 0};
  Image* normalImage = nullptr;
  Image* disabledImage = nullptr;
  Image* rolloverImage = nullptr;
  QSndSound* rolloverSound = nullptr;
  QSndVoice* rolloverVoice = nullptr;
  float rolloverVolume = 1.0f;
  Image* activateImage = nullptr;
  QSndSound* activateSound = nullptr;
  QSndVoice* activateVoice = nullptr;
  float activateVolume = 1.0f;
  QSndSound* disableSound = nullptr;
  float disableVolume = 1.0f;
  std::vector<CQTwoDLabel*> normalLabels, rolloverLabels, activateLabels, disabledLabels;

 protected:
  // An image of the library kept by the button (released by the destructor).
  Image* TakeImage(const char* name);
  // "BITMAP" of a node: the picture and its offset (0, 0 when none); null without one.
  Image* LoadBitmapKey(const qRdrValue* node, int* dx, int* dy, bool* hasOffset);
  // "SOUND" of a node: the sound and its volume.
  void LoadSoundKey(const qRdrValue* node, QSndSound** sound, float* volume);
  // The label rect rule of GetRect, from a picture rect.
  void AddLabelExtents(qTwoDRect* r);
  std::vector<Image*> ownedImages_;
  bool sharedImages_ = false;
};

// A button that reports its clicks to the owning dialog as commands.
class CQTwoDCommandButton : public CQTwoDButton {
 public:
  explicit CQTwoDCommandButton(int commandId = 0);
  ~CQTwoDCommandButton() override;
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  const qTwoDRect* GetRect() override;
  void OnLeftUp() override;
  int WantsInput(CQTwoDInputList* list, int inside) override;
  // The owner dialog's OnCommand(command id, a, b); nothing without one.
  virtual void Notify(int a, int b);
  // With shared images the destructor forgets the pictures instead of releasing them.
  void SetSharedImages(int on) { sharedImages_ = on != 0; }

  uint8_t loading = 0;
  int commandId;
};

class CQTwoDCheckBox : public CQTwoDButton {
 public:
  CQTwoDCheckBox();
  ~CQTwoDCheckBox() override;
  // The old flag.
  virtual int SetChecked(int flag);
  int IsChecked() const { return checked; }
  void OnLeftUp() override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void UpdateState() override;
  void Show(float seconds) override;
  void Hide() override;
  const qTwoDRect* GetRect() override;
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;

  CQTwoDLabel* stateText = nullptr;  // also in the dialog's list; deleted with the box
  int checked = 0;
  Image* disabledCheckedImage = nullptr;
  Image* disabledUncheckedImage = nullptr;
  Image* uncheckedImage = nullptr;
  Image* checkedImage = nullptr;
  qTwoDRect fixedRect{0, 0, 0, 0};

 protected:
  void SetStateText(CQTwoDLabel* label);
  std::vector<CQTwoDLabel*> stateTexts_;  // every state text made (a later one replaces the shown one)
};

// A picture drawn over another up to a fraction.
class CQTwoDFillBar : public CQTwoDButton {
 public:
  CQTwoDFillBar();
  ~CQTwoDFillBar() override;
  virtual void SetFraction(float f);
  void Draw() override;
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;

  float fraction = 0.0f;
  Image* fillImage = nullptr;
  qTwoDRect fillSource{0, 0, 0, 0};
  int fillX = 0, fillY = 0;
  Image* baseImage = nullptr;
  qTwoDRect baseSource{0, 0, 0, 0};
  int baseX = 0, baseY = 0;
};

// A fill bar whose fraction follows a click.
class CQTwoDSlider : public CQTwoDFillBar {
 public:
  void SetFraction(float f) override;
  void OnLeftUp() override;
};

class CQTwoDList;
// A row of a selection list; a click selects its item.
class CQTwoDListItemText : public CQTwoDTextWindow {
 public:
  void OnLeftUp() override;
  void Draw() override;
  const qTwoDRect* GetRect() override { return &layoutRect; }
  int itemIndex = -1;
  CQTwoDList* list = nullptr;
};

// The selected item with rows of its neighbours above and below.
class CQTwoDList : public CQTwoDCheckBox {
 public:
  CQTwoDList();
  ~CQTwoDList() override;
  int AddItem(const char* name, intptr_t value);
  void Clear();
  void SetListSize(int rows, int above);
  virtual void SelectItem(int index);
  int LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) override;
  const qTwoDRect* GetRect() override { return &rect; }

  struct Item {
    std::string name;
    intptr_t value;
  };
  CQTwoDListItemText selectedText;
  int rowsAbove = 0;
  std::vector<std::unique_ptr<CQTwoDListItemText>> rows;
  std::vector<Item> items;
  int spacing = 15;
  int selection = -1;
  float aboveX = 0, aboveY = 0, belowX = 0, belowY = 0;
  WinFont* listFont = nullptr;
  int listWidth = -1;
};

// ---- dialogs ------------------------------------------------------------------------------------

enum : int {
  QTWOD_DIALOG_IMAGES = 20,
  QTWOD_DIALOG_VIDEOS = 10,
  QTWOD_DIALOG_SOUNDS = 10,
  QTWOD_DIALOG_FONTS = 20,
  QTWOD_DIALOG_TEXTS = 50,
};

// A font slot of a dialog ("FONTS").
struct qTwoDFontSlot {
  int used = 0;
  std::string face;
  int height = 0;
  uint32_t colour = 0, colour2 = 0;  // COLORREF: red in the low byte
  int colourMode = 1;                // 1 one colour (transparent), 2 two colours (opaque)
  int shadow = 0;
  int weight = 500;
  int alignment = 0;
};

// A screen loaded from a named node of a reader file: background images, videos, texts,
// sounds and font slots, and the elements the screen binds by name.
class CQTwoDDialog : public CQTwoDInputList {
 public:
  CQTwoDDialog();
  ~CQTwoDDialog() override;
  void SetActive(int flag) override;
  // A hook for subclasses; never called by the framework.
  virtual void Hook(int) {}

  // Opens the reader file and loads the named dialog; the file is freed again on failure.
  bool LoadFile(const char* fileName, const char* dialogName, int keepScreen);
  bool Load(qRdrValue* root, const char* dialogName, int keepScreen);
  void StartSounds(int first);
  void StopSounds(bool stopCd);
  bool BindButton(CQTwoDButton* button, const char* name);
  static bool BindButton(CQTwoDDialog* dialog, const qRdrValue* node, CQTwoDButton* button, const char* name);
  bool BindPrimitive(CQTwoDElement* element, const char* name);
  // True when the loaded definition names the primitive: for decoration a screen binds only
  // where its definition has it.
  bool NamesPrimitive(const char* name) const;
  void FreeDefinition();
  void DrawSnapshot();
  void SetSnapshot(Image* image);
  void InvalidateAll();
  // Gives a text window the style of a font slot; false for an unused or bad slot.
  bool ApplyFont(CQTwoDTextWindow* text, int slot);
  // The mouse record of the last update.
  int MouseX() const { return mouseX; }
  int MouseY() const { return mouseY; }
  // Reports a bad entry of the definition, naming file, dialog and key.
  void ReportEntry(const char* key, const char* what);
  // Reports, once per dialog and name, content the definition names that is not there (an
  // image, a font slot): the screen is shown without it.
  void ReportMissing(const char* what, const std::string& name);

  struct Sound {
    int cd = 0;
    QSndSound* sound = nullptr;
    int track = 0;
    QSndVoice* voice = nullptr;
    float volume = 1.0f;
  };

  CQTwoDCursor cursorElement{nullptr, 1};
  qRdrValue* fileRoot = nullptr;
  const qRdrValue* definition = nullptr;
  Image* screenSnapshot = nullptr;
  Image* backgroundImage = nullptr;
  CQTwoDImage images[QTWOD_DIALOG_IMAGES];
  CQTwoDVideo videos[QTWOD_DIALOG_VIDEOS];
  int soundCount = 0;
  int firstSound = 0;
  Sound sounds[QTWOD_DIALOG_SOUNDS];
  qTwoDFontSlot fonts[QTWOD_DIALOG_FONTS];
  // The BACKGROUND_TEXT labels, QTWOD_DIALOG_TEXTS of them, made when a definition first has
  // one: most dialogs have none, and the labels were most of a dialog's size.
  std::unique_ptr<CQTwoDLabel[]> texts;
  // Where the definition's coordinates start on the screen (set before LoadFile; 0, 0 the corner).
  int originX = 0, originY = 0;
  int soundsOff = 1;
  std::string fileName, dialogName;
  std::set<std::string> reportedMissing;

  // The "CURSOR" entry of a definition node (none: the cursor stays as it is); a screen whose
  // sections share one entry reads it from there.
  void LoadCursor(const qRdrValue* node);

 private:
  void LoadFonts(const qRdrValue* node);
  void LoadImages(const qRdrValue* node);
  void LoadVideos(const qRdrValue* node);
  void LoadTexts(const qRdrValue* node);
  void LoadSounds(const qRdrValue* node);
};

// The base of every game screen: receives the commands of its command buttons.
class CQTwoDCommandDialog : public CQTwoDDialog {
 public:
  explicit CQTwoDCommandDialog(void* owner = nullptr);
  virtual void Hook2(int) {}
  virtual void OnCommand(int commandId, int a, intptr_t b) {}
  // While locked every command button refuses the mouse; the previous flag.
  virtual int SetInputLocked(int flag);
  virtual int IsInputLocked() { return inputLocked; }

  void* owner;
  uint8_t inputLocked = 0;
  CQTwoDImage imageMember;
  CQTwoDScrollImage scrollBackground;
};

// ---- modal message box, edit buffer and edit fields ---------------------------------------------

// Results of a message box.
enum : int { QTWOD_IDOK = 1, QTWOD_IDCANCEL, QTWOD_IDABORT, QTWOD_IDRETRY, QTWOD_IDIGNORE, QTWOD_IDYES, QTWOD_IDNO };

// In hardware mode a modal loop first calls this hook with (0, 0) (the game's renderer closes
// an open scene there). Null removes it.
void qTwoDSetModalHook(void (*hook)(int, int));

class CQTwoDMessageBox;
// A message-box button: its click calls the box's handler first.
class CQTwoDBoxButton : public CQTwoDButton {
 public:
  CQTwoDBoxButton(CQTwoDMessageBox* box, int which) : box_(box), which_(which) {}
  void OnLeftUp() override;

 private:
  CQTwoDMessageBox* box_;
  int which_;
};

// A box drawn from a dialog definition that runs its own frame loop until a button is clicked.
class CQTwoDMessageBox : public CQTwoDDialog {
 public:
  enum { kOk, kCancel, kYes, kNo, kAbort, kRetry, kIgnore, kUser, kButtons };
  CQTwoDMessageBox(const char* file, const char* dialogName, int keepScreen);
  ~CQTwoDMessageBox() override;
  // Runs the box; message and title are shown as given (never read as formats). The result.
  int DoModal(const char* message, const char* title, int type);
  // True when the definition was found and bound.
  bool Loaded() const { return loaded; }
  virtual void OnOk();
  virtual void OnCancel();
  virtual void OnYes();
  virtual void OnNo();
  virtual void OnAbort();
  virtual void OnRetry();
  virtual void OnIgnore();
  virtual void OnUserButton();
  // Sets the result and ends the loop (after one more frame for the user button).
  void End(int code, int frames);
  // Enter and the keypad's Enter answer with the row's first button, Escape with the one that
  // leaves the question (Cancel, No, or the only button), each when the key that went down
  // over the box goes up (a tap within one frame too); nothing while a text field holds the
  // keyboard. Called every frame of DoModal.
  void AnswerKeys();
  qTwoDRect viewRect{0, 0, 0, 0};
  int result = 0;
  int framesLeft = 0;
  Image* capturedScreen = nullptr;
  CQTwoDTextWindow message, title;
  CQTwoDBoxButton* buttons[kButtons]{};
  CQTwoDImage backdrop;
  bool loaded = false;
  bool quitKept = false;  // a quit arrived during the loop (posted again afterwards)
  int shownRow = 0;       // the row of buttons DoModal shows (its type's low four bits, at most 6)
  int keysArmed = 0;      // Enter, keypad Enter, Escape went down while the box asked (bits 0-2)
};

class CQTwoDEditBuffer {
 public:
  explicit CQTwoDEditBuffer(int capacity);
  virtual ~CQTwoDEditBuffer();
  CQTwoDEditBuffer(const CQTwoDEditBuffer&) = delete;
  CQTwoDEditBuffer& operator=(const CQTwoDEditBuffer&) = delete;
  virtual void OnRejected(char) {}
  virtual void Insert(char ch);
  virtual void OnClass1(char) {}
  virtual void OnEnter() {}
  virtual void OnEscape() {}
  virtual void Backspace();
  virtual void Delete();
  virtual void CaretLeft();
  virtual void CaretRight();
  virtual void OnFull() {}

  void SetCapacity(int n);
  void SetText(const char* text);
  const char* GetText() const { return text; }
  void SetCaret(int n);
  int Caret() const { return caret; }
  void SetRejectList(const char* chars);
  void PutChar(char ch);
  int Length() const;

  std::string rejectList;
  bool hasRejectList = false;
  char* text = nullptr;
  int capacity = 0;
  int caret = 0;
  uint8_t classes[256]{};
};

// The blinking I-beam of an edit field.
class CQTwoDCaret : public CQTwoDPolyline {
 public:
  void SetShape(int x, int y, int halfWidth, int height);
  void Update(float dt) override;
  int cx = 0, cy = 0, halfWidth = 1, height = 10;
  int blinking = 0;
  float halfPeriod = 0.35f;
  float timeLeft = 0.35f;
  int phase = 1;
};

// A button that shows an edit buffer in its first label and takes the keyboard's characters
// while it has the focus.
class CQTwoDEditField : public CQTwoDButton {
 public:
  CQTwoDEditField();
  ~CQTwoDEditField() override;
  virtual int OnChar(char ch, int key);
  virtual void OnEnter() {}
  virtual void OnEscape() {}
  void SetFocus(int flag);
  int HasFocus() const { return focus; }
  void SetMaxLength(int n) { buffer.SetCapacity(n); }
  void SetText(const char* text);
  const char* GetText() const { return buffer.GetText(); }
  void SetNumericOnly(int on) { numericOnly = on; }
  void OnLeftUp() override;
  void Update(float dt) override;

  class Buffer : public CQTwoDEditBuffer {
   public:
    explicit Buffer(CQTwoDEditField* f) : CQTwoDEditBuffer(512), field(f) {}
    void OnEnter() override { field->OnEnter(); }
    void OnEscape() override { field->OnEscape(); }
    CQTwoDEditField* field;
  };
  Buffer buffer{this};
  CQTwoDCaret caret;
  int caretHalfWidth = 0;
  uint8_t focus = 0;
  int clicked = 1;
  int numericOnly = 0;

 private:
  static void TextHook(char ch, int key, void* context);
};

// ---- overlay elements and the text console ------------------------------------------------------

// A ring of displaced pixels around (x, y) of the effect target, clipped to its clip rect.
class CQTwoDRipple : public CQTwoDElement {
 public:
  void SetRipple(int x, int y, int inner, int outer, int amplitude, float wavelength, float phase);
  // The rasteriser's ripple with the outer radius at least 0 and the inner one within it.
  virtual void Render();
  void Draw() override;
  const qTwoDRect* clipRect = nullptr;
  int inner = 0, outer = 0, amplitude = 0;
  float wavelength = 12.0f, phase = 0.0f;
};

// The screen tint over the clip rect (the whole target without one).
class CQTwoDTint : public CQTwoDElement {
 public:
  virtual void Render();
  void Draw() override;
  const qTwoDRect* clipRect = nullptr;
  uint16_t colour = 0;
  float strength = 0.0f;
  int second = 0;
};

// Darkens the clip rect of the render target toward black (the whole target without one).
class CQTwoDDarken : public CQTwoDElement {
 public:
  virtual void Render();
  void Draw() override;
  const qTwoDRect* clipRect = nullptr;
};

// An element list of one tint and five ripples, hidden until asked for and each shown for
// one update; its effects draw once per clip rectangle that is set, into its effect target.
class CQTwoDOverlay : public CQTwoDElementList {
 public:
  CQTwoDOverlay();
  ~CQTwoDOverlay() override;
  // Every element's update (an effect asked for draws and hides itself), then no ripples.
  void Update(float dt) override;
  void SetActive(int flag) override;
  void SetTint(uint16_t colour, float strength, int second);
  void AddRipple(int x, int y, int inner, int outer, int amplitude, float wavelength, float phase);
  // Index 0 or 1; others are ignored.
  void SetClipRect(int index, const qTwoDRect* rect);
  void SetEffectTarget(uint16_t* pixels, int width, int height, int pitch);

  const qTwoDRect* clipRects[2] = {nullptr, nullptr};
  struct {
    uint16_t* pixels;
    int width, height, pitch;
  } target{nullptr, 0, 0, 0};
  CQTwoDTint tint;
  CQTwoDRipple ripples[QTWOD_RIPPLES];
  int rippleCount = 0;
};

// The text console: a scroll text of 25 lines whose last line is the edit line behind the
// prompt "> ", over a darkened backdrop. Only one exists at a time; while it lives it holds
// the keyboard's character hook and a pushed copy of the command map with its commands
// switched off, so typing triggers no game command. Subclasses execute what is entered.
class CQTwoDConsole : public CQTwoDScrollText {
 public:
  enum : int { kLines = 25, kEditSize = 512 };

  CQTwoDConsole();
  ~CQTwoDConsole() override;
  CQTwoDConsole(const CQTwoDConsole&) = delete;
  CQTwoDConsole& operator=(const CQTwoDConsole&) = delete;

  // Up arrow (200) recalls the last line, 1067 calls its hook; any other key clicks, goes to
  // the edit buffer and (unless Escape or Enter) shows the buffer in the current line. 1.
  virtual int OnChar(char ch, int key);
  virtual void OnKey1067() {}
  // Backdrop rect = {x, y, x + 320, y + total height}: the console overlay's clip rect 0.
  virtual void UpdateBackdrop();
  // The current line becomes the recall line, then a fresh prompt line.
  virtual void OnEnter();
  // The current line and the buffer back to the bare prompt.
  virtual void OnEscape();
  // The recall line becomes the current line and the buffer, caret at its end.
  virtual void Recall();
  // Advances only when the current line holds more than the bare prompt.
  void AdvanceLine() override;
  // After a print (1) a new line; then the current line and the buffer become "> ".
  void OnLine(int printed) override;
  // Drawn only by its owner: the backdrop, then the lines (no timers run).
  void Draw() override;
  void Update(float dt) override;
  void SetPosition(int x, int y) override;

  // Formatted print, one scroll line per line of the text.
  void PrintV(const char* format, va_list args);
  void Printf(const char* format, ...) override;
  // Grows (or shrinks) the edit buffer keeping its text.
  void ResizeEditBuffer(int capacity);
  // The edit buffer's text, prompt included.
  std::string EditText() const { return buffer.GetText(); }
  // The visible lines, top first (the last is the edit line).
  std::vector<std::string> Lines() const;
  static CQTwoDConsole* Current();
  static CQTwoDOverlay* Overlay();

  class EditBuffer : public CQTwoDEditBuffer {
   public:
    explicit EditBuffer(CQTwoDConsole* c) : CQTwoDEditBuffer(kEditSize), console(c) {}
    void OnEnter() override { console->OnEnter(); }
    void OnEscape() override { console->OnEscape(); }
    void Backspace() override;
    void CaretLeft() override;
    CQTwoDConsole* console;
  };

  char recall[kEditSize]{};
  CQCmdMap* commandMap = nullptr;
  EditBuffer buffer{this};
  CQTwoDDarken backdrop;
  qTwoDRect backdropRect{0, 0, 0, 0};
  QSndSound* keySound = nullptr;

 private:
  void FreshPrompt();
  static void CharHook(char ch, int key, void* context);
};
