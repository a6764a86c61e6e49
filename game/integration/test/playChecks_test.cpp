// The play scenarios' checks on inputs made here, each shown to hold and to fail: a dialog
// with its labels and one with a label removed (read back by OCR), a log with and without the
// events a scenario wants (written by the game's own event log), a mission picture with and
// without its HUD, a capture with and without a sound where the log says one starts, and a
// picture that fills its frame against a small island in a large one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/eventLog.h"
#include "core/plText.h"
#include "eventLogReader.h"
#include "playCheck.h"
#include "testSupport.h"

namespace {

using playcheck::Picture;

// ---- text read back ----------------------------------------------------------------------------------

// A dialog as the game draws one: light labels on a dark screen with button frames, 640 x 480.
Picture TestDialog(const std::vector<std::string>& labels) {
  std::vector<uint16_t> pixels(640 * 480, 0);
  plFontDesc desc;
  desc.height = -16;
  desc.quality = 4;
  plFont* font = plTextCreateFont(desc);
  if (!font) return Picture{};
  const plTextTarget target{pixels.data(), 640, 480, 640 * 2, 6};
  for (size_t i = 0; i < labels.size(); ++i) {
    const int y = 100 + static_cast<int>(i) * 50;
    for (int x = 40; x < 200; ++x) pixels[(y - 6) * 640 + x] = pixels[(y + 24) * 640 + x] = 0x4A69;
    if (!labels[i].empty()) plTextDraw(font, target, 60, y, labels[i], 0xF0F0F0);
  }
  plTextFreeFont(font);
  Picture p = playcheck::MakePicture(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint16_t v = pixels[y * 640 + x];
      uint8_t* c = p.At(x, y);
      c[0] = static_cast<uint8_t>((v >> 11) * 255 / 31);
      c[1] = static_cast<uint8_t>(((v >> 5) & 63) * 255 / 63);
      c[2] = static_cast<uint8_t>((v & 31) * 255 / 31);
    }
  return p;
}

TEST(PlayChecks, TextReadBackFindsEveryLabelAndNamesTheOneRemoved) {
  if (playcheck::Which("tesseract").empty()) GTEST_SKIP() << "tesseract is not installed";
  if (!plTextAvailable()) GTEST_SKIP() << "no outline fonts";
  const std::vector<std::string> words = {"Campaign", "Training", "Options", "Credits", "Quit"};
  std::string error;
  const std::string whole = playcheck::Ocr(TestDialog(words), "whole", &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(playcheck::CheckText(whole, words, {"Leftover"}, "the test dialog"), "");

  std::vector<std::string> missing = words;
  missing[2] = "";  // Options
  const std::string less = playcheck::Ocr(TestDialog(missing), "less", &error);
  const std::string failed = playcheck::CheckText(less, words, {}, "the test dialog");
  EXPECT_NE(failed.find("words not read on the screen: Options"), std::string::npos) << failed;

  // Words of the previous screen still there are named too.
  const std::string stale = playcheck::CheckText(whole, {}, {"Credits"}, "the next screen");
  EXPECT_NE(stale.find("still read: Credits"), std::string::npos) << stale;
}

// ---- the event log -----------------------------------------------------------------------------------

// Writes the events through the game's own log and reads them back.
std::vector<integrationtest::GameEvent> Logged(const std::function<void()>& write) {
  EventLogOpenFile("events.log");
  write();
  EventLogClose();
  auto events = integrationtest::ReadGameEvents("events.log");
  std::remove("events.log");
  return events;
}

TEST(PlayChecks, TheEventLogChecksFindTheEnemyEngagingAndTheAiSwitchedOnOnlyWhenLogged) {
  struct Case {
    const char* name;
    bool aiOn, enemyFires, playerDamaged;
    double at;  // mission time of the fire and damage
    bool engages;
  };
  const Case cases[] = {
      {"all within the minute", true, true, true, 12.0, true},     {"no enemy fire", true, false, true, 12.0, false},
      {"no damage to the player", true, true, false, 12.0, false}, {"too late", true, true, true, 75.0, false},
      {"AI never on", false, false, false, 12.0, false},
  };
  for (const Case& c : cases) {
    const auto events = Logged([&] {
      if (c.aiOn) EventLog("ai", {{"pilot", "*"}, {"change", "on"}});
      EventLogMissionTime(c.at);
      EventLog("fire", {{"shooter", "Varga Tess"}, {"weapon", "laser"}, {"player", !c.enemyFires}});
      if (c.playerDamaged)
        EventLog(
            "damage",
            {{"target", "player"}, {"part", "ltorso"}, {"amount", 0.1}, {"source", "Varga Tess"}, {"player", true}});
      EventLogMissionTime(-1);
    });
    EXPECT_EQ(playcheck::CheckEnemyEngages(events, 60.0).empty(), c.engages) << c.name;
    EXPECT_EQ(playcheck::CheckAiSwitchedOn(events).empty(), c.aiOn) << c.name;
  }
}

// ---- pictures ----------------------------------------------------------------------------------------

// The mission picture the sample mission script writes as it starts (HUD and all), and the same
// with the HUD painted over by the colour beneath it.
TEST(PlayChecks, PicturesWithAndWithoutTheHudDoNotAgreeButTheSameOnesDo) {
  const Picture hud = playcheck::ReadPpm(std::string(KORV3_TEST_DIR) + "/mission.ppm");
  ASSERT_FALSE(hud.Empty());
  Picture bare = hud;
  // The radar and heat gauges on the left, the weapon list and damage display on the right:
  // each row of those areas takes the colour of the scene at the area's inner edge.
  auto paint = [&](int x0, int x1, int y0, int y1, int from) {
    for (int y = y0 * hud.height / 480; y < y1 * hud.height / 480; ++y)
      for (int x = x0 * hud.width / 640; x < x1 * hud.width / 640; ++x) {
        const uint8_t* c = hud.At(from * hud.width / 640, y);
        std::copy(c, c + 3, bare.At(x, y));
      }
  };
  paint(0, 110, 0, 300, 115);
  paint(410, 520, 20, 380, 405);
  EXPECT_EQ(playcheck::CheckPicturesAgree(hud, hud, 4.0, "the same picture"), "");
  const std::string failed = playcheck::CheckPicturesAgree(hud, bare, 10.0, "with and without the HUD");
  EXPECT_NE(failed.find("differ by"), std::string::npos) << failed;
  // A picture of another size never agrees.
  EXPECT_NE(playcheck::CheckPicturesAgree(hud, playcheck::MakePicture(640, 480), 50.0, "sizes"), "");
}

// A part left out of the comparison: the pictures agree once the part that differs is left out
// of both, and still differ when another part differs too.
TEST(PlayChecks, APartLeftOutOfBothPicturesNoLongerCounts) {
  const Picture hud = playcheck::ReadPpm(std::string(KORV3_TEST_DIR) + "/mission.ppm");
  ASSERT_FALSE(hud.Empty());
  const int w = hud.width, h = hud.height;
  Picture other = hud;
  auto invert = [](Picture& p, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        for (int c = 0; c < 3; ++c) p.At(x, y)[c] = static_cast<uint8_t>(255 - p.At(x, y)[c]);
  };
  invert(other, w * 3 / 4, 0, w, h / 6);
  Picture a = hud, b = other;
  EXPECT_NE(playcheck::CheckPicturesAgree(a, b, 10.0, "a corner inverted"), "");
  playcheck::LeaveOut(a, b, w * 3 / 4, 0, w, h / 6);
  EXPECT_EQ(playcheck::CheckPicturesAgree(a, b, 10.0, "the corner left out"), "");
  invert(other, 0, h / 2, w / 4, h * 2 / 3);
  a = hud;
  b = other;
  playcheck::LeaveOut(a, b, w * 3 / 4, 0, w, h / 6);
  EXPECT_NE(playcheck::CheckPicturesAgree(a, b, 10.0, "another part inverted"), "");
}

// A red beam drawn from the bottom of the view to its middle, over the mission picture.
TEST(PlayChecks, ABeamDrawnIntoTheViewIsSeenAndTheSameViewIsNot) {
  const Picture view = playcheck::ReadPpm(std::string(KORV3_TEST_DIR) + "/mission.ppm");
  ASSERT_FALSE(view.Empty());
  Picture beam = view;
  for (int y = view.height / 2; y < view.height * 3 / 4; ++y)
    for (int x = view.width / 2 - 1; x <= view.width / 2 + 1; ++x) {
      uint8_t* c = beam.At(x + (y - view.height / 2) / 4, y);
      c[0] = 250;
      c[1] = 40;
      c[2] = 40;
    }
  EXPECT_EQ(playcheck::CheckColourAppeared(view, beam, 40, "the beam"), "");
  EXPECT_NE(playcheck::CheckColourAppeared(view, view, 40, "no beam"), "");
}

TEST(PlayChecks, APictureFillsItsFrameOnlyWhenWhatIsDrawnReachesItsEdges) {
  struct Case {
    const char* name;
    int frameW, frameH, drawnW, drawnH;
    bool fills;
  };
  const Case cases[] = {
      {"whole frame", 640, 480, 640, 480, true},
      {"4:3 picture in a wide frame, full height", 1280, 720, 960, 720, true},
      {"640 x 480 island in 1280 x 960", 1280, 960, 640, 480, false},
      {"small island", 1920, 1080, 800, 600, false},
  };
  for (const Case& c : cases) {
    Picture p = playcheck::MakePicture(c.frameW, c.frameH);
    const int x0 = (c.frameW - c.drawnW) / 2, y0 = (c.frameH - c.drawnH) / 2;
    for (int y = y0; y < y0 + c.drawnH; ++y)
      for (int x = x0; x < x0 + c.drawnW; ++x) p.At(x, y)[1] = 120;
    EXPECT_EQ(playcheck::CheckFillsFrame(p).empty(), c.fills) << c.name << ": " << playcheck::CheckFillsFrame(p);
  }
  EXPECT_NE(playcheck::CheckFillsFrame(playcheck::MakePicture(640, 480)), "") << "a black picture fills nothing";
}

// ---- sound -------------------------------------------------------------------------------------------

TEST(PlayChecks, ASoundIsHeardWhereTheCaptureHasItAndMusicThroughout) {
  playcheck::Sound s;
  s.rate = 22050;
  s.samples.assign(static_cast<size_t>(s.rate) * 4, 0.0f);
  // Quiet music over the first two seconds; a shot at 1.0 s on top of it, half a second long.
  for (size_t i = 0; i < s.samples.size(); ++i) {
    const double t = static_cast<double>(i) / s.rate;
    if (t < 2.0) s.samples[i] = static_cast<float>(0.02 * std::sin(2 * M_PI * 220 * t));
    if (t >= 1.0 && t < 1.5) s.samples[i] += static_cast<float>(0.3 * std::sin(2 * M_PI * 880 * t));
  }
  playcheck::WriteWav("capture.wav", s);
  const playcheck::Sound read = playcheck::ReadWav("capture.wav");
  ASSERT_EQ(read.rate, s.rate);
  ASSERT_EQ(read.samples.size(), s.samples.size());
  EXPECT_EQ(playcheck::CheckSoundHeard(read, 1.0, "the shot"), "");
  EXPECT_NE(playcheck::CheckSoundHeard(read, 0.4, "music alone"), "") << "music is no sound starting";
  EXPECT_NE(playcheck::CheckSoundHeard(read, 3.0, "silence"), "");
  EXPECT_NE(playcheck::CheckSoundHeard(read, 9.0, "after the end"), "");
  EXPECT_EQ(playcheck::CheckSoundThroughout(read, 0.0, 2.0, "the music"), "");
  EXPECT_NE(playcheck::CheckSoundThroughout(read, 1.0, 4.0, "music that stops"), "");
  EXPECT_NE(playcheck::CheckSoundHeard(playcheck::ReadWav("missing.wav"), 1.0, "no capture"), "");
}

// A short zap over a steady hum: heard by its attack when the hum stops as it starts (its decay
// is quieter than the hum was), not when the hum plays on at the zap's own level.
TEST(PlayChecks, AZapIsHeardByItsAttackAsALouderHumStops) {
  const struct {
    const char* name;
    double humUntil;  // seconds
    double zapAmplitude;
    bool heard;
  } cases[] = {
      {"the hum stops as the zap starts", 1.0, 0.3, true},
      {"the hum plays on over a faint zap", 3.0, 0.03, false},
  };
  for (const auto& c : cases) {
    playcheck::Sound s;
    s.rate = 22050;
    s.samples.assign(static_cast<size_t>(s.rate) * 3, 0.0f);
    for (size_t i = 0; i < s.samples.size(); ++i) {
      const double t = static_cast<double>(i) / s.rate;
      if (t < c.humUntil) s.samples[i] = static_cast<float>(0.1 * std::sin(2 * M_PI * 220 * t));
      // The zap dies away over a tenth of a second.
      if (t >= 1.0)
        s.samples[i] +=
            static_cast<float>(c.zapAmplitude * std::exp(-(t - 1.0) / 0.05) * std::sin(2 * M_PI * 1500 * t));
    }
    if (c.heard) {
      ASSERT_LT(s.Rms(1.0, 0.4), s.Rms(0.6, 0.4)) << c.name << ": the zap's window is quieter than the hum";
    }
    EXPECT_EQ(playcheck::CheckSoundHeard(s, 1.0, "the zap").empty(), c.heard)
        << c.name << ": " << playcheck::CheckSoundHeard(s, 1.0, "the zap");
  }
}

}  // namespace
