// qSound: the sound system, CD audio and movies.
#pragma once

#include <cstdint>

// ---- module -----------------------------------------------------------------------------------

// Starts the sound system for the main window; 1 on success, 0 when already started.
int qSndInit(void* window);
// Full sound shutdown.
void qSndShutdown();

// ---- CD audio ------------------------------------------------------------------------------------

// Handles a CD-audio MCI notification.
void qCdOnNotify(intptr_t flags, intptr_t device);
// Stops CD audio.
void qCdStop();
