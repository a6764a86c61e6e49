// The game's file dialog: the names it refuses, the files it lists, and the dialog driven by
// keyboard and mouse as the platform's save and open dialog.
#include <string>
#include <vector>

#include "../../engine/qTwoD/test/dialogFixture.h"
#include "common/options.h"
#include "core/plApp.h"
#include "core/plFileDialog.h"
#include "input/plInput.h"
#include "qSettings.h"
#include "ui/fileDialog.h"

namespace {

namespace fs = std::filesystem;
using namespace twodtest;

// The lengths 255 and 256 sit on either side of the limit, so the first is accepted and the second
// refused.
TEST(FileDialogNames, RefusedNamesSayWhy) {
  const struct {
    std::string name;
    const char* reason;  // a part of the refusal; null when the name may be used
  } cases[] = {
      {"mine", nullptr},
      {"Threnn_std.k3c", nullptr},
      {std::string(255, 'x'), nullptr},
      {"", "Type a file name"},
      {"sub/mine", "cannot hold"},
      {"..\\mine", "cannot hold"},
      {"/etc/passwd", "cannot hold"},
      {".", "not a file name"},
      {"..", "not a file name"},
      {std::string(256, 'x'), "255 bytes"},
  };
  for (const auto& c : cases) {
    const std::string r = FileDialogRefusal(c.name);
    // A name that may be used must give an empty refusal. For the others only a fragment is
    // compared, so the rest of the wording may change freely.
    if (!c.reason)
      EXPECT_EQ(r, "") << c.name;
    else
      EXPECT_NE(r.find(c.reason), std::string::npos) << c.name << ": " << r;
  }
  // The default extension is added only to a name without one. A leading dot does not count as an
  // extension, so .hidden becomes .hidden.bmp, while shot.png stays as it is.
  EXPECT_EQ(FileDialogWithExtension("shot", ".bmp"), "shot.bmp");
  EXPECT_EQ(FileDialogWithExtension("shot.png", ".bmp"), "shot.png");
  EXPECT_EQ(FileDialogWithExtension(".hidden", ".bmp"), ".hidden.bmp");
  EXPECT_EQ(FileDialogWithExtension("shot", nullptr), "shot");
}

class FileDialogTest : public DialogScreenTest {
 protected:
  void SetUp() override {
    DialogScreenTest::SetUp();
    qSettingsInit("Westmoor", "Korvath 3", "1.0");
    // The samples are copied under their bare names before OptionsInit opens detail.qrd that way.
    // Overwriting matters because SetUp runs again for each test, and copy_file would otherwise
    // throw on the file left by the last one.
    const std::string source = KORV3_SOURCE_DIR;
    for (const char* f : {"detail.qrd", "dlgFile.qrd"})
      fs::copy_file(source + "/data/sample/" + f, f, fs::copy_options::overwrite_existing);
    ASSERT_EQ(OptionsInit("detail.qrd"), 1);
    fs::create_directories("files/folder.k3c");  // a folder is never listed
    for (const char* f : {"files/b.k3c", "files/A.K3C", "files/notes.txt"}) korv3test::writeFile(f, "x");
    request.title = "Export Mech Configuration";
    request.filterName = "Korv3 Configurations";
    request.filterPattern = "*.k3c";
    request.defaultExt = ".k3c";
    request.initialDir = "files";
  }
  void TearDown() override {
    // The hook's context is a script on the test's stack, so a test that leaves early through an
    // ASSERT must not leave the hook pointing at it.
    plAppSetPassHook(nullptr, nullptr);
    plFileDialogSetRunner(nullptr);
    OptionsShutdown();
    DialogScreenTest::TearDown();
  }
  plFileDialogRequest request;
};

TEST_F(FileDialogTest, ListsTheFolderFilesThatMatchTheFilter) {
  // Matching ignores case, so *.k3c finds A.K3C too, and the names come back sorted although b.k3c
  // was written first. The folder named folder.k3c stays out even under *.*.
  EXPECT_EQ(FileDialogList("files/", "*.k3c"), (std::vector<std::string>{"A.K3C", "b.k3c"}));
  EXPECT_EQ(FileDialogList("files/", "*.*"), (std::vector<std::string>{"A.K3C", "b.k3c", "notes.txt"}));
  EXPECT_TRUE(FileDialogList("absent/", "*.k3c").empty());
  CFileDialog d(request, true);
  ASSERT_TRUE(d.Loaded());
  ASSERT_EQ(d.files.ItemCount(), 2);
  EXPECT_EQ(d.files.items[0].name, "A.K3C");
  EXPECT_NE(std::string(d.filter.GetText()).find("(*.k3c) in files/"), std::string::npos);
}

// Input played one step a frame while the dialog runs: keys typed, or a click on a place the
// dialog names once it is open.
struct FileDialogStep {
  int key = 0;  // a scan code pressed and let go, with its character
  char ch = 0;
  int clickRow = -1;  // a row of the list to click
  bool clickOk = false;
};
struct FileDialogScript {
  CFileDialog* dialog = nullptr;
  std::vector<FileDialogStep> steps;
  size_t next = 0;
  // True between the press and the release of the current step.
  bool pressed = false;
  int frame = 0;
};

// Called once a pass with the script as context. Each step takes two calls, one pressing and one
// releasing, so "mine" and Enter, five steps, need ten calls.
void play(uint64_t, void* ctx) {
  auto* s = static_cast<FileDialogScript*>(ctx);
  ++s->frame;
  if (s->frame > 400) {
    plInScriptKey(0x01, s->frame % 2 == 0, 27);  // Escape: never hang
    return;
  }
  if (s->next >= s->steps.size()) return;
  const FileDialogStep& st = s->steps[s->next];
  const bool down = !s->pressed;
  if (st.key) {
    // The character goes with the press only; the release sends 0, so a key types its character
    // once.
    plInScriptKey(st.key, down, down ? st.ch : 0);
  } else {
    int x = 0, y = 0;
    if (st.clickRow >= 0) {
      // The place is read from the live row at every call, so the script needs no fixed screen
      // coordinates. The dialog must be set before a click step is played.
      CListRow* row = s->dialog->files.rows[size_t(st.clickRow)].get();
      x = row->GetX() + 8;
      y = row->GetY() + 6;
    } else if (st.clickOk) {
      CQTwoDButton* ok = s->dialog->buttons[CQTwoDMessageBox::kOk];
      x = ok->GetX() + 20;
      y = ok->GetY() + 10;
    }
    qInMouseSetScreenPos(x, y);
    plInScriptMouseButton(0, down);
  }
  s->pressed = down;
  // Only the release moves on to the next step.
  if (!down) ++s->next;
}

std::vector<FileDialogStep> typed(const std::string& text) {
  std::vector<FileDialogStep> out;
  for (char c : text) {
    // Only the characters these tests type are mapped; whatever is not listed gets 0x1E, which
    // serves for the a of "a/e". A new letter needs its own scan code here.
    const int scan = c == 'm' ? 0x32 : c == 'i' ? 0x17 : c == 'n' ? 0x31 : c == 'e' ? 0x12 : c == '/' ? 0x35 : 0x1E;
    out.push_back({scan, c});
  }
  return out;
}

TEST_F(FileDialogTest, KeyboardAndMouseChooseAFileOrAreRefused) {
  const FileDialogStep enter{0x1C, '\r'}, escape{0x01, 27};
  const std::string tooLong(256, 'x');
  const struct {
    const char* what;
    bool save;
    const char* proposed;
    // With two down arrows choosing b.k3c, the second row, the first press must land on A.K3C.
    std::vector<FileDialogStep> steps;
    const char* path;     // null: cancelled
    const char* refusal;  // a part of the last refusal shown
  } cases[] = {
      {"typed and Enter", true, nullptr,
       [&] {
         auto s = typed("mine");
         s.push_back(enter);
         return s;
       }(),
       "files/mine.k3c", ""},
      {"a row clicked, then OK",
       false,
       nullptr,
       {FileDialogStep{0, 0, 1}, FileDialogStep{0, 0, -1, true}},
       "files/b.k3c",
       ""},
      {"the down arrow, then Enter",
       false,
       nullptr,
       {FileDialogStep{0xD0}, FileDialogStep{0xD0}, enter},
       "files/b.k3c",
       ""},
      {"a path separator", true, nullptr,
       [&] {
         auto s = typed("a/e");
         s.push_back(enter);
         // The refused Enter leaves the dialog open, so an Escape has to follow to end the run.
         s.push_back(escape);
         return s;
       }(),
       nullptr, "cannot hold"},
      {"an empty name", true, nullptr, {enter, escape}, nullptr, "Type a file name"},
      {"a name too long", true, tooLong.c_str(), {enter, escape}, nullptr, "255 bytes"},
      {"a file that is not there", false, "gone.k3c", {enter, escape}, nullptr, "no file gone.k3c"},
      {"a folder's name", true, "folder", {enter, escape}, nullptr, "is a folder"},
      {"Escape", true, "kept", {escape}, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plFileDialogRequest r = request;
    const std::string proposed = c.proposed ? c.proposed : "";
    // A case without a proposal passes null, not an empty string.
    r.proposedName = c.proposed ? proposed.c_str() : nullptr;
    CFileDialog d(r, c.save);
    ASSERT_TRUE(d.Loaded());
    FileDialogScript s{&d, c.steps};
    plAppSetPassHook(play, &s);
    std::string path;
    const bool chosen = d.Run(&path);
    plAppSetPassHook(nullptr, nullptr);
    EXPECT_EQ(chosen, c.path != nullptr);
    if (c.path) {
      EXPECT_EQ(path, c.path);
    }
    EXPECT_NE(d.Refusal().find(c.refusal), std::string::npos) << d.Refusal();
    // Staying under 400 shows that the script itself ended the dialog, not the Escape that play
    // sends after frame 400.
    EXPECT_LT(s.frame, 400);
  }
}

TEST_F(FileDialogTest, IsThePlatformsDialogOnceInstalled) {
  InstallFileDialog();
  // This script has no dialog pointer, since the platform call makes the dialog itself; it may
  // therefore hold key steps only.
  FileDialogScript s;
  s.steps = typed("mine");
  s.steps.push_back({0x1C, '\r'});
  plAppSetPassHook(play, &s);
  std::string path;
  ASSERT_TRUE(plFileDialogSave(request, &path));
  EXPECT_EQ(path, "files/mine.k3c");
  // A test's answer still comes first.
  plFileDialogSetAnswer("files/b.k3c");
  // The hook is still set here, but its steps are used up, so play does nothing and the path comes
  // from the answer.
  EXPECT_TRUE(plFileDialogOpen(request, &path));
  EXPECT_EQ(path, "files/b.k3c");
}

}  // namespace
