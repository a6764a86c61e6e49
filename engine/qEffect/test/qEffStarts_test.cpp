// The first step of every start, by the state the definition is in, and the starts that take
// their points and vectors by pointer (the scene events' starts): null is zero, each records
// its own kind, and the public starts are the same starts.
#include <string>
#include <vector>

#include "../qEffLocal.h"
#include "effFixture.h"

namespace {

// The activation callback has no user argument, so the sizes it sees are gathered in a variable of
// the file. A test clears it before the start whose record it wants to count.
std::vector<uint32_t> gStartRecordSizes;
void recordStartSize(const QEffActivationRecord*, uint32_t size) { gStartRecordSizes.push_back(size); }

// The one event waits for time 5 and no frame is run in these tests, so a started animation is
// still running when its state is checked.
const char* const kStartsLongSequence = " sequence (\"s\" events ((NOP cond 1 time 5)))";

}  // namespace

// Each state is written straight into a loaded definition and one activation is tried on it. A
// refusal must return null and leave the state as it was.
TEST_F(EffTest, ActivateByTheDefinitionsState) {
  struct Case {
    const char* what;
    uint8_t state;
    // Decides whether an executed definition may start again: with "0" it does, with "-99" it has
    // had its one run and is refused.
    const char* rearm;
    bool starts;
  };
  const Case cases[] = {
      {"ready", ANIM_STATE_READY, "0", true},
      {"executed", ANIM_STATE_EXECUTED, "0", true},
      {"a one-shot that ran", ANIM_STATE_EXECUTED, "-99", false},
      {"disabled", ANIM_STATE_INVALID, "0", false},
      {"disabled while running", ANIM_STATE_RUNNING_INVALID, "0", false},
      {"corrupt", ANIM_STATE_CORRUPT, "0", false},
  };
  // All the definitions are loaded from one text, a0 on door0 up to a5 on door5. Separate roots
  // keep one row's run from affecting the next.
  std::string defs = "ANIMATIONS (";
  int i = 0;
  for (const Case& c : cases) {
    const std::string n = std::to_string(i++);
    object(("door" + n).c_str());
    defs += "(\"a" + n + "\" root \"door" + n + "\" rearm " + c.rearm + kStartsLongSequence + ")";
  }
  ASSERT_EQ(load(defs + ")"), 0);
  i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QEffAnimation* a = qEffAnimFind(("a" + std::to_string(i++)).c_str());
    ASSERT_NE(a, nullptr);
    a->state = c.state;
    QEffAnimation* run = qEffAnimActivate(a, nullptr);
    EXPECT_EQ(run == a, c.starts);
    // The checks below the branch hold for a running animation, so a refused row ends here.
    if (!c.starts) {
      EXPECT_EQ(a->state, c.state) << "refused: nothing changed";
      continue;
    }
    EXPECT_EQ(a->state, ANIM_STATE_RUNNING);
    // An assertion, not an expectation, because the next line reads through the pointer.
    ASSERT_NE(a->control, nullptr);
    EXPECT_EQ(a->control->action_callback, qEffAnimFrameCallback);
    // Running on its root already: a second activation on it is refused.
    EXPECT_EQ(qEffAnimActivate(a, a->root), nullptr);
    // Ends the run, so that no animation is left active when the next row starts.
    qEffAnimStop(a);
  }
  EXPECT_EQ(qEffAnimActivate(nullptr, nullptr), nullptr);
}

// Every start is called through one table, and the record it sends tells which kind it was. The
// internal starts use k0 to k3 and the public ones k4 to k7, in the order of the rows.
TEST_F(EffTest, VectorStartsTakeNullForZeroAndRecordTheirKind) {
  // The post stands at x 3, away from the origin, so a start point filled from the node instead of
  // with zero would show in the k2 check.
  gw_node* post = object("post", 3, 0, 0);
  std::string defs = "ANIMATIONS (";
  // The count has to match the rows of the table below, since row i looks up definition "k" plus
  // i. A ninth row without a ninth definition would fail on the null lookup.
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    object(("door" + n).c_str());
    defs += "(\"k" + n + "\" root \"door" + n + "\"" + kStartsLongSequence + ")";
  }
  ASSERT_EQ(load(defs + ")"), 0);
  gStartRecordSizes.clear();
  // The old setting is kept because it is global and is put back at the end of the test.
  const int oldSend = qEffSetSendActivations(1);
  qEffSetActivationCallback(recordStartSize, 3);

  const qVec3 v{0, 0, 2};
  // Three different components, so a check on one of them also shows that x, y and z were not
  // mixed up.
  const qVec3 p{1, 2, 3};
  using Start = QEffAnimation* (*)(QEffAnimation*, gw_node*, const qVec3*, const qVec3*);
  struct Case {
    const char* what;
    // The starts take different parameters, so lambdas without captures bring them to one
    // signature and leave out what their start does not use.
    Start start;
    // The four kinds have different sizes (80 plain, 56 moving, 72 at a node, 76 linked), so the
    // size alone tells them apart. Each public start repeats the size of its internal twin.
    uint32_t recordSize;  // the record of the start's kind
    bool moving;
    bool atPost;  // the start node is the post
  };
  const Case cases[] = {
      {"start, nothing given",
       [](QEffAnimation* a, gw_node*, const qVec3*, const qVec3*) {
         return qEffAnimDoStart(a, nullptr, nullptr, nullptr, nullptr);
       },
       80, false, false},
      {"start moving",
       [](QEffAnimation* a, gw_node*, const qVec3*, const qVec3* vel) {
         return qEffAnimDoStartMoving(a, nullptr, vel);
       },
       56, true, false},
      {"start at a node, no point or direction",
       [](QEffAnimation* a, gw_node* at, const qVec3*, const qVec3*) {
         return qEffAnimDoStartAtNode(a, nullptr, at, nullptr, nullptr);
       },
       72, false, true},
      {"start linked, no points",
       [](QEffAnimation* a, gw_node* at, const qVec3*, const qVec3*) {
         return qEffAnimDoStartLinked(a, nullptr, at, nullptr, at, nullptr);
       },
       76, false, true},
      // The public starts are the same starts.
      {"public start",
       [](QEffAnimation* a, gw_node*, const qVec3*, const qVec3*) {
         return qEffAnimStart(a, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0);
       },
       80, false, false},
      {"public start moving",
       [](QEffAnimation* a, gw_node*, const qVec3*, const qVec3* vel) {
         return qEffAnimStartMoving(a, nullptr, vel->x, vel->y, vel->z);
       },
       56, true, false},
      {"public start at a node",
       [](QEffAnimation* a, gw_node* at, const qVec3* pos, const qVec3*) {
         return qEffAnimStartAtNode(a, nullptr, at, pos, nullptr);
       },
       72, false, true},
      {"public start linked",
       [](QEffAnimation* a, gw_node* at, const qVec3* pos, const qVec3*) {
         // The second node is null but its point is given, the reverse of the internal linked row.
         // The k7 checks at the end rely on this: no second node, yet z is 3.
         return qEffAnimStartLinked(a, nullptr, at, pos, nullptr, pos);
       },
       76, false, true},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QEffAnimation* a = qEffAnimFind(("k" + std::to_string(i++)).c_str());
    ASSERT_NE(a, nullptr);
    // Cleared for each row, so that a size count of 1 means this start sent exactly one record.
    gStartRecordSizes.clear();
    ASSERT_EQ(c.start(a, post, &p, &v), a);
    EXPECT_EQ(a->state, ANIM_STATE_RUNNING);
    EXPECT_EQ((a->flags & QEFF_ANIM_VELOCITY) != 0, c.moving);
    // The vector given is (0, 0, 2). A start that is not moving must leave the velocity at zero
    // even though the table hands it the same vector.
    EXPECT_EQ(a->velocity.z, c.moving ? 2.0f : 0.0f);
    EXPECT_EQ(a->startNode, c.atPost ? post : nullptr);
    ASSERT_EQ(gStartRecordSizes.size(), 1u);
    EXPECT_EQ(gStartRecordSizes[0], c.recordSize);
  }
  // Where a point was given it is kept; where none was, the point is zero.
  EXPECT_EQ(qEffAnimFind("k2")->startPosition.x, 0.0f);
  EXPECT_EQ(qEffAnimFind("k6")->startPosition.y, 2.0f);
  EXPECT_EQ(qEffAnimFind("k3")->secondNode, post);
  EXPECT_EQ(qEffAnimFind("k7")->secondNode, nullptr);
  EXPECT_EQ(qEffAnimFind("k7")->secondPosition.z, 3.0f);

  // Both settings outlive the test, and the callback writes into this file's vector, so they are
  // put back for the tests that follow.
  qEffSetActivationCallback(nullptr, 0);
  qEffSetSendActivations(oldSend);
}
