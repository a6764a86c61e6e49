// Input scripts: any text parses without a fault; every event it keeps is in frame order and
// names a line of the text, and every line is either an event, a problem or empty; playing
// the events feeds the devices without a fault.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzzInput.h"
#include "input/plInputDriver.h"
#include "input/plInputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
  static const bool ready = [] {
    setenv("KORV3_BACKEND", "headless", 1);
    unsetenv("KORV3_INPUT_SCRIPT");
    plCoreInit();
    plInInit();
    plInKbdCreate(64);
    plInKbdAcquire();
    plInMouseCreate(PL_IN_NONEXCLUSIVE | PL_IN_BACKGROUND);
    plInMouseAcquire();
    return true;
  }();
  (void)ready;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  plInScript s;
  plInScriptParse(text, "fuzz.keys", &s);
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  if (s.events.size() + s.problems.size() > lines) std::abort();
  for (size_t i = 0; i < s.events.size(); ++i) {
    const plInScriptEvent& e = s.events[i];
    if (e.line < 1 || size_t(e.line) > lines || !e.play) std::abort();
    if (i > 0 && s.events[i - 1].frame > e.frame) std::abort();
  }
  for (const std::string& p : s.problems)
    if (p.rfind("fuzz.keys:", 0) != 0) std::abort();
  // The events play (in order) without a fault; the devices are emptied again.
  for (plInScriptEvent& e : s.events) e.play();
  plKeyEvent ev[64];
  for (int count = 64; count == 64;) plInKbdGetData(ev, &count);
  plMouseData m;
  plInMouseGetState(&m);
  plInScriptJoyDetach();
  plInScriptFocus(true);
  return 0;
}
