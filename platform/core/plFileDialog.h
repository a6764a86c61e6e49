// The dialog behind plFileDialogSave and plFileDialogOpen (plCore.h). The game installs its own
// as the runner; a test's answer (plFileDialogSetAnswer) still comes first, and with neither the
// dialog is cancelled. A request without an initial folder starts in the player's data folder
// (plUserDataDir).
#pragma once

#include <string>

#include "core/plCore.h"

// Asks the player: fills path and returns true, or false when cancelled; save tells a save
// dialog from an open one.
using plFileDialogRunner = bool (*)(const plFileDialogRequest& request, bool save, std::string* path);
// Installs the dialog (null removes it).
void plFileDialogSetRunner(plFileDialogRunner runner);
