// One effect block of a weapon type read key by key: what an absent or unusable block keeps,
// EFFECT before MODEL, animations by name with their flag bits, and sound lists cut to their
// room.
#include <cstring>
#include <string>

#include "../qWepLocal.h"
#include "wepFixture.h"

// Each block starts with known contents (effect 7, one sound, an attach node), so a row shows both
// what its text changes and what it leaves alone.
TEST_F(WepTest, EffectBlocksReadKeyByKey) {
  object("door");
  gw_node* flash = object("flash_model");
  ASSERT_EQ(load("ANIMATIONS ((\"boom\" root \"door\" sequence (\"s\" events ((NOP)))))"), 0);
  QEffAnimation* boom = qEffAnimFind("boom");
  ASSERT_NE(boom, nullptr);
  // Any node will do here; it only has to be non-null so that clearing it can be seen.
  gw_node* const attachedBefore = flash;

  struct Case {
    const char* what;
    const char* text;
    uint32_t flagsBefore;
    int32_t effect;
    gw_node* model;
    QEffAnimation* animation;
    QEffAnimation* attached;
    uint32_t flags;
    uint32_t sounds;
    int reports;
  };
  // The second value of ANIMATION writes bit 1 and leaves the others: 1 turns 0 into 2, and 0
  // turns 3 into 1. RANDOM_ROTATE uses bit 0. An EFFECT name that is not found gives -1, and MODEL
  // is then not consulted.
  const Case cases[] = {
      {"no such key: the block is kept", "(OTHER (EFFECT \"x\"))", 4, 7, nullptr, nullptr, nullptr, 4, 1, 0},
      {"no list under the key", "(IMPACT 5)", 0, 7, nullptr, nullptr, nullptr, 0, 1, 0},
      {"EFFECT wins over MODEL", "(IMPACT (EFFECT \"nothing\" MODEL \"flash_model\"))", 0, -1, nullptr, nullptr,
       nullptr, 0, 1, 0},
      {"MODEL by node name", "(IMPACT (MODEL \"flash_model\"))", 0, 7, flash, nullptr, nullptr, 0, 1, 0},
      {"ANIMATION with its second value", "(IMPACT (ANIMATION (\"boom\" 1)))", 0, 7, nullptr, boom, nullptr, 2, 1, 0},
      {"ANIMATION clearing flag bit 1", "(IMPACT (ANIMATION (\"boom\" 0)))", 3, 7, nullptr, boom, nullptr, 1, 1, 0},
      {"attached animation and random rotation", "(IMPACT (ANIMATION_ATTACHED \"boom\" RANDOM_ROTATE 1))", 0, 7,
       nullptr, nullptr, boom, 1, 1, 0},
      {"more sounds than there is room for", "(IMPACT (SOUND (\"a\" \"b\" \"c\" \"d\" \"e\" \"f\")))", 0, 7, nullptr,
       nullptr, nullptr, 0, QWEP_MAX_SOUNDS, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qRdrValue* parent = qRdrParseText(c.text, std::strlen(c.text));
    ASSERT_NE(parent, nullptr);
    // Zeroed first, so any pointer found set afterwards came from the read.
    QWepEffect e{};
    e.flags = c.flagsBefore;
    e.effect = 7;
    e.soundCount = 1;
    e.attachNode = attachedBefore;
    qErrClearRecords();
    qWepReadEffect(parent, &e, "IMPACT", "test type");
    EXPECT_EQ(e.attachNode, nullptr) << "cleared whatever the block holds";
    EXPECT_EQ(e.effect, c.effect);
    EXPECT_EQ(e.model, c.model);
    EXPECT_EQ(e.animation, c.animation);
    EXPECT_EQ(e.attached, c.attached);
    EXPECT_EQ(e.flags, c.flags);
    EXPECT_EQ(e.soundCount, c.sounds);
    // Only the last row lists six sounds, so the other rows expect no such report.
    EXPECT_EQ(qErrCount("SOUND lists 6 sounds"), c.reports);
    qRdrFree(parent);
  }
  // With neither a parent list nor a block, the call must simply return; there is no result to
  // check.
  qWepReadEffect(nullptr, nullptr, "IMPACT", "test type");
}
