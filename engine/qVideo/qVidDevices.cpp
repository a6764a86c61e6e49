// Display devices, their Direct3D drivers and display modes: listed once at module start,
// then chosen by the game's device selection.
#include <cstdio>
#include <cstring>

#include "qError.h"
#include "qVidState.h"

namespace {

// Copies at most size - 1 characters and terminates.
void copyText(char* dst, size_t size, const char* src) { std::snprintf(dst, size, "%s", src ? src : ""); }

// Returning true goes on to the next mode, false ends the listing. A device whose memory could not
// be read has displayMemory 0 and gets no modes.
bool enumMode(int width, int height, int bitsPerPixel, void* ctx) {
  VidDevice& d = *static_cast<VidDevice*>(ctx);
  if (bitsPerPixel != 16 || width < 640 || d.displayMemory <= 0) return true;
  // Asks for 24 bytes per pixel, in 64 bits so that the product cannot overflow. With 8,388,608
  // bytes, 640 x 480 needs 7,372,800 and is kept, while 800 x 600 needs 11,520,000 and is skipped.
  if (static_cast<int64_t>(d.displayMemory) < 24LL * width * height) return true;
  if (d.modeCount >= QVID_MAX_MODES) return false;
  VidMode& m = d.modes[d.modeCount++];
  m.width = width;
  m.height = height;
  m.bitsPerPixel = bitsPerPixel;
  m.kind = 1;
  std::snprintf(m.name, sizeof m.name, "%dx%dx%d", width, height, bitsPerPixel);
  return true;
}

// Appends a driver to the device passed as ctx when it passes three tests: hardware flags, RGB
// colour and a 16-bit depth buffer. A failed test skips just that driver; a full table ends the
// listing.
bool enumDriver(const plVidGuid* guid, const char* description, const char* name, const plVid3DDriverDesc* hw,
                void* ctx) {
  VidDevice& d = *static_cast<VidDevice*>(ctx);
  std::printf("DRIVER:%s - %s\n", name, description);
  if (!hw || hw->flags == 0) {
    std::printf("-----SKIPPED - Does not interface with hardware\n");
    return true;
  }
  // A colour model of 0 passes; only a model that is given and lacks RGB is skipped.
  if (hw->colorModel != 0 && !(hw->colorModel & PLV_COLORMODEL_RGB)) {
    std::printf("-----SKIPPED - Does not support RGB color\n");
    return true;
  }
  if (!(hw->depthBits & PLV_DEPTH_16)) {
    std::printf("-----SKIPPED - Does not support 16-bit Z buffer\n");
    return true;
  }
  if (d.driverCount >= QVID_MAX_DRIVERS) {
    QVID_FAIL("Maximum number of Direct3D drivers exceeded");
    return false;
  }
  VidDriver& drv = d.drivers[d.driverCount];
  std::memset(&drv, 0, sizeof drv);
  // The pointer refers to the copy inside the record, so it holds only while the record stays in
  // place. Without a guid it stays null from the memset.
  if (guid) {
    std::memcpy(drv.guid.bytes, guid->bytes, 16);
    drv.guidPointer = &drv.guid;
  }
  drv.hardwareDescription = {hw->flags,
                             hw->colorModel,
                             hw->depthBits,
                             hw->srcBlendCaps,
                             hw->destBlendCaps,
                             hw->textureAddressCaps,
                             hw->maxTextureWidth ? hw->maxTextureWidth : 256,
                             hw->maxTextureHeight ? hw->maxTextureHeight : 256};
  copyText(drv.name, sizeof drv.name, name);
  copyText(drv.description, sizeof drv.description, description);
  std::printf("+++++OK\n");
  // Counted last, so a skipped driver leaves its slot to the next one. The second counter runs
  // over all devices.
  ++d.driverCount;
  ++gVid.usableDriverCount;
  return true;
}

// Lists the device's usable drivers; false when it has none.
bool enumDrivers(plVidDevice* dd, VidDevice& d) {
  std::printf("\nENUMERATE DRIVERS (%s)...\n", d.name);
  // enumDriver appends at this count, so it must start at 0.
  d.driverCount = 0;
  int r = plVidEnumerate3DDrivers(dd, enumDriver, &d);
  // An error is reported, but drivers listed before it still count.
  if (r != PLV_OK) QVID_REPORT_ERROR(r);
  if (d.driverCount == 0) {
    std::printf("No useable drivers\n");
    return false;
  }
  return true;
}

// Fills the slot after the last kept device and keeps it only if enumDrivers finds a usable
// driver. The memory sizes must be read before the modes are listed, because enumMode judges each
// mode by displayMemory.
bool enumDevice(const plVidGuid* guid, const char* description, const char* name, void*) {
  std::printf("\n%d: Device [%s] - %s\n", gVid.devicesSeen++, name, description);
  std::fflush(stdout);
  if (gVid.deviceCount >= QVID_MAX_DEVICES) {
    std::printf("\nCan't handle this many devices - IGNORING THE REST");
    return false;
  }
  VidDevice& d = gVid.devices[gVid.deviceCount];
  std::memset(&d, 0, sizeof d);
  if (guid) {
    std::memcpy(d.guid.bytes, guid->bytes, 16);
    d.guidPointer = &d.guid;
  }
  copyText(d.name, sizeof d.name, name);
  copyText(d.description, sizeof d.description, description);
  // Follows the record being filled during the listing; qVidSelectFirstDevice sets it back to the
  // first slot afterwards.
  gVid.selectedDevice = &d;

  plVidDevice* dd = nullptr;
  if (plVidCreate(guid, &dd) != PLV_OK) {
    std::memset(&d, 0, sizeof d);
    return false;
  }
  if (plVidHasNonLocalMemory(dd)) {
    d.hasAGP = 1;
    // A long name is cut so that the mark always fits.
    d.name[sizeof d.name - 1 - 5] = '\0';
    std::strcat(d.name, "[AGP]");
  }
  if (plVidGetAvailableMem(dd, PLV_MEM_LOCAL | PLV_MEM_VIDEO, &d.totalVideoMemory, &d.freeVideoMemory) != PLV_OK)
    d.totalVideoMemory = d.freeVideoMemory = 0;
  if (plVidGetAvailableMem(dd, PLV_MEM_TEXTURE, &d.totalTextureMemory, &d.freeTextureMemory) != PLV_OK)
    d.totalTextureMemory = d.freeTextureMemory = 0;
  // Takes texture memory off the free video memory: 16,000,000 free with 12,000,000 for textures
  // leaves 4,000,000. When the texture figure is equal or larger, the whole free amount counts,
  // which also avoids an unsigned wrap.
  d.displayMemory = static_cast<int32_t>(
      d.freeTextureMemory < d.freeVideoMemory ? d.freeVideoMemory - d.freeTextureMemory : d.freeVideoMemory);
  if (enumDrivers(dd, d)) {
    d.index = gVid.deviceCount;
    d.modeCount = 0;
    int r = plVidEnumerateModes(dd, enumMode, &d);
    if (r != PLV_OK) QVID_REPORT_ERROR(r);
    // Raised only for a kept device, so kept devices lie without gaps and index equals the
    // position in the array.
    ++gVid.deviceCount;
  } else {
    // Dropped: the record stays empty for the next device (or for software rendering).
    std::memset(&d, 0, sizeof d);
  }
  plVidRelease(dd);
  return true;
}

// Bounded by the kept devices, not by the array size.
bool validIndex(int index) { return index >= 0 && index < gVid.deviceCount; }

// These are unsigned sizes, so a plain 4 - 8 would wrap to a huge number; this gives 0.
uint32_t lessClamped(uint32_t a, uint32_t b) { return a > b ? a - b : 0; }

}  // namespace

// The result tells whether the listing ran, not whether a device was kept. The counts are not set
// back here, so it expects a gVid whose counts are 0.
int qVidEnumDevices() {
  std::printf("\nENUMERATE GRAPHICS DEVICES...\n");
  int r = plVidEnumerateDevices(enumDevice, nullptr);
  std::fflush(stdout);
  if (r != PLV_OK) {
    QVID_REPORT_ERROR(r);
    return 0;
  }
  return 1;
}

void qVidSelectFirstDevice() {
  qVidEnumDevices();
  // When no device was kept this slot is an empty record, so the selected device is still not
  // null. The null driver goes with software rendering.
  gVid.selectedDevice = &gVid.devices[0];
  gVid.selectedDriver = nullptr;
}

// Returns 1 for hardware and 0 for software rendering, which -1 asks for and a bad index falls
// back to.
int qVidSelectDevice(int index) {
  if (index != -1 && !validIndex(index)) {
    QVID_FAIL("qVidSelectDevice: no device %d (%d kept); software rendering", index, gVid.deviceCount);
    index = -1;
  }
  if (index == -1) {
    qVidInstallDriver(0, 1);
    gVid.selectedDevice = &gVid.devices[0];
    gVid.selectedDriver = nullptr;
    return 0;
  }
  qVidInstallDriver(1, 1);
  gVid.selectedDevice = &gVid.devices[index];
  // The first driver exists, since enumDevice keeps only devices with at least one.
  gVid.selectedDriver = &gVid.selectedDevice->drivers[0];
  return 1;
}

int qVidGetDeviceCount() { return gVid.deviceCount; }
int qVidGetDriverCount() { return gVid.usableDriverCount; }

// Checked against the array size, so the index may also name a slot without a kept device.
const char* qVidGetDeviceDescription(int index) {
  return (index >= 0 && index < QVID_MAX_DEVICES) ? gVid.devices[index].description : "";
}

// Gives the description, not the name field, which may carry the AGP mark.
const char* qVidGetDeviceName() { return gVid.selectedDevice ? gVid.selectedDevice->description : "Default"; }
const char* qVidGetDriverName() { return gVid.selectedDriver ? gVid.selectedDriver->description : "Brelk"; }

uint32_t qVidGetDeviceFreeVideoMemory(int index) { return validIndex(index) ? gVid.devices[index].freeVideoMemory : 0; }
uint32_t qVidGetDeviceFreeTextureMemory(int index) {
  return validIndex(index) ? gVid.devices[index].freeTextureMemory : 0;
}

// Software rendering answers 1 whatever the flags. In hardware each requested bit must be met, so
// 3 needs both the blend and the clamp test; other bits are ignored.
int qVidHasCaps(int flags) {
  if (qVidHardwareMode == 0) return 1;
  if (!gVid.selectedDevice || !gVid.selectedDriver) return 0;
  const VidHardwareDesc& hw = gVid.selectedDriver->hardwareDescription;
  // Source factor zero with destination factor source colour multiplies the picture by the drawn
  // colour; both halves are needed.
  if ((flags & 1) && !((hw.srcBlendCaps & PLV_BLEND_ZERO) && (hw.destBlendCaps & PLV_BLEND_SRCCOLOR))) return 0;
  if ((flags & 2) && !(hw.textureAddressCaps & PLV_TADDRESS_CLAMP)) return 0;
  return 1;
}

const VidDevice* qVidGetDevice(int index) { return validIndex(index) ? &gVid.devices[index] : nullptr; }
const VidDevice* qVidGetSelectedDevice() { return gVid.selectedDevice; }
const VidDriver* qVidGetSelectedDriver() { return gVid.selectedDriver; }

// Asks each device afresh and leaves the gVid records alone. A device that cannot be created or
// queried is passed over, and the result is 0 when none answers.
uint32_t qVidMeasureVideoMemory() {
  uint32_t largest = 0;
  plVidEnumerateDevices(
      [](const plVidGuid* guid, const char*, const char*, void* ctx) {
        plVidDevice* dd = nullptr;
        if (plVidCreate(guid, &dd) != PLV_OK) return true;
        uint32_t total = 0, free = 0;
        if (plVidGetAvailableMem(dd, PLV_MEM_LOCAL | PLV_MEM_VIDEO, &total, &free) == PLV_OK) {
          uint32_t& best = *static_cast<uint32_t*>(ctx);
          if (total > best) best = total;
        }
        plVidRelease(dd);
        return true;
      },
      &largest);
  return largest;
}

// Takes -1 for the open device, measured now, or an index for the figures stored at listing. With
// one shared pool, 7,000,000 free gives 4,952,000; otherwise the device's total texture memory is
// taken off. Software mode and a bad index return 0 with both sizes 0.
int qVidQueryVideoMemory(int device, uint32_t* total, uint32_t* free) {
  uint32_t t = 0, f = 0;
  int result = 1;
  if (qVidHardwareMode == 0) {
    result = 0;
  } else if (device == -1) {
    if (gVid.dd && plVidGetAvailableMem(gVid.dd, PLV_MEM_VIDEO, &t, &f) == PLV_OK) {
      f = lessClamped(f, gVid.selectedDevice ? gVid.selectedDevice->totalTextureMemory : 0);
    } else {
      // A failed query may have left partial values; the sizes become 0 while the result stays 1.
      t = f = 0;
    }
  } else if (validIndex(device)) {
    const VidDevice& d = gVid.devices[device];
    t = d.totalVideoMemory;
    // One pool for both: keep about 2 MB for the display itself.
    f = lessClamped(d.freeVideoMemory, d.totalTextureMemory == d.totalVideoMemory ? 2048000u : d.totalTextureMemory);
  } else {
    result = 0;
  }
  if (total) *total = t;
  if (free) *free = f;
  return result;
}

int qVidQueryTextureMemory(int device, uint32_t* total, uint32_t* free) {
  uint32_t t = 0, f = 0;
  int result = 1;
  // An open display object is required even for an index, though that case reads only stored
  // figures.
  if (!gVid.dd) {
    result = 0;
  } else if (device == -1) {
    if (plVidGetAvailableMem(gVid.dd, PLV_MEM_TEXTURE, &t, &f) != PLV_OK) t = f = 0;
  } else if (validIndex(device)) {
    t = gVid.devices[device].totalTextureMemory;
    f = gVid.devices[device].freeTextureMemory;
  } else {
    result = 0;
  }
  // Either output may be null when the caller does not want it.
  if (total) *total = t;
  if (free) *free = f;
  return result;
}

int qVidDeviceHasAGP(int device) { return validIndex(device) ? gVid.devices[device].hasAGP : 0; }
