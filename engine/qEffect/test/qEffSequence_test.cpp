// The event sequencer seen through notify codes: start conditions, events sharing a frame,
// loops, conditional blocks, dormant sequences, and records that make an animation corrupt.
#include "effFixture.h"

namespace {

// One row is a whole run: a definition, how often and how fast it is stepped, and what must come
// out. The row is plain data, so a new sequencer rule is tested by adding a row.
struct SequenceCase {
  const char* name;
  const char* sequences;  // the definition's sequence keys
  float dt;
  // The log holds one separator fewer than this count, because the first frame opens the log
  // without one: 6 frames make the five bars of "1|||2|3 0|".
  int frames;
  const char* log;  // codes per frame, frames separated by '|'
  uint8_t state;    // after the frames
};

// The rows ending in EXECUTED show a code 0 when the animation ends; the corrupt rows and the
// endless loop show none. In StartConditions, code 1 comes in frame 1, code 2 waits 1.5 after that
// event (three steps of 0.5, so frame 4), and code 3 waits for 2.5 from the start (frame 5). A
// LOOP that goes back resumes in the next frame, so count 3 gives code 5 in three frames, and the
// third pass falls through to 6 and 0. In LoopByTime the limit 2.0 is met in frame 4.
const SequenceCase kCases[] = {
    {"StartConditions",
     "sequence (\"main\" events ((NOTIFY cond 2 time 0 code 1) (NOTIFY cond 3 time 1.5 code 2)"
     " (NOTIFY cond 1 time 2.5 code 3)))",
     0.5f, 6, "1|||2|3 0|", ANIM_STATE_EXECUTED},
    {"ThreeInstantEventsShareAFrame",
     "sequence (\"main\" events ((NOTIFY code 1) (NOP) (NOTIFY code 2) (NOP2) (NOTIFY code 3)))", 0.5f, 2, "1 2 3 0|",
     ANIM_STATE_EXECUTED},
    {"LoopBackThreeTimes", "sequence (\"main\" events ((NOTIFY code 5) (LOOP count 3) (NOTIFY code 6)))", 0.5f, 4,
     "5|5|5 6 0|", ANIM_STATE_EXECUTED},
    {"LoopBackForever", "sequence (\"main\" events ((NOTIFY code 5) (LOOP count -1)))", 0.5f, 4, "5|5|5|5",
     ANIM_STATE_RUNNING},
    {"LoopByTime",
     "sequence (\"main\" events ((NOTIFY code 5) (NOP cond 3 time 0.5) (LOOP limit 2.0) (NOTIFY code 6)))", 0.5f, 5,
     "5||5|6 0|", ANIM_STATE_EXECUTED},
    {"ElseIfBranch",
     "sequence (\"main\" events ((IF test NEVER) (NOTIFY code 1) (ELSE_IF test VIEW) (NOTIFY code 2) (ELSE)"
     " (NOTIFY code 3) (END_IF) (NOTIFY code 4)))",
     0.5f, 1, "2 4 0", ANIM_STATE_EXECUTED},
    {"IfBranch",
     "sequence (\"main\" events ((IF test RANDOM value 1.0) (NOTIFY code 1) (ELSE) (NOTIFY code 3) (END_IF)"
     " (NOTIFY code 4)))",
     0.5f, 1, "1 4 0", ANIM_STATE_EXECUTED},
    {"ElseBranch",
     "sequence (\"main\" events ((IF test NEVER) (NOTIFY code 1) (ELSE_IF test HARDWARE) (NOTIFY code 2) (ELSE)"
     " (NOTIFY code 3) (END_IF)))",
     0.5f, 1, "3 0", ANIM_STATE_EXECUTED},
    {"FailedIfAtTheEnd", "sequence (\"main\" events ((NOTIFY code 1) (IF test NEVER) (NOTIFY code 2)))", 0.5f, 1, "1 0",
     ANIM_STATE_EXECUTED},
    {"DormantSequenceWokenAndDormantAgain",
     "sequence (\"main\" events ((NOTIFY code 1) (START_SEQUENCE name \"sleeper\") (NOTIFY cond 3 time 1 code 2)"
     " (START_SEQUENCE name \"sleeper\")))"
     " sequence (\"sleeper\" mode 3 events ((NOTIFY code 9)))",
     0.5f, 3, "1 9||2 9 0", ANIM_STATE_EXECUTED},
    {"StoppedSequence",
     "sequence (\"main\" events ((STOP_SEQUENCE name \"other\") (NOTIFY code 1)))"
     " sequence (\"other\" events ((NOTIFY cond 3 time 1 code 7)))",
     0.5f, 3, "1 0||", ANIM_STATE_EXECUTED},
    {"NoSequencesStopsAtOnce", "", 0.5f, 2, "0|", ANIM_STATE_EXECUTED},
    {"InvalidTypeCode", "sequence (\"main\" events ((NOTIFY code 1) (RAW type 29)))", 0.5f, 3, "1||",
     ANIM_STATE_CORRUPT},
    {"TypeCodeBeyondTheTable", "sequence (\"main\" events ((RAW type 43)))", 0.5f, 3, "||", ANIM_STATE_CORRUPT},
    {"ZeroSizeRecord", "sequence (\"main\" events ((RAW type 39 size 0)))", 0.5f, 3, "||", ANIM_STATE_CORRUPT},
    {"SizePastTheData", "sequence (\"main\" events ((RAW type 39 size 100)))", 0.5f, 3, "||", ANIM_STATE_CORRUPT},
    {"PayloadShortOfItsType", "sequence (\"main\" events ((RAW type 35 size 12)))", 0.5f, 3, "||", ANIM_STATE_CORRUPT},
    {"TruncatedHeader", "sequence (\"main\" size 20 events ((NOTIFY code 1) (NOP)))", 0.5f, 2, "1|",
     ANIM_STATE_CORRUPT},
    {"InvalidStartCondition", "sequence (\"main\" events ((NOTIFY cond 7 code 1)))", 0.5f, 2, "|", ANIM_STATE_CORRUPT},
};

// GoogleTest finds this by argument lookup and prints the row's name in its messages, where it
// would otherwise dump the struct's bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class SequenceTest : public EffTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceTest, NotifyCodesFrameByFrame) {
  const SequenceCase& c = GetParam();
  // The definition names "door" as its root, so the node is put in the scene before the definition
  // is loaded.
  object("door");
  ASSERT_EQ(load(std::string("ANIMATIONS ((\"anim\" root \"door\" ") + c.sequences + "))"), 0);
  QEffAnimation* a = qEffAnimFind("anim");
  ASSERT_NE(a, nullptr);
  NotifyLog log;
  // The callback gets the log through its user argument and must be set before the start, or codes
  // sent in the first frame would be missed.
  qEffAnimSetCallback(a, NotifyLog::record, &log);
  ASSERT_EQ(qEffAnimStart(a, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0), a);
  for (int f = 0; f < c.frames; ++f) {
    // The separator goes in before each frame but the first, so a frame that sends nothing still
    // leaves its empty place in the text.
    if (f > 0) log.nextFrame();
    frame(c.dt);
  }
  EXPECT_EQ(log.text, c.log);
  EXPECT_EQ(a->state, c.state);
  // A corrupt animation is reported once, however many frames follow.
  EXPECT_EQ(qErrCount("Corrupt animation:"), c.state == ANIM_STATE_CORRUPT ? 1 : 0);
}

// The row's name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Events, SequenceTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SequenceCase>& i) { return std::string(i.param.name); });

// The loop has no end, so the animation's clock could grow without limit. Two steps of 50000 would
// make 100000, but elapsed stops at 86400 and the animation goes on running.
TEST_F(EffTest, ForeverLoopCapsTheElapsedTime) {
  object("door");
  ASSERT_EQ(load("ANIMATIONS ((\"anim\" root \"door\" sequence (\"main\" events ((NOTIFY code 5) (LOOP count -1)))))"),
            0);
  QEffAnimation* a = qEffAnimFind("anim");
  ASSERT_NE(qEffAnimStart(a, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
  frame(50000);
  EXPECT_FLOAT_EQ(a->elapsed, 50000);
  frame(50000);
  EXPECT_FLOAT_EQ(a->elapsed, 86400);
  EXPECT_EQ(a->state, ANIM_STATE_RUNNING);
}

// Nothing is started here: the marks and the codes come from the loaded definitions alone. "quiet"
// holds just a NOP, so the walk passes over it and gives "loud" first, then null.
TEST_F(EffTest, NotifyEventsMarkTheDefinitionAndAreListed) {
  object("door");
  ASSERT_EQ(load("ANIMATIONS ((\"quiet\" root \"door\" sequence (\"s\" events ((NOP))))"
                 " (\"loud\" root \"door\" sequence (\"s\" events ((NOTIFY code 3) (NOTIFY code 8)))))"),
            0);
  QEffAnimation* loud = qEffAnimFind("loud");
  EXPECT_EQ(qEffAnimNextWithCallbacks(nullptr), loud);
  EXPECT_EQ(qEffAnimNextWithCallbacks(loud), nullptr);
  std::vector<uint32_t> codes;
  // The lambda captures nothing, so it converts to a plain function pointer; the vector reaches it
  // through the void pointer. The codes arrive in the order of the events, 3 and then 8.
  qEffAnimForEachCallbackEvent(
      loud, [](QEffAnimation*, void* arg, uint32_t code) { static_cast<std::vector<uint32_t>*>(arg)->push_back(code); },
      &codes);
  EXPECT_EQ(codes, (std::vector<uint32_t>{3, 8}));
}

}  // namespace
