/*
 * Keeps one flag, off at start, and logs an event only when a call really changes it.
 */
#include "world/aiSwitch.h"

#include "common/eventLog.h"

namespace {
bool gAiOn = false;
}  // namespace

void AiEnable() {
  if (!gAiOn) EventLog("ai", {{"pilot", "*"}, {"change", "on"}});
  gAiOn = true;
}
void AiDisable() {
  if (gAiOn) EventLog("ai", {{"pilot", "*"}, {"change", "off"}});
  gAiOn = false;
}
bool AiEnabled() { return gAiOn; }
