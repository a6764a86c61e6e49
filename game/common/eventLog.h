// The game event log: an observer's record of what happened, for scripted runs to check.
// With KORV3_EVENT_LOG=<file> in the environment the game appends one JSON object per line,
// {"t": <mission time in s, or -1 outside a mission>, "frame": N, "ev": "<kind>", ...}, and
// flushes the file once per frame. Nothing in the game reads it back; a listener (the input
// script's waits) hears each event as it is logged, file or none. Without either nothing is
// written and every call returns at once.
//
// Kinds: state, screen, fire, hit, damage, death, destroyed, move, ai, valve, sound, music,
// remote, message, error, picture, camera (docs/testing.md lists their fields).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// One field of an event: a key and a string, number or truth value.
struct EventField {
  enum Kind { String, Integer, Real, Truth };
  EventField(std::string_view k, const char* s) : key(k), kind(String), text(s ? s : "") {}
  EventField(std::string_view k, std::string_view s) : key(k), kind(String), text(s) {}
  EventField(std::string_view k, const std::string& s) : key(k), kind(String), text(s) {}
  EventField(std::string_view k, int n) : key(k), kind(Integer), integer(n) {}
  EventField(std::string_view k, long n) : key(k), kind(Integer), integer(n) {}
  EventField(std::string_view k, long long n) : key(k), kind(Integer), integer(n) {}
  EventField(std::string_view k, unsigned n) : key(k), kind(Integer), integer(n) {}
  EventField(std::string_view k, float x) : key(k), kind(Real), real(x) {}
  EventField(std::string_view k, double x) : key(k), kind(Real), real(x) {}
  EventField(std::string_view k, bool b) : key(k), kind(Truth), truth(b) {}

  std::string_view key;
  Kind kind;
  std::string_view text;
  long long integer = 0;
  double real = 0;
  bool truth = false;
};

// ---- the log ---------------------------------------------------------------------------------
// Opens the file KORV3_EVENT_LOG names (appending); no-op when the variable is not set or the
// file cannot be opened (then one note on the error output). Called once at start-up.
void EventLogOpen();
// Opens the log on the given file (tests); an empty path closes it.
void EventLogOpenFile(const std::string& path);
// Flushes and closes the log.
void EventLogClose();
// True while a log is open or a listener hears it: callers that must build names first may skip
// the work.
bool EventLogOn();

// ---- the listener ----------------------------------------------------------------------------
// Hears every event as it is logged, on the thread that logs it (the loading and sound threads
// log too), one at a time; the fields live only for the call.
using EventLogListener = void (*)(std::string_view kind, std::initializer_list<EventField> fields, void* context);
// Sets the one listener (null removes it); the log counts as on while it is set.
void EventLogSetListener(EventLogListener listener, void* context);

// ---- the frame -------------------------------------------------------------------------------
// Events carry the main loop's pass count as their frame; the log is line-buffered.
// The mission time later events carry (seconds; -1 outside a mission).
void EventLogMissionTime(double seconds);

// ---- events ----------------------------------------------------------------------------------
// Appends one event of the kind with its fields, in order.
void EventLog(std::string_view kind, std::initializer_list<EventField> fields = {});
// The second of the sound output that sound and music events carry as "audio" (where in a
// capture of the output the event falls; 0 without one).
double EventLogAudioSeconds();
