// The developer dialog base (data exchange checks, modeless and modal runs answered by a test),
// the net editor's messages, the shared ownership of a net shown by two contexts, the "Ai
// Network Editor" dialog and the net file chooser.
#include <gtest/gtest.h>

#include <filesystem>

#include "ai/aiNetEdit.h"
#include "devtools/devDialog.h"
#include "devtools/devDialogModal.h"
#include "devtools/netEdit.h"
#include "devtools/netEditBooks.h"
#include "devtools/netEditDialog.h"
#include "devtools/openDialogs.h"
#include "devui/plDevUi.h"
#include "qPathNet.h"
#include "testSupport.h"

namespace {

// Shares of an editable net held by contexts (0 when none holds it).
int shareCount(const CQAiNetEdit* net) {
  const auto it = gNetEditShares.find(net);
  return it == gNetEditShares.end() ? 0 : it->second;
}

// A small dialog over three values.
class Sample : public CDevDialog {
 public:
  Sample() : CDevDialog(100, "Sample", 200, 100) {
    Add(10, DevCtlKind::Edit, "count");
    Add(11, DevCtlKind::Edit, "name");
    Add(12, DevCtlKind::Check3, "state");
    Add(IDOK, DevCtlKind::Button, "OK");
    Add(IDCANCEL, DevCtlKind::Button, "Cancel");
  }
  void DoDataExchange(CDataExchange& dx) override {
    dx.Int(10, count, 0, 100);
    dx.Text(11, name, 8);
    dx.Check(12, state);
  }
  void PostNcDestroy() override { ++destroyed; }
  int32_t count = 5;
  std::string name = "abc";
  int32_t state = 2;
  int destroyed = 0;
};

class DevDialog : public ::testing::Test {
 protected:
  void TearDown() override {
    gDevDialogModal.answer = nullptr;
    gNetEditMessages.clear();
    plDevUiShutdown();
  }
};

TEST_F(DevDialog, ExchangeRefusesBadValuesAndKeepsTheOld) {
  struct Case {
    int id;
    const char* text;
    bool taken;
  } cases[] = {
      {10, "42", true}, {10, "101", false},     {10, "-1", false},        {10, "4x", false},
      {10, "", false},  {11, "12345678", true}, {11, "123456789", false},
  };
  for (const Case& c : cases) {
    Sample d;
    d.UpdateData(false);
    EXPECT_EQ(d.Ctl(10).text, "5");
    d.SetText(c.id, c.text);
    EXPECT_EQ(d.UpdateData(true), c.taken) << c.text;
    EXPECT_EQ(d.Refusal().empty(), c.taken) << c.text;
    if (!c.taken) {
      EXPECT_EQ(d.count, 5) << c.text;
      EXPECT_EQ(d.name, "abc") << c.text;
    }
  }
}

// Controls that share an id on several pages, for the lookup's order: a page asked for gives
// that page's first; no page gives page 0's first, then the exchanged page's, then the list's
// first.
class Paged : public CDevDialog {
 public:
  Paged() : CDevDialog(101, "Paged", 200, 100) {
    Add(7, DevCtlKind::Edit, "a", 2);
    Add(7, DevCtlKind::Edit, "b", 3);
    Add(8, DevCtlKind::Edit, "c", 3);
    Add(7, DevCtlKind::Edit, "d", 2);
    Add(7, DevCtlKind::Edit, "e", 0);
    Add(8, DevCtlKind::Edit, "f", 1);
  }
  void SetExchangedPage(int page) { currentControlPage_ = page; }
};

TEST_F(DevDialog, FindTakesTheFirstControlOfTheAskedPageInListOrder) {
  struct Case {
    int id, page, exchanged;
    const char* label;  // nullptr: none
  } cases[] = {
      {7, 2, -1, "a"},     {7, 3, -1, "b"},      {7, 0, -1, "e"},     {7, 1, -1, nullptr},
      {7, -1, -1, "e"},    {8, -1, -1, "c"},     {8, -1, 1, "f"},     {8, -1, 3, "c"},
      {8, 2, -1, nullptr}, {9, -1, -1, nullptr}, {9, 0, -1, nullptr},
  };
  for (const Case& c : cases) {
    Paged d;
    d.SetExchangedPage(c.exchanged);
    const CDevControl* found = d.Find(c.id, c.page);
    if (c.label) {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->label, c.label) << c.id << " page " << c.page;
    } else {
      EXPECT_EQ(found, nullptr) << c.id << " page " << c.page;
    }
  }
  // Controls added after a lookup, and an id changed in place, are found under their new ids.
  Paged d;
  ASSERT_NE(d.Find(7, 0), nullptr);
  d.Add(9, DevCtlKind::Check, "g", 0);
  d.Add(7, DevCtlKind::Check, "h", 1);
  ASSERT_NE(d.Find(9), nullptr);
  EXPECT_EQ(d.Find(9)->label, "g");
  ASSERT_NE(d.Find(7, 1), nullptr);
  EXPECT_EQ(d.Find(7, 1)->label, "h");
  d.Controls()[4].id = 12;  // "e" was 7 on page 0
  ASSERT_NE(d.Find(12), nullptr);
  EXPECT_EQ(d.Find(12)->label, "e");
  ASSERT_NE(d.Find(7), nullptr);
  EXPECT_EQ(d.Find(7)->label, "a");
}

TEST_F(DevDialog, ModalRunsAreAnsweredAndModelessWindowsClose) {
  Sample d;
  // Headless without an answer: Cancel, nothing taken.
  d.SetText(10, "7");
  EXPECT_EQ(d.DoModal(), IDCANCEL);
  EXPECT_EQ(d.count, 5);
  // A test answers: it edits, then presses OK.
  gDevDialogModal.answer = [](CDevDialog& dlg) {
    dlg.SetText(10, "9");
    dlg.Click(12);  // 2 -> 0
    return IDOK;
  };
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(d.count, 9);
  EXPECT_EQ(d.state, 0);
  // OK with a refused value does not close the run; the answerer then cancels.
  int turns = 0;
  gDevDialogModal.answer = [&](CDevDialog& dlg) {
    dlg.SetText(10, "500");
    return ++turns == 1 ? IDOK : IDCANCEL;
  };
  EXPECT_EQ(d.DoModal(), IDCANCEL);
  EXPECT_EQ(turns, 2);
  EXPECT_EQ(d.count, 9);
  // Modeless: one window while shown; OK takes the values and closes it.
  ASSERT_TRUE(d.Create());
  EXPECT_FALSE(d.Create());
  EXPECT_EQ(plDevUiWindowCount(), 1);
  d.SetText(10, "3");
  d.Click(IDOK);
  EXPECT_FALSE(d.IsShown());
  EXPECT_EQ(d.count, 3);
  EXPECT_EQ(d.destroyed, 1);
  EXPECT_EQ(plDevUiWindowCount(), 0);
}

TEST_F(DevDialog, NetEditMessagesAskOnTheLayerAndAnswerNothingHeadless) {
  EXPECT_EQ(NetEditMessage(0x21, "Confirm node deletion"), 0);
  EXPECT_EQ(NetEditMessage(0x30, "Using first of %d selected nodes", 3), 0);
  ASSERT_EQ(gNetEditMessages.size(), 2u);
  EXPECT_EQ(gNetEditMessages[1], "Using first of 3 selected nodes");
  // Long texts are cut to the 128-character buffer.
  NetEditMessage(0x30, "%s", std::string(300, 'x').c_str());
  EXPECT_EQ(gNetEditMessages.back().size(), 127u);
  // A test answers the question: OK confirms with 1, Cancel gives 2.
  std::string caption;
  int buttons = 0;
  gDevDialogModal.answer = [&](CDevDialog& dlg) {
    caption = dlg.Caption();
    buttons = (dlg.Find(IDOK) ? 1 : 0) + (dlg.Find(IDCANCEL) ? 1 : 0);
    return IDOK;
  };
  EXPECT_EQ(NetEditMessage(0x21, "Confirm line deletion"), IDOK);
  EXPECT_EQ(caption, "Net Edit");
  EXPECT_EQ(buttons, 2);
  EXPECT_EQ(NetEditMessageBox("Select a node first", "CaiEdit", 0x30), IDOK);
  EXPECT_EQ(caption, "CaiEdit");
  EXPECT_EQ(buttons, 1);  // a notice has OK alone
}

TEST_F(DevDialog, TwoContextsShareOneNetAndTheLastDeletesIt) {
  korv3test::KeepStreams quiet;
  CQAiNetEdit* net = AiNetEditCreateNamed("missing_net", 0);  // a net without nodes
  ASSERT_NE(net, nullptr);
  auto* a = new CNetEditContext(net);
  auto* b = new CNetEditContext(net);
  EXPECT_EQ(shareCount(net), 2);
  delete a;
  EXPECT_EQ(shareCount(net), 1);
  EXPECT_EQ(b->Net(), net);  // still alive (the sanitizer sees any use after free)
  delete b;
  EXPECT_EQ(shareCount(net), 0);
  PathNetDeleteMissionNets();
}

TEST_F(DevDialog, NetDialogIsOneAndOpeningAgainClearsItsNet) {
  korv3test::KeepStreams quiet;
  const size_t holders = NetEditHolderList().size();
  NetEditDialogOpen(nullptr);
  CNetEditDialog* d = gNetEditDialog;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(NetEditHolderList().size(), holders + 1);
  EXPECT_EQ(NetEditHolderList().front(), &NetEditMainHolder());
  d->Holder().ShowNetByName("some_net");
  ASSERT_NE(d->Holder().Context(), nullptr);
  NetEditDialogOpen(nullptr);
  EXPECT_EQ(gNetEditDialog, d);
  EXPECT_EQ(d->Holder().Context(), nullptr);
  // OK closes it: the holder leaves the list.
  d->Click(IDOK);
  EXPECT_EQ(gNetEditDialog, nullptr);
  EXPECT_EQ(NetEditHolderList().size(), holders);
  PathNetDeleteMissionNets();
}

TEST_F(DevDialog, FileChooserListsReaderFilesAddsTheExtensionAndAsksBeforeCreating) {
  korv3test::writeFile("a.qrd", "x");
  korv3test::writeFile("b.txt", "x");
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    const char* name;
    std::function<int(CDevDialog&)> answer;
    int result;
    std::string path;
  } cases[] = {
      {"a listed file",
       [](CDevDialog& d) {
         d.Select(CFileDialogNet::kFiles, 0);
         return IDOK;
       },
       IDOK, cwd + "/a.qrd"},
      {"a typed name without extension, creation agreed",
       [](CDevDialog& d) {
         if (d.Caption() == "Open" && d.Find(CFileDialogNet::kName)) d.SetText(CFileDialogNet::kName, "fresh");
         return IDOK;
       },
       IDOK, cwd + "/fresh.qrd"},
      {"creation refused keeps the chooser open",
       [](CDevDialog& d) {
         if (!d.Find(CFileDialogNet::kName)) return IDCANCEL;  // the prompt
         d.SetText(CFileDialogNet::kName, "fresh");
         return IDOK;
       },
       IDCANCEL, ""},
  };
  for (const Case& c : cases) {
    gDevDialogModal.answer = c.answer;
    CFileDialogNet chooser("qrd", 0x2008);
    EXPECT_EQ(chooser.DoModal(), c.result) << c.name;
    EXPECT_EQ(chooser.GetPathName(), c.path) << c.name;
    EXPECT_EQ(std::filesystem::current_path().string(), cwd) << c.name;
  }
  // The filter: reader files, or all files.
  CFileDialogNet chooser("qrd", 0x2008);
  chooser.OnInitDialog();
  EXPECT_EQ(chooser.Ctl(CFileDialogNet::kFiles).items, std::vector<std::string>{"a.qrd"});
  chooser.Select(CFileDialogNet::kFilter, 1);
  EXPECT_EQ(chooser.Ctl(CFileDialogNet::kFiles).items, (std::vector<std::string>{"a.qrd", "b.txt"}));
}

}  // namespace
