// Fuzzes the nets built from net files: any text is loaded as numbered net 7 (built by its
// version, then edited: nodes added, linked and removed, and synced into the cache) and as
// region "reg_fz" whose containment is then queried; every travel order of a built order net
// chooses its next link, a built waynet steps through its points; everything is then deleted.

#include <cstdint>
#include <cstdio>
#include <string>

#include "ai/aiNetEdit.h"
#include "ai/aiNetReader.h"
#include "ai/aiRegion.h"
#include "ai/aiTravelOrders.h"
#include "fuzzScratch.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "world/aiOrderNets.h"
#include "world/aiWaynet.h"
#include "world/valves.h"

namespace {
const std::string& dir() {
  static std::string d = [] {
    qListPoolInit(256);
    qRdrInit(nullptr);
    qErrSetEcho(0);
    std::string s = FuzzScratchDir("aiNetBuild").string();
    qRdrAddPath(s.c_str());
    return s;
  }();
  return d;
}

void put(const std::string& name, const uint8_t* data, size_t size) {
  if (FILE* f = std::fopen((dir() + "/" + name).c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  put("net_07.qrd", data, size);
  put("reg_fz.qrd", data, size);
  AiNetLoadNumbered(7);
  CAiNet* builtNet = PathNetFind(7) ? PathNetFind(7)->AsAiNet() : nullptr;
  if (CWaynet* w = builtNet ? builtNet->AsWaynet() : nullptr) {
    const qVec3 origin{0, 0, 0};
    w->Next();
    w->Previous();
    w->SelectNearest(&origin);
    w->Update(0.1f, nullptr);
  }
  if (builtNet)
    if (COrderNet* net = builtNet->AsOrderNet())
      for (int32_t i = 0; i < net->ChildCount(); ++i) {
        CAiOrder* o = NodeAsOrder(net->ChildAt(i));
        if (dynamic_cast<CTravelOrder*>(o)) ChooseNextLink(nullptr, o, 0, -1);
      }
  {
    CQAiNetEdit edit(7, nullptr, 0);
    CAiNetNode* a = edit.AddNode(nullptr);
    if (edit.ChildCount() > 1) a->AddLink(edit.ChildAt(0));
    edit.RemoveNode(edit.ChildAt(0));
    edit.SyncToFile();
  }
  if (CNamedRegion* r = RegionFindOrCreate("reg_fz"))
    for (int i = 0; i < 8; ++i) {
      const qVec3 q{static_cast<float>(i * 7 % 13), 0, static_cast<float>(i * 5 % 11)};
      r->Contains(&q);
    }
  RegionDeleteAll();
  PathNetDeleteMissionNets();
  MobileBaseWaynetDelete();
  AiNetFileRegistryClear();
  ValveClearAll();
  qErrClearRecords();
  return 0;
}
