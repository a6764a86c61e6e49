// lobbyreg [game directory]: registers the game with the lobby service.
#include "lobbyreg.h"

int main(int argc, char** argv) { return LobbyRegMain(argc, argv); }
