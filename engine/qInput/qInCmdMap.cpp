// The command map: commands bound to two keys, a joystick button and a mouse button, lookup
// tables rebuilt from the binding words, a stack of maps, and the bindings' persisted bytes.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "qError.h"
#include "qInputLocal.h"
#include "qSettings.h"

namespace {

// Fields of a binding word: shift and width.
constexpr int kKeyAShift = 0, kKeyBShift = 11, kJoyShift = 22, kMouseShift = 26;
// Field value 0 means nothing is bound, so key, joystick and mouse numbers that can be bound start
// at 1. The widths cap a key at 2047, a joystick button at 15 and a mouse button at 3.
constexpr int kKeyBits = 11, kJoyBits = 4, kMouseBits = 2;
// The four fields take 11 + 11 + 4 + 2 = 28 bits; the top four bits of a word carry nothing and
// Rebuild clears them.
constexpr uint32_t kUsedBits = 0x0FFFFFFFu;

// The module owns the root and the copies made by a push. A map pushed by pointer stays its
// caller's, so ownedCopy has to be tested before a map reached through current or stack is
// deleted.
struct MapModule {
  CQCmdMap* current = nullptr;
  CQCmdMap* root = nullptr;      // the map made by qInCmdMapInit
  std::vector<CQCmdMap*> stack;  // the maps saved by the pushes, innermost last
};

// The instance is built on first use, so it exists whenever the first call comes, even from
// another static initialiser.
MapModule& maps() {
  static MapModule m;
  return m;
}

// Gives the lowest bits set, for instance mask(11) = 2047. The shift is defined for widths below
// 32.
uint32_t mask(int bits) { return (1u << bits) - 1u; }

}  // namespace

// Each value is cut to its field without a report, so key 2049 would be packed as 1. Keys 30 and 0
// with joystick button 2 and mouse button 1 give 30 | 2 << 22 | 1 << 26 = 0x0480001E.
uint32_t qInCmdPackBinding(int keyA, int keyB, int joyButton, int mouseButton) {
  return ((static_cast<uint32_t>(keyA) & mask(kKeyBits)) << kKeyAShift) |
         ((static_cast<uint32_t>(keyB) & mask(kKeyBits)) << kKeyBShift) |
         ((static_cast<uint32_t>(joyButton) & mask(kJoyBits)) << kJoyShift) |
         ((static_cast<uint32_t>(mouseButton) & mask(kMouseBits)) << kMouseShift);
}

// ---- the map record --------------------------------------------------------------------------

CQCmdMap::~CQCmdMap() {
  // Frees ownWords and not words, because words may point into a buffer held by the settings
  // store; ownWords is null in that case.
  delete[] ownWords;
  delete[] callbacks;
  delete[] names;
}

// The empty parentheses zero each array, so a new map starts with no bindings, null callbacks and
// empty names. The count is not checked here; qInCmdMapInit rejects values below 1 before calling.
CQCmdMap* CQCmdMap::Create(int n) {
  auto* map = new CQCmdMap;
  map->count = n;
  map->ownWords = new uint32_t[n]();
  map->words = map->ownWords;
  map->callbacks = new qInCmdCallback[n]();
  map->names = new char[n][Q_CMD_NAME_SIZE]();
  return map;
}

// The copy gets a word array of its own even when this map's words live in the settings buffer, so
// rebinding in a pushed copy leaves the saved bindings alone.
CQCmdMap* CQCmdMap::Copy() const {
  CQCmdMap* copy = Create(count);
  // This mark tells qInCmdMapPop and qInCmdMapTerm that the module has to delete the map.
  copy->ownedCopy = 1;
  std::copy(words, words + count, copy->ownWords);
  std::copy(callbacks, callbacks + count, copy->callbacks);
  // The names are one contiguous block of fixed-size rows, so a single copy of count rows takes
  // them all.
  std::memcpy(copy->names, names, sizeof(names[0]) * static_cast<size_t>(count));
  std::copy(std::begin(keyA), std::end(keyA), copy->keyA);
  std::copy(std::begin(keyB), std::end(keyB), copy->keyB);
  std::copy(std::begin(joyButton), std::end(joyButton), copy->joyButton);
  std::copy(std::begin(mouseButton), std::end(mouseButton), copy->mouseButton);
  copy->enabled = enabled;
  std::memcpy(copy->settingName, settingName, sizeof settingName);
  return copy;
}

// An invalid command reads as 0, the same as an unbound field, so callers need no check of their
// own.
int CQCmdMap::Field(int cmd, int shift, int bits) const {
  if (!ValidCmd(cmd)) return 0;
  return static_cast<int>((words[cmd] >> shift) & mask(bits));
}

// Replaces one field and keeps the other three. The value is masked after the shift, so an
// oversized one cannot spill into the neighbouring field. The lookup tables are not touched; Bind
// and Rebuild keep them in step.
void CQCmdMap::SetField(int cmd, int shift, int bits, int value) {
  if (!ValidCmd(cmd)) return;
  uint32_t m = mask(bits) << shift;
  words[cmd] = (words[cmd] & ~m) | ((static_cast<uint32_t>(value) << shift) & m);
}

// Keeps a table and the words' matching field in agreement, with one command per key or button.
// Value 0 unbinds the command and command 0 unbinds the key. Example: key 30 belongs to command 3
// and command 5 is on key 31. Binding 30 to 5 clears the field of 3, sets table[30] to 5, clears
// table[31] and writes 30 into the word of 5.
void CQCmdMap::Bind(int* table, int tableSize, int shift, int bits, int value, int cmd) {
  // Both limits count: the table size guards the array index, and the field width guards against a
  // value that would be cut when stored in the word.
  if (value < 0 || value >= tableSize || value > static_cast<int>(mask(bits))) {
    Q_REPORT(QERR_WARNING, "Binding %d is outside its table (%d entries); not bound", value, tableSize);
    return;
  }
  if (cmd < 0 || cmd >= count) {
    Q_REPORT(QERR_WARNING, "Command %d is outside the map (%d commands); not bound", cmd, count);
    return;
  }
  if (value != 0) {
    // The old owner is cleared before the command's previous value is read below. When a command
    // is bound again to the key it already has, previous then reads 0 and the new table entry is
    // not wiped.
    if (int owner = table[value]) SetField(owner, shift, bits, 0);
    table[value] = cmd;
  }
  if (cmd != 0) {
    int previous = Field(cmd, shift, bits);
    if (previous > 0 && previous < tableSize) table[previous] = 0;
    SetField(cmd, shift, bits, value);
  }
}

// The words are the source and the tables are derived from them, so this must run after words
// change other than through Bind. It also replaces the callbacks of the whole keyboard, which
// makes it a step for the map in use. If two words name the same key in the same field, the higher
// command number gets the table entry.
void CQCmdMap::Rebuild() {
  std::fill(std::begin(keyA), std::end(keyA), 0);
  std::fill(std::begin(keyB), std::end(keyB), 0);
  std::fill(std::begin(joyButton), std::end(joyButton), 0);
  std::fill(std::begin(mouseButton), std::end(mouseButton), 0);
  qInKeyClearCallbacks();
  // Starts at 1 because a 0 in the tables stands for no command.
  for (int i = 1; i < count; ++i) {
    // Words may come from a stored setting: a key field beyond the key table is dropped.
    for (int shift : {kKeyAShift, kKeyBShift}) {
      // The 11-bit field can hold numbers larger than the table, and the value is used as an array
      // index just below, so this check has to come first.
      int key = Field(i, shift, kKeyBits);
      if (key >= Q_KEY_TABLE_SIZE) {
        Q_REPORT(QERR_WARNING, "Command %d: key %d is outside the key table; binding dropped", i, key);
        SetField(i, shift, kKeyBits, 0);
      }
    }
    words[i] &= kUsedBits;
    if (int k = GetKeyA(i)) keyA[k] = i;
    if (int k = GetKeyB(i)) keyB[k] = i;
    if (int b = GetJoyButton(i)) joyButton[b] = i;
    if (int b = GetMouseButton(i)) mouseButton[b] = i;
  }
  // A second pass, after the keys' callbacks were cleared above. Keys get the shared dispatcher
  // and not the command's own callback, so the command is looked up at the time of the key press.
  for (int i = 1; i < count; ++i) {
    if (!callbacks[i]) continue;
    if (int k = GetKeyA(i)) qInKeySetCallback(k, qInCmdKeyDispatch);
    if (int k = GetKeyB(i)) qInKeySetCallback(k, qInCmdKeyDispatch);
  }
}

// Zeroes through words, so for a map that lives in the settings buffer the stored bindings are
// emptied too. Names are kept.
void CQCmdMap::Reset(int clearCallbacks) {
  std::fill(words, words + count, 0u);
  if (clearCallbacks) std::fill(callbacks, callbacks + count, nullptr);
  Rebuild();
}

// A null or empty name keeps the present one. Each of the four bindings is applied, so passing 0
// removes what the command had in that slot. The command number comes back unchanged even when
// Bind refused it.
int CQCmdMap::Define(int cmd, const char* name, int a, int b, int joy, int mouse) {
  if (name && *name && ValidCmd(cmd)) std::snprintf(names[cmd], Q_CMD_NAME_SIZE, "%s", name);
  SetKeyA(a, cmd);
  SetKeyB(b, cmd);
  SetJoyButton(joy, cmd);
  SetMouseButton(mouse, cmd);
  return cmd;
}

void CQCmdMap::SetKeyA(int key, int cmd) { Bind(keyA, Q_KEY_TABLE_SIZE, kKeyAShift, kKeyBits, key, cmd); }
void CQCmdMap::SetKeyB(int key, int cmd) { Bind(keyB, Q_KEY_TABLE_SIZE, kKeyBShift, kKeyBits, key, cmd); }
void CQCmdMap::SetJoyButton(int button, int cmd) {
  Bind(joyButton, Q_CMD_JOY_BUTTONS, kJoyShift, kJoyBits, button, cmd);
}
void CQCmdMap::SetMouseButton(int button, int cmd) {
  Bind(mouseButton, Q_CMD_MOUSE_BUTTONS, kMouseShift, kMouseBits, button, cmd);
}

int CQCmdMap::GetKeyA(int cmd) const { return Field(cmd, kKeyAShift, kKeyBits); }
int CQCmdMap::GetKeyB(int cmd) const { return Field(cmd, kKeyBShift, kKeyBits); }
int CQCmdMap::GetJoyButton(int cmd) const { return Field(cmd, kJoyShift, kJoyBits); }
int CQCmdMap::GetMouseButton(int cmd) const { return Field(cmd, kMouseShift, kMouseBits); }
// Key A is preferred; key B is the answer when A is unbound.
int CQCmdMap::GetKey(int cmd) const { return GetKeyA(cmd) ? GetKeyA(cmd) : GetKeyB(cmd); }

// The lookups accept numbers out of range and answer 0, which reads as no command.
int CQCmdMap::ForKeyA(int key) const { return key >= 0 && key < Q_KEY_TABLE_SIZE ? keyA[key] : 0; }
int CQCmdMap::ForKeyB(int key) const { return key >= 0 && key < Q_KEY_TABLE_SIZE ? keyB[key] : 0; }
int CQCmdMap::ForJoyButton(int b) const { return b >= 0 && b < Q_CMD_JOY_BUTTONS ? joyButton[b] : 0; }
int CQCmdMap::ForMouseButton(int b) const { return b >= 0 && b < Q_CMD_MOUSE_BUTTONS ? mouseButton[b] : 0; }
// A key that is A of one command and B of another resolves to the A command.
int CQCmdMap::ForKey(int key) const { return ForKeyA(key) ? ForKeyA(key) : ForKeyB(key); }

// ORs together the states of everything bound to the command, so the result may combine the states
// of several inputs. A disabled map reports 0 for each command.
int CQCmdMap::State(int cmd) const {
  if (!enabled || !ValidCmd(cmd)) return 0;
  int state = 0;
  if (int k = GetKeyA(cmd)) state |= qInKeyState(k);
  if (int k = GetKeyB(cmd)) state |= qInKeyState(k);
  int joy = GetJoyButton(cmd);
  // The field can hold up to 15, while the joystick code reads buttons 1 to 10.
  if (joy >= 1 && joy <= 10) state |= qInJoyButtonState(joy);
  int mouse = GetMouseButton(cmd);
  // Buttons count from 1 in bindings and from 0 in the mouse state's array.
  if (mouse >= 1 && mouse <= 3) state |= qInMouseGetState()->button[mouse - 1];
  return state;
}

// The command needs a key first: with neither A nor B bound, nothing is stored and the result is
// 0. The keys are pointed at the dispatcher, which finds the callback again through the tables.
int CQCmdMap::SetCallback(int cmd, qInCmdCallback callback) {
  if (!ValidCmd(cmd)) return 0;
  int a = GetKeyA(cmd), b = GetKeyB(cmd);
  if (!a && !b) return 0;
  callbacks[cmd] = callback;
  if (a) qInKeySetCallback(a, qInCmdKeyDispatch);
  if (b) qInKeySetCallback(b, qInCmdKeyDispatch);
  return 1;
}

int CQCmdMap::Fire(int cmd) const {
  if (!ValidCmd(cmd) || !callbacks[cmd]) return 0;
  // The callback may pop and so delete this map, so no member may be read after this call.
  callbacks[cmd](cmd);
  return 1;
}

// A name longer than the buffer is cut and still terminated. The result is null when the command
// is out of range or there is no room to write.
char* CQCmdMap::GetName(int cmd, char* out, int size) const {
  if (!names || cmd < 0 || cmd >= count || !out || size <= 0) return nullptr;
  std::snprintf(out, static_cast<size_t>(size), "%s", names[cmd]);
  return out;
}

// Writes four bytes per command, lowest first, so 0x0480001E becomes 1E 00 80 04. A buffer that is
// too small gets nothing written and the result is 0; otherwise it is the number of bytes used.
int CQCmdMap::ToBytes(uint8_t* out, int size) const {
  int need = count * 4;
  if (!out || size < need) return 0;
  for (int i = 0; i < count; ++i) {
    uint32_t w = words[i];
    out[i * 4 + 0] = static_cast<uint8_t>(w);
    out[i * 4 + 1] = static_cast<uint8_t>(w >> 8);
    out[i * 4 + 2] = static_cast<uint8_t>(w >> 16);
    out[i * 4 + 3] = static_cast<uint8_t>(w >> 24);
  }
  return need;
}

// The size must match the command count exactly, and it is checked before the first word is
// overwritten, so a refused block leaves the bindings as they were.
int CQCmdMap::FromBytes(const uint8_t* data, int size) {
  if (!data || size != count * 4) {
    Q_REPORT(QERR_WARNING, "Stored bindings of %d bytes do not fit %d commands; defaults kept", data ? size : 0, count);
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    words[i] = static_cast<uint32_t>(data[i * 4]) | (static_cast<uint32_t>(data[i * 4 + 1]) << 8) |
               (static_cast<uint32_t>(data[i * 4 + 2]) << 16) | (static_cast<uint32_t>(data[i * 4 + 3]) << 24);
  }
  Rebuild();  // drops fields outside the tables
  return 1;
}

// ---- map lifetime and stack -------------------------------------------------------------------

CQCmdMap* qInCmdMapInit(int n, const char* settingName) {
  // A second call makes nothing and ignores its arguments; it returns the map in use, which may be
  // a pushed one.
  MapModule& m = maps();
  if (m.root) {
    Q_REPORT(QERR_WARNING, "Command map already made");
    return m.current;
  }
  if (n < 1) {
    Q_REPORT(QERR_FAILURE, "Command map of %d commands", n);
    return nullptr;
  }
  CQCmdMap* map = CQCmdMap::Create(n);
  std::snprintf(map->settingName, sizeof map->settingName, "%s", settingName ? settingName : "CmdMap");
  // The settings buffer is read directly as words in memory order, while ToBytes writes bytes
  // lowest first. On a little-endian machine the two layouts agree.
  static_assert(std::endian::native == std::endian::little, "binding words are stored little-endian");
  // The start-up map's binding words are the settings entry's buffer, so they are loaded and
  // saved with the other settings. The store owns the buffer: stop the map before the store.
  if (qSetting* s = qSettingsAdd(map->settingName, Q_SETTING_BINARY, static_cast<uint32_t>(n) * 4, Q_SCOPE_USER)) {
    // An entry with another type or size cannot hold the n words. The map then keeps the array
    // from Create and works without being saved.
    if (s->type == Q_SETTING_BINARY && s->size == static_cast<uint32_t>(n) * 4 && s->value.buffer) {
      // The array from Create is no longer needed. The pointer must be null afterwards, since the
      // destructor deletes ownWords.
      delete[] map->ownWords;
      map->ownWords = nullptr;
      map->words = reinterpret_cast<uint32_t*>(s->value.buffer);
    } else {
      Q_REPORT(QERR_WARNING, "Setting %s is not a buffer of %d bytes; bindings are not saved", map->settingName, n * 4);
    }
  }
  m.root = map;
  // Set before the clear below, because qInCmdMapClear does a full Reset with Rebuild for the
  // current map and a plain wipe for others.
  m.current = map;
  qInCmdMapClear(map, 1);
  qInKeyNamesBuild();
  return map;
}

// Each pop rebuilds the map beneath it, and Rebuild writes to that map's words. That can be the
// settings buffer, which therefore has to exist until this returns.
void qInCmdMapTerm() {
  MapModule& m = maps();
  while (m.current && m.current->ownedCopy) qInCmdMapPop();
  qInKeyNamesFree();
  // Copies still saved under a map pushed by pointer go too; maps pushed by pointer stay
  // their owners'.
  for (CQCmdMap* saved : m.stack)
    if (saved && saved->ownedCopy) delete saved;
  if (m.current && m.current->ownedCopy) delete m.current;
  // The root is not marked as an owned copy, so the steps above pass over it wherever it stood,
  // and it is deleted once, here.
  delete m.root;
  m.stack.clear();
  m.stack.shrink_to_fit();
  m.current = nullptr;
  m.root = nullptr;
}

// With null, a copy of the current map is pushed, so changes last until the pop. With a pointer,
// that map is used directly and must stay alive for as long as it is current or on the stack.
CQCmdMap* qInCmdMapPush(CQCmdMap* map) {
  MapModule& m = maps();
  if (!map) {
    if (!m.current) {
      Q_REPORT(QERR_FAILURE, "No command map to copy");
      return nullptr;
    }
    map = m.current->Copy();
  }
  // With no map in use this saves a null pointer, and the matching pop brings that state back.
  m.stack.push_back(m.current);
  m.current = map;
  map->Rebuild();
  return map;
}

// Popping with an empty stack leaves no current map. The root stays held by the module until
// qInCmdMapTerm.
void qInCmdMapPop() {
  MapModule& m = maps();
  CQCmdMap* old = m.current;
  if (m.stack.empty()) {
    m.current = nullptr;
  } else {
    // The earlier map is made current before the old one is deleted, so current does not point at
    // freed memory.
    m.current = m.stack.back();
    m.stack.pop_back();
  }
  if (old && old->ownedCopy) delete old;
  // The keys still carry the callbacks set up for the popped map; the rebuild replaces them with
  // those of the restored one.
  if (m.current) m.current->Rebuild();
}

CQCmdMap* qInCmdMapCurrent() { return maps().current; }
int qInCmdMapDepth() { return static_cast<int>(maps().stack.size()); }

// Call this when the words were changed behind the map's back, as when the settings buffer behind
// them is filled.
void qInCmdMapRebuild() {
  if (CQCmdMap* map = maps().current) map->Rebuild();
}

void qInCmdMapClear(CQCmdMap* map, int clearCallbacks) {
  if (!map) return;
  if (map == maps().current) {
    map->Reset(clearCallbacks);
    return;
  }
  // A map not in use gets empty tables without touching the keys' callbacks, which belong to
  // the current map; it is rebuilt whole when it becomes current.
  std::fill(map->words, map->words + map->count, 0u);
  if (clearCallbacks) std::fill(map->callbacks, map->callbacks + map->count, nullptr);
  std::fill(std::begin(map->keyA), std::end(map->keyA), 0);
  std::fill(std::begin(map->keyB), std::end(map->keyB), 0);
  std::fill(std::begin(map->joyButton), std::end(map->joyButton), 0);
  std::fill(std::begin(map->mouseButton), std::end(map->mouseButton), 0);
}

void qInCmdMapReset(int clearCallbacks) { qInCmdMapClear(maps().current, clearCallbacks); }

int qInCmdMapToBytes(uint8_t* out, int size) {
  CQCmdMap* map = maps().current;
  return map ? map->ToBytes(out, size) : 0;
}

int qInCmdMapFromBytes(const uint8_t* data, int size) {
  CQCmdMap* map = maps().current;
  return map ? map->FromBytes(data, size) : 0;
}

// ---- the current map ---------------------------------------------------------------------------

namespace {
// Can be null before the init, after the term or after the last pop. The functions below test for
// it and return a neutral result.
CQCmdMap* cur() { return maps().current; }
}  // namespace

// Without a current map nothing is defined, yet the command number is still returned.
int qInCmdDefine(int cmd, const char* name, int keyA, int keyB, int joyButton, int mouseButton) {
  return cur() ? cur()->Define(cmd, name, keyA, keyB, joyButton, mouseButton) : cmd;
}

void qInCmdSetKeyA(int key, int cmd) {
  if (cur()) cur()->SetKeyA(key, cmd);
}
void qInCmdSetKeyB(int key, int cmd) {
  if (cur()) cur()->SetKeyB(key, cmd);
}
void qInCmdSetJoyButton(int button, int cmd) {
  if (cur()) cur()->SetJoyButton(button, cmd);
}
void qInCmdSetMouseButton(int button, int cmd) {
  if (cur()) cur()->SetMouseButton(button, cmd);
}

int qInCmdGetKeyA(int cmd) { return cur() ? cur()->GetKeyA(cmd) : 0; }
int qInCmdGetKeyB(int cmd) { return cur() ? cur()->GetKeyB(cmd) : 0; }
int qInCmdGetJoyButton(int cmd) { return cur() ? cur()->GetJoyButton(cmd) : 0; }
int qInCmdGetMouseButton(int cmd) { return cur() ? cur()->GetMouseButton(cmd) : 0; }
int qInCmdGetKey(int cmd) { return cur() ? cur()->GetKey(cmd) : 0; }
int qInCmdForKeyA(int key) { return cur() ? cur()->ForKeyA(key) : 0; }
int qInCmdForKeyB(int key) { return cur() ? cur()->ForKeyB(key) : 0; }
int qInCmdForJoyButton(int button) { return cur() ? cur()->ForJoyButton(button) : 0; }
int qInCmdForMouseButton(int button) { return cur() ? cur()->ForMouseButton(button) : 0; }
int qInCmdForKey(int key) { return cur() ? cur()->ForKey(key) : 0; }

int qInCmdState(int cmd) { return cur() ? cur()->State(cmd) : 0; }
int qInCmdSetCallback(int cmd, qInCmdCallback callback) { return cur() ? cur()->SetCallback(cmd, callback) : 0; }
int qInCmdFire(int cmd) { return cur() ? cur()->Fire(cmd) : 0; }
int qInCmdFireCurrent(int cmd) { return qInCmdFire(cmd); }

// Installed on the keys by Rebuild and SetCallback. It goes through the current map at each call,
// so one function serves whichever map is in use.
void qInCmdKeyDispatch(int key) {
  CQCmdMap* map = cur();
  if (!map) return;
  if (int cmd = map->ForKey(key)) map->Fire(cmd);
}

void qInCmdFireMouse() {
  const qMouseState* s = qInMouseGetState();
  // Fires on the press alone; a button that stays down reads differently on the next frame and is
  // passed over.
  for (int b = 1; b <= 3; ++b) {
    if (s->button[b - 1] != Q_KEY_DOWN) continue;
    // A callback may pop the map: look it up afresh for each button.
    CQCmdMap* map = cur();
    if (!map) return;
    if (int cmd = map->ForMouseButton(b)) map->Fire(cmd);
  }
}

void qInCmdFireJoy() {
  for (int b = 1; b <= 10; ++b) {
    if (qInJoyButtonState(b) != Q_KEY_DOWN) continue;
    // Fetched again for each button, since the callback of the previous one may have pushed or
    // popped a map.
    CQCmdMap* map = cur();
    if (!map) return;
    if (int cmd = map->ForJoyButton(b)) map->Fire(cmd);
  }
}

// Returns null without a map, so the result has to be tested before it is used as a string.
char* qInCmdGetName(int cmd, char* out, int size) { return cur() ? cur()->GetName(cmd, out, size) : nullptr; }
