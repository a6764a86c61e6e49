// Buttons with four pictures, sounds and labels read from a dialog's button definitions;
// command buttons, check boxes, fill bars, sliders and the selection list.
#include <algorithm>
#include <cstring>

#include "qError.h"
#include "qImage.h"
#include "qInput.h"
#include "qReader.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qUtil.h"

namespace {

// Item i of a list value (1-based), null outside it.
const qRdrValue* item(const qRdrValue* list, int i) {
  // Items are counted from 1, so index 0 is refused like one past the end. Since item and isInt
  // both take null, lookups can be chained without a check at each step.
  if (!list || list->type != Q_RDR_LIST || i < 1 || i > qRdrItemCount(list)) return nullptr;
  return &list->list[i];
}

bool isInt(const qRdrValue* v) { return v && v->type == Q_RDR_INT; }

// A selection list's rows: more than any screen shows are refused (each row is a text window of
// its own, and a damaged count ran the program out of memory).
constexpr int kMaxListRows = 256;

// A list row offset as written, held to the coordinate range (NaN counts as 0), so that the
// rows' places stay inside an int.
float listOffset(float v) {
  constexpr float kLimit = qTwoDCoordLimit;
  // NaN is the one value that differs from itself. It has to be caught before the clamp, which
  // would let it through to the int casts in SetListSize.
  return v == v ? std::clamp(v, -kLimit, kLimit) : 0.0f;
}

// The horizontal extent of a label by its alignment.
void labelExtent(CQTwoDLabel* l, int* left, int* right) {
  // The label's x is an anchor whose meaning depends on the alignment. A label 100 wide at x 200
  // covers 150 to 250 for alignment 1, 100 to 200 for 2 and 200 to 300 otherwise.
  const int w = l->GetWidth(), lx = l->GetX();
  switch (l->alignment) {
    case 1:
      *left = lx - w / 2;
      *right = lx + w / 2;
      break;
    case 2:
      *left = lx - w;
      *right = lx;
      break;
    default: *left = lx; *right = lx + w;
  }
}

void showAll(const std::vector<CQTwoDLabel*>& v) {
  for (CQTwoDLabel* l : v) l->Show(-1.0f);
}
void hideAll(const std::vector<CQTwoDLabel*>& v) {
  for (CQTwoDLabel* l : v) l->Hide();
}

void deleteLabel(CQTwoDLabel* l) {
  // Taken out of its owner first, so that no pointer to the deleted label stays there.
  if (l->owner) l->owner->Remove(l);
  delete l;
}

// "FLASH" (RATE rate COLOR (r g b)) of a node for the labels.
void loadFlash(const qRdrValue* node, const std::vector<CQTwoDLabel*>& labels) {
  const qRdrValue* flash = qRdrFind(node, "FLASH");
  if (!flash) return;
  float rate = 0.0f;
  qRdrGetFloat(flash, "RATE", &rate);
  int rgb[3] = {255, 255, 255};
  qRdrGetInt3(flash, "COLOR", rgb);
  // A missing RATE leaves 0, which means no flash.
  if (rate == 0.0f) return;
  // Red goes into the lowest byte: (255 128 0) becomes 0x0080FF. The masks keep a value above 255
  // from spilling into the next colour.
  const uint32_t colour = static_cast<uint32_t>(rgb[0] & 0xFF) | static_cast<uint32_t>(rgb[1] & 0xFF) << 8 |
                          static_cast<uint32_t>(rgb[2] & 0xFF) << 16;
  for (CQTwoDLabel* l : labels) l->StartColourFlash(colour, rate);
}

void loadOneLabel(const qRdrValue* entry, CQTwoDDialog* dialog, int ox, int oy, bool shown,
                  std::vector<CQTwoDLabel*>* out) {
  // The label is registered with the dialog, but the vector in out is what its button deletes it
  // through.
  auto* label = new CQTwoDLabel();
  label->flags = (label->flags & QTWOD_HIDDEN) | QTWOD_REDRAW_INVALID;
  // An entry is either a bare string or a list that starts with the text. For a bare string the
  // item lookups below give null, so the default place and font remain.
  const qRdrValue* name = entry->type == Q_RDR_STRING ? entry : item(entry, 1);
  label->SetText(name && name->type == Q_RDR_STRING ? qLocString(name->s) : "");
  int px = ox, py = oy;
  // The offset is written either as two whole numbers after the text or as an "offset" pair. The
  // sums are made in 64 bits, so they cannot overflow before qTwoDCoord brings them into range.
  if (isInt(item(entry, 2)) && isInt(item(entry, 3))) {
    px = qTwoDCoord(int64_t{px} + item(entry, 2)->i);
    py = qTwoDCoord(int64_t{py} + item(entry, 3)->i);
  } else {
    int offset[2] = {0, 0};
    if (entry->type == Q_RDR_LIST) qRdrGetInt2(entry, "offset", offset);
    px = qTwoDCoord(int64_t{px} + offset[0]);
    py = qTwoDCoord(int64_t{py} + offset[1]);
  }
  label->SetPosition(px, py);
  const char* fontName = entry->type == Q_RDR_LIST ? qRdrGetString(entry, "font") : nullptr;
  if (fontName) {
    if (WinFont* f = qImgWinFontGet(fontName)) {
      label->SetFont(f);
      qImgWinFontRelease(f);
    } else if (dialog) {
      dialog->ReportMissing("font", fontName);
    }
  } else if (isInt(item(entry, 4)) && dialog) {
    dialog->ApplyFont(label, item(entry, 4)->i);
  }
  if (dialog) dialog->Add(label);
  if (shown)
    label->Show(-1.0f);
  else
    label->Hide();
  label->Invalidate();
  out->push_back(label);
}

}  // namespace

void qTwoDLoadLabels(const qRdrValue* value, CQTwoDDialog* dialog, int ox, int oy, bool shown,
                     std::vector<CQTwoDLabel*>* out) {
  // Callers pass the result of qRdrFind directly, so null stands for a missing key and adds no
  // labels.
  if (!value || !out) return;
  if (value->type == Q_RDR_STRING) {
    loadOneLabel(value, dialog, ox, oy, shown, out);
    return;
  }
  if (value->type != Q_RDR_LIST || qRdrItemCount(value) < 1) return;
  // The first item decides the form: a list there means a list of entries, each loaded by a call
  // of its own, while a string makes the whole value one entry. In a list of entries, items that
  // are not lists are skipped.
  if (item(value, 1)->type == Q_RDR_LIST) {
    for (int i = 1; i <= qRdrItemCount(value); ++i) {
      const qRdrValue* e = item(value, i);
      if (e->type == Q_RDR_LIST) qTwoDLoadLabels(e, dialog, ox, oy, shown, out);
    }
    return;
  }
  loadOneLabel(value, dialog, ox, oy, shown, out);
}

void DeleteElementVector(std::vector<CQTwoDElement*>* elements) {
  if (!elements) return;
  for (CQTwoDElement* e : *elements) {
    if (!e) continue;
    // Removed from the owner before the delete, and the vector is emptied at the end, so neither
    // keeps a dangling pointer.
    if (e->owner) e->owner->Remove(e);
    delete e;
  }
  elements->clear();
}

// ---- button -------------------------------------------------------------------------------------

CQTwoDButton::CQTwoDButton() : CQTwoDImage(0) {
  flags = (flags & QTWOD_HIDDEN) | QTWOD_REDRAW_INVALID;
  kind = 1;
}

CQTwoDButton::~CQTwoDButton() {
  if (owner) owner->Remove(this);
  // The four vectors own their labels, although the dialog lists the same labels for drawing.
  for (auto* v : {&normalLabels, &rolloverLabels, &activateLabels, &disabledLabels}) {
    for (CQTwoDLabel* l : *v) deleteLabel(l);
    v->clear();
  }
  // The shown picture is borrowed from the button's images, so it is let go before their library
  // references are given back.
  ReleaseImage();
  image = nullptr;
  if (!sharedImages_)
    for (Image* i : ownedImages_) qImgLibraryRelease(i);
  ownedImages_.clear();
}

Image* CQTwoDButton::TakeImage(const char* name) {
  if (!name) return nullptr;
  Image* i = qImgLibraryGet(name);
  // One entry is noted for each successful lookup, even for a name used twice, so that the
  // destructor gives back as many references as were taken.
  if (i)
    ownedImages_.push_back(i);
  else if (dialog)
    dialog->ReportMissing("image", name);
  return i;
}

void CQTwoDButton::ShowPicture(Image* picture) {
  ReleaseImage();
  image = picture;
  // The picture's library reference is held elsewhere, so the element must not count it as its
  // own. A null picture is allowed and leaves the button without one.
  owned = 0;
  Invalidate();
}

QSndVoice* CQTwoDButton::StartSound(QSndSound* sound, float volume) { return qSndPlay(sound, volume); }
void CQTwoDButton::StopSound(QSndVoice* voice) { qSndStop(voice); }

void CQTwoDButton::Invalidate() {
  CQTwoDElement::Invalidate();
  for (CQTwoDLabel* l : normalLabels) l->Invalidate();
}

void CQTwoDButton::AddLabelExtents(qTwoDRect* r) {
  if (normalLabels.empty()) return;
  CQTwoDLabel* first = normalLabels.front();
  // For a button without a picture the rectangle arrives as zeros, and the first label supplies
  // top and bottom.
  if (r->top == 0) r->top = first->GetY();
  if (r->bottom == 0) r->bottom = first->GetY() + first->GetHeight();
  for (size_t i = 0; i < normalLabels.size(); ++i) {
    int left = 0, right = 0;
    labelExtent(normalLabels[i], &left, &right);
    r->left = std::min(r->left, left);
    r->right = std::max(r->right, right);
    // Further labels count as rows below the first: two labels of height 20 from y 100 give a
    // bottom of 120 and then 140.
    if (i > 0) r->bottom += normalLabels[i]->GetHeight();
  }
}

const qTwoDRect* CQTwoDButton::GetRect() {
  // A disabled button has no rectangle, so callers have to check for null.
  if (!enabled) return nullptr;
  rect = image ? qTwoDRect{x, y, x + image->width, y + image->height} : qTwoDRect{0, 0, 0, 0};
  AddLabelExtents(&rect);
  return &rect;
}

int CQTwoDButton::HitTest(int px, int py) {
  if (flags & QTWOD_HIDDEN) return 0;
  if (image && x <= px && px <= x + image->width && y <= py && py <= y + image->height) return 1;
  for (CQTwoDLabel* l : normalLabels) {
    int left = 0, right = 0;
    labelExtent(l, &left, &right);
    // The external leading is blank space below the text and does not count as a hit. The edges
    // themselves do, for labels as for the picture.
    const int top = l->GetY(), bottom = top + l->GetHeight() - l->externalLeading;
    if (left <= px && px <= right && top <= py && py <= bottom) return 1;
  }
  return 0;
}

void CQTwoDButton::UpdateState() {
  // A hidden button stays untouched; otherwise its labels would appear without it. Show calls this
  // again later.
  if (flags & QTWOD_HIDDEN) return;
  hideAll(rolloverLabels);
  hideAll(activateLabels);
  if (enabled) {
    showAll(normalLabels);
    hideAll(disabledLabels);
    ShowPicture(normalImage);
  } else {
    hideAll(normalLabels);
    showAll(disabledLabels);
    ShowPicture(disabledImage);
  }
  Invalidate();
}

void CQTwoDButton::Show(float seconds) {
  // The base call comes first, because UpdateState does nothing while the hidden flag is set.
  CQTwoDElement::Show(seconds);
  UpdateState();
}

void CQTwoDButton::Hide() {
  CQTwoDElement::Hide();
  for (auto* v : {&normalLabels, &rolloverLabels, &activateLabels, &disabledLabels}) hideAll(*v);
}

void CQTwoDButton::OnMouseEnter() {
  if (!enabled) return;
  // A picture set without LoadButton is remembered here, so that OnMouseLeave has something to go
  // back to.
  if (!normalImage) normalImage = image;
  if (rolloverImage) ShowPicture(rolloverImage);
  // The voice is kept so that a click can stop the rollover sound.
  rolloverVoice = StartSound(rolloverSound, rolloverVolume);
  if (!rolloverLabels.empty()) {
    hideAll(normalLabels);
    hideAll(activateLabels);
    showAll(rolloverLabels);
  } else {
    // Without rollover labels the normal ones stay in view.
    showAll(normalLabels);
    hideAll(activateLabels);
  }
}

void CQTwoDButton::OnMouseLeave() {
  if (!enabled) return;
  ShowPicture(normalImage);
  // The voice is forgotten but not stopped, so a rollover sound plays on after the mouse has left.
  rolloverVoice = nullptr;
  hideAll(rolloverLabels);
  hideAll(activateLabels);
  showAll(normalLabels);
}

void CQTwoDButton::OnLeftUp() {
  if (!enabled) return;
  qInFlush();
  if (activateImage) ShowPicture(activateImage);
  // The rollover sound is cut off, so that it does not play over the activation sound.
  if (rolloverVoice) StopSound(rolloverVoice);
  rolloverVoice = nullptr;
  activateVoice = StartSound(activateSound, activateVolume);
  hideAll(rolloverLabels);
  if (!activateLabels.empty()) {
    showAll(activateLabels);
    hideAll(normalLabels);
  } else {
    showAll(normalLabels);
  }
}

void CQTwoDButton::OnLoaded() {}

Image* CQTwoDButton::LoadBitmapKey(const qRdrValue* node, int* dx, int* dy, bool* hasOffset) {
  *dx = *dy = 0;
  *hasOffset = false;
  // Three forms are read: "name", ("name" (dx dy)) and ("name" dx dy). Without an offset dx and dy
  // stay 0, and hasOffset tells that apart from a written 0.
  const qRdrValue* v = qRdrFind(node, "BITMAP");
  if (!v) return nullptr;
  const char* name = nullptr;
  if (v->type == Q_RDR_STRING) {
    name = v->s;
  } else if (const qRdrValue* first = item(v, 1); first && first->type == Q_RDR_STRING) {
    name = first->s;
    int off[2] = {0, 0};
    if (const qRdrValue* second = item(v, 2); second && second->type == Q_RDR_LIST && qRdrToInt2(second, off)) {
      *hasOffset = true;
    } else if (isInt(item(v, 2)) && isInt(item(v, 3))) {
      off[0] = item(v, 2)->i;
      off[1] = item(v, 3)->i;
      *hasOffset = true;
    }
    *dx = off[0];
    *dy = off[1];
  }
  return TakeImage(name);
}

void CQTwoDButton::LoadSoundKey(const qRdrValue* node, QSndSound** sound, float* volume) {
  const qRdrValue* v = qRdrFind(node, "SOUND");
  // Without a SOUND key the caller's sound and volume keep their values.
  if (!v) return;
  const qRdrValue* name = v->type == Q_RDR_STRING ? v : item(v, 1);
  if (!name || name->type != Q_RDR_STRING) return;
  *sound = qSndFind(name->s);
  *volume = 1.0f;
  // For a bare string item gives null, so the volume stays 1.
  const qRdrValue* vol = item(v, 2);
  if (vol && vol->type == Q_RDR_FLOAT) {
    *volume = vol->f;
  } else if (isInt(vol)) {
    *volume = static_cast<float>(vol->i);  // written without a decimal point: taken as meant
  }
}

int CQTwoDButton::LoadButton(const qRdrValue* node, CQTwoDDialog* owningDialog) {
  // Set before anything is loaded, because TakeImage reports missing pictures to the dialog and
  // the labels are added to it.
  dialog = owningDialog;
  Show(-1.0f);
  if (dialog && !owner) dialog->Add(this);
  // The place is built up from the dialog's origin, POSITION and the picture's offset: 100, 20 and
  // 5 put the picture at 125. Labels start from 120, as the picture's offset does not move them.
  originX = dialog ? dialog->originX : 0;
  originY = dialog ? dialog->originY : 0;
  int pos[2] = {0, 0};
  if (qRdrGetInt2(node, "POSITION", pos)) {
    // Held to the coordinate range, so that whatever a button's users add to its place stays
    // inside an int.
    originX = qTwoDCoord(int64_t{originX} + pos[0]);
    originY = qTwoDCoord(int64_t{originY} + pos[1]);
  }
  int dx = 0, dy = 0;
  bool hasOffset = false;
  if (Image* normal = LoadBitmapKey(node, &dx, &dy, &hasOffset)) {
    normalImage = normal;
    ShowPicture(normal);
    SetPosition(qTwoDCoord(int64_t{originX} + dx), qTwoDCoord(int64_t{originY} + dy));
  } else {
    SetPosition(originX, originY);
  }
  if (dialog && dialog->backgroundImage)
    if (const qTwoDRect* r = GetRect()) SetBackground(dialog->backgroundImage, r);
  if (const qRdrValue* n = qRdrFind(node, "ROLLOVER")) {
    if (Image* i = LoadBitmapKey(n, &dx, &dy, &hasOffset)) {
      rolloverImage = i;
      SetPosition(qTwoDCoord(int64_t{originX} + dx), qTwoDCoord(int64_t{originY} + dy));
    }
    LoadSoundKey(n, &rolloverSound, &rolloverVolume);
    // Loaded hidden, as are the disabled and activate labels below; the event handlers and
    // UpdateState bring them into view.
    qTwoDLoadLabels(qRdrFind(n, "LABEL"), dialog, originX, originY, false, &rolloverLabels);
    loadFlash(n, rolloverLabels);
  }
  if (const qRdrValue* n = qRdrFind(node, "DISABLE")) {
    // The offset is read but not used: the disabled picture appears at the button's own place.
    if (Image* i = LoadBitmapKey(n, &dx, &dy, &hasOffset)) disabledImage = i;
    LoadSoundKey(n, &disableSound, &disableVolume);
    qTwoDLoadLabels(qRdrFind(n, "LABEL"), dialog, originX, originY, false, &disabledLabels);
    loadFlash(n, disabledLabels);
  }
  if (const qRdrValue* n = qRdrFind(node, "ACTIVATE")) {
    if (Image* i = LoadBitmapKey(n, &dx, &dy, &hasOffset)) activateImage = i;
    LoadSoundKey(n, &activateSound, &activateVolume);
    qTwoDLoadLabels(qRdrFind(n, "LABEL"), dialog, originX, originY, false, &activateLabels);
    loadFlash(n, activateLabels);
  }
  qTwoDLoadLabels(qRdrFind(node, "LABEL"), dialog, originX, originY, true, &normalLabels);
  loadFlash(node, normalLabels);
  return 1;
}

// ---- command button -----------------------------------------------------------------------------

CQTwoDCommandButton::CQTwoDCommandButton(int id) : commandId(id) {}

CQTwoDCommandButton::~CQTwoDCommandButton() {
  // Shared pictures belong to someone else. The pointers are cleared here, before the base
  // destructor runs, so that it finds no picture to release.
  if (sharedImages_) {
    image = nullptr;
    owned = 0;
    normalImage = rolloverImage = disabledImage = activateImage = nullptr;
  }
}

int CQTwoDCommandButton::LoadButton(const qRdrValue* node, CQTwoDDialog* d) {
  // The flag is up during the base load, where GetRect reads it; it must be down again before the
  // button is used.
  loading = 1;
  const int r = CQTwoDButton::LoadButton(node, d);
  loading = 0;
  return r;
}

const qTwoDRect* CQTwoDCommandButton::GetRect() {
  // With the fast menu, null makes the base load skip the background. After loading, the real
  // rectangle is given again.
  if (loading && qTwoDGetFastMenu()) return nullptr;
  return CQTwoDButton::GetRect();
}

void CQTwoDCommandButton::Notify(int a, int b) {
  // In a dialog that is not a command dialog the cast gives null and the command is dropped.
  if (auto* d = dynamic_cast<CQTwoDCommandDialog*>(dialog)) d->OnCommand(commandId, a, b);
}

void CQTwoDCommandButton::OnLeftUp() {
  if (!enabled) return;
  CQTwoDButton::OnLeftUp();
  // The command goes out last, when picture, labels and sound are already switched; nothing of the
  // button is used after it.
  Notify(1, 0);
}

int CQTwoDCommandButton::WantsInput(CQTwoDInputList*, int) {
  auto* d = dynamic_cast<CQTwoDCommandDialog*>(dialog);
  // The lock belongs to command dialogs, so in another kind of dialog the button takes input at
  // any time.
  return !(d && d->IsInputLocked());
}

// ---- check box ----------------------------------------------------------------------------------

CQTwoDCheckBox::CQTwoDCheckBox() = default;

CQTwoDCheckBox::~CQTwoDCheckBox() {
  // These labels are in none of the base's four vectors, so they are deleted here. stateText
  // points at one of them and must be cleared with them.
  for (CQTwoDLabel* l : stateTexts_) deleteLabel(l);
  stateTexts_.clear();
  stateText = nullptr;
}

void CQTwoDCheckBox::SetStateText(CQTwoDLabel* label) {
  // The label added last is the one shown and hidden with the state; the vector keeps the earlier
  // ones for the destructor.
  stateTexts_.push_back(label);
  stateText = label;
}

int CQTwoDCheckBox::SetChecked(int flag) {
  const int old = checked;
  checked = flag;
  if (checked) {
    // A missing picture leaves the current one in place. The return value is the state before the
    // call.
    if (checkedImage) ShowPicture(checkedImage);
    if (stateText) stateText->Show(-1.0f);
  } else {
    if (uncheckedImage) ShowPicture(uncheckedImage);
    if (stateText) stateText->Hide();
  }
  Invalidate();
  return old;
}

void CQTwoDCheckBox::OnLeftUp() {
  if (!enabled) return;
  // The state changes first; the base then plays the sound and puts up the activate picture if
  // there is one.
  SetChecked(!checked);
  CQTwoDButton::OnLeftUp();
}

void CQTwoDCheckBox::OnMouseEnter() {
  // A checked box keeps its checked picture, so it shows no rollover.
  if (enabled && !checked) CQTwoDButton::OnMouseEnter();
}

void CQTwoDCheckBox::OnMouseLeave() {
  if (!enabled || checked) return;
  // Stopped here because the base handler would drop the voice and let the sound play on.
  if (rolloverVoice) StopSound(rolloverVoice);
  rolloverVoice = nullptr;
  CQTwoDButton::OnMouseLeave();
}

void CQTwoDCheckBox::UpdateState() {
  hideAll(rolloverLabels);
  hideAll(activateLabels);
  Image* chosen;
  if (enabled) {
    showAll(normalLabels);
    hideAll(disabledLabels);
    // Enabled and checked together choose one of four pictures. Unlike in the base class, a
    // missing one leaves the current picture instead of clearing it.
    chosen = checked ? checkedImage : uncheckedImage;
  } else {
    hideAll(normalLabels);
    showAll(disabledLabels);
    chosen = checked ? disabledCheckedImage : disabledUncheckedImage;
  }
  if (chosen) ShowPicture(chosen);
  Invalidate();
}

void CQTwoDCheckBox::Show(float seconds) {
  CQTwoDButton::Show(seconds);
  // UpdateState does not touch the state text, so this brings it into line with the state.
  SetChecked(checked);
}

void CQTwoDCheckBox::Hide() {
  CQTwoDButton::Hide();
  if (stateText) stateText->Hide();
}

const qTwoDRect* CQTwoDCheckBox::GetRect() { return &fixedRect; }

int CQTwoDCheckBox::LoadButton(const qRdrValue* node, CQTwoDDialog* d) {
  CQTwoDButton::LoadButton(node, d);
  // After the base load the shown picture is the one from the node's BITMAP, which serves as the
  // unchecked state.
  uncheckedImage = image;
  int dx = 0, dy = 0;
  bool hasOffset = false;
  std::vector<CQTwoDLabel*> made;
  if (const qRdrValue* n = qRdrFind(node, "CHECKED")) {
    if (Image* i = LoadBitmapKey(n, &dx, &dy, &hasOffset)) checkedImage = i;
    made.clear();
    // Loaded hidden; SetChecked shows the text when the box is checked.
    qTwoDLoadLabels(qRdrFind(n, "TEXT"), dialog, originX, originY, false, &made);
    for (CQTwoDLabel* l : made) SetStateText(l);
  }
  if (const qRdrValue* n = qRdrFind(node, "DISABLE_UNSEL")) {
    if (Image* i = LoadBitmapKey(n, &dx, &dy, &hasOffset)) disabledUncheckedImage = i;
    made.clear();
    // A single label entry only; an empty list or a list of entries gives no state text.
    const qRdrValue* text = qRdrFind(n, "TEXT");
    if (const qRdrValue* first = item(text, 1); first && first->type != Q_RDR_LIST)
      qTwoDLoadLabels(text, dialog, originX, originY, false, &made);
    for (CQTwoDLabel* l : made) SetStateText(l);
    // The normal labels are loaded a second time as the disabled ones, so that the captions stay
    // visible when the box is disabled.
    qTwoDLoadLabels(qRdrFind(node, "LABEL"), dialog, originX, originY, false, &disabledLabels);
  }
  if (const qRdrValue* n = qRdrFind(node, "DISABLE_SEL")) {
    if (Image* i = LoadBitmapKey(n, &dx, &dy, &hasOffset)) disabledCheckedImage = i;
    made.clear();
    qTwoDLoadLabels(qRdrFind(n, "TEXT"), dialog, originX, originY, false, &made);
    for (CQTwoDLabel* l : made) SetStateText(l);
  }
  // The area is fixed at load time and does not follow later picture changes. Without a picture it
  // starts at the first label, reaches to the furthest right end and adds up the heights: two
  // labels of height 20 make it 40 high.
  if (uncheckedImage) {
    fixedRect = {x, y, x + uncheckedImage->width, y + uncheckedImage->height};
  } else if (!normalLabels.empty()) {
    CQTwoDLabel* first = normalLabels.front();
    fixedRect = {first->GetX(), first->GetY(), first->GetX(), first->GetY()};
    for (CQTwoDLabel* l : normalLabels) {
      int left = 0, right = 0;
      labelExtent(l, &left, &right);
      fixedRect.right = std::max(fixedRect.right, right);
      fixedRect.bottom += l->GetHeight();
    }
  }
  return 1;
}

// ---- fill bar and slider ------------------------------------------------------------------------

CQTwoDFillBar::CQTwoDFillBar() = default;
CQTwoDFillBar::~CQTwoDFillBar() = default;

void CQTwoDFillBar::SetFraction(float f) {
  fraction = f;
  Invalidate();
}

void CQTwoDFillBar::Draw() {
  // Both pictures are needed; with one missing, not even the background is drawn.
  if (!fillImage || !baseImage) return;
  DrawBackground();
  // A source without width means there is nothing to draw, as for the fill at fraction 0.
  if (fillSource.left != fillSource.right) qRndrDrawImage(fillImage, x + fillX, y + fillY, 0, &fillSource);
  if (baseSource.left != baseSource.right) qRndrDrawImage(baseImage, x + baseX, y + baseY, 0, &baseSource);
}

int CQTwoDFillBar::LoadButton(const qRdrValue* node, CQTwoDDialog* d) {
  CQTwoDButton::LoadButton(node, d);
  if (const qRdrValue* v = qRdrFind(node, "FILLBITMAP")) {
    const qRdrValue* name = v->type == Q_RDR_STRING ? v : item(v, 1);
    if (name && name->type == Q_RDR_STRING) fillImage = TakeImage(name->s);
    // The two numbers place the whole bar from its origin and replace the place given by BITMAP.
    // Without them the bar goes back to its origin.
    if (isInt(item(v, 2)) && isInt(item(v, 3)))
      SetPosition(qTwoDCoord(int64_t{originX} + item(v, 2)->i), qTwoDCoord(int64_t{originY} + item(v, 3)->i));
    else
      SetPosition(originX, originY);
  }
  // Set before SetFraction, because the slider's version works out its source rectangles from both
  // pictures.
  baseImage = image;
  SetFraction(0.0f);
  return 1;
}

void CQTwoDSlider::SetFraction(float f) {
  fraction = std::clamp(f, 0.0f, 1.0f);
  Invalidate();
  // The two pictures share the width without overlap. With pictures 200 wide and a fraction of
  // 0.25, the fill shows its columns 0 to 50 and the base its columns 50 to 200, drawn from x 50.
  const int fillWidth = fillImage ? static_cast<int>(static_cast<float>(fillImage->width) * fraction) : 0;
  if (fillImage) {
    fillSource = {0, 0, fillWidth, fillImage->height};
    fillX = fillY = 0;
  }
  if (baseImage) {
    baseSource = {fillWidth, 0, baseImage->width, baseImage->height};
    baseX = fillWidth;
    baseY = 0;
  }
}

void CQTwoDSlider::OnLeftUp() {
  const int w = image ? image->width : 0;
  // The distance from the slider's left edge over the picture's width: 30 of 120 pixels give 0.25.
  // The width test avoids a division by zero, and SetFraction clamps a click beyond either end.
  if (w > 0 && dialog) SetFraction(static_cast<float>(dialog->MouseX() - GetX()) / static_cast<float>(w));
  CQTwoDButton::OnLeftUp();
}

// ---- selection list -----------------------------------------------------------------------------

void CQTwoDListItemText::OnLeftUp() {
  if (list) list->SelectItem(itemIndex);
}

void CQTwoDListItemText::Draw() {
  CQTwoDTextWindow::Draw();
  // Taken anew at each draw, so the area follows the text's size, without the blank leading below
  // it.
  backgroundRect = {x, y, x + width, y + height - externalLeading};
}

CQTwoDList::CQTwoDList() { selectedText.list = this; }

CQTwoDList::~CQTwoDList() {
  for (auto& r : rows)
    if (r->owner) r->owner->Remove(r.get());
  rows.clear();
  // selectedText is a member of the list and dies with it, so the dialog has to let go of it too.
  if (selectedText.owner) selectedText.owner->Remove(&selectedText);
  if (listFont) qImgWinFontRelease(listFont);
}

int CQTwoDList::AddItem(const char* name, intptr_t value) {
  items.push_back({name ? name : "", value});
  return static_cast<int>(items.size()) - 1;
}

void CQTwoDList::Clear() {
  items.clear();
  // The rows keep their old texts until the next SelectItem.
  selection = -1;
}

void CQTwoDList::SetListSize(int count, int above) {
  for (auto& r : rows)
    if (r->owner) r->owner->Remove(r.get());
  rows.clear();
  for (int row = 0; row < count; ++row) {
    auto r = std::make_unique<CQTwoDListItemText>();
    r->list = this;
    // Rows above count back from the upper offset, rows below count on from the lower one. With
    // spacing 20 and two rows above, rows 0 and 1 lie at -40 and -20 from aboveY, rows 2 and 3 at
    // +20 and +40 from belowY.
    if (row < above)
      r->SetPosition(originX + static_cast<int>(aboveX), originY + static_cast<int>(aboveY) + (row - above) * spacing);
    else
      r->SetPosition(originX + static_cast<int>(belowX),
                     originY + static_cast<int>(belowY) + (row - above + 1) * spacing);
    rows.push_back(std::move(r));
  }
  rowsAbove = above;
  selectedText.SetPosition(originX, originY);
}

void CQTwoDList::SelectItem(int index) {
  const int n = static_cast<int>(items.size());
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    CQTwoDListItemText* r = rows[static_cast<size_t>(row)].get();
    // The selected item is left out of the rows, as selectedText shows it. With two rows above and
    // item 5 selected, rows 0 and 1 show items 3 and 4, and rows 2 and 3 show 6 and 7.
    const int i = row < rowsAbove ? index + row - rowsAbove : index + row - rowsAbove + 1;
    if (i >= 0 && i < n) {
      r->SetText(items[static_cast<size_t>(i)].name.c_str());
      r->itemIndex = i;
      r->Show(-1.0f);
    } else {
      // Near either end of the items some rows have nothing to show.
      r->Hide();
    }
    r->Invalidate();
  }
  if (index >= 0 && index < n) selectedText.SetText(items[static_cast<size_t>(index)].name.c_str());
  selection = index;
}

int CQTwoDList::LoadButton(const qRdrValue* node, CQTwoDDialog* d) {
  CQTwoDCheckBox::LoadButton(node, d);
  if (const qRdrValue* v = qRdrFind(node, "SELECTED_FONT")) {
    // The font is given either by number, which the dialog resolves, or by name.
    if (isInt(v) && dialog) {
      dialog->ApplyFont(&selectedText, v->i);
    } else if (const char* name = qRdrGetString(node, "SELECTED_FONT")) {
      if (WinFont* f = qImgWinFontGet(name)) {
        selectedText.SetFont(f);
        qImgWinFontRelease(f);
      }
    }
  }
  int r4[4] = {0, 0, 0, 0};
  // Replaces the area worked out by the check box load. Fewer than four items leave it alone, and
  // an item that is not a whole number counts as 0.
  if (const qRdrValue* v = qRdrFind(node, "ACTIVE_RECT"); v && qRdrItemCount(v) >= 4) {
    for (int i = 0; i < 4; ++i)
      if (isInt(item(v, i + 1))) r4[i] = item(v, i + 1)->i;
    fixedRect = rect = {r4[0], r4[1], r4[2], r4[3]};
  }
  if (const char* name = qRdrGetString(node, "LIST_FONT")) {
    // The list keeps this font reference until its destructor, so an earlier one is given back
    // before it is replaced.
    if (listFont) qImgWinFontRelease(listFont);
    listFont = qImgWinFontGet(name);
  }
  int pitch = spacing;
  if (qRdrGetInt(node, "SPACING", &pitch)) {
    // A spacing of 0 or less is reported, and the previous one stays in use.
    if (pitch > 0)
      spacing = qTwoDCoord(pitch);
    else if (dialog)
      dialog->ReportEntry("SPACING", "is not positive");
  }
  if (const qRdrValue* v = qRdrFind(node, "LIST_OFFSET")) {
    float a[2] = {0, 0}, b[2] = {0, 0};
    // Both pairs have to be readable; otherwise the four offsets stay as they were.
    if (qRdrToVec2(item(v, 1), a) && qRdrToVec2(item(v, 2), b)) {
      aboveX = listOffset(a[0]);
      aboveY = listOffset(a[1]);
      belowX = listOffset(b[0]);
      belowY = listOffset(b[1]);
    }
  }
  qRdrGetInt(node, "LISTWIDTH", &listWidth);
  if (const qRdrValue* v = qRdrFind(node, "LISTSIZE")) {
    // Either a plain count or (count above). For a plain count the lookup of the second item gives
    // null, so no rows lie above.
    const qRdrValue* countValue = v->type == Q_RDR_INT ? v : item(v, 1);
    const int count = isInt(countValue) ? countValue->i : 0;
    const int above = isInt(item(v, 2)) ? item(v, 2)->i : 0;
    if (count <= 0 || count > kMaxListRows || above < 0 || above > count) {
      if (dialog) dialog->ReportEntry("LISTSIZE", "is not a row count of 1..256 with its rows above inside it");
    } else {
      // The rows take their places from the spacing and offsets at this moment, so those keys have
      // to be read before this one.
      SetListSize(count, above);
      for (auto& row : rows) {
        // SetListSize makes new rows that belong to no dialog yet, so each is added, shown and
        // given its background and font here.
        if (dialog) dialog->Add(row.get());
        row->Show(-1.0f);
        row->flags |= QTWOD_REDRAW_INVALID;
        if (dialog) row->SetBackground(dialog->backgroundImage, nullptr);
        if (listFont) row->SetFont(listFont);
        if (listWidth > 0) row->SetMaxWidth(listWidth);
      }
      // Added once: when the list is loaded again, its owner is already set.
      if (dialog && !selectedText.owner) dialog->Add(&selectedText);
      selectedText.Show(-1.0f);
    }
  }
  return 1;
}
