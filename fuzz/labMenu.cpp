// The lab's screen: any reader text loaded as LABMENU of "dlgVantryII.qrd" on the headless
// display, every lab widget bound, over a pilot whose one mech slot has a chassis with two
// configurations; then the pages, the refresh and the command table run and a few frames
// are drawn. Nothing may crash, leak or read outside its buffers.
//
// What runs on the open menu is one of three ways, chosen by the input's bytes (their sum
// modulo 3): the pages and the command table; the criticals page; or the armour, weapon group,
// chassis, configuration and skin controls. Each refreshes the whole menu after every step, so
// one way per input costs a third of running all of them, and almost any change of a byte
// moves an input to another way, so the fuzzer still tries every text every way. The seeds
// are kept each way (the copies named *.way1.qrd and *.way2.qrd end in one and two newlines).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/plCore.h"
#include "fuzzScratch.h"
#include "fuzzScreen.h"
#include "lab/labAnswer.h"
#include "lab/labMenu.h"
#include "lab/labState.h"
#include "mech/mechLib.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qReader.h"
#include "qRender.h"
#include "qTwoD.h"
#include "qVideo.h"
#include "video/plVideo.h"

namespace {

plWindow gWindow = nullptr;

void writeText(const char* name, const void* data, size_t size) {
  if (FILE* f = std::fopen(name, "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

void startOnce() {
  static bool started = [] {
    qErrSetEcho(0);
    const auto dir = FuzzScratchDir("labMenu");
    if (chdir(dir.c_str()) != 0) std::abort();
    setenv("KORV3_HOME", dir.c_str(), 1);
    gWindow = FuzzOpenScreen("LabFuzz", "lab");
    const char* dfn =
        "version 2 firepoints (fp (part larm)) configurations ("
        " std (engine (rating 200) armor (mass 4 head 9 torso (19 0) torsolr (10 0) arms 8 legs 0))"
        " heavy (engine (rating 300) armor (mass 8 head 9 torso (19 0) torsolr (10 0) arms 8 legs 0)))";
    writeText("dfn_threnn.qrd", dfn, std::strlen(dfn));
    gLabAnswerHook = [](int) { return 1; };
    std::atexit([] {
      CMechLib::Unload();
      FuzzCloseScreen(gWindow);
    });
    return true;
  }();
  (void)started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startOnce();
  writeText("dlgVantryII.qrd", data, size);
  {
    CPilotProfile profile("fuzz");
    profile.unsaved = 0;
    CPilotRecord* record = profile.GetRecord(PILOT_RECORD_LAB);
    record->GetMechSlot(0)->chassisId = 3;
    CSalvageInventory stock;
    stock.AddChassis(2);
    // Every kind of item, both armour kinds and tech bases, and damaged entries.
    stock.AddWeapon(11, 2);
    stock.AddWeapon(20, 1);
    stock.AddAmmo(21, 300);
    stock.AddEquipment(9, 2, 3);
    stock.AddEquipment(10, 1, 2);
    stock.AddEquipment(11, 2, 5);
    stock.AddEquipment(1, 3, 4);
    stock.AddEquipment(2, 1, 4);
    stock.AddEquipment(2, 2, 4);
    stock.AddWeapon(99, 2)->count = -7;
    stock.AddAmmo(5, 1)->count = 2000000000;
    stock.AddEquipment(40, 2, 1)->location = 77;
    Lab().profile = &profile;
    Lab().inventory = &stock;
    Lab().stockOnly = false;
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i) sum += data[i];
    const unsigned way = sum % 3;
    if (LabState().Open()) {
      CLabMenu* m = LabMenu();
      if (way == 0) {
        for (int page : {3, 4, 0}) m->SelectPage(page);
        for (int id = 0; id <= 33; ++id)
          if (id != CLabMenu::kCmdAccept) m->OnCommand(id, 1, id == 18 ? 7 : 0);
        if (m->CONFIG_EDIT.Editing()) m->CONFIG_EDIT.EndEdit(true);
      } else if (way == 1) {
        // The criticals page: every category and location, fitting and returning rows.
        m->SelectPage(CLabMenu::kCriticals);
        for (int category : {25, 23, 24, 26})
          for (int location : {-1, 7, 2, 12}) {
            m->OnCommand(category, 1, 0);
            m->OnCommand(18, 1, location);
            for (int r = 0; r < 8 && r < m->UNASSIGNED_LIST.ItemCount(); ++r) m->UNASSIGNED_LIST.Install(r);
            m->ASSIGNED_LIST.StepLocation(1);
          }
        for (int r = m->ASSIGNED_LIST.ItemCount() - 1; r >= 0; --r)
          if (r < m->ASSIGNED_LIST.ItemCount()) m->ASSIGNED_LIST.OnRowClicked(r);
        m->OnCommand(26, 1, 0);
      } else {
        for (auto& row : m->ARMOR_TITLES->rows) row.Step(row.location % 2 ? 1 : -1);
        m->ARMOR_TITLES->Distribute();
        m->ARMOR_TITLES->RemoveUnit();
        m->SelectPage(CLabMenu::kWeaponGroups);
        for (int r = 0; r < 4; ++r) {
          m->WEAPONS_GROUPED.SetSelection(r);
          m->WEAPONS_UNGROUPED.SetSelection(0);
        }
        m->CHASSIS_LIST.OnItemSelected(0);
        m->CONFIG_LIST.OnItemSelected(1);
        m->MECH_DATA->ENDOSTEEL.Step(1);
        m->SKIN_LIST.Step(1);
      }
      LabState().Frame();
      LabState().Frame();
    }
    LabState().FreeMenu();
    // Each input leaves nothing behind (the preview scene, the reports it gave): what stays
    // from one input to the next would make every run look like a leak to the fuzzer, which
    // then scans the whole heap after it.
    LabState().FreePreview();
    Lab() = LabContext{};
    // The configuration list may have been written; start every input from the definition.
    CMechLib::Unload();
    std::remove((plUserDataDir() + "configs/threnn.kv3").c_str());
  }
  qErrClearRecords();
  return 0;
}
