// qInput: keyboard, mouse and joystick devices and the command map.
#pragma once

// ---- module -----------------------------------------------------------------------------------

// Creates the devices for the window; 0 on success.
int qInInit(void* window, void* instance);
// Releases every device.
void qInTerm();
// Acquires and releases the devices on activation changes.
void qInAcquire();
void qInUnacquire();
// Releases the mouse device so that it is created again for a new window.
void qInReleaseMouse();
// Mouse cooperation flags (5: exclusive and foreground).
void qInSetMouseCooperation(int flags);
