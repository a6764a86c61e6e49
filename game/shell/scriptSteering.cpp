// The decisions of the steering lines of input scripts: words, event conditions, turning,
// throttle, aim and trigger.
#include "shell/scriptSteering.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Turns numbers read from the game into key, throttle and mouse decisions, and the words of a
// script line into tests on events. Condition words are parsed once into a condition, which can
// then be matched against event after event; one number reader serves both parsing and matching.
// Nothing is remembered here between calls: a detour, the jets' firing and the cooling live in
// objects the caller owns and must pass back unchanged each frame. Several decisions use two
// thresholds, one to start and one to stop, so that they don't flicker around a single value.
constexpr float kDegree = 0.017453293f;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// ---- words -----------------------------------------------------------------------------------

bool SteerWords(const std::vector<std::string>& args, std::vector<std::string>* out, std::string* error) {
  std::string line;
  // Joining the arguments again lets a quote opened in one argument close in a later one.
  for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
  out->clear();
  std::string word;
  bool inWord = false, quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      // A quote starts a word even with nothing inside, so "" gives an empty word, and a"b c"d
      // gives the single word ab cd.
      inWord = true;
    } else if (c == ' ' && !quoted) {
      if (inWord) out->push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  // On failure the words finished before the open quote are already in *out.
  if (quoted) {
    *error = "a quote is not closed";
    return false;
  }
  if (inWord) out->push_back(word);
  return true;
}

bool SteerNumber(const std::string& word, double* out) {
  if (word.empty()) return false;
  const char first = word[0];
  // strtod would also take leading blanks, "+5", "inf" and "nan"; the first character rules these
  // out. "-inf" gets past here and is refused by isfinite below.
  if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '-' || first == '.')) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  // The *end test refuses trailing text such as "12abc", and a lone "-", where strtod converts
  // nothing and leaves end at the start.
  if (errno == ERANGE || !end || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// ---- event conditions ------------------------------------------------------------------------

const std::string* SteerEvent::Field(const std::string& key) const {
  // With duplicate names the first one wins. The pointer leads into the event, so it holds only
  // while the event's fields stay unchanged.
  for (const auto& [k, v] : fields)
    if (k == key) return &v;
  return nullptr;
}

bool SteerParseCondition(const std::vector<std::string>& words, SteerCondition* out, std::string* error) {
  if (words.empty() || words[0].find_first_of("=<>~!") != std::string::npos) {
    *error = "the kind of event first (state, death, message, screen ...)";
    return false;
  }
  // Lowered here because matching lowers only the event's kind; a condition filled in by other
  // means needs a lower-case kind too.
  out->kind = lower(words[0]);
  out->tests.clear();
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    // Only the first operator splits the word: text=a=b tests text for "a=b", while hp<=5 becomes
    // Less with the value "=5" and is refused as no number.
    const size_t at = w.find_first_of("=<>~!");
    if (at == std::string::npos || at == 0) {
      *error = "\"" + w + "\" is no field test (field=value, field!=value, field~text, field<n, field>n)";
      return false;
    }
    SteerFieldTest t;
    t.key = w.substr(0, at);
    size_t valueAt = at + 1;
    switch (w[at]) {
      case '=': t.op = SteerFieldTest::Equal; break;
      case '~': t.op = SteerFieldTest::Holds; break;
      case '<': t.op = SteerFieldTest::Less; break;
      case '>': t.op = SteerFieldTest::Greater; break;
      case '!':
        if (at + 1 >= w.size() || w[at + 1] != '=') {
          *error = "\"" + w + "\": ! only in !=";
          return false;
        }
        t.op = SteerFieldTest::NotEqual;
        valueAt = at + 2;
        break;
    }
    t.value = w.substr(valueAt);
    double n = 0;
    if ((t.op == SteerFieldTest::Less || t.op == SteerFieldTest::Greater) && !SteerNumber(t.value, &n)) {
      *error = "\"" + w + "\": < and > take a number";
      return false;
    }
    out->tests.push_back(std::move(t));
  }
  return true;
}

namespace {

// "10" equals "10.0" by value, but texts that aren't both numbers must agree exactly, letter case
// included.
bool sameValue(const std::string& have, const std::string& want) {
  if (have == want) return true;
  double a = 0, b = 0;
  return SteerNumber(have, &a) && SteerNumber(want, &b) && a == b;
}

bool passes(const SteerFieldTest& t, const SteerEvent& e) {
  const std::string* have = e.Field(t.key);
  switch (t.op) {
    case SteerFieldTest::Equal: return have && sameValue(*have, t.value);
    // The one test that a missing field passes; the others need the field to be there.
    case SteerFieldTest::NotEqual: return !have || !sameValue(*have, t.value);
    case SteerFieldTest::Holds: return have && lower(*have).find(lower(t.value)) != std::string::npos;
    case SteerFieldTest::Less:
    case SteerFieldTest::Greater: {
      double a = 0, b = 0;
      if (!have || !SteerNumber(*have, &a) || !SteerNumber(t.value, &b)) return false;
      return t.op == SteerFieldTest::Less ? a < b : a > b;
    }
  }
  return false;
}

}  // namespace

bool SteerConditionMatches(const SteerCondition& condition, const SteerEvent& event) {
  if (lower(event.kind) != condition.kind) return false;
  // With no tests all_of is true, so a bare kind matches each event of that kind.
  return std::all_of(condition.tests.begin(), condition.tests.end(),
                     [&](const SteerFieldTest& t) { return passes(t, event); });
}

std::string SteerConditionText(const SteerCondition& condition) {
  std::string s = condition.kind;
  for (const SteerFieldTest& t : condition.tests) {
    // Indexed by the value of Op, so the order must follow the enum.
    static const char* const kOps[] = {"=", "!=", "~", "<", ">"};
    const bool quote = t.value.find(' ') != std::string::npos || t.value.empty();
    s += " " + t.key + kOps[t.op] + (quote ? "\"" + t.value + "\"" : t.value);
  }
  return s;
}

// ---- walking ---------------------------------------------------------------------------------

int SteerTurn(const SteerTurnView& v) {
  const float left = v.error - v.coast;  // what is still off once the legs have stopped
  // A held key is never reversed directly: past the target the product turns negative and the
  // answer is 0. Holding left with 5 degrees of error, a coast of 4 leaves 1 and the key stays
  // down; a coast of 4.8 leaves 0.2 and it is let go.
  if (v.turning != 0) return left * static_cast<float>(v.turning) > 0.5f * kDegree ? v.turning : 0;
  if (left > v.band) return 1;
  if (left < -v.band) return -1;
  return 0;
}

float SteerLead(float error, float distance, float speed, float turnRate) {
  if (!(distance > 0) || !(turnRate > 0)) return 0;
  // At 10 m/s, 30 degrees off, 50 m away and turning 0.5 rad/s: 10 x 0.5 / 50 / 0.5 = 0.2 rad. The
  // clamp matters close in, where the quotient grows without limit.
  return std::clamp(speed * std::sin(error) / distance / turnRate, -0.5f, 0.5f);
}

float SteerWalkThrottle(const SteerWalkView& v) {
  const float off = std::fabs(v.error);
  // How far the straight way passes from the place: 20 m at 30 degrees gives 10 m. Capping the
  // angle at 90 degrees keeps the sine from shrinking again for a place behind.
  const float miss = v.distance * std::sin(std::min(off, 1.5707964f));
  const bool near =
      (v.distance < v.within + 16.0f && miss > 0.5f * v.within) || (v.distance < 60.0f && off > 1.5707964f);
  const float coast = (1.0f - 0.8f * std::fabs(v.pace)) * v.turn;
  const bool round = off <= 8.0f * kDegree && std::fabs(v.error - coast) <= 2.0f * v.band;
  // Stopping begins beyond 12 degrees but ends only once round holds, so the mech doesn't start
  // and stop around one angle.
  if ((near && off > 12.0f * kDegree) || (v.onTheSpot && !round)) return 0;
  if (off > 45.0f * kDegree) return std::min(v.cruise, 0.2f);
  if (off > 20.0f * kDegree && v.distance < 3.0f * v.within) return std::min(v.cruise, 0.5f);
  return v.cruise;
}

float SteerWalkDetour(SteerDetour* d, float distance, float error, bool walking, int passesPerSecond) {
  const int window = 2 * passesPerSecond;
  // A running detour goes on whatever the walk does, and its passes don't count towards the next
  // window.
  if (d->left > 0) {
    --d->left;
    return d->side;
  }
  if (!walking || d->windowStart < 0) {
    d->passes = 0;
    d->windowStart = distance;
    return 0;
  }
  if (++d->passes < window) return 0;
  const bool blocked = d->windowStart - distance < 3.0f;
  d->passes = 0;
  d->windowStart = distance;
  if (!blocked) return 0;
  // The first time to the side the heading is off to; then each time the other way.
  const float first = error < 0 ? 0.785398f : -0.785398f;
  d->side = d->count % 2 == 0 ? first : -d->side;
  ++d->count;
  // This pass already returns the offset, so one fewer remains: at 30 passes a second, 60 in all.
  d->left = window - 1;
  return d->side;
}

bool SteerJets(float fuel, float speed, bool* firing) {
  // Speed counts only for lighting the jets; once lit they burn on until the fuel is down to the
  // lower mark.
  if (*firing && fuel <= 0.05f)
    *firing = false;
  else if (!*firing && fuel >= 0.95f && speed >= 0.8f)
    *firing = true;
  return *firing;
}

int SteerThrottleKey(float setting) {
  const int tenth = static_cast<int>(std::lround(std::clamp(setting, 0.0f, 1.0f) * 10.0f));
  // "1" (0x02) stops, "2".."9" (0x03..0x0A) are 0.2..0.9 and "0" (0x0B) full. There is no key
  // for 0.1: a walk that asks for it walks at the slowest preset, "2".
  if (tenth == 0) return 0x02;
  if (tenth == 10) return 0x0B;
  // Half throttle is tenth 5, so 0x06, the "5" key; a tenth of 1 is raised to 2 and gives 0x03.
  return 0x01 + std::max(tenth, 2);
}

float SteerThrottleOfKey(int scan) {
  if (scan == 0x0B) return 1.0f;
  if (scan >= 0x03 && scan <= 0x0A) return 0.1f * static_cast<float>(scan - 0x01);
  return 0.0f;
}

// ---- aiming ----------------------------------------------------------------------------------

SteerMouse SteerAim(const SteerAimView& v) {
  SteerMouse m;
  const bool offAcross = std::fabs(v.across) > v.tolerance, offUp = std::fabs(v.up) > v.tolerance;
  auto pixels = [](float error, float gain) {
    if (!(gain > 0)) return 0;
    const float p = 0.8f * error / gain;
    const int n = static_cast<int>(std::lround(std::clamp(p, -400.0f, 400.0f)));
    // An error too small for a whole pixel still moves one its own way; otherwise the aim could
    // rest outside the tolerance. For larger ones, 0.1 rad at 0.002 rad a pixel gives 40 pixels.
    return n != 0 ? n : (error > 0 ? 1 : -1);
  };
  if (offAcross) m.dx = pixels(v.across, v.gainAcross);
  if (offUp) m.dy = -pixels(v.up, v.gainUp);
  return m;
}

float SteerTorsoCoast(float input, float dt) {
  // The input keeps (1 - 6 dt) of itself each frame: dt x input x (1 - 6 dt) / (6 dt) to come.
  const float keep = 1.0f - 6.0f * dt;
  // An input of 1 at dt 0.05 keeps 0.7, leaving about 0.117 rad. From a dt of 1/6 on, nothing of
  // the input outlasts the frame.
  return keep > 0 ? input * keep / 6.0f : 0.0f;
}

float SteerTolerance(float halfSize, float distance, float floor) {
  if (!(distance > 0)) return floor;
  return std::max(floor, std::atan(halfSize / distance));
}

// ---- firing ----------------------------------------------------------------------------------

bool SteerMayFire(float heat, bool* cooling) {
  // Between the two marks the last answer stands: at 0.6 it fires while heating up but holds while
  // cooling down.
  if (heat >= 0.75f)
    *cooling = true;
  else if (heat < 0.45f)
    *cooling = false;
  return !*cooling;
}
