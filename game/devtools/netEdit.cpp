// Edit contexts, their holders and the editor's messages.
#include "devtools/netEdit.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "QAiNetEdit.h"
#include "core/plCore.h"
#include "devtools/devDialog.h"

namespace {

// Shares of each editable net held by contexts: two contexts may show one net (a dialog and
// the editor); the net goes when the last share does.
std::map<const CQAiNetEdit*, int>& shares() {
  static std::map<const CQAiNetEdit*, int> s;
  return s;
}

void retain(CQAiNetEdit* net) {
  if (net) ++shares()[net];
}

void release(CQAiNetEdit* net) {
  if (!net) return;
  auto it = shares().find(net);
  if (it != shares().end() && --it->second > 0) return;
  if (it != shares().end()) shares().erase(it);
  delete net;
}

std::vector<CNetEditHolder*>& holders() {
  static std::vector<CNetEditHolder*> list;
  return list;
}

std::vector<std::string>& shown() {
  static std::vector<std::string> texts;
  return texts;
}

// A message of the editor as a small modal dialog: its text and OK (and Cancel for a
// question).
class CNetEditMessageDialog : public CDevDialog {
 public:
  CNetEditMessageDialog(const char* text, const char* caption, bool question) : CDevDialog(0, caption, 0, 0) {
    Add(0, DevCtlKind::Label, text);
    Add(IDOK, DevCtlKind::Button, "OK");
    if (question) Add(IDCANCEL, DevCtlKind::Button, "Cancel");
  }
};

}  // namespace

// ---- contexts -------------------------------------------------------------------------------

CNetEditContext::CNetEditContext(CQAiNetEdit* net) : net_(net) { retain(net); }

CNetEditContext::~CNetEditContext() { release(net_); }

CQAiNetEdit* CNetEditContext::TakeNet() {
  CQAiNetEdit* net = net_;
  net_ = nullptr;
  // The share goes with the net to the caller's next context.
  if (net) {
    auto it = shares().find(net);
    if (it != shares().end() && --it->second == 0) shares().erase(it);
  }
  return net;
}

int32_t CNetEditContext::Save() { return net_ ? net_->Save() : 0; }

int NetEditShareCount(const CQAiNetEdit* net) {
  auto it = shares().find(net);
  return it == shares().end() ? 0 : it->second;
}

// ---- holders --------------------------------------------------------------------------------

namespace {
bool gMakingMain = false;
}

CNetEditHolder& NetEditMainHolder() {
  // Lives for the whole run, first in the list.
  static CNetEditHolder* main = [] {
    gMakingMain = true;
    auto* h = new CNetEditHolder;
    gMakingMain = false;
    return h;
  }();
  return *main;
}

CNetEditHolder::CNetEditHolder() {
  // The main holder is made first and heads the list.
  if (holders().empty() && !gMakingMain) NetEditMainHolder();
  holders().push_back(this);
}

CNetEditHolder::~CNetEditHolder() {
  Clear();
  std::erase(holders(), this);
}

const std::vector<CNetEditHolder*>& NetEditHolderList() {
  NetEditMainHolder();
  return holders();
}

void CNetEditHolder::Clear() {
  delete context_;
  context_ = nullptr;
}

void CNetEditHolder::SetContext(CNetEditContext* context) {
  if (context_ == context) return;
  delete context_;
  context_ = context;
}

CNetEditHolder* NetEditFindHolder(CAiNet* running) {
  if (!running) return nullptr;
  for (CNetEditHolder* h : NetEditHolderList())
    if (h->Context() && h->Context()->Net() && h->Context()->Net()->BuiltNet() == running) return h;
  return nullptr;
}

void CNetEditHolder::ShowNet(CAiNet* running) {
  if (context_ && context_->Net() && running && context_->Net()->BuiltNet() == running) return;
  Clear();
  if (!running || NetEditFindHolder(running)) return;
  if (CQAiNetEdit* net = AiNetEditCreate(running->GetId(), 0)) context_ = new CNetEditContext(net);
}

void CNetEditHolder::ShowNetByName(const char* name) {
  Clear();
  if (!name) return;
  if (CQAiNetEdit* net = AiNetEditCreateNamed(name, 0)) context_ = new CNetEditContext(net);
}

void CNetEditHolder::Update(float) {
  if (context_ && context_->rebuild) {
    CQAiNetEdit* net = context_->TakeNet();
    Clear();
    context_ = new CNetEditContext(net);
  }
}

// ---- messages -------------------------------------------------------------------------------

int NetEditMessage(unsigned style, const char* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return NetEditMessageBox(text, "Net Edit", style);
}

int NetEditMessageBox(const char* text, const char* caption, unsigned style) {
  shown().emplace_back(text ? text : "");
  const bool question = (style & 0x0F) == 0x01;
  if (!CDevDialog::HasModalAnswer() && plCoreIsHeadless()) return 0;
  CNetEditMessageDialog box(text ? text : "", caption ? caption : "", question);
  return box.DoModal();
}

const std::vector<std::string>& NetEditMessagesShown() { return shown(); }
void NetEditMessagesClear() { shown().clear(); }
