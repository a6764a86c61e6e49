// The korv3 program.
#include "core/plApp.h"
#include "mechApp.h"
#include "net/plNet.h"

int main(int argc, char** argv) {
  // The application lives in main, so that a fatal end (exit) leaves it alone while the
  // modules' own static tables are already gone.
  CQMechApp app;
  app.StaticStart();
  // A lobby names its connection settings on the command line.
  plNetSetCommandLine(argc, argv);
  return plAppMain(argc, argv);
}
