// The video module: devices and modes, opening the display, locking, presentation.
#include <cstring>

#include "gl/plGl.h"
#include "qImage.h"
#include "qTwoD.h"
#include "testSupport.h"
#include "vidFixture.h"

namespace {

// ---- devices --------------------------------------------------------------------------------

TEST_F(VidTest, BuiltInDeviceListIsPrintedAndKept) {
  // The whole printed text is compared, so a change in wording or blank lines of the enumeration
  // fails here.
  EXPECT_EQ(startModule(),
            "\nENUMERATE GRAPHICS DEVICES...\n"
            "\n0: Device [display] - Korv3 Display\n"
            "\nENUMERATE DRIVERS (display)...\n"
            "DRIVER:Korv3 HAL - Korv3 Hardware Rasteriser\n"
            "+++++OK\n");
  ASSERT_EQ(qVidGetDeviceCount(), 1);
  EXPECT_EQ(qVidGetDriverCount(), 1);
  const VidDevice* d = qVidGetDevice(0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->guidPointer, nullptr);  // the primary display
  std::string modes;
  for (int i = 0; i < d->modeCount; ++i) modes += std::string(d->modes[i].name) + " ";
  EXPECT_EQ(modes, "640x400x16 640x480x16 800x600x16 1024x768x16 1152x864x16 1280x1024x16 1600x1200x16 ");
  // No device is selected yet, so this is the name of the software driver; after a selection the
  // same call answers the hardware driver's name.
  EXPECT_STREQ(qVidGetDriverName(), "Brelk");
  EXPECT_STREQ(qVidGetDeviceName(), "Korv3 Display");
  // Index 1 is just past the one device in the table and answers 0.
  EXPECT_EQ(qVidGetDeviceFreeVideoMemory(1), 0u);
}

// Builds a driver entry in which only the fields the enumeration judges by are set: flags, colour
// model and depth formats.
plVidFakeDriver driver(const char* name, const char* desc, uint32_t flags, uint32_t colorModel, uint32_t depth) {
  plVidFakeDriver d;
  d.name = name;
  d.description = desc;
  d.hardware.flags = flags;
  d.hardware.colorModel = colorModel;
  d.hardware.depthBits = depth;
  return d;
}

plVidFakeDevice device(bool primary, uint8_t id, const char* name, const char* desc, uint32_t freeVideo) {
  plVidFakeDevice d;
  d.primary = primary;
  d.guid.bytes[0] = id;
  d.name = name;
  d.description = desc;
  d.totalVideoMemory = 16 << 20;
  d.freeVideoMemory = freeVideo;
  // The two 8 MB pools equal or exceed the free video memory most callers pass, so the mode limits
  // in those tests come from video memory.
  d.totalTextureMemory = d.freeTextureMemory = 8 << 20;  // not below the free video memory
  // The last two modes must not show up in the table: 320x240 is too small to be offered, though
  // it needs little memory, and the other is not 16-bit.
  d.modes = {{640, 400, 16}, {640, 480, 16}, {800, 600, 16}, {320, 240, 16}, {640, 480, 32}};
  return d;
}

// A driver is kept when it is hardware, has RGB colour and a 16-bit depth buffer; a device with no
// such driver is dropped. A mode needs 24 bytes of free video memory per pixel, so 640x480 needs
// 7372800 and 640x400 needs 6144000.
TEST_F(VidTest, DevicesWithoutUsableDriversAreDroppedAndModesNeedMemory) {
  plVidFakeDevice soft = device(true, 0, "soft", "Software Only", 8 << 20);
  soft.drivers = {driver("RGB Emulation", "Software emulation", 0, PLV_COLORMODEL_RGB, PLV_DEPTH_16)};
  plVidFakeDevice agp = device(false, 1, "agp", "AGP Card", 7372800);  // exactly 24 x 640 x 480
  // This is what adds [AGP] to the device's name and sets its AGP mark.
  agp.nonLocalMemory = true;
  agp.drivers = {driver("Mono", "Mono rasteriser", 1, PLV_COLORMODEL_MONO, PLV_DEPTH_16),
                 driver("Deep", "24-bit depth only", 1, PLV_COLORMODEL_RGB, PLV_DEPTH_24),
                 driver("HAL", "Hardware", 1, PLV_COLORMODEL_RGB, PLV_DEPTH_16)};
  // One byte short of what 640x480 needs, so this card keeps 640x400 alone.
  plVidFakeDevice small = device(false, 2, "small", "Small Card", 7372799);
  small.drivers = {driver("HAL", "Hardware", 1, PLV_COLORMODEL_RGB, PLV_DEPTH_16)};
  plVidSetDeviceList({soft, agp, small});

  EXPECT_EQ(startModule(),
            "\nENUMERATE GRAPHICS DEVICES...\n"
            "\n0: Device [soft] - Software Only\n"
            "\nENUMERATE DRIVERS (soft)...\n"
            "DRIVER:RGB Emulation - Software emulation\n"
            "-----SKIPPED - Does not interface with hardware\n"
            "No useable drivers\n"
            "\n1: Device [agp] - AGP Card\n"
            "\nENUMERATE DRIVERS (agp[AGP])...\n"
            "DRIVER:Mono - Mono rasteriser\n"
            "-----SKIPPED - Does not support RGB color\n"
            "DRIVER:Deep - 24-bit depth only\n"
            "-----SKIPPED - Does not support 16-bit Z buffer\n"
            "DRIVER:HAL - Hardware\n"
            "+++++OK\n"
            "\n2: Device [small] - Small Card\n"
            "\nENUMERATE DRIVERS (small)...\n"
            "DRIVER:HAL - Hardware\n"
            "+++++OK\n");
  // The log numbers the devices as found, but the table closes the gap: the AGP card was printed
  // as 1 and is entry 0.
  ASSERT_EQ(qVidGetDeviceCount(), 2);
  EXPECT_EQ(qVidGetDriverCount(), 2);
  const VidDevice* a = qVidGetDevice(0);
  EXPECT_STREQ(a->name, "agp[AGP]");
  EXPECT_EQ(a->index, 0);
  EXPECT_EQ(qVidDeviceHasAGP(0), 1);
  // 640x400 and 640x480. 800x600 would need 11520000 bytes.
  ASSERT_EQ(a->modeCount, 2);
  EXPECT_STREQ(a->modes[1].name, "640x480x16");
  EXPECT_EQ(a->drivers[0].hardwareDescription.maxTextureWidth, 256u);
  EXPECT_EQ(a->drivers[0].hardwareDescription.maxTextureHeight, 256u);
  const VidDevice* s = qVidGetDevice(1);
  ASSERT_EQ(s->modeCount, 1);
  EXPECT_STREQ(s->modes[0].name, "640x400x16");
  EXPECT_STREQ(qVidGetDeviceName(), "AGP Card");

  // Selecting a device installs the Direct3D driver and forgets the AGP mark.
  EXPECT_EQ(qVidSelectDevice(1), 1);
  EXPECT_EQ(qVidHardwareMode, 1);
  EXPECT_STREQ(qVidGetDriverName(), "Hardware");
  EXPECT_EQ(qVidSelectDevice(0), 1);
  // -1 asks for software rendering and answers 0, the same answer as for an index that is not in
  // the table.
  EXPECT_EQ(qVidSelectDevice(-1), 0);
  EXPECT_EQ(qVidDeviceHasAGP(0), 0);
  // An index the table does not hold falls back to software rendering with a report.
  EXPECT_EQ(qVidSelectDevice(7), 0);
  EXPECT_EQ(qVidHardwareMode, 0);
  EXPECT_EQ(qErrCount("no device 7"), 1);
}

TEST_F(VidTest, TablesStopAtTheirLimits) {
  std::vector<plVidFakeDevice> list;
  const char* names[] = {"d0", "d1", "d2", "d3", "d4"};
  for (uint8_t i = 0; i < 5; ++i) {
    plVidFakeDevice d = device(false, static_cast<uint8_t>(i + 1), names[i], names[i], 64 << 20);
    // The first device brings one driver too many, the others one each. A colour model of 0 is
    // accepted here, unlike the mono one.
    for (int k = 0; k < (i == 0 ? 5 : 1); ++k) d.drivers.push_back(driver("HAL", "Hardware", 1, 0, PLV_DEPTH_16));
    list.push_back(d);
  }
  plVidSetDeviceList(list);
  std::string log = startModule();
  // The fifth device is still printed before the full table is noticed, but its drivers are not
  // listed.
  EXPECT_NE(log.find("\n4: Device [d4] - d4\n\nCan't handle this many devices - IGNORING THE REST"), std::string::npos);
  EXPECT_EQ(qVidGetDeviceCount(), 4);
  EXPECT_EQ(qVidGetDevice(0)->driverCount, 4);
  EXPECT_EQ(qErrCount("Maximum number of Direct3D drivers exceeded"), 1);
  // Four drivers of the first device and one of each of the three others: 4 + 1 + 1 + 1.
  EXPECT_EQ(qVidGetDriverCount(), 7);

  // Nothing kept: the first record stays empty and software rendering still opens.
  plVidFakeDevice soft = device(true, 0, "soft", "Software Only", 8 << 20);
  soft.drivers = {driver("RGB Emulation", "Software emulation", 0, PLV_COLORMODEL_RGB, PLV_DEPTH_16)};
  plVidSetDeviceList({soft});
  startModule();
  EXPECT_EQ(qVidGetDeviceCount(), 0);
  EXPECT_STREQ(qVidGetDeviceName(), "");
  open(5);
}

TEST_F(VidTest, MemoryQueriesAndCaps) {
  // Starting at 1 shows that a failed query writes 0 into its results and does not leave them
  // alone.
  uint32_t total = 1, free = 1;
  EXPECT_EQ(qVidQueryVideoMemory(0, &total, &free), 0);  // software rendering
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(qVidHasCaps(3), 1);
  EXPECT_EQ(qVidQueryTextureMemory(0, &total, &free), 0);  // no display device object yet
  qVidSelectDevice(0);
  ASSERT_EQ(qVidQueryVideoMemory(0, &total, &free), 1);
  EXPECT_EQ(total, 64u << 20);
  EXPECT_EQ(free, (64u << 20) - 2048000u);  // one pool for display and textures
  EXPECT_EQ(qVidHasCaps(3), 1);
  qVidSelectDevice(-1);
  open(5);
  // Works in software rendering too, once a display is open; the same kind of query failed above
  // before there was one.
  ASSERT_EQ(qVidQueryTextureMemory(-1, &total, &free), 1);
  EXPECT_EQ(total, 64u << 20);
}

// ---- modes and the pixel format -------------------------------------------------------------------

TEST_F(VidTest, ModeSizes) {
  // Modes 2 and 3 render at half the width and height and are doubled on the display, for example
  // 320x200 shown at 640x400. From mode 4 on both sizes are equal.
  struct Case {
    int id, renderW, renderH, displayW, displayH, doubled;
  } cases[] = {{2, 320, 200, 640, 400, 1},   {3, 320, 240, 640, 480, 1},     {4, 640, 400, 640, 400, 0},
               {5, 640, 480, 640, 480, 0},   {6, 800, 600, 800, 600, 0},     {7, 1024, 768, 1024, 768, 0},
               {8, 1152, 864, 1152, 864, 0}, {9, 1280, 1024, 1280, 1024, 0}, {10, 1600, 1200, 1600, 1200, 0}};
  for (const Case& c : cases) {
    qVidSetModeSize(c.id);
    EXPECT_EQ(qVidRenderSurface.width, c.renderW) << c.id;
    EXPECT_EQ(qVidRenderSurface.height, c.renderH) << c.id;
    EXPECT_EQ(qVidDisplaySurface.width, c.displayW) << c.id;
    EXPECT_EQ(qVidWindowSurface.height, c.displayH) << c.id;
    EXPECT_EQ(qVidPixelDoubled, c.doubled) << c.id;
    EXPECT_EQ(qVidBitsPerPixel, 16);
  }
  // An unknown mode changes nothing: the size is still the 1600 of mode 10, the last one set
  // above.
  for (int bad : {1, 11, -3}) {
    qVidSetModeSize(bad);
    EXPECT_EQ(qVidRenderSurface.width, 1600) << bad;
  }
}

TEST_F(VidTest, OpenSetsUpTheScreenFormat) {
  struct Case {
    const char* what;
    plVidPixelFormat format;
    // Green bits and the packed white expected. 5-5-5 leaves the top bit clear, so its white is
    // 0x7FFF.
    int green;
    uint32_t white;
  } cases[] = {{"5-6-5", {16, 0xF800, 0x07E0, 0x001F}, 6, 0xFFFF},
               {"5-5-5", {16, 0x7C00, 0x03E0, 0x001F}, 5, 0x7FFF},
               {"green 0xFF00 counts as 5-6-5", {16, 0xF800, 0xFF00, 0x001F}, 6, 0xFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The format must be requested before the open, which is when the masks are read from the
    // display.
    plVidRequestPixelFormat(c.format);
    open(5);
    for (const VidSurface* s : {&qVidRenderSurface, &qVidDisplaySurface, &qVidWindowSurface}) {
      EXPECT_NE(s->surface, nullptr);
      EXPECT_EQ(s->width, 640);
      EXPECT_EQ(s->height, 480);
      EXPECT_EQ(s->ready, 1);
      EXPECT_EQ(s->locked, 0);
    }
    EXPECT_EQ(qVidPixelDoubled, 0);
    int r, g, b;
    qVidGetChannelBits(&r, &g, &b);
    EXPECT_EQ(g, c.green);
    uint32_t gm;
    qVidGetChannelMasks(nullptr, &gm, nullptr);
    // The mask is reported as the display gave it, even 0xFF00, although that format is treated as
    // having six green bits.
    EXPECT_EQ(gm, c.format.greenMask);
    EXPECT_EQ(qVidRGBToPixel(255, 255, 255), c.white);
    EXPECT_EQ(plVidCurrentDisplay().width, 640);
    EXPECT_TRUE(plVidCurrentDisplay().fullScreen);
    // A second open would be refused, so each format needs its own close.
    EXPECT_EQ(qVidClose(), 0);
  }
}

TEST_F(VidTest, PixelPacking) {
  qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  int rs, gs, bs;
  qVidGetChannelShifts(&rs, &gs, &bs);
  // The shifts put an 8-bit channel under its mask: red 8 to the left, green 3 to the left, blue 3
  // to the right.
  EXPECT_EQ(rs, 8);
  EXPECT_EQ(gs, 3);
  EXPECT_EQ(bs, 3);
  // 8 << 8 = 0x0800, 4 << 3 = 0x0020 and 8 >> 3 = 0x0001 add up to 0x0821. These are the smallest
  // values that survive the masks in 5-6-5.
  EXPECT_EQ(qVidRGBToPixel(8, 4, 8), 0x0821u);
  EXPECT_EQ(qVidRGBToPixel(255, 0, 0), 0xF800u);
  const float c[3] = {7.5f, 3.6f, 8.4f};  // rounded to 8, 4, 8
  EXPECT_EQ(qVidColorToPixel(c), 0x0821u);
  qVidSetPixelFormat(5, 5, 5, 0x7C00, 0x03E0, 0x001F);
  qVidGetChannelShifts(&rs, &gs, &bs);
  EXPECT_EQ(rs, 7);
  EXPECT_EQ(gs, 2);
  // 255 << 2 = 0x3FC, and the mask leaves 0x03E0.
  EXPECT_EQ(qVidRGBToPixel(0, 255, 0), 0x03E0u);
  qVidSetPixelFormat(0, 0, 0, 0, 0, 0);  // before a display: no format, no pixel
  EXPECT_EQ(qVidRGBToPixel(255, 255, 255), 0u);
}

// Masks that are neither 5-6-5 nor 5-5-5 end the open with two reports, one for the cause and one
// for the failed mode, and the surfaces made so far are released.
TEST_F(VidTest, UnknownPixelFormatFailsTheOpen) {
  plVidRequestPixelFormat({16, 0xF000, 0x0F00, 0x00F0});
  EXPECT_NE(qVidOpen(window, 0, 1, 5), 0);
  EXPECT_EQ(qErrCount("Unrecognized pixel format"), 1);
  EXPECT_EQ(qErrCount("Failed to set video mode"), 1);
  EXPECT_EQ(qVidIsOpenQuery(), 0);
  EXPECT_EQ(plVidLiveSurfaceCount(), 0);
}

TEST_F(VidTest, OpenAndCloseTwice) {
  open(5);
  // A second open is refused and leaves the first display open, as the successful close below
  // shows.
  EXPECT_EQ(qVidOpen(window, 0, 1, 5), QVID_ERR_ALREADY_OPEN);
  EXPECT_FALSE(plCursorVisible());
  EXPECT_EQ(qVidClose(), 0);
  EXPECT_EQ(qVidClose(), QVID_ERR_NOT_OPEN);
  // The cursor is hidden from the open until the close.
  EXPECT_TRUE(plCursorVisible());
  EXPECT_EQ(qVidSetMode(5), QVID_ERR_NOT_OPEN);
  EXPECT_FALSE(plVidCurrentDisplay().modeSet);
}

TEST_F(VidTest, Direct3DOpenFailsCleanlyWithoutA3DDevice) {
  // Selecting the device still succeeds without a 3-D device; the failure comes in the open, which
  // has to undo what it built.
  plGlSelect("none");
  ASSERT_EQ(qVidSelectDevice(0), 1);
  EXPECT_NE(qVidOpen(window, 1, 1, 5), 0);
  EXPECT_EQ(qErrCount("Failed to set video mode"), 1);
  EXPECT_EQ(qVidIsOpenQuery(), 0);
  EXPECT_EQ(qVidWindowSurface.surface, nullptr);
  EXPECT_EQ(plVidLiveSurfaceCount(), 0);
  // Software rendering still opens afterwards.
  qVidSelectDevice(-1);
  open(5);
  // Back to the default selection, which otherwise would stay on "none" for whatever runs next.
  plGlSelect(nullptr);
}

// The frame number runs on through a mode change and through a close and reopen, so stamps taken
// earlier never meet a repeated number. Only the start of the module sets it to 0.
TEST_F(VidTest, ModeChangeRebuildsTheSurfacesAndKeepsTheFrameStamp) {
  open(5);
  for (int i = 0; i < 3; ++i) qVidPresent(nullptr, nullptr, 0, 0);
  EXPECT_EQ(qVidFrameNumber, 3u);
  ASSERT_EQ(qVidSetMode(3), 0);
  EXPECT_EQ(qVidRenderSurface.width, 320);
  // In full screen the display surface is the back buffer attached to the primary, not a surface
  // of its own.
  EXPECT_EQ(qVidDisplaySurface.attached, 1);
  EXPECT_EQ(plVidCurrentDisplay().width, 640);
  EXPECT_EQ(plVidLiveSurfaceCount(), 3);  // the flipping primary, its back buffer, the render surface
  qVidClose();
  open(7);
  EXPECT_EQ(qVidFrameNumber, 3u);  // not sent back by a reopen either
  qVidPresent(nullptr, nullptr, 0, 0);
  EXPECT_EQ(qVidFrameNumber, 4u);
  qVidClose();
  startModule();  // only the module start begins again
  EXPECT_EQ(qVidFrameNumber, 0u);
}

TEST_F(VidTest, ClientRectIsReadFromTheWindow) {
  open(5);
  EXPECT_EQ(qVidUpdateClientRect(), 0);
  EXPECT_EQ(qVidGetClientRect().right, 640);
  EXPECT_EQ(qVidOnActivate(), 0);
}

// ---- locking ---------------------------------------------------------------------------------------

TEST_F(VidTest, LockingTheRenderSurfaceSetsEveryTarget) {
  open(5);
  ASSERT_EQ(qVidLockRenderSurface(), 0);
  int w = 0, h = 0, pitch = 0;
  // Locking hands the same pixel pointer to the rasteriser, the effects and the 2-D drawing, so
  // all three draw into the render surface.
  EXPECT_EQ(qRndrGetTarget(nullptr, nullptr, nullptr, &pitch), qVidRenderSurface.pixels);
  EXPECT_EQ(pitch, qVidRenderSurface.pitch);
  EXPECT_EQ(qRndrGetEffectTarget(&w, &h, nullptr), qVidRenderSurface.pixels);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(qTwoDGetDrawTarget(nullptr, nullptr, nullptr), qVidRenderSurface.pixels);
  EXPECT_EQ(qVidIsRenderLocked(), 1);
  EXPECT_EQ(qVidUnlockRenderSurface(), 0);
  EXPECT_EQ(qVidIsRenderLocked(), 0);
  // Closing releases the surfaces: no target may keep pointing into them, or a widget drawn
  // after the close writes freed memory.
  EXPECT_EQ(qVidClose(), 0);
  EXPECT_EQ(qRndrGetTarget(nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(qRndrGetEffectTarget(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(qTwoDGetDrawTarget(nullptr, nullptr, nullptr), nullptr);
}

TEST_F(VidTest, AFailedLockLeavesNoTarget) {
  open(5);
  // Without a count the fault strikes once, on the next lock.
  plVidInjectFault(PLV_OP_LOCK, PLVERR_GENERIC);
  EXPECT_EQ(qVidLockRenderSurface(), QVID_ERR_GENERAL);
  EXPECT_EQ(qErrCount("DirectDraw Error [PLVERR_GENERIC]"), 1);
  // A failed lock clears the three targets, so drawing that ignores the error has no old pointer
  // to write through.
  EXPECT_EQ(qRndrGetTarget(nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(qRndrGetEffectTarget(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(qTwoDGetDrawTarget(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(qVidIsRenderLocked(), 0);
  // A lost surface is restored and locked again.
  plVidInjectFault(PLV_OP_LOCK, PLVERR_SURFACELOST);
  // The lost-surface answer is not passed on: the surface is restored and the second attempt, with
  // the fault used up, succeeds.
  EXPECT_EQ(qVidLockRenderSurface(), 0);
  EXPECT_NE(qRndrGetTarget(nullptr, nullptr, nullptr, nullptr), nullptr);
  qVidUnlockRenderSurface();
  // The same for the display surface where it is locked (pixel-doubled modes).
  ASSERT_EQ(qVidSetMode(3), 0);
  plVidInjectFault(PLV_OP_LOCK, PLVERR_GENERIC);
  EXPECT_EQ(qVidLockDisplaySurface(), QVID_ERR_GENERAL);
  EXPECT_EQ(qTwoDGetDrawTarget(nullptr, nullptr, nullptr), nullptr);
}

TEST_F(VidTest, PixelDoubledDisplayPointerStaysValidAfterItsUnlock) {
  open(3);
  ASSERT_EQ(qVidLockDisplaySurface(), 0);
  // In a pixel-doubled mode the lock call fetches the pointer and unlocks at once, so success does
  // not mean the surface is still locked.
  EXPECT_EQ(qVidDisplaySurface.locked, 0);
  uint16_t* p = qTwoDGetDrawTarget(nullptr, nullptr, nullptr);
  ASSERT_EQ(p, qVidDisplaySurface.pixels);
  p[0] = 0xF800;  // drawn after the unlock: our surfaces keep their memory
  ASSERT_EQ(qVidPresent(nullptr, nullptr, 1, 1), 0);
  EXPECT_EQ(plVidLastFrame().pixels[0], 0xF800);
}

TEST_F(VidTest, WindowSurfaceIsNotLockedInAWindow) {
  open(5, 0);
  // In a window the call answers success without locking, so callers need no case of their own for
  // it.
  EXPECT_EQ(qVidLockWindowSurface(), 0);
  EXPECT_EQ(qVidWindowSurface.locked, 0);
  EXPECT_FALSE(plVidCurrentDisplay().fullScreen);
}

TEST_F(VidTest, ClearFillsWithTheClearColourWhenEnabled) {
  open(5);
  qVidSetClearColor(0x1234);
  EXPECT_EQ(qVidClearRenderSurface(nullptr), 0);  // clearing is off at start
  EXPECT_EQ(qVidRenderSurface.pixels[0], 0);
  EXPECT_EQ(ClearScreenBuffer(1), 0);
  // Right and bottom are exclusive: columns 10 to 29 and rows 20 to 39 are filled, and row 40
  // keeps its 0.
  VidRect r{10, 20, 30, 40};
  EXPECT_EQ(qVidClearRenderSurface(&r), 0);
  EXPECT_EQ(rowOf(qVidRenderSurface, 20)[10], 0x1234);
  EXPECT_EQ(rowOf(qVidRenderSurface, 39)[29], 0x1234);
  EXPECT_EQ(rowOf(qVidRenderSurface, 40)[29], 0);
  // The call answers the previous setting, so a caller can switch clearing on for a moment and put
  // the old value back.
  EXPECT_EQ(ClearScreenBuffer(0), 1);
  // Answers success, so the call can be made whichever driver is in use.
  EXPECT_EQ(qVidClearZBuffer(nullptr), 0);  // no z-buffer without Direct3D
}

// ---- presentation -------------------------------------------------------------------------------

// A 320 x 240 test card: colour ramps over a checker board and a diagonal line.
uint16_t card(int x, int y) {
  // Needs an open display, since the pixel format decides the packing. The white diagonal makes a
  // shift by a single pixel visible, which the slow ramps alone would hide.
  if (x == y) return static_cast<uint16_t>(qVidRGBToPixel(255, 255, 255));
  const int checker = ((x / 20) + (y / 20)) & 1;
  // Red runs from 0 at the left to 319 x 255 / 319 = 255 at the right and green likewise down the
  // 240 rows; blue changes with each 20-pixel square.
  return static_cast<uint16_t>(qVidRGBToPixel(static_cast<uint8_t>(x * 255 / 319), static_cast<uint8_t>(y * 255 / 239),
                                              static_cast<uint8_t>(checker ? 192 : 32)));
}

TEST_F(VidTest, PixelDoubledModeShowsTheRenderSurfaceEnlarged) {
  open(3);
  ASSERT_EQ(qVidRenderSurface.width, 320);
  ASSERT_EQ(qVidLockRenderSurface(), 0);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) rowOf(qVidRenderSurface, y)[x] = card(x, y);
  qVidUnlockRenderSurface();
  // The doubling happens in this blit; the present then shows the display surface as it is.
  ASSERT_EQ(qVidDriver.BlitRenderToDisplay(nullptr, nullptr), 0);
  ASSERT_EQ(qVidPresent(nullptr, nullptr, 0, 0), 0);
  const plVidFrame& f = plVidLastFrame();
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  // An empty string means the frame matches the stored picture. 640 * 2 is the length of a row in
  // bytes.
  EXPECT_EQ(
      korv3test::comparePicture16(korv3test::testDir() + "/mode3_card.ppm", f.pixels.data(), 640, 480, 640 * 2, 6), "");
  // The odd steps land on even and odd coordinates alike, so both halves of the doubled pixels are
  // sampled in each direction.
  for (int y = 0; y < 480; y += 7)
    for (int x = 0; x < 640; x += 5) ASSERT_EQ(f.pixels[y * 640 + x], card(x / 2, y / 2)) << x << "," << y;
}

TEST_F(VidTest, PresentWithoutSurfacesAndWhileHeld) {
  EXPECT_EQ(qVidPresent(nullptr, nullptr, 0, 0), QVID_ERR_NO_SURFACE);  // display not open
  // The number goes up even though there was nothing to present to.
  EXPECT_EQ(qVidFrameNumber, 1u);
  open(5);
  const uint32_t frame = qVidFrameNumber;
  const uint64_t shown = plVidPresentCount();
  // 0 adds a hold and 1 takes one away; the answer is the number of holds left, so holds nest and
  // output resumes when the last one is released.
  EXPECT_EQ(qVidHoldOutput(0), 1);
  EXPECT_EQ(qVidHoldOutput(0), 2);
  // While held, a present answers the number of holds, shows nothing and does not count a frame.
  EXPECT_EQ(qVidPresent(nullptr, nullptr, 0, 0), 2);
  EXPECT_EQ(qVidFrameNumber, frame);
  EXPECT_EQ(plVidPresentCount(), shown);
  EXPECT_EQ(qVidHoldOutput(1), 1);
  EXPECT_EQ(qVidHoldOutput(1), 0);
  EXPECT_EQ(qVidHoldOutput(1), 0);  // an unbalanced release does not go below 0
  EXPECT_EQ(qVidPresent(nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(qVidFrameNumber, frame + 1);
  EXPECT_EQ(plVidPresentCount(), shown + 1);
  EXPECT_EQ(qVidDriver.PresentDone(), 1);
}

// Each double-buffered present exchanges the render and display surfaces, so after an odd number
// of presents the render surface is the former display object. Pointers to either surface must be
// fetched again after a present.
TEST_F(VidTest, DoubleBufferedPresentSwapsBackAfterTwo) {
  open(5);
  plVidSurface* render = qVidRenderSurface.surface;
  plVidSurface* display = qVidDisplaySurface.surface;
  EXPECT_EQ(qVidSetDoubleBuffer(1), 0);
  for (int i = 1; i <= 2; ++i) {
    ASSERT_EQ(qVidPresent(nullptr, nullptr, 0, 0), 0);
    // Exactly one of the two is page-locked after each present.
    EXPECT_EQ(qVidRenderSurface.pageLocked + qVidDisplaySurface.pageLocked, 1) << i;
    EXPECT_EQ(qVidRenderSurface.surface, i == 1 ? display : render) << i;
  }
  EXPECT_EQ(qVidDisplaySurface.surface, display);
  // Composed on the display: nothing is exchanged.
  ASSERT_EQ(qVidPresent(nullptr, nullptr, 1, 1), 0);
  EXPECT_EQ(qVidRenderSurface.surface, render);
  // Switching off copies the last picture back into the render surface.
  qVidLockDisplaySurface();
  qVidDisplaySurface.pixels[0] = 0x4321;
  // Answers the previous setting, and the picture on the display surface is carried over, so
  // drawing can go on from the last frame.
  EXPECT_EQ(qVidSetDoubleBuffer(0), 1);
  EXPECT_EQ(qVidRenderSurface.pixels[0], 0x4321);
}

TEST_F(VidTest, AFailedPageLockIsAnError) {
  open(5);
  qVidSetDoubleBuffer(1);
  const uint32_t frame = qVidFrameNumber;
  plVidInjectFault(PLV_OP_PAGELOCK, PLVERR_OUTOFMEMORY);
  EXPECT_EQ(qVidPresent(nullptr, nullptr, 0, 0), QVID_ERR_GENERAL);
  EXPECT_EQ(qErrCount("DirectDraw Error [PLVERR_OUTOFMEMORY]"), 1);
  EXPECT_EQ(qVidFrameNumber, frame + 1);  // counted whatever the driver answered
  // A failed page lock leaves the flag clear, so a later present does not try to unlock it.
  EXPECT_EQ(qVidDisplaySurface.pageLocked, 0);
  // This fault waits for the first page unlock. The next present has nothing page-locked and just
  // locks; the one after must unlock that surface and meets the fault.
  plVidInjectFault(PLV_OP_PAGEUNLOCK, PLVERR_GENERIC);
  EXPECT_EQ(qVidPresent(nullptr, nullptr, 0, 0), 0);  // nothing to unlock yet
  EXPECT_EQ(qVidPresent(nullptr, nullptr, 0, 0), QVID_ERR_GENERAL);
}

TEST_F(VidTest, DoubleBufferingIsOffInPixelDoubledModes) {
  open(3);
  EXPECT_EQ(qVidSetDoubleBuffer(1), 0);
  // The request is ignored without an error: the call answers the old setting, 0, and the switch
  // stays off.
  EXPECT_EQ(qVidDoubleBuffer, 0);
}

TEST_F(VidTest, LostScreenIsRestoredDuringPresent) {
  open(5);
  plVidInjectFault(PLV_OP_BLT, PLVERR_SURFACELOST);
  EXPECT_EQ(qVidPresent(nullptr, nullptr, 0, 0), 0);
  // More lost-surface answers than the present is willing to retry, so it must end with an error.
  plVidInjectFault(PLV_OP_BLT, PLVERR_SURFACELOST, 100);
  EXPECT_EQ(qVidPresent(nullptr, nullptr, 0, 0), QVID_ERR_GENERAL);  // gives up instead of hanging
  plVidClearFaults();
}

// The bracket is a flag and not a count: one end closes the scene however often it was begun, and
// an end without a scene does nothing.
TEST_F(VidTest, SceneBracketIgnoresASecondBegin) {
  qVidBeginScene();
  qVidBeginScene();
  EXPECT_EQ(qVidSceneOpen, 1);
  qVidEndScene();
  EXPECT_EQ(qVidSceneOpen, 0);
  qVidEndScene();
  EXPECT_EQ(qVidSceneOpen, 0);
}

TEST_F(VidTest, ReportedErrorsCarryTheirName) {
  // 0 means no error and passes through; other codes become -1, and a code without a known name is
  // still reported.
  EXPECT_EQ(qVidReportError(0, "f", 1), 0);
  EXPECT_EQ(qVidReportError(PLVERR_SURFACEBUSY, "f", 1), -1);
  EXPECT_EQ(qVidReportError(42, "f", 1), -1);
  EXPECT_EQ(qErrCount("DirectDraw Error [PLVERR_SURFACEBUSY]"), 1);
  EXPECT_EQ(qErrCount("DirectDraw Error [Unknown Error]"), 1);
}

// ---- images, blits and text -----------------------------------------------------------------------

Image* solidImage(int w, int h, uint16_t pixel) {
  Image* img = qImgCreate();
  // Allocated with malloc because the image is flagged below as the owner of its pixels; callers
  // release both with qImgFree.
  auto* px = static_cast<uint16_t*>(std::malloc(static_cast<size_t>(w) * h * 2));
  for (int i = 0; i < w * h; ++i) px[i] = pixel;
  qImgSetSize(img, w, h);
  qImgSetFlags(img, QIMG_TWO_BYTES | QIMG_OWNS_PIXELS);
  qImgSetPixels(img, px, nullptr);
  return img;
}

TEST_F(VidTest, ImagesBlitThroughSurfacesOverTheirOwnPixels) {
  open(5);
  Image* img = solidImage(8, 4, 0x07E0);
  uint16_t* own = img->pixels;
  EXPECT_EQ(qVidBlitImage(img, 0, 0, nullptr), -1);  // no surface yet
  ASSERT_NE(qVidDDCreateImageSurface(img, PLV_CAPS_SYSTEMMEMORY), nullptr);
  EXPECT_EQ(img->pixels, own);
  EXPECT_EQ(qVidDDCreateImageSurface(img, PLV_CAPS_SYSTEMMEMORY), nullptr);  // has one already
  own[1] = 0;  // black is the key: drawn only without alpha
  struct Case {
    // The result is 0 when the blit was done or just missed the left edge. Further left it is x
    // plus the width, -20 + 8 = -12; past the right or bottom edge it is 1.
    int x, y, result;
    uint16_t atFirst;
  } cases[] = {{636, 478, 0, 0x07E0}, {640, 0, 1, 0}, {-8, 0, 0, 0}, {-20, 0, -12, 0}, {0, 480, 1, 0}};
  for (const Case& c : cases) {
    ClearScreenBuffer(1);
    qVidClearDisplaySurface(nullptr);
    EXPECT_EQ(qVidBlitImage(img, c.x, c.y, nullptr), c.result) << c.x << "," << c.y;
    // The first pixel can be looked up only where the image's corner lies on the display. At (636,
    // 478) the 8 x 4 image is cut to its first 4 x 2 pixels.
    if (c.result == 0 && c.x >= 0) {
      EXPECT_EQ(rowOf(qVidDisplaySurface, c.y)[c.x], c.atFirst);
    }
  }
  // Clipped on the left: the picture starts at the image's third column.
  own[2] = 0xF800;
  EXPECT_EQ(qVidBlitImage(img, -2, 0, nullptr), 0);
  EXPECT_EQ(rowOf(qVidDisplaySurface, 0)[0], 0xF800);
  // With alpha the blit is keyed: black pixels leave the display as it was.
  img->flags |= QIMG_HAS_ALPHA;
  qVidClearDisplaySurface(nullptr);
  // A colour that is neither the black key nor found in the image, so a skipped pixel can be told
  // from a drawn one.
  qVidSetClearColor(0x1111);
  qVidClearDisplaySurface(nullptr);
  EXPECT_EQ(qVidBlitImage(img, 0, 0, nullptr), 0);
  EXPECT_EQ(rowOf(qVidDisplaySurface, 0)[1], 0x1111);
  EXPECT_EQ(rowOf(qVidDisplaySurface, 0)[0], 0x07E0);
  const int live = plVidLiveSurfaceCount();
  qImgFree(img);
  // Freeing the image also releases the surface made over its pixels.
  EXPECT_EQ(plVidLiveSurfaceCount(), live - 1);
}

TEST_F(VidTest, BlitImageSlotMakesTheSurfaceAndStretches) {
  open(5);
  Image* img = solidImage(2, 2, 0x001F);
  VidRect dest{10, 10, 14, 14};
  // Unlike qVidBlitImage, this slot makes the missing surface itself. The 2 x 2 image is stretched
  // over columns and rows 10 to 13; 14 is exclusive and stays black.
  EXPECT_EQ(qVidDriver.BlitImage(img, 0, nullptr, &dest), 0);
  EXPECT_NE(img->surface, nullptr);
  EXPECT_EQ(rowOf(qVidDisplaySurface, 13)[13], 0x001F);
  EXPECT_EQ(rowOf(qVidDisplaySurface, 14)[14], 0);
  EXPECT_EQ(qVidDriver.CreateImageSurface(img), nullptr);  // only pixel-doubled or AGP
  qImgFree(img);
}

TEST_F(VidTest, TextScratchBitmap) {
  EXPECT_EQ(qVidGetTextBitmap(), nullptr);
  open(5);
  Image* img = solidImage(4, 2, 0x1111);
  VidTextBitmap* dc = nullptr;
  ASSERT_EQ(qVidDriver.GetTextDC(img, &dc), 0);
  ASSERT_NE(dc, nullptr);
  // The bitmap has the width of the screen and not the 4 of the image: it is a scratch area, of
  // which the image takes the top left part.
  EXPECT_EQ(dc->width, 640);
  dc->pixels[0] = 0xFFFF;  // as if a letter was drawn there
  // The pitch is in bytes, so half of it is one row of 16-bit pixels. This is row 1, column 3,
  // which lands at index 4 + 3 of the image, whose rows are 4 wide.
  dc->pixels[dc->pitch / 2 + 3] = 0xF800;
  ASSERT_EQ(qVidDriver.CopyTextImage(img), 0);
  EXPECT_EQ(img->pixels[0], 0xFFFF);
  EXPECT_EQ(img->pixels[1], 0x1111);  // black in the bitmap leaves the image as it was
  EXPECT_EQ(img->pixels[4 + 3], 0xF800);
  qImgFree(img);
}

}  // namespace
