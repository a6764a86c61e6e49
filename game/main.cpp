// The korv3 program.
#include "core/plApp.h"
#include "mechApp.h"

int main(int argc, char** argv) {
  // The application lives in main, so that a fatal end (exit) leaves it alone while the
  // modules' own static tables are already gone.
  CQMechApp app;
  app.StaticStart();
  return plAppMain(argc, argv);
}
