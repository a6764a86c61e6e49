// Combat as a player sees it, the program driven by the sample scripts with the event log on:
// a laser shot shows its beam and hits, and walking while firing overheats the mech, which
// shuts down with a message on the HUD instead of dying without a word; the HUD of each video
// mode reads whole, its texts apart and inside their backdrops.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "eventLogReader.h"
#include "playCheck.h"
#include "runTreeFixture.h"

namespace fs = std::filesystem;

namespace {

struct Picture {
  int width = 0, height = 0;
  std::string pixels;  // RGB, 3 bytes a pixel
  bool Read(const std::string& bytes) {
    // "P6\n<w> <h>\n255\n" then the pixels.
    if (bytes.rfind("P6", 0) != 0) return false;
    size_t at = 2;
    int values[3] = {};
    for (int& v : values) {
      while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
      v = std::atoi(bytes.c_str() + at);
      while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) ++at;
    }
    width = values[0];
    height = values[1];
    pixels = bytes.substr(at + 1);
    return width > 0 && height > 0 && pixels.size() >= size_t(width) * size_t(height) * 3;
  }
  const unsigned char* At(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(pixels.data()) + (size_t(y) * size_t(width) + size_t(x)) * 3;
  }
  bool Fire(int x, int y) const { return playcheck::FireColour(At(x, y)); }
  // White, as a quad drawn without its texture shows (nothing of the sample world is).
  bool Blank(int x, int y) const {
    const unsigned char* p = At(x, y);
    return p[0] >= 245 && p[1] >= 245 && p[2] >= 245;
  }
  // The medium laser's red: bright red, little green and blue.
  bool Red(int x, int y) const {
    const auto* p = reinterpret_cast<const unsigned char*>(pixels.data()) + (size_t(y) * size_t(width) + size_t(x)) * 3;
    return p[0] > 200 && p[1] < 140 && p[2] < 140;
  }
};

class Combat : public integrationtest::RunTreeTest {
 protected:
  // Plays the sample script with the event log on; the program's status.
  int PlayLogged(const char* script, int frames) {
    events_ = fs::absolute("events.log").string();
    fs::remove(events_);
    return integrationtest::run({KORV3_PROGRAM}, bin_,
                                {home_, "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + ScriptPath(script),
                                 "KORV3_EXIT_AFTER_FRAMES=" + std::to_string(frames), "KORV3_EVENT_LOG=" + events_});
  }
  Picture ReadPicture(const char* name) const {
    Picture p;
    EXPECT_TRUE(p.Read(korv3test::readFile(bin_ + "/" + name))) << name;
    return p;
  }
  // duel.keys (instant action against two enemies, the player standing still) without its
  // pictures, up to the mission's fade-in, then the lines given at frames counted from there.
  std::string DuelScript(const std::vector<std::pair<long, std::string>>& after) const {
    std::ifstream in(ScriptPath("duel.keys"));
    std::string out, line;
    long fadeIn = -1;
    while (std::getline(in, line)) {
      if (line.find(" picture ") != std::string::npos) continue;
      out += line + "\n";
      if (fadeIn < 0 && line.find(" state Fade State") != std::string::npos) fadeIn = std::stol(line);
    }
    EXPECT_GE(fadeIn, 0) << "duel.keys waits for the fade-in";
    for (const auto& [frame, text] : after) out += std::to_string(fadeIn + frame) + " " + text + "\n";
    const std::string path = bin_ + "/duelTimed.keys";
    std::ofstream(path) << out;
    return path;
  }
  int PlayScript(const std::string& path) {
    events_ = fs::absolute("events.log").string();
    fs::remove(events_);
    return integrationtest::run({KORV3_PROGRAM}, bin_,
                                {home_, "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + path,
                                 "KORV3_EXIT_AFTER_FRAMES=200000", "KORV3_EVENT_LOG=" + events_});
  }
  // duel.keys again to the second after the player's death at the frame the battle's log gives,
  // with pictures (the scripted clock plays the same battle): the last frame before it and five
  // through the second after. The view leaves the cockpit, the mech falls and its chassis' death
  // animation (an instant-action game's, named with "m") bursts its fireballs where the frame
  // before showed none. The script's frames after its wait for the fade-in count the program's
  // passes from that state's start.
  void ExpectTheDeathFallsAndBurns(const std::vector<integrationtest::GameEvent>& events, long playerDiedFrame,
                                   bool hardware = false) {
    const auto animations = integrationtest::EventsOf(events, "animation", [&](const integrationtest::GameEvent& e) {
      return e["player"] == "true" && std::lround(e.Number("frame")) == playerDiedFrame;
    });
    ASSERT_EQ(animations.size(), 1u) << "the death's animation";
    const std::string name = animations.front()["name"];
    EXPECT_TRUE(name.ends_with("_mdisable") || name.ends_with("_mdestroy")) << name;
    const auto fades = integrationtest::EventsOf(events, "state", [](const integrationtest::GameEvent& e) {
      return e["name"] == "Fade State" && e["change"] == "pushed";
    });
    ASSERT_FALSE(fades.empty()) << "the mission's fade-in";
    const long at = playerDiedFrame - std::lround(fades.front().Number("frame"));
    const long offsets[] = {-2, 3, 9, 15, 21, 30};
    std::vector<std::pair<long, std::string>> lines;
    for (long k : offsets) lines.push_back({at + k, "picture death" + std::to_string(k + 2) + ".ppm"});
    lines.push_back({at + 33, "quit"});
    // A per-user folder as new as the first run's (the set-up screen remembers its choices).
    fs::remove_all(Home());
    fs::create_directories(Home());
    Install();
    UseHardware(hardware);
    ASSERT_EQ(PlayScript(DuelScript(lines)), 0) << Log();
    const Picture before = ReadPicture("death0.ppm");
    ASSERT_GT(before.width, 0);
    int fireFrames = 0, changedFrames = 0;
    Picture last = before;
    for (long k : offsets) {
      if (k < 0) continue;
      const Picture p = ReadPicture(("death" + std::to_string(k + 2) + ".ppm").c_str());
      ASSERT_EQ(p.width, before.width);
      ASSERT_EQ(p.height, before.height);
      int fire = 0, changed = 0, blank = 0;
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
          fire += p.Fire(x, y) && !before.Fire(x, y);
          blank += p.Blank(x, y) && !before.Blank(x, y);
          const unsigned char *a = p.At(x, y), *b = last.At(x, y);
          changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
        }
      // A fireball's later frames drawn without their texture would be white squares (tens of
      // thousands of pixels); the objectives panel's white lines take some 2,000.
      EXPECT_LT(blank, 8000) << "white pixels in the picture " << k + 2 << " frames after the death";
      fireFrames += fire > 1000;
      changedFrames += changed > p.width * p.height / 100;
      last = p;
    }
    EXPECT_GE(fireFrames, 2) << "frames of the second after the death that show its fireballs";
    EXPECT_GE(changedFrames, 4) << "frames that moved on from the one before (the fall, the fire)";
  }
  // The install options' accelerator byte in the per-user settings store: the next runs draw
  // through the 3-D device (OpenGL) or the software rasteriser.
  void UseHardware(bool on) {
    const std::string path = Home() + "/machine.reg";
    std::string text = korv3test::readFile(path);
    const size_t at = text.find("\"InstallOptions\"=dword:");
    ASSERT_NE(at, std::string::npos) << text;
    const size_t digits = at + 23;
    char value[32];
    std::snprintf(value, sizeof value, "%08lx",
                  (std::stoul(text.substr(digits, 8), nullptr, 16) & ~0xFFul) | (on ? 0x01ul : 0ul));
    text.replace(digits, 8, value);
    korv3test::writeFile(path, text);
  }
  std::string events_;
};

// shot.keys puts the crosshair on the mech by the radio tower and fires the medium laser at
// it: the picture four frames after the trigger shows the beam's red where the picture before
// the shot had none (a run of it from the muzzle at the lower left up towards the crosshair),
// and the log holds the shot and its hits on that mech. The arm turns the beam onto the point
// under the crosshair, so the beam runs from the muzzle to that mech's torso.
TEST_F(Combat, ALaserShotShowsItsBeamAndHitsTheMechAhead) {
  ASSERT_EQ(PlayLogged("shot.keys", 30000), 0) << Log();
  const Picture before = ReadPicture("shot_before.ppm"), after = ReadPicture("shot_after.ppm");
  ASSERT_EQ(before.width, after.width);
  ASSERT_EQ(before.height, after.height);
  int fresh = 0, rows = 0;
  for (int y = after.height / 3; y < after.height; ++y) {
    bool row = false;
    for (int x = 0; x < after.width / 2; ++x)
      if (after.Red(x, y) && !before.Red(x, y)) {
        ++fresh;
        row = true;
      }
    rows += row;
  }
  EXPECT_GT(fresh, 100) << "red pixels of the beam in the left half of the view";
  EXPECT_GT(rows, after.height / 25) << "the beam runs up the view, not a blot";

  const auto events = integrationtest::ReadGameEvents(events_);
  const auto fired = integrationtest::EventsOf(events, "fire", [](const integrationtest::GameEvent& e) {
    return e["weapon"] == "Medium Laser" && e["shooter"] == "Ann";
  });
  ASSERT_FALSE(fired.empty()) << "no fire event of the laser";
  EXPECT_EQ(fired.front()["shooter"], "Ann") << "the player's mech goes by its pilot's name";
  // The enemies fire too: the hits looked at are the player's, after its first shot.
  const double firstShot = fired.front().Time();
  const auto hits = integrationtest::EventsOf(events, "hit", [&](const integrationtest::GameEvent& e) {
    return e["weapon"] == "Medium Laser" && e["shooter"] == "Ann" && e.Number("damage") > 0 && e.Time() >= firstShot;
  });
  ASSERT_FALSE(hits.empty()) << "the beam hit nothing";
  EXPECT_EQ(hits.front()["shooter"], fired.front()["shooter"]);
  EXPECT_FALSE(hits.front()["target"].empty());
  EXPECT_FALSE(hits.front()["part"].empty());
  EXPECT_GE(hits.front().Time(), fired.front().Time());
  const auto damage = integrationtest::EventsOf(events, "damage", [&](const integrationtest::GameEvent& e) {
    return e["target"] == hits.front()["target"] && e["cause"] == "weapon";
  });
  EXPECT_FALSE(damage.empty()) << "the hit damaged no part of its target";
}

// shot.keys again with pictures while the laser's beam rests on the mech by the radio tower: the
// hit flashes there, a burst of the spark's light yellow round the point under the crosshair
// that the picture before the shot does not show (the beam is red, the crosshair pure yellow).
// The pictures are taken two and five frames after the script's step that fires, five and
// eight after the trigger goes down.
TEST_F(Combat, ALaserHitFlashesOnTheMechItStrikes) {
  std::ifstream in(ScriptPath("shot.keys"));
  std::string script, line;
  std::vector<std::pair<long, std::string>> pictures = {{2, "flash1.ppm"}, {5, "flash2.ppm"}};
  bool fired = false;
  while (std::getline(in, line)) {
    script += line + "\n";
    if (fired || line.find(" fire ") == std::string::npos || line[0] == '#') continue;
    fired = true;
    for (auto& [frame, name] : pictures) {
      frame += std::stol(line);
      script += std::to_string(frame) + " picture " + name + "\n";
    }
  }
  ASSERT_TRUE(fired) << "shot.keys fires";
  const std::string path = bin_ + "/flash.keys";
  std::ofstream(path) << script;
  ASSERT_EQ(PlayScript(path), 0) << Log();
  const auto hits = integrationtest::EventsOf(
      integrationtest::ReadGameEvents(events_), "hit",
      [](const integrationtest::GameEvent& e) { return e["shooter"] == "Ann" && e["weapon"] == "Medium Laser"; });
  ASSERT_FALSE(hits.empty()) << "the beam hit nothing";
  const Picture before = ReadPicture("shot_before.ppm");
  ASSERT_GT(before.width, 0);
  auto spark = [](const Picture& p, int x, int y) {
    const unsigned char* c = p.At(x, y);
    return c[0] >= 235 && c[1] >= 180 && c[2] >= 70 && c[2] <= 215;
  };
  int most = 0;
  for (const auto& [frame, name] : pictures) {
    const Picture p = ReadPicture(name.c_str());
    ASSERT_EQ(p.width, before.width);
    int fresh = 0;
    for (int y = p.height * 5 / 12; y < p.height * 7 / 12; ++y)
      for (int x = p.width * 5 / 12; x < p.width * 7 / 12; ++x) fresh += spark(p, x, y) && !spark(before, x, y);
    most = std::max(most, fresh);
  }
  EXPECT_GE(most, 15) << "pixels of the hit's flash round the crosshair";
}

// walkfire.keys walks at full throttle and fires alpha strikes for four seconds with no rest
// for the heat: the mech overheats. It lives (it stops, shuts down and starts again, each told
// on the HUD) or, should it die, its death names the cause in the log and on the HUD.
TEST_F(Combat, WalkingWhileFiringShutsTheMechDownWithAMessageInsteadOfKillingItSilently) {
  ASSERT_EQ(PlayLogged("walkfire.keys", 30000), 0) << Log();
  const std::string out = Log();
  const size_t at = out.find("Player mech: walked ");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string line = out.substr(at, out.find('\n', at) - at);
  const auto events = integrationtest::ReadGameEvents(events_);
  const auto messages = integrationtest::EventsOf(events, "message");
  auto told = [&](const char* text) {
    for (const auto& m : messages)
      if (m["text"].find(text) != std::string::npos) return true;
    return false;
  };
  // The script makes the pilot "Ann", the name the player's mech goes by.
  const std::string player = "Ann";
  EXPECT_GT(integrationtest::EventsOf(events, "fire",
                                      [&](const integrationtest::GameEvent& e) { return e["shooter"] == player; })
                .size(),
            3u);
  EXPECT_TRUE(told("Heat critical")) << "the shutdown by heat was not told";
  const auto deaths = integrationtest::EventsOf(
      events, "death", [&](const integrationtest::GameEvent& e) { return e["who"] == player; });
  if (line.find("state dead") == std::string::npos) {
    EXPECT_TRUE(deaths.empty()) << line;
    EXPECT_TRUE(told("systems back on line")) << "the mech never started again";
  } else {
    ASSERT_EQ(deaths.size(), 1u) << line;
    EXPECT_NE(deaths[0]["cause"], "unknown");
    EXPECT_TRUE(told("Your mech was destroyed")) << "no HUD message named the death's cause";
  }
}

// Five minutes of instant action against two enemies with the player standing still: every
// death in it is told, in the log with its cause (and the killer for a weapon's) and on the HUD
// within the second by a line naming the killer or the cause. The battle is played again up to
// the player's death with pictures through the second after it: the view leaves the cockpit,
// the mech falls and its death animation's fireballs burn where the frame before showed none.
TEST_F(Combat, EachDeathOfAnInstantActionBattleIsToldWithItsCauseAndSeen) {
  // The battle runs to the player's death and the second and a half after it.
  ASSERT_EQ(PlayScript(DuelScript({{1, "wait death player=true limit 300"}, {46, "quit"}})), 0) << Log();
  const auto events = integrationtest::ReadGameEvents(events_);
  const auto deaths = integrationtest::EventsOf(events, "death");
  const auto messages = integrationtest::EventsOf(events, "message");
  double playerDied = -1;
  long playerDiedFrame = -1;
  for (const auto& d : deaths) {
    SCOPED_TRACE(d["who"] + " at " + d["t"]);
    ASSERT_FALSE(d["who"].empty());
    EXPECT_NE(d["cause"], "unknown");
    if (d["cause"] == "weapon") {
      EXPECT_FALSE(d["killer"].empty()) << "a weapon's death names its killer";
    }
    const bool player = d["player"] == "true";
    if (player && playerDied < 0) {
      playerDied = d.Time();
      playerDiedFrame = std::lround(d.Number("frame"));
    }
    // The HUD's line: the victim ("Your mech" for the player's), the killer or the cause.
    const std::string who = player ? "Your mech" : d["who"];
    const std::string cause = d["cause"] == "heat"         ? "overheating"
                              : d["cause"] == "ammunition" ? "ammunition"
                              : d["cause"] == "fall"       ? "fall"
                              : d["cause"] == "collision"  ? "collision"
                                                           : d["killer"];
    int told = 0;
    for (const auto& m : messages)
      if (m.Time() >= d.Time() - 0.1 && m.Time() <= d.Time() + 1.0 &&
          m["text"].find(who + " was destroyed") != std::string::npos &&
          (cause.empty() || m["text"].find(cause) != std::string::npos))
        ++told;
    EXPECT_EQ(told, 1) << "the HUD's lines about this death";
  }
  ASSERT_GE(playerDied, 0) << "the enemies killed the player within five minutes";

  ExpectTheDeathFallsAndBurns(events, playerDiedFrame);
}

// The same battle with its death drawn on the OpenGL device: the player's death there falls
// and burns in the second after it as in software. The battle does not hang on the renderer
// (its mission clock runs the same), so the software rasteriser plays it to the death once for
// the death's frame; the device draws the run with the pictures.
TEST_F(Combat, OnTheDeviceThePlayersDeathFallsAndBurnsAsInSoftware) {
  ASSERT_EQ(PlayScript(DuelScript({{1, "wait death player=true limit 300"}, {2, "quit"}})), 0) << Log();
  const auto events = integrationtest::ReadGameEvents(events_);
  const auto deaths = integrationtest::EventsOf(
      events, "death", [](const integrationtest::GameEvent& e) { return e["player"] == "true"; });
  ASSERT_FALSE(deaths.empty()) << "the enemies killed the player within five minutes";
  ExpectTheDeathFallsAndBurns(events, std::lround(deaths.front().Number("frame")), true);
  EXPECT_NE(Log().find("Rendering: hardware"), std::string::npos) << "the pictures were drawn in software";
  // The device's run met the same death at the same mission time.
  const auto again =
      integrationtest::EventsOf(integrationtest::ReadGameEvents(events_), "death",
                                [](const integrationtest::GameEvent& e) { return e["player"] == "true"; });
  ASSERT_FALSE(again.empty()) << "no death in the device's run";
  EXPECT_EQ(again.front()["t"], deaths.front()["t"]);
}

// crater.keys fires a salvo of long-range missiles at the grass some 60 m ahead of the player's
// mech, on both drawing paths: the frames after it show the crater's scorched brown bowl round
// the crosshair, where the frame before showed green grass.
TEST_F(Combat, AMissileSalvoDigsACraterIntoTheGroundUnderTheCrosshair) {
  // Brown: red over green, both dark, little blue (the grass is green over red, the road grey).
  auto scorched = [](const Picture& p, int x, int y) {
    const unsigned char* c = p.At(x, y);
    return c[0] >= c[1] + 4 && c[1] < 90 && c[2] < 45;
  };
  for (const bool hardware : {false, true}) {
    SCOPED_TRACE(hardware ? "OpenGL" : "software");
    UseHardware(hardware);
    ASSERT_EQ(PlayScript(std::string(KORV3_TEST_DIR) + "/play/crater.keys"), 0) << Log();
    const auto fired = integrationtest::EventsOf(
        integrationtest::ReadGameEvents(events_), "fire",
        [](const integrationtest::GameEvent& e) { return e["shooter"] == "Ann" && e["weapon"] == "LRM20"; });
    EXPECT_FALSE(fired.empty()) << "the salvo did not leave";
    const Picture before = ReadPicture("crater_before.ppm");
    ASSERT_GT(before.width, 0);
    for (const char* name : {"crater_260.ppm", "crater_330.ppm"}) {
      const Picture after = ReadPicture(name);
      ASSERT_EQ(after.width, before.width);
      int dug = 0;
      for (int y = after.height * 5 / 12; y < after.height * 7 / 12; ++y)
        for (int x = after.width / 3; x < after.width * 2 / 3; ++x)
          dug += scorched(after, x, y) && !scorched(before, x, y);
      EXPECT_GT(dug, 1000) << name << ": pixels of the crater round the crosshair";
    }
  }
}

// missileTrails.keys fires a salvo of long-range missiles from where instant action's battle
// starts at the road ahead. While the missiles fly (they land some 23 frames after the salvo;
// the pictures 10 and 14 frames after it left), the road between the mech and the crosshair
// shows their spark trails and motor glows (their two flyout animations), where the frame
// before showed no fire colour at all; once they have landed and the impacts' sparks have
// burnt out, the trails are gone with them.
TEST_F(Combat, AMissileSalvoFliesWithItsTrailsAlongTheRoad) {
  ASSERT_EQ(PlayScript(std::string(KORV3_TEST_DIR) + "/play/missileTrails.keys"), 0) << Log();
  const auto fired = integrationtest::EventsOf(
      integrationtest::ReadGameEvents(events_), "fire",
      [](const integrationtest::GameEvent& e) { return e["shooter"] == "Ann" && e["weapon"] == "LRM20"; });
  ASSERT_FALSE(fired.empty()) << "the salvo did not leave";
  const Picture before = ReadPicture("trails_before.ppm");
  ASSERT_GT(before.width, 0);
  // Fire-coloured pixels that were not there before, on the road below the crosshair.
  auto sparks = [&](const Picture& p) {
    int n = 0;
    for (int y = p.height / 2; y < p.height * 3 / 4; ++y)
      for (int x = p.width / 4; x < p.width * 3 / 4; ++x) n += p.Fire(x, y) && !before.Fire(x, y);
    return n;
  };
  for (const char* name : {"trails_10.ppm", "trails_14.ppm"}) {
    const Picture p = ReadPicture(name);
    ASSERT_EQ(p.width, before.width);
    EXPECT_GT(sparks(p), 100) << name << ": the flying missiles' trails";
  }
  const Picture after = ReadPicture("trails_after.ppm");
  ASSERT_EQ(after.width, before.width);
  EXPECT_LT(sparks(after), 20) << "trails left behind after the missiles landed";
}

// wobble.keys puts the player in a quenlet and fires two of its streak missiles down the road
// from where instant action's battle starts, the second once the launcher has reloaded. The
// same battle is played again with the missiles' wobble taken out of the run tree's weapons
// file. A wobble draws random numbers of its own, so nothing else of the two battles differs:
// the picture before the launch is the same to the pixel and the missiles leave on the same
// frames. In flight each wobbling missile (its motor's glow and trail, far down the road)
// strays from where the straight one flies: every picture of its flight differs, and only
// round the middle of the view, where the missiles are.
TEST_F(Combat, StreakMissilesWobbleOffTheLineTheyWouldFlyStraight) {
  const std::string script = std::string(KORV3_TEST_DIR) + "/play/wobble.keys";
  const char* const names[] = {"wobble_before.ppm", "wobble_1_6.ppm",  "wobble_1_14.ppm",
                               "wobble_1_22.ppm",   "wobble_1_30.ppm", "wobble_2_6.ppm",
                               "wobble_2_14.ppm",   "wobble_2_22.ppm", "wobble_2_30.ppm"};
  // The streak missiles' launches and the pictures of one battle.
  auto play = [&](std::vector<std::string>* launches, std::vector<Picture>* pictures) {
    ASSERT_EQ(PlayScript(script), 0) << Log();
    for (const auto& e : integrationtest::EventsOf(
             integrationtest::ReadGameEvents(events_), "fire",
             [](const integrationtest::GameEvent& f) { return f["shooter"] == "Ann" && f["weapon"] == "StreakSRM4"; }))
      launches->push_back(e["t"]);
    for (const char* name : names) {
      pictures->push_back(ReadPicture(name));
      ASSERT_GT(pictures->back().width, 0) << name;
    }
  };
  std::vector<std::string> wobbling, straight;
  std::vector<Picture> wobblingPictures, straightPictures;
  play(&wobbling, &wobblingPictures);
  ASSERT_EQ(wobbling.size(), 2u) << "the two streak missiles did not leave";

  const std::string weapons = bin_ + "/../data/common/qrdr/weapons.qrd";
  std::string text = korv3test::readFile(weapons);
  const size_t at = text.find(" RANDOM_DEVIATION 1");
  ASSERT_NE(at, std::string::npos) << "the sample weapons wobble no more";
  text.erase(at, std::strlen(" RANDOM_DEVIATION 1"));
  ASSERT_EQ(text.find(" RANDOM_DEVIATION 1"), std::string::npos) << "only the streak missiles should wobble";
  std::ofstream(weapons, std::ios::binary) << text;
  fs::remove_all(Home());
  fs::create_directories(Home());
  Install();
  play(&straight, &straightPictures);
  EXPECT_EQ(straight, wobbling) << "the missiles left on other frames";

  auto differing = [&](size_t i) {
    const Picture &a = wobblingPictures[i], &b = straightPictures[i];
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    int n = 0, outside = 0;
    for (int y = 0; y < std::min(a.height, b.height); ++y)
      for (int x = 0; x < std::min(a.width, b.width); ++x)
        if (std::memcmp(a.At(x, y), b.At(x, y), 3) != 0) {
          ++n;
          outside += x < a.width / 3 || x > a.width * 2 / 3 || y < a.height / 3 || y > a.height * 2 / 3;
        }
    EXPECT_EQ(outside, 0) << "pixels that differ away from the missiles";
    return n;
  };
  EXPECT_EQ(differing(0), 0) << "the battles differ before the first launch";
  for (size_t i = 1; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_GT(differing(i), 50) << "the missile flew the straight one's line";
  }
}

// firebrand.keys chooses the threnn's "firebrand" fitting in the lab from the instant-action
// briefing, walks the player at the enemy threnn and burns her with the two flamers. The lab's
// choice reaches the battle: the player fires flamers, not the standard fitting's autocannon.
// Their beams strike her, and each second they rest on her brings its heat: in the two seconds
// after the burn her heat climbs well above where the same battle without the flames takes it
// by her own weapons alone. That battle plays the script up to the aim on her and leaves out
// the fire line: its later lines play at the passes the burn's run played them, so its
// pictures are of the same moments. She glows: bright orange just after the burn, less as she
// cools, none once she has, and none at that moment in the battle without the flames.
TEST_F(Combat, TheFirebrandChosenInTheLabBurnsTheEnemyAndHeatsHer) {
  const std::string script = std::string(KORV3_TEST_DIR) + "/play/firebrand.keys";
  // Her highest heat in the two seconds after the given time.
  auto heatAfter = [](const std::vector<integrationtest::GameEvent>& events, const std::string& who, double from) {
    double most = -1;
    for (const auto& e : integrationtest::EventsOf(
             events, "move", [&](const integrationtest::GameEvent& m) { return m["vehicle"] == who; }))
      if (e.Time() > from && e.Time() <= from + 2.0) most = std::max(most, e.Number("heat"));
    return most;
  };

  ASSERT_EQ(PlayScript(script), 0) << Log();
  const auto events = integrationtest::ReadGameEvents(events_);
  const auto chosen = integrationtest::EventsOf(
      events, "state", [](const integrationtest::GameEvent& e) { return e["lab"] == "chosen"; });
  ASSERT_FALSE(chosen.empty()) << "the lab logged no choice";
  EXPECT_EQ(chosen.back()["config"], "firebrand");
  const auto annFires = integrationtest::EventsOf(
      events, "fire", [](const integrationtest::GameEvent& e) { return e["shooter"] == "Ann"; });
  ASSERT_FALSE(annFires.empty()) << "the player never fired";
  for (const auto& e : annFires) EXPECT_EQ(e["weapon"], "Flamer") << "frame " << e["frame"];
  const auto burns = integrationtest::EventsOf(events, "hit", [](const integrationtest::GameEvent& e) {
    return e["shooter"] == "Ann" && e["weapon"] == "Flamer";
  });
  ASSERT_FALSE(burns.empty()) << "no flamer beam struck";
  const std::string enemy = burns.front()["target"];
  EXPECT_EQ(enemy, "Ysolde Marr");
  const double lastBurn = burns.back().Time();
  const double burnt = heatAfter(events, enemy, lastBurn);
  ASSERT_GE(burnt, 0.0) << "no heat of hers after the burn";
  // Her glow, in the middle of the view where she stands: the flame's bright orange on her and on
  // the ground at her feet just after the burn, almost none once she has cooled.
  auto orange = [](const Picture& p) {
    int n = 0;
    for (int y = p.height * 35 / 100; y < p.height * 75 / 100; ++y)
      for (int x = p.width * 35 / 100; x < p.width * 75 / 100; ++x) {
        const unsigned char* c = p.At(x, y);
        n += c[0] >= 200 && c[1] >= 70 && c[1] <= 190 && c[2] <= 90 && c[0] - c[1] >= 60;
      }
    return n;
  };
  const Picture burning = ReadPicture("burning.ppm"), cooling = ReadPicture("cooling.ppm"),
                cooled = ReadPicture("cooled.ppm");
  ASSERT_GT(burning.width, 0);
  ASSERT_GT(cooling.width, 0);
  ASSERT_GT(cooled.width, 0);
  const int glowing = orange(burning), dimmer = orange(cooling), cold = orange(cooled);
  EXPECT_GT(glowing, burning.width * burning.height / 200) << "no bright orange glow on her while she burns";
  // Cooling, the glow fades on her own colours (it does not darken them to brown), and it is gone
  // with her heat.
  EXPECT_GT(dimmer * 4, glowing) << "no orange left on her as she cools (" << dimmer << " of " << glowing << ")";
  EXPECT_LT(dimmer, glowing) << "she glows no less as she cools";
  EXPECT_LT(cold * 10, glowing) << "she glows as much once she has cooled";
  // Kept apart from the pictures of the battle without the flames, which take their names.
  for (const char* name : {"burning.ppm", "cooling.ppm", "cooled.ppm"}) {
    std::error_code missing;
    fs::rename(bin_ + "/" + name, bin_ + "/fire-" + name, missing);
  }

  // The same battle without the flames: the fire line left out, the lines after it a burn's
  // passes later, so that they play at the passes of the burn's run.
  auto pictureOf = [](const std::vector<integrationtest::GameEvent>& log, const std::string& file) {
    const auto p = integrationtest::EventsOf(log, "picture",
                                             [&](const integrationtest::GameEvent& e) { return e["file"] == file; });
    return p.empty() ? integrationtest::GameEvent{} : p.front();
  };
  const integrationtest::GameEvent aimed = pictureOf(events, "aimed.ppm"),
                                   burningShot = pictureOf(events, "burning.ppm");
  ASSERT_FALSE(aimed["frame"].empty() || burningShot["frame"].empty()) << "the pictures of the aim and the burn";
  const long burn = std::lround(burningShot.Number("frame") - aimed.Number("frame"));
  std::ifstream in(script);
  std::string quiet, line;
  long aimedLine = -1, shift = 0;
  while (std::getline(in, line)) {
    const long frame = std::isdigit(static_cast<unsigned char>(line[0])) ? std::stol(line) : -1;
    if (line.find(" picture aimed.ppm") != std::string::npos) aimedLine = frame;
    if (frame >= 0 && line.find(" fire ") != std::string::npos) continue;
    if (line.find(" picture burning.ppm") != std::string::npos) shift = aimedLine + burn - frame;
    quiet += frame >= 0 && shift > 0 ? std::to_string(frame + shift) + line.substr(line.find(' ')) + "\n" : line + "\n";
  }
  ASSERT_GT(shift, 0) << "the script aims, fires and then takes the picture of the burn";
  const std::string quietPath = bin_ + "/firebrandHeld.keys";
  std::ofstream(quietPath) << quiet;
  fs::remove_all(Home());
  fs::create_directories(Home());
  Install();
  ASSERT_EQ(PlayScript(quietPath), 0) << Log();
  const auto held = integrationtest::ReadGameEvents(events_);
  EXPECT_TRUE(
      integrationtest::EventsOf(held, "fire", [](const integrationtest::GameEvent& e) { return e["shooter"] == "Ann"; })
          .empty())
      << "the player fired in the battle without the flames";
  EXPECT_EQ(pictureOf(held, "aimed.ppm")["t"], aimed["t"]) << "the battle without the flames went otherwise";
  EXPECT_EQ(pictureOf(held, "burning.ppm")["t"], burningShot["t"]) << "its picture of the burn's moment";
  const double own = heatAfter(held, enemy, lastBurn);
  ASSERT_GE(own, 0.0) << "no heat of hers in the battle without the flames";
  EXPECT_GT(burnt, own + 0.1) << "the flames brought her no heat of their own";
  // The same moment without the flames: her skin and the ground hold no such orange.
  const Picture unburnt = ReadPicture("burning.ppm");
  ASSERT_GT(unburnt.width, 0);
  EXPECT_LT(orange(unburnt) * 10, glowing) << "as much orange at that moment without the flames";
}

// shoreCrater.keys fires a salvo of long-range missiles at the lake basin's shore, onto the
// grass just before its sand, where the sand runs a few metres past the edge of the cell the
// mech stands in (the next cell holds it) and the crater's rim reaches over it. The crater
// shows whole: a scorched bowl cut through grass and sand alike, with the grass below its near
// rim and the sand above its far rim, and no band of sand left across it. The same on the
// OpenGL device, where the crater's cut must reach the device's copy of the ground too. The
// script aims the salvo at a point of the ground and walks up to some 50 m short of the
// crater, where the torso's pitch still brings the view onto it.
TEST_F(Combat, ASalvoAtTheLakeShoreDigsACraterAcrossTheCellEdge) {
  // The device's sun leaves this slope at about half the software path's light: the darkest
  // texels of its sand would pass for scorched ground under the software path's bounds.
  int light = 1;
  auto scorched = [&light](const Picture& p, int x, int y) {
    const unsigned char* c = p.At(x, y);
    return c[0] >= c[1] + 4 && c[1] * light < 90 && c[2] * light < 45;
  };
  // The shore's sand: a pale brown, red over green over blue, by its hue rather than its
  // brightness.
  auto sand = [](const Picture& p, int x, int y) {
    const unsigned char* c = p.At(x, y);
    return c[0] > 80 && c[0] > c[1] && c[1] > c[2] && c[2] > 45 && c[0] * 5 >= c[2] * 7;
  };
  auto grass = [](const Picture& p, int x, int y) {
    const unsigned char* c = p.At(x, y);
    return c[1] > c[0] + 10 && c[1] > c[2] + 10;
  };
  for (const bool hardware : {false, true}) {
    SCOPED_TRACE(hardware ? "OpenGL" : "software");
    // A new per-user folder for each path: the set-up screen remembers the world chosen last,
    // and the script's click goes on from the first.
    fs::remove_all(Home());
    fs::create_directories(Home());
    Install();
    UseHardware(hardware);
    light = hardware ? 2 : 1;
    ASSERT_EQ(PlayScript(std::string(KORV3_TEST_DIR) + "/play/shoreCrater.keys"), 0) << Log();
    EXPECT_EQ(Log().find("Rendering: hardware") != std::string::npos, hardware) << "the run drew on the other path";
    const auto fired = integrationtest::EventsOf(
        integrationtest::ReadGameEvents(events_), "fire",
        [](const integrationtest::GameEvent& e) { return e["shooter"] == "Ann" && e["weapon"] == "LRM20"; });
    ASSERT_FALSE(fired.empty()) << "the salvo did not leave";
    const Picture before = ReadPicture("shore_before.ppm"), after = ReadPicture("shore_crater.ppm");
    ASSERT_GT(before.width, 0);
    ASSERT_EQ(after.width, before.width);
    // Each column of the bowl (the scorched pixels that were not there before, below the
    // middle of the view): no sand between its top and bottom, sand right above it where it
    // reaches the shore, grass below it.
    int dug = 0, columns = 0, sandInside = 0, sandAbove = 0, grassBelow = 0;
    for (int x = after.width / 4; x < after.width * 3 / 4; ++x) {
      int top = -1, bottom = -1, count = 0;
      for (int y = after.height * 5 / 12; y < after.height * 3 / 4; ++y)
        if (scorched(after, x, y) && !scorched(before, x, y)) {
          if (top < 0) top = y;
          bottom = y;
          ++count;
        }
      dug += count;
      if (count < 3) continue;
      ++columns;
      for (int y = top; y <= bottom; ++y) sandInside += sand(after, x, y);
      bool above = false;
      for (int y = top - 1; y >= top - 3 && y >= 0; --y) above = above || sand(after, x, y);
      sandAbove += above;
      bool below = false;
      for (int y = bottom + 1; y <= bottom + 3 && y < after.height; ++y) below = below || grass(after, x, y);
      grassBelow += below;
    }
    EXPECT_GT(dug, 2000) << "pixels of the crater at the shore";
    EXPECT_EQ(sandInside, 0) << "sand pixels across the crater's bowl (the ground of the next cell left uncut) in "
                             << columns << " columns";
    EXPECT_GT(sandAbove, columns / 3) << "columns of the crater whose far rim lies in the sand";
    EXPECT_GT(grassBelow, columns / 2) << "columns of the crater whose near rim lies in the grass";
  }
}

// The cockpit at the mission's start (800 x 600): the status widget sits on the console below
// the view, its bars green for a whole mech (the console's top edge runs at y 499).
TEST_F(Combat, TheCockpitStatusWidgetOfAWholeMechSitsGreenOnTheConsole) {
  const std::string script = bin_ + "/hud.keys";
  std::ofstream(script) << integrationtest::kIntoMission << "60 picture hud.ppm\n62 quit\n";
  ASSERT_EQ(PlayScript(script), 0) << Log();
  const playcheck::Picture shot = playcheck::ReadPpm(bin_ + "/hud.ppm");
  ASSERT_EQ(shot.width, 800);
  ASSERT_EQ(shot.height, 600);
  // The status widget's bars: green, and all of them below the console's edge (the speed and
  // fuel gauges stand above y 420).
  int green = 0, red = 0, above = 0;
  for (int y = 420; y < 600; ++y)
    for (int x = 640; x < 780; ++x) {
      const uint8_t* p = shot.At(x, y);
      const bool g = p[1] > 150 && p[0] < 60 && p[2] < 60;
      const bool r = p[0] > 150 && p[1] < 60 && p[2] < 60;
      green += g;
      red += r;
      if ((g || r) && y < 499) ++above;
    }
  EXPECT_GT(green, 500) << "the status bars of a whole mech are green";
  EXPECT_EQ(red, 0) << "a whole mech shows no lost armour";
  EXPECT_LT(above, 150) << "the status widget stands on the console (only its captions above the bars may rise)";
}

// ---- the HUD of each video mode ------------------------------------------------------------------

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  static Box Of(const std::string& text) {
    Box b;
    std::sscanf(text.c_str(), "%d %d %d %d", &b.left, &b.top, &b.right, &b.bottom);
    return b;
  }
  bool Meets(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
  bool Inside(const Box& o) const { return left >= o.left && top >= o.top && right <= o.right && bottom <= o.bottom; }
  std::string Text() const {
    return std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right) + " " +
           std::to_string(bottom);
  }
};

// The words tesseract reads in a part of a picture: by default the light HUD text on its dark
// green backdrop made dark on white, scaled up by whole pixels, softened and thresholded (the
// row font's "m" otherwise reads as "rn"); `prepare` gives other steps of convert for other
// text. Empty when tesseract or convert is missing.
std::string OcrPart(const std::string& picture, const Box& part,
                    const std::string& prepare = "-colorspace Gray -negate -scale 300% -blur 0x1 -threshold 60%") {
  if (std::system("command -v tesseract >/dev/null 2>&1 && command -v convert >/dev/null 2>&1") != 0) return {};
  const std::string png = picture + ".part.png";
  const std::string crop = std::to_string(part.right - part.left) + "x" + std::to_string(part.bottom - part.top) + "+" +
                           std::to_string(part.left) + "+" + std::to_string(part.top);
  const std::string convert =
      "convert '" + picture + "' -crop " + crop + " +repage " + prepare + " '" + png + "' >/dev/null 2>&1";
  if (std::system(convert.c_str()) != 0) return {};
  const std::string read = "OMP_THREAD_LIMIT=1 tesseract '" + png + "' '" + png + "' --psm 6 >/dev/null 2>&1";
  if (std::system(read.c_str()) != 0) return {};
  return korv3test::readFile(png + ".txt");
}

// The cockpit HUD at the sample mission's start in the two in-game modes the graphics options
// offer (the per-user settings store as the options screen leaves it). The HUD logs where its
// texts stand: no two of them overlap, each row of the weapon list and the equipment panel stays
// inside its backdrop, and OCR of the picture reads every weapon of the sample loadout (and the
// anti-missile system) whole. The status widget of the whole mech stands on the console with
// every bar full, the left and right locations alike, and ends clear of the picture's bottom.
TEST_F(Combat, TheHudOfEachModeReadsWholeWithNoTwoTextsOverlapping) {
  struct Mode {
    int setting, width, height;
  };
  const Mode modes[] = {{5, 640, 480}, {6, 800, 600}};
  const std::vector<std::string> loadout = {"Medium Laser", "Autocannon 10", "Long-Range Missiles 20"};
  for (const Mode& m : modes) {
    SCOPED_TRACE(std::to_string(m.width) + " x " + std::to_string(m.height));
    korv3test::writeFile(Home() + "/user.reg",
                         "# korv3 registry store\n\n[SOFTWARE\\Westmoor\\Korvath 3\\1.0]\n"
                         "\"InGameVMode\"=dword:0000000" +
                             std::to_string(m.setting) + "\n");
    const std::string script = bin_ + "/hudMode.keys";
    std::ofstream(script) << integrationtest::kIntoMission << "60 picture hudMode.ppm\n62 quit\n";
    ASSERT_EQ(PlayScript(script), 0) << Log();
    const playcheck::Picture shot = playcheck::ReadPpm(bin_ + "/hudMode.ppm");
    ASSERT_EQ(shot.width, m.width);
    ASSERT_EQ(shot.height, m.height);

    const auto events = integrationtest::ReadGameEvents(events_);
    const auto texts = integrationtest::EventsOf(
        events, "screen", [](const integrationtest::GameEvent& e) { return e["name"] == "hud text"; });
    ASSERT_GT(texts.size(), 8u) << "the HUD logs where its texts stand";
    const Box screen{0, 0, m.width, m.height};
    Box panels{m.width, m.height, 0, 0};
    for (size_t i = 0; i < texts.size(); ++i) {
      const Box a = Box::Of(texts[i]["box"]);
      EXPECT_TRUE(a.Inside(screen)) << texts[i]["text"] << " at " << a.Text();
      if (texts[i].Has("panel")) {
        const Box panel = Box::Of(texts[i]["panel"]);
        EXPECT_TRUE(a.Inside(panel)) << texts[i]["text"] << " at " << a.Text() << " runs past its backdrop "
                                     << panel.Text();
        panels = {std::min(panels.left, panel.left), std::min(panels.top, panel.top),
                  std::max(panels.right, panel.right), std::max(panels.bottom, panel.bottom)};
      }
      for (size_t k = i + 1; k < texts.size(); ++k)
        EXPECT_FALSE(a.Meets(Box::Of(texts[k]["box"])))
            << texts[i]["text"] << " at " << a.Text() << " and " << texts[k]["text"] << " at " << texts[k]["box"];
    }
    std::vector<std::string> listed;
    for (const auto& t : texts)
      if (t["what"] == "weapon") listed.push_back(t["text"]);
    for (const std::string& w : loadout)
      EXPECT_NE(std::find(listed.begin(), listed.end(), w), listed.end()) << w << " is not listed";

    ASSERT_LT(panels.left, panels.right) << "no weapon list";
    const std::string words = OcrPart(
        bin_ + "/hudMode.ppm",
        {panels.left - 1, panels.top - 1, std::min(panels.right + 1, m.width), std::min(panels.bottom + 1, m.height)});
    if (words.empty()) {
      std::printf("tesseract or convert is not installed: the weapon names are not read back\n");
    } else {
      for (const std::string& w : loadout) EXPECT_NE(words.find(w), std::string::npos) << w << " in: " << words;
      EXPECT_NE(words.find("Anti-Missile System"), std::string::npos) << words;
    }

    const auto status = integrationtest::EventsOf(events, "screen", [](const integrationtest::GameEvent& e) {
      return e["name"] == "hud status" && e["display"] == "side";
    });
    ASSERT_EQ(status.size(), 1u) << "the side display shows the status widget";
    const Box display = Box::Of(status[0]["display box"]);
    EXPECT_GE(display.top, m.height * 5 / 6) << "the display stands on the console";
    EXPECT_LE(display.bottom, m.height - m.height / 40) << "the display ends clear of the picture's bottom";
    struct Bar {
      int x, y, width, length, intact;
    };
    std::vector<Bar> bars;
    std::istringstream in(status[0]["bars"]);
    std::string one;
    while (std::getline(in, one, ';')) {
      Bar b{};
      std::sscanf(one.c_str(), "%d %d %d %d %d", &b.x, &b.y, &b.width, &b.length, &b.intact);
      bars.push_back(b);
    }
    ASSERT_EQ(bars.size(), 11u);
    for (const Bar& b : bars) {
      EXPECT_GT(b.length, 0);
      EXPECT_EQ(b.intact, b.length) << "a whole mech's bar is full";
      EXPECT_TRUE((Box{b.x, b.y, b.x + b.width, b.y + b.length}.Inside(display))) << "a bar outside its display";
    }
    // Head; torso left front and rear, centre front and rear, right front and rear; arms; legs.
    const std::pair<int, int> mirrored[] = {{1, 5}, {2, 6}, {7, 8}, {9, 10}};
    for (auto [l, r] : mirrored) EXPECT_EQ(bars[l].length, bars[r].length) << "bars " << l << " and " << r;
  }
}

// shot.keys with the mech by the radio tower targeted: the target display under the view names
// it as a player reads it, by its pilot and its chassis with the distance ("Varga Tess",
// "Threnn (156m)"), in the display's red over the scene (OCR of the red alone).
TEST_F(Combat, TheTargetDisplayNamesTheTargetsPilotAndChassis) {
  ASSERT_EQ(PlayLogged("shot.keys", 30000), 0) << Log();
  const std::string words = OcrPart(bin_ + "/shot_before.ppm", {30, 470, 250, 510},
                                    "-fx '(r>0.6 && g<0.35 && b<0.35) ? 0 : 1' -scale 400% -blur 0x1 -threshold 50%");
  if (words.empty()) GTEST_SKIP() << "tesseract or convert is not installed";
  EXPECT_NE(words.find("Varga Tess"), std::string::npos) << words;
  EXPECT_NE(words.find("Threnn ("), std::string::npos) << words;
  EXPECT_EQ(words.find("threnn_"), std::string::npos) << "an internal name: " << words;
}

}  // namespace
