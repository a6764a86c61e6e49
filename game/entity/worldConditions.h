// The world's conditions as the mission sets them (the world settings, the script's "gravity"
// and "ceiling"): the ambient temperature, gravity and the jump jets' ceiling. Defined with the
// mission (world/mission.cpp).
#pragma once

// 1/T of the ambient temperature T (0.05 at 20 degrees).
float InverseAmbientTemperature();
float& WorldGravity();
float& JetCeiling();
