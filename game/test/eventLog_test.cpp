// The game event log opened from the environment: the engine's error reports and music changes
// reach it through the engine's observer hooks, strings are escaped, and without the variable
// nothing is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "../integration/test/eventLogReader.h"
#include "common/eventLog.h"
#include "qError.h"
#include "qSound.h"

namespace {

TEST(EventLog, OpenedFromTheEnvironmentItRecordsTheEnginesReportsAndMusic) {
  ::setenv("KORV3_EVENT_LOG", "events.log", 1);
  EventLogOpen();
  ::unsetenv("KORV3_EVENT_LOG");
  ASSERT_TRUE(EventLogOn());
  qErrSetEcho(0);
  qErrReport(QERR_FAILURE, "engine/qArchive/qArchive.cpp", 78, "file(%s) \"missing\"", "qbd\\c1\\reader.qbd");
  qSndNoteMusic(2, 6);
  qSndNoteMusic(0, 0);
  EventLogClose();
  qErrSetObserver(nullptr);
  qSndSetObservers(nullptr, nullptr);
  qSndSetStopObserver(nullptr);
  qErrSetEcho(1);

  const auto events = integrationtest::ReadGameEvents("events.log");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].Kind(), "error");
  EXPECT_EQ(events[0]["text"], "file(qbd\\c1\\reader.qbd) \"missing\"");
  EXPECT_EQ(events[0]["file"], "qArchive.cpp");
  EXPECT_EQ(events[0]["line"], "78");
  EXPECT_EQ(events[1].Kind(), "music");
  EXPECT_EQ(events[1]["track"], "2");
  EXPECT_EQ(events[1]["playing"], "true");
  EXPECT_EQ(events[2]["playing"], "false");
  EXPECT_EQ(events[0].Time(), -1) << "outside a mission the time is -1";
}

TEST(EventLog, WithoutTheVariableNothingIsWritten) {
  std::remove("events.log");
  ::unsetenv("KORV3_EVENT_LOG");
  EventLogOpen();
  EXPECT_FALSE(EventLogOn());
  qErrSetEcho(0);
  qErrReport(QERR_WARNING, "x.cpp", 1, "nobody listens");
  qErrSetEcho(1);
  EventLog("fire", {{"shooter", "player"}});
  EXPECT_FALSE(std::ifstream("events.log").good());
}

}  // namespace
