#include "frontEndLeast.h"

#include "mechApp.h"

void CFrontEndStateLeast::OnEscape() {
  if (CQMechApp* app = qMechApp()) app->PopState(1);
}
