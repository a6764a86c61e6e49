// The chat entry's console.
#include "net/chatConsole.h"

#include <cstdio>
#include <string>

#include "mech/mech.h"
#include "mech/mechChat.h"
#include "net/multiplayerGame.h"
#include "qUtil.h"

namespace {

constexpr int kMessageToAll = 286, kMessageToTeam = 287;
constexpr int kEditBytes = 41;

// Text of blanks alone gives an empty string, which is how OnEnter recognises that there is
// nothing to send; blanks between words stay.
std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

}  // namespace

CChatConsole::CChatConsole(bool all, CMech* mech) : toAll(all ? 1 : 0), owner(mech) {
  const char* prompt = qLocGetString(all ? kMessageToAll : kMessageToTeam);
  Printf("%s", prompt ? prompt : "");
  ResizeEditBuffer(kEditBytes);
}

void CChatConsole::OnEnter() {
  std::string text = GetCurrentLine() ? GetCurrentLine() : "";
  // Everything up to and including the first '>' is taken for the prompt, so a '>' typed later
  // survives: "P> a > b" leaves "a > b" after trimming. A line without '>' is taken whole.
  if (const size_t gt = text.find('>'); gt != std::string::npos) text.erase(0, gt + 1);
  text = trimmed(text);
  NewLine();
  // An empty entry sends nothing, but the chat is still closed below.
  if (!text.empty()) {
    std::snprintf(recall, sizeof recall, " %s", text.c_str());
    NetSendChat(text.c_str(), toAll != 0);
  }
  // Deletes this console: nothing of it is touched afterwards.
  if (CMech* mech = owner) mech->CloseChat();
}

void NetSendChat(const char* text, bool toAll) { MpSendChat(text, toAll); }

CChatConsole* ChatConsoleOpen(bool toAll, CMech* owner) { return new CChatConsole(toAll, owner); }

void ChatConsoleDraw(CChatConsole* console) { console->Draw(); }

void ChatConsoleDelete(CChatConsole* console) { delete console; }
