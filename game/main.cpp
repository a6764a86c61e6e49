// The korv3 program.
#include "boot.h"
#include "core/plApp.h"

namespace {
CBootApp theApp;
}

int main(int argc, char** argv) { return plAppMain(argc, argv); }
