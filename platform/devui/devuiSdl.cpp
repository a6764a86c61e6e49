// The developer windows' SDL2 feed: ImGui's SDL2 backend set up on the game's window and fed
// every raw event the core reads (before the input layer translates it), while a window or the
// menu bar is shown.
#include <SDL2/SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <cstring>

#include "core/plCore.h"
#include "core/plCoreDriver.h"
#include "devui/devuiFeed.h"
#include "devui/plDevUi.h"

namespace {

SDL_Window* gWindow = nullptr;
ImGuiContext* gContext = nullptr;

void onRawEvent(const void* event, void*) {
  if (!gWindow || !event || ImGui::GetCurrentContext() != gContext) return;
  // With nothing shown the events are the game's alone (nothing queues for a later window).
  if (plDevUiWindowCount() == 0 && !plDevUiHasMainMenu()) return;
  ImGui_ImplSDL2_ProcessEvent(static_cast<const SDL_Event*>(event));
}

}  // namespace

bool devuiSdlAttach(void* window) {
  if (gWindow) {
    plCoreSetDevUiRawEventHook(nullptr, nullptr);
    if (ImGui::GetCurrentContext() == gContext) ImGui_ImplSDL2_Shutdown();
    gWindow = nullptr;
    gContext = nullptr;
  }
  if (!window) return true;
  if (!ImGui::GetCurrentContext() || !ImGui_ImplSDL2_InitForSDLRenderer(static_cast<SDL_Window*>(window))) return false;
  // The game shows and hides its own cursor.
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  gWindow = static_cast<SDL_Window*>(window);
  gContext = ImGui::GetCurrentContext();
  plCoreSetDevUiRawEventHook(onRawEvent, nullptr);
  return true;
}

void* devuiSdlWindow() { return gWindow; }

void devuiSdlNewFrame() {
  if (gWindow && ImGui::GetCurrentContext() == gContext) ImGui_ImplSDL2_NewFrame();
}

void* devuiSdlCoreWindow() {
  // A window first: asking for the backend's name would start the core.
  const plWindow w = plCoreFirstWindow();
  if (!w || std::strcmp(plCoreBackendName(), "sdl") != 0) return nullptr;
  return plWindowNative(w);
}
