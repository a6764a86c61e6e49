// The element base and the element list: per-frame draw decisions by page bits, the show
// timer, and the non-owning chain.
#include "qError.h"
#include "qReader.h"
#include "qTwoD.h"

// ---- element ------------------------------------------------------------------------------------

CQTwoDElement::CQTwoDElement(int x_, int y_) : x(x_), y(y_) {}

// Copies state, look and position but leaves out next and owner. A copied link would claim a place
// in a list that never added the copy. trapRect is not carried over either.
CQTwoDElement::CQTwoDElement(const CQTwoDElement& o)
    : flags(o.flags),
      timer(o.timer),
      x(o.x),
      y(o.y),
      background(o.background),
      backgroundRect(o.backgroundRect),
      inputState(o.inputState) {}

// As with the copy constructor, next and owner stay untouched, so an element that is already
// chained keeps its place in its own list.
CQTwoDElement& CQTwoDElement::operator=(const CQTwoDElement& o) {
  if (this != &o) {
    flags = o.flags;
    timer = o.timer;
    x = o.x;
    y = o.y;
    background = o.background;
    backgroundRect = o.backgroundRect;
    inputState = o.inputState;
  }
  return *this;
}

CQTwoDElement::~CQTwoDElement() {
  // Screens destroy their members in any order: an element still chained leaves its list.
  if (owner) owner->Remove(this);
}

void CQTwoDElement::Draw() { DrawBackground(); }

void CQTwoDElement::DrawBackground() {
  if (background) qRndrDrawImage(background, x, y, 0, &backgroundRect);
}

void CQTwoDElement::SetPosition(int nx, int ny) {
  x = nx;
  y = ny;
  Invalidate();
}

void CQTwoDElement::SetX(int nx) {
  x = nx;
  Invalidate();
}

void CQTwoDElement::SetY(int ny) {
  y = ny;
  Invalidate();
}

void CQTwoDElement::SetBackground(Image* image, const qTwoDRect* rect) {
  background = image;
  SetBackgroundRect(rect);
}

// A null rect keeps the rectangle set earlier, so SetBackground can swap the image alone.
void CQTwoDElement::SetBackgroundRect(const qTwoDRect* rect) {
  if (rect) backgroundRect = *rect;
}

// Marks every page of the current page mask as out of date. With two pages both bits are set, and
// Update then repaints once for each page.
void CQTwoDElement::Invalidate() { flags |= static_cast<uint32_t>(qTwoDGetPageMask()); }

// Without QTWOD_REDRAW_INVALID a shown element draws on every call. With it, each call serves one
// pending page bit, so after Invalidate on two pages the next two calls draw and the third does
// not.
void CQTwoDElement::Update(float dt) {
  if (!(flags & QTWOD_HIDDEN)) {
    if (!(flags & QTWOD_REDRAW_INVALID)) {
      Draw();
    } else if (flags & QTWOD_INVALID_1) {
      Draw();
      flags &= ~QTWOD_INVALID_1;
    } else if (flags & QTWOD_INVALID_2) {
      Draw();
      flags &= ~QTWOD_INVALID_2;
    }
    // The countdown runs only while the element is shown, and after the drawing, so the update
    // that ends it still draws. With 0.5 seconds and steps of 0.2 the timer goes 0.3, 0.1, -0.1,
    // and the third update hides it.
    if (flags & QTWOD_TIMED) {
      timer -= dt;
      if (timer <= 0.0f) Hide();
    }
    return;
  }
  // Hidden: erase once per pending page; an element drawn every frame leaves that to its owner.
  if (!(flags & QTWOD_REDRAW_INVALID)) return;
  if (flags & QTWOD_INVALID_1) {
    DrawBackground();
    flags &= ~QTWOD_INVALID_1;
  } else if (flags & QTWOD_INVALID_2) {
    DrawBackground();
    flags &= ~QTWOD_INVALID_2;
  }
}

void CQTwoDElement::DrawTranslucent(float) {}
const qTwoDRect* CQTwoDElement::GetRect() { return nullptr; }
void CQTwoDElement::OnLeftUp() {}
void CQTwoDElement::OnRightUp() {}
void CQTwoDElement::OnMouseOver() {}
void CQTwoDElement::OnMouseEnter() {}
void CQTwoDElement::OnMouseLeave() {}
void CQTwoDElement::OnPress() {}
void CQTwoDElement::OnPressCancel() {}
void CQTwoDElement::OnDrag(int, int) {}
void CQTwoDElement::OnClick() {}
// A nonzero answer lets the input list send mouse events here; AfterInput is called whatever the
// answer.
int CQTwoDElement::WantsInput(CQTwoDInputList*, int) { return 1; }
void CQTwoDElement::AfterInput(CQTwoDInputList*, int) {}

int CQTwoDElement::HitTest(int px, int py) {
  if (flags & QTWOD_HIDDEN) return 0;
  const qTwoDRect* r = GetRect();
  // All four edges count as inside, so a rect from 10 to 20 takes 11 positions. An element without
  // a rect is never hit.
  return r && r->left <= px && px <= r->right && r->top <= py && py <= r->bottom;
}

// Pages are invalidated only on the change from hidden to shown, so repeated calls cause no extra
// redraws. A negative time starts no countdown.
void CQTwoDElement::Show(float seconds) {
  if (flags & QTWOD_HIDDEN) Invalidate();
  flags &= ~QTWOD_HIDDEN;
  if (seconds >= 0.0f) {
    flags |= QTWOD_TIMED;
    timer = seconds;
  }
}

// Sets only the flag. Update erases a hidden element from its pending page bits, so a caller that
// needs the old picture gone also calls Invalidate.
void CQTwoDElement::Hide() { flags |= QTWOD_HIDDEN; }
int CQTwoDElement::GetX() { return x; }
int CQTwoDElement::GetY() { return y; }
void CQTwoDElement::SetLayoutRect(const qTwoDRect*) {}

void CQTwoDElement::GetBounds(qTwoDRect* out) {
  if (!out) return;
  out->left = out->right = GetX();
  out->top = out->bottom = GetY();
}

int CQTwoDElement::Load(const qRdrValue* node, CQTwoDDialog*) {
  if (!node) return 0;
  // Starts from the present position, and a node without POSITION still counts as loaded.
  int pos[2] = {x, y};
  if (qRdrGetInt2(node, "POSITION", pos)) SetPosition(qTwoDCoord(pos[0]), qTwoDCoord(pos[1]));
  return 1;
}

void CQTwoDElement::SetTrapRect(const qTwoDRect* rect) {
  if (rect) trapRect = *rect;
}

// Unlike Show, this never reveals a hidden element: zero or more arms the countdown, a negative
// value stops it and hides the element.
void CQTwoDElement::SetTimer(float seconds) {
  timer = seconds;
  if (seconds >= 0.0f) {
    flags |= QTWOD_TIMED;
  } else {
    flags &= ~QTWOD_TIMED;
    flags |= QTWOD_HIDDEN;
  }
}

// ---- element list -------------------------------------------------------------------------------

CQTwoDElementList::CQTwoDElementList() = default;
CQTwoDElementList::~CQTwoDElementList() {
  // Elements that outlive the list forget it.
  for (CQTwoDElement* e = head; e;) {
    // Read before the link is cleared, or the walk would end after the first element.
    CQTwoDElement* following = e->next;
    e->next = nullptr;
    // With no owner, the element's own destructor will not call Remove on a list that is gone.
    e->owner = nullptr;
    e = following;
  }
  head = tail = nullptr;
}

void CQTwoDElementList::Update(float dt) {
  if (!active) return;
  for (CQTwoDElement* e = head; e;) {
    CQTwoDElement* following = e->next;  // an element may leave the list in its update
    e->Update(dt);
    e = following;
  }
}

void CQTwoDElementList::SetActive(int flag) { active = flag; }

int CQTwoDElementList::Add(CQTwoDElement* e) {
  if (!e) return 0;
  // An element has one next link, so it can be in one list at a time and must be removed before it
  // is added elsewhere.
  if (e->owner || e == tail) {
    Q_REPORT(QERR_WARNING, "2-D element added to a list while it is in one; not added");
    return 0;
  }
  e->next = nullptr;
  e->owner = this;
  if (tail)
    tail->next = e;
  else
    head = e;
  tail = e;
  return 1;
}

// The return value alone tells whether the element is in the list: for the head, previous is set
// to null and the result is still 1.
int CQTwoDElementList::FindPrevious(CQTwoDElement* e, CQTwoDElement** previous) {
  CQTwoDElement* prev = nullptr;
  for (CQTwoDElement* c = head; c; prev = c, c = c->next) {
    if (c == e) {
      if (previous) *previous = prev;
      return 1;
    }
  }
  return 0;
}

bool CQTwoDElementList::Remove(CQTwoDElement* e) {
  CQTwoDElement* prev = nullptr;
  if (!e || !FindPrevious(e, &prev)) return false;
  if (prev)
    prev->next = e->next;
  else
    head = e->next;
  // Removing the only element leaves tail null, which makes the next Add set head again.
  if (tail == e) tail = prev;
  e->next = nullptr;
  e->owner = nullptr;
  return true;
}

// Replaces every flag except QTWOD_HIDDEN, which each element keeps as it was; that bit in value
// is ignored.
void CQTwoDElementList::SetAllFlags(uint32_t value) {
  for (CQTwoDElement* e = head; e; e = e->next) e->flags = (value & ~QTWOD_HIDDEN) | (e->flags & QTWOD_HIDDEN);
}
