// The question before a key changes command: asked only when another command holds the key, and
// the key moves only on the answer 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/controlsScreen.h"
#include "shell/controlsScreenAsk.h"

namespace {

struct ReassignAsked {
  int caption, text;
  std::string key;
};
std::vector<ReassignAsked> gReassignAsked;
int gReassignAnswer = 1;

int ReassignAnswer(int caption, int text, const char* a, const char*, const char*) {
  gReassignAsked.push_back({caption, text, a ? a : ""});
  return gReassignAnswer;
}

TEST(ControlsConfirm, ConfirmKeyReassignAsksOnlyForAnotherCommandsKey) {
  gControlsScreenAsk = ReassignAnswer;
  const struct {
    int key, owner, cmd, answer;
    bool asked, consent;
  } cases[] = {
      {0, 5, 9, 2, false, true},     // no key: nothing to take
      {0x1E, 9, 9, 2, false, true},  // the command's own key
      {0x1E, 5, 9, 1, true, true},   // another's key, given
      {0x1E, 5, 9, 2, true, false},  // refused
      {0x1E, 5, 9, 7, true, false},  // any answer but 1 refuses
  };
  for (const auto& c : cases) {
    gReassignAsked.clear();
    gReassignAnswer = c.answer;
    EXPECT_EQ(ConfirmKeyReassign(c.key, c.owner, c.cmd), c.consent) << c.key << " " << c.owner << " " << c.answer;
    ASSERT_EQ(gReassignAsked.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(gReassignAsked[0].caption, 3879);
      EXPECT_EQ(gReassignAsked[0].text, 3880);
      EXPECT_LE(gReassignAsked[0].key.size(), 40u);
    }
  }
  gControlsScreenAsk = nullptr;
}

}  // namespace
