#include "world/aiNetMechInOutRecordLeast.h"

#include "pilot/pilotRecordView.h"

InOutCampaignPlace InOutCurrentCampaignPlace() {
  const PilotRecordView& r = PilotRecord();
  InOutCampaignPlace place;
  // Kind indices of the chassis library: 0..3 the operations c1..c4, 4 the variant c4b.
  if (r.kindIndex >= 0 && r.kindIndex <= 3) place.operation = r.kindIndex + 1;
  if (r.kindIndex == 4) place.operation = 4;
  place.mission = r.missionNumber;
  return place;
}
