// Dialogs loaded from named nodes of reader files: font slots, background images, videos,
// texts and sounds, the first frame kept as the background the widgets erase themselves
// from, and the binding of a screen's elements to the definition's names.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "qError.h"
#include "qImage.h"
#include "qReader.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qTwoDBoxes.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

// Builds a dialog from a named node of a reader tree and ties a screen's own widgets to entries of
// the same node. Load fills fonts, images, videos, texts and sounds in that order, draws one
// silent frame, keeps it as backgroundImage and puts the old screen back. Buttons and primitives
// are bound afterwards, since they need the definition and, for primitives, that captured frame.
// Elements are chained by address and not owned by the chain. Reader lists are read from index 1
// up to and including their count, and a bad entry is reported and skipped.
const qRdrValue* item(const qRdrValue* list, int i) {
  if (!list || list->type != Q_RDR_LIST || i < 1 || i > qRdrItemCount(list)) return nullptr;
  return &list->list[i];
}

bool isInt(const qRdrValue* v) { return v && v->type == Q_RDR_INT; }
bool isString(const qRdrValue* v) { return v && v->type == Q_RDR_STRING; }

// (r g b) as a COLORREF; false when the value is not three integers.
bool colourOf(const qRdrValue* v, uint32_t* out) {
  // Red goes in the low byte: (255 128 0) gives 0x0080FF. Further items are ignored, and out is
  // written only once all three are known to be integers.
  if (qRdrItemCount(v) < 3) return false;
  for (int i = 1; i <= 3; ++i)
    if (!isInt(item(v, i))) return false;
  *out = static_cast<uint32_t>(item(v, 1)->i & 0xFF) | static_cast<uint32_t>(item(v, 2)->i & 0xFF) << 8 |
         static_cast<uint32_t>(item(v, 3)->i & 0xFF) << 16;
  return true;
}

// Entries of a list key, at most limit of them (the rest of a longer list is ignored).
int entryCount(const qRdrValue* list, int limit) { return std::min(qRdrItemCount(list), limit); }

}  // namespace

CQTwoDDialog::CQTwoDDialog() : CQTwoDInputList(1, 1) {}

CQTwoDDialog::~CQTwoDDialog() {
  // The CD is left playing; only the voices of this dialog's sounds are stopped.
  StopSounds(false);
  qImgFree(screenSnapshot);
  qImgFree(backgroundImage);
  screenSnapshot = backgroundImage = nullptr;
  FreeDefinition();
  // What is still chained belongs to this dialog's members or to the screen's; unlink it all.
  for (CQTwoDElement* e = head; e;) {
    // Read before the link is cleared, or the walk would end at the first element.
    CQTwoDElement* following = e->next;
    e->next = nullptr;
    e->owner = nullptr;
    e = following;
  }
  head = tail = nullptr;
}

void CQTwoDDialog::ReportEntry(const char* key, const char* what) {
  Q_REPORT(QERR_WARNING, "%s, dialog %s: an entry of %s %s; skipped", fileName.empty() ? "(memory)" : fileName.c_str(),
           dialogName.c_str(), key, what);
}

void CQTwoDDialog::ReportMissing(const char* what, const std::string& name) {
  // The insert fails for a pair already in the set, so each missing thing is reported once per
  // dialog. The kind is part of the key, which keeps an image and a font slot of the same name
  // apart.
  if (!reportedMissing.insert(std::string(what) + " " + name).second) return;
  Q_REPORT(QERR_WARNING, "%s, dialog %s: the %s \"%s\" is missing; the screen is shown without it",
           fileName.empty() ? "(memory)" : fileName.c_str(), dialogName.c_str(), what, name.c_str());
}

// Gathers the rectangles of visible buttons with an image, then matches each visible, non-blank
// text to the smallest one holding its anchor point. A text wider than its room there is limited
// to that room. Returns how many texts were too wide, including those already reported earlier;
// texts outside all boxes are not touched.
int qTwoDFitTextsToBoxes(CQTwoDDialog* dialog) {
  if (!dialog) return 0;
  std::vector<qTwoDRect> boxes;
  for (CQTwoDElement* e = dialog->head; e; e = e->next) {
    auto* b = dynamic_cast<CQTwoDButton*>(e);
    if (b && !b->IsHidden() && b->image && b->image->width > 0 && b->image->height > 0)
      boxes.push_back({b->x, b->y, b->x + b->image->width, b->y + b->image->height});
  }
  if (boxes.empty()) return 0;
  int outside = 0;
  for (CQTwoDElement* e = dialog->head; e; e = e->next) {
    auto* t = dynamic_cast<CQTwoDTextWindow*>(e);
    // Blank texts show nothing to cut.
    if (!t || t->IsHidden() || std::strspn(t->GetText(), " ") == std::strlen(t->GetText())) continue;
    const int ax = t->GetX(), ay = t->GetY(), align = t->alignment;
    // The point the text is placed by: its left end, its middle or its right end.
    const int px = align == 2 ? ax - 1 : ax;
    const qTwoDRect* box = nullptr;
    int64_t smallest = INT64_MAX;
    for (const qTwoDRect& r : boxes) {
      // Widened to 64 bits before multiplying so that a large box cannot overflow the area.
      const int64_t area = int64_t{r.right - r.left} * (r.bottom - r.top);
      // Left and top edges belong to the box, right and bottom do not. With nested boxes the
      // innermost wins by its area; of equal ones the first found stays.
      if (px >= r.left && px < r.right && ay >= r.top && ay < r.bottom && area < smallest) {
        box = &r;
        smallest = area;
      }
    }
    if (!box) continue;
    // A centred text grows both ways, so the nearer edge limits it. In a box from 100 to 200 with
    // the anchor at 130, centred text has 2 * 30 = 60 pixels, right-aligned 30 and left-aligned
    // 70.
    const int room = align == 1   ? 2 * std::min(ax - box->left, box->right - ax)
                     : align == 2 ? ax - box->left
                                  : box->right - ax;
    const int width = t->GetWidth();
    if (width <= room) continue;
    ++outside;
    // The set silences repeated warnings only; the text is narrowed below in either case.
    if (dialog->reportedMissing.insert(std::string("box ") + t->GetText()).second)
      Q_REPORT(QERR_WARNING,
               "%s, dialog %s: the text \"%s\" is cut at its box (%d, %d, %d x %d): %d pixels wide, %d room",
               dialog->fileName.empty() ? "(memory)" : dialog->fileName.c_str(), dialog->dialogName.c_str(),
               t->GetText(), box->left, box->top, box->right - box->left, box->bottom - box->top, width, room);
    // A centred text anchored exactly on the left edge has room 0, so the limit is held at 1 or
    // more.
    t->SetMaxWidth(std::max(room, 1));
    t->Invalidate();
  }
  return outside;
}

bool CQTwoDDialog::LoadFile(const char* file, const char* name, int keepScreen) {
  // Opened before the old definition is freed, so a file that cannot be opened leaves the dialog
  // as it was.
  qRdrValue* root = qRdrOpen(file, nullptr, 0);
  if (!root) return false;
  FreeDefinition();
  // The dialog owns this tree from here on, because definition will point into it.
  fileRoot = root;
  fileName = file ? file : "";
  if (!Load(root, name, keepScreen)) {
    // Looked up again to warn only when the node itself was the cause of the failure.
    const qRdrValue* node = name ? qRdrFind(root, name) : nullptr;
    if (!node || node->type != Q_RDR_LIST)
      Q_REPORT(QERR_WARNING, "%s: the dialog %s is missing", fileName.c_str(), name ? name : "(null)");
    FreeDefinition();
    return false;
  }
  return true;
}

// Both pointers go together, as definition may point into fileRoot's tree. After this,
// BindPrimitive fails until the next load.
void CQTwoDDialog::FreeDefinition() {
  fileRoot = qRdrFree(fileRoot);
  definition = nullptr;
}

bool CQTwoDDialog::Load(qRdrValue* root, const char* name, int keepScreen) {
  const qRdrValue* node = name ? qRdrFind(root, name) : nullptr;
  if (!node || node->type != Q_RDR_LIST) return false;
  // Points into the caller's tree without copying it. When Load is called directly, that tree must
  // stay alive for as long as buttons or primitives are bound from it.
  definition = node;
  dialogName = name;
  // Every return before this point leaves the surface unlocked; an early return added further down
  // would have to unlock it.
  qVidLockDisplaySurface();
  if (!keepScreen) {
    qImgFree(screenSnapshot);
    // Must come before anything of the dialog is drawn and before LoadVideos, which hands this
    // image to the videos.
    screenSnapshot = qVidCaptureSurface(1);
  }
  if (const char* shared = qRdrGetString(root, "SHARED_IMAGE_PATH")) SetTextureDirectory(shared);
  if (const char* path = qRdrGetString(node, "IMAGE_PATH")) SetTextureDirectory(path);
  // Fonts come before texts because LoadTexts applies the slots at once. Images, videos and texts
  // are also added to the chain in this order.
  LoadFonts(node);
  LoadImages(node);
  LoadVideos(node);
  LoadTexts(node);
  LoadSounds(node);
  if (!keepScreen) {
    // SetActive below would start the background sounds for a frame that is only drawn to be
    // captured. The value is saved after LoadSounds, which may have reset it, and restored at the
    // end.
    const int keepOff = soundsOff;
    soundsOff = 1;
    SetActive(1);
    // This frame becomes the background that bound primitives receive; DrawSnapshot then covers it
    // with the screen as it was before.
    Update(0.0f);
    qImgFree(backgroundImage);
    backgroundImage = qVidCaptureSurface(1);
    SetActive(0);
    DrawSnapshot();
    soundsOff = keepOff;
  }
  // Comes after the capture, so a cursor first set here is not baked into the background.
  LoadCursor(node);
  qVidUnlockDisplaySurface();
  return true;
}

void CQTwoDDialog::LoadFonts(const qRdrValue* node) {
  const qRdrValue* list = qRdrFind(node, "FONTS");
  // An entry is (slot face height colour shadow weight alignment), of which the last three may be
  // missing.
  for (int i = 1, n = entryCount(list, QTWOD_DIALOG_FONTS - 1); i <= n; ++i) {
    const qRdrValue* e = item(list, i);
    const int count = qRdrItemCount(e);
    if (count < 4 || !isInt(item(e, 1)) || !isString(item(e, 2)) || !isInt(item(e, 3))) {
      ReportEntry("FONTS", "is not (slot face height colour ...)");
      continue;
    }
    const int slot = item(e, 1)->i;
    if (slot < 0 || slot >= QTWOD_DIALOG_FONTS) {
      ReportEntry("FONTS", "names a slot outside 0..19");
      continue;
    }
    // Changes are made on a copy and stored at the end, so an entry rejected for its colour leaves
    // the slot as it was.
    qTwoDFontSlot f = fonts[slot];
    const qRdrValue* c = item(e, 4);
    // Two nested lists mean a colour pair, as in ((255 255 255) (0 0 0)), giving mode 2. A plain
    // (r g b) has three items and falls to mode 1.
    if (qRdrItemCount(c) == 2 && item(c, 1)->type == Q_RDR_LIST) {
      if (!colourOf(item(c, 1), &f.colour) || !colourOf(item(c, 2), &f.colour2)) {
        ReportEntry("FONTS", "has a colour that is not (r g b)");
        continue;
      }
      f.colourMode = 2;
    } else {
      if (!colourOf(c, &f.colour)) {
        ReportEntry("FONTS", "has a colour that is not (r g b)");
        continue;
      }
      f.colour2 = 0;
      f.colourMode = 1;
    }
    f.used = 1;
    f.face = item(e, 2)->s;
    f.height = item(e, 3)->i;
    f.shadow = count >= 5 && isInt(item(e, 5)) ? item(e, 5)->i : 0;
    f.weight = count >= 6 && isInt(item(e, 6)) ? item(e, 6)->i : 500;
    // A missing alignment means left, but one that is present and not recognised keeps what the
    // slot had before.
    if (count >= 7) {
      const qRdrValue* a = item(e, 7);
      if (isString(a)) {
        if (std::strcmp(a->s, "LEFT") == 0) f.alignment = 0;
        if (std::strcmp(a->s, "RIGHT") == 0) f.alignment = 2;
        if (std::strcmp(a->s, "CENTER") == 0) f.alignment = 1;
      }
    } else {
      f.alignment = 0;
    }
    fonts[slot] = f;
  }
}

// On an unused or out-of-range slot the text keeps its present font and false is returned.
bool CQTwoDDialog::ApplyFont(CQTwoDTextWindow* text, int slot) {
  if (!text) return false;
  if (slot < 0 || slot >= QTWOD_DIALOG_FONTS || !fonts[slot].used) {
    ReportMissing("font slot", std::to_string(slot));
    return false;
  }
  const qTwoDFontSlot& f = fonts[slot];
  text->CreateFont(f.face.c_str(), f.height, f.weight, 0, 0, 0, 2);
  text->SetColors(f.colour, f.colour);
  text->SetShadow(f.shadow, 1, 1);
  // The second colour is passed with the background mode; the text itself gets the first colour
  // for both of its colours.
  text->SetBackgroundMode(f.colourMode, f.colour2);
  text->SetAlignment(f.alignment);
  return true;
}

void CQTwoDDialog::LoadImages(const qRdrValue* node) {
  const qRdrValue* list = qRdrFind(node, "BACKGROUND_IMAGES");
  for (int i = 1, n = entryCount(list, QTWOD_DIALOG_IMAGES - 1); i <= n; ++i) {
    const qRdrValue* e = item(list, i);
    // An entry may be a bare name or a list (name x y). For a bare name item() returns null for
    // the coordinates, and the image keeps its position.
    const qRdrValue* name = isString(e) ? e : item(e, 1);
    if (!isString(name)) {
      ReportEntry("BACKGROUND_IMAGES", "has no image name");
      continue;
    }
    // The slot follows the entry's place in the list, so a skipped entry leaves its image unused
    // and does not shift the later ones.
    CQTwoDImage& img = images[i - 1];
    img.LoadImage(name->s);
    if (!img.image) ReportMissing("image", name->s);
    // Added in 64 bits, so origin plus offset cannot overflow before qTwoDCoord turns it into a
    // coordinate.
    if (isInt(item(e, 2)) && isInt(item(e, 3)))
      img.SetPosition(qTwoDCoord(int64_t{originX} + item(e, 2)->i), qTwoDCoord(int64_t{originY} + item(e, 3)->i));
    // Drops all flags but the hidden one before asking for a redraw.
    img.flags = (img.flags & QTWOD_HIDDEN) | QTWOD_REDRAW_INVALID;
    img.Show(-1.0f);
    img.Invalidate();
    // A repeated load reuses the same members; the owner test keeps one from being chained twice.
    if (!img.owner) Add(&img);
  }
}

void CQTwoDDialog::LoadVideos(const qRdrValue* node) {
  const qRdrValue* list = qRdrFind(node, "BACKGROUND_VIDEOS");
  for (int i = 1, n = entryCount(list, QTWOD_DIALOG_VIDEOS - 1); i <= n; ++i) {
    const qRdrValue* e = item(list, i);
    const qRdrValue* name = isString(e) ? e : item(e, 1);
    if (!isString(name)) {
      ReportEntry("BACKGROUND_VIDEOS", "has no file name");
      continue;
    }
    CQTwoDVideo& v = videos[i - 1];
    v.Open(name->s);
    // Index of the optional colour key: 2 in (name colour), 4 in (name x y colour).
    int next = 2;
    if (isInt(item(e, 2)) && isInt(item(e, 3))) {
      v.SetPosition(qTwoDCoord(int64_t{originX} + item(e, 2)->i), qTwoDCoord(int64_t{originY} + item(e, 3)->i));
      next = 4;
    }
    // colourOf packs red lowest, so the bytes are taken apart again to form a display pixel.
    uint32_t key = 0;
    if (const qRdrValue* c = item(e, next); c && colourOf(c, &key))
      v.SetBlitFlags(static_cast<uint16_t>(qVidRGBToPixel(key & 0xFF, (key >> 8) & 0xFF, (key >> 16) & 0xFF)));
    v.Show(-1.0f);
    v.Invalidate();
    // The videos get the screen from before the dialog, since backgroundImage for this load is
    // captured only later.
    v.SetBackground(screenSnapshot, nullptr);
    v.UpdateBackgroundRect();
    if (!v.owner) Add(&v);
  }
}

void CQTwoDDialog::LoadTexts(const qRdrValue* node) {
  const qRdrValue* list = qRdrFind(node, "BACKGROUND_TEXT");
  for (int i = 1, n = entryCount(list, QTWOD_DIALOG_TEXTS - 1); i <= n; ++i) {
    const qRdrValue* e = item(list, i);
    if (qRdrItemCount(e) < 4 || !isString(item(e, 1)) || !isInt(item(e, 2)) || !isInt(item(e, 3)) ||
        !isInt(item(e, 4))) {
      ReportEntry("BACKGROUND_TEXT", "is not (message-name x y font-slot)");
      continue;
    }
    // Allocated at the first valid entry, so a dialog without texts pays nothing. The array must
    // not move afterwards, because its labels are chained by address.
    if (!texts) texts = std::make_unique<CQTwoDLabel[]>(QTWOD_DIALOG_TEXTS);
    CQTwoDLabel& t = texts[i - 1];
    t.SetText(qLocString(item(e, 1)->s));
    t.SetPosition(qTwoDCoord(int64_t{originX} + item(e, 2)->i), qTwoDCoord(int64_t{originY} + item(e, 3)->i));
    ApplyFont(&t, item(e, 4)->i);
    t.Show(-1.0f);
    if (!t.owner) Add(&t);
  }
}

void CQTwoDDialog::LoadSounds(const qRdrValue* node) {
  const qRdrValue* list = qRdrFind(node, "BACKGROUND_SOUNDS");
  // Without the key the earlier sounds and the soundsOff setting stay in force.
  if (!list) return;
  int n = 0;
  for (int i = 1, count = entryCount(list, QTWOD_DIALOG_SOUNDS - 1); i <= count; ++i) {
    const qRdrValue* e = item(list, i);
    const qRdrValue* name = isString(e) ? e : item(e, 1);
    if (!isString(name)) {
      ReportEntry("BACKGROUND_SOUNDS", "has no sound name");
      continue;
    }
    // Unlike images, sounds are packed: a skipped entry leaves no gap, and n ends as the number
    // stored.
    Sound& s = sounds[n++];
    s = Sound{};
    // A name that yields a nonzero track is played from the CD; others are looked up as sounds.
    if (const int track = qCdPickTrack(name->s); track != 0) {
      s.cd = 1;
      s.track = track;
      continue;
    }
    s.sound = qSndFind(name->s);
    // Both float and integer volumes are accepted; with none, or one of another type, the default
    // of a fresh Sound remains.
    if (const qRdrValue* v = item(e, 2); v && v->type == Q_RDR_FLOAT) {
      s.volume = v->f;
    } else if (isInt(v)) {
      s.volume = static_cast<float>(v->i);
    } else if (v) {
      ReportEntry("BACKGROUND_SOUNDS", "has a volume that is not a number");
    }
  }
  soundCount = n;
  firstSound = 0;
  soundsOff = 0;
}

void CQTwoDDialog::LoadCursor(const qRdrValue* node) {
  const qRdrValue* c = qRdrFind(node, "CURSOR");
  if (!c) return;
  if (const char* name = qRdrGetString(c, "BITMAP")) {
    cursorElement.SetImageByName(name);
    SetCursor(&cursorElement);
  }
  char centre = 0;
  if (qRdrGetFlag(c, "CENTER", &centre)) cursorElement.centred = centre;
  int capture = 1;
  qRdrGetInt(c, "CAPTURE", &capture);
  cursorElement.SetCapture(capture);
}

// Acts only on a change of state, so activating an active dialog neither restarts its sounds nor
// invalidates its elements.
void CQTwoDDialog::SetActive(int flag) {
  if (flag && !active) {
    StartSounds(firstSound);
    InvalidateAll();
    CQTwoDInputList::SetActive(1);
  } else if (!flag && active) {
    StopSounds(false);
    CQTwoDInputList::SetActive(0);
  }
}

// The entries are alternatives, not a mix: starting at first, the loop ends with the first one
// that plays, and later ones serve as fallbacks.
void CQTwoDDialog::StartSounds(int first) {
  if (soundsOff) return;
  bool cdStarted = false;
  for (int i = std::max(first, 0); i < soundCount; ++i) {
    Sound& s = sounds[i];
    if (s.cd) {
      if (s.track != 0 && qCdPlay(s.track, 5)) {
        cdStarted = true;
        break;
      }
    } else if ((s.voice = qSndPlay(s.sound, s.volume)) != nullptr) {
      break;
    }
  }
  // A CD track still running is stopped when none was started here, even if the list is empty.
  // With soundsOff set the method has already returned and the CD plays on.
  if (!cdStarted) qCdStop();
}

void CQTwoDDialog::StopSounds(bool stopCd) {
  // Walks the whole array, not just the first soundCount entries.
  for (Sound& s : sounds) {
    if (s.voice) qSndStop(s.voice);
    s.voice = nullptr;
  }
  if (stopCd) qCdStop();
}

bool CQTwoDDialog::BindButton(CQTwoDButton* button, const char* name) {
  return BindButton(this, definition, button, name);
}

// Takes the dialog and node separately, so a button can be bound from a node other than the loaded
// definition. True means that the entry was found and handed over; the outcome of LoadButton is
// not checked.
bool CQTwoDDialog::BindButton(CQTwoDDialog* dialog, const qRdrValue* node, CQTwoDButton* button, const char* name) {
  const qRdrValue* buttons = node ? qRdrFind(node, "BUTTONS") : nullptr;
  const qRdrValue* found = buttons && name ? qRdrFind(buttons, name) : nullptr;
  if (!button || !found || found->type != Q_RDR_LIST) {
    Q_REPORT(QERR_NOTICE, "BindButton( %s ) failed", name ? name : "(null)");
    return false;
  }
  button->LoadButton(found, dialog);
  button->OnLoaded();
  return true;
}

// Lets a caller ask for an optional primitive without the notice that BindPrimitive reports. It
// does not check the entry's type, so a name that is no list passes here and still fails to bind.
bool CQTwoDDialog::NamesPrimitive(const char* name) const {
  const qRdrValue* primitives = definition && name ? qRdrFind(definition, "PRIMITIVES") : nullptr;
  return primitives && qRdrFind(primitives, name);
}

bool CQTwoDDialog::BindPrimitive(CQTwoDElement* element, const char* name) {
  if (!definition || !element) return false;
  const qRdrValue* primitives = qRdrFind(definition, "PRIMITIVES");
  const qRdrValue* found = primitives && name ? qRdrFind(primitives, name) : nullptr;
  if (!found || found->type != Q_RDR_LIST) {
    Q_REPORT(QERR_NOTICE, "BindPrimitive( %s ) failed", name ? name : "(null)");
    return false;
  }
  // Chained before loading, so the element stays in the dialog even when Load returns 0 and this
  // method false.
  if (!element->owner) Add(element);
  const int result = element->Load(found, this);
  // A primitive's place, like a button's, is written from the dialog's origin.
  if ((originX != 0 || originY != 0) && qRdrFind(found, "POSITION"))
    element->SetPosition(qTwoDCoord(int64_t{element->GetX()} + originX),
                         qTwoDCoord(int64_t{element->GetY()} + originY));
  // Four values: left, top, right, bottom, relative to the origin. One that is not an integer
  // counts as 0 before the shift.
  if (const qRdrValue* trap = qRdrFind(found, "MOUSETRAP"); qRdrItemCount(trap) >= 4) {
    qTwoDRect r{0, 0, 0, 0};
    int* fields[4] = {&r.left, &r.top, &r.right, &r.bottom};
    for (int i = 0; i < 4; ++i)
      if (isInt(item(trap, i + 1))) *fields[i] = item(trap, i + 1)->i;
    r.left += originX;
    r.right += originX;
    r.top += originY;
    r.bottom += originY;
    element->SetTrapRect(&r);
  }
  // An empty rectangle at the element's final place, so it has to be built after the origin has
  // been added.
  const qTwoDRect empty{element->GetX(), element->GetY(), element->GetX(), element->GetY()};
  element->SetBackground(backgroundImage, &empty);
  element->flags = (element->flags & QTWOD_HIDDEN) | QTWOD_REDRAW_INVALID;
  return result != 0;
}

void CQTwoDDialog::DrawSnapshot() {
  if (screenSnapshot) qRndrDrawImage(screenSnapshot, 0, 0, 0, nullptr);
}

// Replaces backgroundImage, not screenSnapshot, and takes ownership: the destructor frees it.
// Passing the current image again keeps it, and null just drops the old one.
void CQTwoDDialog::SetSnapshot(Image* image) {
  if (backgroundImage && backgroundImage != image) qImgFree(backgroundImage);
  backgroundImage = image;
}

void CQTwoDDialog::InvalidateAll() {
  for (CQTwoDElement* e = head; e; e = e->next) e->Invalidate();
}

// ---- command dialog -----------------------------------------------------------------------------

CQTwoDCommandDialog::CQTwoDCommandDialog(void* owner_) : owner(owner_), imageMember(0) {}

// Returns the previous state so that a caller can put it back later; any nonzero flag is stored as
// 1.
int CQTwoDCommandDialog::SetInputLocked(int flag) {
  const int old = inputLocked;
  inputLocked = static_cast<uint8_t>(flag != 0);
  return old;
}
