// The game layer's rooms: includes run downward only, as game/README.md writes the directions
// down, and file names follow one style.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testSupport.h"

namespace {

namespace fs = std::filesystem;

// room -> the rooms it may include, from the README's table rows "| room | holds | a, b |".
std::map<std::string, std::set<std::string>> ReadDirections(const std::string& readme) {
  std::map<std::string, std::set<std::string>> rooms;
  std::istringstream in(readme);
  std::string line;
  const std::regex row(R"(^\|\s*([a-z]+)\s*\|[^|]*\|\s*([a-z, ]+?)\s*\|\s*$)");
  std::smatch m;
  while (std::getline(in, line)) {
    if (!std::regex_match(line, m, row) || m[1] == "room") continue;
    std::set<std::string>& allowed = rooms[m[1]];
    std::istringstream list(m[2].str());
    std::string name;
    while (std::getline(list, name, ',')) {
      name.erase(0, name.find_first_not_of(' '));
      name.erase(name.find_last_not_of(' ') + 1);
      if (!name.empty() && name != "nothing else") allowed.insert(name);
    }
  }
  return rooms;
}

bool IsSource(const fs::path& p) { return p.extension() == ".cpp" || p.extension() == ".h"; }

// Sources of the rooms (no tests), relative to the game folder.
std::vector<std::string> RoomSources(const fs::path& game) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(game)) {
    const std::string rel = fs::relative(e.path(), game).generic_string();
    if (!e.is_regular_file() || !IsSource(e.path())) continue;
    if (rel.find("test/") != std::string::npos || rel.find('/') == std::string::npos) continue;
    files.push_back(rel);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// "room/file.cpp: other/header.h" for every include of a room that its row does not allow,
// and for an include of a room the table does not name.
std::set<std::string> UpwardIncludes(const fs::path& game, const std::map<std::string, std::set<std::string>>& rooms) {
  std::set<std::string> found;
  const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
  for (const std::string& rel : RoomSources(game)) {
    const std::string room = rel.substr(0, rel.find('/'));
    std::ifstream in(game / rel);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
      if (!std::regex_search(line, m, include)) continue;
      const std::string target = m[1];
      const auto slash = target.find('/');
      if (slash == std::string::npos || !fs::exists(game / target)) continue;  // engine, platform
      const std::string to = target.substr(0, slash);
      if (to == room) continue;
      const auto from = rooms.find(room);
      if (from == rooms.end() || !from->second.count(to)) found.insert(rel + ": " + target);
    }
  }
  return found;
}

std::string Join(const std::set<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += "  " + l + "\n";
  return s;
}

TEST(GameRooms, IncludesRunDownward) {
  const fs::path game = fs::path(KORV3_SOURCE_DIR) / "game";
  const auto rooms = ReadDirections(korv3test::readFile((game / "README.md").string()));
  ASSERT_GE(rooms.size(), 8u) << "the README's table of rooms was not found";
  for (const auto& e : fs::directory_iterator(game))
    if (e.is_directory() && e.path().filename() != "test" && e.path().filename() != "integration") {
      EXPECT_TRUE(rooms.count(e.path().filename().string())) << e.path().filename() << " is not in the table";
    }
  const auto upward = UpwardIncludes(game, rooms);
  EXPECT_TRUE(upward.empty()) << "includes against the directions of game/README.md:\n" << Join(upward);
}

// The check itself, on a small tree: an include against the table is found, one it allows is not.
TEST(GameRooms, TheCheckFindsAnIncludeAgainstTheDirections) {
  const fs::path game = fs::absolute("game");
  korv3test::writeFile("game/low/base.h", "#pragma once\n");
  korv3test::writeFile("game/high/top.h", "#pragma once\n#include \"low/base.h\"\n");
  korv3test::writeFile("game/low/bad.cpp", "#include \"low/base.h\"\n#include \"high/top.h\"\n#include \"qClass.h\"\n");
  const auto rooms = ReadDirections(
      "| room | holds | may include |\n|---|---|---|\n| high | top | low |\n| low | base | nothing else |\n");
  ASSERT_EQ(rooms.size(), 2u);
  EXPECT_EQ(UpwardIncludes(game, rooms), (std::set<std::string>{"low/bad.cpp: high/top.h"}));
  korv3test::writeFile("game/low/bad.cpp", "#include \"low/base.h\"\n");
  EXPECT_TRUE(UpwardIncludes(game, rooms).empty());
}

// lowerCamelCase file names by what they hold: no underscores, no class prefixes. A test's name
// is its subject's with "_test" after it.
TEST(GameRooms, FileNamesFollowOneStyle) {
  const fs::path game = fs::path(KORV3_SOURCE_DIR) / "game";
  std::set<std::string> bad;
  for (const auto& e : fs::recursive_directory_iterator(game)) {
    if (!e.is_regular_file() || !IsSource(e.path())) continue;
    std::string name = e.path().filename().string();
    const std::string rel = fs::relative(e.path(), game).generic_string();
    const bool inTests = rel.find("test/") != std::string::npos;
    if (const auto t = name.rfind("_test."); inTests && t != std::string::npos) name.erase(t, 5);
    if (name.find('_') != std::string::npos || !std::islower(static_cast<unsigned char>(name[0]))) bad.insert(rel);
  }
  EXPECT_TRUE(bad.empty()) << Join(bad);
}

}  // namespace
