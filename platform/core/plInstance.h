// plInstance: one running instance of the program per user. The first start holds an
// abstract local socket whose name is made from the user's runtime directory ($KORV3_HOME
// when set, else $XDG_RUNTIME_DIR, else the per-user directory); a later start finds it taken
// and sends the holder a request instead of starting. The socket goes with the process, so a
// crashed instance blocks nothing.
#pragma once

#include <string>

enum plInstanceRequest : int { PL_INSTANCE_RAISE = 1, PL_INSTANCE_CLOSE = 2 };

// The socket name for a program name (without the leading zero byte).
std::string plInstanceName(const char* program);
// Takes the instance for the program: true when this process now holds it (or already did).
bool plInstanceClaim(const char* program);
// Sends a request to the holder: true when a running instance took it.
bool plInstanceSignal(const char* program, int request);
// Lets the instance go.
void plInstanceRelease();
// Serves waiting requests (the message pump calls it): a raise restores the first window when
// it is minimised and brings it to the front; a close posts it a close message.
void plInstancePoll();
// Requests served since the instance was claimed (tests).
int plInstanceRequestsServed();
