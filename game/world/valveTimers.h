// The delayed valve updates waiting to fire: a listener slot, null when none waits.
#pragma once

class CValveListener;

extern CValveListener* gValveTimers;
