// Start of the animation module: a clean module record, the random table seeded from the time
// (a fixed seed on a scripted run's manual clock), and the three save clients registered when
// the program asks for them.
#include "core/plSeed.h"
#include "qEffLocal.h"
#include "qSave.h"

int qEffAnimInit() {
  if (qEffAnim.loaded || qEffAnim.defs) qEffAnimUnload();
  // The switches set by the program and the mission loader survive a restart.
  const int fileEnabled = qEffAnim.fileEnabled;
  const int saveClients = qEffAnim.saveClients;
  qEffAnim = QEffAnimModule{};
  qEffAnim.fileEnabled = fileEnabled;
  qEffAnim.saveClients = saveClients;
  qEffAnim.viewFlag = 1;
  qEffRecordsReset();
  qEffAnimSeedRandom(plTimeRandomSeed());
  if (qEffAnim.saveClients) {
    // A client already registered is left as it is by the save manager.
    qSaveRegisterClient("AnimActivation", _AnimActivationSaver, _AnimActivationLoader, 50, nullptr);
    qSaveRegisterClient("RunningAnim", _RunningAnimSaver, _RunningAnimLoader, 51, nullptr);
    qSaveRegisterClient("Anim", _AnimSaver, _AnimLoader, 52, nullptr);
  }
  return 0;
}
