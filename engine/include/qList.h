// qList: the engine's pooled doubly linked list.
#pragma once

// ---- list node pool ------------------------------------------------------------------------

// Creates the list node pool with the given number of nodes unless it exists (0: default).
void qListPoolInit(int count);
// Frees the pool.
void qListPoolTerm();
