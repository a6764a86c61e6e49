// The game's widgets: cycle buttons, list controls with auto-repeat, the inventory list,
// menu buttons and command check boxes, on the sample dialog.
#include <string>
#include <vector>

#include "../../engine/qTwoD/test/dialogFixture.h"
#include "common/options.h"
#include "qSettings.h"
#include "testSupport.h"
#include "ui/widgets.h"

namespace {

using namespace twodtest;

class WidgetTest : public DialogScreenTest {
 protected:
  void SetUp() override {
    DialogScreenTest::SetUp();
    qSettingsInit("Westmoor", "Korvath 3", "1.0");
    std::filesystem::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/detail.qrd", "detail.qrd",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(OptionsInit("detail.qrd"), 1);
    OptionsSetFastMenu(0);
    ASSERT_TRUE(d.LoadFile("dialog.qrd", "SAMPLEDIALOG", 0));
  }
  void TearDown() override {
    d.FreeDefinition();
    OptionsShutdown();
    DialogScreenTest::TearDown();
  }
  RecordingDialog d;
};

TEST_F(WidgetTest, CycleButtonSteps) {
  const struct {
    int wrap, from, delta, to;
  } cases[] = {{1, 2, 1, 0}, {0, 2, 1, 2}, {1, 0, -1, 2}, {0, 0, -1, 0}, {1, 1, 1, 2}, {1, 0, 4, 1}, {0, 1, -5, 0}};
  for (const auto& c : cases) {
    CCycleButton b(3);
    for (const char* name : {"low", "mid", "high"}) b.AddItem(name, 0);
    b.SetWrap(c.wrap);
    b.SetSelection(c.from);
    b.Step(c.delta);
    EXPECT_EQ(b.GetSelection(), c.to) << "wrap " << c.wrap << " from " << c.from << " by " << c.delta;
  }
}

TEST_F(WidgetTest, CycleButtonItemsAndClicks) {
  CCycleButton b(4);
  ASSERT_TRUE(d.BindButton(&b, "CHOICE"));
  EXPECT_EQ(b.GetSelection(), -1);
  b.AddItem("Alpha", 10);
  EXPECT_EQ(b.GetSelection(), 0);  // the first item is selected as it comes
  b.AddItem("Beta", 20);
  b.AddItem("Gamma", 30);
  EXPECT_EQ(b.SelectValue(30), 2);
  EXPECT_EQ(b.SelectValue(99), -1);
  EXPECT_EQ(b.GetSelection(), 2);
  EXPECT_STREQ(b.normalLabels.front()->GetText(), "Gamma");
  EXPECT_EQ(b.GetItemValue(7), 0);

  // The arrows sit at their offsets from the button; a click on one steps and reports.
  EXPECT_EQ(b.leftArrow.GetX(), b.GetX() - 18);
  EXPECT_EQ(b.rightArrow.GetX(), b.GetX() + 100);
  d.SetActive(1);
  click(d, b.leftArrow.GetX() + 5, b.leftArrow.GetY() + 5);
  EXPECT_EQ(b.GetSelection(), 1);
  click(d, b.rightArrow.GetX() + 5, b.rightArrow.GetY() + 5);
  EXPECT_EQ(b.GetSelection(), 2);
  ASSERT_EQ(d.commands.size(), 2u);
  EXPECT_EQ(d.commands[0], std::make_tuple(4, 1, 0L));
  d.SetActive(0);

  // Two and three fixed choices come from the message library.
  CCycleButton two(1), three(2);
  two.AddTwoItems();
  three.AddThreeItems();
  ASSERT_EQ(two.ItemCount(), 2);
  EXPECT_EQ(two.GetItem(1)->name, "On");
  EXPECT_EQ(three.GetItem(0)->name, "Low");
  EXPECT_EQ(three.GetItemValue(2), 2);
}

TEST_F(WidgetTest, ListControlSelection) {
  CListControl list(12);
  list.dialog = &d;
  list.visibleRows = 8;
  list.OnLoaded();
  list.Show(-1.0f);
  for (int i = 0; i < 3; ++i) list.AddItem(("item " + std::to_string(i)).c_str(), i + 100);
  list.SetSelection(1);
  list.SetSelection(5);  // no such item: ignored
  EXPECT_EQ(list.GetSelection(), 1);
  list.SetSelection(-1);  // cleared, and still reported
  EXPECT_EQ(list.GetSelection(), -1);
  ASSERT_EQ(d.commands.size(), 2u);
  EXPECT_EQ(d.commands[0], std::make_tuple(12, 10, 1L));
  EXPECT_EQ(d.commands[1], std::make_tuple(12, 10, -1L));
  EXPECT_EQ(list.GetSelectedValue(), 0);

  const struct {
    int top, select, topAfter;
  } cases[] = {{0, 12, 5}, {0, 7, 0}, {0, 8, 1}, {10, 3, 3}, {10, 17, 10}, {10, 19, 12}};
  for (const auto& c : cases) {
    while (list.ItemCount() < 20) list.AddItem("more", list.ItemCount() + 100);
    list.top = c.top;
    list.SetSelection(c.select);
    EXPECT_EQ(list.top, c.topAfter) << "top " << c.top << " select " << c.select;
  }
  // Scrolling can run to an empty view; the selected item's row shows the selected row.
  list.Scroll(100);
  EXPECT_EQ(list.top, 20);
  list.top = 0;
  list.SetSelection(2);
  EXPECT_TRUE(list.rows[2]->IsHidden());
  EXPECT_FALSE(list.selectedRow->IsHidden());
  EXPECT_EQ(list.selectedRow->y, list.rows[1]->y + list.rowPitch);
}

// The row under the mouse is highlighted in the rollover font, flashing between that font's
// two colours at the row's own half period (0.01 s); leaving it brings the row's own font back,
// steady, whatever the phase the flash was in.
TEST_F(WidgetTest, AHoveredRowFlashesInTheRolloverFontsColours) {
  CListControl list(21);
  ASSERT_TRUE(d.BindButton(&list, "ITEMS"));
  for (const char* name : {"Atlas", "Bruin", "Corsair"}) list.AddItem(name, 1);
  list.Show(-1.0f);
  WinFont over{};
  over.refCount = 1;
  over.color = qTwoDColorRef(120, 230, 120);
  over.gradient = qTwoDColorRef(250, 250, 250);
  list.rolloverFont = &over;
  CListRow* row = list.rows[1].get();
  const uint32_t own = row->colour;
  ASSERT_NE(own, over.color);
  ASSERT_FALSE(row->IsHidden());
  list.OnDrag(row->GetX() + 3, row->GetY() + 5);
  ASSERT_EQ(list.hoveredRow, row);
  EXPECT_TRUE(row->highlighted);
  EXPECT_EQ(row->colour, over.color);
  const uint32_t seen[] = {over.gradient, over.color, over.gradient};
  for (uint32_t c : seen) {
    row->Update(0.011f);
    EXPECT_EQ(row->colour, c);
  }
  list.OnDrag(-1000, -1000);
  EXPECT_EQ(list.hoveredRow, nullptr);
  EXPECT_FALSE(row->highlighted);
  EXPECT_EQ(row->colour, own);
  EXPECT_EQ(row->flashMode, 0);
  row->Update(0.011f);
  EXPECT_EQ(row->colour, own) << "steady once left";
}

// A list's row indent, pitch and offset are screen pixels held to the coordinate range, so
// that the rows' places (the list's place plus offset, indent and pitch per row) stay inside
// an int whatever the definition says.
TEST_F(WidgetTest, ListSpacingsFarOffAnyScreenAreHeldToTheCoordinateRange) {
  korv3test::writeFile("far.qrd",
                       "D (BUTTONS (L (POSITION (366 0) LISTSIZE (3 1)"
                       " SPACING (2147483647 2147483647) OFFSET (2147483647 -2147483647)"
                       " BAR (BITMAP \"bar.bmp\" OFFSET (2147483647 -2147483647))"
                       " ITEMROLLOVER (BITMAP \"roll.bmp\" OFFSET (-2147483647 2147483647)))))");
  RecordingDialog far;
  ASSERT_TRUE(far.LoadFile("far.qrd", "D", 1));
  CListControl list(5);
  ASSERT_TRUE(far.BindButton(&list, "L"));
  for (const char* name : {"Atlas", "Bruin", "Corsair"}) list.AddItem(name, 1);
  list.Show(-1.0f);
  const int limit = 1 << 15;
  EXPECT_EQ(list.rowIndent, limit);
  EXPECT_EQ(list.rowPitch, limit);
  EXPECT_EQ(list.listOffsetX, limit);
  EXPECT_EQ(list.listOffsetY, -limit);
  ASSERT_GE(list.rows.size(), 2u);
  EXPECT_EQ(list.rows[1]->GetX(), 366 + limit + limit);
  EXPECT_EQ(list.rows[1]->GetY(), -limit + limit);
  // The selection bar and the rollover picture sit at their row plus their offset.
  EXPECT_EQ(list.barOffsetX, limit);
  EXPECT_EQ(list.barOffsetY, -limit);
  EXPECT_EQ(list.rolloverOffsetX, -limit);
  EXPECT_EQ(list.rolloverOffsetY, limit);
  list.SetSelection(1);
  list.Show(-1.0f);
}

TEST_F(WidgetTest, ListControlClickReportsTheIndex) {
  CListControl list(21);
  ASSERT_TRUE(d.BindButton(&list, "ITEMS"));
  for (const char* name : {"Atlas", "Bruin", "Corsair", "Drake"}) list.AddItem(name, 1);
  list.Show(-1.0f);
  d.SetActive(1);
  CListRow& row = *list.rows[2];
  ASSERT_FALSE(row.IsHidden());
  click(d, row.GetX() + 3, row.GetY() + 5);
  ASSERT_FALSE(d.commands.empty());
  EXPECT_EQ(d.commands.front(), std::make_tuple(21, 10, 2L));
  EXPECT_EQ(d.commands.back(), std::make_tuple(21, 1, 0L));
  EXPECT_EQ(list.GetSelection(), 2);
  d.SetActive(0);
}

TEST_F(WidgetTest, ListControlAutoRepeat) {
  CListControl list(22);
  ASSERT_TRUE(d.BindButton(&list, "ITEMS"));
  for (int i = 0; i < 40; ++i) list.AddItem("row", i + 1);
  list.Show(-1.0f);
  ASSERT_TRUE(list.downButton);
  // The first button held over the down arrow at a fixed frame time of 1/16 s.
  list.mouseOver = 1;
  d.mouseX = list.downButton->GetX() + 4;
  d.mouseY = list.downButton->GetY() + 4;
  d.leftState = 2;
  std::vector<int> clicks;
  for (int frame = 1; frame <= 20; ++frame) {
    const int before = list.top;
    list.Update(1.0f / 16.0f);
    if (list.top != before) clicks.push_back(frame);
  }
  // 0.5 s pass (8 frames), the 9th marks the start, the 10th clicks, then every 0.15 s.
  EXPECT_EQ(clicks, (std::vector<int>{10, 13, 16, 19}));
  // The release clicks once more only when the repeat had not started.
  d.leftState = 4;
  int before = list.top;
  list.OnLeftUp();
  EXPECT_EQ(list.top, before);
  list.Update(1.0f / 16.0f);  // released: the repeat stops
  before = list.top;
  list.OnLeftUp();
  EXPECT_EQ(list.top, before + 1);
}

// A stock item of a test inventory.
class FakeItem : public CStockItemView {
 public:
  FakeItem(int kind, std::string name, int count, bool unlimited, float mass)
      : kind_(kind), name_(std::move(name)), count_(count), unlimited_(unlimited), mass_(mass) {}
  int Kind() const override { return kind_; }
  const char* DisplayName() const override { return name_.c_str(); }
  const char* Name() const override { return name_.c_str(); }
  int Count() const override { return count_; }
  bool Unlimited() const override { return unlimited_; }
  uint32_t Flags1() const override { return 1; }
  uint32_t Flags2() const override { return 2; }
  float Mass() const override { return mass_; }

 private:
  int kind_;
  std::string name_;
  int count_;
  bool unlimited_;
  float mass_;
};

TEST_F(WidgetTest, InventoryListGroupsItemsUnderHeaders) {
  FakeItem laser(1, "Laser 100%", 1, false, 1.5f), shells(2, "Shells", 40, false, 2.0f),
      rounds(2, "Rounds", 0, true, 0.25f), sink(3, "Heat sink", 1, false, 1.0f), frame(0, "Frame", 1, false, 30.0f);
  const std::vector<CStockItemView*> inventory = {&laser, &shells, &rounds, &sink, &frame};
  CStaticText list(&inventory, 5);
  list.showTotal = 1;
  ASSERT_TRUE(d.BindButton(&list, "ITEMS"));
  list.Show(-1.0f);
  std::vector<std::string> names;
  for (const ListItem& i : list.items) names.push_back(i.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Chassis", "Frame", "Weapons", "Laser 100%", "Ammunition", "Shells (40)",
                                             "Rounds (unlimited)", "Equipment", "Heat sink"}));
  EXPECT_EQ(list.items[3].value, reinterpret_cast<intptr_t>(&laser));  // the whole pointer
  EXPECT_FALSE(list.CanChoose(0));
  EXPECT_STREQ(list.totalText.GetText(), "Total mass: 34,75 t");

  // A header is neither chosen nor highlighted.
  list.SetSelection(3);
  d.commands.clear();
  list.rows[0]->OnLeftUp();
  EXPECT_EQ(list.GetSelection(), 3);
  EXPECT_TRUE(d.commands.empty());
  // The selection survives a refresh by its item.
  list.ClearCategories();
  list.EnableCategory(1);
  list.Refresh();
  EXPECT_EQ(list.GetSelectedValue(), reinterpret_cast<intptr_t>(&laser));
}

// A menu button's radii are screen pixels: one too large for a float keeps the default, one
// beyond the coordinate range is held to it, and a negative largest radius is none.
TEST_F(WidgetTest, MenuButtonRadiiBeyondAnyScreenAreHeld) {
  const std::string huge = "1" + std::string(40, '0') + ".0", large = "1" + std::string(20, '0') + ".0";
  korv3test::writeFile("far.qrd", "D (BUTTONS (A (POSITION (10 20) RADIUS " + huge + " MAXRADIUS -5)" +
                                      " B (POSITION (10 20) RADIUS -" + large + " MAXRADIUS 2147483647)))");
  RecordingDialog far;
  ASSERT_TRUE(far.LoadFile("far.qrd", "D", 1));
  CMenuButton a(1), b(2);
  ASSERT_TRUE(far.BindButton(&a, "A"));
  ASSERT_TRUE(far.BindButton(&b, "B"));
  const struct {
    const char* what;
    float got, want;
  } cases[] = {{"radius too large for a float", a.ringRadius, 20.0f},
               {"negative largest radius", float(a.maxRadius), 0.0f},
               {"radius beyond the coordinate range", b.ringRadius, -32768.0f},
               {"largest radius beyond the coordinate range", float(b.maxRadius), 32768.0f}};
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  a.OnLoaded();
  b.OnLoaded();
  b.OnMouseEnter();
  b.Update(0.02f);
}

TEST_F(WidgetTest, MenuButtonRippleRunsOut) {
  for (int fast : {0, 1}) {
    OptionsSetFastMenu(fast);
    CMenuButton b(30);
    ASSERT_TRUE(d.BindButton(&b, "MENU"));
    EXPECT_FLOAT_EQ(b.ringRadius, 24.0f);
    EXPECT_EQ(b.maxRadius, 160);
    b.OnMouseEnter();
    int updates = 0;
    while (b.animating && updates < 100) {
      b.Update(0.02f);
      ++updates;
    }
    // 7 falling by 0.3 per update: 17 updates ripple, the 18th finds it spent.
    EXPECT_EQ(updates, fast ? 0 : 18) << "fast " << fast;
    EXPECT_EQ(b.radius, fast ? 20 : 20 + 17 * 2) << "fast " << fast;
  }
  OptionsSetFastMenu(0);
}

TEST_F(WidgetTest, CommandCheckBox) {
  CCommandCheckBox box(40);
  ASSERT_TRUE(d.BindButton(&box, "MUSIC"));
  // Labels end at the x the definition gives them.
  ASSERT_FALSE(box.normalLabels.empty());
  const CQTwoDLabel& label = *box.normalLabels.front();
  EXPECT_EQ(label.x + const_cast<CQTwoDLabel&>(label).GetWidth(), box.originX + 180);
  box.OnLeftUp();
  EXPECT_EQ(box.IsChecked(), 1);
  box.SetEnabled(0);
  box.OnLeftUp();
  EXPECT_EQ(box.IsChecked(), 1);
  ASSERT_EQ(d.commands.size(), 1u);
  EXPECT_EQ(d.commands[0], std::make_tuple(40, 1, 0L));
}

TEST_F(WidgetTest, PartToggleReportsItsPartAndHidesItsLabels) {
  CPartToggle toggle(6);
  ASSERT_TRUE(d.BindButton(&toggle, "MUSIC"));
  ASSERT_FALSE(toggle.normalLabels.empty());
  toggle.OnLeftUp();
  EXPECT_EQ(toggle.IsChecked(), 1);
  EXPECT_TRUE(toggle.normalLabels.front()->IsHidden()) << "checked: labels hidden";
  ASSERT_EQ(d.commands.size(), 2u);
  EXPECT_EQ(d.commands[0], std::make_tuple(18, 1, 0L));
  EXPECT_EQ(d.commands[1], std::make_tuple(18, 1, 6L));
  toggle.OnLeftUp();
  EXPECT_FALSE(toggle.normalLabels.front()->IsHidden());
  toggle.SetEnabled(0);
  toggle.OnLeftUp();
  EXPECT_EQ(d.commands.size(), 4u) << "a disabled toggle neither toggles nor reports";
}

TEST_F(WidgetTest, EditBoxTakesTheKeyboardUnderTheMouse) {
  CEditBox box;
  ASSERT_TRUE(d.BindButton(&box, "NAME"));
  EXPECT_EQ(box.background, nullptr);  // with fast menus off no background is attached
  box.SetText("Ace");
  box.SetPosition(100, 300);
  EXPECT_EQ(box.normalLabels.front()->GetX(), 104);
  d.SetActive(1);
  frame(d, 110, 305);
  EXPECT_TRUE(box.HasFocus());
  frame(d, 630, 470);
  EXPECT_FALSE(box.HasFocus());
  d.SetActive(0);
}

}  // namespace
