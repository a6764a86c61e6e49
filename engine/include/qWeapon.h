// qWeapon: the engine weapon module: weapon types, projectiles, beams and hit callbacks.
#pragma once

// ---- module -----------------------------------------------------------------------------------

// Starts the weapon module; 0.
int qWepInit();
// Unloads the weapon types; 0.
int qWepTerminate();
