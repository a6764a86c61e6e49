// The credits screen and its state.
#include "shell/credits.h"

#include <string>

#include "common/options.h"
#include "qImage.h"
#include "qReader.h"
#include "qUtil.h"
#include "shell/app.h"

namespace {

// Items count from 1 to qRdrItemCount inclusive, so i must be at least 1. A null or non-list value
// or a place past the end gives null, so lookups can be nested without a check between them.
const qRdrValue* item(const qRdrValue* list, int i) {
  return list && list->type == Q_RDR_LIST && i <= qRdrItemCount(list) ? &list->list[i] : nullptr;
}

// Writes both numbers or neither, so the caller's defaults stand when an item is missing or is not
// an integer.
bool twoInts(const qRdrValue* v, int* a, int* b) {
  const qRdrValue* x = item(v, 1);
  const qRdrValue* y = item(v, 2);
  if (!x || !y || x->type != Q_RDR_INT || y->type != Q_RDR_INT) return false;
  *a = x->i;
  *b = y->i;
  return true;
}

}  // namespace

// ---- the scroller -------------------------------------------------------------------------------------

int CCreditsScroller::LoadButton(const qRdrValue* node, CQTwoDDialog* dialog) {
  // The base class goes first: the corners of RECT are added to the button's own x and y below.
  const int result = CQTwoDButton::LoadButton(node, dialog);
  if (const qRdrValue* rect = qRdrFind(node, "RECT")) {
    int l = 0, t = 0, r = 0, b = 0;
    // Both corners must read well; otherwise the rectangle keeps the values it had.
    if (twoInts(item(rect, 1), &l, &t) && twoInts(item(rect, 2), &r, &b)) {
      // Held to the coordinate range, as the button's own place is: the scroll adds to them.
      left = qTwoDCoord(int64_t{x} + l);
      top = qTwoDCoord(int64_t{y} + t);
      right = qTwoDCoord(int64_t{x} + r);
      bottom = qTwoDCoord(int64_t{y} + b);
    }
  }
  if (const qRdrValue* rate = qRdrFind(node, "SCROLL_RATE")) {
    if (rate->type == Q_RDR_FLOAT) scrollRate = rate->f;
    if (rate->type == Q_RDR_INT) scrollRate = static_cast<float>(rate->i);
  }
  // Start empty, so that loading the button again does not append to the earlier text.
  groups.clear();
  totalHeight = 0;
  const qRdrValue* text = qRdrFind(node, "SCROLLING_TEXT");
  for (int g = 1; text && text->type == Q_RDR_LIST && g <= qRdrItemCount(text); ++g) {
    const qRdrValue* group = &text->list[g];
    // A group that is not a list is left out of groups and so takes no scrolling time; an empty
    // list is kept and does.
    if (group->type != Q_RDR_LIST) continue;
    std::vector<Line> lines;
    int height = 0;
    for (int l = 1; l <= qRdrItemCount(group); ++l) {
      const qRdrValue* line = &group->list[l];
      const qRdrValue* names = item(line, 1);
      if (!names || names->type != Q_RDR_LIST) continue;
      // The localised texts of the names, joined (a line is as long as its texts are).
      std::string joined;
      for (int n = 1; n <= qRdrItemCount(names); ++n)
        if (names->list[n].type == Q_RDR_STRING)
          if (const char* s = qLocString(names->list[n].s)) joined += s;
      Line out;
      out.text = std::make_unique<CQTwoDTextWindow>();
      if (const qRdrValue* font = qRdrFind(line, "font"); font && font->type == Q_RDR_STRING)
        if (WinFont* f = qImgWinFontGet(font->s)) out.text->SetFont(f);
      out.text->SetText(joined.c_str());
      // Without an offset the line stays at 0, 0 of its group.
      twoInts(qRdrFind(line, "offset"), &out.x, &out.y);
      out.x = qTwoDCoord(out.x);
      out.y = qTwoDCoord(out.y);
      height = std::max(height, out.text->GetHeight() + out.y);
      // The group's height is measured before totalHeight is added, so it stays relative to the
      // group. With 40 already used, an offset of 5 and a text 12 high, height is 17, y becomes 45
      // and the next group starts at 57 or lower.
      out.y += totalHeight;
      out.text->Hide();
      lines.push_back(std::move(out));
    }
    totalHeight += height;
    groups.push_back(std::move(lines));
  }
  return result;
}

void CCreditsScroller::SetScroll(float fraction) {
  // At fraction 0 the text starts at the bottom edge, at 1 its end has reached the top edge. With
  // top 100, bottom 400 and totalHeight 600 the origin goes from 400 over -50 at one half to -500.
  const int origin = static_cast<int>((top - totalHeight) * fraction + bottom * (1.0f - fraction));
  for (auto& group : groups) {
    for (Line& line : group) {
      const int ly = origin + line.y;
      line.text->SetPosition(left + line.x, ly);
      // Both comparisons are strict: a line that just touches an edge is hidden too.
      if (ly > top && ly + line.text->GetHeight() < bottom)
        line.text->Show(-1.0f);
      else
        line.text->Hide();
    }
  }
}

// The lines are held by groups and not added to the dialog, so the scroller has to pass the update
// on to them.
void CCreditsScroller::Update(float dt) {
  CQTwoDButton::Update(dt);
  for (auto& group : groups)
    for (Line& line : group) line.text->Update(dt);
}

// ---- dialog ---------------------------------------------------------------------------------------------

CCreditsDialog::CCreditsDialog(CDialogState* state) : CQTwoDCommandDialog(state), state_(state) {
  const bool fast = OptionsGetFastMenu() != 0;
  loaded = LoadFile("dlgCredits.qrd", "CREDITSDIALOG", fast ? 0 : 1);
  if (loaded) {
    BindPrimitive(&lines, "CREDIT_LINES");
    BindPrimitive(&text, "CREDIT_TEXT");
    BindButton(&cancel, "CANCEL");
    BindButton(&scroller, "CREDITS_SCREEN");
  }
  SetActive(1);
}

// The members die before the base class does, so they leave the dialog's list here while they
// still exist.
CCreditsDialog::~CCreditsDialog() {
  Remove(&lines);
  Remove(&text);
  Remove(&cancel);
  Remove(&scroller);
}

void CCreditsDialog::OnCommand(int id, int, intptr_t) {
  // -1 is the id that cancel is built with, so the button and Esc leave by the same path.
  if (id == -1 && state_) state_->OnEscape();
}

void CCreditsDialog::Update(float dt) {
  elapsed += dt;
  // Seconds for one whole pass: a rate of 4 with 5 groups takes 20, so 5 seconds in, the fraction
  // is 0.25.
  const float pass = scroller.scrollRate * static_cast<float>(scroller.Groups());
  // Without a rate above 0 or without groups the text stays still.
  float fraction = pass > 0.0f ? elapsed / pass : 0.0f;
  if (!(pass > 0.0f)) elapsed = 0.0f;
  if (fraction > 1.0f) {
    elapsed = 0.0f;
    fraction = 0.0f;
  }
  // The lines are placed before the base update, so that it already works with this frame's
  // positions.
  scroller.SetScroll(fraction);
  CQTwoDCommandDialog::Update(dt);
}

// ---- state ------------------------------------------------------------------------------------------------

int CCreditsState::Enter() {
  // A dialog left from an earlier entry goes first, since the next line overwrites the pointer.
  DropDialog();
  dialog_ = new CCreditsDialog(this);
  Screen()->elapsed = 0.0f;
  return CDialogState::Enter();
}

void CCreditsState::Exit() {
  // The base class leaves while the dialog still exists; only then is it dropped.
  CDialogState::Exit();
  DropDialog();
}

void CCreditsState::OnEscape() {
  if (CQMechApp* app = qMechApp()) app->PopState(1);
}
