/*
 * Routes text through one global sink pointer; formatted lines are built in a 256-byte stack
 * buffer first, so a sink must copy text it keeps.
 */
#include "common/hudLine.h"

#include "qUtil.h"

namespace {
HudLineSink gSink = nullptr;
}

void HudLineSetSink(HudLineSink sink) { gSink = sink; }

void HudLine(float seconds, const char* text) {
  if (gSink && text) gSink(seconds, text);
}

void HudLineFmt(float seconds, int messageId, const char* insert1, const char* insert2) {
  char buffer[256];
  const char* a = insert1 ? insert1 : "";
  const char* b = insert2 ? insert2 : "";
  if (qLocFormat(buffer, sizeof buffer, messageId, a, b) > 0) HudLine(seconds, buffer);
}
