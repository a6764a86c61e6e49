// Fuzzes the node-tree archive reader: any file gives a refused library, no tree, or trees
// whose nodes and models the scene graph can update, walk and delete; a tree asked for again
// is the one read first.
//
// The seeds in fuzz/corpus/nodeTreeArchive are libraries written by tools/nodeTreeWrite.h:
// the sample data set's "qbd\mechlib.qbd" (tools/sampleData).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzzScratch.h"
#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qModel.h"
#include "qReader.h"
#include "qVideo.h"

namespace {

// Every node and polygon corner of the tree, read.
int walk(const gw_node* n, int depth) {
  if (depth > GW_MAX_TREE_DEPTH + 1) std::abort();
  int sum = 0;
  if (const Model3D* m = n->graphics_data) {
    for (int p = 0; p < m->polygonCount; ++p) {
      const ModelPolygon& poly = m->polygons[p];
      const int corners = static_cast<int>(poly.word & QPOLY_COUNT_MASK);
      if (corners < 3 || corners > Q_POLY_SLOTS || !poly.material) std::abort();
      for (int c = 0; c < corners; ++c) {
        if (poly.vertices[c] < 0 || poly.vertices[c] >= m->vertexCount) std::abort();
        if (poly.normals && (poly.normals[c] < 0 || poly.normals[c] >= m->normalCount)) std::abort();
        sum += poly.colors[c].x > 128.0f ? 1 : 0;
      }
    }
  }
  for (int i = 0; i < n->child_count; ++i) {
    if (n->children[i]->parents[0] != n) std::abort();
    sum += walk(n->children[i], depth + 1);
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string dir = [] {
    qErrSetEcho(0);
    qListPoolInit(64);
    qRdrInit(nullptr);
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    // The engine starts once per process; each input resets what it touched (the scene and
    // the models read), which costs far less than starting the modules again.
    qImgInit(nullptr, 0);
    gModInit();
    gClsInit();
    const std::filesystem::path d = FuzzScratchDir("tree");
    static std::string kept = d.string();
    return d.string();
  }();
  const std::string path = dir + "/mechlib.qbd";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  SetModel3DArraySize(256);  // a small array: clearing the default one costs more than a read
  gModCreateModelArray();
  gClsStartScene();
  gModSetStripBuilding(size > 0 && (data[size - 1] & 1));
  {
    CNodeTreeArchive library;
    if (library.Open(path.c_str())) {
      std::vector<gw_node*> roots;
      for (int i = 0; i < library.GetCount(); ++i) {
        char name[65] = {};
        std::snprintf(name, sizeof name, "%.64s", library.GetEntry(i)->name);
        gw_node* root = library.GetTree(name);
        if (!root) continue;
        if (library.GetTree(name) != root) std::abort();
        walk(root, 0);
        roots.push_back(root);
      }
      gwListFlushUpdates();
      library.Close();
      for (gw_node* root : roots)
        if (root->parent_count == 0) gwNodeDeleteTree(root);
      gwListPurge();
    }
  }
  gModSetStripBuilding(0);
  // The node pool is kept for the next inputs (growing it again costs most of a run); every
  // tree was deleted above, and now and then the whole scene goes too.
  static unsigned runs = 0;
  if (++runs % 1024 == 0) gClsFreeScene();
  gModReset();
  qErrClearRecords();
  return 0;
}
