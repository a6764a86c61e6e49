// The korv3 program.
#include "core/plApp.h"
#include "mechApp.h"

namespace {
CQMechApp theApp;
}

int main(int argc, char** argv) {
  theApp.StaticStart();
  return plAppMain(argc, argv);
}
