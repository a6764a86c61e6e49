// The HUD layout file: any reader text taken as hud.qrd and laid out in every video mode. A
// value of the wrong shape is skipped; nothing may crash, leak or read outside its buffers.
#include <cstdint>
#include <cstdlib>

#include "hud/hud.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qReader.h"
#include "qTwoD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CHud* hud = [] {
    qErrSetEcho(0);
    qListPoolInit(64);
    qRdrInit(nullptr);
    qImgInit(nullptr, 0);
    qTwoDSetOptions(0, 640, 480);
    std::atexit([] {
      HudProcessReset();
      qImgShutdown();
      qRdrTerm();
      qListPoolTerm();
    });
    return new CHud(nullptr);  // lives for the whole run
  }();
  qRdrValue* file = qRdrParseText(reinterpret_cast<const char*>(data), size);
  for (int mode = 0; mode <= 11; ++mode) hud->LoadLayoutFrom(nullptr, file, mode);
  hud->FrameUpdate(0.05f);
  qRdrFree(file);
  qErrClearRecords();
  return 0;
}
