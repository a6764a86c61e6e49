// Mouse routing through an input list with scripted (headless) mouse input, and the cursor
// that saves and restores the screen under itself.
#include <string>
#include <vector>

#include "input/plInput.h"
#include "qInput.h"
#include "qSettings.h"
#include "twodFixture.h"

namespace {

using namespace twodtest;

// Records its events in order; a fixed rectangle.
class Recorder : public CQTwoDElement {
 public:
  // A recorder built with false turns input down in WantsInput, and that same flag switches on the
  // logging in AfterInput.
  explicit Recorder(bool wants = true) : wants_(wants) {}
  const qTwoDRect* GetRect() override { return &rect; }
  void Draw() override {}
  void OnLeftUp() override { log("leftup"); }
  void OnRightUp() override { log("rightup"); }
  void OnMouseOver() override { log("over"); }
  void OnMouseEnter() override { log("enter"); }
  void OnMouseLeave() override { log("leave"); }
  void OnPress() override { log("press"); }
  void OnPressCancel() override { log("cancel"); }
  void OnDrag(int, int) override { log("drag"); }
  void OnClick() override { log("click"); }
  int WantsInput(CQTwoDInputList*, int) override { return wants_; }
  // Logs only for a recorder that declined input. Otherwise an extra word would appear in the
  // expected strings of the cases that test routed events.
  void AfterInput(CQTwoDInputList*, int inside) override {
    if (!wants_) log(inside ? "after-in" : "after-out");
  }
  // Puts a space before a word unless it is the first, so a frame's calls compare with one string
  // such as "enter press drag".
  void log(const char* e) { events += (events.empty() ? "" : " ") + std::string(e); }
  std::string events;
  // Both far edges count as inside: (200, 150) gives an enter and (201, 150) a leave.
  qTwoDRect rect{100, 100, 200, 150};

 private:
  bool wants_;
};

class InputListTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Input is attached to the window, so the screen fixture has to be set up first. TearDown goes
    // the other way round and ends input before the screen.
    ASSERT_EQ(qInInit(window, nullptr), 0);
  }
  void TearDown() override {
    qInCmdMapTerm();
    qSettingsTerm();
    qInTerm();
    ScreenTest::TearDown();
  }
  // Holds the state of the buttons, not their changes. run() works out presses and releases by
  // comparing a frame with the one before it.
  struct Frame {
    int x, y;
    bool left, right;  // buttons held down in this frame
    const char* events;
  };
  // Runs the frames through a list holding the recorder; checks each frame's events.
  void run(Recorder& r, const std::vector<Frame>& frames) {
    CQTwoDInputList list(1, 1);
    list.Add(&r);
    list.SetActive(1);
    // Both buttons count as up before the first frame, so a first frame with left set to true
    // sends a press.
    bool left = false, right = false;
    int n = 0;
    for (const Frame& f : frames) {
      // Scripts a button only when its state differs from the last frame. A button held over three
      // frames is pressed once.
      if (f.left != left) plInScriptMouseButton(0, f.left);
      if (f.right != right) plInScriptMouseButton(1, f.right);
      left = f.left;
      right = f.right;
      // The poll follows the button script, and the position is set before the update, so the list
      // sees this frame's buttons and pointer together.
      qInPoll(0);
      qInMouseSetScreenPos(f.x, f.y);
      // Cleared before the update, so the comparison covers this frame's events alone.
      r.events.clear();
      list.Update(0.02f);
      EXPECT_EQ(r.events, f.events) << "frame " << n;
      ++n;
    }
    // The recorder belongs to the caller and outlives this local list, so it is unlinked before
    // the list goes.
    list.Remove(&r);
    // Every button up again for the next run.
    if (left) plInScriptMouseButton(0, false);
    if (right) plInScriptMouseButton(1, false);
    // The releases scripted above come after the last frame's poll, so they need polling here or
    // the next case would start with them outstanding.
    qInPoll(0);
    qInPoll(0);
  }
};

// In the drag-out case the release at (310, 120) logs nothing, yet the press is still remembered:
// the next press outside the rectangle is what brings "cancel".
TEST_F(InputListTest, EventOrders) {
  struct Case {
    const char* what;
    bool wants;
    std::vector<Frame> frames;
  } cases[] = {
      {"enter without over, then over, then leave",
       true,
       {{10, 10, false, false, ""},
        {150, 120, false, false, "enter"},
        {150, 121, false, false, "over"},
        {250, 121, false, false, "leave"}}},
      {"press and release inside: a click",
       true,
       {{150, 120, true, false, "enter press drag"}, {150, 120, false, false, "over leftup click"}}},
      {"press, drag out, release outside: no click, cancelled by the next press elsewhere",
       true,
       {{150, 120, true, false, "enter press drag"},
        {300, 120, true, false, "drag leave"},
        {310, 120, true, false, "drag"},
        {310, 120, false, false, ""},
        {310, 120, true, false, "cancel"}}},
      {"a right-button release cancels the press",
       true,
       {{150, 120, true, false, "enter press drag"},
        {150, 120, false, false, "over leftup click"},
        {150, 120, false, true, "over"},
        {150, 120, false, false, "cancel over rightup"}}},
      {"not wanting input still gets the after-input call",
       false,
       {{150, 120, true, false, "after-in"}, {300, 120, false, false, "after-out"}}},
      {"the right edge and bottom edge are inside",
       true,
       {{200, 150, false, false, "enter"}, {201, 150, false, false, "leave"}}},
  };
  // Each case gets a new recorder and, inside run(), a new list, so a press left open by one case
  // cannot cancel in the next.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder r(c.wants);
    run(r, c.frames);
  }
}

// SetActive is never called here. The pointer is inside the rectangle, where an active list would
// have logged "enter".
TEST_F(InputListTest, InactiveListRoutesNothing) {
  Recorder r;
  CQTwoDInputList list(1, 1);
  list.Add(&r);
  qInMouseSetScreenPos(150, 120);
  list.Update(0.02f);
  EXPECT_EQ(r.events, "");
  list.Remove(&r);
}

// The screen under a cursor comes back exactly when it moves away, and a cursor partly off
// the left edge draws from the column that is on the screen.
TEST_F(InputListTest, CursorSavesAndRestoresTheScreen) {
  Image* background = keep(patternImage(640, 480));
  qRndrDrawImage(background, 0, 0, 0, nullptr);
  // Pixels are stored row by row, 640 to a row, so (7, 10) is entry 10 * 640 + 7.
  const std::vector<uint16_t> before = snapshot();
  // Green grows with the column and blue with the row, so a pixel read back from the screen tells
  // which part of the arrow was drawn there.
  Image* arrow = keep(makeImage(12, 16, [](int x, int y) { return rgb(250, 20 * x, 15 * y); }));

  CQTwoDCursor cursor(nullptr, 1);
  cursor.SetImage(arrow);
  ASSERT_NE(cursor.captured, nullptr);
  // Five of the 12 columns fall off the left edge: screen x 0 shows column 5, x 6 shows column 11,
  // and x 7 is still background.
  cursor.SetPosition(-5, 10);
  cursor.Update(0.0f);
  EXPECT_EQ(at(0, 10), arrow->pixels[5]);
  EXPECT_EQ(at(6, 10), arrow->pixels[11]);
  EXPECT_EQ(at(7, 10), before[10 * 640 + 7]);
  cursor.DrawBackground();
  EXPECT_EQ(snapshot(), before);

  // Declared after the cursor, so it is destroyed first and its pointer to the cursor does not
  // outlive the cursor.
  CQTwoDInputList list(1, 1);
  list.SetCursor(&cursor);
  list.SetActive(1);
  qInMouseSetScreenPos(100, 100);
  list.Update(0.02f);
  EXPECT_EQ(at(100, 100), arrow->pixels[0]);
  qInMouseSetScreenPos(633, 470);  // partly off the right and bottom edges
  list.Update(0.02f);
  EXPECT_EQ(at(100, 100), before[100 * 640 + 100]);
  // With the arrow at (633, 470), the screen's last pixel shows column 639 - 633 = 6 of row 479 -
  // 470 = 9.
  EXPECT_EQ(at(639, 479), arrow->pixels[9 * 12 + 6]);
  cursor.DrawBackground();
  EXPECT_EQ(snapshot(), before);

  // Capture off: drawn, never restored by the list.
  cursor.SetCapture(0);
  EXPECT_EQ(cursor.captured, nullptr);
  qInMouseSetScreenPos(300, 300);
  list.Update(0.02f);
  qInMouseSetScreenPos(400, 300);
  list.Update(0.02f);
  EXPECT_EQ(at(300, 300), arrow->pixels[0]);
  EXPECT_EQ(at(400, 300), arrow->pixels[0]);
}

}  // namespace
