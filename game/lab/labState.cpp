// The lab state: entry, the per-frame work, mech slots and chassis, leaving, and the import
// and export of configurations.
#include "lab/labState.h"

#include <cstdio>
#include <string>

#include "common/eventLog.h"
#include "common/options.h"
#include "core/plCore.h"
#include "lab/labMenu.h"
#include "mech/mechConfig.h"
#include "mech/mechLib.h"
#include "mech/mechReader.h"
#include "mech/mechSkin.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qInput.h"
#include "qModel.h"
#include "qRandom.h"
#include "qRender.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "world/mission.h"

namespace {

LabContext gLab;
const char* const kLabWorldScript = "lab.gs";
const char* kSoundNames[4] = {"vantry_select", "vantry_move", "vantry_rollover", "vantry_error"};

// The rasteriser draws onto the display (the preview goes straight onto the screen).
void pointRasteriserAtDisplay() {
  const VidRect* d = qVidGetDisplayRect();
  uint16_t* pixels = qVidGetDisplayPixels();
  if (!d || !pixels) return;
  const qRndrRect rect{d->left, d->top, d->right, d->bottom};
  qRndrSetTarget(pixels, &rect, 16, qVidGetDisplayPitch());
}

// With a 3-D card the render surface is locked and released once before something that may
// reach the card's surfaces from the side (skin building, the system's file dialogs).
void settleRenderSurface() {
  if (!qVidHardwareMode) return;
  qVidLockRenderSurface();
  qVidUnlockRenderSurface();
}

}  // namespace

LabContext& Lab() { return gLab; }

CPilotRecord* LabRecord() { return gLab.profile ? gLab.profile->CurrentRecord() : nullptr; }

CLabState& LabState() {
  static CLabState state;
  return state;
}

bool EnterLab(CPilotProfile* profile, CSalvageInventory* inventory, bool stockOnly) {
  if (!profile || !inventory) return false;
  gLab.profile = profile;
  gLab.inventory = inventory;
  gLab.stockOnly = stockOnly;
  if (CQGameApp* app = qGameGetApp()) app->PushState(&LabState(), 0);
  qInFlush();
  return true;
}

// ---- preview models ----------------------------------------------------------------------------
gw_node* CLabMechModel::Get() {
  if (tree || tried) return tree;
  tried = true;
  gw_node* library = CMechLib::LoadMechModel(chassis, 0);
  if (!library) return nullptr;
  CMechDefinition* def = CMechLib::ChassisDefinition(chassis);
  CMechSkinList* skins = def ? def->skins.get() : nullptr;
  // The library's model binds skin 0's textures, then the copy (with models and materials of
  // its own, so a skin change leaves the library's tree alone) wears an instance of skin 0.
  if (skins) skins->ApplyDefault(library);
  tree = gwNodeCopyTree(library, 1, 1);
  ownsTree = true;
  if (tree && skins && skins->GetCount() > 0) {
    skin = skins->MakeTreeInstance(0, tree);
    if (skin) skinIndex = 0;
  }
  return tree;
}

bool CLabMechModel::SetSkin(int i) {
  if (!Get()) return false;
  if (i == skinIndex) return true;
  CMechDefinition* def = CMechLib::ChassisDefinition(chassis);
  CMechSkinList* skins = def ? def->skins.get() : nullptr;
  CMechSkin* s = skins ? skins->GetSkin(i) : nullptr;
  if (!s) return false;
  settleRenderSurface();
  // The copy wears the current instance; the new one takes its place, the old one goes.
  if (!skins->ApplyToTrees(&skin, tree, nullptr, s)) return false;
  skinIndex = i;
  return true;
}

void CLabMechModel::Free() {
  if (tree && ownsTree) {
    if (tree->parent_count > 0) gwNodeRemoveChild(tree->parents[0], tree);
    gwNodeDeleteTree(tree);
  }
  tree = nullptr;
  delete skin;
  skin = nullptr;
  skinIndex = -1;
  tried = false;
}

// ---- the state ---------------------------------------------------------------------------------
CLabState::CLabState() : CDialogState("Lab State") {}

CLabState::~CLabState() { FreeMenu(); }

CMechSlot* CLabState::CurrentSlot() const {
  CPilotRecord* r = LabRecord();
  return r && currentSlot >= 0 ? r->GetMechSlot(currentSlot) : nullptr;
}

int CLabState::Enter() {
  if (!gLab.profile) return 0;
  qSndLoadSet("VANTRY");
  for (int i = 0; i < 4; ++i) sounds[i] = qSndFind(kSoundNames[i]);
  SetTextureDirectory("..\\data\\common\\images\\lab;qbd");
  savedFastMenu = OptionsSetFastMenu(0);
  savedDoubleBuffer_ = qVidSetDoubleBuffer(0);
  qTwoDSetDoubleBuffered(0);
  qInMouseEnable();
  shownOnce_ = false;
  const bool ok = Open();
  OptionsSetFastMenu(savedFastMenu);
  if (!ok) {
    // Without its screen the lab could not be left: the caller stays.
    FreeMenu();
    FreePreview();
    qSndUnloadSet("VANTRY");
    qVidSetDoubleBuffer(savedDoubleBuffer_);
    qTwoDSetDoubleBuffered(savedDoubleBuffer_);
    gLab = LabContext{};
    return 0;
  }
  return 1;
}

bool CLabState::Open() {
  CPilotRecord* r = LabRecord();
  slotCount = r ? r->GetFriendlySlotCount() : 0;
  currentSlot = -1;
  pendingChassis = kNoChassis;
  BuildPreview();
  return CreateMenu();
}

bool CLabState::CreateMenu() {
  FreeMenu();
  menu = new CLabMenu(slotCount);
  if (!menu->Loaded()) return false;
  SelectSlot(0);
  menu->SelectPage(CLabMenu::kChassis);
  return true;
}

void CLabState::FreeMenu() {
  delete menu;
  menu = nullptr;
}

int CLabState::Frame() {
  qInPoll(0);
  qSndUpdate(0);
  // The scene's sequences and animations run; the rasteriser is pointed at the display again.
  gwListUpdateAll();
  const bool hardware = qVidHardwareMode != 0;
  pointRasteriserAtDisplay();
  if (hardware) qVidClearRenderSurface(nullptr);
  ShowPendingChassis();
  // Frames presented by something else since the lab's last one (a message box, the file
  // dialog, the screen before the lab) drew over its picture: the whole screen is drawn again.
  if (menu && (!shownOnce_ || qVidFrameNumber != shownFrame_)) menu->InvalidateAll();
  // The screen: onto the render surface with a 3-D card (the lock reads the device's picture
  // into it and makes it the target of the widgets and the rasteriser; the release writes it
  // back under the preview), else onto the display surface.
  if (hardware)
    qVidLockRenderSurface();
  else
    qVidLockDisplaySurface();
  if (menu) menu->Update(qTimerFrameTime);
  if (hardware)
    qVidUnlockRenderSurface();
  else
    qVidUnlockDisplaySurface();
  RenderPreview(qTimerFrameTime, hardware);
  qVidPresent(nullptr, nullptr, 0, 0);
  shownFrame_ = qVidFrameNumber;
  shownOnce_ = true;
  HandleHotKeys((qInKeyState(kHotKeyExport) & 1) != 0, (qInKeyState(kHotKeyImport) & 1) != 0);
  return 0;
}

void CLabState::ShowPendingChassis() {
  if (pendingChassis == kNoChassis) return;
  currentModel =
      pendingChassis >= 0 && pendingChassis < int(models.size()) ? models[size_t(pendingChassis)].get() : nullptr;
  if (currentModel) {
    currentModel->Get();
    // The model wears the paint kept in slot 0 (the lab's one paint choice), as the skin
    // selector shows it.
    CPilotRecord* r = LabRecord();
    if (const CMechSlot* s0 = r ? r->GetMechSlot(0) : nullptr)
      if (s0->skin > 0) currentModel->SetSkin(s0->skin);
  }
  if (menu) menu->Refresh();
  pendingChassis = kNoChassis;
}

void CLabState::HandleHotKeys(bool ctrlX, bool ctrlI) {
  CMechSlot* slot = CurrentSlot();
  if (!slot || !slot->config || gLab.stockOnly) return;
  if (ctrlX || ctrlI) settleRenderSurface();
  if (ctrlX) {
    if (slot->config->ExportDialog(true))
      EventLog("state", {{"lab", "exported"},
                         {"config", slot->config->name},
                         {"chassis", CMechLib::ChassisName(slot->config->chassis)},
                         {"loadout", LoadoutPrint(*slot->config)}});
  } else if (ctrlI) {
    if (CMechConfig* c = CMechConfig::ImportDialog()) {
      const std::string loadout = LoadoutPrint(*c);
      const int chassis = c->chassis;
      if (FileImported(c)) {
        EventLog("state", {{"lab", "imported"},
                           {"config", c->name},
                           {"chassis", CMechLib::ChassisName(chassis)},
                           {"loadout", loadout}});
        if (menu) menu->Refresh();
      }
    }
  }
}

std::string CLabState::LoadoutPrint(const CMechConfig& config) {
  const std::vector<uint8_t> packed = config.Pack();
  unsigned crc = 0;
  qCrc32(&crc, packed.data(), int(packed.size()));
  char text[16];
  std::snprintf(text, sizeof text, "%08x", crc);
  return text;
}

bool CLabState::FileImported(CMechConfig* config) {
  if (!config) return false;
  CMechConfigList* list = LabConfigList(config->chassis);
  if (!list) {
    Q_REPORT(1, "imported configuration \"%s\": chassis %d has no definition; not kept", config->name.c_str(),
             int(config->chassis));
    delete config;
    return false;
  }
  if (list->Find(config->name.c_str())) {
    const std::string base = config->name;
    std::string name;
    do {
      name = base + std::to_string(qRand());
    } while (list->Find(name.c_str()));
    config->name = name;
  }
  list->Append(config);
  return true;
}

void CLabState::Exit() {
  qSndUnloadSet("VANTRY");
  FreePreview();
  FreeMenu();
  qVidSetDoubleBuffer(savedDoubleBuffer_);
  qTwoDSetDoubleBuffered(savedDoubleBuffer_);
  gLab = LabContext{};
  currentSlot = -1;
  qInFlush();
  gModPurgeModels(1, 1);
}

bool CLabState::SelectSlot(int i) {
  CPilotRecord* r = LabRecord();
  CMechSlot* next = r && i >= 0 && i < slotCount ? r->GetMechSlot(i) : nullptr;
  if (!next) return false;
  if (i == currentSlot) return true;
  if (CMechSlot* old = CurrentSlot())
    if (gLab.inventory) gLab.inventory->RemoveChassis(old->chassisId);
  currentSlot = i;
  if (gLab.inventory) gLab.inventory->AddChassis(next->chassisId);
  SetChassis(next->chassisId);
  if (menu) menu->OnSlotChanged(i);
  return true;
}

bool CLabState::SetChassis(int id) {
  CMechSlot* slot = CurrentSlot();
  if (slot && slot->chassisId != id) {
    slot->SetConfig(nullptr, gLab.inventory, true);
    slot->chassisId = id;
    if (menu) {
      if (currentSlot >= 0 && currentSlot < 4) menu->mechIcons[currentSlot].SetChassis(id, true, &menu->PILOT_GLOW);
      menu->CHASSIS_LIST.SelectChassis(id);
    }
  }
  pendingChassis = id;  // -1 is no model; the switch still happens next frame
  return true;
}

bool CLabState::Leave() {
  CPilotRecord* r = LabRecord();
  for (int i = 0; r && i < slotCount; ++i)
    if (CMechSlot* s = r->GetMechSlot(i)) s->SetMech(nullptr);
  if (CQGameApp* app = qGameGetApp()) app->PopState(4);
  return true;
}

void CLabState::HighlightPart(int location) {
  gw_node* tree = currentModel ? currentModel->tree : nullptr;
  if (!tree) return;
  static const char* const kNodes[] = {"torso", "larm", "rarm", "lthigh", "lfoot", "rthigh", "rfoot", "head"};
  const qVec3 neutral{1.0f, 1.0f, 1.0f}, green{0.0f, 1.0f, 0.0f};
  for (const char* n : kNodes)
    if (gw_node* node = gwNodeFindByName(tree, n)) {
      gwObject3DSetTint(node, 0);
      gwObject3DSetTintColor(node, &neutral, 0.0f);
    }
  auto tint = [&](const char* n, float amount) {
    if (gw_node* node = gwNodeFindByName(tree, n)) {
      gwObject3DSetTint(node, 1);
      gwObject3DSetTintColor(node, amount > 0.0f ? &green : &neutral, amount);
    }
  };
  switch (location) {
    case 1:
    case 7:
    case 8:
      tint("torso", 0.3f);
      // The arms and head hang under the torso: tinted at 0 so its tint does not show on them.
      for (const char* n : {"larm", "rarm", "head"}) tint(n, 0.0f);
      break;
    case 2: tint("larm", 0.3f); break;
    case 3: tint("rarm", 0.3f); break;
    case 4: tint("lthigh", 0.3f), tint("lfoot", 0.3f); break;
    case 5: tint("rthigh", 0.3f), tint("rfoot", 0.3f); break;
    case 6: tint("head", 0.3f); break;
    default: break;
  }
}

namespace {

// The lab world's floor, made here: 8 x 8 steel plates of 1.5 units in two shades at height 0,
// centred under the mech (as lab.gs makes it). Null when the model array has no room.
gw_node* makeLabFloor() {
  if (!gModModelFromIndex(0) || gModModelCount() >= gModGetModel3DArraySize()) return nullptr;
  Material* shades[2];
  const float colours[2][3] = {{112, 116, 128}, {156, 160, 172}};
  for (int k = 0; k < 2; ++k) {
    Material t{};
    MatlNew(&t);
    for (int c = 0; c < 3; ++c) t.color[c] = colours[k][c];
    t.pixel = static_cast<uint16_t>(qVidColorToPixel(t.color));
    shades[k] = gModMatlGet(&t);
  }
  gw_node* node = gwObject3DNew();
  gwNodeSetDescription(node, "lab_floor");
  Model3D* model = gModModelNew();
  gwNodeSetModel(node, model);
  gw_zone_set zone;
  gModZoneSetClear(&zone);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      const float x = -6.0f + 1.5f * static_cast<float>(i), z = -6.0f + 1.5f * static_cast<float>(j);
      qVec3 corners[4] = {{x, 0, z}, {x, 0, z + 1.5f}, {x + 1.5f, 0, z + 1.5f}, {x + 1.5f, 0, z}};
      gModModelAddPolygon(model, 4, corners, nullptr, nullptr, 0, nullptr, nullptr, shades[(i + j) % 2], 0, 0, &zone,
                          nullptr);
    }
  return node;
}

}  // namespace

void CLabState::BuildPreview() {
  FreePreview();
  for (int i = 0; i < CMechLib::kChassisCount; ++i) models.push_back(std::make_unique<CLabMechModel>(i));
  currentModel = nullptr;
  modelYaw = 0.0f;
  // Opened where no world runs (the network lobby), the lab loads its own: the preview's floor
  // and light come with it. Over a mission's world it makes a floor of its own.
  // A world whose script fails is taken down again with all a world load touches, the image
  // library among it, which the caller's screen still draws from: without its script the lab
  // loads no world.
  if (!gClsSceneStarted()) {
    if (plFileExists(kLabWorldScript))
      worldLoadedHere = Mission().LoadWorld("lab");
    else
      Q_REPORT(1, "%s not found: the lab's preview shows the mech without its floor", kLabWorldScript);
  }
  // The lab draws its whole screen itself: no clearing each frame, both surfaces black once.
  savedClear = ClearScreenBuffer(0);
  qVidSetClearColor(0);
  qVidClearRenderSurface(nullptr);
  qVidClearDisplaySurface(nullptr);
  // The preview scene: a world of its own, the window over the screen's preview rectangle and
  // the camera looking at the mech from in front.
  world = gwWorldNew();
  gwNodeSetDescription(world, "labworld");
  gwWorldSetOrigin(world, -1024, 1024);
  gwWorldSetExtents(world, 2048, -2048);
  gwWorldSetPartition(world, 2048.0f, -2048.0f);
  window = gwWindowNew();
  gwNodeSetDescription(window, "labwindow");
  gwWindowSetResolution(window, kPreviewRect[2] - kPreviewRect[0], kPreviewRect[3] - kPreviewRect[1]);
  gwWindowSetOrigin(window, kPreviewRect[0], kPreviewRect[1]);
  camera = gwCameraNew();
  gwNodeSetDescription(camera, "labcam");
  gwCameraSetWorld(camera, world);
  gwCameraSetWindow(camera, window);
  gwCameraSetNearFarClip(camera, 1.0f, 500.0f);
  gwCameraSetFOV(camera, 1.2915436f, 1.3089969f);
  gwNodeAddChild(world, camera);
  gwCameraSetObjectHSETest(0);
  gwCameraSetTranslate(camera, cameraPosition[0], cameraPosition[1], cameraPosition[2]);
  gwCameraSetRotate(camera, cameraRotation[0], cameraRotation[1], cameraRotation[2]);
  // The lab world's floor and light, when the running world is the lab's: the light shines in
  // the preview world too.
  gwListFlushUpdates();
  floor = gwListFindNode(GW_LIST_ALL, "lab_floor");
  light = gwListFindNode(GW_LIST_ALL, "lab_light");
  // Over a mission's world (the briefing) the lab makes its own floor like that one; the model
  // stays lit as the mission's world lights it.
  if (!floor && !worldLoadedHere && (floor = makeLabFloor())) ownFloor = true;
  if (light && (light->class_type != GW_CLASS_LIGHT || gwWorldAddLight(world, light) != 0)) light = nullptr;
}

void CLabState::FreePreview() {
  models.clear();
  currentModel = nullptr;
  if (light && world) gwWorldRemoveLight(world, light);
  if (ownFloor && floor) {
    // The node lets go of its model first (a node holding one is not released), then the
    // record goes back to the array.
    Model3D* model = floor->graphics_data;
    gwNodeSetModel(floor, nullptr);
    gwNodeFree(floor);
    if (model) gModModelFree(model);
  }
  ownFloor = false;
  floor = light = nullptr;
  worldLoadedHere = false;
  if (savedClear >= 0) ClearScreenBuffer(savedClear);
  savedClear = -1;
  if (camera) {
    if (world) gwNodeRemoveChild(world, camera);
    gwNodeFree(camera);
  }
  if (window) gwNodeFree(window);
  if (world) gwNodeFree(world);
  camera = window = world = nullptr;
}

void CLabState::RenderPreview(float dt, bool hardware) {
  if (!currentModel || !camera) return;
  gw_node* tree = currentModel->Get();
  if (!tree) return;
  constexpr float kPi = 3.14159265f;
  gwCameraSetFOV(camera, 74.0f * kPi / 180.0f, 75.0f * kPi / 180.0f);
  gwCameraSetTranslate(camera, cameraPosition[0], cameraPosition[1], cameraPosition[2]);
  gwCameraSetRotate(camera, cameraRotation[0], cameraRotation[1], cameraRotation[2]);
  modelYaw += 0.8f * dt;
  if (modelYaw > kPi) modelYaw -= 2.0f * kPi;
  gwObject3DSetRotate(tree, 0.0f, modelYaw, 0.0f);
  // The floor first: the model stands on it and is drawn over it.
  if (floor) gwCameraRenderNode(camera, floor, hardware ? 1 : 0);
  gwCameraRenderNode(camera, tree, hardware ? 1 : 0);
}
