// The AI net editor's edit contexts and their holders: a context shows one editable net and
// owns it with every other context that shows the same net (the last one to end deletes it);
// a holder shows at most one context. The editor's main holder, the "Ai Network Editor"
// dialog and the Mech AI dialog each hold one; every holder is in the holder list, which the
// editor draws each frame. Messages of the editor go through NetEditMessage.
//
// - The net editor: CNetEditView and its node, link and cursor views (engine/qEntity,
//   qNetEditView.h) project a path net from the camera and route the mouse through a 2-D input
//   list; CNetEditContext/CNetEditHolder (game/devtools/netEdit.*) own the editable nets by shares
//   (the last context over a net deletes it), run the frame step and the editor commands.
//   NetEditMessageBox asks through the layer (headless: 0 unless a test answers).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qNetEditView.h"

class CAiNet;
class CQAiNetEdit;

class CNetEditContext {
 public:
  // Shares the net: it is deleted when the last context over it ends.
  explicit CNetEditContext(CQAiNetEdit* net);
  ~CNetEditContext();
  CNetEditContext(const CNetEditContext&) = delete;
  CNetEditContext& operator=(const CNetEditContext&) = delete;

  CQAiNetEdit* Net() { return net_; }
  CNetEditView* View() { return view_.get(); }
  // Hands the net over (the context no longer owns it); the caller takes its share.
  CQAiNetEdit* TakeNet();
  // The net's file record cache synchronised and written.
  int32_t Save();

  // One frame: the camera's view set up, the far clip ruled by the camera's pitch, the move
  // step, the view's update and drawing, then the link requests turned into links.
  void Frame(float value);
  // The first selected node view (null when none; more than one is reported).
  CNetNodeView* FirstSelectedNode();
  // The first selected line view with its two node views.
  CNetLinkView* FirstSelectedLine(CNetNodeView** from, CNetNodeView** to);
  // The first selected node follows the aim point once the mouse is over it.
  void BeginMove();

  int rebuild = 0;
  int aimValid = 0;
  qVec3 aim{};
  bool cameraKnown = false;
  qVec3 cameraPosition{};
  float savedFarClip = 0;
  uint32_t savedFog = 0;
  int moveState = 0;
  CNetNodeView* moveNode = nullptr;

 private:
  CQAiNetEdit* net_;
  std::unique_ptr<CNetEditView> view_;
};

// The editor menu's commands that work on the main holder's context.
void NetEditNodeParams(int line, int x, int y);
void NetEditAddVehicle(int line, int x, int y);
void NetEditMoveNode(int line, int x, int y);
void NetEditDelete(int line, int x, int y);
// A new net of one node at the point, in a context with that node selected; null on failure.
CNetEditContext* NetEditCreateNewNet(int32_t id, const qVec3* point);

class CNetEditHolder {
 public:
  CNetEditHolder();
  ~CNetEditHolder();
  CNetEditHolder(const CNetEditHolder&) = delete;
  CNetEditHolder& operator=(const CNetEditHolder&) = delete;

  // Deletes the context.
  void Clear();
  // Shows the running net: kept when the context already wraps it; otherwise the context is
  // deleted and, unless another holder already shows that net, a new one made over it.
  void ShowNet(CAiNet* running);
  // The context deleted; with a name, a new one over the net read from that file.
  void ShowNetByName(const char* name);
  // Remakes a context whose rebuild flag is set over the same net, then runs its frame (again
  // when the frame asked for a rebuild, so that it is drawn in the same frame).
  void Update(float value);
  CNetEditContext* Context() { return context_; }
  // Puts a context in (the old one deleted).
  void SetContext(CNetEditContext* context);

 private:
  CNetEditContext* context_ = nullptr;
};

// The editor's own holder (first in the list).
CNetEditHolder& NetEditMainHolder();
// Every holder in list order.
const std::vector<CNetEditHolder*>& NetEditHolderList();
// The holder whose context's net wraps the running net; null when none.
CNetEditHolder* NetEditFindHolder(CAiNet* running);

// Formats the text (cut to 127 characters) and asks NetEditMessageBox with the caption
// "Net Edit". Styles: 0x30 a notice, 0x21 a question answered OK (1) or Cancel (2).
int NetEditMessage(unsigned style, const char* format, ...);
// Shows the text through the developer dialog layer: a notice, or a question with OK and
// Cancel. Without a display and no test answering it answers 0.
int NetEditMessageBox(const char* text, const char* caption, unsigned style);
