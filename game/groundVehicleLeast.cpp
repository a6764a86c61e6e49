// Least ground-vehicle creation and world tick until the ground vehicles are built.
#include "groundVehicleLeast.h"

#include "qClass.h"
#include "qEntity.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "standingVehicleBase.h"
#include "worldLeast.h"

namespace {
class CGroundVehicleLeast : public StandingVehicle<CGroundVehicle> {
 public:
  CGroundVehicleLeast(gw_node* node, CVehicleController* controller)
      : StandingVehicle(node, 0), controller_(controller ? controller : new CVehicleController(this)) {
    controller_->SetVehicle(this);
  }
  ~CGroundVehicleLeast() override {
    // The damage entry the vehicle creation hung on the node goes with the vehicle.
    if (QWepHitCallbacks* r =
            node_ && qWepHasOwnHitRecord(node_) ? static_cast<QWepHitCallbacks*>(node_->hit_callbacks) : nullptr)
      if (r->destroyUser == this) qWepRemoveHitCallbacks(node_);
    delete controller_;
  }
  CController* GetController() override { return controller_; }

 private:
  CVehicleController* controller_;
};
}  // namespace

CGroundVehicle* CreateGroundVehicle(CVehicleController* controller, const char* /*type*/, const char* name) {
  gw_node* world = GetMissionWorld();
  if (!world) return nullptr;
  gw_node* node = gwObject3DNew();
  if (!node) return nullptr;
  gwNodeAddChild(world, node);
  CGroundVehicle* v = new CGroundVehicleLeast(node, controller);
  if (name) v->SetName(name);
  return v;
}

int GameTimeTick(gw_node* /*node*/) {
  // The player's mech is a registered entity too: one walk updates it with the others.
  qEntUpdateAll(qTimerFrameTime);
  return 0;
}

void VehiclePathNetDeleteAll() {}
