// qNetwork: the network session and message layer.
#pragma once

// ---- messages ----------------------------------------------------------------------------------

// Receives up to maxCount waiting messages (-1: all) and hands them to their handlers;
// the number received, 0 at once without a session.
int qNetReceive(int maxCount, int freeBuffer);

// ---- players -----------------------------------------------------------------------------------

// Destroys the local player of the open session; 1, or 0 without a session.
int qNetDestroyPlayer();
