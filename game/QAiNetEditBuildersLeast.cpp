// Least stand-ins for the builders of order nets and waypoint nets until they land: an order
// net file gives an empty order net of its number (so vehicles homed on it find their net); a
// vehicle path net is loaded from its file as it stands; waypoint nets build nothing.
#include "QAiNetEdit.h"

#include <new>

#include "QRdrAiNet.h"
#include "aiOrderNets.h"
#include "vehiclePathNet.h"

// A vehicle path net straight from the file's top list.
CAiNet* CQAiNetEdit::BuildVehiclePathNet() {
  if (!file_ || !file_->RootValue()) return nullptr;
  return VehiclePathNetLoad(record.number, file_->RootValue(), file_->FileName());
}
COrderNet* CQAiNetEdit::BuildOrderNet() {
  // Only the mission's numbered nets (swept at unload): a region lookup's temporary net of a
  // persistent number builds nothing.
  if (record.number <= 0 || record.number >= PathNetPersistentIdBase || PathNetFind(record.number)) return nullptr;
  return new (std::nothrow) COrderNet(record.number);
}
CWaynet* CQAiNetEdit::BuildWaynet() { return nullptr; }
