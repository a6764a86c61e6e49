// Movie scripts until the movie player exists: a script reads its section's size but has no
// steps to play, so it never starts and the states that use it move on at once.
#include <cstdio>
#include <string>
#include <vector>

#include "qError.h"
#include "qFMV.h"
#include "qGame.h"
#include "qReader.h"

namespace {
std::vector<std::string>& requests() {
  static std::vector<std::string> r;
  return r;
}
}  // namespace

CQFmvScript::CQFmvScript(const char* file, const char* section, plWindow window)
    : window_(window ? window : qUtlMainWnd) {
  if (file && section) Load(file, section);
}

CQFmvScript::~CQFmvScript() = default;

int CQFmvScript::Load(const char* file, const char* section) {
  requests().push_back(section ? section : "");
  qRdrValue* tree = qRdrOpen(file, nullptr, 0);
  if (!tree) {
    Q_REPORT(QERR_FAILURE, "Failed to find FMV definitions (fmv.qrd)");
    return -1;
  }
  const qRdrValue* s = section ? qRdrFind(tree, section) : nullptr;
  const int n = s ? qRdrItemCount(s) : 0;
  qRdrFree(tree);
  return n;
}

bool CQFmvScript::Start() {
  running_ = steps_ > 0;
  return running_;
}

bool CQFmvScript::Update() { return running_; }

void CQFmvScript::Stop(int deleteSteps) {
  running_ = false;
  if (deleteSteps) steps_ = 0;
}

void CQFmvStep::Run() {
  const double t0 = static_cast<double>(plTimeMicros()) * 1.0e-6;
  Begin(0.0);
  while (Update(static_cast<double>(plTimeMicros()) * 1.0e-6 - t0)) {
  }
  End();
}

const char* qFmvRequestedSection(int index) {
  return index >= 0 && index < qFmvRequestedCount() ? requests()[index].c_str() : nullptr;
}
int qFmvRequestedCount() { return static_cast<int>(requests().size()); }
void qFmvClearRequests() { requests().clear(); }
