// The error reporter: where reports are written, and reports made at exit by static objects
// of other files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "qError.h"

namespace {

// Made before main, before the reporter's own state: destroyed after it at exit, when it
// reports as the game's static states do when they give back what they hold.
struct ReportsAtExit {
  ~ReportsAtExit() { Q_REPORT(QERR_WARNING, "reported by a static destructor at exit"); }
} gReportsAtExit;

TEST(ErrorReports, NoticesAreNotesOnTheOutputAndOtherReportsGoToTheErrorOutput) {
  qErrClearRecords();
  const struct {
    int errClass;
    bool note;
  } cases[] = {{QERR_NOTICE, true}, {QERR_WARNING, false}, {QERR_FAILURE, false},
               {QERR_ABORT, false}, {QERR_COPY, false},    {QERR_NOTICE | QERR_FAILURE, false}};
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Q_REPORT(c.errClass, "case %04x", c.errClass);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string& written = c.note ? out : err;
    const std::string& silent = c.note ? err : out;
    EXPECT_NE(written.find("case"), std::string::npos) << std::hex << c.errClass;
    EXPECT_EQ(written.rfind("note: ", 0) == 0, c.note) << written;
    EXPECT_EQ(silent, "") << std::hex << c.errClass;
  }
  EXPECT_EQ(qErrCount("case "), 6) << "every report is kept";
}

// What a failed step tells the player first: the first warning or failure after its mark
// (notes and other classes pass by), also across a clear and past the records dropped when
// more than a thousand were kept.
TEST(ErrorReports, TheFirstFailureSinceAMark) {
  qErrSetEcho(0);
  qErrClearRecords();
  Q_REPORT(QERR_FAILURE, "before the mark");
  const long mark = qErrReportsMade();
  EXPECT_EQ(qErrFirstFailureSince(mark), "");
  Q_REPORT(QERR_NOTICE, "a note");
  Q_REPORT(1, "an old-style report");
  Q_REPORT(QERR_WARNING, "the first");
  Q_REPORT(QERR_FAILURE, "the second");
  EXPECT_EQ(qErrFirstFailureSince(mark), "the first");
  const long later = qErrReportsMade();
  qErrClearRecords();
  for (int i = 0; i < 1200; ++i) Q_REPORT(1, "filler %d", i);
  Q_REPORT(QERR_ABORT, "after the filler");
  EXPECT_EQ(qErrFirstFailureSince(later), "after the filler");
  EXPECT_EQ(qErrFirstFailureSince(qErrReportsMade()), "");
  qErrSetEcho(1);
}

// A program that reported before and reports again from a static destructor at exit ends
// cleanly (under the sanitizers a report into a reporter already destroyed fails it).
TEST(ErrorReports, AReportFromAStaticDestructorAtExitEndsTheProgramCleanly) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Q_REPORT(QERR_FAILURE, "a report while running");
    std::exit(0);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
