// The cockpit HUD: layout, interference values and the per-frame steps.
#include "hud/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/options.h"
#include "common/worldState.h"
#include "hud/hudLayout.h"
#include "hud/hudMessages.h"
#include "hud/hudOverlays.h"
#include "hud/hudTextBoxes.h"
#include "mech/hudValues.h"
#include "mech/mech.h"
#include "mech/mechData.h"
#include "mech/mechHud.h"
#include "mech/mechParts.h"
#include "qImage.h"
#include "qRandom.h"
#include "qReader.h"
#include "qRender.h"
#include "qVideo.h"
#include "world/aiWaynet.h"
#include "world/nodeObjectRef.h"

namespace {

// Ties the cockpit instruments to one mech at a time and keeps the HUD state shared by the whole
// process. A CHud registers itself in a list of live HUDs, loads the shared damage images, sets
// the mech hooks and takes its placements from the layout file. Hits and failing health feed four
// interference values through one routine, and the frame step draws them as noise, then lets them
// fade. Outside callers reach the player's HUD through PlayerMechHud, which lays the chassis HUD
// out again when it still belongs to another mech. Mechs and cameras are held as plain pointers,
// so whoever destroys one must have the HUDs forget it first.
std::vector<CHud*> gLive;  // every HUD that exists

// ---- damage-diagram images --------------------------------------------------------------------

const char* const kLocations[8] = {"head", "ltorso", "rtorso", "ctorso", "larm", "rarm", "lleg", "rleg"};
const char* const kColours[5] = {"blue", "grn", "yel", "red", "blk"};
const char* const kBackgrounds[3] = {"dmg_bg_blue", "dmg_bg_red", "dmg_bg_grn"};

struct DamageImages {
  bool loaded = false;
  Image* parts[8][5]{};
  Image* backgrounds[3]{};
};
DamageImages gDamage;

void LoadDamageImages() {
  if (gDamage.loaded) return;
  // Set before the lookups, so an image the library doesn't have stays null and isn't asked for
  // again by the next HUD; only HudDamageImagesReset allows another attempt.
  gDamage.loaded = true;
  char name[64];
  for (int l = 0; l < 8; ++l)
    for (int c = 0; c < 5; ++c) {
      std::snprintf(name, sizeof name, "dmg_%s_%s", kLocations[l], kColours[c]);
      gDamage.parts[l][c] = qImgLibraryGet(name);
    }
  for (int b = 0; b < 3; ++b) gDamage.backgrounds[b] = qImgLibraryGet(kBackgrounds[b]);
}

}  // namespace

// Either index out of range gives null, the same answer as an image that didn't load, so callers
// need only one check.
Image* HudDamageImage(int location, int colour) {
  return location >= 0 && location < 8 && colour >= 0 && colour < 5 ? gDamage.parts[location][colour] : nullptr;
}
Image* HudDamageBackground(int index) { return index >= 0 && index < 3 ? gDamage.backgrounds[index] : nullptr; }

void HudDamageDiagramSize(int* width, int* height) {
  *width = *height = 0;
  for (Image* b : gDamage.backgrounds)
    if (b) {
      *width = b->width;
      *height = b->height;
      return;
    }
}

void HudDamageImagesReset() {
  // Only what was taken is given back (nothing when the damage diagram never loaded).
  for (auto& location : gDamage.parts)
    for (Image*& i : location)
      if (i) i = qImgLibraryRelease(i);
  for (Image*& b : gDamage.backgrounds)
    if (b) b = qImgLibraryRelease(b);
  // With the flag cleared, the next CHud constructed takes the images from the library again.
  gDamage.loaded = false;
}

// Starts from full health and takes the minimum, so a part the mech lacks is skipped rather than
// counted as destroyed. With the head at 0.8 and the torso sections at 0.9, 0.3 and 1.0 the result
// is 0.3, which DamageCap turns into an interference limit.
float HudFrontHealth(CMech* mech) {
  float g = 1.0f;
  if (!mech) return g;
  struct Section {
    int part, section;
  } sections[] = {{PART_HEAD, 0}, {PART_TORSO, 0}, {PART_TORSO, 1}, {PART_TORSO, 2}};
  for (const Section& s : sections)
    if (mech->GetPart(s.part)) g = std::min(g, HudSectionHealth(mech, s.part, s.section));
  return g;
}

// ---- the HUD ----------------------------------------------------------------------------------

CHud::CHud(CMech* mech) {
  gLive.push_back(this);
  LoadDamageImages();
  HudSetMechViewHooks();
  LoadLayout(mech);
  // Only these six are driven through the element list. Radar, reticle, timer and objectives stay
  // outside it, which is why Update, Show and Hide handle them by name.
  for (CQTwoDElement* e :
       std::initializer_list<CQTwoDElement*>{&compass, &gauges, &target, &side, &weapons, &equipment})
    Add(e);
  timer.Show(-1.0f);
}

// The instruments are members and are destroyed after this body, so they are unlinked first;
// otherwise the list would still point at them. Leaving gLive keeps the process-wide loops from
// reaching a dead HUD.
CHud::~CHud() {
  while (head) Remove(head);
  std::erase(gLive, this);
}

void CHud::SetActive(int flag) {
  CQTwoDElementList::SetActive(flag);
  if (flag)
    radar.Show(-1.0f);
  else
    radar.Hide();
}

void CHud::Show(bool activeNow) {
  SetActive(activeNow);
  reticle.Show(-1.0f);
}

bool CHud::Hide() {
  // Read before SetActive(0), which would otherwise wipe out the answer the caller needs to
  // restore the display later.
  const bool was = active != 0;
  SetActive(0);
  reticle.Hide();
  return was;
}

void CHud::ShowPanels(bool show) {
  if (show) {
    weapons.Show(-1.0f);
    equipment.Refresh();
  } else {
    weapons.Hide();
    equipment.Hide();
  }
}

// The owner and the mech shown on a display are separate matters: a HUD can belong to one mech
// while a display shows another, so the displays are checked whether or not the owner matched. The
// target slot has to go too, because LoadLayoutFrom points it at the owner's own currentTarget
// field.
void CHud::ForgetMech(CMech* mech) {
  if (!mech) return;
  if (owner_ == mech) {
    owner_ = nullptr;
    weapons.mech = nullptr;
    weapons.hud = nullptr;
    equipment.hud = nullptr;
    target.slot = nullptr;
    radar.SetHud(this, nullptr);
    SetActive(0);
  }
  for (CHudSideDisplay* d : {static_cast<CHudSideDisplay*>(&side), static_cast<CHudSideDisplay*>(&target)})
    if (d->shown == mech || d->diagram.mech == mech) {
      d->shown = nullptr;
      d->diagram.SetMech(nullptr);
    }
}

void HudForgetMech(CMech* mech) {
  for (CHud* h : gLive) h->ForgetMech(mech);
}

void HudForEach(const std::function<void(CHud*)>& f) {
  // Walks a copy, so a function that creates or deletes a HUD doesn't upset the loop. The copy
  // still lists a HUD deleted meanwhile, so the function must not delete one that is yet to be
  // visited.
  for (CHud* h : std::vector<CHud*>(gLive)) f(h);
}

const char* CHud::SectionForVideoMode(int mode) {
  switch (mode) {
    case 3:
    case 5: return "V640x480";
    case 6: return "V800x600";
    case 7: return "V1024x768";
    case 8: return "V1152x864";
    case 9: return "V1280x1024";
    case 10: return "V1600x1200";
    default: return nullptr;
  }
}

void CHud::LoadLayout(CMech* mech) {
  qRdrValue* file = qRdrOpen("hud.qrd", "..\\data\\common\\qrdr", 0);
  // The HUD shows in a mission, in the mode the game switches to for play (the menus keep theirs).
  LoadLayoutFrom(mech, file, OptionsGetInGameVideoMode());
  // The parsed file lives only for the call above; no instrument may keep a pointer into it.
  qRdrFree(file);
}

// Can be run again on a live HUD, for a new mech or a new mode. A null mech keeps the present
// owner. A missing file, a mode without a section or an entry that isn't a list all end as a null
// section, and the instruments are still connected and reset.
void CHud::LoadLayoutFrom(CMech* mech, const qRdrValue* file, int videoMode) {
  // Must come before owner_ changes, since the comparison is what tells a new mech from a repeated
  // layout: the same dead mech keeps its damage screen, another one starts without it.
  if (mech && mech != owner_) damageScreen = false;
  if (mech) owner_ = mech;
  const char* name = file ? SectionForVideoMode(videoMode) : nullptr;
  const qRdrValue* section = name ? qRdrFind(file, name) : nullptr;
  if (section && section->type != Q_RDR_LIST) section = nullptr;
  HudLayoutSetNames("hud.qrd", name);
  int size[2], pos[2];
  // The displays move only when both their size and position are given.
  if (HudLayoutPair(section, "MFD", "size", size) && HudLayoutPair(section, "MFD", "position", pos))
    side.SetRect(pos[0], pos[1], size[0], size[1]);
  if (HudLayoutPair(section, "TARGET", "size", size) && HudLayoutPair(section, "TARGET", "position", pos))
    target.SetRect(pos[0], pos[1], size[0], size[1]);
  if (HudLayoutPair(section, "TIMER", "position", pos)) timer.SetPosition(pos[0], pos[1]);
  ResetValues();
  reticle.SetHud(this);
  side.SetHud(this);
  target.SetHud(this);
  // The display gets the address of the owner's target field rather than its value, so the mech
  // must outlive this link or go through ForgetMech.
  target.SetTarget(owner_ ? &owner_->currentTarget : nullptr);
  radar.SetHud(this, owner_);
  equipment.Layout(this, section);
  weapons.Layout(this, section);
  compass.Layout(section);
  gauges.Layout(section);
  SetActive(owner_ && !owner_->IsShutDown());
  if (owner_) reticle.zoom.round = owner_->GetTechBase() == 2;
  HudLayoutSetNames(nullptr, nullptr);
  // Starts the count of active updates again, so the text boxes are logged once more for the new
  // layout.
  framesSinceLayout_ = 0;
}

// ---- interference -----------------------------------------------------------------------------

void CHud::ResetValues() {
  for (Accumulator& a : values_) a = {};
}

// The one place where interference values grow. Raising lifts a value to at least the amount;
// adding stops at the cap and leaves a value already above it alone. With a cap of 0.4, 0.35 plus
// 0.1 becomes 0.4, while 0.6 stays 0.6. The hold is extended in either case but not shortened, and
// an unknown kind is ignored.
void CHud::Apply(int kind, float amount, float hold, float cap, bool raise) {
  if (kind == HUD_KIND_ALL) {
    for (int k = 0; k < 4; ++k) Apply(k, amount, hold, cap, raise);
    return;
  }
  if (kind == HUD_KIND_RANDOM) kind = qRand() % 4;
  if (kind < 0 || kind > 3) return;
  Accumulator& a = values_[kind];
  if (raise)
    a.value = std::max(a.value, amount);
  else if (a.value < cap)
    a.value = std::min(a.value + amount, cap);
  a.hold = std::max(a.hold, hold);
  if (kind == HUD_KIND_RADAR) radar.SetInterference(a.value);
}

// Without a cap the value may pass 1. Flicker limits only what is drawn, so a larger sum shows as
// a longer fade: 1.8 needs 6 seconds at 0.3 per second, after its hold.
void CHud::AddValue(float amount, int kind, float hold) { Apply(kind, amount, hold, INFINITY, false); }
void CHud::AddValueCapped(float amount, int kind, float hold, float cap) { Apply(kind, amount, hold, cap, false); }
void CHud::RaiseValue(float value, int kind, float hold) { Apply(kind, value, hold, 0.0f, true); }

float CHud::DamageCap(float g) {
  // Written as a negation so that a NaN health also gives no interference.
  if (!(g < 0.4f)) return -1.0f;
  // Two straight lines that meet at 0.25 when g is 0.2, the lower one steeper. Health 0.3 gives
  // 0.125, 0.1 gives 0.75 and 0 gives 1.25.
  return g > 0.2f ? 0.25f * ((0.2f - (g - 0.2f)) * 5.0f) : 0.25f * (5.0f - g * 20.0f);
}

float CHud::Flicker(float value) { return std::clamp(value, 0.0f, 0.9f); }

// ---- per frame --------------------------------------------------------------------------------

std::string CHud::FormatTimer(float t) {
  // Splits the absolute time, so the rounding down works alike on both sides of zero; the sign
  // goes back on the hours alone. 3725.5 becomes "01:02:05" and -3725.5 becomes "-1:02:05".
  const double a = std::fabs(double(t));
  const int hours = int(std::floor(a / 3600.0));
  const int minutes = int(std::floor(a / 60.0 - hours * 60.0));
  const int seconds = int(std::floor(a - hours * 3600.0 - minutes * 60.0));
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t < 0 ? -hours : hours, minutes, seconds);
  return text;
}

void CHud::ToggleObjectives() {
  if (objectives.IsHidden())
    objectives.Show(-1.0f);
  else
    objectives.Hide();
}

void CHud::OnMechDied() {
  // The burst comes once per death even if the hook fires again; the closing steps below may
  // repeat without harm.
  if (!damageScreen) {
    damageScreen = true;
    RaiseValue(0.9f, HUD_KIND_ALL, 1.0f);
  }
  ShowPanels(false);
  reticle.zoom.Hide();
  SetActive(0);
}

void CHud::OnMechRepaired() {
  side.diagram.Refresh();
  // A zero time step refreshes the readout without advancing anything in it that depends on time.
  if (side.shown) side.UpdateReadout(0.0f);
  weapons.SetDirty();
  if (WeaponListVisible()) equipment.Refresh();
}

// The hooks are process-wide and capture no HUD. Each one drops calls for mechs other than the
// player's and looks the HUD up when it fires, so setting them again for every new HUD changes
// nothing and a deleted HUD leaves no stale pointer in them.
void HudSetMechViewHooks() {
  CMech::ViewHooks().died = [](CMech* mech) {
    if (mech != GetPlayerMech()) return;
    if (CHud* hud = PlayerMechHud()) hud->OnMechDied();
  };
  CMech::ViewHooks().repaired = [](CMech* mech) {
    if (mech != GetPlayerMech()) return;
    if (CHud* hud = PlayerMechHud()) hud->OnMechRepaired();
  };
  HudValueHooks().addValue = [](CMech* mech, int kind, float value, float hold) {
    if (mech != GetPlayerMech()) return;
    if (CHud* hud = PlayerMechHud()) hud->AddValue(value, kind, hold);
  };
  HudValueHooks().raiseValue = [](CMech* mech, int kind, float value, float hold) {
    if (mech != GetPlayerMech()) return;
    if (CHud* hud = PlayerMechHud()) hud->RaiseValue(value, kind, hold);
  };
  // Reports true only when the player's HUD was active before the call, so a caller can tell
  // whether there is anything to show again.
  HudValueHooks().hide = [](CMech* mech) {
    CHud* hud = mech == GetPlayerMech() ? PlayerMechHud() : nullptr;
    return hud && hud->Hide();
  };
  HudValueHooks().show = [](CMech* mech) {
    if (mech != GetPlayerMech()) return;
    if (CHud* hud = PlayerMechHud()) hud->Show(true);
  };
}

void CHud::Update(float dt) {
  if (!owner_) return;
  CQTwoDElementList::Update(dt);
  timer.Update(dt);
  objectives.Update(dt);
  radar.Update(dt);
  // The lock is worked out here only if nothing did so since the last update. The hit test tells
  // the reticle whether it lies over the target display, and resetting the index after the
  // reticle's update forces a fresh evaluation next time.
  if (reticle.index == CHudReticle::UNEVALUATED) {
    int rx = 0, ry = 0;
    reticle.GetPosition(&rx, &ry);
    reticle.UpdateLock(target.HitTest(rx, ry) != 0);
  }
  reticle.Update(dt);
  reticle.index = CHudReticle::UNEVALUATED;
  if (ActiveWaynet()) CWaynet::DrawNavArrow();
  // The counter stops at 3, so the log is written exactly once per layout, on the third update
  // with the HUD active.
  if (active && framesSinceLayout_ < 3 && ++framesSinceLayout_ == 3) HudLogTextBoxes(*this);
}

void CHud::UpdateReadouts(float dt) {
  if (!owner_) return;
  gauges.SetSpeed(owner_->GetSpeed());
  if (active) {
    // The default gives heading 0 if no direction is filled in: atan2(0, 1). A forward of (1, 0,
    // 0) gives a quarter turn.
    qVec3 forward{0, 0, -1};
    owner_->GetForwardXZ(&forward);
    radar.SetCone(&forward);
    radar.SetHeading(&forward);
    compass.SetHeading(std::atan2(forward.x, -forward.z));
    CController* c = owner_->GetController();
    gauges.SetThrottle(c ? c->GetThrottle() : 0.0f);
    const float heat = owner_->heat;
    // The gauge is full at a heat of 1.5: 0.75 shows as half, and anything above 1.5 stays at 1.
    gauges.SetHeat(heat > 1.5f ? 1.0f : heat / 1.5f, 0.0f);
    gauges.SetFuel(owner_->jumpJets > 0, owner_->jumpFuel);
    gauges.SetCoolant(1.0f);
    target.UpdateTexts();
    if (WeaponListVisible()) equipment.Refresh();
    side.UpdateReadout(dt);
    radar.CollectPoints();
  }
  objectives.UpdatePlacement();
  const std::string t = FormatTimer(MissionElapsedTime());
  // The clock is formatted on each call, but the text element is touched only when the string
  // differs, about once a second.
  if (t != (timer.GetLastText() ? timer.GetLastText() : "")) timer.SetText(t.c_str());
  target.UpdateView(dt);
  if (CWaynet* w = ActiveWaynet()) w->UpdateNavArrow(active != 0);
}

int CHud::DrawPanels(float dt) {
  if (!owner_) return 0;
  if (OptionsGetHardware()) {
    // The translucent backdrops, each quad in a scene of its own, then the views' depth
    // cleared over theirs: a backdrop's quad leaves its depth behind, and the view drawn next
    // must not be hidden behind it.
    CHudSideDisplay* views[2] = {&target, &side};
    if (active) {
      // All backdrops are drawn before any depth is cleared, and the views are rendered last;
      // changing that order would let a backdrop's depth hide a view.
      for (CHudSideDisplay* d : views)
        if (d->GetMode() == 1) d->view.backdrop.DrawTranslucent(dt);
      if (WeaponListVisible()) weapons.backdrop.DrawTranslucent(dt);
      if (WeaponListVisible() && !equipment.IsHidden()) equipment.backdrop.DrawTranslucent(dt);
      for (CHudSideDisplay* d : views)
        if (d->GetMode() == 1) {
          const VidRect z{d->view.rect.left, d->view.rect.top, d->view.rect.right, d->view.rect.bottom};
          qVidClearZBuffer(&z);
        }
    }
    DrawHudMessagesPanel();
    if (!objectives.IsHidden()) objectives.backdrop.DrawTranslucent(dt);
  }
  if (active) {
    target.Render(0);
    side.Render(0);
  }
  return 1;
}

// Runs in a fixed order: damage adds to the values, the noise is drawn from them, then they fade,
// so a hit is seen at full strength before it loses any. Fading goes on while the HUD is inactive
// or the large map is open; only the drawing stops.
void CHud::FrameUpdate(float dt) {
  const float step = dt * 0.3f;
  if (owner_) {
    const float cap = DamageCap(HudFrontHealth(owner_));
    // Adds 0.1 per call to one random kind, not scaled by the frame time, so the cap is what
    // bounds it. The hold of one frame keeps the new value from fading in this same call when dt
    // is above 0.01.
    if (cap >= 0.0f && OptionsGetIntensityBlock().flag[0]) AddValueCapped(0.1f, HUD_KIND_RANDOM, dt, cap);
  }
  for (float& d : drawn) d = 0.0f;
  if (active && !LargeMapShown()) {
    struct Area {
      int kind;
      bool shown;
      qTwoDRect rect;
    } areas[] = {
        {HUD_KIND_TARGET,
         target.mode != 0,
         {target.rect.left, target.rect.top, target.rect.right + 1, target.rect.bottom + 1}},
        {HUD_KIND_SIDE, !side.IsHidden(), side.rect},
        {HUD_KIND_PANELS, WeaponListVisible(), weapons.backdrop.rect},
        {HUD_KIND_PANELS, WeaponListVisible() && !equipment.IsHidden(), equipment.rect},
    };
    int w = 0, h = 0, pitch = 0;
    uint16_t* pixels = qTwoDGetDrawTarget(&w, &h, &pitch);
    if (pixels) qRndrSetEffectTarget(pixels, w, h, pitch);
    for (const Area& a : areas) {
      const float v = values_[a.kind].value;
      if (!a.shown || v <= 0.0f) continue;
      // Recorded even when there is no draw target, so the intensities can be read without a
      // screen.
      drawn[a.kind] = Flicker(v);
      if (pixels)
        qRndrColourNoise(&a.rect, qVidRGBToPixel(96, 192, 96), Flicker(v), qVidRGBToPixel(64, 128, 64),
                         qVidRGBToPixel(32, 64, 32));
    }
  }
  for (Accumulator& a : values_) {
    if (a.value <= 0.0f) continue;
    // A value stands still while its hold runs and falls only afterwards. The 0.9 of a death, held
    // for 1 second, is gone after about 4 seconds.
    if (a.hold > 0.01f) {
      a.hold -= dt;
    } else {
      a.hold = 0.0f;
      a.value = std::max(0.0f, a.value - step);
    }
  }
  // The radar has no area in the noise pass above; it gets its faded value here and draws its own
  // interference.
  radar.SetInterference(values_[HUD_KIND_RADAR].value);
}

CHud* PlayerMechHud() {
  auto* mech = dynamic_cast<CMech*>(GetPlayerMech());
  if (!mech || !mech->chassisData) return nullptr;
  CHud* hud = mech->chassisData->GetHud();
  // A chassis has one HUD, so it may still belong to an earlier mech. Laying it out again hands it
  // over and also clears the interference values, so a plain lookup can have these effects.
  if (hud && hud->GetMech() != mech) hud->LoadLayout(mech);
  return hud;
}

void HudProcessReset() {
  DestroyHudMessages();
  HudSmoothedCoolantReset();
  HudDamageImagesReset();
  HudWeaponListReset();
  HudDisplaysReset();
  HudOverlaysReset();
}

void HudRadarReset() {
  CHud* hud = PlayerMechHud();
  if (!hud) return;
  if (hud->radar.mapView) hud->radar.ToggleMap();
  hud->radar.SetLarge(false);
  hud->radar.LoadRegions();
}

void HudRadarForgetRegions() {
  // Every HUD: the player's mech may already be gone when the mission unloads.
  for (CHud* hud : gLive) hud->radar.ForgetRegions();
}

// Returns whether the command belongs to the HUD, not whether it had an effect: targeting with
// nothing under the reticle still returns true. The message window is handled before the null
// check because it needs no HUD.
bool HudCommand(CHud* hud, int command) {
  if (command == 166) {
    HudMessagesToggle();
    return true;
  }
  if (!hud) return false;
  switch (command) {
    case 21: hud->reticle.zoom.Toggle(); return true;
    case 20:
    case 72: {
      // Targets the entity under the reticle.
      CMech* mech = hud->GetMech();
      CWorldEntity* e = CNodeObjectRef(hud->reticle.GetTarget(nullptr)->node).GetEntity();
      // Only an entity the mech already has as a contact can be targeted, and not the mech itself.
      if (mech && e && e != mech && mech->IsContact(e)) hud->target.StartNewTarget(true);
      return true;
    }
    case 67: hud->ToggleObjectives(); return true;
    case 104: hud->radar.ToggleSize(); return true;
    case 107:
      // A shut-down mech can't have its HUD switched on by hand; the command is still taken.
      if (!hud->GetMech() || !hud->GetMech()->IsShutDown()) hud->SetActive(!hud->active);
      return true;
    case 116: hud->CycleSideDisplayMode(); return true;
    case 117: hud->CycleTargetDisplayMode(); return true;
    case 165: hud->radar.ToggleMap(); return true;
    default: return false;
  }
}

const gw_di_hit* HudPlayerAimTarget() {
  CHud* hud = PlayerMechHud();
  return hud ? hud->reticle.GetTarget(nullptr) : nullptr;
}

bool HudPlayerWeaponJustFired(int weaponTypeId) {
  CHud* hud = PlayerMechHud();
  return hud && hud->weapons.WeaponJustFired(weaponTypeId);
}

void HudSetReticleCamera(CMech* mech, gw_node* camera) {
  // Reads the chassis record's field directly, so no HUD is created or laid out just to store a
  // camera; without a HUD the camera is not kept.
  if (mech && mech->chassisData && mech->chassisData->hud) mech->chassisData->hud->reticle.camera = camera;
}

void HudForgetReticleCamera(const gw_node* camera) {
  HudForEach([camera](CHud* hud) {
    // Clears the pointer in whichever HUD holds this camera, not just the player's, so the node
    // can be destroyed afterwards.
    if (hud->reticle.camera == camera) hud->reticle.camera = nullptr;
  });
}

void HudResetValues(CMech* mech) {
  if (CHud* hud = mech && mech->chassisData ? mech->chassisData->hud : nullptr) hud->ResetValues();
}

// Starts without a mech and therefore inactive; PlayerMechHud hands it one on the first lookup.
CHud* HudCreate() { return new CHud(nullptr); }

void HudDelete(CHud* hud) { delete hud; }

CQTwoDImage* HudRadarIcon(const char* imageName) { return new CHudRadarImage(imageName); }
