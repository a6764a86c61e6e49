// Input scripts: a text file of timed input events that the headless input backend plays, one
// main-loop pass ("frame") at a time, while the clock stands still between passes and moves
// on by exactly 1/30 s per pass. A run driven by a script repeats exactly.
//
// KORV3_INPUT_SCRIPT names the file (docs/input-scripts.md gives the format). Each line is
//   <frame> <kind> <arguments...>
// with '#' starting a comment. The kinds are kept in a table (plInScriptAddLineKind adds
// more): key, mouse, joy and focus are built in. A malformed line is reported with its file
// and line and skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What an event does when its frame comes. True: done. False: the script holds here and asks
// again next pass, every later event moving one frame later (a kind that waits for
// something).
using plInScriptAction = std::function<bool()>;

struct plInScriptEvent {
  uint64_t frame = 0;
  int line = 0;  // the line of the file it came from
  plInScriptAction play;
};

struct plInScript {
  std::string file;
  std::vector<plInScriptEvent> events;  // in frame order (a stable sort keeps the file's order)
  std::vector<std::string> problems;    // "<file>:<line>: <what>", one per skipped line
};

// A line kind: the words after the kind's word; fills *action, or says what is wrong in *error
// and returns false.
using plInScriptLineParser = bool (*)(const std::vector<std::string>& args, plInScriptAction* action,
                                      std::string* error);
// Adds (or replaces) a kind of line. The word is matched without regard to letter case.
void plInScriptAddLineKind(const char* word, plInScriptLineParser parser);

// Parses a script's text; problems are collected in out->problems (and not printed).
void plInScriptParse(std::string_view text, const char* fileName, plInScript* out);
// Reads and parses a file; false (with *error saying why) when it cannot be read.
bool plInScriptLoad(const char* path, plInScript* out, std::string* error);

// Plays the script from the next pass on: the clock becomes manual and moves 1/30 s per pass.
// The frame numbers count the passes from the one after the start (frame 0 and frame 1 both
// play on that first pass).
void plInScriptStart(plInScript script);
// Stops playing; the clock stays manual.
void plInScriptStop();
bool plInScriptPlaying();
// Starts the clock's 30-pass pattern again from the next pass, as the end of a wait does: a
// mission's first frame calls it, so that how many passes the load took does not move its
// frames by a microsecond.
void plInScriptRestartClock();
// The frame the script has reached (passes since the start less the passes held).
uint64_t plInScriptFrame();
// The script's file and the line of the event whose action runs now (0 outside an action): a
// kind that fails names the line it stands on.
const std::string& plInScriptFile();
int plInScriptPlayingLine();

// With KORV3_INPUT_SCRIPT set: loads it, prints its problems to stderr and starts it. A script
// that cannot be read ends the program with a message and status 2. Called by plInInit on the
// headless backend; true when a script plays.
bool plInScriptStartFromEnvironment();

// Number words of scripts: decimal, or hexadecimal after "0x"; false for anything else.
bool plInScriptNumber(const std::string& word, long long* out);
