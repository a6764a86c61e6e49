/*
 * Builds the two AI controllers from copied parameters and a net pointer; the mech one starts with
 * its vehicle, the other with null.
 */
#include "aiMechControllerLeast.h"

#include "mechLeast.h"

CAiMechController::CAiMechController(CMech* mech, CAiNet* net, const CAiPilotParams& p)
    : CController(mech), params(p), provider(net) {}

void CAiMechController::SetOwner(CMech* mech) { SetVehicle(mech); }

CAiVehicleController::CAiVehicleController(CAiNet* net, const CAiPilotParams& p)
    : CController(nullptr), CVehicleController(nullptr), params(p), provider(net) {}
