// Least stand-ins for the builders of vehicle path nets, order nets and waypoint nets until
// they land: an order net file gives an empty order net of its number (so vehicles homed on
// it find their net); the others build nothing.
#include "QAiNetEdit.h"

#include <new>

#include "aiOrderNets.h"

CAiNet* CQAiNetEdit::BuildVehiclePathNet() { return nullptr; }
COrderNet* CQAiNetEdit::BuildOrderNet() {
  // Only the mission's numbered nets (swept at unload): a region lookup's temporary net of a
  // persistent number builds nothing.
  if (record.number <= 0 || record.number >= PathNetPersistentIdBase || PathNetFind(record.number)) return nullptr;
  return new (std::nothrow) COrderNet(record.number);
}
CWaynet* CQAiNetEdit::BuildWaynet() { return nullptr; }
