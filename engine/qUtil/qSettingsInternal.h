// What the machine profile needs of the settings store.
#pragma once

// Reads the per-machine DWORD "InstallOptions" under the store's key into the installer's
// option word (0 when the key, the value or its 4 bytes are missing).
void qInstallOptionsRead();
