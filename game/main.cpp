// The korv3 program.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/plApp.h"
#include "net/plNet.h"
#include "shell/app.h"

int main(int argc, char** argv) {
  // A run driven by an input script needs its script: a missing one ends the run here, on the
  // terminal, before the log files take the program's output.
  if (const char* script = std::getenv("KORV3_INPUT_SCRIPT"); script && *script) {
    if (FILE* f = std::fopen(script, "rb")) {
      std::fclose(f);
    } else {
      std::fprintf(stderr, "korv3: the input script %s (KORV3_INPUT_SCRIPT) cannot be read: %s\n", script,
                   std::strerror(errno));
      return 2;
    }
  }
  // The application lives in main, so that a fatal end (exit) leaves it alone while the
  // modules' own static tables are already gone.
  CQMechApp app;
  app.StaticStart();
  // A lobby names its connection settings on the command line.
  plNetSetCommandLine(argc, argv);
  return plAppMain(argc, argv);
}
