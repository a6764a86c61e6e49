// Input script lines that need the game: waiting for a state or a file, writing a picture,
// ending the program.
#include "shell/scriptLines.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "common/eventLog.h"
#include "core/plCore.h"
#include "input/plInputScript.h"
#include "shell/app.h"
#include "shell/coreState.h"
#include "video/plVideo.h"
#include "world/mission.h"

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// state NAME...
bool parseState(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  if (args.empty()) {
    *error = "state takes the name of a state";
    return false;
  }
  std::string name;
  for (const std::string& a : args) name += (name.empty() ? "" : " ") + a;
  name = lower(name);
  *action = [name] {
    CQMechApp* app = qMechApp();
    CQGameState* top = app ? app->GetTopState() : nullptr;
    return top && top->GetName() && lower(top->GetName()) == name && app->QueuedCommands() == 0;
  };
  return true;
}

// picture FILE
bool parsePicture(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  if (args.size() != 1) {
    *error = "picture takes one file name";
    return false;
  }
  const std::string path = args[0];
  *action = [path] {
    auto take = [path] {
      if (WritePresentedFrame(path))
        EventLog("picture", {{"file", path}});  // when the picture was taken, in mission time
      else
        std::fprintf(stderr, "The picture %s could not be written\n", path.c_str());
    };
    // A mission frame whose world was not drawn (a run without a display draws only the frames
    // something reads): the picture is taken of the next whole frame, the script going on.
    CoreTakePicture(take);
    return true;
  };
  return true;
}

// quit: the program ends as when its window is closed (or a frame limit is reached), whatever
// state is on top.
bool parseQuit(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  if (!args.empty()) {
    *error = "quit takes nothing";
    return false;
  }
  *action = [] {
    // A picture that waits for a whole frame is taken first.
    if (CorePicturesPending()) return false;
    plMsgPostQuit(0);
    return true;
  };
  return true;
}

// file NAME: holds until a file of that name exists (relative to the program's directory); a
// test driving the program from outside tells it that its own part is done.
bool parseFile(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  if (args.size() != 1) {
    *error = "file takes one file name";
    return false;
  }
  const std::string path = args[0];
  *action = [path] { return plFileExists(path.c_str()) != 0; };
  return true;
}

// loading hold|go: holds the next or running mission load at its first step past the start, or
// lets it go on.
bool parseLoading(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  const std::string what = args.size() == 1 ? lower(args[0]) : "";
  if (what != "hold" && what != "go") {
    *error = "loading takes hold or go";
    return false;
  }
  const bool hold = what == "hold";
  *action = [hold] {
    MissionHoldLoad(hold);
    return true;
  };
  return true;
}

}  // namespace

bool WritePresentedFrame(const std::string& path) {
  const plVidFrame& f = plVidLastFrame();
  if (f.width <= 0 || f.height <= 0 || f.pixels.size() < static_cast<size_t>(f.width) * f.height) return false;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  std::fprintf(out, "P6\n%d %d\n255\n", f.width, f.height);
  const bool six = f.format.greenMask == 0x07E0;  // 5-6-5, else 5-5-5
  std::vector<uint8_t> row(static_cast<size_t>(f.width) * 3);
  bool ok = true;
  for (int y = 0; y < f.height && ok; ++y) {
    for (int x = 0; x < f.width; ++x) {
      const uint16_t p = f.pixels[static_cast<size_t>(y) * f.width + x];
      const int r = six ? p >> 11 & 31 : p >> 10 & 31;
      const int g = six ? p >> 5 & 63 : p >> 5 & 31;
      const int b = p & 31;
      row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(r << 3 | r >> 2);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(six ? (g << 2 | g >> 4) : (g << 3 | g >> 2));
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(b << 3 | b >> 2);
    }
    ok = std::fwrite(row.data(), 1, row.size(), out) == row.size();
  }
  return std::fclose(out) == 0 && ok;
}

void RegisterGameScriptLines() {
  plInScriptAddLineKind("state", parseState);
  plInScriptAddLineKind("picture", parsePicture);
  plInScriptAddLineKind("quit", parseQuit);
  plInScriptAddLineKind("file", parseFile);
  plInScriptAddLineKind("loading", parseLoading);
  MpRegisterScriptLines();
  RegisterSteeringScriptLines();
}
