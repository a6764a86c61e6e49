// Start of the animation module, and the activation-record emitters the starts call. Records
// serve saved games and network play, which are not built yet: the emitters record nothing.
#include <ctime>

#include "qEffLocal.h"

void qEffRecordStart(QEffAnimation*, gw_node*, const qVec3*, const qVec3*, const qVec3*) {}
void qEffRecordStartMoving(QEffAnimation*, gw_node*, const qVec3*) {}
void qEffRecordStartAtNode(QEffAnimation*, gw_node*, gw_node*, const qVec3*, const qVec3*) {}
void qEffRecordStartLinked(QEffAnimation*, gw_node*, gw_node*, const qVec3*, gw_node*, const qVec3*) {}
void qEffRecordEnable(QEffAnimation*, gw_node*) {}

int qEffAnimInit() {
  if (qEffAnim.loaded || qEffAnim.defs) qEffAnimUnload();
  // The switches set by the program and the mission loader survive a restart.
  const int fileEnabled = qEffAnim.fileEnabled;
  const int saveClients = qEffAnim.saveClients;
  qEffAnim = QEffAnimModule{};
  qEffAnim.fileEnabled = fileEnabled;
  qEffAnim.saveClients = saveClients;
  qEffAnim.viewFlag = 1;
  qEffAnimSeedRandom(static_cast<uint32_t>(std::time(nullptr)));
  return 0;
}
