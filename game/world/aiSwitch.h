// The global AI switch. The mission turns it on when play starts and off when it unloads; while
// it is off every AI pilot only stops its vehicle.
#pragma once

void AiEnable();
void AiDisable();
bool AiEnabled();
