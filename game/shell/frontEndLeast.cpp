/*
 * Pops the state on Escape, or does nothing without an app.
 */
#include "shell/frontEndLeast.h"

#include "shell/app.h"

void CFrontEndStateLeast::OnEscape() {
  if (CQMechApp* app = qMechApp()) app->PopState(1);
}
