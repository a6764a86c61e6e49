// The input script player: parses the timed events of a script through a table of line kinds
// and feeds them to the devices from the main loop's pass hook, moving the manual clock on.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "input/plInputDriver.h"
#include "input/plInputScript.h"

namespace {

// ---- words ---------------------------------------------------------------------------------

std::string lower(std::string s) {
  // std::tolower is undefined for negative values, hence the unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reads word i as a number within lo..hi, both ends included. A value out of range has already
// been written to *out when this returns false, so callers must drop the line on failure.
bool number(const std::vector<std::string>& args, size_t i, long long lo, long long hi, long long* out,
            const char* what, std::string* error) {
  if (i >= args.size()) {
    *error = std::string("missing ") + what;
    return false;
  }
  if (!plInScriptNumber(args[i], out) || *out < lo || *out > hi) {
    *error =
        std::string("bad ") + what + " \"" + args[i] + "\" (" + std::to_string(lo) + ".." + std::to_string(hi) + ")";
    return false;
  }
  return true;
}

// "down" or "up".
bool upDown(const std::vector<std::string>& args, size_t i, bool* down, std::string* error) {
  // A missing word becomes an empty string, which matches neither choice and falls through to the
  // error.
  const std::string w = i < args.size() ? lower(args[i]) : "";
  if (w == "down" || w == "up") {
    *down = w == "down";
    return true;
  }
  *error = i < args.size() ? "expected down or up, not \"" + args[i] + "\"" : "missing down or up";
  return false;
}

bool noMore(const std::vector<std::string>& args, size_t n, std::string* error) {
  // n is how many words the event may have; the message names the first one beyond that.
  if (args.size() <= n) return true;
  *error = "unexpected \"" + args[n] + "\"";
  return false;
}

// ---- the built-in kinds --------------------------------------------------------------------

// key <scan> down|up [<character>]
bool parseKey(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  long long scan = 0;
  bool down = false;
  // The checks short-circuit, so the error describes the leftmost wrong word and is not
  // overwritten by a later check.
  if (!number(args, 0, 1, 0xFF, &scan, "scan code", error) || !upDown(args, 1, &down, error)) return false;
  char text = 0;
  if (args.size() > 2) {
    // The size counts bytes, so a character that takes two bytes in UTF-8 is refused. A release
    // cannot carry a character at all.
    if (!down || args[2].size() != 1) {
      *error = "a key's character is one character, on a press";
      return false;
    }
    text = args[2][0];
  }
  if (!noMore(args, 3, error)) return false;
  *action = [scan, down, text] {
    plInScriptKey(static_cast<int>(scan), down, text);
    return true;
  };
  return true;
}

// mouse move <dx> <dy> | mouse button <0-3> down|up | mouse wheel <notches>
bool parseMouse(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  const std::string what = args.empty() ? "" : lower(args[0]);
  // The limit also keeps both distances well inside int for the casts in the action.
  constexpr long long kMove = 100000;
  if (what == "move") {
    long long dx = 0, dy = 0;
    if (!number(args, 1, -kMove, kMove, &dx, "dx", error) || !number(args, 2, -kMove, kMove, &dy, "dy", error) ||
        !noMore(args, 3, error))
      return false;
    *action = [dx, dy] {
      plInScriptMouseMove(static_cast<int>(dx), static_cast<int>(dy));
      return true;
    };
    return true;
  }
  if (what == "button") {
    long long b = 0;
    bool down = false;
    if (!number(args, 1, 0, 3, &b, "button", error) || !upDown(args, 2, &down, error) || !noMore(args, 3, error))
      return false;
    *action = [b, down] {
      plInScriptMouseButton(static_cast<int>(b), down);
      return true;
    };
    return true;
  }
  if (what == "wheel") {
    long long n = 0;
    if (!number(args, 1, -1000, 1000, &n, "notches", error) || !noMore(args, 2, error)) return false;
    *action = [n] {
      plInScriptMouseWheel(static_cast<int>(n));
      return true;
    };
    return true;
  }
  *error = "mouse takes move, button or wheel";
  return false;
}

// joy attach [<axes> [<hats> [<buttons>]]] | joy detach | joy axis <0-7> <raw> |
// joy hat <0-3> <hundredths of degrees>|centre | joy button <0-127> down|up
bool parseJoy(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  const std::string what = args.empty() ? "" : lower(args[0]);
  if (what == "attach") {
    // Each count given replaces one default, from the left: "joy attach 4" makes 4 axes, 1 hat and
    // 12 buttons.
    plJoyScriptDevice d;
    d.axes = 8;
    d.hats = 1;
    d.buttons = 12;
    long long v = 0;
    if (args.size() > 1) {
      if (!number(args, 1, 0, 8, &v, "axis count", error)) return false;
      d.axes = static_cast<int>(v);
    }
    if (args.size() > 2) {
      if (!number(args, 2, 0, 4, &v, "hat count", error)) return false;
      d.hats = static_cast<int>(v);
    }
    if (args.size() > 3) {
      if (!number(args, 3, 0, 128, &v, "button count", error)) return false;
      d.buttons = static_cast<int>(v);
    }
    if (!noMore(args, 4, error)) return false;
    *action = [d] {
      plInScriptJoyAttach(d);
      return true;
    };
    return true;
  }
  if (what == "detach") {
    if (!noMore(args, 1, error)) return false;
    *action = [] {
      plInScriptJoyDetach();
      return true;
    };
    return true;
  }
  if (what == "axis") {
    long long a = 0, raw = 0;
    if (!number(args, 1, 0, 7, &a, "axis", error) || !number(args, 2, -32768, 32767, &raw, "axis value", error) ||
        !noMore(args, 3, error))
      return false;
    *action = [a, raw] {
      plInScriptJoyAxis(static_cast<int>(a), static_cast<int>(raw));
      return true;
    };
    return true;
  }
  if (what == "hat") {
    // The value starts out centred, and number() runs only when the word is not "centre", so that
    // word leaves 0xFFFF in place. "joy hat 0 9000" stores 9000, which is right. With no direction
    // given, number() reports it missing.
    long long h = 0, value = 0xFFFF;
    if (!number(args, 1, 0, 3, &h, "hat", error)) return false;
    const std::string w = args.size() > 2 ? lower(args[2]) : "";
    if (w != "centre" && w != "center" && !number(args, 2, 0, 35999, &value, "hat direction", error)) return false;
    if (!noMore(args, 3, error)) return false;
    *action = [h, value] {
      plInScriptJoyHat(static_cast<int>(h), static_cast<uint32_t>(value));
      return true;
    };
    return true;
  }
  if (what == "button") {
    long long b = 0;
    bool down = false;
    if (!number(args, 1, 0, 127, &b, "button", error) || !upDown(args, 2, &down, error) || !noMore(args, 3, error))
      return false;
    *action = [b, down] {
      plInScriptJoyButton(static_cast<int>(b), down);
      return true;
    };
    return true;
  }
  *error = "joy takes attach, detach, axis, hat or button";
  return false;
}

// focus on|off
bool parseFocus(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  const std::string w = args.empty() ? "" : lower(args[0]);
  if ((w != "on" && w != "off") || !noMore(args, 1, error)) {
    // A wrong word leaves the error empty and gets this message; for a surplus word the text from
    // noMore is kept. This relies on the caller passing in an empty error.
    if (error->empty()) *error = "focus takes on or off";
    return false;
  }
  const bool on = w == "on";
  *action = [on] {
    plInScriptFocus(on);
    return true;
  };
  return true;
}

// The word is kept in lower case, because the parser lowers a script's word before comparing. The
// line parser gets only the words after it.
struct LineKind {
  std::string word;
  plInScriptLineParser parser;
};

// Built on first use, so a kind can be added even during another file's static initialisation.
std::vector<LineKind>& kinds() {
  static std::vector<LineKind> table = {
      {"key", parseKey},
      {"mouse", parseMouse},
      {"joy", parseJoy},
      {"focus", parseFocus},
  };
  return table;
}

// ---- playing -------------------------------------------------------------------------------

constexpr uint64_t kFrameMicros = 1000000;  // per 30 passes
constexpr uint64_t kFramesPerSecond = 30;

// State of one playback. A default-constructed Player means stopped, which is how plInScriptStop
// resets it.
struct Player {
  bool playing = false;
  plInScript script;
  // Index of the first event not yet done; the ones before it have been played.
  size_t next = 0;
  uint64_t passes = 0;  // passes played, 1 on the first (the core's count restarts with it)
  uint64_t held = 0;    // passes spent waiting
  uint64_t frame = 0;
  bool holding = false;     // the last pass ended waiting for an event
  uint64_t clockStart = 0;  // the clock's 30-pass pattern counts from the pass after this one
  int playingLine = 0;      // the line of the event whose action runs
};

Player& player() {
  static Player p;
  return p;
}

// Runs once per main loop pass: counts the pass, plays the events that are due, then moves the
// clock. An action that returns false is tried again on the next pass and holds back the events
// behind it. Held passes are subtracted, so the frame stands still meanwhile: an event at frame 10
// that fails on passes 10, 11 and 12 succeeds on pass 13, still at frame 10, and pass 14 is frame
// 11.
void onPass(uint64_t, void*) {
  Player& p = player();
  if (!p.playing) return;
  // Counted here rather than taken from the core's pass count, which a second start of the
  // platform in the same process (a benchmark's configurations) sets back to 0.
  const uint64_t passes = ++p.passes;
  p.frame = passes - p.held;
  // Events sharing a frame are played in the same pass. Running out of events does not end
  // playback: the clock below keeps advancing until plInScriptStop.
  while (p.next < p.script.events.size() && p.script.events[p.next].frame <= p.frame) {
    plInScriptEvent& e = p.script.events[p.next];
    p.playingLine = e.line;
    // An event without an action counts as done.
    const bool done = !e.play || e.play();
    p.playingLine = 0;
    if (!done) {
      ++p.held;
      p.holding = true;
      break;
    }
    if (p.holding) {
      // A wait ends: it lasted as long as the game took (a mission loads in real time), so
      // the clock's pattern starts again here and the frames after it repeat exactly.
      p.holding = false;
      // Makes this pass the first of a new pattern, n = 1 below.
      p.clockStart = passes - 1;
    }
    ++p.next;
  }
  // The next pass comes 1/30 s later, to the microsecond over every 30 passes (33333 or
  // 33334 microseconds, in a pattern counted from the start or the last wait's end).
  const uint64_t n = passes - p.clockStart;
  // Subtracting two rounded-down totals keeps the lost fractions from adding up. For n = 1, 2 and
  // 3 the totals are 33333, 66666 and 100000, so the steps are 33333, 33333 and 33334, and 30
  // steps make exactly 1000000.
  plTimeAdvanceMicros(n * kFrameMicros / kFramesPerSecond - (n - 1) * kFrameMicros / kFramesPerSecond);
}

}  // namespace

// Accepts decimal with an optional minus, or unsigned hexadecimal after 0x; a leading zero does
// not mean octal, so "010" is 10. On failure *out is not written.
bool plInScriptNumber(const std::string& word, long long* out) {
  if (word.empty()) return false;
  const char* s = word.c_str();
  int base = 10;
  if (word.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) base = 16;
  // strtoll would skip leading spaces and accept a plus sign, so the first character is checked
  // beforehand.
  if (base == 10 && !(std::isdigit(static_cast<unsigned char>(s[0])) || (s[0] == '-' && word.size() > 1))) return false;
  // Without this check "0x-5" would pass, since strtoll takes a sign after the skipped prefix.
  if (base == 16 && !std::isxdigit(static_cast<unsigned char>(s[2]))) return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(base == 16 ? s + 2 : s, &end, base);
  if (errno == ERANGE || !end || *end != '\0') return false;
  *out = v;
  return true;
}

// Adding a word that exists replaces its parser, built-in kinds included. Parsing looks the table
// up, so a kind must be added before the scripts that use it are parsed.
void plInScriptAddLineKind(const char* word, plInScriptLineParser parser) {
  if (!word || !*word || !parser) return;
  const std::string w = lower(word);
  for (LineKind& k : kinds())
    if (k.word == w) {
      k.parser = parser;
      return;
    }
  kinds().push_back({w, parser});
}

// Turns each line into an event or a problem. A bad line is reported with its file and line number
// and skipped, and parsing goes on. Events are appended to those already in *out.
void plInScriptParse(std::string_view text, const char* fileName, plInScript* out) {
  const std::string file = fileName ? fileName : "(script)";
  out->file = file;
  size_t pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The last line may lack a newline; pos then lands past the end and stops the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(pos, end - pos));
    pos = end + 1;
    ++lineNo;
    // The cut is made before the words are split, so # starts a comment anywhere and cannot be a
    // key's character.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> args;
    // Splitting on whitespace also drops the carriage return of a CRLF line ending.
    for (std::string w; words >> w;) args.push_back(w);
    if (args.empty()) continue;
    auto problem = [&](const std::string& what) {
      out->problems.push_back(file + ":" + std::to_string(lineNo) + ": " + what);
    };
    long long frame = 0;
    // Refusing negative frames here is what makes the unsigned cast below sound.
    if (!plInScriptNumber(args[0], &frame) || frame < 0 || frame > (1LL << 40)) {
      problem("the line does not start with a frame number");
      continue;
    }
    if (args.size() < 2) {
      problem("missing the kind of event");
      continue;
    }
    const std::string kind = lower(args[1]);
    const LineKind* found = nullptr;
    for (const LineKind& k : kinds())
      if (k.word == kind) found = &k;
    if (!found) {
      problem("unknown kind of event \"" + args[1] + "\"");
      continue;
    }
    std::vector<std::string> rest(args.begin() + 2, args.end());
    plInScriptAction action;
    std::string error;
    if (!found->parser(rest, &action, &error)) {
      problem(kind + ": " + (error.empty() ? "malformed" : error));
      continue;
    }
    out->events.push_back({static_cast<uint64_t>(frame), lineNo, std::move(action)});
  }
  // onPass stops at the first event that is not yet due, so frames must ascend. The stable sort
  // keeps file order within a frame: a press written before its release on the same frame is
  // played first.
  std::stable_sort(out->events.begin(), out->events.end(),
                   [](const plInScriptEvent& a, const plInScriptEvent& b) { return a.frame < b.frame; });
}

// Fails only when the file cannot be opened. Lines that do not parse still give true and are left
// in out->problems for the caller to show.
bool plInScriptLoad(const char* path, plInScript* out, std::string* error) {
  std::ifstream in(path ? path : "", std::ios::binary);
  if (!path || !*path || !in) {
    if (error) *error = std::strerror(errno ? errno : ENOENT);
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  plInScriptParse(all.str(), path, out);
  return true;
}

// Replaces any playback under way and starts again from pass 0. The state is filled in before the
// hook is set, so the first pass finds it complete.
void plInScriptStart(plInScript script) {
  Player& p = player();
  p = Player{};
  p.script = std::move(script);
  p.playing = true;
  plTimeSetManual(true);
  plAppSetScriptPassHook(onPass, nullptr);
}

void plInScriptStop() {
  plAppSetScriptPassHook(nullptr, nullptr);
  player() = Player{};
}

bool plInScriptPlaying() { return player().playing; }

// Between passes, this makes the coming pass n = 1 in the clock's pattern; the frame count and the
// events are unaffected.
void plInScriptRestartClock() {
  Player& p = player();
  if (p.playing) p.clockStart = p.passes;
}

// The script's own frame, with held passes left out; 0 before the first pass and after a stop.
uint64_t plInScriptFrame() { return player().frame; }

const std::string& plInScriptFile() { return player().script.file; }

int plInScriptPlayingLine() { return player().playingLine; }

// Returns false with nothing changed when the variable is unset or empty. An unreadable script
// ends the process with status 2 rather than letting it run without the input asked for, while bad
// lines are only reported.
bool plInScriptStartFromEnvironment() {
  const char* path = std::getenv("KORV3_INPUT_SCRIPT");
  if (!path || !*path) return false;
  plInScript script;
  std::string error;
  if (!plInScriptLoad(path, &script, &error)) {
    std::fprintf(stderr, "korv3: the input script %s (KORV3_INPUT_SCRIPT) cannot be read: %s\n", path, error.c_str());
    std::fflush(stderr);
    std::exit(2);
  }
  for (const std::string& p : script.problems) std::fprintf(stderr, "%s (line skipped)\n", p.c_str());
  std::fflush(stderr);
  plInScriptStart(std::move(script));
  return true;
}
