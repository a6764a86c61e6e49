// The game object behind a scene node: tagging a tree for an entity, the typed queries and
// untagging beside another object's tagging.
#include "world/nodeObjectRef.h"
#include "mech/mechParts.h"
#include "worldFakes.h"

namespace {

using korv3test::FakeMech;
using korv3test::FakeVehicle;

// Answers the trap query with itself. While the base constructor runs this override is not yet in
// force, so a tag made during construction cannot know the entity as a trap.
class Trap : public CNamedEntity {
 public:
  using CNamedEntity::CNamedEntity;
  CNamedEntity* AsTrap() override { return this; }
};

// The same arrangement for the AI target query, kept apart from the trap so that the table can
// tell the two kinds from each other.
class AiTarget : public CNamedEntity {
 public:
  using CNamedEntity::CNamedEntity;
  CNamedEntity* AsAiTarget() override { return this; }
};

class NodeObjectRefTest : public korv3test::WorldTest {
 protected:
  // root -> a -> b, root -> c
  gw_node* tree(const char* name) {
    // The array holds a, b and c at 0, 1 and 2. A second call overwrites it, so a test can follow
    // only one such tree at a time.
    gw_node* root = place(name, 0, 0, 0);
    for (int i = 0; i < 3; ++i) nodes[i] = gwObject3DNew();
    gwNodeAddChild(root, nodes[0]);
    gwNodeAddChild(nodes[0], nodes[1]);
    gwNodeAddChild(root, nodes[2]);
    return root;
  }
  gw_node* nodes[3] = {};
};

// One row per kind of node, one column per query. A mech also answers as a vehicle, and both a
// trap and an AI target answer the general target query, while a plain vehicle does not. The
// turret and field base queries give null for every row.
TEST_F(NodeObjectRefTest, QueriesAnswerByTheNodesKind) {
  FakeMech* mech = make<FakeMech>("mech", 0, 0, 1);
  FakeVehicle* tank = make<FakeVehicle>("tank", 10, 0, 1);
  auto* trap = new Trap(place("trap", 20, 0, 0));
  auto* target = new AiTarget(place("target", 30, 0, 0));
  CMechPart arm(mech);
  gw_node* partNode = gwObject3DNew();
  partNode->kind_bits = 5;  // a part id only
  // With only a part id in the kind bits, the data pointer is the part and not an entity. The mech
  // is then reached through the part's owner, which is why this row expects the mech although the
  // node was never tagged for it.
  partNode->environment_data = &arm;

  struct Row {
    const char* what;
    gw_node* node;
    CMechPart* part;
    CWorldEntity* mech;
    CWorldEntity* vehicle;
    CWorldEntity* target;
    CWorldEntity* trap;
    CWorldEntity* aiTarget;
    CWorldEntity* entity;
  };
  // Tagged again now that the objects are complete, so that their overrides take part in choosing
  // the kind.
  CNodeObjectRef(mech->GetNode()).Tag(mech);
  CNodeObjectRef(tank->GetNode()).Tag(tank);
  CNodeObjectRef(trap->GetNode()).Tag(trap);
  CNodeObjectRef(target->GetNode()).Tag(target);
  const Row rows[] = {
      {"part node", partNode, &arm, mech, mech, nullptr, nullptr, nullptr, mech},
      {"mech node", mech->GetNode(), nullptr, mech, mech, nullptr, nullptr, nullptr, mech},
      {"vehicle", tank->GetNode(), nullptr, nullptr, tank, nullptr, nullptr, nullptr, tank},
      {"trap", trap->GetNode(), nullptr, nullptr, nullptr, trap, trap, nullptr, trap},
      {"ai target", target->GetNode(), nullptr, nullptr, nullptr, target, nullptr, target, target},
      {"null handle", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const CNodeObjectRef ref(r.node);
    EXPECT_EQ(ref.GetMechPart(), r.part);
    // The queries return different classes, so each result is brought to the common base before
    // comparing; a null result stays null through the cast.
    EXPECT_EQ(static_cast<CWorldEntity*>(ref.GetMech()), r.mech);
    EXPECT_EQ(static_cast<CWorldEntity*>(ref.GetVehicle()), r.vehicle);
    EXPECT_EQ(static_cast<CWorldEntity*>(ref.GetTarget()), r.target);
    EXPECT_EQ(static_cast<CWorldEntity*>(ref.AsTrap()), r.trap);
    EXPECT_EQ(static_cast<CWorldEntity*>(ref.GetAiTarget()), r.aiTarget);
    EXPECT_EQ(ref.GetEntity(), r.entity);
    EXPECT_EQ(ref.GetTurret(), nullptr);
    EXPECT_EQ(ref.GetFieldBase(), nullptr);
  }
  // This node was never put under a parent, so clearing the world would not reach it. It also
  // points at the local part, which ends with this test.
  gwNodeFree(partNode);
}

TEST_F(NodeObjectRefTest, TaggingCoversTheTreeAndUntagLeavesOtherObjects) {
  FakeMech* mech = make<FakeMech>("mech", 0, 0, 1);
  FakeVehicle* tank = make<FakeVehicle>("tank", 10, 0, 1);
  gw_node* root = tree("rig");
  nodes[1]->kind_bits = 7;  // a part id is replaced by the mech's kind
  // Tagging goes down the whole tree and writes kind and entity into each node, replacing whatever
  // stood there, including the 7 set above.
  CNodeObjectRef(root).Tag(mech);
  for (gw_node* n : {root, nodes[0], nodes[1], nodes[2]}) {
    EXPECT_EQ(n->kind_bits, uint32_t(NODE_KIND_MECH));
    EXPECT_EQ(n->environment_data, static_cast<CWorldEntity*>(mech));
  }
  // Another entity takes the branch a -> b; untagging the mech leaves that branch alone.
  CNodeObjectRef(nodes[0]).Tag(tank);
  // Untagging walks from the root as well, but clears only the nodes that still name the mech.
  // Without that check the tank would lose a and b, which lie under the same root.
  CNodeObjectRef(root).Untag(mech);
  for (gw_node* n : {root, nodes[2]}) {
    EXPECT_EQ(n->kind_bits, 0u);
    EXPECT_EQ(n->environment_data, nullptr);
  }
  for (gw_node* n : {nodes[0], nodes[1]}) {
    EXPECT_EQ(n->kind_bits, uint32_t(NODE_KIND_VEHICLE));
    EXPECT_EQ(CNodeObjectRef(n).GetVehicle(), tank);
  }
  // A handle without a node does nothing.
  CNodeObjectRef none;
  none.Tag(mech);
  none.Untag(mech);
  EXPECT_EQ(none.GetEntity(), nullptr);
}

TEST_F(NodeObjectRefTest, BindingANodeTagsItAndRebindingUntagsTheOldOne) {
  // Bound at construction: tagged as far as the entity was built then.
  auto* trap = new Trap(place("trap", 20, 0, 0));
  // Only the general entity query is asked here, since the kind was chosen before the trap's own
  // override was in force.
  EXPECT_EQ(CNodeObjectRef(trap->GetNode()).GetEntity(), trap);
  // Bound later: tagged by its own kind; the old tree forgets it.
  FakeMech* mech = make<FakeMech>("mech", 0, 0, 1);
  // Kept aside because attaching changes what the mech returns as its node, and the old one has to
  // be looked at afterwards.
  gw_node* first = mech->GetNode();
  gw_node* root = tree("rig");
  mech->Attach(root);
  // Only the mech bits are tested, so the check says nothing about other bits the old node may
  // carry.
  EXPECT_EQ(first->kind_bits & NODE_KIND_MECH_ANY, 0u);
  EXPECT_EQ(CNodeObjectRef(first).GetEntity(), nullptr);
  for (gw_node* n : {root, nodes[0], nodes[1], nodes[2]}) {
    EXPECT_EQ(n->kind_bits, uint32_t(NODE_KIND_MECH));
    EXPECT_EQ(static_cast<CWorldEntity*>(CNodeObjectRef(n).GetMech()), mech);
  }
  // Attaching to nothing unties the entity: its tree is untagged and no new one is tagged in its
  // place.
  mech->Attach(nullptr);
  for (gw_node* n : {root, nodes[0], nodes[1], nodes[2]}) EXPECT_EQ(CNodeObjectRef(n).GetEntity(), nullptr);
}

}  // namespace
