// The game's command table: the named commands the player binds to keys, joystick buttons and
// mouse buttons, their default bindings, the groups (pages) the controls screen shows them in,
// and the key-map files (keys\<name>.qrd, in the per-user directory) that keep a player's
// bindings and axes.
//
// - Commands (commands.cpp): the 105 named commands with their groups; key maps "keys/<name>.qrd"
//   in the per-user directory are written whole or not at all (a failure is reported and the old
//   map stays) and read through the reader; bindings outside the input tables and unknown commands
//   are dropped with a report naming the file; an AXES item naming neither a joystick nor a mouse
//   axis gets no source. Axes (axes.cpp): the four records, their readings and look-ups.
#pragma once

#include <string>

enum : int { CMD_COUNT = 167, CMD_QUIT = 1 };
// The screenshot command and its key (Print Screen), bound outside the table's pages.
inline constexpr int kCmdScreenshot = 126;
inline constexpr int kScreenshotKey = 0xB7;

// One entry of the table (ids 0 .. 166).
struct CmdTableEntry {
  int descriptionId;  // message id of the display text, 0 when undefined
  const char* name;   // "CMD_THROTTLE_UP", null when unnamed
  unsigned char axisFlag;
  int axisIndex;  // 0 Throttle, 1 Twist, 2 Pitch, 3 LR
};
const CmdTableEntry* CmdTableGet(int id);

// Clears every axis flag.
void CmdMapClear();
// The default map: groups, the commands with their bindings, the axes of the axis commands,
// command 1 (Alt+F4, no name) and the screenshot (Print Screen, no name).
void CmdMapSetDefaults();

// The name's command id; 0 for an unknown name.
int CmdFindByName(const char* name);
// Defines a command in the current command map with the description's text as its display
// name and the four bindings, adds it to the current group and names it in the table.
// The name is kept, not copied: a text that lives as long as the program.
void CmdRegister(int id, int descriptionId, int keyA, int keyB, int joyButton, int mouseButton, const char* name);

// Command groups (the pages of the controls screen).
void CmdGroupsClear();
int CmdGroupCreate(int titleId);
void CmdGroupAdd(int group, int command);
int CmdGroupCount();
const char* CmdGroupTitle(int group);
int CmdGroupSize(int group);
int CmdGroupCommand(int group, int position);

// The per-user file of a key map name ("<user dir>keys/<name>.qrd"); "keys\<name>.qrd" is
// that same file; any other name holding a path separator is used as it stands.
std::string KeyMapPath(const char* name);
// Writes the current bindings and axes as text, whole or not at all: true when written; a
// failure is reported and the file keeps what it held.
bool KeyMapWrite(const char* path);
// Reads a key map by name (see KeyMapPath): its KEYS redefine the commands they name, its
// AXES replace the axis records. Bindings outside the input tables and unknown commands are
// dropped with a report naming the file and the command. false (nothing changed, the file
// named in a report) when the file cannot be read.
bool KeyMapRead(const char* name);
// The same for a tree already read (the file name is only for the reports).
void KeyMapApply(const struct qRdrValue* tree, const char* fileName);
// The number after the key inside an item: "0x" and hexadecimal digits, or decimal digits;
// anything else 0.
int KeyMapParseNumber(const struct qRdrValue* item, const char* key);
// A key map's text with each binding number (keya, keyb, mousebtn, joybtn) that is not
// written as the format has it ("0x" and hexadecimal digits, or decimal digits) replaced by
// the format's reading of it (its leading decimal digits, else 0), each reported on stderr.
std::string KeyMapNormaliseNumbers(const std::string& text, const char* file);
