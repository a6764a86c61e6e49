// Modal message boxes of the game ("dlgMessage.qrd"): a message-library caption and text, or
// literal ones.
// Results: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No.
//
// - Message boxes (msgBox.cpp): GameMessageBox formats its message id into 1024 characters,
//   switches fast menus off and runs the box of "dlgMessage.qrd" section "MESSAGEBOX"; without that
//   definition, or before a display is open, the platform's message box asks instead (stderr
//   headless). GameMessageBoxText cuts and terminates its text. Every box shown goes to the game
//   event log as a "message" event from "box" with its caption and text.
#pragma once

#include "qUtil.h"

// Formats message textId with the arguments (a counted, typed list, as qLocFormat takes them)
// and shows it under message captionId.
int GameMessageBoxArgs(int buttons, int captionId, int textId, plMsgArgs args);
template <typename... A>
int GameMessageBox(int buttons, int captionId, int textId, const A&... args) {
  const plMsgArg list[sizeof...(A) + 1] = {plMsgArg(args)...};
  return GameMessageBoxArgs(buttons, captionId, textId, plMsgArgs(list, sizeof...(A)));
}
// The same with a literal caption and a printf format; 0 at once for a null format or caption.
int GameMessageBoxText(int buttons, const char* caption, const char* format, ...);
