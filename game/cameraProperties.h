// The Camera Properties developer dialog: the game camera's current mode's distance, delta
// rotation (Euler angles in degrees), desired position, distance catch-up, vary and factor
// shown in a form; OK writes them back (an entry that is no finite number leaves its value),
// Cancel keeps the mode as it was. Opened by the developer view command 143.
#pragma once

class CCameraMode;

// The dialog on that mode; true when OK wrote the values back.
bool CameraPropertiesDialog(CCameraMode* mode);
// The dialog on the game camera's current mode; false without one.
bool CameraPropertiesOpen();
