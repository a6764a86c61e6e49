// The lab in a running application: a state enters it, the lab runs its frames on top, and
// the accept icon closes it, handing the caller Resume(4).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/plCore.h"
#include "labFixture.h"
#include "qGame.h"

namespace {

using namespace labtest;

// The state the lab runs over (the briefing or the lobby): it enters the lab on its first frame
// and records how it is resumed.
class CallerState : public CQGameState {
 public:
  explicit CallerState(std::function<void()> enter) : CQGameState("Caller"), enter_(std::move(enter)) {}
  int Enter() override { return 1; }
  int Frame() override {
    if (++frames == 1) enter_();
    return 0;
  }
  void Suspend(int a) override { suspended.push_back(a); }
  void Resume(int a) override { resumed.push_back(a); }
  int frames = 0;
  std::vector<int> suspended, resumed;

 private:
  std::function<void()> enter_;
};

// An application without a window or engine start of its own: the fixture has started what the
// lab needs.
class LabApp : public CQGameApp {
 public:
  CQGameFrame* CreateMainFrame() override { return nullptr; }
  int Start(CQGameState* first) {
    active_ = 1;
    SwitchState(first, 0);
    return Run();
  }
};

struct Passes {
  std::function<void(int)> step;
  int count = 0;
  static void hook(uint64_t, void* ctx) {
    auto* p = static_cast<Passes*>(ctx);
    ++p->count;
    if (p->step) p->step(p->count);
    if (p->count >= 40) plMsgPostQuit(0);  // a bound, whatever happens
  }
};

TEST_F(LabTest, TheAcceptIconClosesTheLabAndResumesTheCallerWithFour) {
  instantAction({kThrenn});
  LabApp app;
  bool entered = false;
  CallerState caller([&] { entered = EnterLab(profile.get(), &stock, false); });
  int labFrames = 0, acceptedAt = 0, closedAt = 0;
  Passes passes;
  passes.step = [&](int pass) {
    if (app.GetTopState() == &LabState()) {
      ++labFrames;
      // A few frames of the lab, then the player accepts.
      if (labFrames == 3 && LabMenu()) {
        LabMenu()->OnCommand(CLabMenu::kCmdAccept, 1, 0);
        acceptedAt = pass;
      }
    } else if (acceptedAt && !closedAt && app.GetTopState() == &caller) {
      closedAt = pass;
      plMsgPostQuit(0);
    }
  };
  plAppSetPassHook(&Passes::hook, &passes);
  app.Start(&caller);
  plAppSetPassHook(nullptr, nullptr);

  EXPECT_TRUE(entered);
  EXPECT_EQ(caller.suspended, std::vector<int>{0}) << "the lab is pushed with 0";
  EXPECT_GE(labFrames, 3);
  ASSERT_GT(acceptedAt, 0);
  ASSERT_GT(closedAt, acceptedAt) << "the lab closed after the accept";
  EXPECT_EQ(caller.resumed, std::vector<int>{4});
  EXPECT_EQ(Lab().profile, nullptr) << "the lab's context went with it";
  EXPECT_EQ(LabMenu(), nullptr);
}

}  // namespace
