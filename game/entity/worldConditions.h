// The world's conditions as the mission sets them (the world settings, the script's "gravity"
// and "ceiling"): the ambient temperature, gravity and the jump jets' ceiling. Defined with the
// mission (world/mission.cpp).
#pragma once

// The ambient temperature T the mechs' heat sinks work against, and its inverse: a mech sheds
// heat in proportion to 1/T, so 20 (1/T = 0.05) is the mild day the heat sinks are rated for; a
// world at 10 sheds heat twice as fast, one at 40 half as fast. A value of 0 or below (which a
// scale with a zero there would mean) is no temperature of this scale and becomes 20.
float InverseAmbientTemperature();
void SetAmbientTemperature(float t);
float& WorldGravity();
float& JetCeiling();
