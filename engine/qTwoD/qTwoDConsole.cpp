// The text console: scroll text, edit line behind the prompt, darkened backdrop, key click.
#include <cstdio>
#include <cstring>

#include "qInput.h"
#include "qSound.h"
#include "qTwoD.h"

namespace {

// Turns keyboard input into an edit line at the bottom of a scroll text and prints formatted text
// above it. The constructor takes the keyboard's text hook and adds the backdrop to a shared
// overlay; the destructor gives both up. Typed characters pass from CharHook through OnChar into
// the edit buffer, whose text is then copied to the scroll text's current line, so the two must be
// reset together. Draw paints the overlay first and the text after it.
CQTwoDConsole* gConsole = nullptr;

constexpr const char* kPrompt = "> ";
constexpr int kPromptLength = 2;

enum : int { kKeyEscape = 1, kKeyEnter = 28, kKeyUp = 200, kKeyHook = 1067 };

}  // namespace

// Built on first use and kept until the program ends, so it outlives the consoles that share it.
CQTwoDOverlay* CQTwoDConsole::Overlay() {
  static CQTwoDOverlay overlay;
  return &overlay;
}

CQTwoDConsole* CQTwoDConsole::Current() { return gConsole; }

// Caret 2 is the first place after the prompt: at 3 a character can go, at 2 nothing happens.
void CQTwoDConsole::EditBuffer::Backspace() {
  if (caret > kPromptLength) CQTwoDEditBuffer::Backspace();
}

void CQTwoDConsole::EditBuffer::CaretLeft() {
  if (caret > kPromptLength) CQTwoDEditBuffer::CaretLeft();
}

CQTwoDConsole::CQTwoDConsole() : CQTwoDScrollText(kLines) {
  gConsole = this;
  keySound = qSndFind("snd_ricochet1");
  // A copy of the command map with dispatch off: typed keys read as no command.
  if (qInCmdMapCurrent()) {
    commandMap = qInCmdMapPush(nullptr);
    if (commandMap) commandMap->enabled = 0;
  }
  Overlay()->Add(&backdrop);
  qInSetTextHook(&CQTwoDConsole::CharHook, this);
  CreateFont("Arial", 10, 400, 5, 0, 0, 0);
  SetColor(0xFFFFFF);
  SetPosition(160, 100);
  UpdateBackdrop();
  // Recall before the first Enter therefore yields an empty prompt.
  std::snprintf(recall, sizeof recall, "%s", kPrompt);
  buffer.SetText(kPrompt);
  buffer.SetCaret(kPromptLength);
}

CQTwoDConsole::~CQTwoDConsole() {
  // A later hook (another console's, an edit field's) stays where it is.
  void* context = nullptr;
  if (qInGetTextHook(&context) == &CQTwoDConsole::CharHook && context == this) qInSetTextHook(nullptr, nullptr);
  // The overlay outlives this object, so it must let go of the member backdrop and its rectangle.
  Overlay()->Remove(&backdrop);
  Overlay()->SetClipRect(0, nullptr);
  // Pops only while this console's map is on top; otherwise the pop would take someone else's.
  if (commandMap && qInCmdMapCurrent() == commandMap) qInCmdMapPop();
  if (gConsole == this) gConsole = nullptr;
}

void CQTwoDConsole::CharHook(char ch, int key, void* context) { static_cast<CQTwoDConsole*>(context)->OnChar(ch, key); }

int CQTwoDConsole::OnChar(char ch, int key) {
  if (key == kKeyUp) {
    Recall();
  } else if (key == kKeyHook) {
    OnKey1067();
  } else {
    if (keySound) qSndPlay(keySound, 0.2f);
    // A key without a character leaves the buffer alone (a NUL would cut it).
    if (ch != '\0') buffer.PutChar(ch);
    if (key != kKeyEscape && key != kKeyEnter) SetCurrentLine(buffer.GetText());
  }
  return 1;
}

void CQTwoDConsole::FreshPrompt() {
  SetCurrentLine(kPrompt);
  buffer.SetText(kPrompt);
  buffer.SetCaret(kPromptLength);
}

void CQTwoDConsole::AdvanceLine() {
  const char* line = GetCurrentLine();
  // "" and "> " stay where they are; "ok" advances although it is no longer than the prompt, and
  // so does "> a".
  if (std::strlen(line) > kPromptLength || (line[0] && std::strcmp(line, kPrompt) != 0))
    CQTwoDScrollText::AdvanceLine();
}

void CQTwoDConsole::OnLine(int printed) {
  if (printed) CQTwoDScrollText::AdvanceLine();
  FreshPrompt();
}

void CQTwoDConsole::OnEnter() {
  // Saved before NewLine can change the current line; the prompt is saved with it.
  std::snprintf(recall, sizeof recall, "%s", GetCurrentLine());
  NewLine();
}

void CQTwoDConsole::OnEscape() { FreshPrompt(); }

void CQTwoDConsole::Recall() {
  SetCurrentLine(recall);
  buffer.SetText(recall);
  buffer.SetCaret(buffer.Length());
}

void CQTwoDConsole::UpdateBackdrop() {
  // The backdrop keeps this member's address. At x 160 the right edge is 480.
  backdropRect = {x, y, x + 320, y + GetTotalHeight()};
  Overlay()->SetClipRect(0, &backdropRect);
  backdrop.clipRect = &backdropRect;
}

void CQTwoDConsole::SetPosition(int px, int py) {
  CQTwoDScrollText::SetPosition(px, py);
  UpdateBackdrop();
}

void CQTwoDConsole::Update(float) {}

void CQTwoDConsole::Draw() {
  int w = 0, h = 0, pitch = 0;
  uint16_t* pixels = qTwoDGetDrawTarget(&w, &h, &pitch);
  Overlay()->SetEffectTarget(pixels, w, h, pitch);
  Overlay()->Update(1.0f);
  CQTwoDScrollText::Update(0.0f);
}

void CQTwoDConsole::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintV(format, args);
  va_end(args);
}

// Text beyond 2047 characters is cut. "a\n\nb" prints "a" and "b".
void CQTwoDConsole::PrintV(const char* format, va_list args) {
  if (!format) return;
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  // Each line of the text is a print of its own; empty lines are dropped.
  for (char* line = text; line && *line;) {
    char* end = std::strchr(line, '\n');
    if (end) *end = '\0';
    // Passed through "%s" so that percent signs in the finished text are not read as a format
    // again.
    if (*line) CQTwoDScrollText::Printf("%s", line);
    line = end ? end + 1 : nullptr;
  }
}

void CQTwoDConsole::ResizeEditBuffer(int capacity) { buffer.SetCapacity(capacity); }

std::vector<std::string> CQTwoDConsole::Lines() const {
  std::vector<std::string> out;
  for (const CQTwoDLabel& l : lines)
    if (!l.IsHidden()) out.emplace_back(l.text);
  return out;
}
