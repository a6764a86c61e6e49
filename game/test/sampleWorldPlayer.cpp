// The player's mech in the start-up world.
#include "sampleWorldPlayer.h"

#include <cmath>
#include <cstdio>

#include "common/options.h"
#include "common/worldState.h"
#include "mech/mech.h"
#include "mech/mechData.h"
#include "mech/mechLib.h"
#include "mech/playerController.h"
#include "mech/weaponDef.h"
#include "qClass.h"
#include "qEntity.h"
#include "qError.h"
#include "qImage.h"
#include "qSIScript.h"
#include "qWeapon.h"
#include "world/gameCamera.h"

namespace {

// The sample chassis and its first configuration.
constexpr int kSampleChassis = 3;
const char* const kWeaponsFile = "weapons.qrd";
const char* const kMotionArchive = "qbd\\motion.qbd";
// The mech skins of the sample data set.
const char* const kMechTextures = "mechtexS";

}  // namespace

bool CBootPlayer::Load(gw_node* world, gw_node* camera, const qVec3& position, float yaw) {
  Finish();
  if (!world || !camera) return false;
  world_ = world;
  SetMissionWorld(world);
  weaponsLoaded_ = qWepLoad(world, kWeaponsFile, CWeaponDef::CreateForType) == 0;
  CQSIScript::OpenArchive(kMotionArchive);
  // A run tree without the sample chassis shows the world from the circling camera.
  if (CMechLib::Load() != 1 || !CMechLib::ChassisDefinition(kSampleChassis)) {
    std::printf("Sample world: no sample chassis in the run tree; no player's mech\n");
    Finish();
    return false;
  }
  qImgAddTextureArchive(kMechTextures, 0, 0);
  // The keyboard and mouse drive it (3), the joystick too when the options ask for it (6).
  const uint32_t flags = OptionsGetUseJoystick() == 1 ? 6u : 3u;
  CPlayerMechController* controller = CPlayerMechController::Get(flags);
  mech_ = CMech::Create(kSampleChassis, controller, 0, "player");
  if (!mech_ || !mech_->bodyReady) {
    std::fprintf(stderr, "The player's mech (chassis %d) could not be built\n", kSampleChassis);
    delete mech_;
    mech_ = nullptr;
    Finish();
    return false;
  }
  qImgLoadTextureGroup(-1);
  mech_->isPlayer = 1;
  SetPlayerMech(mech_);
  mech_->PlaceOnGround(&position, yaw);
  camera_ = new CGameCamera(camera);
  mech_->BecomeViewTarget();
  mech_->SetControlFlags(flags);
  camera_->PlaceMode();
  last_ = *mech_->GetWorldPosition();
  walked_ = 0;
  return true;
}

void CBootPlayer::Frame(float dt) {
  if (!mech_) return;
  mech_->Integrate(dt);
  if (camera_) camera_->Update(dt);
  const qVec3 at = *mech_->GetWorldPosition();
  const double dx = at.x - last_.x, dz = at.z - last_.z;
  if (std::isfinite(dx) && std::isfinite(dz)) walked_ += std::sqrt(dx * dx + dz * dz);
  last_ = at;
}

void CBootPlayer::Finish() {
  if (mech_) {
    std::printf("Player mech: walked %.0f m, state %s\n", walked_, CMech::MotionStateName(mech_->motionState));
    std::fflush(stdout);
    if (GetPlayerMech() == mech_) SetPlayerMech(nullptr);
    // The controller is the run's: the mech must not take it along.
    mech_->controller = nullptr;
    delete mech_;
    mech_ = nullptr;
  }
  delete camera_;
  camera_ = nullptr;
  if (world_) {
    CMechData::FreeAll();
    CMechLib::Unload();
    CQSIScript::CloseArchive();
    if (weaponsLoaded_) qWepUnload(CWeaponDef::DestroyForType);
    weaponsLoaded_ = false;
    if (GetMissionWorld() == world_) SetMissionWorld(nullptr);
    world_ = nullptr;
  }
}
