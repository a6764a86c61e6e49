// Display names of keys, joystick buttons and mouse buttons, localised through the message
// catalogue with built-in defaults.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "qInputLocal.h"
#include "qUtil.h"

namespace {

// A null entry means no name. Slot 0 of the joystick and mouse arrays stays null, since 0 stands
// for no button in a binding.
struct NameTables {
  std::unique_ptr<char[]> keys[Q_KEY_NAME_SLOTS];
  std::unique_ptr<char[]> joy[Q_CMD_JOY_BUTTONS];
  std::unique_ptr<char[]> mouse[Q_CMD_MOUSE_BUTTONS];
};

// Holds the tables for the whole run; they are empty until qInKeyNamesBuild fills them.
NameTables& names() {
  static NameTables t;
  return t;
}

// The scan code is also the index into NameTables::keys.
struct KeyRow {
  uint8_t scan;
  const char* name;
};

// One row per named scan code; the message is "MSG_KEY_" and the name, the default the name.
const KeyRow kKeyRows[] = {
    {0x01, "ESCAPE"},     {0x02, "1"},           {0x03, "2"},
    {0x04, "3"},          {0x05, "4"},           {0x06, "5"},
    {0x07, "6"},          {0x08, "7"},           {0x09, "8"},
    {0x0A, "9"},          {0x0B, "0"},           {0x0C, "MINUS"},
    {0x0D, "EQUALS"},     {0x0E, "BACK"},        {0x0F, "TAB"},
    {0x10, "Q"},          {0x11, "W"},           {0x12, "E"},
    {0x13, "R"},          {0x14, "T"},           {0x15, "Y"},
    {0x16, "U"},          {0x17, "I"},           {0x18, "O"},
    {0x19, "P"},          {0x1A, "LBRACKET"},    {0x1B, "RBRACKET"},
    {0x1C, "RETURN"},     {0x1D, "LCONTROL"},    {0x1E, "A"},
    {0x1F, "S"},          {0x20, "D"},           {0x21, "F"},
    {0x22, "G"},          {0x23, "H"},           {0x24, "J"},
    {0x25, "K"},          {0x26, "L"},           {0x27, "SEMICOLON"},
    {0x28, "APOSTROPHE"}, {0x29, "GRAVE"},       {0x2A, "LSHIFT"},
    {0x2B, "BACKSLASH"},  {0x2C, "Z"},           {0x2D, "X"},
    {0x2E, "C"},          {0x2F, "V"},           {0x30, "B"},
    {0x31, "N"},          {0x32, "M"},           {0x33, "COMMA"},
    {0x34, "PERIOD"},     {0x35, "SLASH"},       {0x36, "RSHIFT"},
    {0x37, "MULTIPLY"},   {0x38, "LMENU"},       {0x39, "SPACE"},
    {0x3A, "CAPITAL"},    {0x3B, "F1"},          {0x3C, "F2"},
    {0x3D, "F3"},         {0x3E, "F4"},          {0x3F, "F5"},
    {0x40, "F6"},         {0x41, "F7"},          {0x42, "F8"},
    {0x43, "F9"},         {0x44, "F10"},         {0x45, "NUMLOCK"},
    {0x46, "SCROLL"},     {0x47, "NUMPAD7"},     {0x48, "NUMPAD8"},
    {0x49, "NUMPAD9"},    {0x4A, "SUBTRACT"},    {0x4B, "NUMPAD4"},
    {0x4C, "NUMPAD5"},    {0x4D, "NUMPAD6"},     {0x4E, "ADD"},
    {0x4F, "NUMPAD1"},    {0x50, "NUMPAD2"},     {0x51, "NUMPAD3"},
    {0x52, "NUMPAD0"},    {0x53, "DECIMAL"},     {0x57, "F11"},
    {0x58, "F12"},        {0x64, "F13"},         {0x65, "F14"},
    {0x66, "F15"},        {0x70, "KANA"},        {0x79, "CONVERT"},
    {0x7B, "NOCONVERT"},  {0x7D, "YEN"},         {0x8D, "NUMPADEQUALS"},
    {0x90, "CIRCUMFLEX"}, {0x91, "AT"},          {0x92, "COLON"},
    {0x93, "UNDERLINE"},  {0x94, "KANJI"},       {0x95, "STOP"},
    {0x96, "AX"},         {0x97, "UNLABELED"},   {0x9C, "NUMPADENTER"},
    {0x9D, "RCONTROL"},   {0xB3, "NUMPADCOMMA"}, {0xB5, "DIVIDE"},
    {0xB7, "SYSRQ"},      {0xB8, "RMENU"},       {0xC7, "HOME"},
    {0xC8, "UP"},         {0xC9, "PRIOR"},       {0xCB, "LEFT"},
    {0xCD, "RIGHT"},      {0xCF, "END"},         {0xD0, "DOWN"},
    {0xD1, "NEXT"},       {0xD2, "INSERT"},      {0xD3, "DELETE"},
    {0xDB, "LWIN"},       {0xDC, "RWIN"},        {0xDD, "APPS"},
};
// Stops the build when a row is lost or added by accident; change the number together with the
// table.
static_assert(sizeof kKeyRows / sizeof kKeyRows[0] == 120);

// The localised text of a message name, or the default.
std::string localText(const char* messageName, const char* fallback) {
  // Both an id of 0 and a null string lead to the default, so the caller gets some text whether or
  // not the catalogue has an entry.
  int id = qLocGetId(messageName);
  if (id) {
    if (const char* s = qLocGetString(id)) return s;
  }
  return fallback;
}

// Copies text into out (size bytes, always terminated) after what out holds.
void append(char* out, int size, const char* text) {
  // The buffer must already hold a terminated string. With size 8 and "Ctrl-" in it, 3 bytes are
  // left, so "F1" fits and "F12" is cut to "F1".
  size_t used = std::strlen(out);
  if (used + 1 >= static_cast<size_t>(size)) return;
  std::snprintf(out + used, static_cast<size_t>(size) - used, "%s", text);
}

// Returns an empty literal, not null, when there is no name or no room, and then leaves the buffer
// unwritten.
const char* copyName(const char* name, char* out, int size) {
  if (!name) return "";
  if (!out || size <= 0) return "";
  std::snprintf(out, static_cast<size_t>(size), "%s", name);
  return out;
}

}  // namespace

// The caller owns the result and must free it with delete[]; here the unique_ptr<char[]> slots
// take it over.
char* qInLocalName(const char* messageName, const char* fallback) {
  std::string text = localText(messageName, fallback);
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// May be run again, for instance after a change of language: each reset frees the earlier name.
// The highest scan code in the rows is 0xDD, so the key array needs more than 221 slots.
void qInKeyNamesBuild() {
  NameTables& t = names();
  char message[64];
  for (const KeyRow& row : kKeyRows) {
    const char* fallback = row.name;
    // These two rows change the default text alone. The message name is still built from the row,
    // so 0xC9 looks up MSG_KEY_PRIOR and falls back to "PAGE UP".
    if (row.scan == 0xC9) fallback = "PAGE UP";
    if (row.scan == 0xD1) fallback = "PAGE DOWN";
    std::snprintf(message, sizeof message, "MSG_KEY_%s", row.name);
    t.keys[row.scan].reset(qInLocalName(message, fallback));
  }
  char fallback[32];
  // Fills slots 1 to 10, matching the button numbers used in bindings.
  for (int b = 1; b <= 10; ++b) {
    std::snprintf(message, sizeof message, "MSG_JBTN_%d", b);
    std::snprintf(fallback, sizeof fallback, "Button %d", b);
    t.joy[b].reset(qInLocalName(message, fallback));
  }
  t.mouse[1].reset(qInLocalName("MSG_MBTN_LEFT", "Left"));
  t.mouse[2].reset(qInLocalName("MSG_MBTN_RIGHT", "Right"));
  t.mouse[3].reset(qInLocalName("MSG_MBTN_MIDDLE", "Middle"));
}

// Assigning an empty set frees the stored strings. Until the next build, the name functions return
// an empty string and the search returns -1.
void qInKeyNamesFree() { names() = NameTables{}; }

// The low byte is the scan code and the modifier flags are tested separately. With default texts,
// 0x1E with Q_KEY_CTRL and Q_KEY_SHIFT gives "Ctrl-Shift-A". Use the returned pointer and not the
// buffer, which stays unwritten when the key has no name.
const char* qInKeyGetName(int key, char* out, int size) {
  int scan = key & 0xFF;
  if (scan >= Q_KEY_NAME_SLOTS || !names().keys[scan]) return "";
  if (!out || size <= 0) return "";
  // Needed because append measures the text already in the buffer.
  out[0] = 0;
  // Prefixes are looked up on each call, while the key names come from the table made by the last
  // build.
  if (key & Q_KEY_CTRL) append(out, size, localText("MSG_KEY_CTRL", "Ctrl-").c_str());
  if (key & Q_KEY_ALT) append(out, size, localText("MSG_KEY_ALT", "Alt-").c_str());
  if (key & Q_KEY_SHIFT) append(out, size, localText("MSG_KEY_SHIFT", "Shift-").c_str());
  append(out, size, names().keys[scan].get());
  return out;
}

// Slot 0 passes the range check but holds no name, so button 0 gives an empty string.
const char* qInJoyButtonGetName(int button, char* out, int size) {
  if (button < 0 || button >= Q_CMD_JOY_BUTTONS) return "";
  return copyName(names().joy[button].get(), out, size);
}

const char* qInMouseButtonGetName(int button, char* out, int size) {
  if (button < 0 || button >= Q_CMD_MOUSE_BUTTONS) return "";
  return copyName(names().mouse[button].get(), out, size);
}

// Matches the whole localised name with case counted, so text saved under one language may not be
// found under another. Modifier prefixes are not parsed. If two keys share a name, the lower scan
// code is returned; -1 means no match.
int qInKeyFindByName(const char* text) {
  if (!text) return -1;
  for (int scan = 0; scan < Q_KEY_NAME_SLOTS; ++scan) {
    const char* name = names().keys[scan].get();
    if (name && std::strcmp(name, text) == 0) return scan;
  }
  return -1;
}
