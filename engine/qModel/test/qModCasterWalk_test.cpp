// The walk that draws a shadow caster's subtree into its image: which nodes draw (active
// object3d nodes, the close level of a LOD), which are passed over (inactive nodes, far LOD
// levels, lights) and which are reported (a world node inside a caster); the walk and the
// model drawing outside a render draw nothing.
#include <functional>
#include <string>
#include <vector>

#include "../qModLocal.h"
#include "modFixture.h"
#include "qClass.h"
#include "qRender.h"

namespace {

class CasterWalkTest : public ModTest {
 protected:
  void SetUp() override {
    ModTest::SetUp();
    qMatStackReset();
    gClsInit();
    qImgInit(nullptr, 0);
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    qRndrInit();
    qRndrSetGfxFlags(nullptr, -1);
    qRndrRect rect{0, 0, 8, 8};
    qRndrSetTarget(screen_, &rect, 16, 16);
    qRndrOpen();
  }
  void TearDown() override {
    gModShadowFreeAll();
    gClsTerminate();
    qRndrShutdown();
    qImgShutdown();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
    ModTest::TearDown();
  }

  // A unit square at height 0 around (1, 1), wound as given.
  static Model3D* squareModel(bool reversed) {
    std::vector<qVec3> s{{1, 0, 1}, {2, 0, 1}, {2, 0, 2}, {1, 0, 2}};
    if (reversed) std::swap(s[1], s[3]);
    Model3D* model = gModModelNew();
    EXPECT_EQ(gModModelAddPolygon(model, 4, s.data(), nullptr, nullptr, 0, nullptr, nullptr, intern(1), 0, 0, nullptr,
                                  nullptr),
              0);
    return model;
  }
  static void setBox(gw_node* node) {
    gwListFlushUpdates();
    node->bounds = qBox{{0, 0, 0}, {4, 1, 4}};
    node->flags |= GW_NODE_BOUNDS_VALID;
  }
  // Renders a caster of the node straight down; the pixels it covered.
  static int render(gw_node* node) {
    setBox(node);
    ShadowCaster* c = gModShadowCreate();
    EXPECT_EQ(gModShadowSetImageSize(c, 16, 16), 0);
    gModShadowSetNode(c, node);
    gModShadowSetEnabled(c, 1);
    const qVec3 down{0, -1, 0};
    EXPECT_EQ(gModShadowRender(c, &down, 0.0f), 0);
    const uint16_t white = static_cast<uint16_t>(qVidRGBToPixel(255, 255, 255));
    int n = 0;
    for (int i = 0; i < c->image->pixelCount; ++i) n += c->image->pixels[i] != white;
    return n;
  }

  uint16_t screen_[64] = {};
};

TEST_F(CasterWalkTest, NodesDrawByClassAndState) {
  // The winding the fill takes.
  gw_node* probe = gwObject3DNew();
  gwNodeSetModel(probe, squareModel(false));
  const bool reversed = render(probe) == 0;

  auto object = [&](bool active) {
    gw_node* n = gwObject3DNew();
    gwNodeSetModel(n, squareModel(reversed));
    if (!active) gwNodeSetActive(n, 0);
    return n;
  };
  auto lod = [&](float nearSq, bool active) {
    gw_node* n = gwLODNew();
    static_cast<gw_lod*>(n->class_data)->near_sq = nearSq;
    gwNodeSetModel(n, squareModel(reversed));
    if (!active) gwNodeSetActive(n, 0);
    return n;
  };
  struct Case {
    const char* what;
    std::function<gw_node*()> make;
    bool covers;
  };
  const Case cases[] = {
      {"an active object", [&] { return object(true); }, true},
      {"an inactive object", [&] { return object(false); }, false},
      {"the close level of a LOD", [&] { return lod(0.0f, true); }, true},
      {"a far level of a LOD", [&] { return lod(4.0f, true); }, false},
      {"an inactive close level", [&] { return lod(0.0f, false); }, false},
      {"a light", [] { return gwLightNew(); }, false},
  };
  for (const Case& c : cases) {
    gw_node* parent = gwObject3DNew();
    gw_node* child = c.make();
    ASSERT_EQ(gwNodeAddChild(parent, child), 0) << c.what;
    EXPECT_EQ(render(parent) > 0, c.covers) << c.what;
    // A node the walk drew carries the drawn flag (bit 31).
    EXPECT_EQ((child->flags & GW_NODE_DRAWN) != 0, c.covers) << c.what;
  }
}

TEST_F(CasterWalkTest, AWorldNodeInsideACasterIsReportedAndSkipped) {
  gw_node* probe = gwObject3DNew();
  gwNodeSetModel(probe, squareModel(false));
  const bool reversed = render(probe) == 0;
  gw_node* parent = gwObject3DNew();
  gw_node* world = gwWorldNew();
  gwNodeSetDescription(world, "stray world");
  gw_node* sibling = gwObject3DNew();
  gwNodeSetModel(sibling, squareModel(reversed));
  ASSERT_EQ(gwNodeAddChild(parent, world), 0);
  ASSERT_EQ(gwNodeAddChild(parent, sibling), 0);
  testing::internal::CaptureStderr();
  EXPECT_GT(render(parent), 0) << "the sibling after it is still drawn";
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Unrecognized node rendering type: stray world"),
            std::string::npos);
}

TEST_F(CasterWalkTest, OutsideARenderNothingIsDrawn) {
  gw_node* node = gwObject3DNew();
  gwNodeSetModel(node, squareModel(false));
  const uint16_t before = screen_[9];
  gModCasterDrawModel(node);
  gModCasterDrawObject(node);
  gModCasterDrawNode(node);
  gModCasterDrawNode(nullptr);
  EXPECT_EQ(screen_[9], before);
  EXPECT_EQ(qMatStackDepth(), 0);
}

}  // namespace
