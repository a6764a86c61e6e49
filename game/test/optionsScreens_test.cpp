// The game options and graphics-and-audio options screens over the sample's dlgOptions.qrd:
// what the controls show of the settings, what ACCEPT and BACK write, the indicator images, the
// lists by device and install options, and a device change that ends the program.
#include <filesystem>
#include <string>
#include <vector>

#include "../../engine/qTwoD/test/dialogFixture.h"
#include "common/options.h"
#include "core/plRegistry.h"
#include "core/plText.h"
#include "gameRun.h"
#include "media/plMedia.h"
#include "qRender.h"
#include "qSettings.h"
#include "qSound.h"
#include "qVideo.h"
#include "shell/optionsScreens.h"
#include "shell/optionsScreensAsk.h"
#include "video/plVideo.h"

namespace {

namespace fs = std::filesystem;
using namespace twodtest;

// Gives the item values in list order, so a comparison checks both which choices are offered and
// how they are arranged. An empty list gives an empty vector.
std::vector<intptr_t> values(const CCycleButton& c) {
  std::vector<intptr_t> out;
  for (int i = 0; i < c.ItemCount(); ++i) out.push_back(c.GetItemValue(i));
  return out;
}

// Needs a list with a selection: an empty list reports index -1, which would go straight into
// GetItemValue. Tests of empty lists compare GetSelection itself.
intptr_t selected(const CCycleButton& c) { return c.GetItemValue(c.GetSelection()); }

// The reply that answer() gives. 1 confirms the device change; the tests use 2, 0 and 7 as
// refusals.
int gOptionsAnswer = 1;
int gOptionsAsked = 0;
// Takes the place of the question box through gOptionsScreensAsk. It checks the two text numbers
// on each call and counts the calls, so a test can also prove that nothing was asked.
int answer(int caption, int text) {
  ++gOptionsAsked;
  EXPECT_EQ(caption, 3886);
  EXPECT_EQ(text, 3887);
  return gOptionsAnswer;
}

// Bytes that memory() reports. SetUp leaves it alone, so a test whose texture list depends on it
// sets it before refreshing the dialog.
uint32_t gMemory = 0;
// Ignores the device index: each device seems to have gMemory bytes, and the query succeeds.
bool memory(int, uint32_t* bytes) {
  *bytes = gMemory;
  return true;
}

class OptionsScreensTest : public DialogScreenTest {
 protected:
  // The rule and dialog files are copied to the current directory before start(), because
  // OptionsInit opens detail.qrd by its bare name. A failed ASSERT inside start() leaves only
  // start(), not SetUp.
  void SetUp() override {
    DialogScreenTest::SetUp();
    const std::string source = KORV3_SOURCE_DIR;
    for (const char* f : {"detail.qrd", "dlgOptions.qrd"})
      fs::copy_file(source + "/data/sample/" + f, f, fs::copy_options::overwrite_existing);
    start(0xFF00);
    gOptionsAnswer = 1;
    gOptionsAsked = 0;
    gOptionsScreensAsk = answer;
    gOptionsDeviceMemory = memory;
  }
  // Runs roughly backwards through SetUp: hooks cleared, options shut down, stored files deleted,
  // and the base fixture last.
  void TearDown() override {
    gOptionsScreensAsk = nullptr;
    gOptionsDeviceMemory = nullptr;
    OptionsShutdown();
    // What the screens stored stays out of the next case of this process.
    for (plRegScope scope : {PL_REG_USER, PL_REG_MACHINE}) fs::remove(plRegFilePath(scope));
    // With an error code, remove_all reports a failure there instead of throwing out of the
    // teardown.
    std::error_code ec;
    fs::remove_all(plUserDir() + "keys", ec);
    DialogScreenTest::TearDown();
  }
  // A start of the game's settings with that install option word (what a new run reads).
  void start(uint32_t installOptions) {
    // The word is in place before the settings and options come up, as it would be for a real run.
    gametest::setInstallOptions(installOptions);
    qSettingsInit("Westmoor", "Korvath 3", "1.0");
    ASSERT_EQ(OptionsInit("detail.qrd"), 1);
    OptionsSetFastMenu(0);
  }
  // Takes down the options before the settings they live in, then starts both again. The stored
  // files are kept, so a saved value comes back while an unsaved one is lost.
  void restart(uint32_t installOptions) {
    OptionsShutdown();
    qSettingsTerm();
    start(installOptions);
  }
};

TEST_F(OptionsScreensTest, TheAssistingTogglesShowRedWhenTheyHelpThePlayer) {
  // Set before Enter, which is where the controls take their state from the options.
  OptionsSetInvincible(1);
  OptionsSetInfiniteAmmo(0);
  OptionsSetHeatMgmt(0);
  CGameOptionsState state;
  CGameOptionsDialog& d = *state.Screen();
  ASSERT_TRUE(d.loaded);
  // Without these checks, comparing image with red or green below could pass on two null pointers.
  ASSERT_NE(d.invincible.red, nullptr);
  ASSERT_NE(d.invincible.green, nullptr);
  ASSERT_EQ(state.Enter(), 1);
  EXPECT_EQ(d.invincible.GetSelection(), 1);
  EXPECT_EQ(d.invincible.GetItem(1)->name, qLocGetString(33));
  EXPECT_TRUE(d.invincible.ShowsWarning());
  EXPECT_EQ(d.invincible.image, d.invincible.red);
  d.invincible.Step(1);  // wraps to 32 (off)
  EXPECT_EQ(d.invincible.GetSelection(), 0);
  EXPECT_EQ(d.invincible.image, d.invincible.green);
  EXPECT_FALSE(d.infiniteAmmo.ShowsWarning());
  // Heat management warns when it is off.
  EXPECT_EQ(d.heatMgmt.GetSelection(), 0);
  EXPECT_TRUE(d.heatMgmt.ShowsWarning());
  EXPECT_EQ(d.heatMgmt.image, d.heatMgmt.red);
  state.Exit();
}

// Index and value differ in the camera list: its values are 1, 0, 2, so mode 0 sits at index 1 and
// mode 1 at index 0. GetSelection gives the index, selected() the value.
TEST_F(OptionsScreensTest, TheCameraListKeepsItsOrderAndTheControlsShowTheSettings) {
  CGameOptionsState state;
  CGameOptionsDialog& d = *state.Screen();
  // Read before Enter: the list is already filled when the state exists.
  EXPECT_EQ(values(d.camera), (std::vector<intptr_t>{1, 0, 2}));
  EXPECT_EQ(d.camera.GetItem(0)->name, qLocGetString(28));
  EXPECT_EQ(d.camera.GetItem(1)->name, qLocGetString(27));
  EXPECT_EQ(d.camera.GetItem(2)->name, qLocGetString(3516));
  EXPECT_EQ(values(d.difficulty), (std::vector<intptr_t>{0, 1, 2}));
  const int cases[][3] = {{0, 0, 1}, {2, 1, 0}, {1, 2, 2}};  // intensity, camera mode, camera index
  for (const auto& c : cases) {
    OptionsSetIntensity(c[0]);
    OptionsSetCameraMode(c[1]);
    // Gives 0, 0 and 1 over the three cases, so both jump jet settings are seen.
    OptionsSetKV2JJets(c[0] & 1);
    ASSERT_EQ(state.Enter(), 1);
    EXPECT_EQ(selected(d.difficulty), c[0]);
    EXPECT_EQ(d.camera.GetSelection(), c[2]);
    EXPECT_EQ(d.jumpJets.GetSelection(), c[0] & 1);
    state.Exit();
  }
}

// Only the sign of the setting says whether the axis is inverted. From -2.0 the toggle shows 1;
// BACK leaves -2.0, ACCEPT replaces it with -1.3, and ACCEPT after one step of the toggle gives
// +1.3.
TEST_F(OptionsScreensTest, MouseYInversionIsWrittenAsPlusOrMinusOnePointThreeOnlyOnAccept) {
  // A size that ACCEPT does not write, so an untouched value can be told from a rewritten one.
  qSettingsFind("MouseAccelY")->value.f = -2.0f;
  CGameOptionsState state;
  CGameOptionsDialog& d = *state.Screen();
  ASSERT_EQ(state.Enter(), 1);
  EXPECT_EQ(d.invertMouseY.GetSelection(), 1);
  d.OnCommand(CGameOptionsDialog::kBack, 1, 0);
  EXPECT_FLOAT_EQ(OptionsGetMouseAccelY(), -2.0f);
  state.Exit();
  ASSERT_EQ(state.Enter(), 1);
  d.OnCommand(CGameOptionsDialog::kAccept, 1, 0);
  EXPECT_FLOAT_EQ(OptionsGetMouseAccelY(), -1.3f);
  state.Exit();
  ASSERT_EQ(state.Enter(), 1);
  d.invertMouseY.Step(1);
  d.OnCommand(CGameOptionsDialog::kAccept, 1, 0);
  EXPECT_FLOAT_EQ(OptionsGetMouseAccelY(), 1.3f);
  state.Exit();
}

TEST_F(OptionsScreensTest, AcceptSavesTheStoreForTheNextStart) {
  {
    // The inner block destroys the state before restart() shuts down the options and settings.
    CGameOptionsState state;
    CGameOptionsDialog& d = *state.Screen();
    ASSERT_EQ(state.Enter(), 1);
    d.difficulty.SelectValue(2);
    d.camera.SelectValue(2);
    d.infiniteAmmo.SetSelection(1);
    d.throttleConst.SetSelection(1);
    // BACK changes nothing.
    d.OnCommand(CGameOptionsDialog::kBack, 1, 0);
    EXPECT_EQ(OptionsGetIntensity(), 1);
    EXPECT_EQ(OptionsGetInfiniteAmmo(), 0);
    // The controls still hold their edits after BACK, so ACCEPT can write them without entering
    // again.
    d.OnCommand(CGameOptionsDialog::kAccept, 1, 0);
    state.Exit();
  }
  // Intensity was 1 and infinite ammo 0 before ACCEPT, so the 2 and 1 read below must come from
  // the store.
  restart(0xFF00);
  EXPECT_EQ(OptionsGetIntensity(), 2);
  EXPECT_EQ(OptionsGetCameraMode(), 2);
  EXPECT_EQ(OptionsGetInfiniteAmmo(), 1);
  EXPECT_EQ(OptionsGetThrottleConst(), 1);
}

TEST_F(OptionsScreensTest, SoftwareOnlyOffersLowResolutionsAndNoLighting) {
  // 0xFF00 already contains 0x100, 0x200 and 0x400, so the word is 0x5FF00. None of the low bits
  // that the hardware tests set are in it.
  restart(0xFF00 | 0x100 | 0x200 | 0x400 | 0x40000 | 0x10000);
  OptionsSetVideoDevice(-1);
  // Mode 5 is the second entry of the list, so the selection check cannot pass by merely landing
  // on the first.
  OptionsSetInGameVideoMode(5);
  CGfxAndAudioOptionsState state;
  CGfxAudioOptionsDialog& d = *state.Screen();
  ASSERT_TRUE(d.loaded);
  ASSERT_EQ(state.Enter(), 1);
  EXPECT_EQ(values(d.videoDevice), (std::vector<intptr_t>{-1}));
  EXPECT_EQ(values(d.resolution), (std::vector<intptr_t>{3, 5}));
  EXPECT_EQ(d.resolution.GetItem(0)->name, qLocGetString(65));
  EXPECT_EQ(selected(d.resolution), 5) << "the screen opens on the mode the missions run at";
  EXPECT_EQ(values(d.textures), (std::vector<intptr_t>{6, 5, 0}));
  EXPECT_EQ(values(d.soundQuality), (std::vector<intptr_t>{0, 2}));
  for (const CCycleButton* c : {&d.lighting, &d.shadows, &d.selfShadows}) EXPECT_EQ(c->enabled, 0);
  state.Exit();
  // Missions in 800 x 600 (the detail rules' mode of a fast machine): the list offers it and
  // the screen opens on it.
  OptionsSetInGameVideoMode(6);
  // Entering again builds the list anew: mode 6 joins 3 and 5 on the same dialog.
  ASSERT_EQ(state.Enter(), 1);
  EXPECT_EQ(values(d.resolution), (std::vector<intptr_t>{3, 5, 6}));
  EXPECT_EQ(selected(d.resolution), 6);
  state.Exit();
}

TEST_F(OptionsScreensTest, AHardwareDeviceOffersTexturesByItsMemory) {
  restart(0xFF00 | 0x1 | 0x2 | 0x4);
  CGfxAndAudioOptionsState state;
  CGfxAudioOptionsDialog& d = *state.Screen();
  ASSERT_EQ(state.Enter(), 1);
  const struct {
    uint32_t mb;
    std::vector<intptr_t> textures;
  } cases[] = {{1, {}}, {2, {6}}, {4, {6, 5}}, {8, {6, 5, 3}}};
  for (const auto& c : cases) {
    // The hook reports bytes, so 4 MB becomes 4194304.
    gMemory = c.mb * 1048576u;
    d.RefreshForDevice(0);
    EXPECT_EQ(values(d.textures), c.textures) << c.mb << " MB";
    EXPECT_EQ(d.lighting.enabled, 1);
    EXPECT_EQ(d.selfShadows.enabled, 1);
  }
  // With 1 MB nothing is offered and nothing selected; a stored texture memory is chosen when
  // the list has it.
  gMemory = 1048576u;
  d.RefreshForDevice(0);
  // Compared directly, because selected() would look up item -1.
  EXPECT_EQ(d.textures.GetSelection(), -1);
  OptionsSetTextureMemory(6);
  gMemory = 8u * 1048576u;
  // Starting from an empty list with selection -1, going to the software device and back must end
  // on the stored 6.
  d.RefreshForDevice(-1);
  d.RefreshForDevice(0);
  EXPECT_EQ(selected(d.textures), 6);
  state.Exit();
}

// The resolutions a hardware device offers follow its free video memory: 5 and 6 with 4 MB,
// only 5 with 2 MB; a mode its display does not list is left out (64 MB allow 5 to 7, the
// third card shows no 800 x 600). The video module starts again over such cards while the
// screen exists.
TEST_F(OptionsScreensTest, AHardwareDevicesResolutionsFollowItsFreeVideoMemory) {
  restart(0xFF00 | 0xFF);
  CGfxAndAudioOptionsState state;
  CGfxAudioOptionsDialog& d = *state.Screen();
  ASSERT_TRUE(d.loaded);
  using Modes = std::vector<plVidFakeMode>;
  // Builds a fake card with one hardware driver. The id goes into the first byte of the guid to
  // keep the cards apart, and card 0 is the primary one.
  auto card = [](uint8_t id, const char* name, uint32_t freeMemory,
                 Modes modes = Modes{{640, 480, 16}, {800, 600, 16}}) {
    plVidFakeDevice c;
    c.primary = id == 0;
    c.guid.bytes[0] = id;
    c.name = c.description = name;
    c.totalVideoMemory = c.freeVideoMemory = freeMemory;  // its textures apart: nothing kept back
    plVidFakeDriver hal;
    hal.name = "HAL";
    hal.description = "Hardware";
    hal.hardware.flags = 1;
    hal.hardware.colorModel = PLV_COLORMODEL_RGB;
    hal.hardware.depthBits = PLV_DEPTH_16;
    c.drivers = {hal};
    c.modes = modes;
    return c;
  };
  // The display is closed first, and the new list is set before qVidInit, which is the call that
  // finds the cards.
  qVidClose();
  plVidSetDeviceList({card(0, "four", 4u << 20), card(1, "two", 2u << 20),
                      card(2, "large", 64u << 20, Modes{{640, 480, 16}, {1024, 768, 16}})});
  testing::internal::CaptureStdout();
  qVidInit();
  testing::internal::GetCapturedStdout();
  // The cases below use device indices 0 to 2, so all three cards must have been found.
  ASSERT_EQ(qVidGetDeviceCount(), 3);
  qVidSelectDevice(0);  // a 3-D device in use: the cards' memory is known
  // Keeps 800 x 600 out of the software row below, which would gain mode 6 if the missions ran in
  // it.
  OptionsSetInGameVideoMode(5);
  const struct {
    int device;
    std::vector<intptr_t> modes;
  } cases[] = {{0, {5, 6}}, {1, {5}}, {2, {5, 7}}, {-1, {3, 5}}};
  for (const auto& c : cases) {
    d.RefreshForDevice(c.device);
    EXPECT_EQ(values(d.resolution), c.modes) << "device " << c.device;
  }
  // The fixture's software display again.
  qVidSelectDevice(-1);
  plVidResetDeviceList();
  testing::internal::CaptureStdout();
  qVidInit();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(qVidOpen(window, 0, 1, 5), 0);
  // The reopened display may have other pixels and another pitch, so the renderer is pointed at it
  // again before the surface is locked.
  qRndrRect rect{0, 0, qVidGetDisplayWidth(), qVidGetDisplayHeight()};
  qRndrSetTarget(qVidGetDisplayPixels(), &rect, 16, qVidGetDisplayPitch());
  ASSERT_EQ(qVidLockDisplaySurface(), 0);
}

// The stored level is 2 minus the list value: list value 2 is stored as 0, and 0 as 2. The second
// Enter checks the conversion back from the option to the list.
TEST_F(OptionsScreensTest, DetailListsAreStoredTheOtherWayRound) {
  CGfxAndAudioOptionsState state;
  CGfxAudioOptionsDialog& d = *state.Screen();
  const int cases[][2] = {{2, 0}, {1, 1}, {0, 2}};  // list value, stored level
  for (const auto& c : cases) {
    ASSERT_EQ(state.Enter(), 1);
    d.objectDetail.SelectValue(c[0]);
    d.specialEffects.SelectValue(c[0]);
    d.SyncOptions(true);
    EXPECT_EQ(OptionsGetObjectLOD(), c[1]);
    EXPECT_EQ(OptionsGetEffectsLevel(), c[1]);
    state.Exit();
    ASSERT_EQ(state.Enter(), 1);
    EXPECT_EQ(selected(d.objectDetail), c[0]);
    state.Exit();
  }
}

TEST_F(OptionsScreensTest, TheVolumeSlidersActAtOnceEvenBeforeBack) {
  // A disc of one track: the CD layer plays it as a music stream of the mix, at the CD gain.
  fs::create_directories("music");
  // An empty file is enough for qCdOpen to find a track; the folder has to be set before that
  // call.
  korv3test::writeFile("music/track02.ogg", "");
  plCdSetFolder("music");
  ASSERT_EQ(qCdOpen(nullptr), 1);
  OptionsSetCdVolume(0.5f);
  uint32_t gain = 0;
  ASSERT_EQ(plCdGetVolume(&gain), PL_CD_OK);
  // Half of 65535 is 32767.5, which no whole gain can match, hence the tolerance.
  EXPECT_NEAR(gain, 0.5 * 65535, 2);
  CGfxAndAudioOptionsState state;
  CGfxAudioOptionsDialog& d = *state.Screen();
  ASSERT_EQ(state.Enter(), 1);
  EXPECT_FLOAT_EQ(d.music.fraction, 0.5f);
  ASSERT_NE(d.music.image, nullptr);
  // A click a fifth of the way along the slider.
  const int x = d.music.GetX() + d.music.image->width / 5, y = d.music.GetY() + 2;
  click(d, x, y);
  EXPECT_NEAR(OptionsGetCdVolume(), 0.2f, 0.02f);
  ASSERT_EQ(plCdGetVolume(&gain), PL_CD_OK);
  EXPECT_NEAR(gain / 65535.0, OptionsGetCdVolume(), 0.001) << "the music's gain in the mix, at once";
  // Unlike the toggles of the game options screen, the slider has already written its option, and
  // BACK does not restore the 0.5.
  d.OnCommand(CGfxAudioOptionsDialog::kBack, 1, 0);
  EXPECT_NEAR(OptionsGetCdVolume(), 0.2f, 0.02f);
  ASSERT_EQ(plCdGetVolume(&gain), PL_CD_OK);
  EXPECT_NEAR(gain / 65535.0, 0.2, 0.02) << "BACK keeps it";
  state.Exit();
  // Closes the music and forgets the folder, so later tests do not find this disc.
  qCdClose();
  plCdSetFolder(nullptr);
}

TEST_F(OptionsScreensTest, AConfirmedDeviceChangeIsSavedAndEndsTheProgram) {
  restart(0xFF00 | 0xFF);
  OptionsSetVideoDevice(-1);
  CGameOptionsState game;
  CGfxAndAudioOptionsState gfx;
  // Links the two screens so that a confirmed device change can also apply what is still pending
  // on the game options screen.
  LinkOptionStates(&game, &gfx, nullptr);
  ASSERT_EQ(game.Enter(), 1);
  // Never accepted on its own screen; the intensity of 0 after the restart shows that the device
  // change carried it along.
  game.Screen()->difficulty.SelectValue(0);  // applied too when the program ends
  CGfxAudioOptionsDialog& d = *gfx.Screen();
  // Added by hand to give the list a device 0 to choose.
  d.videoDevice.AddItem("Test device", 0);
  ASSERT_EQ(gfx.Enter(), 1);
  EXPECT_EQ(d.deviceAtEntry, -1);
  d.videoDevice.SelectValue(0);
  // Device 0 differs from the -1 noted at entry, so this asks once. The answer 1 stores the device
  // and queues the exit.
  d.SyncOptions(true);
  EXPECT_EQ(gOptionsAsked, 1);
  EXPECT_TRUE(d.exitQueued);
  EXPECT_EQ(OptionsGetVideoDevice(), 0);
  gfx.Exit();
  game.Exit();
  restart(0xFF00 | 0xFF);
  EXPECT_EQ(OptionsGetVideoDevice(), 0);
  EXPECT_EQ(OptionsGetIntensity(), 0);
}

TEST_F(OptionsScreensTest, ADeviceChangeNotConfirmedKeepsTheDeviceButAppliesTheRest) {
  restart(0xFF00 | 0xFF);
  OptionsSetVideoDevice(-1);
  CGfxAndAudioOptionsState gfx;
  CGfxAudioOptionsDialog& d = *gfx.Screen();
  d.videoDevice.AddItem("Test device", 0);
  // None of these replies is 1, so each must count as a refusal. The device option stays at -1,
  // which lets every round start from the same state.
  for (int reply : {2, 0, 7}) {
    gOptionsAnswer = reply;
    ASSERT_EQ(gfx.Enter(), 1);
    d.videoDevice.SelectValue(0);
    // List value 2 is stored as level 0, which shows that the other settings are written despite
    // the refusal.
    d.objectDetail.SelectValue(2);
    d.SyncOptions(true);
    EXPECT_FALSE(d.exitQueued);
    EXPECT_EQ(OptionsGetVideoDevice(), -1) << reply;
    EXPECT_EQ(OptionsGetObjectLOD(), 0) << reply;
    gfx.Exit();
  }
  // Without a change nothing is asked.
  gOptionsAsked = 0;
  ASSERT_EQ(gfx.Enter(), 1);
  // The selection still matches the device at entry, so the sync goes through without the
  // question.
  d.SyncOptions(true);
  EXPECT_EQ(gOptionsAsked, 0);
  gfx.Exit();
}

TEST_F(OptionsScreensTest, TheGameOptionsScreenDrawsAsItsReference) {
  clear(rgb(0, 0, 0));
  // Puts a red warning image into the picture, as invincibility that is on counts as help.
  OptionsSetInvincible(1);
  CGameOptionsState state;
  ASSERT_EQ(state.Enter(), 1);
  frame(*state.Screen(), 630, 470);
  frame(*state.Screen(), 630, 470);
  // The reference contains text, so it is compared only where text can be drawn; elsewhere the
  // test just runs the drawing. An empty result from picture() means no difference to report.
  if (plTextAvailable()) {
    EXPECT_EQ(picture("gameOptions.ppm"), "");
  }
  state.Exit();
}

}  // namespace
