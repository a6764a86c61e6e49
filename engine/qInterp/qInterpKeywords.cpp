// The engine's keyword table: 175 keywords in groups by their first character, each compared
// as a prefix over its own length unless marked otherwise, and the operation behind each.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qImage.h"
#include "qInterp.h"
#include "qInterpCalls.h"
#include "qModel.h"
#include "qReader.h"
#include "qRender.h"
#include "qVideo.h"

namespace {

// Degrees to radians: 90 becomes about 1.5708. Keywords that multiply by it take degrees from the
// script; the others pass their numbers on as written.
constexpr float kDegrees = 0.01745329251994f;

// How a keyword is compared with the line's keyword.
enum : int { kPrefix = 0, kExact = -1 };

// ---- texture scrolling ------------------------------------------------------------------------------

struct ScrollAlways {
  // Nodes switched on by Object3DSetScrollAlways. An entry is not removed when its node is freed,
  // so each use asks liveNode first.
  std::vector<gw_node*> nodes;
  // One extra node whose callback scrolls the whole list.
  gw_node* tick = nullptr;
} gScroll;

// Node pointers kept here can outlive their nodes. The index lookup comes before the class is
// read, so a pointer that is not among the used nodes is not followed.
bool liveNode(gw_node* n) { return n && gClsNodeToIndexUsed(n) >= 0 && n->class_type != GW_CLASS_NONE; }

// Callback that Object3DSetScroll puts on the node itself, so the scrolling depends on that node's
// own action being called.
int scrollAction(gw_node* node) {
  if (node && node->graphics_data) gModModelScrollUVs(node->graphics_data);
  return 0;
}

// Callback of the shared tick node. It scrolls the listed models no matter whether their own nodes
// are acted on.
int scrollTick(gw_node*) {
  for (gw_node* n : gScroll.nodes)
    if (liveNode(n) && n->graphics_data) gModModelScrollUVs(n->graphics_data);
  return 0;
}

// Being in use is not enough: the slot may have been given to another node since. The callback and
// the description together tell that it is still the node scroll() made.
bool tickAlive() {
  gw_node* t = gScroll.tick;
  return liveNode(t) && t->action_callback == scrollTick && std::strcmp(t->description, "ScrollAlways") == 0;
}

}  // namespace

// Frees the tick node only while a scene is up and the node is still ours; otherwise the pointer
// is just dropped. The next Object3DSetScrollAlways then makes a new one.
void qInterpScrollAlwaysClear() {
  gScroll.nodes.clear();
  if (gClsSceneStarted() && tickAlive()) gwNodeFreeDefault(gScroll.tick);
  gScroll.tick = nullptr;
}

// Sets the stamp of the listed models back to 0. Models scrolled by Object3DSetScroll alone are
// not in this list and keep theirs.
void qInterpScrollAlwaysRestamp() {
  for (gw_node* n : gScroll.nodes)
    if (liveNode(n) && n->graphics_data) n->graphics_data->scrollStamp = 0;
}

// Operations reach the current node through here and not through current_, as another keyword or
// the program may have freed it since it was chosen. A dead pointer is cleared on the way, so the
// answer is null until a keyword sets a new one.
gw_node* CQInterp::CurrentNode() {
  if (current_ && !liveNode(current_)) current_ = nullptr;
  return current_;
}

namespace {
bool liveModel(Model3D* m) {
  // The index is turned back into a pointer and compared, so an address that is not the start of a
  // record is refused before inUse is read.
  const int i = gModModelToIndex(m);
  return i >= 0 && gModModelFromIndex(i) == m && m->inUse;
}
}  // namespace

// The model that ModelNew made last, for the polygons that follow it. It is null if the model has
// been freed meanwhile, which polygonEnd reports.
Model3D* CQInterp::BuilderModel() {
  if (builder_.model && !liveModel(builder_.model)) builder_.model = nullptr;
  return builder_.model;
}

// Same check for the model that the CycleTexture keywords work on.
Model3D* CQInterp::CycleModel() {
  if (cycleModel_ && !liveModel(cycleModel_)) cycleModel_ = nullptr;
  return cycleModel_;
}

// Friend of CQInterp: the table and its operations.
struct InterpKeywords {
  using Fn = void (*)(CQInterp& in, const char* keyword);
  // One row of the table: how the word is compared, how many arguments it wants and what it does.
  // With compare 12, "CameraSetRotate" accepts any word that begins with "CameraSetRot". With
  // kPrefix, "AddChild" accepts "AddChildren" too.
  struct Keyword {
    const char* name;
    int compare;    // kPrefix: over the name's length; kExact; n > 0: over n characters
    int exactArgs;  // -1: any count; else another count goes on to the next comparisons
    Fn fn;
  };

  // Counts the arguments of the line, whether or not they have been read already.
  static int argCount(const CQInterp& in) { return in.line_.count > 0 ? static_cast<int>(in.line_.count) - 1 : 0; }
  // Looks through the list of all nodes by description, so a script can name a node that is not
  // below the current one. Null when nothing is found.
  static gw_node* find(const char* name) { return name ? gwListFindNode(GW_LIST_ALL, name) : nullptr; }
  // Returns a copy, so several arguments can be held at once while NextArg goes on. A missing
  // argument becomes an empty string and cannot be told from an empty one.
  static std::string arg(CQInterp& in) {
    const char* a = in.NextArg();
    return a ? a : "";
  }
  // Three separate statements fix the order x, y, z. As arguments of one call the reads could
  // happen in another order, since C++ leaves that open.
  static qVec3 vec3(CQInterp& in) {
    qVec3 v;
    v.x = in.NextFloat();
    v.y = in.NextFloat();
    v.z = in.NextFloat();
    return v;
  }
  // Reads two numbers in order, for the same reason as vec3.
  static qVec2 vec2(CQInterp& in) {
    qVec2 v;
    v.x = in.NextFloat();
    v.y = in.NextFloat();
    return v;
  }
  // Reads two integers in order, such as a width and a height.
  static void ints(CQInterp& in, int* a, int* b) {
    *a = in.NextInt();
    *b = in.NextInt();
  }
  // For messages, where a null node must still print.
  static const char* nameOf(gw_node* n) { return n ? n->description : "NULL"; }

  // ---- nodes ----------------------------------------------------------------------------------------

  static void newNode(CQInterp& in, gw_node* n) {
    // The new node becomes the current one, which is how the keywords on the following lines know
    // what they apply to. Its name is the first argument.
    in.current_ = n;
    gwNodeSetDescription(n, arg(in).c_str());
  }

  static void addChild(CQInterp& in, const char* kw) {
    // Read before the node is tested, so the message can name the child that was asked for.
    const std::string name = arg(in);
    gw_node* cur = in.CurrentNode();
    if (!cur) {
      // Goes to the error report and not through in.Error, so the line is not marked as failed and
      // OnError is not called for it.
      Q_REPORT(QERR_FAILURE, "%s %s FAILED because current node is NULL", kw, name.c_str());
      return;
    }
    gw_node* child = find(name.c_str());
    if (!child) {
      Q_REPORT(QERR_FAILURE, "%s %s FAILED because node [%s] wasn't found", kw, cur->description, name.c_str());
      return;
    }
    gwNodeAddChild(cur, child);
  }

  // Object3DAddChild, LODAddChild, WorldAddLight: the named node attached by the class's own link.
  template <int (*Link)(gw_node*, gw_node*)>
  static void classChild(CQInterp& in, const char* kw) {
    // The same lookup as addChild, with one message for either node missing. The link function is
    // a template argument, so each instance is a plain function that fits the table.
    const std::string name = arg(in);
    gw_node* cur = in.CurrentNode();
    gw_node* child = find(name.c_str());
    if (!cur || !child) {
      Q_REPORT(QERR_FAILURE, "interp: %s (%s, %s) --> NULL NODE", kw, nameOf(cur), name.c_str());
      return;
    }
    Link(cur, child);
  }

  // Frees a node by name with the call that suits its class. The current node may be the one
  // freed; CurrentNode notices that at the next use.
  static void freeNode(CQInterp& in, const char*) {
    const std::string name = arg(in);
    gw_node* n = find(name.c_str());
    if (!n) {
      in.Error("FreeNode %s: no such node", name.c_str());
      return;
    }
    // 0 is success. A node that still has a parent is given 1 without being touched, so both kinds
    // of failure share the message at the end.
    int result;
    switch (n->class_type) {
      case GW_CLASS_CAMERA:
      case GW_CLASS_WINDOW:
      case GW_CLASS_OBJECT3D:
        // A node still linked under a parent would leave the parent pointing at a freed slot.
        result = n->parent_count > 0 ? 1 : gwNodeFreeDefault(n);
        break;
      // A world has its own free function instead of the default one, but the same rule about
      // parents.
      case GW_CLASS_WORLD: result = n->parent_count > 0 ? 1 : gwWorldFree(n); break;
      // Other classes are left alone; the return also keeps the unset result from being read.
      default: std::printf("Unrecognized node class = %d\n", static_cast<int>(n->class_type)); return;
    }
    if (result != 0) std::printf("   Error freeing node %s\n", name.c_str());
  }

  template <int (*Set)(gw_node*, int)>
  static void nodeFlag(CQInterp& in, const char*) {
    // Serves the on/off keywords of nodes; the setter is the template argument. The argument is
    // read first, and the current node is handed on even if it is null, so a setter used here has
    // to accept that.
    const bool v = in.NextBool();
    Set(in.CurrentNode(), v);
  }

  // Shared subtrees print once per parent; a graph whose shared nodes fan out could print
  // without end, so the listing stops after kTreeLines lines.
  static constexpr int kTreeLines = 10000;
  // Prints a node and then its children, two blanks deeper per level. lines is shared by the whole
  // recursion, so the limit counts the entire listing and not one branch.
  static void printTree(CQInterp& in, gw_node* n, int depth, int* lines) {
    if (++*lines > kTreeLines) {
      // With a limit of 10000 the 10001st call prints this note, and later calls return without a
      // word.
      if (*lines == kTreeLines + 1) in.Print("... (the tree is cut after %d lines)", kTreeLines);
      return;
    }
    // The width applies to an empty string and so gives the indent: at depth 3 it prints 6 blanks
    // before the name.
    in.Print("%*s%s", depth * 2, "", n->description);
    // The node itself is still printed; its children are not. This also ends the descent in a
    // graph that leads back to itself.
    if (depth >= GW_MAX_TREE_DEPTH) return;
    for (int i = 0; i < n->child_count; ++i)
      if (n->children[i]) printTree(in, n->children[i], depth + 1, lines);
  }

  static void printVec(CQInterp& in, const char* name, const qVec3& v) {
    in.Print("%s = ( %.2f %.2f %.2f )", name, static_cast<double>(v.x), static_cast<double>(v.y),
             static_cast<double>(v.z));
  }
  // Prints the three axes and then the translation, one line each.
  static void printMat(CQInterp& in, const char* name, const qMat34& m) {
    in.Print("%s", name);
    printVec(in, "  X", m.X);
    printVec(in, "  Y", m.Y);
    printVec(in, "  Z", m.Z);
    printVec(in, "  T", m.T);
  }
  // For camera values that come in twos, horizontal first and vertical second.
  static void pair(CQInterp& in, const char* name, const float* v) {
    in.Print("%s: h=%.2f, v=%.2f", name, static_cast<double>(v[0]), static_cast<double>(v[1]));
  }

  // Shows the state of the current node for debugging. Cameras are the one class it can print, and
  // the class is tested before class_data is read as a camera.
  static void nodeDump(CQInterp& in, const char*) {
    gw_node* n = in.CurrentNode();
    if (!n) {
      in.Print("no node to dump");
      return;
    }
    in.Print("node %s", n->description);
    if (n->class_type != GW_CLASS_CAMERA || !n->class_data) {
      in.Print("node not currently dumpable");
      return;
    }
    const gw_camera& c = *static_cast<const gw_camera*>(n->class_data);
    in.Print("world = %s", nameOf(c.world));
    printVec(in, "translate", c.translate);
    printVec(in, "rotate", c.rotate);
    printVec(in, "world_translate", c.world_translate);
    printVec(in, "world_rotate", c.world_rotate);
    printMat(in, "mtw_matrix", c.mtw_matrix);
    printMat(in, "matrix", c.matrix);
    printVec(in, "view_vector", c.view_vector);
    in.Print("near_far = %.1f %.1f", static_cast<double>(c.near_far[0]), static_cast<double>(c.near_far[1]));
    printVec(in, "near_clip_view_vector", c.near_clip_view_vector);
    printVec(in, "far_clip_view_vector", c.far_clip_view_vector);
    in.Print("lod_multiplier = %.2f", static_cast<double>(c.lod_multiplier));
    in.Print("inverse_lod_multiplier_squared = %.2f", static_cast<double>(c.inverse_lod_multiplier_squared));
    pair(in, "zoom_factor", c.zoom_factor);
    pair(in, "base_fov", c.base_fov);
    pair(in, "h_fov", c.h_fov);
    pair(in, "half_fov", c.half_fov);
    in.Print("stride = %d", c.stride);
    in.Print("zone_set = %s", c.zone_set ? "true" : "false");
    in.Print("zone = [ %d %d %d ]", c.zone[1], c.zone[2], c.zone[3]);
  }

  // ---- models ----------------------------------------------------------------------------------------

  static void modelNew(CQInterp& in, const char*) {
    // Both are read in order: declarators separated by a comma are complete one after the other,
    // unlike function arguments.
    const std::string name = arg(in), kind = arg(in);
    // Asked before anything is created. If there is no room, the current node and the builder's
    // model stay as they were and no node without a model is left behind.
    if (!gModModelFromIndex(0) || gModModelCount() >= gModGetModel3DArraySize()) {
      in.Error("ModelNew %s: no free model record", name.c_str());
      return;
    }
    gw_node* n = gwObject3DNew();
    in.current_ = n;
    gwNodeSetDescription(n, name.c_str());
    // The model hangs on the new node for drawing and is also kept in the builder, so a later
    // FindNode changes the current node but not the model that receives polygons.
    Model3D* m = gModModelNew();
    gwNodeSetModel(n, m);
    in.builder_.model = m;
    // A kind that begins with "Facade" gets display mode 1, the mode Object3DSetFacade sets; other
    // words, or none, give 0.
    gModModelSetDisplayMode(m, kind.compare(0, 6, "Facade") == 0 ? 1 : 0);
  }

  // Starts a polygon; vertices and texture coordinates are then collected until polygonEnd hands
  // them to the model. An earlier polygon that was not ended is discarded.
  static void polygonBegin(CQInterp& in, const char*) {
    CQInterp::Builder& b = in.builder_;
    b.vertexCount = b.uvCount = 0;
    b.overflow = false;
    // Vertices without a ModelPolygonUV line get 0, 0 instead of the coordinates of the previous
    // polygon.
    std::memset(b.uvs, 0, sizeof b.uvs);
    b.polygonScript = in.path_;
    // Source uses both to warn about a script that ends inside a polygon. For a line entered
    // outside a script the number is 0, which also means that no polygon is open, so there is no
    // warning.
    b.polygonLine = in.lineNumber_;
  }

  static void polygonVertex(CQInterp& in, const char* kw) {
    CQInterp::Builder& b = in.builder_;
    // The numbers are read even when the vertex will be refused.
    const qVec3 v = vec3(in);
    // The first vertex past the limit reports the error and sets overflow; further ones are
    // dropped silently. Storing stops here, and polygonEnd then refuses the polygon as a whole
    // rather than adding a shortened one.
    if (b.vertexCount >= Q_INTERP_MAX_POLY) {
      if (!b.overflow) in.Error("%s: more than %d vertices; the polygon is refused", kw, Q_INTERP_MAX_POLY);
      b.overflow = true;
      return;
    }
    b.vertices[b.vertexCount++] = v;
  }

  static void polygonUV(CQInterp& in, const char* kw) {
    CQInterp::Builder& b = in.builder_;
    // Coordinates are matched to vertices by their order: the third ModelPolygonUV belongs to the
    // third ModelPolygonVertex, wherever the lines stand between begin and end.
    const qVec2 uv = vec2(in);
    // Shares the overflow flag with the vertices, so either list being too long refuses the
    // polygon, and just one message appears.
    if (b.uvCount >= Q_INTERP_MAX_POLY) {
      if (!b.overflow) in.Error("%s: more than %d texture coordinates; the polygon is refused", kw, Q_INTERP_MAX_POLY);
      b.overflow = true;
      return;
    }
    b.uvs[b.uvCount++] = uv;
  }

  static void polygonEnd(CQInterp& in, const char* kw) {
    CQInterp::Builder& b = in.builder_;
    // Cleared before the checks: the script did end the polygon, even if it cannot be added, and
    // must not be reported as cut short.
    b.polygonLine = 0;
    // Goes through the check for a live model, because the model may have been freed since
    // ModelNew.
    Model3D* m = in.BuilderModel();
    if (!m) {
      in.Error("%s: no model to add the polygon to", kw);
      return;
    }
    if (b.overflow) return;  // refused when the limit was passed
    // The material is taken from the template now, at the end. Matl keywords between begin and end
    // therefore still affect this polygon.
    b.material = gModMatlGet(&b.templ);
    gModZoneSetClear(&b.zone);
    qVec3 positions[Q_INTERP_MAX_POLY];
    // The whole array is copied, but only vertexCount entries are passed as valid. Working on a
    // copy leaves the builder's vertices as entered, whatever the call does with its own.
    std::memcpy(positions, b.vertices, sizeof positions);
    gModModelAddPolygon(m, b.vertexCount, positions, nullptr, b.uvs, 0, nullptr, nullptr, b.material, 0, 0, &b.zone,
                        nullptr);
  }

  // Changes the template, not an existing polygon: the colour applies to polygons ended after this
  // line.
  static void matlFaceColor(CQInterp& in, const char*) {
    const qVec3 c = vec3(in);
    Material& t = in.builder_.templ;
    t.color[0] = c.x, t.color[1] = c.y, t.color[2] = c.z;
    // Derived from the colour, so it has to follow the assignment above, or the pixel would belong
    // to the previous colour.
    t.pixel = static_cast<uint16_t>(qVidColorToPixel(t.color));
  }

  // The soil of the template, by its name in the soil table: what the ground of the polygons
  // made with it is, such as water for a lake's surface.
  static void matlSoil(CQInterp& in, const char* kw) {
    const std::string name = arg(in);
    const int soil = gModSoilIndex(name.c_str());
    // The template keeps its former soil when the name is unknown, and the line counts as failed.
    if (soil < 0) {
      in.Error("%s %s: no such soil", kw, name.c_str());
      return;
    }
    in.builder_.templ.soil = soil;
  }

  static void matlTexture(CQInterp& in, const char*) {
    const std::string name = arg(in);
    // Texture pointer and flag are changed together, so the template is marked as textured exactly
    // when it has a texture. A name that is not found thus turns texturing off for the following
    // polygons.
    Material& t = in.builder_.templ;
    t.texture = qImgFindTexture(name.c_str());
    if (t.texture)
      t.flags |= QMATL_TEXTURED;
    else
      t.flags &= static_cast<uint8_t>(~QMATL_TEXTURED);
  }

  // The current node's model, or an error naming the keyword.
  static Model3D* nodeModel(CQInterp& in, const char* kw) {
    // The two failures have different messages: no node was chosen, or the chosen node has no
    // model. Both mark the line as failed, and callers simply do nothing on null.
    gw_node* n = in.CurrentNode();
    if (!n) {
      in.Error("%s: no current node", kw);
      return nullptr;
    }
    if (!n->graphics_data) {
      in.Error("ERROR no GFX data for %s (%s)", kw, n->description);
      return nullptr;
    }
    return n->graphics_data;
  }

  // The cycled model is remembered apart from the current node, so the keywords for maps, speed
  // and looping still reach it after the script has moved to another node.
  static Model3D* cycleModel(CQInterp& in, const char* kw) {
    Model3D* m = in.CycleModel();
    if (!m) in.Error("%s: no cycled-texture model (CycleTextureSetOn on a node with a model first)", kw);
    return m;
  }

  // Common body of Object3DSetScroll and Object3DSetScrollAlways, with the arguments on/off, u and
  // v. The first lets the node's own callback scroll the model; the second puts the node on the
  // list of the shared tick node.
  static void scroll(CQInterp& in, const char* kw, bool always) {
    const bool on = in.NextBool();
    // All arguments are read before the checks, so the error message can repeat the line's values.
    const float u = in.NextFloat(), v = in.NextFloat();
    gw_node* n = in.CurrentNode();
    if (!n) {
      in.Error("%s %s %.1f %.1f Failed: current_node is NULL", kw, on ? "ON" : "OFF", static_cast<double>(u),
               static_cast<double>(v));
      return;
    }
    // Handled before the model is asked for, as taking the callback away needs none.
    if (!on) {
      gwNodeSetActionCallback(n, nullptr);
      return;
    }
    if (!n->graphics_data) {
      in.Error("%s on: FAILED  (node=%s) (no model)", kw, n->description);
      return;
    }
    // The scroll values belong to the model, so nodes that share a model also share its scrolling.
    gModModelSetScroll(n->graphics_data, 1, u, v);
    if (!always) {
      gwNodeSetActionCallback(n, scrollAction);
      return;
    }
    // True at the first use, and again when the tick node was freed or its slot reused. The list
    // is emptied then, since its entries date from the former tick node. The new node does not
    // become the script's current node.
    if (!tickAlive()) {
      gScroll.nodes.clear();
      gScroll.tick = gwObject3DNew();
      gwNodeSetDescription(gScroll.tick, "ScrollAlways");
      gwNodeSetActionCallback(gScroll.tick, scrollTick);
    }
    gScroll.nodes.push_back(n);
  }

  // ---- worlds -----------------------------------------------------------------------------------------

  static gw_node* world(CQInterp& in, int args) {
    // Gives the current node if it is a world and the line has at least args arguments. Otherwise
    // CheckArgs has already reported why, and the caller returns without a message of its own.
    gw_node* n = in.CurrentNode();
    return in.CheckArgs(args, GW_CLASS_WORLD, n) ? n : nullptr;
  }

  static void fogState(CQInterp& in, const char*) {
    gw_node* w = world(in, 1);
    if (!w) return;
    const std::string word = arg(in);
    // The words are compared by their beginnings and set 1 for linear, 2 for exponential and 0 for
    // off. Another word changes nothing and is named on the standard output.
    if (word.compare(0, 6, "linear") == 0)
      gwWorldSetFogState(w, 1);
    else if (word.compare(0, 11, "exponential") == 0)
      gwWorldSetFogState(w, 2);
    else if (word.compare(0, 3, "off") == 0)
      gwWorldSetFogState(w, 0);
    else
      std::printf("Did not understand: %s\n", word.c_str());
  }

  // The world takes near and far together, so the present pair is read and one side replaced. With
  // 100 and 500 set, a near value of 200 gives 200 and 500, and a far value of 900 gives 100 and
  // 900.
  static void fogRangeOne(CQInterp& in, bool nearSide) {
    gw_node* w = world(in, 1);
    if (!w) return;
    const float value = in.NextFloat();
    float n = 0, f = 0;
    gwWorldGetFogRange(w, &n, &f);
    gwWorldSetFogRange(w, nearSide ? value : n, nearSide ? f : value);
  }

  // ---- lookup -------------------------------------------------------------------------------------------

  static const std::vector<Keyword>& table();

  // Finds the first row that fits the word and the number of arguments and calls its operation.
  // The order of the table therefore decides between names that begin alike.
  static void run(CQInterp& in, const char* keyword) {
    char group = keyword[0];
    if (group == 'I') return;  // accepted and ignored
    if (group == 'm') group = 'M';
    // Sequence words are compared with the SEQ rows alone, although "Set..." names share their
    // first letter.
    const bool seq = std::strncmp(keyword, "SEQ", 3) == 0;
    const int args = argCount(in);
    for (const Keyword& k : table()) {
      // A cheap first test that passes over the rows of other letters. Rows of one letter need not
      // stand together for this.
      if (k.name[0] != group) continue;
      if (seq && std::strncmp(k.name, "SEQ", 3) != 0) continue;
      bool match;
      if (k.compare == kExact)
        match = std::strcmp(keyword, k.name) == 0;
      else
        match =
            std::strncmp(keyword, k.name, k.compare > 0 ? static_cast<size_t>(k.compare) : std::strlen(k.name)) == 0;
      // A row with a fixed number of arguments is passed over when the count differs, and the
      // search goes on. "DirectedLightFluctuate" with two arguments matches no row and ends as
      // unhandled.
      if (!match || (k.exactArgs >= 0 && k.exactArgs != args)) continue;
      k.fn(in, keyword);
      return;
    }
    if (!seq) in.Unhandled();  // SEQ words that match nothing are accepted and ignored
  }
};

using K = InterpKeywords;
using KW = InterpKeywords::Keyword;

// Shorthand for the table below, removed after it. Each CUR looks again whether the node is alive
// and may be null, so operations that follow the pointer keep it in a local or test it first.
#define CUR in.CurrentNode()
// Opens a lambda without a capture, which C++ converts to the plain function pointer a row holds.
// Everything an operation needs has to come through in and kw.
#define FN [](CQInterp & in, const char* kw)

// A longer name must stand before a shorter one it begins with if the shorter is compared as a
// prefix. "CameraSetHorizonXZ" comes before "CameraSetHorizon", and
// "WorldPartitionInclusionTolerance" before "WorldPartition"; in the other order the short row
// would catch both words. Names marked kExact are free of this, as "WorldSetFogRange" shows, which
// stands before "WorldSetFogRangeNear".
const std::vector<KW>& InterpKeywords::table() {
  // Built at the first call and kept for the life of the program, so run and qInterpKeywordCount
  // see the same rows. Where an operation needs several arguments, it reads them into locals in
  // the order of the script line and only then makes the call, because the order in which C++
  // evaluates call arguments is open.
  static const std::vector<KW> keywords = {
      // A
      {"AddChild", kPrefix, -1, addChild}, {"AddClutterTemplates", kPrefix, -1, FN{(void)kw;
  if (argCount(in) == 1) ClutterTemplateAdd(arg(in).c_str());
}
}
, {"AddEnhancerImage", kPrefix, -1, FN{(void)kw, TextureAdd(arg(in).c_str());
}
}
, {"AnimSetQBDFile", kPrefix, -1, FN{(void)kw, qEffAnimSetQBDFile(arg(in).c_str());
}
}
, {"AnimSetDebugFrame", kPrefix, -1, FN{(void)in, (void)kw, qEffAnimSetDebugFrame();
}
}
,
    // C
    {"CameraSetRotate", 12, -1, FN{(void)kw;
const qVec3 v = vec3(in);
gwCameraSetRotate(CUR, v.x, v.y, v.z);
}
}
, {"CameraGetTranslate", kExact, -1, FN{float x = 0, y = 0, z = 0;
gw_node* n = CUR;
if (gwCameraGetTranslate(n, &x, &y, &z) == 0)
  in.Print("%s --> ( %.2f %.2f %.2f )", kw, static_cast<double>(x), static_cast<double>(y), static_cast<double>(z));
}
}
, {"CameraSetActive", kPrefix, -1, nodeFlag<gwNodeSetActive>}, {"CameraSetDynamicLOD", kPrefix, -1, FN{(void)kw;
const float rate = in.NextFloat();
gwCameraSetDynamicLOD(rate != 0.0f, rate);
}
}
, {"CameraSetFOV", kPrefix, -1, FN{(void)kw;
const qVec2 v = vec2(in);
gwCameraSetFOV(CUR, v.x* kDegrees, v.y* kDegrees);
}
}
, {"CameraSetHorizonXZ", kPrefix, -1, FN{(void)kw, gwCameraSetHorizonXZ(CUR, find(arg(in).c_str()));
}
}
, {"CameraSetHorizon", kPrefix, -1, FN{(void)kw, gwCameraSetHorizon(CUR, find(arg(in).c_str()));
}
}
, {"CameraSetLODMultiplier", kPrefix, -1, FN{(void)kw, gwCameraSetLODMultiplier(CUR, in.NextFloat());
}
}
, {"CameraSetNearFarClip", kPrefix, -1, FN{(void)kw;
const qVec2 v = vec2(in);
gwCameraSetNearFarClip(CUR, v.x, v.y);
}
}
, {"CameraSetNearClip", kExact, -1, FN{(void)kw;
const float value = in.NextFloat();
float n = 0, f = 0;
if (gwCameraGetNearFarClip(CUR, &n, &f) == 0) gwCameraSetNearFarClip(CUR, value, f);
}
}
, {"CameraSetFarClip", kExact, -1, FN{(void)kw;
const float value = in.NextFloat();
float n = 0, f = 0;
if (gwCameraGetNearFarClip(CUR, &n, &f) == 0) gwCameraSetNearFarClip(CUR, n, value);
}
}
, {"CameraSetObjectHSETest", kPrefix, -1, FN{(void)kw, gwCameraSetObjectHSETest(in.NextBool());
}
}
, {"CameraSetWindow", kPrefix, -1, FN{(void)kw, gwCameraSetWindow(CUR, find(arg(in).c_str()));
}
}
, {"CameraSetWorld", kPrefix, -1, FN{(void)kw, gwCameraSetWorld(CUR, find(arg(in).c_str()));
}
}
, {"CameraSetTranslate", 15, -1, FN{(void)kw;
const qVec3 v = vec3(in);
gwCameraSetTranslate(CUR, v.x, v.y, v.z);
}
}
, {"CountCameraNodes", 14, -1, FN{(void)kw, in.Print("# of nodes in camera list = %d\n", gwListCount(GW_LIST_CAMERAS));
}
}
, {"CountUsedNodes", kPrefix, -1, FN{(void)kw, in.Print("# of nodes in used list = %d\n", gwListCount(GW_LIST_ALL));
}
}
, {"CycleTextureSetLooping", kPrefix, -1, FN{const bool v = in.NextBool();
if (Model3D* m = cycleModel(in, kw)) CycleTextureSetLooping(m, v);
}
}
, {"CycleTextureSetMap", kPrefix, -1, FN{const std::string name = arg(in);
if (Model3D* m = cycleModel(in, kw)) gModModelAddCycleTexture(m, TextureAdd(name.c_str()));
}
}
, {"CycleTextureSetOn", kPrefix, -1, FN{const int frames = in.NextInt();
if (Model3D* m = nodeModel(in, kw)) {
  // Remembered for the CycleTexture lines that follow. It is set only when the current node has a
  // model, so a failed line leaves the former choice in place.
  in.cycleModel_ = m;
  gModModelSetCycleTexture(m, frames);
}
}
}
, {"CycleTextureSetSpeed", kPrefix, -1, FN{const float v = in.NextFloat();
if (Model3D* m = cycleModel(in, kw)) CycleTextureSetSpeed(m, v);
}
}
, {"ClearScreenBuffer", kPrefix, -1, FN{(void)kw, ClearScreenBuffer(in.NextBool());
}
}
,
    // D
    {"DeleteChild", kPrefix, -1, FN{const std::string name = arg(in);
gw_node* cur = CUR;
gw_node* child = cur ? gwNodeFindSubNode(cur, name.c_str()) : nullptr;
if (!child || child == cur) {
  // Also covers a search that returns the current node itself, which cannot be its own child. The
  // child is looked for below the current node and not among all nodes, so a node of the same name
  // elsewhere is not removed.
  Q_REPORT(QERR_FAILURE, "interp: %s (%s, %s) --> NULL NODE", kw, nameOf(cur), name.c_str());
  return;
}
gwNodeRemoveChild(cur, child);
}
}
, {"DeleteFile", kPrefix, -1, FN{(void)kw, plRemoveFile(arg(in).c_str());
}
}
, {"DeleteTree", kPrefix, -1, FN{(void)in;
const std::string name = arg(in);
gw_node* n = find(name.c_str());
if (!n) {
  // Unlike DeleteChild, the name is looked up among all nodes, so the message has no current node
  // to show.
  Q_REPORT(QERR_FAILURE, "interp: %s (%s) --> NULL NODE", kw, name.c_str());
  return;
}
gwNodeDeleteTree(n);
}
}
, {"DirectedLightFluctuate", kExact, 1, FN{(void)kw, DirectedLightFluctuate(in.NextBool());
}
}
, {"DirectedLightFluctuatePeriod", kExact, 1, FN{(void)kw, DirectedLightFluctuatePeriod(in.NextFloat());
}
}
, {"DirectedLightFluctuateWavelength", kExact, 1, FN{(void)kw, DirectedLightFluctuateWavelength(in.NextFloat());
}
}
, {"DirectedLightFluctuateBaseAndAmp", kExact, 2, FN{(void)kw;
const qVec2 v = vec2(in);
DirectedLightFluctuateBaseAndAmp(v.x, v.y);
}
}
, {"DirectedLightFluctuateHeading", kExact, 1, FN{(void)kw, DirectedLightFluctuateHeading(in.NextFloat() * kDegrees);
}
}
, {"DisplayOrigin", kPrefix, -1, FN{(void)kw;
int x, y;
ints(in, &x, &y);
gwDisplaySetOrigin(CUR, x, y);
}
}
, {"DisplayResolution", kPrefix, -1, FN{(void)kw;
int x, y;
ints(in, &x, &y);
gwDisplaySetResolution(CUR, x, y);
}
}
, {"DisplaySetClearColor", kPrefix, -1, FN{(void)kw;
const qVec3 c = vec3(in);
gwDisplaySetClearColor(CUR, c.x, c.y, c.z);
}
}
,
    // E, e
    {"Echo", kPrefix, -1, FN{(void)kw;
for (unsigned i = 0; i < in.TokenCount(); ++i) std::printf("%s ", in.Token(i));
std::printf("\n");
}
}
, {"echo", kPrefix, -1, FN{(void)kw;
for (unsigned i = 0; i < in.TokenCount(); ++i) std::printf("%s ", in.Token(i));
std::printf("\n");
}
}
,
    // F
    {"FindNode", kPrefix, -1, FN{(void)kw;
const std::string name = arg(in);
in.current_ = find(name.c_str());
if (!in.current_) in.Error("FindNode %s: FAILED", name.c_str());
}
}
, {"FindSubNode", kPrefix, -1, FN{(void)kw;
const std::string name = arg(in);
gw_node* cur = CUR;
in.current_ = cur ? gwNodeFindSubNode(cur, name.c_str()) : nullptr;
if (!in.current_) in.Error("FindSubNode %s: FAILED", name.c_str());
}
}
, {"FogLargeObjects", kPrefix, -1, FN{(void)in, (void)kw;
}
}
, {"FreeNode", kPrefix, -1, freeNode},
    // B
    {"BrelkReadQBDFile", kPrefix, -1, FN{const std::string path = arg(in);
const int result = gClsReadQBDFile(path.c_str());
// The scene was replaced: nothing the builder pointed at survives.
in.current_ = nullptr;
in.builder_.model = nullptr;
in.cycleModel_ = nullptr;
if (result != 0) in.Error("%s %s FAILED", kw, path.c_str());
}
}
, {"BrelkWriteQBDFile", kPrefix, -1, FN{const std::string path = arg(in);
gwListFlushUpdates();
gwListPurge();
if (gClsWriteQBDFile(path.c_str()) != 0) in.Error("%s %s FAILED", kw, path.c_str());
}
}
,
    // G
    {"GetBFETolerance", kPrefix, -1,
     FN{(void)kw, in.Print("BFE Tolerance: %.7f", static_cast<double>(GetBFETolerance()));
}
}
, {"GlobalWindRandomMaxSpeed", kPrefix, 1, FN{(void)kw, GlobalWindRandomMaxSpeed(in.NextFloat());
}
}
, {"GlobalWindRandomAccel", kPrefix, 1, FN{(void)kw, GlobalWindRandomAccel(in.NextFloat());
}
}
, {"GlobalWindRandomAngVel", kPrefix, 1, FN{(void)kw, GlobalWindRandomAngVel(in.NextFloat() * kDegrees);
}
}
, {"GlobalWindStaticVelocity", kPrefix, 3, FN{(void)kw;
const qVec3 v = vec3(in);
GlobalWindStaticVelocity(&v);
}
}
,
    // L
    {"LensFlareTexture", kPrefix, -1, FN{(void)kw;
const int index = in.NextInt();
const std::string name = arg(in);
if (index >= 0 && index <= 3) qRndrSetFlareImage(index, TextureAdd(name.c_str()));
}
}
, {"LightNew", kPrefix, -1, FN{(void)kw, newNode(in, gwLightNew());
}
}
, {"LightSetActive", kPrefix, -1, nodeFlag<gwNodeSetActive>},
    {"LightSetAmbient", kPrefix, -1, FN{(void)kw, gwLightSetAmbient(CUR, in.NextFloat());
}
}
, {"LightSetColor", kPrefix, -1, FN{(void)kw;
const qVec3 c = vec3(in);
gwLightSetColor(CUR, c.x, c.y, c.z);
}
}
, {"LightSetDiffuse", kPrefix, -1, FN{(void)kw, gwLightSetDiffuse(CUR, in.NextFloat());
}
}
, {"LightSetDirectedSource", kPrefix, -1, FN{(void)kw, gwLightSetDirectedSource(CUR);
}
}
, {"LightSetDirectional", kPrefix, -1, nodeFlag<gwLightSetDirectional>},
    {"LightSetOrientation", kPrefix, -1, FN{(void)kw;
const qVec3 a = vec3(in);
gwLightSetOrientation(CUR, a.x* kDegrees, a.y* kDegrees, a.z* kDegrees);
}
}
, {"LightSetPointSource", kPrefix, -1, FN{(void)kw, gwLightSetPointSource(CUR);
}
}
, {"LightSetRanges", kPrefix, -1, FN{(void)kw;
const qVec2 r = vec2(in);
gwLightSetRanges(CUR, r.x, r.y);
}
}
, {"LightSetSaturated", kPrefix, -1, FN{const bool v = in.NextBool();
if (!CUR) return in.Error("%s Failed: no current node", kw);
gwLightSetSaturated(CUR, v);
}
}
, {"LightSetStatic", kPrefix, -1, FN{const bool v = in.NextBool();
if (!CUR) return in.Error("%s Failed: no current node", kw);
gwLightSetStatic(CUR, v);
}
}
, {"LightSetSubdivide", kPrefix, -1, FN{const bool v = in.NextBool();
if (!CUR) return in.Error("%s Failed: no current node", kw);
gwLightSetSubdivide(CUR, v);
}
}
, {"LightSetTranslate", kPrefix, -1, FN{(void)kw;
const qVec3 v = vec3(in);
gwLightSetTranslate(CUR, v.x, v.y, v.z);
}
}
, {"LoadSoils", kPrefix, -1, FN{(void)kw, LoadSoils(arg(in).c_str());
}
}
, {"LODAddChild", kPrefix, -1, classChild<gwLODAddChild>}, {"LODSetRange", kPrefix, -1, FN{(void)kw;
const qVec2 r = vec2(in);
gw_node* n = CUR;
if (!in.CheckArgs(0, GW_CLASS_LOD, n) || !n->class_data) return;
gw_lod* lod = static_cast<gw_lod*>(n->class_data);
lod->near_sq = r.x * r.x;
lod->far_sq = r.y * r.y;
}
}
,
    // M
    {"MakeShadows", kExact, -1, FN{(void)in, (void)kw, MakeShadows();
}
}
, {"MatlFaceColor", kPrefix, -1, matlFaceColor}, {"MatlNew", kPrefix, -1, FN{(void)kw, MatlNew(&in.builder_.templ);
}
}
, {"MatlSoil", kPrefix, -1, matlSoil}, {"MatlTexture", kPrefix, -1, matlTexture}, {"ModelNew", kPrefix, -1, modelNew},
    {"ModelDoShadows", kPrefix, 1, FN{(void)kw;
static int source;  // any non-null source switches the projected shadows on
const bool on = in.NextBool();
if (qVidHardwareMode != 0) ModelDoShadows(on ? &source : nullptr);
}
}
, {"ModelPolygonBegin", kPrefix, -1, polygonBegin}, {"ModelPolygonEnd", kPrefix, -1, polygonEnd},
    {"ModelPolygonUV", kPrefix, -1, polygonUV}, {"ModelPolygonVertex", kPrefix, -1, polygonVertex},
    // N
    {"NewCamera", kPrefix, -1, FN{(void)kw, newNode(in, gwCameraNew());
}
}
, {"NewDisplay", kPrefix, -1, FN{(void)kw, newNode(in, gwDisplayNew());
}
}
, {"NewLOD", kPrefix, -1, FN{(void)kw, newNode(in, gwLODNew());
}
}
, {"NewNode", kPrefix, -1, FN{(void)kw, newNode(in, gwNodeNew());
}
}
, {"NewObject3D", kPrefix, -1, FN{(void)kw, newNode(in, gwObject3DNew());
}
}
, {"NewSEQ", kPrefix, -1, FN{(void)kw, newNode(in, gwSequenceNew());
}
}
, {"NewWindow", kPrefix, -1, FN{(void)kw, newNode(in, gwWindowNew());
}
}
, {"NewWorld", kPrefix, -1, FN{(void)kw, newNode(in, gwWorldNew());
}
}
, {"NodeDump", kExact, -1, nodeDump}, {"NodeSetActive", kPrefix, -1, nodeFlag<gwNodeSetActive>},
    {"NodeSetDescription", kPrefix, -1, FN{(void)kw, gwNodeSetDescription(CUR, arg(in).c_str());
}
}
, {"NodeSetCanModify", kPrefix, -1, nodeFlag<gwNodeSetCanModify>}, {"NodeSetLighting", kPrefix, -1, FN{(void)kw;
const bool v = in.NextBool();
if (CUR) gwNodeSetLighting(CUR, v);
}
}
, {"NodeSetOverwrite", kPrefix, -1, nodeFlag<gwNodeSetOverwrite>},
    // O
    {"Object3DAddChild", kPrefix, -1, classChild<gwObject3DAddChild>},
    {"Object3DGetTranslate", kExact, -1, FN{float t[3];
if (gwObject3DGetTranslate(CUR, t) == 0)
  in.Print("%s --> ( %.2f %.2f %.2f )", kw, static_cast<double>(t[0]), static_cast<double>(t[1]),
           static_cast<double>(t[2]));
}
}
, {"Object3DRegisterTexturesToWorld", kPrefix, -1, FN{(void)kw;
in.NextBool();
if (CUR && CUR->graphics_data) in.cycleModel_ = CUR->graphics_data;
}
}
, {"Object3DRotate", kPrefix, -1, FN{(void)kw;
const qVec3 a = vec3(in);
gwObject3DSetRotate(CUR, a.x* kDegrees, a.y* kDegrees, a.z* kDegrees);
}
}
, {"Object3DScale", kPrefix, -1, FN{(void)kw;
const qVec3 s = vec3(in);
gwObject3DSetScale(CUR, s.x, s.y, s.z);
}
}
, {"Object3DSetActionPriority", kPrefix, -1, FN{(void)kw, gwNodeSetActionPriority(CUR, in.NextInt());
}
}
, {"Object3DSetActive", kPrefix, -1, nodeFlag<gwNodeSetActive>},
    {"Object3DSetColor", kPrefix, -1, FN{const int v = in.NextInt();
if (Model3D* m = nodeModel(in, kw)) gModModelSetColor(m, v);
}
}
, {"Object3DSetFacade", kPrefix, -1, FN{if (Model3D* m = nodeModel(in, kw)) gModModelSetDisplayMode(m, 1);
}
}
, {"Object3DSetOpacityIsSet", kPrefix, -1, FN{(void)kw, gwObject3DSetOpacityIsSet(CUR, in.NextInt());
}
}
, {"Object3DSetOpacity", kPrefix, -1, FN{(void)kw, gwObject3DSetOpacity(CUR, in.NextFloat());
}
}
, {"Object3DSetPoints", kPrefix, -1, FN{if (Model3D* m = nodeModel(in, kw)) gModModelSetDisplayMode(m, 2);
}
}
, {"Object3DSetPriority", kPrefix, -1, FN{const int v = in.NextInt();
if (Model3D* m = nodeModel(in, kw)) gModModelSetPriority(m, v);
}
}
, {"Object3DSetScrollAlways", kPrefix, -1, FN{scroll(in, kw, true);
}
}
, {"Object3DSetScroll", kPrefix, -1, FN{scroll(in, kw, false);
}
}
, {"Object3DSetShowBackFace", kPrefix, -1, FN{const bool v = in.NextBool();
if (Model3D* m = nodeModel(in, kw)) gModModelSetShowBackFace(m, v);
}
}
, {"Object3DSetTextureWorldBaseCoordinates", kPrefix, -1, FN{(void)kw;
const qVec2 v = vec2(in);
gModSetTextureWorldBase(v.x, v.y);
}
}
, {"Object3DSetTextureWorldTexturesPerMeter", 37, -1, FN{(void)kw;
const qVec2 v = vec2(in);
gModSetTextureWorldScale(v.x, v.y);
}
}
, {"Object3DSetMorphVertex", kPrefix, -1, FN{const float offset = in.NextFloat();
if (Model3D* m = nodeModel(in, kw)) gModModelSetMorphVertices(m, nullptr, offset, 0, 6);
}
}
, {"Object3DTranslate", kPrefix, -1, FN{(void)kw;
const qVec3 v = vec3(in);
gwObject3DSetTranslate(CUR, v.x, v.y, v.z);
}
}
,
    // P
    {"PerspectiveTexture", kPrefix, -1, FN{(void)kw, qRndrPerspectiveTexture = in.NextBool() ? 1 : 0;
}
}
, {"PrintNodeCount", kPrefix, -1, FN{(void)kw;
const std::string prefix = arg(in);
int count = 0;
for (gw_list_entry* e = gwListHead(GW_LIST_ALL); e; e = e->next)
  if (!e->removed && e->node && std::strncmp(e->node->description, prefix.c_str(), prefix.size()) == 0) ++count;
std::printf("Node count for %s = %d\n", prefix.c_str(), count);
}
}
, {"PrintTree", kExact, -1, FN{(void)kw;
int lines = 0;
if (gw_node* n = CUR)
  printTree(in, n, 0, &lines);
else
  in.Print("No current node");
}
}
, {"PrintUsedNodes", kPrefix, -1, FN{(void)in, (void)kw;
int i = 0;
for (gw_list_entry* e = gwListHead(GW_LIST_ALL); e; e = e->next)
  if (!e->removed && e->node) std::printf("Node %d desc: %s\n", i++, e->node->description);
}
}
,
    // R
    {"RdrAddPath", kPrefix, -1, FN{(void)kw, qRdrAddPath(arg(in).c_str());
}
}
, {"RdrSetPath", kPrefix, -1, FN{(void)kw, qRdrSetPath(arg(in).c_str());
}
}
,
    // S
    {"SEQAddChild", kPrefix, -1, FN{(void)kw;
const std::string name = arg(in);
const int index = in.NextInt();
const float duration = in.NextFloat();
gw_node* child = find(name.c_str());
if (child) gwSequenceAddChild(CUR, child, index, duration);
}
}
, {"SEQNew", kPrefix, -1, FN{(void)kw, newNode(in, gwSequenceNew());
}
}
, {"SEQSetActive", kPrefix, -1, FN{(void)kw, gwSequenceSetActive(CUR, in.NextInt());
}
}
, {"SEQSetLoop", kPrefix, -1, FN{(void)kw, gwSequenceSetLoop(CUR, in.NextInt());
}
}
, {"SEQSetPause", kExact, -1, FN{(void)kw, gwSequenceSetPause(CUR, in.NextInt());
}
}
, {"SEQSetRepeat", kPrefix, -1, FN{(void)kw, gwSequenceSetRepeat(CUR, in.NextInt());
}
}
, {"SetAltitudeSurface", kPrefix, -1, nodeFlag<gwNodeSetAltitudeSurface>}, {"SetBFETolerance", kPrefix, -1, FN{(void)kw;
if (in.CheckArgs(1, 0, nullptr)) SetBFETolerance(in.NextFloat());
}
}
, {"SetCoplanarTolerance", kPrefix, -1, FN{(void)kw, SetCoplanarTolerance(in.NextFloat());
}
}
, {"SetColinearTolerance", kPrefix, -1, FN{(void)kw, SetColinearTolerance(in.NextFloat());
}
}
, {"SetBrelkNodeArraySize", kPrefix, -1, FN{(void)kw, in.NextInt();
}
}
, {"SetMaterialArraySize", kPrefix, -1, FN{(void)kw, SetMaterialArraySize(in.NextInt());
}
}
, {"SetModel3DArraySize", kPrefix, -1, FN{(void)kw, SetModel3DArraySize(in.NextInt());
}
}
, {"SetIntersectBBOX", kPrefix, -1, nodeFlag<gwNodeSetIntersectBBox>},
    {"SetIntersectSurface", kPrefix, -1, nodeFlag<gwNodeSetIntersectSurface>},
    {"SetLandmark", kPrefix, -1, nodeFlag<gwNodeSetLandmark>},
    {"SetPaletteName", kPrefix, -1, FN{(void)kw, SetPaletteLoad(arg(in).c_str());
}
}
, {"SetPaletteShading", kPrefix, -1, FN{(void)kw, SetPaletteShading(in.NextBool());
}
}
, {"SetPerspectiveAdaptiveCorrection", kPrefix, -1, FN{(void)kw;
int a, b;
ints(in, &a, &b);
SetPerspectiveAdaptiveCorrection(a, b, in.NextFloat());
}
}
, {"SetPerspectiveTextureDeltaX", kPrefix, -1, FN{(void)kw, SetPerspectiveTextureDeltaX(in.NextInt());
}
}
, {"SetInverseZTolerance", kPrefix, -1, FN{(void)kw, SetInverseZTolerance(in.NextFloat());
}
}
, {"SetPerspectiveInverseZTolerance", 20, -1, FN{(void)kw, SetPerspectiveInverseZTolerance(in.NextFloat());
}
}
, {"SetPerspectiveTextureFarZ", kPrefix, -1, FN{(void)kw, SetPerspectiveTextureFarZ(in.NextFloat());
}
}
, {"SetProximity", kPrefix, -1, nodeFlag<gwNodeSetProximity>},
    {"SetSmallPolygonRejectArea", kPrefix, -1, FN{(void)kw, SetSmallPolygonRejectArea(in.NextFloat());
}
}
, {"SetTextureDirectory", kPrefix, -1, FN{(void)kw, SetTextureDirectory(arg(in).c_str());
}
}
, {"SetVertexShading", kPrefix, -1, FN{(void)kw, SetVertexShading(in.NextBool());
}
}
,
    // T
    {"TextureAdd", kPrefix, -1, FN{(void)kw, TextureAdd(arg(in).c_str());
}
}
,
    // V
    {"Verbose", kPrefix, -1, FN{(void)kw, in.verbose_ = in.NextBool();
}
}
, {"VideoSetDither", kExact, -1, FN{(void)kw, VideoSetDither(in.NextBool());
}
}
, {"VideoSetWireFrame", kExact, -1, FN{(void)kw, VideoSetWireFrame(in.NextBool());
}
}
,
    // W
    {"WindowAddClearPolygonVertex", kPrefix, -1, FN{(void)kw;
gw_node* n = CUR;
if (!in.CheckArgs(3, GW_CLASS_WINDOW, n)) return;
const qVec3 v = vec3(in);
gwWindowAddClearPolygonVertex(n, &v);
}
}
, {"WindowBuffer", kExact, -1, FN{(void)kw;
gw_node* n = CUR;
if (in.CheckArgs(1, GW_CLASS_WINDOW, n)) gwWindowSetBuffer(n, in.NextInt());
}
}
, {"WindowCloseClearPolygon", kPrefix, -1, FN{(void)kw, gwWindowCloseClearPolygon(CUR);
}
}
, {"WindowOrigin", kPrefix, -1, FN{(void)kw;
int x, y;
ints(in, &x, &y);
gwWindowSetOrigin(CUR, x, y);
}
}
, {"WindowResolution", kPrefix, -1, FN{(void)kw;
int x, y;
ints(in, &x, &y);
gwWindowSetResolution(CUR, x, y);
}
}
, {"WindowSetClearPolygon", kPrefix, -1, nodeFlag<gwWindowSetClearPolygon>},
    {"WorldAddLight", kPrefix, -1, classChild<gwWorldAddLight>}, {"WorldExtents", kPrefix, -1, FN{(void)kw;
const qVec2 v = vec2(in);
gwWorldSetExtents(CUR, v.x, v.y);
}
}
, {"WorldOrigin", kPrefix, -1, FN{(void)kw;
const qVec2 v = vec2(in);
gwWorldSetOrigin(CUR, v.x, v.y);
}
}
, {"WorldPartitionInclusionTolerance", kPrefix, -1, FN{(void)kw;
const qVec2 v = vec2(in);
gwWorldSetPartitionInclusionTolerance(CUR, v.x, v.y);
}
}
, {"WorldPartitionMaxDECFeatureCount", kPrefix, -1,
   FN{(void)kw, gwWorldSetPartitionMaxDECFeatureCount(CUR, in.NextInt());
}
}
, {"WorldPartition", kPrefix, -1, FN{(void)kw;
const qVec2 v = vec2(in);
gwWorldSetPartition(CUR, v.x, v.y);
}
}
, {"WorldSetFogAltitude", kPrefix, -1, FN{(void)kw;
if (gw_node* w = world(in, 2)) {
  // Read after world() has confirmed a world and at least two arguments, so both numbers are
  // really on the line.
  const qVec2 v = vec2(in);
  gwWorldSetFogAltitude(w, v.x, v.y);
}
}
}
, {"WorldSetFogColor", kPrefix, -1, FN{(void)kw;
const qVec3 c = vec3(in);
gwWorldSetFogColor(CUR, c.x, c.y, c.z);
}
}
, {"WorldGetFogColor", kExact, -1, FN{(void)kw;
float c[3];
if (gw_node* w = world(in, 0); w && gwWorldGetFogColor(w, c) == 0)
  in.Print("Fog Color: [%s] [ %.2f, %.2f %.2f ]", w->description, static_cast<double>(c[0]), static_cast<double>(c[1]),
           static_cast<double>(c[2]));
}
}
, {"WorldSetFogDensity", kPrefix, -1, FN{(void)kw, gwWorldSetFogDensity(CUR, in.NextFloat());
}
}
, {"WorldSetFogRange", kExact, -1, FN{(void)kw;
if (gw_node* w = world(in, 2)) {
  // Sets both ends at once. WorldSetFogRangeNear and WorldSetFogRangeFar change one and keep the
  // other.
  const qVec2 v = vec2(in);
  gwWorldSetFogRange(w, v.x, v.y);
}
}
}
, {"WorldSetFogRangeNear", kExact, -1, FN{(void)kw, fogRangeOne(in, true);
}
}
, {"WorldSetFogRangeFar", kExact, -1, FN{(void)kw, fogRangeOne(in, false);
}
}
, {"WorldGetFogRange", kExact, -1, FN{(void)kw;
float n = 0, f = 0;
if (gw_node* w = world(in, 0); w && gwWorldGetFogRange(w, &n, &f) == 0)
  in.Print("Fog Range: [%s] [ %.2f, %.2f ]", w->description, static_cast<double>(n), static_cast<double>(f));
}
}
, {"WorldSetFogState", kPrefix, -1, fogState}, {"WorldSetVirtualPartitionMapSize", kPrefix, -1, FN{(void)kw;
int x, z;
ints(in, &x, &z);
gwWorldSetVirtualPartitionMapSize(CUR, x, z);
}
}
, {"WorldSetVirtualPartition", kPrefix, -1, FN{(void)kw, gwWorldSetVirtualPartition(CUR, in.NextBool());
}
}
, {"WriteTextureSetType", kPrefix, -1, FN{const int type = in.NextInt();
if (type < 0 || type > 2)
  in.Error("%s %d: the type must be 0, 1 or 2", kw, type);
else
  WriteTextureSetType(type);
}
}
, {"WriteTextureSetMap", kPrefix, -1, FN{(void)kw, WriteTextureSetMap(TextureAdd(arg(in).c_str()));
}
}
,
}
;
return keywords;
}

#undef CUR
#undef FN

// The stage between PreHook and PostHook in RunTokens. InterpKeywords is a friend, which lets the
// operations reach the builder and the current node directly.
void CQInterp::ExecuteKeyword(const char* keyword) { InterpKeywords::run(*this, keyword); }

// Counts rows, so spellings listed separately, such as "Echo" and "echo", count as two. The call
// builds the table if no keyword has run yet.
int qInterpKeywordCount() { return static_cast<int>(InterpKeywords::table().size()); }
