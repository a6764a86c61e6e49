// Reads a game event log (one flat JSON object a line) for the scenario checks.
#pragma once

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace integrationtest {

// One event: its fields as text (strings unquoted, numbers and truth values as written).
struct GameEvent {
  std::map<std::string, std::string> fields;
  const std::string& operator[](const std::string& key) const {
    static const std::string none;
    auto it = fields.find(key);
    return it == fields.end() ? none : it->second;
  }
  bool Has(const std::string& key) const { return fields.count(key) != 0; }
  double Number(const std::string& key) const { return std::atof((*this)[key].c_str()); }
  const std::string& Kind() const { return (*this)["ev"]; }
  double Time() const { return Number("t"); }
};

// Parses one line written by the game's event log; an empty event when it is not one.
inline GameEvent ParseGameEvent(const std::string& line) {
  GameEvent e;
  size_t i = line.find('{');
  if (i == std::string::npos) return e;
  ++i;
  auto skip = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == ',')) ++i;
  };
  auto str = [&](std::string& out) {
    ++i;  // the opening quote
    while (i < line.size() && line[i] != '"') {
      if (line[i] == '\\' && i + 1 < line.size()) {
        char c = line[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
      } else {
        out += line[i];
      }
      ++i;
    }
    ++i;
  };
  while (true) {
    skip();
    if (i >= line.size() || line[i] != '"') break;
    std::string key, value;
    str(key);
    while (i < line.size() && (line[i] == ':' || line[i] == ' ')) ++i;
    if (i < line.size() && line[i] == '"') {
      str(value);
    } else {
      while (i < line.size() && line[i] != ',' && line[i] != '}') value += line[i++];
    }
    e.fields[key] = value;
  }
  return e;
}

inline std::vector<GameEvent> ReadGameEvents(const std::string& path) {
  std::vector<GameEvent> events;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    GameEvent e = ParseGameEvent(line);
    if (!e.fields.empty()) events.push_back(std::move(e));
  }
  return events;
}

// The events of one kind that pass the test (all of the kind without one).
inline std::vector<GameEvent> EventsOf(const std::vector<GameEvent>& events, const std::string& kind,
                                       const std::function<bool(const GameEvent&)>& test = {}) {
  std::vector<GameEvent> out;
  for (const GameEvent& e : events)
    if (e.Kind() == kind && (!test || test(e))) out.push_back(e);
  return out;
}

}  // namespace integrationtest
