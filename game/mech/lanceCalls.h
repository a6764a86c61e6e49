// What the mech asks of the lancemate orders: the order of a lance command key. The AI defines
// it (ai/lancemateOrders.cpp).
#pragma once

class CController;

// The order of the type through the controller; answers the controller the mech uses from then
// on (the same one unless the order menu opens or closes). Nothing without a controller.
CController* PocketCommand(CController* controller, int type);
