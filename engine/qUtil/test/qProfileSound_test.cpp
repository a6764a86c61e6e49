// The profile's look at the sound hardware: the default device opened once and reused, no
// other device, caps only while it is open, and the profile's gathering leaving it closed.
#include <gtest/gtest.h>

#include <cstring>

#include "qProfile.h"

TEST(ProfileSound, OpenCapsClose) {
  qProfileSoundClose();
  qProfileSoundCapsRecord caps{};
  EXPECT_EQ(qProfileSoundCaps(&caps), 1) << "no device open";

  const unsigned char otherDevice[16] = {1};
  EXPECT_EQ(qProfileSoundOpen(otherDevice), nullptr);
  qProfileSound* device = qProfileSoundOpen(nullptr);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(qProfileSoundOpen(nullptr), device) << "the open device is reused";

  std::memset(&caps, 0xAB, sizeof caps);
  EXPECT_EQ(qProfileSoundCaps(&caps), 0);
  EXPECT_EQ(caps.size, 96u);
  EXPECT_EQ(caps.totalHwMemBytes, 0u);
  EXPECT_EQ(caps.freeHwMemBytes, 0u);
  EXPECT_EQ(qProfileSoundCaps(nullptr), 1);

  qProfileSoundClose();
  EXPECT_EQ(qProfileSoundCaps(&caps), 1);
  qProfileSoundClose();  // a second close changes nothing
}

TEST(ProfileSound, GatheringReadsTheCapsAndClosesTheDevice) {
  qMachineProfile p{};
  p.soundKb = 77;
  ASSERT_EQ(qProfileGather(&p), 0);
  EXPECT_EQ(p.soundKb, 0u);
  qProfileSoundCapsRecord caps{};
  EXPECT_EQ(qProfileSoundCaps(&caps), 1) << "the gathering let the device go";
}
