// The keyboard: buffered scan-code events turned into per-key states with one-frame marks,
// key callbacks and the text hook.
#include <algorithm>

#include "qInputLocal.h"

namespace {

int modifierBit(int scan) {
  switch (scan) {
    case 0x38:
    case 0xB8: return Q_KEY_ALT;
    case 0x1D:
    case 0x9D: return Q_KEY_CTRL;
    case 0x2A:
    case 0x36: return Q_KEY_SHIFT;
    default: return 0;
  }
}

bool isDown(int state) { return (state & 3) != 0 && (state & 4) == 0; }

// Last read's marks: "went up" clears, "went down" (once or again) becomes "held". Every
// entry an event marked is aged, so no mark outlives the frame after it was made.
void ageMarks() {
  qInModule& M = qInState();
  for (int index : M.aging) {
    int& s = M.keys[index].state;
    if (s & Q_KEY_RELEASED)
      s = Q_KEY_UP;
    else if (s == Q_KEY_DOWN || s == Q_KEY_REDOWN)
      s = Q_KEY_HELD;
  }
  M.aging.clear();
}

void noteChanged(int index) {
  std::vector<int>& list = qInState().changed;
  if (std::find(list.begin(), list.end(), index) == list.end()) list.push_back(index);
}

// One event; the key index of a non-modifier key going down, else 0.
int handleEvent(const plKeyEvent& e) {
  qInModule& M = qInState();
  int scan = e.scan;
  // Media and power keys lie beyond the table's scan codes: they are not read.
  if (scan == 0 || scan > Q_KEY_MAX_SCAN) return 0;
  bool down = (e.data & 0x80) != 0;
  int bit = modifierBit(scan);
  int index = scan;
  if (bit) {
    if (down)
      M.modifiers |= bit;
    else
      M.modifiers &= ~bit;
  } else if (M.modifiers) {
    int& plain = M.keys[scan].state;
    if (plain != 0) {
      plain = Q_KEY_RELEASED;
      M.aging.push_back(scan);
    }
    index = scan | M.modifiers;
  }
  int& state = M.keys[index].state;
  if (down) {
    state = (state == Q_KEY_DOWN) ? Q_KEY_REDOWN : Q_KEY_DOWN;
    if (M.textHook) {
      M.pressing = &e;
      int ch = qInKeyToChar(index);
      M.pressing = nullptr;
      if (ch && M.textHook) M.textHook(static_cast<char>(ch), index, M.textContext);
    }
  } else {
    state |= Q_KEY_RELEASED;
    // The key may have gone down under other modifiers (Ctrl released before A): every
    // combination of this key still down goes up with it, so none stays held.
    if (!bit) {
      for (int mods = 0; mods < 8; ++mods) {
        int other = scan | (mods << 8);
        if (other != index && isDown(M.keys[other].state)) {
          M.keys[other].state |= Q_KEY_RELEASED;
          M.aging.push_back(other);
        }
      }
    }
  }
  M.aging.push_back(index);
  noteChanged(index);
  return (!bit && down) ? index : 0;
}

// Reads up to count events into the module's buffer; false on an error that ends the read.
bool readEvents(int max) {
  qInModule& M = qInState();
  int count = max;
  int r = plInKbdGetData(M.events, &count);
  if (qInIsLost(r)) {
    // Another owner took the keyboard: take it back and carry on with what was read.
    plInKbdAcquire();
  } else if (r != PL_IN_OK) {
    qInReportError(r, "qin_kbd", __LINE__);
    M.eventCount = 0;
    return false;
  }
  M.eventCount = count;
  return true;
}

}  // namespace

int qInKbdInit() {
  qInModule& M = qInState();
  int r = plInKbdCreate(Q_KBD_BUFFER_EVENTS);
  if (r != PL_IN_OK) {
    qInReportError(r, "qin_kbd", __LINE__);
    return 1;
  }
  plInKbdAcquire();
  M.kbdSetUp = true;
  M.changed.reserve(16);
  M.aging.reserve(Q_KBD_BUFFER_EVENTS * 2);
  qInKbdFlush();
  qInKeyClearCallbacks();
  return 0;
}

void qInKbdTerm() {
  qInModule& M = qInState();
  if (!M.kbdSetUp) return;
  plInKbdUnacquire();
  plInKbdRelease();
  M.kbdSetUp = false;
  M.eventCount = 0;
  std::vector<int>().swap(M.changed);
  std::vector<int>().swap(M.aging);
}

void qInKbdRead(int fire) {
  qInModule& M = qInState();
  if (!M.kbdSetUp) return;
  ageMarks();
  M.changed.clear();
  if (!readEvents(Q_KBD_BUFFER_EVENTS)) return;
  for (int i = 0; i < M.eventCount; ++i) handleEvent(M.events[i]);

  // Alt+F4 is served first and always, whatever the hook and the fire flag.
  auto altF4 = std::find(M.changed.begin(), M.changed.end(), Q_KEY_ALT_F4);
  if (altF4 != M.changed.end()) {
    qInKeyEntry& e = M.keys[Q_KEY_ALT_F4];
    if (e.callback && (e.state & 1)) {
      M.changed.erase(altF4);
      e.callback(Q_KEY_ALT_F4);
    }
  }
  if (!fire || M.textHook) return;
  // A callback may flush or rebind: the list and the entries are read afresh each step.
  for (size_t i = 0; i < M.changed.size(); ++i) {
    int index = M.changed[i];
    qInKeyEntry& e = M.keys[index];
    if (e.callback && (e.state & 1)) e.callback(index);
  }
}

void qInKbdFlush() {
  qInModule& M = qInState();
  if (!M.kbdSetUp) return;
  int count = 1 << 30;
  plInKbdGetData(nullptr, &count);
  for (qInKeyEntry& e : M.keys) e.state = 0;
  M.modifiers = 0;
  M.eventCount = 0;
  M.changed.clear();
  M.aging.clear();
}

void qInKbdHideStates() {
  qInModule& M = qInState();
  if (!M.kbdSetUp) return;
  for (qInKeyEntry& e : M.keys) e.state = 0;
  M.changed.clear();
  M.aging.clear();
}

int qInKbdReadKey(int wait) {
  qInModule& M = qInState();
  while (M.kbdSetUp) {
    ageMarks();
    M.changed.clear();
    int key = 0;
    if (readEvents(1) && M.eventCount == 1) key = handleEvent(M.events[0]);
    if (key || !wait) return key;
    qInWaitPump();
  }
  return 0;
}

int qInKeyState(int key) {
  if (key < 0 || key >= Q_KEY_TABLE_SIZE) return 0;
  return qInState().keys[key].state;
}

int qInKeySetCallback(int key, qInKeyCallback callback) {
  if (key < 0 || key >= Q_KEY_TABLE_SIZE) return -1;
  qInKeyEntry& e = qInState().keys[key];
  if (e.callback) return -1;
  e.callback = callback;
  return 0;
}

void qInKeyClearCallbacks() {
  for (qInKeyEntry& e : qInState().keys) e.callback = nullptr;
}

void qInSetTextHook(qInTextHook hook, void* context) {
  qInModule& M = qInState();
  M.textHook = hook;
  M.textContext = hook ? context : nullptr;
}

qInTextHook qInGetTextHook(void** context) {
  qInModule& M = qInState();
  if (context) *context = M.textContext;
  return M.textHook;
}

int qInKeyToChar(int key) {
  int scan = key & 0xFF;
  switch (scan) {
    case 0xCB: return 2;    // left arrow
    case 0xCD: return 6;    // right arrow
    case 0xD3: return 127;  // Delete
    default: break;
  }
  const plKeyEvent* e = qInState().pressing;
  if (e && e->scan == scan && e->text) return e->text;
  return plInKbdTranslate(scan, key & (Q_KEY_ALT | Q_KEY_CTRL | Q_KEY_SHIFT));
}
