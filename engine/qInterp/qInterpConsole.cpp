// The interpreter console: the text console whose entered lines the interpreter runs and
// which shows everything the interpreter prints.
#include "qInterp.h"

namespace {
CQInterpConsole* gInterpConsole = nullptr;
}

CQInterpConsole::CQInterpConsole(CQInterp* interp) : interp_(interp) {
  gInterpConsole = this;
  if (interp_) {
    interp_->SetOutput(&CQInterpConsole::Print);
    interp_->consoleAttached = 1;
  }
  Printf("Brelk Interpreter");
}

CQInterpConsole::~CQInterpConsole() {
  if (interp_) {
    if (interp_->GetOutput() == &CQInterpConsole::Print) interp_->SetOutput(nullptr);
    interp_->consoleAttached = 0;
  }
  if (gInterpConsole == this) gInterpConsole = nullptr;
}

CQInterpConsole* CQInterpConsole::Current() { return gInterpConsole; }

void CQInterpConsole::Print(const char* format, va_list args) {
  if (gInterpConsole) gInterpConsole->PrintV(format, args);
}

void CQInterpConsole::OnEnter() {
  const std::string text = EditText();
  CQTwoDConsole::OnEnter();
  if (interp_ && text.size() > 2) interp_->Execute(text.c_str() + 2);
}
