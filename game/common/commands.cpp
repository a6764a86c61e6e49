// The game's command table, its groups and the key-map files.
#include "common/commands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/axes.h"
#include "core/plCore.h"
#include "core/plFile.h"
#include "qInput.h"
#include "qReader.h"
#include "qUtil.h"

namespace {

// Keeps the game's commands in three linked forms: a table by id, groups in page order and a name
// index sorted for binary search. CmdMapSetDefaults fills all of them from one constant table and
// passes the bindings to the input module, which holds the keys and buttons from then on.
// KeyMapWrite reads the bindings back from there and saves them with the axis records. KeyMapRead
// goes the other way: it normalises the file's numbers, parses the text and has KeyMapApply look
// up each name and redefine its bindings. Commands must therefore be registered before a key map
// is applied, or their names are dropped as unknown.
struct Group {
  std::string title;
  std::vector<int> commands;
};

// The name is a view that owns nothing, so the text it points at must outlive the entry.
struct NamedCommand {
  std::string_view name;
  int id;
};

// Names the command in a list kept in byte order of the names.
void nameCommand(std::vector<NamedCommand>& names, const char* name, int id) {
  const std::string_view key(name);
  // This must use the same ordering as the search in CmdFindByName. Overwriting the id on an equal
  // name keeps each name in the list once.
  auto it = std::lower_bound(names.begin(), names.end(), key,
                             [](const NamedCommand& e, std::string_view k) { return e.name < k; });
  if (it != names.end() && it->name == key)
    it->id = id;
  else
    names.insert(it, {key, id});
}

struct CommandState {
  CmdTableEntry table[CMD_COUNT] = {};
  // Names to commands in byte order of the names, a later registration of a name replacing
  // the earlier one. The names are the registrations' own texts (the table keeps them too).
  std::vector<NamedCommand> byName;
  std::vector<Group> groups;
  // Index of the group that new registrations join; -1 means none, and CmdGroupAdd then ignores
  // the command.
  int current = -1;
};
CommandState gCmd;

// One row of the default table.
struct DefaultCommand {
  int group;  // title of the group that starts with this row, 0 to stay in the current one
  int id;
  const char* name;
  int description;
  int keyA, keyB, joy, mouse;
};

// Modifier bits sit above the scan code's low byte, so kShift | 53 is 0x400 + 0x35 = 0x435.
constexpr int kAlt = 0x100, kCtrl = 0x200, kShift = 0x400;

// Row order matters: it sets the order of the groups and of the commands inside them. A row with a
// non-zero first field opens a group and the rows with 0 after it join that group, so CMD_TRIGGER1
// opens the second one and CMD_WEPGRP_NEXT follows it there.
constexpr DefaultCommand kDefaults[] = {
    {1796, 24, "CMD_THROTTLE_UP", 2048, 200, 0, 0, 0},
    {0, 25, "CMD_THROTTLE_DN", 2051, 208, 0, 0, 0},
    {0, 2, "CMD_TURN_LEFT", 2049, 203, 210, 0, 0},
    {0, 3, "CMD_TURN_RIGHT", 2050, 205, 201, 0, 0},
    {0, 8, "CMD_TWIST_LEFT", 2055, 51, 0, 0, 0},
    {0, 9, "CMD_TWIST_RIGHT", 2056, 52, 0, 0, 0},
    {0, 4, "CMD_PITCH_UP", 2052, 12, 0, 0, 0},
    {0, 5, "CMD_PITCH_DN", 2053, 13, 0, 0, 0},
    {0, 6, "CMD_CENTER_TORSO", 2054, kShift | 53, 0, 0, 0},
    {0, 7, "CMD_CENTER_LEGS", 2215, 53, 0, 8, 0},
    {0, 26, "CMD_THROTTLE_REV", 2067, 14, 0, 10, 0},
    {0, 27, "CMD_THROTTLE1", 2057, 2, 0, 0, 0},
    {0, 28, "CMD_THROTTLE2", 2058, 3, 0, 0, 0},
    {0, 29, "CMD_THROTTLE3", 2059, 4, 0, 0, 0},
    {0, 30, "CMD_THROTTLE4", 2060, 5, 0, 0, 0},
    {0, 31, "CMD_THROTTLE5", 2061, 6, 0, 0, 0},
    {0, 32, "CMD_THROTTLE6", 2062, 7, 0, 0, 0},
    {0, 33, "CMD_THROTTLE7", 2063, 8, 0, 0, 0},
    {0, 34, "CMD_THROTTLE8", 2064, 9, 0, 0, 0},
    {0, 35, "CMD_THROTTLE9", 2065, 10, 0, 0, 0},
    {0, 36, "CMD_THROTTLE0", 2066, 11, 0, 0, 0},
    {0, 12, "CMD_JJ_UP", 2146, 36, 0, 7, 0},
    {0, 13, "CMD_JJ_FORWARD", 2147, 199, 0, 0, 0},
    {0, 14, "CMD_JJ_BACKWARD", 2148, 207, 0, 0, 0},
    {0, 15, "CMD_JJ_LEFT", 2149, 211, 0, 0, 0},
    {0, 16, "CMD_JJ_RIGHT", 2150, 209, 0, 0, 0},
    {0, 17, "CMD_JJ_ROTLEFT", 2216, 210, 0, 0, 0},
    {0, 18, "CMD_JJ_ROTRIGHT", 2217, 201, 0, 0, 0},
    {0, 68, "CMD_GETUP", 2162, 34, 0, 0, 0},
    {0, 19, "CMD_CROUCH", 2151, 46, 0, 0, 0},
    {0, 63, "CMD_SHUTDOWN", 2160, 31, 0, 0, 0},
    {0, 110, "CMD_MASC", 2175, 47, 0, 0, 0},
    {1798, 61, "CMD_TRIGGER1", 2135, 57, 0, 1, 1},
    {0, 42, "CMD_WEPGRP_NEXT", 2075, 27, 0, 4, 0},
    {0, 43, "CMD_WEPGRP_PREV", 2076, 26, 0, 0, 0},
    {0, 38, "CMD_WEP_PREV", 2071, kCtrl | 26, 0, 0, 0},
    {0, 37, "CMD_WEP_NEXT", 2070, kCtrl | 27, 0, 0, 0},
    {0, 39, "CMD_NEXT_WEAPON", 2166, 28, 0, 0, 0},
    {0, 44, "CMD_WEPGRP_1", 2081, 59, 0, 0, 0},
    {0, 45, "CMD_WEPGRP_2", 2082, 60, 0, 0, 0},
    {0, 46, "CMD_WEPGRP_3", 2083, 61, 0, 0, 0},
    {0, 47, "CMD_WEPGRP_4", 2084, 62, 0, 0, 0},
    {0, 48, "CMD_WEPGRP_5", 2085, 63, 0, 0, 0},
    {0, 49, "CMD_MOVETOWG_1", 2086, kShift | 59, 0, 0, 0},
    {0, 50, "CMD_MOVETOWG_2", 2087, kShift | 60, 0, 0, 0},
    {0, 51, "CMD_MOVETOWG_3", 2088, kShift | 61, 0, 0, 0},
    {0, 52, "CMD_MOVETOWG_4", 2089, kShift | 62, 0, 0, 0},
    {0, 53, "CMD_MOVETOWG_5", 2090, kShift | 63, 0, 0, 0},
    {0, 40, "CMD_FIREMODE", 2074, 43, 0, 5, 0},
    {0, 57, "CMD_ALPHASTRIKE", 2072, 156, 0, 6, 0},
    {0, 65, "CMD_COOLANTFLUSH", 2161, 33, 0, 0, 0},
    {0, 64, "CMD_SHUT_OVER", 2171, 24, 0, 0, 0},
    {0, 59, "CMD_JETTISON_AMMO", 2198, kShift | 37, 0, 0, 0},
    {1800, 97, "CMD_CYCLE_CAM", 2176, 45, 0, 0, 0},
    {0, 98, "CMD_LOOK_LEFT", 2152, kAlt | 75, 0, 0, 0},
    {0, 99, "CMD_LOOK_RIGHT", 2153, kAlt | 77, 0, 0, 0},
    {0, 100, "CMD_LOOK_UP", 2154, kAlt | 80, 0, 0, 0},
    {0, 101, "CMD_LOOK_DOWN", 2155, kAlt | 72, 0, 0, 0},
    {0, 103, "CMD_LOOK_REAR", 2157, kAlt | 83, 0, 0, 0},
    {0, 102, "CMD_LOOK_FRONT", 2156, kAlt | 76, 0, 0, 0},
    {0, 108, "CMD_VMODE_TOGGLE", 2069, kShift | 47, 0, 0, 0},
    {1808, 70, "CMD_TARGET_NEXT_E", 2138, 18, 0, 3, 0},
    {0, 77, "CMD_TARGET_PREV_E", 2194, kShift | 18, 0, 0, 0},
    {0, 76, "CMD_TARGET_CLOSE_E", 2181, kCtrl | 18, 0, 0, 0},
    {0, 71, "CMD_TARGET_NEXT_F", 2137, 17, 0, 0, 0},
    {0, 78, "CMD_TARGET_PREV_F", 2193, kShift | 17, 0, 0, 0},
    {0, 75, "CMD_TARGET_CLOSE_F", 2182, kCtrl | 17, 0, 0, 0},
    {0, 72, "CMD_TARGET_CURSOR", 2139, 16, 0, 0, 0},
    {0, 73, "CMD_TARGET_NONE", 2164, 20, 0, 0, 0},
    {0, 89, "CMD_TARGET_HEAD", 2184, 72, 0, 0, 0},
    {0, 93, "CMD_TARGET_LARM", 2188, 71, 0, 0, 0},
    {0, 94, "CMD_TARGET_RARM", 2189, 73, 0, 0, 0},
    {0, 90, "CMD_TARGET_TORSO", 2185, 76, 0, 0, 0},
    {0, 91, "CMD_TARGET_LTORSO", 2186, 75, 0, 0, 0},
    {0, 92, "CMD_TARGET_RTORSO", 2187, 77, 0, 0, 0},
    {0, 95, "CMD_TARGET_LLEG", 2190, 79, 0, 0, 0},
    {0, 96, "CMD_TARGET_RLEG", 2191, 81, 0, 0, 0},
    {1797, 20, "CMD_RETICULE_ZOOM", 2163, 44, 0, 0, 0},
    {0, 21, "CMD_ZOOM_LOCK", 2207, 82, 0, 2, 0},
    {0, 22, "CMD_TOGGLE_TMODE", 2211, kCtrl | 82, 0, 0, 0},
    {0, 23, "CMD_FREELOOK", 2212, 38, 0, 0, 2},
    {0, 116, "CMD_DAMAGE_TOGGLE", 2192, 32, 0, 0, 0},
    {0, 117, "CMD_EDAMAGE_TOGGLE", 2214, kCtrl | 32, 0, 0, 0},
    {0, 104, "CMD_RADAR_TOGGLE", 2140, 19, 0, 0, 0},
    {0, 105, "CMD_RADAR_RANGE", 2141, kAlt | 19, 0, 0, 0},
    {0, 165, "CMD_RADAR_MAP_TOGGLE", 2179, kShift | 19, 0, 0, 0},
    {0, 107, "CMD_HUD_TOGGLE", 2133, 35, 0, 0, 0},
    {0, 58, "CMD_AMS_TOGGLE", 2178, 30, 0, 0, 0},
    {1799, 84, "CMD_DIRECT_ATTACKT", 2195, 64, 0, 0, 0},
    {0, 85, "CMD_DIRECT_DEFENDT", 2196, 65, 0, 0, 0},
    {0, 82, "CMD_DIRECT_FOLLOW", 2142, 66, 0, 0, 0},
    {0, 81, "CMD_DIRECT_PAUSE", 2143, 67, 0, 0, 0},
    {0, 86, "CMD_DIRECT_REFITT", 2197, 68, 0, 0, 0},
    {0, 79, "CMD_DIRECT_POCKET", 2144, 87, 0, 0, 0},
    {0, 87, "CMD_DIRECT_AWAITCMD", 2199, kShift | 87, 0, 0, 0},
    {0, 88, "CMD_DIRECT_AWAITCMDCANCEL", 2200, kCtrl | 87, 0, 0, 0},
    {0, 115, "CMD_MCB_COMMAND", 2173, 50, 0, 0, 0},
    {0, 54, "CMD_NAVPT_NEXT", 2169, 49, 0, 0, 0},
    {0, 55, "CMD_NAVPT_PREV", 2170, kShift | 49, 0, 0, 0},
    {0, 56, "CMD_NAVPT_NEAR", 2203, kCtrl | 49, 0, 0, 0},
    {0, 118, "CMD_CHAT_TEAM", 2201, 74, 0, 0, 0},
    {0, 119, "CMD_CHAT_ALL", 2202, 55, 0, 0, 0},
    {1801, 67, "CMD_OBJECTIVES", 2168, 88, 0, 0, 0},
    {0, 113, "CMD_MISSION_COMPLETE", 2172, kCtrl | 16, 0, 0, 0},
    {0, 112, "CMD_MESSAGE_TOGGLE", 2210, 41, 0, 0, 0},
};

// Key indexes the input module's tables hold: a scan code it reads plus modifier bits.
bool validKey(int key) {
  // The low byte needs its own test because modifier bits can hide a bad scan code inside an index
  // that still fits the table. For 0x435 the part tested against the highest scan code is 0x35.
  // Bits above 0x7FF are refused.
  return key >= 0 && key < Q_KEY_TABLE_SIZE && (key & 0xFF) <= Q_KEY_MAX_SCAN && (key & ~0x7FF) == 0;
}

// Group titles are built as std::string from this result, and a std::string must not be
// constructed from null, hence the empty text.
const char* messageText(int id) {
  const char* s = qLocGetString(id);
  return s ? s : "";
}

// The value after a key inside an item, a list standing for its item 1.
const qRdrValue* valueAfter(const qRdrValue* item, const char* key) {
  const qRdrValue* v = qRdrFindKeyFrom(item, key, 1);
  // List items are numbered from 1, so list[1] is the first one. For "slope(0.5)" the key's value
  // is a list and this steps into it to reach 0.5; an empty list counts as no value.
  if (v && v->type == Q_RDR_LIST) v = qRdrItemCount(v) >= 1 ? &v->list[1] : nullptr;
  return v;
}

float floatAfter(const qRdrValue* item, const char* key, float fallback) {
  float f = fallback;
  const qRdrValue* v = valueAfter(item, key);
  // A missing key or a value of another type, such as a string, leaves the fallback in place.
  if (v && (v->type == Q_RDR_FLOAT || v->type == Q_RDR_INT)) qRdrToFloat(v, &f);
  return f;
}

}  // namespace

const CmdTableEntry* CmdTableGet(int id) { return id >= 0 && id < CMD_COUNT ? &gCmd.table[id] : nullptr; }

// Drops only the axis marks; names, descriptions, groups and axisIndex stay as they are.
void CmdMapClear() {
  for (CmdTableEntry& e : gCmd.table) e.axisFlag = 0;
}

// ---- groups -------------------------------------------------------------------------------------

void CmdGroupsClear() {
  gCmd.groups.clear();
  // A stale index would become valid again once enough new groups exist, and commands would land
  // in the wrong one.
  gCmd.current = -1;
}

// Returns the new group's index but does not make it current; the caller has to store it in
// gCmd.current if registrations are to join it.
int CmdGroupCreate(int titleId) {
  gCmd.groups.push_back(Group{messageText(titleId), {}});
  return static_cast<int>(gCmd.groups.size()) - 1;
}

void CmdGroupAdd(int group, int command) {
  if (group >= 0 && group < CmdGroupCount()) gCmd.groups[group].commands.push_back(command);
}

int CmdGroupCount() { return static_cast<int>(gCmd.groups.size()); }

const char* CmdGroupTitle(int group) {
  // The pointer leads into the group's own string, so it must not be kept across a later creation
  // or clearing of groups.
  return group >= 0 && group < CmdGroupCount() ? gCmd.groups[group].title.c_str() : "";
}

int CmdGroupSize(int group) {
  return group >= 0 && group < CmdGroupCount() ? static_cast<int>(gCmd.groups[group].commands.size()) : 0;
}

int CmdGroupCommand(int group, int position) {
  // CmdGroupSize gives 0 for a bad group, so this one test rejects a bad group as well as a bad
  // position.
  if (position < 0 || position >= CmdGroupSize(group)) return 0;
  return gCmd.groups[group].commands[position];
}

// ---- table ----------------------------------------------------------------------------------------

int CmdFindByName(const char* name) {
  if (!name) return 0;
  const std::string_view key(name);
  auto it = std::lower_bound(gCmd.byName.begin(), gCmd.byName.end(), key,
                             [](const NamedCommand& e, std::string_view k) { return e.name < k; });
  return it == gCmd.byName.end() || it->name != key ? 0 : it->id;
}

namespace {

// CmdRegister but for the name; false when the id is outside the table.
bool defineCommand(int id, int descriptionId, int keyA, int keyB, int joyButton, int mouseButton, const char* name) {
  // The input module gets the definition before the range check, so an id outside the table is
  // still passed on for binding but gains no group, table entry or name.
  qInCmdDefine(id, messageText(descriptionId), keyA, keyB, joyButton, mouseButton);
  if (id < 0 || id >= CMD_COUNT) return false;
  CmdGroupAdd(gCmd.current, id);
  gCmd.table[id].descriptionId = descriptionId;
  gCmd.table[id].name = name;
  return true;
}

}  // namespace

// The name is kept as a pointer in the table and as a view in the index, without a copy, so it has
// to stay valid as long as the registration does. A null name leaves the command out of the index,
// and so out of key-map files.
void CmdRegister(int id, int descriptionId, int keyA, int keyB, int joyButton, int mouseButton, const char* name) {
  if (defineCommand(id, descriptionId, keyA, keyB, joyButton, mouseButton, name) && name)
    nameCommand(gCmd.byName, name, id);
}

void CmdMapSetDefaults() {
  // The default table's names, in order, as registering its rows one by one leaves them.
  static const std::vector<NamedCommand> kDefaultNames = [] {
    // Built once and copied on later resets. Views into the table's string literals stay valid for
    // the whole run, and the id test matches the one in defineCommand so that no name leads
    // outside the table.
    std::vector<NamedCommand> names;
    for (const DefaultCommand& d : kDefaults)
      if (d.name && d.id >= 0 && d.id < CMD_COUNT) nameCommand(names, d.name, d.id);
    return names;
  }();
  CmdGroupsClear();
  // The reset wipes entries that were registered apart from the defaults too; their names go when
  // byName is replaced below.
  for (CmdTableEntry& e : gCmd.table) e = CmdTableEntry{};
  for (const DefaultCommand& d : kDefaults) {
    if (d.group) gCmd.current = CmdGroupCreate(d.group);
    // Goes through defineCommand rather than CmdRegister, because the finished name index is
    // assigned in one step after the loop.
    defineCommand(d.id, d.description, d.keyA, d.keyB, d.joy, d.mouse, d.name);
  }
  // Must come before the axis loop, which looks its commands up by name.
  gCmd.byName = kDefaultNames;
  static constexpr struct {
    const char* name;
    int axis;
  } kAxisCommands[] = {{"CMD_THROTTLE_UP", 0}, {"CMD_THROTTLE_DN", 0}, {"CMD_TWIST_LEFT", 1}, {"CMD_TWIST_RIGHT", 1},
                       {"CMD_PITCH_UP", 2},    {"CMD_PITCH_DN", 2},    {"CMD_TURN_LEFT", 3},  {"CMD_TURN_RIGHT", 3}};
  for (const auto& a : kAxisCommands) {
    // An unknown name would resolve to 0 and mark table entry 0, so each name listed above has to
    // exist in kDefaults.
    CmdTableEntry& e = gCmd.table[CmdFindByName(a.name)];
    e.axisFlag = 1;
    e.axisIndex = a.axis;
  }
  // Defined by hand, without a group or a name. KeyMapWrite therefore does not save it and
  // KeyMapApply has no name by which to rebind it.
  qInCmdDefine(CMD_QUIT, messageText(2209), Q_KEY_ALT_F4, 0, 0, 0);
  gCmd.table[CMD_QUIT].descriptionId = 2209;
  // The screenshot (command 126, outside the table and its pages) on Print Screen.
  qInCmdDefine(kCmdScreenshot, "Screenshot", kScreenshotKey, 0, 0, 0);
  // A reset also returns the axes to the joystick defaults; a caller that wants the mouse defaults
  // has to call AxisMapInitMouse afterwards.
  AxisMapInit();
}

// ---- key-map files ----------------------------------------------------------------------------------

std::string KeyMapPath(const char* name) {
  // Both "mine" and "keys\mine.qrd" end up as keys/mine.qrd under the user directory. A name with
  // any other separator in it, such as "maps/mine.qrd", is returned unchanged as a path.
  std::string n = name ? name : "";
  // "keys\<name>.qrd", as the controls screen keeps the active map, is the per-user file.
  if (n.size() > 5 && (n.compare(0, 5, "keys\\") == 0 || n.compare(0, 5, "keys/") == 0) &&
      n.find_first_of("\\/", 5) == std::string::npos)
    return plUserDir() + "keys/" + n.substr(5);
  if (n.find_first_of("\\/") != std::string::npos) return n;
  return plUserDir() + "keys/" + n + ".qrd";
}

bool KeyMapWrite(const char* path) {
  std::string text = "(\n\tKEYS (\n";
  char buf[128];
  // Walks the name index, so the file lists commands in byte order of their names, whatever their
  // group or id.
  for (const auto& [name, id] : gCmd.byName) {
    text += "\t\t(";
    text += name;
    const int a = qInCmdGetKeyA(id), b = qInCmdGetKeyB(id);
    const int mouse = qInCmdGetMouseButton(id), joy = qInCmdGetJoyButton(id);
    // The comma joins both steps under the if, so a binding of 0 writes nothing; reading the file
    // back turns the missing key into 0 again. A key of 0x435 becomes keya(0x435).
    if (a) std::snprintf(buf, sizeof buf, "\tkeya(0x%x)", a), text += buf;
    if (b) std::snprintf(buf, sizeof buf, "\tkeyb(0x%x)", b), text += buf;
    if (mouse) std::snprintf(buf, sizeof buf, "\tmousebtn(0x%x)", mouse), text += buf;
    if (joy) std::snprintf(buf, sizeof buf, "\tjoybtn(0x%x)", joy), text += buf;
    text += ")\n";
  }
  text += "\t)\n\tAXES (\n";
  const AxisMap& axes = AxisMapGet();
  for (int i = 0; i < AXIS_COUNT; ++i) {
    const AxisRecord& r = axes.record[i];
    // Leaving out an axis without a source is enough to save that state, because KeyMapApply
    // clears all sources before it reads the list.
    if (r.source == 0) continue;
    // Axis names are the same for both devices, so the word "mouse" or "joystick" is what tells
    // source 9 from source 1 on reading.
    std::snprintf(buf, sizeof buf, "\t\t(%s\t%s(%s)", AxisRecordName(i), r.source > 8 ? "mouse" : "joystick",
                  AxisSourceName(r.source));
    text += buf;
    std::snprintf(buf, sizeof buf, "\tslope(%f)\tintercept(%f)\tdeadzone(%f))\n", static_cast<double>(r.slope),
                  static_cast<double>(r.intercept), static_cast<double>(r.deadZone));
    text += buf;
  }
  text += "\t)\n)\n";
  if (!path || !*path) {
    std::fprintf(stderr, "key map: no file name to write to\n");
    return false;
  }
  const std::string native = plPathNative(path);
  const size_t slash = native.find_last_of('/');
  // A bare file name has no directory part and nothing is created for it.
  if (slash != std::string::npos) plMkdirs(native.substr(0, slash).c_str());
  if (!plWriteFileAtomic(path, text)) {
    std::fprintf(stderr, "key map %s could not be written; it keeps what it held\n", path);
    return false;
  }
  return true;
}

namespace {

// A binding number's text as the key-map format reads it: "0x" and hexadecimal digits, or the
// decimal digits the text starts with; anything else is 0. exact: the whole text was read.
long formatNumber(const char* s, bool* exact) {
  char* end = nullptr;
  unsigned long n = 0;
  // Only a lower-case "0x" counts as hexadecimal. The digit test keeps strtoul from accepting a
  // sign or blanks after the prefix. "0X14b" falls to the decimal branch, which reads 0 and stops
  // at the X; "12abc" gives 12. Both are inexact.
  if (s[0] == '0' && s[1] == 'x' && std::isxdigit(static_cast<unsigned char>(s[2]))) {
    n = std::strtoul(s + 2, &end, 16);
  } else if (std::isdigit(static_cast<unsigned char>(s[0]))) {
    n = std::strtoul(s, &end, 10);
  }
  *exact = end && *end == 0;
  // Caps the number so that it fits an int. strtoul returns its largest value on overflow, so
  // overlong digit strings end up here too.
  return n > 0x7FFFFFFFul ? 0x7FFFFFFF : static_cast<long>(n);
}

}  // namespace

// Copies the text in one pass and rewrites only the numbers of the four binding keys, so
// "keya(0X14b)" comes out as "keya(0)" and "joybtn(-5)" as "joybtn(0)". Strings and comments pass
// through untouched, even when they contain something that looks like a binding.
std::string KeyMapNormaliseNumbers(const std::string& text, const char* file) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  bool quoted = false;
  while (i < text.size()) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') quoted = false;
      out += c;
      ++i;
      continue;
    }
    if (c == '"') {
      quoted = true;
      out += c;
      ++i;
      continue;
    }
    // A quote inside a comment must not switch the quoted state, so the comment is copied whole.
    // The newline is left for the next pass.
    if (c == ';') {  // a comment runs to the end of its line
      const size_t eol = text.find('\n', i);
      const size_t stop = eol == std::string::npos ? text.size() : eol;
      out.append(text, i, stop - i);
      i = stop;
      continue;
    }
    // A binding key: its name, "(", then the number's text.
    const char* key = nullptr;
    for (const char* k : {"keya", "keyb", "mousebtn", "joybtn"}) {
      const size_t n = std::strlen(k);
      // The character before the match must not be a letter or digit, otherwise the end of a
      // longer word such as "monkeya(" would be taken for a binding.
      if (text.compare(i, n, k) == 0 && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
        size_t j = i + n;
        while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        // Without a parenthesis after it the word is ordinary text and is copied character by
        // character.
        if (j < text.size() && text[j] == '(') key = k;
      }
    }
    if (!key) {
      out += c;
      ++i;
      continue;
    }
    // The search cannot fail, because key is set only after the parenthesis has been seen.
    const size_t open = text.find('(', i);
    out.append(text, i, open + 1 - i);
    i = open + 1;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) out += text[i++];
    // Stopping at a quote leaves a quoted value with an empty token; the next pass then copies it
    // as a string.
    size_t end = i;
    while (end < text.size() && text[end] != ')' && text[end] != '"' &&
           !std::isspace(static_cast<unsigned char>(text[end])))
      ++end;
    const std::string token = text.substr(i, end - i);
    i = end;
    // The position is already past the parenthesis, so the loop still advances; the character that
    // ended the token is copied by the next pass.
    if (token.empty()) continue;
    bool exact = false;
    const long value = formatNumber(token.c_str(), &exact);
    if (!exact) {
      std::fprintf(stderr, "%s: %s(%s) is not a number of the key-map format; read as %ld\n", file, key, token.c_str(),
                   value);
      // The replacement is written in decimal, while an exact token keeps its own spelling,
      // hexadecimal included.
      out += std::to_string(value);
    } else {
      out += token;
    }
  }
  return out;
}

// The same binding can arrive as an integer, a float or a string, depending on how the reader took
// the text. Missing, negative and other unusable values become 0, which stands for no binding.
int KeyMapParseNumber(const qRdrValue* item, const char* key) {
  const qRdrValue* v = valueAfter(item, key);
  if (!v) return 0;
  if (v->type == Q_RDR_INT) return v->i < 0 ? 0 : v->i;
  // Converting a float outside the int range is undefined, so the value must lie below 2 to the
  // 31st. NaN fails both comparisons and gives 0; 57.9 is cut to 57.
  if (v->type == Q_RDR_FLOAT) return v->f >= 0 && v->f < 2147483648.0f ? static_cast<int>(v->f) : 0;
  if (v->type != Q_RDR_STRING || !v->s) return 0;
  bool exact = false;
  return static_cast<int>(formatNumber(v->s, &exact));
}

// Handles the two sections independently, and a section missing from the tree leaves its settings
// alone. They treat omissions differently: a command not listed under KEYS is not redefined, while
// an axis not listed under AXES loses its source.
void KeyMapApply(const qRdrValue* tree, const char* fileName) {
  const char* file = fileName ? fileName : "key map";
  if (const qRdrValue* keys = qRdrFind(tree, "KEYS"); keys && keys->type == Q_RDR_LIST) {
    const int n = qRdrItemCount(keys);
    for (int i = 1; i <= n; ++i) {
      const qRdrValue* item = &keys->list[i];
      // An item must be a list whose first entry is the command's name; anything else is skipped
      // without a message.
      if (item->type != Q_RDR_LIST || qRdrItemCount(item) < 1 || item->list[1].type != Q_RDR_STRING) continue;
      const char* name = item->list[1].s;
      const int id = CmdFindByName(name);
      if (!id) {
        std::fprintf(stderr, "%s: unknown command %s dropped\n", file, name);
        continue;
      }
      int a = KeyMapParseNumber(item, "keya"), b = KeyMapParseNumber(item, "keyb");
      int mouse = KeyMapParseNumber(item, "mousebtn"), joy = KeyMapParseNumber(item, "joybtn");
      // Reports and zeroes a bad value so that the command's other bindings still apply. A value
      // of 0 means no binding and passes silently.
      auto check = [&](int* value, bool valid, const char* what) {
        if (*value && !valid) {
          std::fprintf(stderr, "%s: %s 0x%x of %s is outside the input tables; dropped\n", file, what, *value, name);
          *value = 0;
        }
      };
      check(&a, validKey(a), "keya");
      check(&b, validKey(b), "keyb");
      check(&mouse, mouse > 0 && mouse < Q_CMD_MOUSE_BUTTONS, "mousebtn");
      check(&joy, joy > 0 && joy < Q_CMD_JOY_BUTTONS, "joybtn");
      // All four bindings go in together, so one that the item leaves out is passed as 0 rather
      // than kept: an item with only keya(0x39) sends 0x39, 0, 0, 0. Without a current map the
      // item has no effect.
      if (CQCmdMap* map = qInCmdMapCurrent()) map->Define(id, nullptr, a, b, joy, mouse);
    }
    // Runs once after the loop, when the definitions of all items are in.
    qInCmdMapRebuild();
  }
  if (const qRdrValue* axes = qRdrFind(tree, "AXES"); axes && axes->type == Q_RDR_LIST) {
    AxisMap& map = AxisMapGet();
    for (AxisRecord& r : map.record) r.source = 0;
    const int n = qRdrItemCount(axes);
    for (int i = 1; i <= n; ++i) {
      const qRdrValue* item = &axes->list[i];
      if (item->type != Q_RDR_LIST || qRdrItemCount(item) < 1 || item->list[1].type != Q_RDR_STRING) continue;
      int index = -1;
      for (int k = 0; k < AXIS_COUNT; ++k)
        if (std::strcmp(item->list[1].s, AxisRecordName(k)) == 0) index = k;
      if (index < 0) {
        std::fprintf(stderr, "%s: unknown axis %s dropped\n", file, item->list[1].s);
        continue;
      }
      AxisRecord& r = map.record[index];
      // The source: a joystick axis or slider, or a mouse axis; none when neither is named.
      r.source = 0;
      const char* joyName = nullptr;
      const char* mouseName = nullptr;
      if (const qRdrValue* v = valueAfter(item, "joystick"); v && v->type == Q_RDR_STRING) joyName = v->s;
      if (const qRdrValue* v = valueAfter(item, "mouse"); v && v->type == Q_RDR_STRING) mouseName = v->s;
      // The joystick name is searched only among sources 1 to 8 and the mouse name only among 9 to
      // 11, which is how "X" becomes 1 or 9. When an item names both devices the joystick wins,
      // and an unknown name leaves the source at 0.
      for (int s = 1; s <= 8 && joyName; ++s)
        if (std::strcmp(joyName, AxisSourceName(s)) == 0) r.source = s;
      for (int s = 9; s <= 11 && mouseName && !joyName; ++s)
        if (std::strcmp(mouseName, AxisSourceName(s)) == 0) r.source = s;
      // Missing numbers fall back to these constants, not to what the record held before.
      r.slope = floatAfter(item, "slope", 1.0f);
      r.intercept = floatAfter(item, "intercept", 0.0f);
      r.deadZone = floatAfter(item, "deadzone", 0.0f);
    }
  }
}

// True means that a tree was parsed and applied, even if single entries in it were dropped. On
// false neither bindings nor axes have changed.
bool KeyMapRead(const char* name) {
  const std::string path = KeyMapPath(name);
  if (!plFileExists(path.c_str())) {
    // No map of that name yet: the bindings stay as they are.
    return false;
  }
  // The file's text, its binding numbers read as the key-map format reads them (the reader's
  // own numbers are wider: "0X14b" or "-5" would otherwise be taken for 331 or -5).
  std::string text;
  if (const plFileHandle f = plFileOpenRead(path.c_str()); f != PL_INVALID_FILE) {
    const int64_t size = plFileSize(f);
    // The limit is 64 MiB, which also keeps the size within the 32-bit read count. An empty or
    // larger file leaves the text empty and goes on to the qRdrOpen attempt below.
    if (size > 0 && size < (int64_t{1} << 26)) {
      text.resize(static_cast<size_t>(size));
      uint32_t got = 0;
      if (!plFileRead(f, text.data(), static_cast<uint32_t>(size), &got)) got = 0;
      // Trims the buffer to the bytes actually read; a failed read empties it and takes the same
      // way as an empty file.
      text.resize(got);
    }
    plFileClose(f);
  }
  qRdrValue* tree = nullptr;
  if (!text.empty()) {
    const std::string numbers = KeyMapNormaliseNumbers(text, path.c_str());
    tree = qRdrParseText(numbers.data(), numbers.size());
  }
  // This path skips the normalising step, so negative or oversized numbers can reach KeyMapApply,
  // where KeyMapParseNumber and the range checks deal with them.
  if (!tree) tree = qRdrOpen(path.c_str(), nullptr, 0);
  if (!tree) {
    std::fprintf(stderr, "key map %s could not be read; the bindings stay as they are\n", path.c_str());
    return false;
  }
  KeyMapApply(tree, path.c_str());
  // The tree can go now: KeyMapApply only compares and prints its strings and stores none of them.
  qRdrFree(tree);
  return true;
}
