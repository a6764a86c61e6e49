// Least creation of mechs until the mech code builds them from chassis models: a standing
// mech on a plain node that keeps its chassis, configuration index, skin and controller.
#include "mechLeast.h"
#include "mechLib.h"
#include "qClass.h"
#include "standingVehicleBase.h"
#include "worldLeast.h"

namespace {
class CMechLeast : public StandingVehicle<CMech> {
 public:
  CMechLeast(gw_node* node, int chassis, int config) : StandingVehicle(node, 0), chassis_(chassis), config_(config) {}
  ~CMechLeast() override { delete controller_; }
  CController* GetController() override { return controller_; }
  void SetController(CController* c) override {
    controller_ = c;
    if (c) c->SetVehicle(this);
  }
  void ApplyConfig(int index) override { config_ = index; }
  void SetSkin(int skin) override { skin_ = skin; }
  int GetSkin() const override { return skin_; }
  int GetChassis() const override { return chassis_; }
  int GetConfigIndex() const override { return config_; }

 private:
  CController* controller_ = nullptr;
  int chassis_, config_, skin_ = -1;
};
}  // namespace

CMech* CMech::Create(int chassis, CController* controller, int configIndex, const char* name) {
  gw_node* world = GetMissionWorld();
  if (!world || chassis < 0 || chassis >= CMechLib::kChassisCount) return nullptr;
  gw_node* node = gwObject3DNew();
  if (!node) return nullptr;
  gwNodeAddChild(world, node);
  CMechLeast* mech = new CMechLeast(node, chassis, configIndex);
  if (name) mech->SetName(name);
  mech->SetController(controller);
  mech->Update();
  return mech;
}
