// Movie scripts until the script work lands: a section's PLAYAVI and PLAYMCI steps are read
// and run in order, skipped with Space, Esc, Enter or keypad Enter; the other steps (pictures,
// waits, fades, blurs, sounds) are not built yet and add nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qError.h"
#include "qFMV.h"
#include "qGame.h"
#include "qInput.h"
#include "qReader.h"
#include "qSound.h"

namespace {
// Holds the section name from each Load call, including calls that then fail; the static is built
// on first use.
std::vector<std::string>& requests() {
  static std::vector<std::string> r;
  return r;
}

double nowSeconds() { return static_cast<double>(plTimeMicros()) * 1.0e-6; }

// Items count from 1 to qRdrItemCount inclusive. The returned text belongs to the reader's tree,
// so it must not be used after qRdrFree.
const char* stringItem(const qRdrValue* list, int i) {
  if (i > qRdrItemCount(list)) return nullptr;
  const qRdrValue& v = list->list[i];
  return v.type == Q_RDR_STRING ? v.s : nullptr;
}

}  // namespace

CQFmvScript::CQFmvScript(const char* file, const char* section, plWindow window)
    : window_(window ? window : qUtlMainWnd) {
  if (file && section) Load(file, section);
}

CQFmvScript::~CQFmvScript() {
  Stop(1);
  std::free(moviePath_);
}

// Returns -1 when the file does not open, 0 for an absent section or a malformed item, otherwise
// the number of items, not of steps built: a PLAYMCI, a SHOWIMAGE and a PLAYAVI give 3 but add two
// steps.
int CQFmvScript::Load(const char* file, const char* section) {
  requests().push_back(section ? section : "");
  qRdrValue* tree = qRdrOpen(file, nullptr, 0);
  if (!tree) {
    qErrReport(QERR_WARNING, "qFMV\\fmv_script", __LINE__, "Failed to find FMV definitions (fmv.qrd)");
    return -1;
  }
  if (const char* p = qRdrGetString(tree, "FMV_PATH")) {
    std::free(moviePath_);
    // Copied because the tree that owns p is freed before Load returns.
    moviePath_ = strdup(p);
  }
  const qRdrValue* s = section ? qRdrFind(tree, section) : nullptr;
  const int n = s ? qRdrItemCount(s) : 0;
  for (int i = 1; i <= n; ++i) {
    const qRdrValue* item = &s->list[i];
    // Steps added before the malformed item stay in the script.
    if (item->type != Q_RDR_LIST) {
      qErrReport(QERR_WARNING, "qFMV\\fmv_script", __LINE__, "Error in parsing fmv actions:  file=%s, tag=%s", file,
                 section);
      qRdrFree(tree);
      return 0;
    }
    const char* keyword = stringItem(item, 1);
    const char* name = stringItem(item, 2);
    if (!keyword || !name) continue;
    if (std::strcmp(keyword, "PLAYAVI") == 0) {
      int stream = 1;
      if (qRdrItemCount(item) >= 3 && item->list[3].type == Q_RDR_INT) stream = item->list[3].i;
      AddStep(new CQFmvAviStep(moviePath_, name, stream));
    } else if (std::strcmp(keyword, "PLAYMCI") == 0) {
      AddStep(new CQFmvMciStep(window_, moviePath_, name));
    }
  }
  qRdrFree(tree);
  return n;
}

// The script takes ownership: Stop with a nonzero argument deletes the step.
bool CQFmvScript::AddStep(CQFmvStep* step) {
  if (!step) return false;
  if (last_)
    last_->next = step;
  else
    first_ = step;
  last_ = step;
  if (!current_) current_ = step;
  return true;
}

bool CQFmvScript::Start() {
  const double now = nowSeconds();
  if (!current_) return false;
  qInKbdFlush();
  // Taken before Begin, so time spent inside a blocking Begin counts as script time.
  start_ = now;
  current_->Begin(0.0);
  return true;
}

bool CQFmvScript::Update() {
  const double now = nowSeconds();
  if (!current_) return false;
  // A skip key ends the whole script, not just the current step; Stop(0) must rewind it before
  // Start works again.
  for (int key : {57, 1, 28, 156}) {
    if (qInKeyState(key)) {
      current_->End();
      qList* playing = qSndListPlaying();
      qSndStopList(playing);
      qSndFreeList(playing);
      current_ = nullptr;
      return false;
    }
  }
  // At most one step ends per call. The call that ends the last step still returns true; the next
  // returns false.
  if (!current_->Update(now - start_)) {
    current_->End();
    current_ = current_->next;
    if (current_) current_->Begin(now - start_);
  }
  return true;
}

// With 0 the steps are kept and the script only rewinds; Start must follow to begin the first
// step.
void CQFmvScript::Stop(int deleteSteps) {
  if (!deleteSteps) {
    current_ = first_;
    return;
  }
  while (first_) {
    CQFmvStep* next = first_->next;
    delete first_;
    first_ = next;
  }
  last_ = current_ = nullptr;
}

// Runs one step outside a script, blocking until its Update returns false, with time counted from
// its own start.
void CQFmvStep::Run() {
  const double t0 = nowSeconds();
  Begin(0.0);
  while (Update(nowSeconds() - t0)) {
  }
  End();
}

// The pointer holds only until the next Load or qFmvClearRequests, which may move or destroy the
// strings.
const char* qFmvRequestedSection(int index) {
  return index >= 0 && index < qFmvRequestedCount() ? requests()[index].c_str() : nullptr;
}
int qFmvRequestedCount() { return static_cast<int>(requests().size()); }
void qFmvClearRequests() { requests().clear(); }
