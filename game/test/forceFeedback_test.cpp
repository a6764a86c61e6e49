// Force feedback over the headless recorder: the project file, the effects and the manager.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/forceFeedback.h"
#include "common/forceProject.h"
#include "qError.h"
#include "qReader.h"
#include "testSupport.h"

namespace {

// Every effect the game plays, one kick or spring each.
const char* const kProject =
    "\"Recoil\" (kind constant duration 120 magnitude 10000)\n"
    "\"laser buzz\" (kind periodic duration 250 magnitude 6000 period 25)\n"
    "\"Spin Move\" (kind periodic duration 400 magnitude 8000 period 80 direction 90 axes 2)\n"
    "\"impact force\" (kind constant duration 200 magnitude 10000 envelope (10000 0 0 150))\n"
    "\"footfall\" (kind constant duration 90 magnitude 5000)\n"
    "\"jets1\" (kind periodic duration -1 magnitude 3000 period 40)\n"
    "\"Spring\" (kind condition duration -1 magnitude 7000 axes 2)\n"
    "\"dead spring\" (kind condition duration -1 magnitude 1500 axes 2)\n"
    "\"dead dance\" (kind periodic duration 3000 magnitude 9000 period 150)\n"
    "\"water\" (kind condition duration -1 magnitude 9000)\n"
    "\"impact land\" (kind ramp duration 300 magnitude 10000)\n"
    "\"i_fall\" (kind ramp duration 800 magnitude 10000)\n";

class ForceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qRdrInit(nullptr);
    qErrSetEcho(0);
    // The tests compare exact report counts, so reports from earlier tests must be gone.
    qErrClearRecords();
    plFfSetDriver(plFfHeadlessDriver());
    plFfHeadlessReset();
    plFfHeadlessAttach(true);
  }
  void TearDown() override {
    // The manager goes first, while the driver that holds its device effects is still set. The
    // device is attached again because one test detaches it.
    manager.reset();
    plFfHeadlessAttach(true);
    plFfSetDriver(nullptr);
    qRdrTerm();
  }
  CForceFeedback* load(const std::string& text) {
    korv3test::writeFile("force_eff.ifr", text);
    manager = std::make_unique<CForceFeedback>("force_eff.ifr", nullptr);
    // Creating the manager writes to the log too; clearing it here leaves only what the test's own
    // calls cause. The fixture owns the returned manager, which lives until the next load or
    // TearDown.
    plFfHeadlessClear();
    return manager.get();
  }
  static std::string log() {
    std::string all;
    // Every line ends in a newline, so one comparison checks the calls, their order and that
    // nothing else was logged.
    for (const std::string& line : plFfHeadlessLog()) all += line + "\n";
    return all;
  }
  // Needs an effect that was really made: Get gives null without a device, and the effects list is
  // empty for an entry the project lacks.
  static int firstId(CForceFeedback* m, CForceFeedback::Effect e) { return m->Get(e)->effects[0]->id; }
  std::unique_ptr<CForceFeedback> manager;
};

TEST_F(ForceTest, TheTwelveEffectsAreMadeInTheGamesOrder) {
  // Written out instead of calling load, which would clear the "open" line checked below.
  korv3test::writeFile("force_eff.ifr", kProject);
  manager = std::make_unique<CForceFeedback>("force_eff.ifr", nullptr);
  EXPECT_EQ(plFfHeadlessLog().front(), "open");
  // This is the manager's order, not the file's: the file lists the laser buzz second, yet Spin
  // Move must get id 1 and the buzz id 2.
  const CForceFeedback::Effect order[] = {
      CForceFeedback::kRecoil,    CForceFeedback::kSpinMove, CForceFeedback::kLaserBuzz,  CForceFeedback::kImpactForce,
      CForceFeedback::kFootfall,  CForceFeedback::kJets,     CForceFeedback::kSpring,     CForceFeedback::kDeadSpring,
      CForceFeedback::kDeadDance, CForceFeedback::kWater,    CForceFeedback::kImpactLand, CForceFeedback::kFall};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(firstId(manager.get(), order[i]), i) << CForceFeedback::kNames[order[i]];
  // The file gives whole degrees and the parameters hold hundredths, so 90 becomes 9000. The fade
  // time is the last of the four envelope numbers.
  EXPECT_EQ(manager->Get(CForceFeedback::kSpinMove)->Params().direction, 9000);
  EXPECT_EQ(manager->Get(CForceFeedback::kImpactForce)->Params().envelope.fadeTime, 150);
  manager.reset();
  EXPECT_EQ(plFfHeadlessLog().back(), "close");
  EXPECT_EQ(plFfHeadlessEffect(0), nullptr) << "the project released its device effects";
}

TEST_F(ForceTest, ImpactsComeFromTheHitsDirection) {
  CForceFeedback* m = load(kProject);
  const struct {
    float hit[3];
    // The bearing is that of the side the hit came along, given in degrees and compared in
    // hundredths: 270 is 27000. A bearing of zero is written as 360, so 36000 is expected and not
    // 0.
    int degrees;
  } cases[] = {{{0, 0, -1}, 180}, {{1, 0, 0}, 270}, {{-1, 0, 0}, 90}, {{0, 0, 1}, 360} /* the bearing of 0 */};
  for (const auto& c : cases) {
    m->PlayImpact(c.hit, 0.75f);
    const plFfParams& p = m->Get(CForceFeedback::kImpactForce)->Params();
    EXPECT_EQ(p.direction, c.degrees * 100) << c.hit[0] << " " << c.hit[2];
    // A strength of 0.75 gives 7500 on a scale whose top is 10000.
    EXPECT_EQ(p.gain, 7500);
  }
  const int id = firstId(m, CForceFeedback::kImpactForce);
  // The log runs over all four impacts: its first line is the first impact's stop, its last line
  // the last impact's start.
  EXPECT_EQ(plFfHeadlessLog().front(), "stop " + std::to_string(id));
  EXPECT_EQ(plFfHeadlessLog().back(), "start " + std::to_string(id) + " 1");
}

TEST_F(ForceTest, StrengthsBecomeGainsHeldToTheirRange) {
  CForceFeedback* m = load(kProject);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float strength;
    // Strength is held to 0 through 1 and then scaled, by 8000 for the spin and 10000 for the
    // footfall and the landing. So 0.5 gives 4000 and 5000, 2.0 gives the full values, and NaN
    // counts as 0.
    int spin, footfall;
  } cases[] = {{2.0f, 8000, 10000}, {-1.0f, 0, 0},        {0.5f, 4000, 5000}, {nan, 0, 0},
               {inf, 8000, 10000},  {1e30f, 8000, 10000}, {-inf, 0, 0}};
  for (const auto& c : cases) {
    m->PlaySpin(c.strength);
    m->PlayFootfall(c.strength);
    m->PlayLanding(c.strength);
    EXPECT_EQ(m->Get(CForceFeedback::kSpinMove)->Params().gain, c.spin) << c.strength;
    EXPECT_EQ(m->Get(CForceFeedback::kFootfall)->Params().gain, c.footfall) << c.strength;
    EXPECT_EQ(m->Get(CForceFeedback::kImpactLand)->Params().gain, c.footfall) << c.strength;
  }
  // 3e9 is more than an int can hold, and converting such a float is undefined in C++, so the gain
  // must be held at the largest int before the conversion.
  EXPECT_EQ(ForceGainOf(3e9f, 1.0f), std::numeric_limits<int>::max());
}

TEST_F(ForceTest, WeaponsPlayRecoilOrBuzzByType) {
  CForceFeedback* m = load(kProject);
  const int recoil = firstId(m, CForceFeedback::kRecoil), buzz = firstId(m, CForceFeedback::kLaserBuzz);
  const struct {
    // An effect of -1 marks a type that must play nothing. The others share two effects and differ
    // in gain: types 33 and 0 both recoil, at 10000 and 6000.
    int type, effect, gain;
  } cases[] = {{8, -1, 0},        {16, -1, 0},     {36, -1, 0},      {-1, -1, 0},       {33, recoil, 10000},
               {0, recoil, 6000}, {4, buzz, 5000}, {24, buzz, 8000}, {12, buzz, 10000}, {30, recoil, 4000}};
  for (const auto& c : cases) {
    plFfHeadlessClear();
    m->PlayWeaponFire(c.type);
    if (c.effect < 0) {
      EXPECT_TRUE(plFfHeadlessLog().empty()) << c.type;
      continue;
    }
    // The order matters: the effect is stopped, given its new gain, then started once.
    EXPECT_EQ(log(), "stop " + std::to_string(c.effect) + "\nupdate " + std::to_string(c.effect) + " gain " +
                         std::to_string(c.gain) + " dir 0\nstart " + std::to_string(c.effect) + " 1\n")
        << c.type;
  }
}

TEST_F(ForceTest, SwitchesStopAndStartOnlyWhenOn) {
  CForceFeedback* m = load(kProject);
  const int spring = firstId(m, CForceFeedback::kSpring);
  m->SetSpring(false);
  // Switching off only stops; switching on stops first and then starts, so the effect begins
  // afresh.
  EXPECT_EQ(log(), "stop " + std::to_string(spring) + "\n");
  plFfHeadlessClear();
  m->SetSpring(true);
  EXPECT_EQ(log(), "stop " + std::to_string(spring) + "\nstart " + std::to_string(spring) + " 1\n");
  plFfHeadlessClear();
  m->PlayFall();
  const int fall = firstId(m, CForceFeedback::kFall);
  const std::string update = "update " + std::to_string(fall) + " gain 10000 dir 0\n";
  // Unlike the switches, the fall starts without a stop. Its gain and direction are sent as
  // separate updates, which read alike because each reports both values.
  EXPECT_EQ(log(), update + update + "start " + std::to_string(fall) + " 1\n");  // gain, then direction
  plFfHeadlessClear();
  m->StopAll();
  // One stop for each of the twelve effects, whether or not it was playing.
  EXPECT_EQ(plFfHeadlessLog().size(), 12u);
}

TEST_F(ForceTest, BadEntriesAreReportedAndLeftOut) {
  // Each of the first six entries breaks one rule: an unknown kind, no magnitude, a magnitude of
  // 20000, a direction of 400, a periodic effect without a period, and an envelope of three
  // numbers. Only "dead dance" is kept.
  CForceFeedback* m = load(
      "\"Recoil\" (kind thump duration 1 magnitude 1)\n"
      "\"Spring\" (kind condition duration -1)\n"
      "\"water\" (kind condition duration -1 magnitude 20000)\n"
      "\"footfall\" (kind constant duration 90 magnitude 5000 direction 400)\n"
      "\"jets1\" (kind periodic duration -1 magnitude 3000)\n"
      "\"i_fall\" (kind ramp duration 800 magnitude 10000 envelope (1 2 3))\n"
      "\"dead dance\" (kind periodic duration 3000 magnitude 9000 period 150)\n"
      "17 \"orphan\"\n");
  for (const char* name : {"Recoil", "Spring", "water", "footfall", "jets1", "i_fall"})
    EXPECT_EQ(qErrCount((std::string("\"") + name + "\"").c_str()), 1) << name;
  EXPECT_EQ(qErrCount("force_eff.ifr: effect \"Recoil\": unknown kind"), 1);
  EXPECT_EQ(qErrCount("no \"magnitude\""), 1);
  ASSERT_NE(m->project.handle, nullptr);
  EXPECT_EQ(m->project.handle->effects.size(), 1u);
  // With a device present, a rejected effect still has an object, but one with no device effects;
  // that is why playing it is harmless.
  EXPECT_EQ(m->Get(CForceFeedback::kRecoil)->Count(), 0);
  EXPECT_EQ(m->Get(CForceFeedback::kDeadDance)->Count(), 1);
  m->PlayWeaponFire(0);  // an effect the project lacks does nothing
  m->SetDeadDance(true);
  // Both lines, a stop and a start, come from the dead dance; the recoil adds none.
  EXPECT_EQ(plFfHeadlessLog().size(), 2u);
}

TEST_F(ForceTest, NoFileOrNoDeviceGivesAManagerWithoutEffects) {
  CForceFeedback missing("missing.ifr", nullptr);
  EXPECT_EQ(missing.project.handle, nullptr);
  EXPECT_EQ(qErrCount("no force-feedback effects"), 1);
  const float hit[3] = {1, 0, 0};
  missing.PlayImpact(hit, 1.0f);
  missing.SetSpring(true);
  missing.StopAll();
  // Detached only now, so the first manager has already opened the device and the second finds
  // none.
  plFfHeadlessAttach(false);
  korv3test::writeFile("force_eff.ifr", kProject);
  CForceFeedback noDevice("force_eff.ifr", nullptr);
  EXPECT_EQ(noDevice.project.device, nullptr);
  // Without a device Get gives null, not an empty effect, and the play calls must cope with that
  // as well.
  EXPECT_EQ(noDevice.Get(CForceFeedback::kRecoil), nullptr);
  noDevice.PlayWeaponFire(33);
  EXPECT_EQ(log(), "open\n") << "only the first manager had a device";
}

}  // namespace
