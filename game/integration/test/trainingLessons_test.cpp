// Training as a player goes through it: the lesson picker's heading says it lists the training
// lessons, each lesson's description reads whole inside the record's panel and its line says
// whether it is passed; a lesson played to its end tells its
// result on the picker the player comes back to, and a lesson left before its end says it was
// not passed.
#include <string>
#include <vector>

#include "playScenario.h"

namespace {

using integrationtest::EventsOf;
using integrationtest::GameEvent;
using playcheck::Picture;

class TrainingLessons : public integrationtest::PlayScenario {
 protected:
  // The picker's right half: the heading (340, 58), the lesson's name, description and whether
  // it is passed, and the last lesson's result (340, 190, lower under a long description), read
  // on its own.
  std::string Record(const std::string& shot) {
    const Picture p = Shot(shot);
    if (p.Empty()) return "";
    return ReadText(playcheck::Crop(p, 330, 52, 300, 180, 10), shot + "-record");
  }
  // The lesson's completion line alone: at (340, 150) under a description of one line, a line
  // lower under one of two.
  std::string Completion(const std::string& shot, int top) {
    const Picture p = Shot(shot);
    if (p.Empty()) return "";
    return ReadText(playcheck::Crop(p, 334, top - 4, 200, 22, 10), shot + "-completion");
  }
  // The lesson's description alone, inside the record's panel (340..610) from below the
  // lesson's name to above its completion line.
  std::string Description(const std::string& shot, int completion) {
    const Picture p = Shot(shot);
    if (p.Empty()) return "";
    return ReadText(playcheck::Crop(p, 334, 114, 276, completion - 118, 2), shot + "-description");
  }
  // Pixels of light text between the record's panel and the screen's right edge, where nothing
  // of the picker is written.
  static int TextRightOfThePanel(const Picture& p) {
    const Picture mask = playcheck::BrightTextMask(playcheck::Crop(p, 612, 52, 28, 200));
    int n = 0;
    for (int y = 0; y < mask.height; ++y)
      for (int x = 0; x < mask.width; ++x) n += mask.At(x, y)[0] == 0;
    return n;
  }
};

TEST_F(TrainingLessons, PassingTheFirstLessonTellsItsResultAndMarksItPassedOnThePicker) {
  ASSERT_EQ(PlayScenarioScript("passFirstLesson.keys"), 0) << Log();
  const auto events = Events();
  ASSERT_FALSE(
      EventsOf(events, "state", [](const GameEvent& e) { return e["training"] == "passed" && e["scenario"] == "1"; })
          .empty())
      << "the first lesson did not end passed";
  const struct {
    const char* shot;
    std::vector<std::string> must, mustNot;
    bool passed;                           // the lesson shown
    std::vector<std::string> description;  // read whole inside the panel
    int completion;                        // the completion line's top
    const char* what;
  } screens[] = {
      {"picker.ppm",
       {"Training lessons", "Basic movement"},
       {"Record", "Lesson passed", "Lesson not passed"},
       false,
       {"Walk, turn, jump", "torso twist."},
       150,
       "the picker before any lesson"},
      {"passed.ppm",
       {"Training lessons", "Weapons", "Lesson passed: Basic movement"},
       {},
       false,
       {"Aim, group and fire", "targets on", "the range."},
       168,
       "the picker after the first lesson, offering the next"},
      {"first.ppm",
       {"Basic movement", "Lesson passed: Basic movement"},
       {},
       true,
       {"Walk, turn, jump", "torso twist."},
       150,
       "the first lesson on the picker, once passed"},
      {"left.ppm",
       {"Weapons", "Lesson not passed: Weapons"},
       {"Lesson passed"},
       false,
       {"Aim, group and fire", "targets on", "the range."},
       168,
       "the picker after the second lesson was left"},
  };
  for (const auto& s : screens) {
    PLAY_CHECK(playcheck::CheckText(Record(s.shot), s.must, s.mustNot, s.what));
    PLAY_CHECK(playcheck::CheckText(Completion(s.shot, s.completion), {s.passed ? "Passed" : "Not passed yet"},
                                    {s.passed ? "Not" : "Lesson"}, std::string(s.what) + ", its completion"));
    // The description is whole inside its panel: nothing of it beyond the panel's right edge,
    // its last words wrapped onto a line of their own rather than off the screen.
    PLAY_CHECK(playcheck::CheckText(Description(s.shot, s.completion), s.description, {"Not passed", "Lesson"},
                                    std::string(s.what) + ", the lesson's description"));
    EXPECT_EQ(TextRightOfThePanel(Shot(s.shot)), 0) << s.what << ": text beyond the record's panel";
  }
}

}  // namespace
