// The world's conditions as the mission sets them (the world settings, the script's "gravity"
// and "ceiling"): the ambient temperature, gravity and the jump jets' ceiling. Defined with the
// mission (world/mission.cpp).
#pragma once

float AmbientTemperature();
float InverseAmbientTemperature();
float& WorldGravity();
float& JetCeiling();
