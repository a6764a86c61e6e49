// Dialogs from definition files and the framework's widgets: the sample dialog drawn at 640 x
// 480, scripted clicks reaching the dialog as commands, the widgets' rules, and the entries of
// a damaged definition skipped with a report.
#include <string>
#include <vector>

#include "../qTwoDBoxes.h"
#include "dialogFixture.h"
#include "qSound.h"

namespace {

using namespace twodtest;

// Records the sounds a widget starts and stops.
template <class Base>
class Recorded : public Base {
 public:
  using Base::Base;
  QSndVoice* StartSound(QSndSound* sound, float volume) override {
    ++starts;
    return Base::StartSound(sound, volume);
  }
  void StopSound(QSndVoice* voice) override {
    ++stops;
    Base::StopSound(voice);
  }
  int starts = 0, stops = 0;
};

// The engine's widgets bound to the sample dialog's names.
struct SampleScreen {
  RecordingDialog dialog;
  CQTwoDCommandButton accept{5}, choice{6}, menu{7}, items{8};
  Recorded<CQTwoDCheckBox> sound;
  CQTwoDCheckBox music;
  CQTwoDSlider volume;
  CQTwoDList picker;
  CQTwoDEditField name;
  CQTwoDTextWindow note;

  bool load() {
    if (!dialog.LoadFile("dialog.qrd", "SAMPLEDIALOG", 0)) return false;
    bool ok = dialog.BindButton(&accept, "ACCEPT") && dialog.BindButton(&sound, "SOUNDFX") &&
              dialog.BindButton(&volume, "VOLUME") && dialog.BindButton(&picker, "PICKER") &&
              dialog.BindButton(&choice, "CHOICE") && dialog.BindButton(&items, "ITEMS") &&
              dialog.BindButton(&name, "NAME") && dialog.BindButton(&menu, "MENU") &&
              dialog.BindButton(&music, "MUSIC") && dialog.BindPrimitive(&note, "NOTE");
    for (const char* item : {"Atlas", "Bruin", "Corsair", "Drake", "Ember", "Fenris"}) picker.AddItem(item, 0);
    picker.SelectItem(2);
    volume.SetFraction(0.6f);
    name.SetText("Kestrel");
    name.SetFocus(1);
    dialog.FreeDefinition();
    return ok;
  }
};

class DialogTest : public DialogScreenTest {};

TEST_F(DialogTest, SampleDialogDrawsItsFirstFrameAndKeepsIt) {
  clear(rgb(10, 10, 10));
  SampleScreen s;
  ASSERT_TRUE(s.load());
  // Loading draws once for the background and then puts the old screen back.
  EXPECT_EQ(at(320, 200), rgb(10, 10, 10));
  ASSERT_NE(s.dialog.backgroundImage, nullptr);
  EXPECT_EQ(s.accept.background, s.dialog.backgroundImage);
  EXPECT_EQ(s.dialog.fonts[1].colourMode, 2);
  EXPECT_EQ(s.dialog.fonts[2].alignment, 2);
  EXPECT_EQ(s.note.trapRect.right, 600);

  s.dialog.SetActive(1);
  frame(s.dialog, 500, 420);
  frame(s.dialog, 500, 420);
  EXPECT_EQ(picture("dialog.ppm"), "");
  const std::vector<uint16_t> before = snapshot();
  frame(s.dialog, 500, 420);
  EXPECT_EQ(snapshot(), before);
  s.dialog.SetActive(0);
}

TEST_F(DialogTest, ClicksReachTheDialogAsCommands) {
  clear();
  SampleScreen s;
  ASSERT_TRUE(s.load());
  s.dialog.SetActive(1);
  frame(s.dialog, 630, 470);
  click(s.dialog, 60, 90);  // ACCEPT
  ASSERT_EQ(s.dialog.commands.size(), 1u);
  EXPECT_EQ(s.dialog.commands[0], std::make_tuple(5, 1, 0L));
  EXPECT_EQ(s.accept.image, s.accept.activateImage);

  // Locked input: command buttons refuse the mouse.
  s.dialog.SetInputLocked(1);
  click(s.dialog, 60, 90);
  EXPECT_EQ(s.dialog.commands.size(), 1u);
  s.dialog.SetInputLocked(0);

  // The check box toggles; a click on a row of the selection list selects its item.
  click(s.dialog, 48, 128);
  EXPECT_EQ(s.sound.IsChecked(), 1);
  const CQTwoDListItemText& row = *s.picker.rows[4];
  ASSERT_FALSE(row.IsHidden());
  const int item = row.itemIndex;
  click(s.dialog, row.x + 2, row.y + 4);
  EXPECT_EQ(s.picker.selection, item);
  s.dialog.SetActive(0);
}

TEST_F(DialogTest, DisabledCommandButtonHasNoBackgroundAndSendsNothing) {
  clear();
  RecordingDialog d;
  CQTwoDCommandButton off(9);
  off.SetEnabled(0);
  ASSERT_TRUE(d.LoadFile("dialog.qrd", "SAMPLEDIALOG", 0));
  ASSERT_TRUE(d.BindButton(&off, "ACCEPT"));
  EXPECT_EQ(off.background, nullptr);
  d.SetActive(1);
  click(d, 60, 90);
  EXPECT_TRUE(d.commands.empty());
  d.SetActive(0);
}

TEST_F(DialogTest, CheckBoxRolloverSoundOnlyWhenUnchecked) {
  clear();
  for (int checked : {0, 1}) {
    RecordingDialog d;
    Recorded<CQTwoDCheckBox> box;
    ASSERT_TRUE(d.LoadFile("dialog.qrd", "SAMPLEDIALOG", 1));
    ASSERT_TRUE(d.BindButton(&box, "SOUNDFX"));
    box.SetChecked(checked);
    d.SetActive(1);
    frame(d, 630, 470);
    frame(d, 48, 128);  // enters
    frame(d, 48, 128);
    EXPECT_EQ(box.starts, checked ? 0 : 1) << "checked " << checked;
    frame(d, 630, 470);  // leaves: an unchecked box stops its rollover voice
    d.SetActive(0);
  }
}

TEST_F(DialogTest, SliderTakesTheFractionOfTheClick) {
  clear();
  RecordingDialog d;
  CQTwoDSlider slider;
  ASSERT_TRUE(d.LoadFile("dialog.qrd", "SAMPLEDIALOG", 1));
  ASSERT_TRUE(d.BindButton(&slider, "VOLUME"));
  const int x0 = slider.GetX(), w = slider.fillImage->width;
  const struct {
    int mouseX;
    float fraction;
    int fillRight;
  } cases[] = {
      {x0, 0.0f, 0}, {x0 - 30, 0.0f, 0}, {x0 + w / 4, 0.25f, w / 4}, {x0 + w, 1.0f, w}, {x0 + w + 40, 1.0f, w}};
  for (const auto& c : cases) {
    d.mouseX = c.mouseX;
    slider.OnLeftUp();
    EXPECT_FLOAT_EQ(slider.fraction, c.fraction) << c.mouseX;
    EXPECT_EQ(slider.fillSource.right, c.fillRight) << c.mouseX;
    EXPECT_EQ(slider.baseSource.left, c.fillRight) << c.mouseX;
  }
}

TEST_F(DialogTest, SelectionListShowsTheNeighbours) {
  clear();
  RecordingDialog d;
  CQTwoDList list;
  ASSERT_TRUE(d.LoadFile("dialog.qrd", "SAMPLEDIALOG", 1));
  ASSERT_TRUE(d.BindButton(&list, "PICKER"));
  ASSERT_EQ(list.rows.size(), 5u);
  for (const char* item : {"a", "b", "c", "d", "e", "f"}) list.AddItem(item, 0);
  const struct {
    int select;
    std::vector<int> shown;  // item per row, -1 hidden
  } cases[] = {{0, {-1, -1, 1, 2, 3}}, {3, {1, 2, 4, 5, -1}}, {5, {3, 4, -1, -1, -1}}, {-1, {-1, -1, 0, 1, 2}}};
  for (const auto& c : cases) {
    list.SelectItem(c.select);
    EXPECT_EQ(list.selection, c.select);
    for (size_t r = 0; r < 5; ++r) {
      const CQTwoDListItemText& row = *list.rows[r];
      EXPECT_EQ(row.IsHidden() ? -1 : row.itemIndex, c.shown[r]) << "select " << c.select << " row " << r;
    }
  }
  // Rows above sit above the selected text, rows below under it, a pitch apart.
  EXPECT_EQ(list.rows[1]->y, list.selectedText.y - 16);
  EXPECT_EQ(list.rows[2]->y, list.selectedText.y + 16);
}

TEST_F(DialogTest, MissingNamesAndNodes) {
  RecordingDialog d;
  EXPECT_FALSE(d.LoadFile("dialog.qrd", "NOSUCHDIALOG", 1));
  EXPECT_EQ(d.fileRoot, nullptr);
  EXPECT_FALSE(d.LoadFile("nosuchfile.qrd", "SAMPLEDIALOG", 1));
  ASSERT_TRUE(d.LoadFile("dialog.qrd", "SAMPLEDIALOG", 1));
  CQTwoDButton b;
  EXPECT_FALSE(d.BindButton(&b, "NOSUCHBUTTON"));
  EXPECT_EQ(b.image, nullptr);
  CQTwoDTextWindow t;
  EXPECT_FALSE(d.NamesPrimitive("NOSUCHPRIMITIVE"));
  EXPECT_FALSE(d.BindPrimitive(&t, "NOSUCHPRIMITIVE"));
  EXPECT_EQ(qErrCount("BindButton( NOSUCHBUTTON ) failed"), 1);
  // Asking whether the definition names a primitive reports nothing; binding a missing one does.
  EXPECT_EQ(qErrCount("BindPrimitive( NOSUCHPRIMITIVE ) failed"), 1);
  // Keeping the screen captures nothing: buttons get no background to erase themselves with.
  EXPECT_EQ(d.backgroundImage, nullptr);
}

// A definition naming an image, a font slot or a font that is not there (for a button, a label
// or a primitive), or a dialog the file lacks: the screen is made with what there is, and each
// missing thing is reported once, with the file and the dialog.
TEST_F(DialogTest, MissingImagesFontsAndDialogsAreReportedOnceWithFileAndDialog) {
  korv3test::writeFile("gaps.qrd",
                       "D (FONTS ((0 \"Arial\" 14 (230 230 230)))"
                       " BACKGROUND_IMAGES ((\"no_backdrop\" 0 0))"
                       " BUTTONS (A (POSITION (10 10) BITMAP \"no_button\" LABEL ((\"a\" 4 2 0) (\"b\" 4 20 7)))"
                       " B (POSITION (10 50) BITMAP \"no_button\" LABEL (\"c\" 4 2 7))"
                       " C (POSITION (10 90) LABEL (\"d\" 4 2 font \"no_label_font\")))"
                       " PRIMITIVES (P (BITMAP \"no_picture\" POSITION (0 0)) Q (BITMAP \"no_picture\" POSITION (9 9))"
                       " T (TEXT \"t\" FONT \"no_font\" POSITION (5 5))))");
  RecordingDialog d;
  ASSERT_TRUE(d.LoadFile("gaps.qrd", "D", 1));
  CQTwoDButton a, b, c;
  EXPECT_TRUE(d.BindButton(&a, "A"));
  EXPECT_TRUE(d.BindButton(&b, "B"));
  EXPECT_TRUE(d.BindButton(&c, "C"));
  CQTwoDImage picture, again;
  CQTwoDTextWindow text;
  EXPECT_TRUE(d.NamesPrimitive("P"));
  EXPECT_TRUE(d.BindPrimitive(&picture, "P"));
  EXPECT_TRUE(d.BindPrimitive(&again, "Q"));
  EXPECT_TRUE(d.BindPrimitive(&text, "T"));
  EXPECT_STREQ(text.GetText(), "t") << "the text is shown in the font there is";
  ASSERT_EQ(a.normalLabels.size(), 2u);
  EXPECT_STREQ(a.normalLabels[1]->GetText(), "b");
  const struct {
    const char* report;
    int count;
  } cases[] = {
      {"gaps.qrd, dialog D: the image \"no_backdrop\" is missing", 1},
      {"gaps.qrd, dialog D: the image \"no_button\" is missing", 1},
      {"gaps.qrd, dialog D: the font slot \"7\" is missing", 1},
      {"gaps.qrd, dialog D: the image \"no_picture\" is missing", 1},
      {"gaps.qrd, dialog D: the font \"no_font\" is missing", 1},
      {"gaps.qrd, dialog D: the font \"no_label_font\" is missing", 1},
      {"font slot \"0\"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(qErrCount(c.report), c.count) << c.report;
  RecordingDialog other;
  EXPECT_FALSE(other.LoadFile("gaps.qrd", "NOSUCH", 1));
  EXPECT_EQ(qErrCount("gaps.qrd: the dialog NOSUCH is missing"), 1);
}

// A text placed inside a button's picture stays inside it: one too wide for the room its
// alignment leaves is cut at the picture's edge and reported once with the file, the dialog and
// the box; a text that fits, and a caption placed beside a picture, are left as they are.
TEST_F(DialogTest, TextsRunningOutOfTheirBoxesAreCutAtTheBoxAndReportedOnce) {
  korv3test::writeFile("boxes.qrd",
                       "D (FONTS ((0 \"Arial\" 14 (230 230 230)) (1 \"Arial\" 14 (230 230 230) 0 400 \"CENTER\")"
                       " (2 \"Arial\" 14 (230 230 230) 0 400 \"RIGHT\"))"
                       " BUTTONS (A (POSITION (10 10) BITMAP \"btn_normal\" LABEL (\"A far too long label\" 4 4 0))"
                       " B (POSITION (10 50) BITMAP \"btn_normal\" LABEL (\"Wider than its box\" 60 4 1))"
                       " C (POSITION (10 90) BITMAP \"btn_normal\" LABEL (\"Beyond the left edge\" 30 4 2))"
                       " E (POSITION (10 130) BITMAP \"btn_normal\" LABEL (\"Fits\" 48 4 1))"
                       " F (POSITION (10 170) BITMAP \"check_off\" LABEL (\"A caption beside its box\" 30 0 0))))");
  RecordingDialog d;
  ASSERT_TRUE(d.LoadFile("boxes.qrd", "D", 1));
  CQTwoDButton a, b, c, e, f;
  ASSERT_TRUE(d.BindButton(&a, "A") && d.BindButton(&b, "B") && d.BindButton(&c, "C") && d.BindButton(&e, "E") &&
              d.BindButton(&f, "F"));
  ASSERT_GT(f.normalLabels.front()->GetWidth(), 100) << "the caption is wider than a button";
  d.SetActive(1);
  for (int i = 0; i < 3; ++i) frame(d, 630, 470);
  // The room of each text inside the 96 x 24 picture: from its left end, twice the nearer edge
  // from its middle, or up to its right end.
  const struct {
    CQTwoDButton* button;
    int room;
    const char* report;
  } cases[] = {
      {&a, 92, "boxes.qrd, dialog D: the text \"A far too long label\" is cut at its box (10, 10, 96 x 24)"},
      {&b, 72, "boxes.qrd, dialog D: the text \"Wider than its box\" is cut at its box (10, 50, 96 x 24)"},
      {&c, 30, "boxes.qrd, dialog D: the text \"Beyond the left edge\" is cut at its box (10, 90, 96 x 24)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.report);
    EXPECT_LE(k.button->normalLabels.front()->GetWidth(), k.room);
    EXPECT_GT(k.button->normalLabels.front()->GetWidth(), k.room - 12) << "cut at the box, not before it";
    EXPECT_EQ(qErrCount(k.report), 1);
  }
  EXPECT_EQ(qTwoDFitTextsToBoxes(&d), 0) << "every text fits once cut";
  EXPECT_EQ(qErrCount("its box ("), 3) << "the texts that fit are not reported";
  EXPECT_GT(f.normalLabels.front()->GetWidth(), 100) << "a caption beside a picture is not cut";
  // A text changed to one that runs out is cut and reported in its turn.
  e.normalLabels.front()->SetText("Now far too wide for it");
  frame(d, 630, 470);
  EXPECT_LE(e.normalLabels.front()->GetWidth(), 2 * 48);
  EXPECT_EQ(qErrCount("the text \"Now far too wide for it\" is cut at its box"), 1);
}

TEST_F(DialogTest, DamagedEntriesAreSkippedWithAReport) {
  const struct {
    const char* text;
    const char* key;
  } cases[] = {
      {"D (FONTS ((25 \"Arial\" 12 (1 2 3)) (3 \"Arial\" 12 (1 2 3))))", "FONTS"},
      {"D (FONTS ((3 \"Arial\" 12)))", "FONTS"},
      {"D (FONTS ((3 12 \"Arial\" (1 2 3))))", "FONTS"},
      {"D (BACKGROUND_TEXT ((\"MSG_SAMPLE_TITLE\" 10 10)))", "BACKGROUND_TEXT"},
      {"D (BACKGROUND_SOUNDS ((\"tone\" \"loud\")))", "BACKGROUND_SOUNDS"},
      {"D (BUTTONS (L (LISTSIZE (0 0))))", "LISTSIZE"},
      {"D (BUTTONS (L (LISTSIZE (3 5))))", "LISTSIZE"},
      {"D (BUTTONS (L (SPACING -4 LISTSIZE (3 1))))", "SPACING"},
      {"D (BUTTONS (L (LISTSIZE (100000000 5))))", "LISTSIZE"},
      {"D (BUTTONS (L (LISTSIZE (257 0))))", "LISTSIZE"},
  };
  for (const auto& c : cases) {
    korv3test::writeFile("bad.qrd", c.text);
    qErrClearRecords();
    RecordingDialog d;
    ASSERT_TRUE(d.LoadFile("bad.qrd", "D", 1)) << c.text;
    CQTwoDList list;
    d.BindButton(&list, "L");
    const std::string expected = std::string("bad.qrd, dialog D: an entry of ") + c.key;
    EXPECT_EQ(qErrCount(expected.c_str()), 1) << c.text;
  }
  // The later of two entries of one slot wins; a volume written as an integer is taken.
  korv3test::writeFile("ok.qrd",
                       "D (FONTS ((3 \"Arial\" 12 (1 2 3)) (3 \"Courier New\" 14 (4 5 6) 1 700 \"RIGHT\"))"
                       " BACKGROUND_SOUNDS ((\"tone\" 1)))");
  RecordingDialog d;
  ASSERT_TRUE(d.LoadFile("ok.qrd", "D", 1));
  EXPECT_EQ(d.fonts[3].face, "Courier New");
  EXPECT_EQ(d.fonts[3].colour, 0x060504u);
  EXPECT_EQ(d.fonts[3].alignment, 2);
  EXPECT_EQ(d.soundCount, 1);
  EXPECT_FLOAT_EQ(d.sounds[0].volume, 1.0f);
}

// A button's or a primitive's place is held to the coordinate range whatever its POSITION says,
// so that what a screen adds to it (offsets, spacings, widths, a blit's clip) stays inside an int.
TEST_F(DialogTest, AButtonPlacedFarOffAnyScreenIsHeldToTheCoordinateRange) {
  const struct {
    const char* position;
    int x, y;
  } cases[] = {
      {"(2147483647 -2147483647)", 1 << 15, -(1 << 15)},
      {"(-40000 40000)", -(1 << 15), 1 << 15},
      {"(12 -7)", 12, -7},
  };
  for (const auto& c : cases) {
    korv3test::writeFile("far.qrd", std::string("D (BUTTONS (B (POSITION ") + c.position +
                                        ")) PRIMITIVES (T (TEXT \"far\" POSITION " + c.position + ")))");
    RecordingDialog d;
    ASSERT_TRUE(d.LoadFile("far.qrd", "D", 1)) << c.position;
    CQTwoDButton b;
    ASSERT_TRUE(d.BindButton(&b, "B")) << c.position;
    EXPECT_EQ(b.GetX(), c.x) << c.position;
    EXPECT_EQ(b.GetY(), c.y) << c.position;
    // A primitive's own POSITION too: the text window is drawn where it says, off the screen.
    CQTwoDTextWindow t;
    ASSERT_TRUE(d.BindPrimitive(&t, "T")) << c.position;
    EXPECT_EQ(t.GetX(), c.x) << c.position;
    EXPECT_EQ(t.GetY(), c.y) << c.position;
    d.SetActive(1);
    d.Update(0.02f);
    d.SetActive(0);
  }
}

// A dialog laid out for 640 x 480 shown on a larger screen from an origin: its buttons, their
// labels, its primitives and their mouse traps all move by the origin; a primitive with no
// POSITION of its own stays where it was put.
TEST_F(DialogTest, TheOriginMovesButtonsLabelsAndPrimitivesAlike) {
  korv3test::writeFile("origin.qrd",
                       "D (BUTTONS (B (POSITION (254 180) LABEL (\"x\" 66 4 0)))"
                       " PRIMITIVES (T (TEXT \"t\" POSITION (320 140) MOUSETRAP (0 0 10 10)) U (TEXT \"u\")))");
  const struct { int originX, originY; } cases[] = {{0, 0}, {80, 60}};
  for (const auto& c : cases) {
    RecordingDialog d;
    d.originX = c.originX;
    d.originY = c.originY;
    ASSERT_TRUE(d.LoadFile("origin.qrd", "D", 1));
    CQTwoDButton b;
    ASSERT_TRUE(d.BindButton(&b, "B"));
    EXPECT_EQ(b.GetX(), 254 + c.originX);
    EXPECT_EQ(b.GetY(), 180 + c.originY);
    ASSERT_EQ(b.normalLabels.size(), 1u);
    EXPECT_EQ(b.normalLabels[0]->GetX(), 254 + 66 + c.originX);
    CQTwoDTextWindow t, u;
    u.SetPosition(5, 7);
    ASSERT_TRUE(d.BindPrimitive(&t, "T"));
    ASSERT_TRUE(d.BindPrimitive(&u, "U"));
    EXPECT_EQ(t.GetX(), 320 + c.originX);
    EXPECT_EQ(t.GetY(), 140 + c.originY);
    EXPECT_EQ(t.trapRect.left, c.originX);
    EXPECT_EQ(t.trapRect.bottom, 10 + c.originY);
    EXPECT_EQ(u.GetX(), 5);
    EXPECT_EQ(u.GetY(), 7);
  }
}

// A selection list's row offsets and spacing are held to the coordinate range whatever the
// definition says, so that the rows' places stay inside an int.
TEST_F(DialogTest, ListRowsFarOffAnyScreenAreHeldToTheCoordinateRange) {
  korv3test::writeFile("far.qrd",
                       "D (BUTTONS (L (POSITION (10 20) SPACING 2147483647 LISTSIZE (3 1)"
                       " LIST_OFFSET ((-99999999999999999999 0) (4 99999999999999999999)))))");
  RecordingDialog d;
  ASSERT_TRUE(d.LoadFile("far.qrd", "D", 1));
  CQTwoDList list;
  ASSERT_TRUE(d.BindButton(&list, "L"));
  ASSERT_EQ(list.rows.size(), 3u);
  const int far = 1 << 15;
  EXPECT_EQ(list.rows[0]->GetX(), 10 - far);  // the row above the selection
  EXPECT_EQ(list.rows[0]->GetY(), 20 - far);
  EXPECT_EQ(list.rows[1]->GetX(), 14);  // the rows below it
  EXPECT_EQ(list.rows[1]->GetY(), 20 + far + far);
  EXPECT_EQ(list.rows[2]->GetY(), 20 + far + 2 * far);
}

// A disabled-unchecked state's TEXT is a single label entry; anything else gives no state text.
TEST_F(DialogTest, ACheckBoxTakesItsDisabledStateTextOnlyFromOneLabelEntry) {
  const struct {
    const char* text;
    bool stateText;
  } cases[] = {
      {"(\"MSG_SAMPLE_TITLE\" 4 5)", true},
      {"()", false},
      {"((\"MSG_SAMPLE_TITLE\" 4 5))", false},
  };
  for (const auto& c : cases) {
    korv3test::writeFile("box.qrd",
                         std::string("D (BUTTONS (C (POSITION (10 20) DISABLE_UNSEL (TEXT ") + c.text + "))))");
    RecordingDialog d;
    ASSERT_TRUE(d.LoadFile("box.qrd", "D", 1)) << c.text;
    CQTwoDCheckBox box;
    ASSERT_TRUE(d.BindButton(&box, "C")) << c.text;
    EXPECT_EQ(box.stateText != nullptr, c.stateText) << c.text;
  }
}

TEST_F(DialogTest, LongFontListReadsNineteenEntries) {
  std::string fonts = "D (FONTS (";
  for (int i = 0; i < 25; ++i) fonts += "(" + std::to_string(i % 20) + " \"F" + std::to_string(i) + "\" 10 (1 1 1))";
  korv3test::writeFile("many.qrd", fonts + "))");
  RecordingDialog d;
  ASSERT_TRUE(d.LoadFile("many.qrd", "D", 1));
  EXPECT_EQ(d.fonts[18].face, "F18");
  EXPECT_EQ(d.fonts[19].used, 0);
  EXPECT_EQ(d.fonts[0].face, "F0");  // entry 20 (slot 0 again) is beyond the nineteen
}

// ---- modal message box --------------------------------------------------------------------------

struct ModalScript {
  CQTwoDMessageBox* box = nullptr;
  DialogScreenTest* test = nullptr;
  int frames = 0;
  int clickButton = -1;  // the button clicked (mouse down on frame 2, up on frame 3)
  int userAt = -1;       // the frame the user button's handler runs
  std::vector<bool> shown;
  std::string message, title;
  bool shoot = false;  // compare the screen with the box's reference on frame 2
  std::string shot = "not taken";
};

class ModalTest : public DialogScreenTest {
 protected:
  static void onPass(uint64_t, void* ctx) {
    auto* s = static_cast<ModalScript*>(ctx);
    ++s->frames;
    if (s->frames > 40) s->box->End(-1, 0);  // a safety net
    if (s->frames == 1) {
      for (CQTwoDBoxButton* b : s->box->buttons) s->shown.push_back(!b->IsHidden());
      s->message = s->box->message.GetText();
      s->title = s->box->title.GetText();
    }
    if (s->clickButton >= 0) {
      CQTwoDBoxButton* b = s->box->buttons[s->clickButton];
      qInMouseSetScreenPos(b->GetX() + 10, b->GetY() + 8);
      if (s->frames == 2) {
        plInScriptMouseButton(0, true);
      }
      if (s->frames == 3) plInScriptMouseButton(0, false);
    }
    if (s->frames == s->userAt) s->box->OnUserButton();
    if (s->shoot && s->frames == 2) s->shot = picture("messagebox.ppm");
  }
  int run(ModalScript& s, int type, const char* message = "Question", const char* title = "Title") {
    CQTwoDMessageBox box("dlgMessage.qrd", "MESSAGEBOX", 0);
    EXPECT_TRUE(box.Loaded());
    s.box = &box;
    plAppSetPassHook(onPass, &s);
    const int r = box.DoModal(message, title, type);
    plAppSetPassHook(nullptr, nullptr);
    return r;
  }
};

TEST_F(ModalTest, ButtonsOfEachTypeAndTheirResults) {
  using B = CQTwoDMessageBox;
  const struct {
    int type, click, result;
    std::vector<int> shown;
  } cases[] = {{0, B::kOk, 1, {B::kOk}},
               {1, B::kCancel, 2, {B::kOk, B::kCancel}},
               {2, B::kAbort, 3, {B::kAbort, B::kRetry, B::kIgnore}},
               {2, B::kRetry, 4, {B::kAbort, B::kRetry, B::kIgnore}},
               {2, B::kIgnore, 5, {B::kAbort, B::kRetry, B::kIgnore}},
               {3, B::kYes, 6, {B::kYes, B::kNo, B::kCancel}},
               {3, B::kNo, 7, {B::kYes, B::kNo, B::kCancel}},
               {0x24, B::kYes, 6, {B::kYes, B::kNo}},
               {5, B::kRetry, 4, {B::kRetry, B::kCancel}}};
  for (const auto& c : cases) {
    clear();
    ModalScript s;
    s.clickButton = c.click;
    s.shoot = c.type == 3 && c.click == B::kNo;
    EXPECT_EQ(run(s, c.type), c.result) << "type " << c.type;
    if (s.shoot) {
      EXPECT_EQ(s.shot, "");  // the panel, title, message, three buttons, cursor
    }
    EXPECT_EQ(s.frames, 3) << "type " << c.type;  // the loop ends with the frame of the click
    std::vector<bool> expected(B::kButtons, false);
    for (int k : c.shown) expected[static_cast<size_t>(k)] = true;
    EXPECT_EQ(s.shown, expected) << "type " << c.type;
  }
}

TEST_F(ModalTest, UserButtonEndsAfterOneMoreFrameWithNoResult) {
  ModalScript s;
  s.userAt = 4;
  EXPECT_EQ(run(s, 7), 0);
  EXPECT_EQ(s.frames, 5);
}

TEST_F(ModalTest, TextsAreShownAsTyped) {
  ModalScript s;
  s.userAt = 1;
  run(s, 0, "Pilot 50%s%n ready", "%d%%");
  EXPECT_EQ(s.message, "Pilot 50%s%n ready");
  EXPECT_EQ(s.title, "%d%%");
}

TEST_F(ModalTest, QuitDuringTheBoxEndsItAndIsKept) {
  ModalScript s;
  plMsgPostQuit(3);
  EXPECT_EQ(run(s, 0), 0);
  EXPECT_EQ(s.frames, 0);
  int code = 0;
  ASSERT_TRUE(plMsgPeek());
  EXPECT_FALSE(plMsgPump(&code));
  EXPECT_EQ(code, 3);
}

// The window closed from outside while the box asks (its close button, a termination signal):
// the box ends at once without drawing another frame, and the close waits for the main loop,
// which ends the program in order; dispatched inside the box, it closed the display the box
// went on drawing into.
TEST_F(ModalTest, ACloseDuringTheBoxEndsItAndIsKeptForTheMainLoop) {
  ModalScript s;
  plMsgPost(window, PL_MSG_CLOSE);
  EXPECT_EQ(run(s, 1), 0);
  EXPECT_EQ(s.frames, 0);
  ASSERT_TRUE(plMsgPeek());
  plMsg m;
  ASSERT_TRUE(plMsgGet(&m));
  EXPECT_EQ(m.kind, PL_MSG_CLOSE);
  EXPECT_EQ(m.window, window);
  EXPECT_FALSE(plMsgPeek()) << "the close is posted once";
}

// ---- edit buffer and fields ---------------------------------------------------------------------

TEST(EditBuffer, TypingTable) {
  const struct {
    int capacity;
    const char* start;
    int caret;
    const char* keys;
    const char* reject;
    const char* text;
    int caretAfter;
  } cases[] = {
      {6, "abcde", 5, "x", nullptr, "abcde", 5},                     // full: capacity - 1 characters
      {6, "abcd", 2, "x", nullptr, "abxcd", 3},                      // inserts at the caret
      {8, "abc", 0, "\b", nullptr, "abc", 0},                        // backspace at 0
      {8, "abc", 3, "\x7f", nullptr, "abc", 3},                      // delete at the end
      {8, "abc", 1, "\b\x7f", nullptr, "c", 0},                      // backspace, then delete
      {8, "abc", 1, "\x02\x02\x06\x06\x06\x06", nullptr, "abc", 3},  // caret left and right, clamped
      {16, "", 0, "a?b*c:", ":|\\<>/?\"*", "abc", 3},                // a name field
      {8, "ab", 2, "\x1b\r", nullptr, "ab", 2},                      // escape and enter insert nothing
  };
  for (const auto& c : cases) {
    CQTwoDEditBuffer b(c.capacity);
    b.SetText(c.start);
    b.SetCaret(c.caret);
    b.SetRejectList(c.reject);
    for (const char* k = c.keys; *k; ++k) b.PutChar(*k);
    EXPECT_STREQ(b.GetText(), c.text) << c.start << " + " << c.keys;
    EXPECT_EQ(b.Caret(), c.caretAfter) << c.start << " + " << c.keys;
  }
  // A smaller capacity keeps what fits, terminated.
  CQTwoDEditBuffer b(16);
  b.SetText("abcdefghij");
  b.SetCapacity(4);
  EXPECT_STREQ(b.GetText(), "abc");
  EXPECT_LE(b.Caret(), 3);
}

TEST(EditField, NumericFieldPassesDigitsSignAndPoint) {
  CQTwoDEditField f;
  f.SetNumericOnly(1);
  for (char ch : std::string("a1-x.5Z")) f.OnChar(ch, 0);
  EXPECT_STREQ(f.GetText(), "1-.5");
  f.SetNumericOnly(0);
  f.OnChar('k', 0);
  EXPECT_STREQ(f.GetText(), "1-.5k");
}

TEST_F(DialogTest, FocusAndTheKeyboardHook) {
  CQTwoDEditField first, second;
  first.SetFocus(1);
  void* context = nullptr;
  ASSERT_NE(qInGetTextHook(&context), nullptr);
  EXPECT_EQ(context, &first);
  second.SetFocus(1);
  qInGetTextHook(&context);
  EXPECT_EQ(context, &second);
  first.SetFocus(0);  // the second keeps the hook
  EXPECT_NE(qInGetTextHook(&context), nullptr);
  EXPECT_EQ(context, &second);

  // Typed keys reach the field with the focus.
  plInScriptKey(0x1E, true, 'a');
  plInScriptKey(0x1E, false);
  qInPoll(0);
  EXPECT_STREQ(second.GetText(), "a");
  EXPECT_STREQ(first.GetText(), "");
  second.SetFocus(0);
  EXPECT_EQ(qInGetTextHook(&context), nullptr);
}

}  // namespace
