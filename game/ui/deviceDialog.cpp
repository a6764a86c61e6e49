// The display device dialog of the start (see deviceDialog.h).
#include "ui/deviceDialog.h"

#include <algorithm>
#include <memory>
#include <string>

#include "common/eventLog.h"
#include "qGame.h"
#include "qImage.h"
#include "qInput.h"
#include "qReader.h"
#include "qRender.h"
#include "qSettings.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

constexpr int kKeyUp = 0xC8, kKeyDown = 0xD0;
constexpr int kTitleText = 3886;     // "Display device"
constexpr int kQuestionText = 9990;  // what is asked
constexpr int kSoftwareText = 77;    // "Software"

std::string text(int id) {
  const char* s = qLocGetString(id);
  std::string t = s ? s : "";
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  return t;
}

// The display the dialog stands on before the engine runs: the software rasteriser's 640 x 480,
// the image archives with the fonts, input and the frame clock, opened for the question and
// closed with it.
class OwnDisplay {
 public:
  OwnDisplay() {
    if (!qUtlMainWnd) return;
    qRndrInit();
    if (qVidOpen(qUtlMainWnd, 0, 1, 5) != 0) {
      qRndrShutdown();
      return;
    }
    opened_ = true;
    if (VidRect* d = qVidGetDisplayRect(); d && qVidGetDisplayPixels()) {
      const qRndrRect rect{d->left, d->top, d->right, d->bottom};
      qRndrSetTarget(qVidGetDisplayPixels(), &rect, 16, qVidGetDisplayPitch());
    }
    qRndrOpen();
    qVidClearDisplaySurface(nullptr);
    qVidPresent(nullptr, nullptr, 0, 0);
    // The image archives (the font sheets and the dialogs' pictures) lie in the folder the
    // dialog's file names: known before they are opened. The images' shutdown forgets it.
    if (qRdrValue* root = qRdrOpen(kDeviceDialogFile, nullptr, 0)) {
      if (const char* shared = qRdrGetString(root, "SHARED_IMAGE_PATH")) SetTextureDirectory(shared);
      qRdrFree(root);
    }
    qImgInit("fonts.qrd", 1);
    input_ = qInInit(qUtlMainWnd, nullptr) == 0;
    if (input_) {
      qInMouseSetSteering(0);  // the pointer where the desktop's is, as on the screens
      qInAcquire();
    }
    qTimerInit();
  }
  ~OwnDisplay() {
    if (!opened_) return;
    if (input_) qInTerm();
    qImgShutdown();
    // The engine's start opens the display again, on the device chosen: nothing of the
    // question is left on it.
    qVidClearDisplaySurface(nullptr);
    qVidPresent(nullptr, nullptr, 0, 0);
    qRndrShutdown();
    qVidClose();
  }
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;
  bool Opened() const { return opened_; }

 private:
  bool opened_ = false, input_ = false;
};

}  // namespace

CDeviceDialog::CDeviceDialog() : CQTwoDMessageBox(nullptr, nullptr, 0) {
  if (LoadFile(kDeviceDialogFile, kDeviceDialogSection, 0)) {
    BindButton(buttons[kOk], "MB_OK");
    BindButton(buttons[kCancel], "MB_CANCEL");
    BindButton(&devices, "DEVICES");
    BindPrimitive(&gameTitle, "GAMETITLE");
    BindPrimitive(&title, "TITLE");
    BindPrimitive(&message, "MESSAGE");
    FreeDefinition();
    loaded = true;
  }
  devices.SetNoRepeat(1);
  for (int i = 0; i < qVidGetDeviceCount(); ++i) devices.AddItem(qVidGetDeviceDescription(i), i);
  if (qInstallOptionTest(0xFF00)) devices.AddItem(text(kSoftwareText).c_str(), -1);
  devices.Layout();
  if (devices.ItemCount() > 0) devices.SetSelection(0);
}

CDeviceDialog::~CDeviceDialog() {
  if (devices.owner) Remove(&devices);
  if (gameTitle.owner) Remove(&gameTitle);
}

void CDeviceDialog::Update(float dt) {
  const int step = (qInKeyState(kKeyDown) & 1) ? 1 : (qInKeyState(kKeyUp) & 1) ? -1 : 0;
  if (step && devices.ItemCount() > 0)
    devices.SetSelection(std::clamp(devices.GetSelection() + step, 0, devices.ItemCount() - 1));
  CQTwoDMessageBox::Update(dt);
}

int CDeviceDialog::Run() {
  EventLog("screen", {{"name", "device dialog"}, {"section", kDeviceDialogSection}, {"file", kDeviceDialogFile}});
  const int result = DoModal(text(kQuestionText).c_str(), text(kTitleText).c_str(), 1);
  const int chosen =
      result == QTWOD_IDOK && devices.GetSelection() >= 0 ? static_cast<int>(devices.GetSelectedValue()) : -1;
  EventLog("state", {{"name", "device dialog"}, {"change", "answered"}, {"device", chosen}});
  return chosen;
}

int AskVideoDevice() {
  std::unique_ptr<OwnDisplay> own;
  if (!qVidGetDisplayPixels()) {
    own = std::make_unique<OwnDisplay>();
    if (!own->Opened()) return kDeviceNotAsked;
  }
  int chosen = kDeviceNotAsked;
  {
    CDeviceDialog dialog;
    if (dialog.Loaded()) chosen = dialog.Run();
  }
  return chosen;
}
