// plDevUi: the developer dialogs' windows, on Dear ImGui. The game describes each window by a
// draw function that calls the widgets below once a frame; the layer lays them out, answers
// the mouse and keys it is fed, and draws the windows into a 16-bit picture: through ImGui's
// OpenGL3 backend when the OpenGL device is open or the software path's picture is shown on a
// window, else with a small renderer of its own (the same pixels on every machine, so tests
// compare pictures).
//
// The feed: the caller gives the cursor, the buttons and the typed text each frame (the game
// reads them from its input module, so scripted input drives the windows headless just as a
// real mouse does); on a real SDL window ImGui's SDL2 backend gives the keys and text. Windows draw over the presented
// frame (plVidSetPresentOverlay). No ImGui type leaves this layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the windows are fed for one frame.
struct plDevUiInput {
  int x = -1, y = -1;  // cursor in picture pixels; negative: no cursor
  bool down[3] = {};   // left, right, middle
  std::string text;    // characters typed this frame
  bool backspace = false, del = false, enter = false, left = false, right = false, home = false, end = false,
       tab = false, escape = false;
};

// Makes the context (idempotent); false when it cannot be made. plDevUiShutdown closes every
// window and frees the context, leaving no trace.
bool plDevUiInit();
void plDevUiShutdown();
bool plDevUiIsInit();

// The SDL2 feed: ImGui's SDL2 backend set up on an SDL window (SDL_Window*) and fed every raw
// event the core reads while a window or the menu bar is shown (keys, typed text, the wheel,
// presses shorter than a frame); the cursor's place, the picture's size and the clock stay the
// caller's (plDevUiFrame). The layer sets it up by itself on the game's window while the core
// runs on sdl and no input script plays; a window given here holds until null is given (our
// own feed again, or the game's window). false when the backend cannot be set up.
bool plDevUiAttachSdlWindow(void* window);
// Whether the SDL2 backend feeds the windows (else plDevUiInput's keys and text do).
bool plDevUiSdlFeed();

// ---- windows ----------------------------------------------------------------------------

using plDevUiDrawFn = void (*)(void* ctx);
// Opens a window at (x, y) of width x height picture pixels (0: fit the contents); its draw
// function runs every frame between the window's begin and end. Returns its id (> 0).
int plDevUiOpen(const char* title, int x, int y, int width, int height, plDevUiDrawFn draw, void* ctx);
// Closes a window; an unknown id does nothing. Safe from inside a draw function.
void plDevUiClose(int id);
bool plDevUiIsOpen(int id);
int plDevUiWindowCount();

// The main menu bar across the top of the picture: its draw function runs every frame (with
// the menus below) while set; null removes it.
void plDevUiSetMainMenu(plDevUiDrawFn draw, void* ctx);
bool plDevUiHasMainMenu();
// Inside the main menu's draw function: a menu and its items (true on the frame chosen).
bool plDevUiBeginMenu(const char* label);
bool plDevUiMenuItem(const char* label);
void plDevUiEndMenu();

// ---- frames -----------------------------------------------------------------------------

// One frame of every open window at a picture of width x height: feeds the input, runs the
// draw functions, lays out. Returns whether the windows take the mouse (the cursor is over
// one, or one holds a press), so that the game ignores it.
bool plDevUiFrame(const plDevUiInput& input, float dt, int width, int height);
// Where the last frame drew the widget of that label (the whole label, or the part shown
// before "##"; the first drawn when several match), in picture pixels; false when none was
// drawn. Lets a scripted mouse find a control.
bool plDevUiItemRect(const char* label, int* x, int* y, int* width, int* height);
// Whether the last frame's windows take the mouse / the keyboard (an edit has the focus).
bool plDevUiWantsMouse();
bool plDevUiWantsKeyboard();
// Draws the last frame's windows over 16-bit pixels (rows pitch bytes apart) in the format
// given by its three masks. Nothing when no window is open. ImGui's OpenGL3 backend draws
// them: with the OpenGL device open on this thread, in its context (plGlDrawOver); with no
// device open (the software path) while the core shows the picture on an SDL window, in
// platform/gl's spare context, made on the first such frame (plGlSpareDrawOver). Otherwise,
// or when that cannot be set up (reported once), our own renderer does: headless pictures
// are exact.
void plDevUiRender(uint16_t* pixels, int width, int height, int pitch, uint32_t redMask, uint32_t greenMask,
                   uint32_t blueMask);
// Keeps the drawing to our own renderer on every path (pictures that must be exact), until
// the layer shuts down.
void plDevUiUseOwnRenderer(bool own);
// Draws with the OpenGL3 backend in the spare context on the software path headless too,
// until the layer shuts down (own renderer still wins).
void plDevUiUseGlOnSoftwarePath(bool on);
// Which drew the last windows: "opengl3" or "own" ("" before any drawing).
const char* plDevUiRendererName();

// ---- widgets (inside a draw function) ----------------------------------------------------
// Labels are shown up to "##"; the part after it only tells widgets of the same text apart.

void plDevUiText(const char* text);
void plDevUiSameLine();
void plDevUiSeparator();
// True on the frame the button is clicked.
bool plDevUiButton(const char* label);
// A check box of 0 or 1; true when clicked.
bool plDevUiCheck(const char* label, int* value);
// A three-state box: 0 clear, 1 set, 2 indeterminate; a click goes 0 -> 1 -> 2 -> 0.
bool plDevUiCheck3(const char* label, int* state);
// A radio button that sets *value to mine; true when clicked.
bool plDevUiRadio(const char* label, int* value, int mine);
// A drop-down list; *index -1 shows none. True when an entry is chosen.
bool plDevUiCombo(const char* label, const std::vector<std::string>& items, int* index);
// A one-line edit over a text; true when its text changed this frame.
bool plDevUiEdit(const char* label, std::string* text, size_t maxLength);
// True when the item drawn last lost the focus after being edited (an edit's "kill focus").
bool plDevUiLastItemDone();
// Tabs: plDevUiTab between a begin that returned true and its end; true for the tab shown.
bool plDevUiBeginTabs(const char* id);
bool plDevUiTab(const char* label);
void plDevUiEndTab();
void plDevUiEndTabs();
// Whether the tab drawn last was clicked this frame (the tab change).
bool plDevUiTabClicked();
