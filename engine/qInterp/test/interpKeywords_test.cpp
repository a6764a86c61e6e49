// The keyword table with the default hooks: groups, shortened and exact comparisons, the SEQ
// and I rules, argument counts, checked keywords and the refusals of keywords without a node.
#include <cmath>
#include <cstring>
#include <string>

#include "interpFixture.h"
#include "qRender.h"

using interptest::InterpTest;

namespace {

// Runs single keyword lines through Execute and checks what they change in the scene, what they
// print and how they fail. Keywords such as NewCamera make a node and leave it current for the
// lines after them, so the order of lines within a test matters. Results are read from the current
// node, from nodes found by name or from gOutput. The tests keep a keyword that is known but
// refuses its line, with a message of its own, apart from one that is not understood and prints
// BadCommand.
const gw_camera* cameraOf(gw_node* n) { return static_cast<const gw_camera*>(n->class_data); }
// class_data has a different type for each node class and the cast checks nothing, so the caller
// has to pass a sequence node.
const gw_sequence* sequenceOf(gw_node* n) { return static_cast<const gw_sequence*>(n->class_data); }

// The scene language's keywords, MatlSoil among them (the soil of the material template).
TEST_F(InterpTest, TheTableHoldsEveryKeyword) { EXPECT_EQ(qInterpKeywordCount(), 176); }

// An added X shows how much of a name is compared: CameraSetRotateX still sets the rotation, while
// VideoSetDitherX is a BadCommand. Argument counts matter too: DirectedLightFluctuateHeading takes
// "45" but not "1 2".
TEST_F(InterpTest, KeywordsMatchByTheirOwnRules) {
  struct Case {
    const char* line;
    bool badCommand;
    const char* printed;
  };
  // The lines run in order on the camera "cam", the SEQ lines on the sequence "seq".
  const Case cases[] = {
      {"CameraSetRotateX 0.1 0.2 0.3", false, nullptr},
      {"CameraSetTranslateXYZ 1 2 3", false, nullptr},
      {"CountCameraNodesNow", false, "# of nodes in camera list = 1\n"},
      {"SEQSetLoopX 1", false, nullptr},
      {"SEQSetPauseX 1", false, nullptr},
      {"SEQFoo", false, nullptr},
      {"Ifoo bar", false, nullptr},
      {"Xfoo bar", true, nullptr},
      {"xyz", true, nullptr},
      {"modelPolygonBegin", true, nullptr},  // tried against the M group, case-sensitively
      {"DirectedLightFluctuateHeading 1 2", true, nullptr},
      {"DirectedLightFluctuateHeading 45", false, nullptr},
      {"DirectedLightFluctuateX 1", true, nullptr},
      {"GlobalWindStaticVelocity 1 2", true, nullptr},
      {"ModelDoShadows", true, nullptr},
      {"VideoSetDitherX 1", true, nullptr},
      {"GetBFETolerance", false, "BFE Tolerance: 0.0050000"},
  };
  // The sequence is made first so that the camera is the current node when cam is fetched below.
  interp_->Execute("NewSEQ seq");
  interp_->Execute("NewCamera cam");
  gw_node* cam = interp_->CurrentNode();
  gw_node* seq = gwListFindNode(GW_LIST_SEQUENCES, "seq");
  ASSERT_NE(seq, nullptr);
  for (const Case& c : cases) {
    interptest::gOutput.clear();
    // Set anew for each line, because the line before may have changed it and the SEQ lines need
    // the sequence, not the camera.
    interp_->SetCurrentNode(std::strncmp(c.line, "SEQ", 3) == 0 ? seq : cam);
    interp_->Execute(c.line);
    EXPECT_EQ(BadCommands(), c.badCommand ? 1 : 0) << c.line;
    if (c.badCommand) {
      const std::string line = c.line;
      // The report quotes the first word and then the whole line: "BadCommand (Xfoo): Xfoo bar".
      // For "xyz" find returns npos and substr yields the full line, so the word appears twice.
      EXPECT_TRUE(Printed("BadCommand (" + line.substr(0, line.find(' ')) + "): " + line)) << c.line;
    }
    if (c.printed) {
      EXPECT_TRUE(Printed(c.printed)) << c.line;
    }
  }
  EXPECT_FLOAT_EQ(cameraOf(cam)->rotate.x, 0.1f);
  EXPECT_FLOAT_EQ(cameraOf(cam)->rotate.z, 0.3f);
  EXPECT_FLOAT_EQ(cameraOf(cam)->translate.x, 1);
  EXPECT_FLOAT_EQ(cameraOf(cam)->translate.z, 3);
  EXPECT_EQ(sequenceOf(seq)->loop, 1);
  // SEQSetLoopX worked in spite of its X, but SEQSetPauseX changed nothing and was not reported
  // either, just as SEQFoo was not. A mistyped SEQ line can therefore pass in silence.
  EXPECT_EQ(sequenceOf(seq)->pause, 0);
}

TEST_F(InterpTest, CheckedKeywordsNameTheNodeAndTheArguments) {
  interp_->Execute("NewCamera cam");
  // The camera is still current, so the world keyword refuses and names both the class it found
  // and the one it needs.
  interp_->Execute("WorldSetFogState linear");
  EXPECT_TRUE(Printed("Interp: keyword [WorldSetFogState] has node [cam] of class=1, expected=2"));
  interp_->Execute("NewWorld w");
  interp_->Execute("WorldSetFogRange 10");
  EXPECT_TRUE(Printed("Interp: keyword [WorldSetFogRange] requires (2) args, found (1) args"));
  interp_->Execute("WorldSetFogRange 10 20");
  // Replaces the far end alone: the range 10 to 20 becomes 10 to 90, as the next query prints.
  interp_->Execute("WorldSetFogRangeFar 90");
  interptest::gOutput.clear();
  interp_->Execute("WorldGetFogRange");
  EXPECT_TRUE(Printed("Fog Range: [w] [ 10.00, 90.00 ]"));
  interp_->Execute("WorldSetFogState exponential");
  uint32_t state = 0;
  gwWorldGetFogState(gwListFindNode(GW_LIST_WORLDS, "w"), &state);
  EXPECT_EQ(state, 2u);
  interp_->SetCurrentNode(nullptr);
  interp_->Execute("WindowBuffer 1");
  EXPECT_TRUE(Printed("Interp: keyword [WindowBuffer] has NULL node to work with"));
  // A keyword that was recognised but refused its node or arguments does not count as a
  // BadCommand.
  EXPECT_EQ(BadCommands(), 0);
}

TEST_F(InterpTest, TheBackFaceToleranceIsSetAndReadBack) {
  interp_->Execute("SetBFETolerance");
  EXPECT_TRUE(Printed("Interp: keyword [SetBFETolerance] requires (1) args, found (0) args"));
  // The refused line left the default in place.
  EXPECT_FLOAT_EQ(GetBFETolerance(), 0.005f);
  interp_->Execute("SetBFETolerance 0.25");
  interp_->Execute("GetBFETolerance");
  EXPECT_TRUE(Printed("BFE Tolerance: 0.2500000"));
  // The tolerance lives outside the interpreter and would outlast this test; the keyword table
  // test expects to read 0.0050000.
  SetBFETolerance(0.005f);
}

TEST_F(InterpTest, ModelDoShadowsDoesNothingInSoftwareMode) {
  // What follows holds in software mode alone, so the test stops here if hardware mode is on.
  ASSERT_EQ(qVidHardwareMode, 0);
  interp_->Execute("ModelDoShadows on");
  EXPECT_EQ(gModGetDoShadows(), nullptr);
  EXPECT_EQ(BadCommands(), 0);
}

// Keywords that need a node or a model of the right kind refuse without one (their writes
// would land in another class's data or nowhere).
TEST_F(InterpTest, KeywordsWithoutTheirNodeAreRefused) {
  struct Case {
    const char* setup;
    const char* line;
    const char* message;
  };
  // Each row gives a line that prepares the current node, the line under test and part of the
  // expected message. An empty setup leaves the new interpreter without a node.
  const Case cases[] = {
      {"NewObject3D plain", "LODSetRange 1 2", "has node [plain] of class=5, expected=6"},
      {"", "FreeNode nobody", "FreeNode nobody: no such node"},
      {"NewObject3D bare", "CycleTextureSetOn 2", "ERROR no GFX data for CycleTextureSetOn (bare)"},
      {"", "CycleTextureSetSpeed 2", "CycleTextureSetSpeed: no cycled-texture model"},
      {"", "CycleTextureSetMap tex", "CycleTextureSetMap: no cycled-texture model"},
      {"", "CycleTextureSetLooping on", "CycleTextureSetLooping: no cycled-texture model"},
      {"", "WriteTextureSetType 3", "WriteTextureSetType 3: the type must be 0, 1 or 2"},
      {"", "WriteTextureSetType -1", "the type must be 0, 1 or 2"},
      {"", "ModelPolygonEnd", "ModelPolygonEnd: no model"},
      {"", "Object3DSetScroll on 1 1", "Object3DSetScroll ON 1.0 1.0 Failed: current_node is NULL"},
      {"", "LightSetStatic on", "LightSetStatic Failed: no current node"},
  };
  for (const Case& c : cases) {
    // The new interpreter forgets the current node of the row before, which the rows without a
    // setup rely on. The scene itself is kept, so nodes of earlier rows stay in its lists.
    NewInterp();
    interp_->Execute(c.setup);
    interptest::gOutput.clear();
    interp_->Execute(c.line);
    EXPECT_TRUE(Printed(c.message)) << c.line;
    // LineFailed speaks of the latest line, so it is read before anything else is executed.
    EXPECT_TRUE(interp_->LineFailed()) << c.line;
    EXPECT_EQ(BadCommands(), 0) << c.line;
  }
  interp_->Execute("WriteTextureSetType 2");
  EXPECT_EQ(gModWriteTextureGetType(), 2);
  interp_->Execute("NewLOD lod");
  interp_->Execute("LODSetRange 3 4");
  const auto* lod = static_cast<const gw_lod*>(gwListFindNode(GW_LIST_ALL, "lod")->class_data);
  // The range is stored squared: 3 and 4 become 9 and 16.
  EXPECT_FLOAT_EQ(lod->near_sq, 9);
  EXPECT_FLOAT_EQ(lod->far_sq, 16);
}

TEST_F(InterpTest, TheModelBuilderRefusesAnEleventhVertex) {
  interp_->Execute("MatlNew");
  interp_->Execute("MatlFaceColor 255 0 0");
  interp_->Execute("ModelNew square");
  const char* square[] = {"ModelPolygonBegin",        "ModelPolygonVertex 0 0 0", "ModelPolygonVertex 0 1 0",
                          "ModelPolygonVertex 1 1 0", "ModelPolygonVertex 1 0 0", "ModelPolygonEnd"};
  for (const char* line : square) interp_->Execute(line);
  Model3D* m = gwListFindNode(GW_LIST_ALL, "square")->graphics_data;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->polygonCount, 1);
  EXPECT_FLOAT_EQ(m->polygons[0].material->color[0], 255);

  interp_->Execute("ModelPolygonBegin");
  // Eleven points on a unit circle, 0.5 radians apart. The last lies at 5 radians, short of a full
  // turn of about 6.28, so no two points coincide and their number is the one thing to refuse.
  for (int i = 0; i < 11; ++i) {
    const std::string line =
        "ModelPolygonVertex " + std::to_string(std::cos(i * 0.5)) + " " + std::to_string(std::sin(i * 0.5)) + " 2";
    interp_->Execute(line.c_str());
  }
  EXPECT_TRUE(Printed("ModelPolygonVertex: more than 10 vertices; the polygon is refused"));
  interp_->Execute("ModelPolygonEnd");
  // The polygon is dropped whole, not closed with its first ten vertices, so the count stays at 1.
  EXPECT_EQ(m->polygonCount, 1);
  // The next polygon starts afresh.
  for (const char* line : square) interp_->Execute(line);
  EXPECT_EQ(m->polygonCount, 2);
}

// A lake's surface is built as water: the soil named after MatlSoil goes with the template's
// material until the next MatlNew; a name the soil table lacks is refused and changes nothing.
TEST_F(InterpTest, TheMaterialTemplateTakesASoilByName) {
  const char* triangle[] = {"ModelPolygonBegin", "ModelPolygonVertex 0 0 0", "ModelPolygonVertex 0 1 0",
                            "ModelPolygonVertex 1 1 0", "ModelPolygonEnd"};
  // Empty strings pad a row to three lines and are skipped. LAVA and lava both give 4, so letter
  // case does not matter; a refused name keeps the 4 already set, and a MatlNew after MatlSoil
  // brings the soil back to 0.
  const struct {
    const char* lines[3];
    int soil;
    bool refused;
  } cases[] = {{{"MatlNew", "MatlSoil water", ""}, 1, false},
               {{"MatlNew", "MatlSoil LAVA", ""}, 4, false},
               {{"MatlNew", "MatlSoil lava", "MatlSoil nothing"}, 4, true},
               {{"MatlSoil water", "MatlNew", ""}, 0, false}};
  int n = 0;
  for (const auto& c : cases) {
    // The scene is kept from case to case, so each model needs its own name to be found again. n
    // goes up here, so patch0 gets the face colour 1 0 0.
    const std::string model = "patch" + std::to_string(n++);
    interptest::gOutput.clear();
    bool refused = false;
    for (const char* line : c.lines) {
      if (!*line) continue;
      interp_->Execute(line);
      // Collected line by line, since the next Execute replaces the result.
      refused |= interp_->LineFailed();
    }
    // Coloured apart, so that no earlier case's material is interned for it.
    interp_->Execute(("MatlFaceColor " + std::to_string(n) + " 0 0").c_str());
    interp_->Execute(("ModelNew " + model).c_str());
    for (const char* line : triangle) interp_->Execute(line);
    Model3D* m = gwListFindNode(GW_LIST_ALL, model.c_str())->graphics_data;
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->polygonCount, 1);
    EXPECT_EQ(m->polygons[0].material->soil, c.soil) << c.lines[0] << "; " << c.lines[1] << "; " << c.lines[2];
    EXPECT_EQ(refused, c.refused) << c.lines[2];
    if (c.refused) {
      EXPECT_TRUE(Printed("MatlSoil nothing: no such soil"));
    }
  }
  EXPECT_EQ(BadCommands(), 0);
}

TEST_F(InterpTest, InspectionAndTreeKeywords) {
  // FindNode moves the current node, and AddChild hangs the named node below it. leaf goes under
  // child and child under root, so PrintTree starts at root and indents by two spaces per level.
  const char* lines[] = {"NewObject3D root", "NewObject3D child", "Object3DTranslate 1 2 3",
                         "NewObject3D leaf", "FindNode child",    "AddChild leaf",
                         "FindNode root",    "AddChild child",    "PrintTree"};
  for (const char* line : lines) interp_->Execute(line);
  ASSERT_GE(interptest::gOutput.size(), 3u);
  const size_t n = interptest::gOutput.size();
  EXPECT_EQ(interptest::gOutput[n - 3], "root");
  EXPECT_EQ(interptest::gOutput[n - 2], "  child");
  EXPECT_EQ(interptest::gOutput[n - 1], "    leaf");
  interp_->Execute("FindSubNode child");
  // FindSubNode made child current, so this prints the translation given to it right after it was
  // created.
  interp_->Execute("Object3DGetTranslate");
  EXPECT_TRUE(Printed("Object3DGetTranslate --> ( 1.00 2.00 3.00 )"));
  interp_->Execute("NodeDump");
  EXPECT_TRUE(Printed("node not currently dumpable"));
  interp_->Execute("FindNode root");
  interp_->Execute("DeleteChild child");
  EXPECT_EQ(gwListFindNode(GW_LIST_ALL, "root")->child_count, 0);
  // DeleteChild only took child off root; the node still exists and can be named here. Deleting
  // its tree removes leaf with it.
  interp_->Execute("DeleteTree child");
  EXPECT_EQ(gwListFindNode(GW_LIST_ALL, "leaf"), nullptr);
  interp_->Execute("FindNode nothing");
  EXPECT_TRUE(Printed("FindNode nothing: FAILED"));
  // No node is current after the failed FindNode, so there is a message in place of a tree.
  interp_->Execute("PrintTree");
  EXPECT_TRUE(Printed("No current node"));
  interp_->Execute("NewCamera eye");
  interptest::gOutput.clear();
  // Unlike the plain object above, a camera can be dumped.
  interp_->Execute("NodeDump");
  EXPECT_TRUE(Printed("node eye"));
  EXPECT_TRUE(Printed("near_far = "));
  EXPECT_TRUE(Printed("zone_set = false"));
  EXPECT_EQ(BadCommands(), 0);
}

TEST_F(InterpTest, ScrollAlwaysSharesOneTickNode) {
  // Model a gets a polygon and b stays empty; scrolling is switched on for both, which is where a
  // second tick node could appear.
  const char* lines[] = {"MatlNew",
                         "ModelNew a",
                         "ModelPolygonBegin",
                         "ModelPolygonVertex 0 0 0",
                         "ModelPolygonVertex 0 1 0",
                         "ModelPolygonVertex 1 1 0",
                         "ModelPolygonEnd",
                         "Object3DSetScrollAlways on 0.5 0",
                         "ModelNew b",
                         "Object3DSetScrollAlways on 1 0"};
  for (const char* line : lines) interp_->Execute(line);
  int ticks = 0;
  // Walks the whole list and counts, because a search by name returns one node and would hide a
  // duplicate.
  for (gw_list_entry* e = gwListHead(GW_LIST_ALL); e; e = e->next)
    ticks += std::strcmp(e->node->description, "ScrollAlways") == 0;
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(BadCommands(), 0);
  // stopEngine calls this again during TearDown, so it has to cope with having nothing left to
  // clear.
  qInterpScrollAlwaysClear();
  EXPECT_EQ(gwListFindNode(GW_LIST_ALL, "ScrollAlways"), nullptr);
}

TEST_F(InterpTest, FilesOfTheSceneKeywords) {
  interp_->Execute("NewObject3D lonely");
  interp_->Execute("BrelkWriteQBDFile scene.qbd");
  EXPECT_FALSE(interp_->LineFailed());
  // lonely was the current node until here; after the failed read there is none, so later keywords
  // cannot work on it by mistake.
  interp_->Execute("BrelkReadQBDFile missing.qbd");
  EXPECT_TRUE(Printed("BrelkReadQBDFile missing.qbd FAILED"));
  EXPECT_EQ(interp_->CurrentNode(), nullptr);
  interp_->Execute("BrelkReadQBDFile scene.qbd");
  EXPECT_FALSE(interp_->LineFailed());
  EXPECT_NE(gwListFindNode(GW_LIST_ALL, "lonely"), nullptr);
  // Removes the file through the keyword itself, and the check below asks the platform layer
  // whether it is gone.
  interp_->Execute("DeleteFile scene.qbd");
  EXPECT_FALSE(plFileExists("scene.qbd"));
}

}  // namespace
