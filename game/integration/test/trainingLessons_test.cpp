// Training as a player goes through it: the lesson picker's heading says it lists the training
// lessons and each lesson's line says whether it is passed; a lesson played to its end tells its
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
  // it is passed, and the last lesson's result (340, 190), read on its own.
  std::string Record(const std::string& shot) {
    const Picture p = Shot(shot);
    if (p.Empty()) return "";
    return ReadText(playcheck::Crop(p, 330, 52, 300, 160, 10), shot + "-record");
  }
  // The lesson's completion line (340, 150) alone.
  std::string Completion(const std::string& shot) {
    const Picture p = Shot(shot);
    if (p.Empty()) return "";
    return ReadText(playcheck::Crop(p, 334, 146, 200, 22, 10), shot + "-completion");
  }
};

TEST_F(TrainingLessons, PassingTheFirstLessonTellsItsResultAndMarksItPassedOnThePicker) {
  ASSERT_EQ(PlayScenarioScript("passFirstLesson.keys"), 0) << Log();
  const auto events = Events();
  ASSERT_FALSE(EventsOf(events, "state", [](const GameEvent& e) {
                 return e["training"] == "passed" && e["scenario"] == "1";
               }).empty())
      << "the first lesson did not end passed";
  const struct {
    const char* shot;
    std::vector<std::string> must, mustNot;
    bool passed;  // the lesson shown
    const char* what;
  } screens[] = {
      {"picker.ppm", {"Training lessons", "Basic movement"}, {"Record", "Lesson passed", "Lesson not passed"}, false,
       "the picker before any lesson"},
      {"passed.ppm", {"Training lessons", "Weapons", "Lesson passed: Basic movement"}, {}, false,
       "the picker after the first lesson, offering the next"},
      {"first.ppm", {"Basic movement", "Lesson passed: Basic movement"}, {}, true,
       "the first lesson on the picker, once passed"},
      {"left.ppm", {"Weapons", "Lesson not passed: Weapons"}, {"Lesson passed"}, false,
       "the picker after the second lesson was left"},
  };
  for (const auto& s : screens) {
    PLAY_CHECK(playcheck::CheckText(Record(s.shot), s.must, s.mustNot, s.what));
    PLAY_CHECK(playcheck::CheckText(Completion(s.shot), {s.passed ? "Passed" : "Not passed yet"},
                                    {s.passed ? "Not" : "Lesson"}, std::string(s.what) + ", its completion"));
  }
}

}  // namespace
