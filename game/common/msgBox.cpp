// The game's message boxes: the modal box of "dlgMessage.qrd", or the platform's message box
// when that definition is missing or no display is open yet.
#include <cstdarg>
#include <cstdio>

#include "common/eventLog.h"
#include "common/msgBox.h"
#include "common/options.h"
#include "core/plCore.h"
#include "qGame.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

int show(int buttons, const char* caption, const char* text) {
  EventLog("message", {{"where", "box"}, {"caption", caption}, {"text", text}});
  if (qVidGetDisplayPixels()) {
    qVidLockRenderSurface();
    qVidUnlockRenderSurface();
    const int fastMenu = OptionsSetFastMenu(0);
    int result = 0;
    bool shown = false;
    {
      CQTwoDMessageBox box("dlgMessage.qrd", "MESSAGEBOX", 0);
      if (box.Loaded()) {
        result = box.DoModal(text, caption, buttons);
        shown = true;
      }
    }
    OptionsSetFastMenu(fastMenu);
    if (shown) return result;
  }
  return plMessageBox(qUtlMainWnd, text, caption, static_cast<unsigned>(buttons));
}

}  // namespace

int GameMessageBoxArgs(int buttons, int captionId, int textId, plMsgArgs args) {
  char text[1024] = "";
  qLocFormatV(text, sizeof text, textId, args);
  text[sizeof text - 1] = '\0';
  const char* caption = qLocGetString(captionId);
  return show(buttons, caption ? caption : "", text);
}

int GameMessageBoxText(int buttons, const char* caption, const char* format, ...) {
  if (!caption || !format) return 0;
  char text[1024];
  va_list args;
  va_start(args, format);
  // Cut to the buffer and always terminated.
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) text[0] = '\0';
  text[sizeof text - 1] = '\0';
  return show(buttons, caption, text);
}
