// Screen-effect overlays, the centred message lines and the text console.
#include <string>

#include "qInput.h"
#include "twodFixture.h"

namespace {

using namespace twodtest;

// The tint and the screen effects live outside the fixture, so they are reset before a test, and
// the effects again after it, to keep one test's requests out of the next.
class OverlayTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    qTwoDScreenFxReset();
    qRndrClearScreenTint();
  }
  void TearDown() override {
    qTwoDScreenFxReset();
    ScreenTest::TearDown();
  }
  // Counts the ripple slots in use; a slot is free when its element is hidden.
  static int shown(const CQTwoDOverlay& o) {
    int n = 0;
    for (const CQTwoDRipple& r : o.ripples) n += !r.IsHidden();
    return n;
  }
  // Both outputs may be null when just the question whether a tint is set matters.
  static int tintPending() { return qRndrGetScreenTint(nullptr, nullptr); }
  // The overlay keeps the address of a clip rectangle, not a copy, so the rectangle has to live as
  // long as updates use it. As a fixture member this one outlasts the overlays local to the tests.
  qTwoDRect view{0, 0, 639, 480};
};

TEST_F(OverlayTest, SixRipplesInOneFrameDrawFiveTheSixthReplacingTheFifth) {
  CQTwoDOverlay overlay;
  // The sixth call, with i = 5, passes x 50 + 500 = 550, which is the value found in slot 4 below.
  for (int i = 0; i < 6; ++i) overlay.AddRipple(50 + 100 * i, 100, 0, 30, 5, 12.0f, 0.0f);
  EXPECT_EQ(shown(overlay), 5);
  EXPECT_EQ(overlay.ripples[4].x, 550);
  // The counter stops at 4, the last slot's index, instead of reaching 5, so further ripples in
  // the same frame keep overwriting that slot.
  EXPECT_EQ(overlay.rippleCount, 4);
  overlay.SetClipRect(0, &view);
  overlay.Update(0.02f);
  EXPECT_EQ(shown(overlay), 0);
  EXPECT_EQ(overlay.rippleCount, 0);
  overlay.AddRipple(10, 10, 0, 5, 1, 12.0f, 0.0f);
  EXPECT_EQ(shown(overlay), 1);  // the next frame starts at slot 0 again
}

TEST_F(OverlayTest, ATintIsDrawnInExactlyOneUpdateAndOnlyInsideAClipRect) {
  CQTwoDOverlay overlay;
  overlay.SetTint(rgb(255, 0, 0), 0.5f, 0);
  overlay.Update(0.0f);
  EXPECT_EQ(tintPending(), 0) << "no clip rectangle: nothing drawn";
  // Asked for again, so the second half does not depend on whether the update without a clip
  // rectangle used up the first request.
  overlay.SetTint(rgb(255, 0, 0), 0.5f, 0);
  overlay.SetClipRect(0, &view);
  overlay.Update(0.02f);
  uint32_t colour = 0;
  double strength = 0;
  ASSERT_EQ(qRndrGetScreenTint(&colour, &strength), 1);
  EXPECT_EQ(colour, rgb(255, 0, 0));
  EXPECT_DOUBLE_EQ(strength, 0.5);
  EXPECT_EQ(overlay.tint.clipRect, &view);
  // Clears the renderer's copy. A tint found after the next update could then come only from the
  // overlay drawing it a second time.
  qRndrClearScreenTint();
  overlay.Update(0.02f);
  EXPECT_EQ(tintPending(), 0) << "the tint lasts one frame";
}

TEST_F(OverlayTest, DarkeningStaysInsideItsRectangleAndKeepsThePendingTint) {
  clear(rgb(248, 248, 248));
  qRndrSetEffectTarget(pixels(), qVidGetDisplayWidth(), qVidGetDisplayHeight(), pitch());
  // Set before the update, so the check at the end shows that darkening did not replace a tint
  // already waiting in the renderer.
  qRndrSetScreenTint(rgb(0, 255, 0), nullptr, 0.25);
  CQTwoDOverlay overlay;
  CQTwoDDarken darken;
  overlay.Add(&darken);
  qTwoDRect box{10, 10, 19, 20};
  // Uses slot 1 and leaves slot 0 empty. The darkening is drawn for slot 1, yet its clipRect ends
  // as null, the value of slot 0.
  overlay.SetClipRect(1, &box);
  overlay.Update(0.0f);
  // Comparing packed 5-6-5 values works because red fills the top bits: less red gives a smaller
  // number whatever the other channels hold.
  EXPECT_LT(at(15, 15), rgb(248, 248, 248));
  EXPECT_EQ(at(5, 5), rgb(248, 248, 248));
  EXPECT_EQ(at(25, 15), rgb(248, 248, 248));
  EXPECT_EQ(darken.clipRect, nullptr) << "left at the first rectangle";
  uint32_t colour = 0;
  ASSERT_EQ(qRndrGetScreenTint(&colour, nullptr), 1);
  EXPECT_EQ(colour, rgb(0, 255, 0));
  // The darkening element is declared after the overlay and so is destroyed first; left in the
  // list, it would be a dangling pointer.
  overlay.Remove(&darken);
}

// The sixth ripple, x 5, takes slot 4 as in a local overlay, and asking for slot 5 gives null.
TEST_F(OverlayTest, TheGlobalOverlayKeepsWhatTheEventsAsked) {
  for (int i = 0; i < 6; ++i) qTwoDOverlayAddRipple(i, 2, 0, 9, 3, 12, 1);
  EXPECT_EQ(qTwoDOverlayRipple(4)->x, 5);
  EXPECT_EQ(qTwoDOverlayRipple(5), nullptr);
  qTwoDOverlaySetTint(7, 0.25f, 3);
  EXPECT_EQ(qTwoDOverlayTint()->colour, 7);
  EXPECT_EQ(qTwoDOverlayTint()->second, 3);
}

class CenterLinesTest : public OverlayTest {
 protected:
  void SetUp() override {
    // The base runs before the skip because TearDown is called for a skipped test too and needs
    // the screen set up.
    OverlayTest::SetUp();
    if (!plTextAvailable()) GTEST_SKIP() << "no outline fonts";
  }
  // The index must be 0 to 14; beyond that qTwoDCenterLine returns null, which is dereferenced
  // here.
  static std::string line(int i) {
    CQTwoDTextWindow* w = qTwoDCenterLine(i);
    return w->IsHidden() ? "<hidden>" : w->text;
  }
};

TEST_F(CenterLinesTest, TheSameTextRefreshesLineZeroANewOnePushesTheOthersDown) {
  qTwoDCenterPrint("hello", 3.0f);
  qTwoDCenterUpdate(2.0f);
  qTwoDCenterPrint("hello", 3.0f);
  EXPECT_EQ(line(0), "hello");
  EXPECT_EQ(line(1), "<hidden>");
  EXPECT_FLOAT_EQ(qTwoDCenterLine(0)->timer, 3.0f);
  qTwoDCenterPrint("world", 1.0f);
  EXPECT_EQ(line(0), "world");
  EXPECT_EQ(line(1), "hello");
  EXPECT_FLOAT_EQ(qTwoDCenterLine(1)->timer, 3.0f);
  qTwoDCenterUpdate(1.5f);  // each line runs down its own time
  EXPECT_EQ(line(0), "<hidden>");
  EXPECT_EQ(line(1), "hello");
}

TEST_F(CenterLinesTest, ASixteenthMessagePushesTheOldestOut) {
  // Fifteen lines hold messages 15 down to 1, newest first, so message 0 has dropped off the end.
  for (int i = 0; i < 16; ++i) qTwoDCenterPrint(("message " + std::to_string(i)).c_str(), 10.0f);
  EXPECT_EQ(line(0), "message 15");
  EXPECT_EQ(line(14), "message 1");
  EXPECT_EQ(qTwoDCenterLine(15), nullptr);
}

// ---- console ------------------------------------------------------------------------------------

class ConsoleTest : public OverlayTest {
 protected:
  // Passes the same second argument for each character, so the resulting text depends on the
  // characters alone.
  static void type(CQTwoDConsole& c, const std::string& text) {
    for (char ch : text) c.OnChar(ch, 0x21);
  }
  // Does nothing, as the test needs just an address that differs from the console's own hook.
  static void otherHook(char, int, void*) {}
};

// The prompt "> " is part of the edit text, so the caret never goes below 2. Recall stores the
// line with its prompt and puts it back whole, with the caret at its end, 4.
TEST_F(ConsoleTest, EditingKeepsThePromptAndRecallBringsBackTheLastLine) {
  CQTwoDConsole console;
  EXPECT_EQ(CQTwoDConsole::Current(), &console);
  console.OnChar('\b', 0x0E);
  EXPECT_EQ(console.EditText(), "> ") << "backspace on the bare prompt changes nothing";
  console.OnChar(2, 0xCB);  // caret left stops at the prompt too
  EXPECT_EQ(console.buffer.Caret(), 2);
  type(console, "go");
  EXPECT_STREQ(console.GetCurrentLine(), "> go");
  console.OnChar('\r', 28);
  EXPECT_STREQ(console.recall, "> go");
  EXPECT_EQ(console.EditText(), "> ");
  EXPECT_STREQ(console.GetCurrentLine(), "> ");
  console.OnChar(0, 200);
  EXPECT_EQ(console.EditText(), "> go");
  EXPECT_EQ(console.buffer.Caret(), 4);
  console.OnChar(27, 1);
  EXPECT_EQ(console.EditText(), "> ");
}

TEST_F(ConsoleTest, ResizingTheEditBufferKeepsItsText) {
  CQTwoDConsole console;
  type(console, "abc");
  console.ResizeEditBuffer(1024);
  EXPECT_EQ(console.buffer.capacity, 1024);
  EXPECT_EQ(console.EditText(), "> abc");
}

TEST_F(ConsoleTest, TheBackdropIsTheConsoleOverlaysClipRectWhileItLives) {
  {
    CQTwoDConsole console;
    EXPECT_EQ(CQTwoDConsole::Overlay()->clipRects[0], &console.backdropRect);
    EXPECT_EQ(console.backdropRect.left, 160);
    EXPECT_EQ(console.backdropRect.right, 480);
    EXPECT_EQ(console.backdrop.owner, CQTwoDConsole::Overlay());
  }
  EXPECT_EQ(CQTwoDConsole::Overlay()->clipRects[0], nullptr);
  // The overlay outlives the console, so the backdrop must be unlinked with it. The tint at the
  // head shows the list is back to its own elements.
  EXPECT_EQ(CQTwoDConsole::Overlay()->head, &CQTwoDConsole::Overlay()->tint);
  EXPECT_EQ(CQTwoDConsole::Current(), nullptr);
}

TEST_F(ConsoleTest, ADestroyedConsoleRemovesOnlyItsOwnCharacterHook) {
  // Allocated by hand so that it can be destroyed between the two looks at the hook.
  auto* console = new CQTwoDConsole;
  void* context = nullptr;
  EXPECT_NE(qInGetTextHook(&context), nullptr);
  EXPECT_EQ(context, console);
  int later = 0;
  // Replaces both the function and the context while the console is alive. Its destructor must
  // notice that the hook is no longer its own and leave it.
  qInSetTextHook(otherHook, &later);
  delete console;
  EXPECT_EQ(qInGetTextHook(&context), &otherHook);
  EXPECT_EQ(context, &later);
  // The hook still points at a local variable of this test, so it is cleared. That also gives the
  // next console an empty slot, which must be empty again once it is gone.
  qInSetTextHook(nullptr, nullptr);
  { CQTwoDConsole own; }
  EXPECT_EQ(qInGetTextHook(nullptr), nullptr);
}

}  // namespace
