// Least stand-ins for the builders of vehicle path nets, order nets and waypoint nets until
// they land: they build nothing, so such files load without a run-time net.
#include "QAiNetEdit.h"

CAiNet* CQAiNetEdit::BuildVehiclePathNet() { return nullptr; }
COrderNet* CQAiNetEdit::BuildOrderNet() { return nullptr; }
CWaynet* CQAiNetEdit::BuildWaynet() { return nullptr; }
