// The developer dialogs' windows on Dear ImGui: one context, the open windows in the order
// they were opened, and their drawing: with the OpenGL device open on this thread, ImGui's
// OpenGL3 backend draws them over the picture in the device's context; on the software path
// shown on a window, it draws them in platform/gl's spare context; otherwise a small renderer
// of our own draws ImGui's triangles into the game's 16-bit picture (scissored, textured from
// the font atlas, blended by alpha).
#include "devui/plDevUi.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "devui/devuiFeed.h"
#include "gl/plGl.h"
#include "input/plInputScript.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

struct Window {
  int id = 0;
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;
  plDevUiDrawFn draw = nullptr;
  void* ctx = nullptr;
  bool placed = false;
};

// Our own key indices in io.KeysDown.
enum : int { K_TAB = 1, K_LEFT, K_RIGHT, K_HOME, K_END, K_DELETE, K_BACKSPACE, K_ENTER, K_ESCAPE };

struct DevUi {
  ImGuiContext* context = nullptr;
  std::vector<Window> windows;
  int nextId = 1;
  std::vector<unsigned char> atlas;  // RGBA
  int atlasWidth = 0, atlasHeight = 0;
  bool wantsMouse = false, wantsKeyboard = false;
  bool tabClicked = false;
  bool rendered = false;  // ImGui::Render ran for the current frame
  // ImGui's OpenGL3 backend: set up in the device's context, or refused once.
  bool glUp = false, glRefused = false, drewWithGl = false, ownOnly = false;
  // The backend on the software path, in the spare context: asked for headless too, or
  // refused once (no context could be made).
  bool glOnSoftware = false, spareRefused = false;
  const char* renderer = "";
  // ImGui's SDL2 backend: on a window a caller chose, or refused once.
  bool sdlChosen = false, sdlRefused = false;
  plDevUiDrawFn menu = nullptr;
  void* menuCtx = nullptr;
  // The widgets of the frame being drawn and of the last one: label, rectangle.
  struct Item {
    std::string label;
    int x, y, width, height;
  };
  std::vector<Item> items, lastItems;
};

DevUi& ui() {
  static DevUi state;
  return state;
}

// Our own feed's keys in io.KeysDown (the SDL2 backend maps its own when it feeds).
void ownKeyMap() {
  ImGuiIO& io = ImGui::GetIO();
  io.KeyMap[ImGuiKey_Tab] = K_TAB;
  io.KeyMap[ImGuiKey_LeftArrow] = K_LEFT;
  io.KeyMap[ImGuiKey_RightArrow] = K_RIGHT;
  io.KeyMap[ImGuiKey_Home] = K_HOME;
  io.KeyMap[ImGuiKey_End] = K_END;
  io.KeyMap[ImGuiKey_Delete] = K_DELETE;
  io.KeyMap[ImGuiKey_Backspace] = K_BACKSPACE;
  io.KeyMap[ImGuiKey_Enter] = K_ENTER;
  io.KeyMap[ImGuiKey_Escape] = K_ESCAPE;
  std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
}

// Takes the SDL2 backend down (the current context is ours) and goes back to our own keys.
void sdlDown() {
  if (!devuiSdlWindow()) return;
  devuiSdlAttach(nullptr);
  ownKeyMap();
}

// The SDL2 feed follows the game's window: set up on it while the core runs on sdl, taken
// down when the window goes (unless a caller chose the window).
void followCoreWindow() {
  DevUi& s = ui();
  if (s.sdlChosen) return;
  // A script playing feeds the windows from the input it plays.
  void* window = plInScriptPlaying() ? nullptr : devuiSdlCoreWindow();
  if (window == devuiSdlWindow()) return;
  sdlDown();
  if (window && !s.sdlRefused && !devuiSdlAttach(window)) {
    std::fprintf(stderr, "developer windows: no SDL2 feed; fed from the game's input\n");
    s.sdlRefused = true;
  }
}

// Notes where the widget just drawn lies.
void noteItem(const char* label) {
  const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
  ui().items.push_back({label ? label : "", static_cast<int>(lo.x), static_cast<int>(lo.y),
                        static_cast<int>(hi.x - lo.x), static_cast<int>(hi.y - lo.y)});
}

}  // namespace

bool plDevUiInit() {
  DevUi& s = ui();
  if (s.context) return true;
  IMGUI_CHECKVERSION();
  s.context = ImGui::CreateContext();
  if (!s.context) return false;
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing written beside the program
  io.LogFilename = nullptr;
  ownKeyMap();
  // Flat triangles only: anti-aliased fringes would blend the same pixels twice.
  ImGuiStyle& style = ImGui::GetStyle();
  style.AntiAliasedLines = false;
  style.AntiAliasedLinesUseTex = false;
  style.AntiAliasedFill = false;
  style.WindowRounding = 0;
  style.FrameRounding = 0;
  style.TabRounding = 0;
  style.GrabRounding = 0;
  style.ScrollbarRounding = 0;
  style.ChildRounding = 0;
  style.PopupRounding = 0;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  s.atlas.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  s.atlasWidth = w;
  s.atlasHeight = h;
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
  return true;
}

namespace {

// Frees what the OpenGL3 backend made in the device's context (called while it is current:
// from plGlClose's hook, or at shutdown).
void glBackendDown(void*) {
  DevUi& s = ui();
  if (!s.context || !s.glUp) return;
  ImGui::SetCurrentContext(s.context);
  ImGui_ImplOpenGL3_Shutdown();
  s.glUp = false;
  plGlSetCloseHook(nullptr, nullptr);
}

}  // namespace

void plDevUiShutdown() {
  DevUi& s = ui();
  // The backend lives in the one context there is: the spare one (freed with it, through the
  // close hook) or the device's (current on its thread).
  if (plGlSpareIsOpen())
    plGlSpareClose();
  else
    glBackendDown(nullptr);
  if (s.context) {
    ImGui::SetCurrentContext(s.context);
    sdlDown();
  }
  if (s.context) ImGui::DestroyContext(s.context);
  s = DevUi{};
}

bool plDevUiIsInit() { return ui().context != nullptr; }

int plDevUiOpen(const char* title, int x, int y, int width, int height, plDevUiDrawFn draw, void* ctx) {
  if (!plDevUiInit()) return 0;
  DevUi& s = ui();
  Window w;
  w.id = s.nextId++;
  // The id keeps two windows of one title apart.
  w.title = std::string(title ? title : "") + "###devui" + std::to_string(w.id);
  w.x = x;
  w.y = y;
  w.width = width;
  w.height = height;
  w.draw = draw;
  w.ctx = ctx;
  s.windows.push_back(std::move(w));
  return s.windows.back().id;
}

void plDevUiClose(int id) {
  auto& ws = ui().windows;
  for (Window& w : ws)
    if (w.id == id) w.draw = nullptr;  // removed after the frame (a draw function may close itself)
}

bool plDevUiIsOpen(int id) {
  for (const Window& w : ui().windows)
    if (w.id == id && w.draw) return true;
  return false;
}

int plDevUiWindowCount() {
  int n = 0;
  for (const Window& w : ui().windows) n += w.draw ? 1 : 0;
  return n;
}

bool plDevUiFrame(const plDevUiInput& in, float dt, int width, int height) {
  DevUi& s = ui();
  s.rendered = false;
  std::erase_if(s.windows, [](const Window& w) { return !w.draw; });
  if (!s.context || (s.windows.empty() && !s.menu)) {
    s.wantsMouse = s.wantsKeyboard = false;
    return false;
  }
  ImGui::SetCurrentContext(s.context);
  ImGuiIO& io = ImGui::GetIO();
  followCoreWindow();
  if (plDevUiSdlFeed()) {
    // The SDL2 backend's keys, typed text, wheel and presses (also those shorter than a
    // frame); the picture's size, the game's clock and the cursor's place in picture pixels
    // (the window shows the picture scaled) stay ours.
    devuiSdlNewFrame();
    io.DisplayFramebufferScale = ImVec2(1, 1);
    for (int b = 0; b < 3; ++b) io.MouseDown[b] = io.MouseDown[b] || in.down[b];
  } else {
    for (int b = 0; b < 3; ++b) io.MouseDown[b] = in.down[b];
    const std::pair<int, bool> keys[] = {
        {K_TAB, in.tab},    {K_LEFT, in.left},           {K_RIGHT, in.right}, {K_HOME, in.home},    {K_END, in.end},
        {K_DELETE, in.del}, {K_BACKSPACE, in.backspace}, {K_ENTER, in.enter}, {K_ESCAPE, in.escape}};
    for (auto [k, down] : keys) io.KeysDown[k] = down;
    for (char c : in.text)
      if (static_cast<unsigned char>(c) >= 32) io.AddInputCharacter(static_cast<unsigned char>(c));
  }
  io.DisplaySize = ImVec2(static_cast<float>(std::max(width, 1)), static_cast<float>(std::max(height, 1)));
  io.DeltaTime = dt > 0 ? dt : 1.0f / 60;
  io.MousePos =
      in.x < 0 || in.y < 0 ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(static_cast<float>(in.x), static_cast<float>(in.y));
  ImGui::NewFrame();
  if (s.menu && ImGui::BeginMainMenuBar()) {
    s.menu(s.menuCtx);
    ImGui::EndMainMenuBar();
  }
  // A copy: a draw function may open or close windows.
  const std::vector<Window> frame = s.windows;
  for (const Window& w : frame) {
    if (!w.draw) continue;
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(w.x), static_cast<float>(w.y)), ImGuiCond_Once);
    if (w.width > 0 && w.height > 0)
      ImGui::SetNextWindowSize(ImVec2(static_cast<float>(w.width), static_cast<float>(w.height)), ImGuiCond_Once);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                   (w.width > 0 ? 0 : ImGuiWindowFlags_AlwaysAutoResize);
    if (ImGui::Begin(w.title.c_str(), nullptr, flags)) {
      ImGui::PushID(w.id);
      w.draw(w.ctx);
      ImGui::PopID();
    }
    ImGui::End();
  }
  ImGui::Render();
  s.lastItems.swap(s.items);
  s.items.clear();
  s.rendered = true;
  s.wantsMouse = io.WantCaptureMouse;
  s.wantsKeyboard = io.WantCaptureKeyboard;
  return s.wantsMouse;
}

bool plDevUiWantsMouse() { return ui().wantsMouse; }

bool plDevUiItemRect(const char* label, int* x, int* y, int* width, int* height) {
  const std::string want = label ? label : "";
  for (const DevUi::Item& i : ui().lastItems) {
    const size_t cut = i.label.find("##");
    if (i.label != want && i.label.substr(0, cut) != want) continue;
    if (x) *x = i.x;
    if (y) *y = i.y;
    if (width) *width = i.width;
    if (height) *height = i.height;
    return true;
  }
  return false;
}

void plDevUiSetMainMenu(plDevUiDrawFn draw, void* ctx) {
  if (draw && !plDevUiInit()) return;
  ui().menu = draw;
  ui().menuCtx = ctx;
}
bool plDevUiHasMainMenu() { return ui().menu != nullptr; }
bool plDevUiBeginMenu(const char* label) {
  const bool open = ImGui::BeginMenu(label);
  if (!open) noteItem(label);  // an open menu's popup holds the last item
  return open;
}
bool plDevUiMenuItem(const char* label) {
  const bool chosen = ImGui::MenuItem(label);
  noteItem(label);
  return chosen;
}
void plDevUiEndMenu() { ImGui::EndMenu(); }
bool plDevUiWantsKeyboard() { return ui().wantsKeyboard; }

// ---- widgets --------------------------------------------------------------------------------

void plDevUiText(const char* text) { ImGui::TextUnformatted(text ? text : ""); }
void plDevUiSameLine() { ImGui::SameLine(); }
void plDevUiSeparator() { ImGui::Separator(); }
bool plDevUiButton(const char* label) {
  const bool clicked = ImGui::Button(label);
  noteItem(label);
  return clicked;
}

bool plDevUiCheck(const char* label, int* value) {
  bool b = *value != 0;
  const bool clicked = ImGui::Checkbox(label, &b);
  noteItem(label);
  if (!clicked) return false;
  *value = b ? 1 : 0;
  return true;
}

bool plDevUiCheck3(const char* label, int* state) {
  bool b = *state == 1;
  ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, *state == 2);
  const bool clicked = ImGui::Checkbox(label, &b);
  noteItem(label);
  ImGui::PopItemFlag();
  if (clicked) *state = (*state + 1) % 3;
  return clicked;
}

bool plDevUiRadio(const char* label, int* value, int mine) {
  const bool clicked = ImGui::RadioButton(label, value, mine);
  noteItem(label);
  return clicked;
}

bool plDevUiCombo(const char* label, const std::vector<std::string>& items, int* index) {
  const char* preview = *index >= 0 && *index < static_cast<int>(items.size()) ? items[*index].c_str() : "";
  bool chosen = false;
  const bool open = ImGui::BeginCombo(label, preview);
  if (!open) noteItem(label);  // an open list's popup holds the last item
  if (open) {
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      ImGui::PushID(i);
      if (ImGui::Selectable(items[i].c_str(), i == *index)) {
        *index = i;
        chosen = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return chosen;
}

bool plDevUiEdit(const char* label, std::string* text, size_t maxLength) {
  std::vector<char> buf(maxLength + 1, 0);
  std::copy_n(text->begin(), std::min(text->size(), maxLength), buf.begin());
  const bool changed = ImGui::InputText(label, buf.data(), buf.size());
  noteItem(label);
  if (!changed) return false;
  *text = buf.data();
  return true;
}

bool plDevUiLastItemDone() { return ImGui::IsItemDeactivatedAfterEdit(); }

bool plDevUiBeginTabs(const char* id) { return ImGui::BeginTabBar(id); }
bool plDevUiTab(const char* label) {
  const bool shown = ImGui::BeginTabItem(label);
  ui().tabClicked = ImGui::IsItemClicked();
  return shown;
}
void plDevUiEndTab() { ImGui::EndTabItem(); }
void plDevUiEndTabs() { ImGui::EndTabBar(); }
bool plDevUiTabClicked() { return ui().tabClicked; }

// ---- the renderer ---------------------------------------------------------------------------

namespace {

struct Format {
  uint32_t mask[3];
  int shift[3];
  int bits[3];
};

Format makeFormat(uint32_t r, uint32_t g, uint32_t b) {
  Format f{{r, g, b}, {}, {}};
  for (int c = 0; c < 3; ++c) {
    uint32_t m = f.mask[c];
    int shift = 0, bits = 0;
    while (m && !(m & 1)) {
      m >>= 1;
      ++shift;
    }
    while (m & 1) {
      m >>= 1;
      ++bits;
    }
    f.shift[c] = shift;
    f.bits[c] = bits;
  }
  return f;
}

struct Target {
  uint16_t* pixels;
  int width, height, pitch;
  Format format;
};

// Blends one colour (0..255 per channel) with its coverage alpha into a pixel.
void blend(const Target& t, int x, int y, const float rgb[3], float alpha) {
  if (alpha <= 0) return;
  uint16_t* p = reinterpret_cast<uint16_t*>(reinterpret_cast<unsigned char*>(t.pixels) + y * t.pitch) + x;
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const Format& f = t.format;
    if (!f.bits[c]) continue;
    const uint32_t max = (1u << f.bits[c]) - 1;
    const float dst = static_cast<float>((*p & f.mask[c]) >> f.shift[c]) * 255.0f / static_cast<float>(max);
    const float v = rgb[c] * alpha + dst * (1 - alpha);
    const uint32_t q = static_cast<uint32_t>(v * static_cast<float>(max) / 255.0f + 0.5f);
    out |= (std::min(q, max) << f.shift[c]) & f.mask[c];
  }
  *p = static_cast<uint16_t>(out);
}

float edge(float ax, float ay, float bx, float by, float px, float py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// A top or left edge owns the pixels on it, so that triangles sharing an edge draw each
// pixel once.
bool ownsEdge(float ax, float ay, float bx, float by) { return (ay == by && bx < ax) || by < ay; }

void drawTriangle(const Target& t, const DevUi& s, const ImDrawVert* v[3], const ImVec4& clip) {
  float area = edge(v[0]->pos.x, v[0]->pos.y, v[1]->pos.x, v[1]->pos.y, v[2]->pos.x, v[2]->pos.y);
  if (area == 0) return;
  if (area < 0) {
    std::swap(v[1], v[2]);
    area = -area;
  }
  const float minX = std::max({clip.x, 0.0f, std::min({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x})});
  const float minY = std::max({clip.y, 0.0f, std::min({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y})});
  const float maxX = std::min({clip.z, static_cast<float>(t.width), std::max({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x})});
  const float maxY =
      std::min({clip.w, static_cast<float>(t.height), std::max({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y})});
  const int x0 = static_cast<int>(std::floor(minX)), y0 = static_cast<int>(std::floor(minY));
  const int x1 = static_cast<int>(std::ceil(maxX)), y1 = static_cast<int>(std::ceil(maxY));
  const bool own[3] = {ownsEdge(v[1]->pos.x, v[1]->pos.y, v[2]->pos.x, v[2]->pos.y),
                       ownsEdge(v[2]->pos.x, v[2]->pos.y, v[0]->pos.x, v[0]->pos.y),
                       ownsEdge(v[0]->pos.x, v[0]->pos.y, v[1]->pos.x, v[1]->pos.y)};
  for (int y = y0; y < y1; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    if (py < clip.y || py >= clip.w) continue;
    for (int x = x0; x < x1; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      if (px < clip.x || px >= clip.z) continue;
      const float w[3] = {edge(v[1]->pos.x, v[1]->pos.y, v[2]->pos.x, v[2]->pos.y, px, py),
                          edge(v[2]->pos.x, v[2]->pos.y, v[0]->pos.x, v[0]->pos.y, px, py),
                          edge(v[0]->pos.x, v[0]->pos.y, v[1]->pos.x, v[1]->pos.y, px, py)};
      bool inside = true;
      for (int e = 0; e < 3 && inside; ++e) inside = w[e] > 0 || (w[e] == 0 && own[e]);
      if (!inside) continue;
      float rgba[4] = {}, u = 0, vv = 0;
      for (int k = 0; k < 3; ++k) {
        const float b = w[k] / area;
        const ImU32 c = v[k]->col;
        for (int ch = 0; ch < 4; ++ch) rgba[ch] += b * static_cast<float>((c >> (8 * ch)) & 0xFF);
        u += b * v[k]->uv.x;
        vv += b * v[k]->uv.y;
      }
      const int tx = std::clamp(static_cast<int>(u * static_cast<float>(s.atlasWidth)), 0, s.atlasWidth - 1);
      const int ty = std::clamp(static_cast<int>(vv * static_cast<float>(s.atlasHeight)), 0, s.atlasHeight - 1);
      const unsigned char* texel = &s.atlas[(static_cast<size_t>(ty) * s.atlasWidth + tx) * 4];
      float rgb[3];
      for (int ch = 0; ch < 3; ++ch) rgb[ch] = rgba[ch] * static_cast<float>(texel[ch]) / 255.0f;
      blend(t, x, y, rgb, rgba[3] * static_cast<float>(texel[3]) / (255.0f * 255.0f));
    }
  }
}

}  // namespace

namespace {

// Inside plGlDrawOver: the last frame's windows through ImGui's OpenGL3 backend, into the
// framebuffer bound.
void drawWithGl(void*) {
  DevUi& s = ui();
  if (!s.glUp) {
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
      std::fprintf(stderr, "developer windows: no OpenGL3 drawing; drawn by our own renderer\n");
      s.glRefused = true;
      if (ImGui::GetIO().BackendRendererUserData) ImGui_ImplOpenGL3_Shutdown();
      return;
    }
    s.glUp = true;
    plGlSetCloseHook(glBackendDown, nullptr);
  }
  ImGui_ImplOpenGL3_NewFrame();  // makes the font texture on the first frame
  ImDrawData* data = ImGui::GetDrawData();
  // Every command draws from the font atlas; a frame laid out before the texture was made
  // names the atlas by its old id.
  const ImTextureID font = ImGui::GetIO().Fonts->TexID;
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer) cmd.TextureId = font;
  ImGui_ImplOpenGL3_RenderDrawData(data);
  s.drewWithGl = true;
}

}  // namespace

bool plDevUiAttachSdlWindow(void* window) {
  if (!plDevUiInit()) return false;
  DevUi& s = ui();
  ImGui::SetCurrentContext(s.context);
  sdlDown();
  s.sdlChosen = window != nullptr && devuiSdlAttach(window);
  return window == nullptr || s.sdlChosen;
}

bool plDevUiSdlFeed() { return devuiSdlWindow() != nullptr; }

void plDevUiUseOwnRenderer(bool own) { ui().ownOnly = own; }
void plDevUiUseGlOnSoftwarePath(bool on) { ui().glOnSoftware = on; }
const char* plDevUiRendererName() { return ui().renderer; }

void plDevUiRender(uint16_t* pixels, int width, int height, int pitch, uint32_t redMask, uint32_t greenMask,
                   uint32_t blueMask) {
  DevUi& s = ui();
  if (!s.context || !s.rendered || !pixels) return;
  // The last window closed after the frame laid out: no frame runs without windows, so its
  // triangles would be drawn over every picture after.
  if (plDevUiWindowCount() == 0 && !s.menu) return;
  ImGui::SetCurrentContext(s.context);
  ImDrawData* data = ImGui::GetDrawData();
  if (!data || !data->Valid) return;
  plGlPixelFormat format;
  format.redMask = redMask;
  format.greenMask = greenMask;
  format.blueMask = blueMask;
  if (!s.ownOnly && !s.glRefused && plGlIsOpen()) {
    s.drewWithGl = false;
    if (plGlDrawOver(pixels, width, height, pitch, format, drawWithGl, nullptr) && s.drewWithGl) {
      s.renderer = "opengl3";
      return;
    }
  } else if (!s.ownOnly && !s.glRefused && !s.spareRefused && !plGlIsOpen() &&
             (s.glOnSoftware || devuiSdlCoreWindow())) {
    // The software path: the presented frame goes into the spare context as a texture, the
    // backend draws over it, and the result comes back. Headless pictures stay our own
    // renderer's unless asked, so that they are exact.
    s.drewWithGl = false;
    const bool drawn = plGlSpareDrawOver(pixels, width, height, pitch, format, drawWithGl, nullptr);
    if (drawn && s.drewWithGl) {
      s.renderer = "opengl3";
      return;
    }
    if (!drawn && !s.glRefused) {
      std::fprintf(stderr, "developer windows: no GL context of their own; drawn by our own renderer\n");
      s.spareRefused = true;
    }
  }
  s.renderer = "own";
  const Target t{pixels, width, height, pitch, makeFormat(redMask, greenMask, blueMask)};
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) continue;
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        const ImDrawVert* v[3];
        for (int k = 0; k < 3; ++k) v[k] = &list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i + k]];
        drawTriangle(t, s, v, cmd.ClipRect);
      }
    }
  }
}
