// The central error reporter.
#include "qError.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

char qErrBuffer[1024];

namespace {

struct ErrState {
  std::mutex lock;
  std::vector<qErrRecord> records;
  std::map<std::pair<std::string, int>, int> repeats;
  std::map<std::pair<std::string, int>, int> observed;  // reports handed to the observer
  bool echo = true;
  void* window = nullptr;
  int value = 0;
  int third = 0;
  qErrObserver observer = nullptr;
  long made = 0;       // reports made since the start
  long firstKept = 0;  // the number of the first kept record among them
};

// Never destroyed: static objects of other files report from their destructors at exit, after
// a static of this file would be gone, whatever the order the objects were made in.
ErrState& st() {
  static ErrState* s = new ErrState;
  return *s;
}

}  // namespace

void qErrReportV(int errClass, const char* sourceFile, int line, const char* format, va_list args) {
  char msg[2048];
  if (format)
    std::vsnprintf(msg, sizeof msg, format, args);
  else
    msg[0] = 0;
  size_t len = std::strlen(msg);
  while (len && (msg[len - 1] == '\n' || msg[len - 1] == '\r')) msg[--len] = 0;
  ErrState& s = st();
  const char* file = sourceFile ? sourceFile : "?";
  if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
  qErrObserver observer = nullptr;
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (s.records.size() >= 1000) {
      s.records.erase(s.records.begin(), s.records.begin() + 500);
      s.firstKept += 500;
    }
    s.records.push_back({errClass, file, line, msg});
    ++s.made;
    if (s.observer && ++s.observed[{file, line}] <= 10) observer = s.observer;
    int& n = s.repeats[{file, line}];
    if (s.echo && ++n <= 10) {
      // Notices (a definition without an optional element, a data file's version) are no
      // errors: they go to the output log as notes, so that the error log holds only what went
      // wrong.
      FILE* out = (errClass & ~QERR_NOTICE) == 0 ? stdout : stderr;
      std::fprintf(out, "%s[%04x] %s:%d: %s\n", out == stdout ? "note: " : "", errClass, file, line, msg);
      if (n == 10)
        std::fprintf(out, "[%04x] %s:%d: (further reports from here are not written)\n", errClass, file, line);
    }
  }
  // Outside the lock: the observer may itself report.
  if (observer) observer(errClass, msg, file, line);
}

void qErrSetObserver(qErrObserver observer) {
  std::lock_guard<std::mutex> g(st().lock);
  st().observer = observer;
}

void qErrReport(int errClass, const char* sourceFile, int line, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  qErrReportV(errClass, sourceFile, line, format, ap);
  va_end(ap);
}

void qErrReportOld(int level) {
  char copy[sizeof qErrBuffer];
  std::memcpy(copy, qErrBuffer, sizeof copy);
  copy[sizeof copy - 1] = 0;
  qErrReport(level, nullptr, 0, "%s", copy);
}

int qErrInit(void* window, int value, const char* logName) {
  ErrState& s = st();
  s.window = window;
  s.value = value;
  s.third = 0;
  return 0;
}

const std::vector<qErrRecord>& qErrRecords() { return st().records; }

void qErrClearRecords() {
  std::lock_guard<std::mutex> g(st().lock);
  st().records.clear();
  st().firstKept = st().made;
  st().repeats.clear();
  st().observed.clear();
}

int qErrCount(const char* containing) {
  std::lock_guard<std::mutex> g(st().lock);
  int n = 0;
  for (auto& r : st().records)
    if (!containing || r.message.find(containing) != std::string::npos) ++n;
  return n;
}

void qErrSetEcho(int on) { st().echo = on != 0; }

long qErrReportsMade() {
  std::lock_guard<std::mutex> g(st().lock);
  return st().made;
}

std::string qErrFirstFailureSince(long mark) {
  std::lock_guard<std::mutex> g(st().lock);
  const ErrState& s = st();
  for (long i = mark > s.firstKept ? mark - s.firstKept : 0; i < static_cast<long>(s.records.size()); ++i)
    if (s.records[static_cast<size_t>(i)].errClass & (QERR_WARNING | QERR_FAILURE | QERR_ABORT))
      return s.records[static_cast<size_t>(i)].message;
  return {};
}
