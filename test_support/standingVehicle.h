// The still-standing vehicle of the game, under the name the test fakes and benchmarks use.
#pragma once

#include "mech/standingVehicleBase.h"

namespace korv3test {
using ::StandingVehicle;
}  // namespace korv3test
