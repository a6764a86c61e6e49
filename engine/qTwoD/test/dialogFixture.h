// The dialogs' tests: the 2-D screen with the image library holding the sample's dialog
// pictures, the outline fonts of the sample's font file, the message catalogue, the sample
// dialog files in the working folder and the input module running on scripted input.
#pragma once

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "../../../tools/imgSample.h"
#include "input/plInput.h"
#include "qInput.h"
#include "qSettings.h"
#include "qUtil.h"
#include "twodFixture.h"

namespace twodtest {

// A dialog that records its commands.
class RecordingDialog : public CQTwoDCommandDialog {
 public:
  void OnCommand(int id, int a, intptr_t b) override { commands.emplace_back(id, a, static_cast<long>(b)); }
  std::vector<std::tuple<int, int, long>> commands;
};

class DialogScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    qListPoolInit(64);
    qRdrInit(nullptr);
    qImgInit(nullptr, 0);
    namespace fs = std::filesystem;
    qImgArchiveContents c;
    c.images = imgsample::dialogPictures();
    c.images.push_back(imgsample::cursor());
    c.images.push_back(imgsample::scrollBackground());
    c.images.push_back(imgsample::menuBackground());
    c.images.push_back(imgsample::screenBackground());
    c.images.push_back(imgsample::optionsPanel());
    for (qImgArchiveItem& item : imgsample::menuButtons()) c.images.push_back(std::move(item));
    for (qImgArchiveItem& item : imgsample::labPictures()) c.images.push_back(std::move(item));
    std::vector<uint16_t> px(64 * 48);
    for (int i = 0; i < 64 * 48; ++i) px[static_cast<size_t>(i)] = rgb(i % 64 * 4, i / 64 * 5, 90);
    c.images.push_back(qImgArchiveItem16("backdrop", 64, 48, px.data()));
    fs::create_directories("tex");
    ASSERT_EQ(qImgArchiveWrite("tex/rimage.qbd", c), 1);
    SetTextureDirectory("tex");
    qImgAddImageArchive("image", 0, 1);
    korv3test::writeFile("fonts.qrd",
                         "WINDOWS_FONTS (\n"
                         "  \"body\" (face \"Arial\" height -13 color (230 230 230))\n"
                         "  \"title\" (face \"Arial\" height -20 weight 700 color (255 200 80) gradient (255 120 40) "
                         "shadow true align \"center\")\n"
                         "  \"mech_string\" (face \"Arial\" height -11 weight 700 color (120 255 140) shadow true)\n"
                         ")\n");
    qImgLoadFonts("fonts.qrd");
    const std::string source = KORV3_SOURCE_DIR;
    // The game's messages and dialogs with the tests' sample dialog (every widget once) added.
    const std::string fixture = source + "/engine/qTwoD/test/";
    korv3test::writeFile("korv3Msg.msg", korv3test::readFile(source + "/data/korv3Msg.msg") +
                                             korv3test::readFile(fixture + "sampleDialog.msg"));
    ASSERT_EQ(qLocInit("korv3Msg.dll"), 1);
    for (const char* f : {"dialog.qrd", "dlgMessage.qrd", "dlgPause.qrd"})
      fs::copy_file(source + "/data/sample/" + f, f, fs::copy_options::overwrite_existing);
    korv3test::writeFile("dialog.qrd",
                         korv3test::readFile("dialog.qrd") + "\n" + korv3test::readFile(fixture + "sampleDialog.qrd"));
    ASSERT_EQ(qInInit(window, nullptr), 0);
    qInMouseSetScreenPos(630, 470);
    qErrClearRecords();
  }
  void TearDown() override {
    while (left_) press(false);
    qInCmdMapTerm();
    qSettingsTerm();
    qInTerm();
    qLocTerm();
    qImgShutdown();
    qRdrTerm();
    qPathListFreeDefault();
    qListPoolTerm();
    ScreenTest::TearDown();
  }
  // One frame of the dialog with the mouse at (x, y).
  static void frame(CQTwoDDialog& d, int x, int y, float dt = 0.02f) {
    qInPoll(0);
    qInMouseSetScreenPos(x, y);
    d.Update(dt);
  }
  void press(bool down) {
    plInScriptMouseButton(0, down);
    left_ = down;
  }
  // A click at (x, y): over it, button down, button up.
  void click(CQTwoDDialog& d, int x, int y) {
    frame(d, x, y);
    press(true);
    frame(d, x, y);
    press(false);
    frame(d, x, y);
  }

  bool left_ = false;
};

}  // namespace twodtest
