// The serial the next vehicle controller that binds its model takes (CVehicleController::serial).
#pragma once

extern int gVehicleControllerSerial;
