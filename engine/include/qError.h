// qError: the engine's central error reporter.
//
// Every engine module reports a failure with a class bit, its source location and a
// printf-style message, then returns its status code (0 success, 1 failure, 3 wrong node
// class, 5 null pointer). Reports change nothing in the program; they are kept for
// inspection and written to standard error (the .err log) so a modder sees what a damaged
// file did; notices alone (QERR_NOTICE) are no errors and go to standard output (the .out
// log) as notes. A report repeated from the same place is written at most 10 times.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

// Report classes (one bit each).
enum : int {
  QERR_COPY = 0x100,     // copy and conversion problems
  QERR_WARNING = 0x200,  // tolerated problems
  QERR_FAILURE = 0x400,  // failed operations
  QERR_ABORT = 0x800,    // failures that abort a larger task
  QERR_NOTICE = 0x2000,  // data-file version and naming notices
};

// Status codes of the engine's C-style functions.
enum : int { Q_OK = 0, Q_FAIL = 1, Q_BAD_CLASS = 3, Q_NULL = 5 };

// ---- reporting -------------------------------------------------------------------------

// The central reporter: records the report and writes it to standard error.
void qErrReport(int errClass, const char* sourceFile, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void qErrReportV(int errClass, const char* sourceFile, int line, const char* format, va_list args);
// The older style: the caller has formatted "%s: Line %d: " and its message into
// qErrBuffer; the buffer is reported with class = level.
void qErrReportOld(int level);
extern char qErrBuffer[1024];
// Stores the window and value for error reporting (nothing reads them); 0.
int qErrInit(void* window, int value, const char* logName);

// Convenience: report with the caller's file and line.
#define Q_REPORT(cls, ...) qErrReport((cls), __FILE__, __LINE__, __VA_ARGS__)

// ---- inspection (tests and tools) ----------------------------------------------------------

struct qErrRecord {
  int errClass;
  std::string file;
  int line;
  std::string message;
};
// Reports made since the last clear (at most the last 1000).
const std::vector<qErrRecord>& qErrRecords();
void qErrClearRecords();
// Number of reports since the last clear whose message contains the text.
int qErrCount(const char* containing = nullptr);
// 0: reports are not written to standard error (tests that provoke many of them).
void qErrSetEcho(int on);
// Reports made since the start (a clear does not count them back): a mark for the call below.
long qErrReportsMade();
// The message of the first warning or failure reported after the mark (still kept), or empty:
// what a step that failed tells the player first.
std::string qErrFirstFailureSince(long mark);
// Called after each report that is written (the first 10 from one place, echo or not), with
// its class, message, source file name and line; null stops it. One observer at a time.
using qErrObserver = void (*)(int errClass, const char* message, const char* file, int line);
void qErrSetObserver(qErrObserver observer);
