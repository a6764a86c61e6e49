// Dialog definitions: any reader text loaded as a dialog on the headless display, with every
// widget class of the framework and of the game bound to each name under BUTTONS and
// PRIMITIVES, then drawn for a frame. Nothing may crash, leak or read outside its buffers.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "fuzzInput.h"
#include "fuzzScratch.h"
#include "fuzzScreen.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qReader.h"
#include "qRender.h"
#include "qTwoD.h"
#include "qVideo.h"
#include "shell/actionDialog.h"
#include "shell/controlsScreen.h"
#include "shell/credits.h"
#include "shell/optionsScreens.h"
#include "shell/salvageScreen.h"
#include "shell/winState.h"
#include "ui/widgets.h"
#include "video/plVideo.h"

namespace {

plWindow gWindow = nullptr;

void startOnce() {
  static bool started = [] {
    qErrSetEcho(0);
    gWindow = FuzzOpenScreen("DialogFuzz", "dialog");
    // The pictures and fonts a dialog names and that are not there are searched for from an
    // empty folder of its own, not from wherever the fuzzer was started.
    std::filesystem::current_path(FuzzScratchDir("dialogDef"));
    std::atexit([] { FuzzCloseScreen(gWindow); });
    return true;
  }();
  (void)started;
}

// The names of a list of named nodes (a string followed by a list), at most limit of them.
std::vector<std::string> names(const qRdrValue* list, size_t limit) {
  std::vector<std::string> out;
  for (int i = 1; i < qRdrItemCount(list) && out.size() < limit; ++i) {
    const qRdrValue& key = list->list[i];
    if (key.type == Q_RDR_STRING && list->list[i + 1].type == Q_RDR_LIST) out.emplace_back(key.s);
  }
  return out;
}

class Dialog : public CQTwoDCommandDialog {
 public:
  void OnCommand(int, int, intptr_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
  startOnce();
  qRdrValue* root = qRdrParseText(reinterpret_cast<const char*>(data), size);
  if (!root) return 0;
  const std::vector<std::string> dialogs = names(root, 1);
  if (!dialogs.empty()) {
    Dialog d;
    if (d.Load(root, dialogs[0].c_str(), 0)) {
      std::vector<std::unique_ptr<CQTwoDElement>> made;
      static const std::vector<CStockItemView*> inventory;
      for (const std::string& n : names(qRdrFind(d.definition, "BUTTONS"), 12)) {
        std::vector<std::unique_ptr<CQTwoDButton>> buttons;
        buttons.push_back(std::make_unique<CQTwoDButton>());
        buttons.push_back(std::make_unique<CQTwoDCommandButton>(1));
        buttons.push_back(std::make_unique<CQTwoDCheckBox>());
        buttons.push_back(std::make_unique<CQTwoDFillBar>());
        buttons.push_back(std::make_unique<CQTwoDSlider>());
        buttons.push_back(std::make_unique<CQTwoDList>());
        buttons.push_back(std::make_unique<CQTwoDEditField>());
        buttons.push_back(std::make_unique<CEditBox>());
        buttons.push_back(std::make_unique<CCycleButton>(2));
        buttons.push_back(std::make_unique<CListControl>(3));
        buttons.push_back(std::make_unique<CStaticText>(&inventory, 5));
        buttons.push_back(std::make_unique<CMenuButton>(4));
        buttons.push_back(std::make_unique<CCommandCheckBox>(5));
        buttons.push_back(std::make_unique<CCreditsScroller>());
        buttons.push_back(std::make_unique<CWinPilotButton>());
        buttons.push_back(std::make_unique<CSalvageList>(6));
        buttons.push_back(std::make_unique<CLabelCycleButton>(7));
        buttons.push_back(std::make_unique<CRowCycleButton>());
        buttons.push_back(std::make_unique<COptionToggle>(6, 1));
        buttons.push_back(std::make_unique<CVolumeSlider>(7));
        buttons.push_back(std::make_unique<CBindingList>(nullptr, 1));
        for (auto& b : buttons) {
          d.BindButton(b.get(), n.c_str());
          made.push_back(std::move(b));
        }
      }
      for (const std::string& n : names(qRdrFind(d.definition, "PRIMITIVES"), 12)) {
        made.push_back(std::make_unique<CQTwoDTextWindow>());
        made.push_back(std::make_unique<CQTwoDImage>(0));
        made.push_back(std::make_unique<CQTwoDLine>(0, 0, 1, 1, 0xFFFF));
        for (size_t k = made.size() - 3; k < made.size(); ++k) d.BindPrimitive(made[k].get(), n.c_str());
      }
      d.SetActive(1);
      d.Update(0.02f);
      d.Update(0.02f);
      d.SetActive(0);
      made.clear();
    }
  }
  qRdrFree(root);
  return 0;
}
