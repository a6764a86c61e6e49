// Writes AI net files built node by node through the editable net and its whole-file writer:
// the sample mission's nets and the test fixtures.
//   aiNetWrite sample <dir>    order net "net_01", path net "net_05", waynet "waynet_1" and
//                              region "reg_inside_base"
//   aiNetWrite fixtures <dir>  one net of each version, 105 to 108
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ai/aiNetEdit.h"
#include "ai/aiNetReader.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "world/valves.h"

namespace {

std::string gDir;

struct NodeSpec {
  float x, y, z;
  std::vector<int> links;
};

// A net of the given version whose file starts from the header text (keys the builders read),
// with the nodes added, linked and saved.
bool WriteNet(const char* file, int number, int version, const char* name, const char* headerText,
              const std::vector<NodeSpec>& nodes, void (*decorate)(CQAiNetEdit*) = nullptr) {
  const std::string path = gDir + "/" + file + ".qrd";
  std::remove(path.c_str());
  if (headerText) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fputs(headerText, f);
    std::fclose(f);
  }
  CQAiNetEdit* net = number >= 0 ? new CQAiNetEdit(number, file, 0) : AiNetEditCreateNamed(file, 0);
  net->record.version = version;
  net->record.SetName(name);
  std::vector<CAiNetNode*> made;
  for (const NodeSpec& s : nodes) {
    CAiNetNode* n = net->AddNode(nullptr);
    const qVec3 p{s.x, s.y, s.z};
    n->SetPosition(&p);
    made.push_back(n);
  }
  for (size_t i = 0; i < nodes.size(); ++i)
    for (int l : nodes[i].links) made[i]->AddLink(made[l]);
  if (decorate) decorate(net);
  net->Save();
  const bool ok = !net->Dirty();
  delete net;
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
  return ok;
}

CAiNetNode* NodeAt(CQAiNetEdit* net, int i) { return static_cast<CAiNetNode*>(net->ChildAt(i)); }

// Order net keys on the nodes: a stop with a wait, a valve test and a speed change.
void DecorateOrderNet(CQAiNetEdit* net) {
  NodeAt(net, 0)->params.waitTime = {1, 3.0f};
  NodeAt(net, 1)->params.speed = {1, 0.5f};
  NodeAt(net, 2)->params.valveFlag = 1;
  NodeAt(net, 2)->params.valve = ValveFindOrCreate("base_alarm");
  NodeAt(net, 2)->params.valveHasValue = true;
  NodeAt(net, 2)->params.valveValue = 1;
  for (int i = 0; i < 3; ++i) net->RecordNode(NodeAt(net, i));
}

// The nav points labelled (their nav sounds are "nav" + label); the middle one advances the
// selection by itself when reached.
void DecorateWaynet(CQAiNetEdit* net) {
  const char* labels[] = {"alpha", "bravo", "charlie"};
  for (int i = 0; i < 3; ++i) {
    CAiNodeParams p = NodeAt(net, i)->params;
    CAiNodeParams::SetText(&p.auxName, labels[i]);
    p.auxNameGiven = true;
    if (i == 1) p.autonext = {true, true};
    NodeAt(net, i)->params = p;
    net->RecordNode(NodeAt(net, i));
  }
}

int Sample() {
  bool ok = true;
  // Around the buildings of the base, clockwise.
  ok &= WriteNet("net_01", 1, 106, "net_01", nullptr,
                 {{-60, 0, -40, {1}}, {60, 0, -40, {2}}, {60, 0, -160, {3}}, {-60, 0, -160, {0}}}, DecorateOrderNet);
  ok &= WriteNet("net_05", 5, 105, "net_05",
                 "version ( 105 ) name ( net_05 ) type ( 1 ) path_width ( 20.0 ) activate_rad ( 400.0 )\n"
                 "attack_rad ( 250.0 ) attack_dwell ( 5.0 ) not_pursuit_dwell ( 8.0 ) pursuit_range ( 300.0 )\n"
                 "return_range ( 500.0 )\n",
                 {{-80, 0, 40, {1}}, {0, 0, 60, {0, 2}}, {80, 0, 40, {1}}});
  ok &= WriteNet("waynet_1", -1, 107, "waynet_1", nullptr, {{0, 0, 60, {1}}, {0, 0, -80, {2}}, {0, 0, -200, {}}},
                 DecorateWaynet);
  ok &= WriteNet("reg_inside_base", -1, 108, "reg_inside_base", nullptr,
                 {{-70, 0, -30, {1}}, {70, 0, -30, {2}}, {70, 0, -170, {3}}, {-70, 0, -170, {0}}});
  return ok ? 0 : 1;
}

// The same, the stop named (a name the message library may localise).
void DecorateNamedOrderNet(CQAiNetEdit* net) {
  CAiNodeParams p = NodeAt(net, 0)->params;
  CAiNodeParams::SetText(&p.name, "Gate");
  CAiNodeParams::SetText(&p.rawName, "Gate");
  CAiNodeParams::SetText(&p.auxName, "Gate");
  NodeAt(net, 0)->params = p;
  DecorateOrderNet(net);
}

int Fixtures() {
  bool ok = true;
  ok &= WriteNet("net_05", 5, 105, "net_05",
                 "version ( 105 ) name ( net_05 ) type ( 2 ) path_width ( 12.5 ) pursuit_range ( 300.0 )\n",
                 {{0, 0, 0, {1}}, {10, 0, 0, {0, 2}}, {10, 0, 10, {1}}});
  ok &= WriteNet("net_06", 6, 106, nullptr, nullptr, {{0, 0, 0, {1}}, {10, 0, 0, {2}}, {10, 0, 10, {0}}},
                 DecorateNamedOrderNet);
  ok &= WriteNet("waynet_f", -1, 107, "waynet_f", nullptr, {{0, 0, 0, {1}}, {0, 0, 50, {}}});
  ok &= WriteNet("reg_f", -1, 108, "reg_f", nullptr, {{0, 0, 0, {1}}, {0, 0, 10, {2}}, {10, 0, 0, {0}}});
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "sample") != 0 && std::strcmp(argv[1], "fixtures") != 0)) {
    std::fprintf(stderr, "usage: aiNetWrite sample|fixtures <dir>\n");
    return 2;
  }
  qListPoolInit(256);
  qRdrInit(nullptr);
  gDir = argv[2];
  qRdrSetPath(gDir.c_str());
  AiNetSetSharedFolder(gDir.c_str());
  const int rc = std::strcmp(argv[1], "sample") == 0 ? Sample() : Fixtures();
  AiNetFileRegistryClear();
  ValveClearAll();
  return rc;
}
