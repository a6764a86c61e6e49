// Pilot profiles: a named career in memory and its file "pilots\<name>.kv3" under the player's
// data directory, with one record per game mode and the list of filed campaign games, each
// with its saved game in "pilots\games". All profiles loaded in a run live in one list; one of
// them may be the current pilot, through which the rest of the game reaches the career.
//
// The file is read field by field within the bytes it holds; a short or damaged file loads
// what it holds, is reported, and is copied to "<name>.kv3.damaged" before it is first
// rewritten. Every save writes a temporary file beside the pilot file and puts it in place
// only when it is whole, so a failed save leaves the previous file as it was.
//
// - pilotProfile.*: CRecordFile (header words, the open handle, field-by-field reads that mark the
//   file damaged with the section's name, writes that remember a failure, the bytes left) and
//   CPilotProfile (name, records, campaign list, current record, live mech, fire mode kept between
//   missions); the process-wide pilot list (PilotProfileLoad, Create, Find, Delete, FreeAll,
//   LoadAll) and the current pilot. Files live in plUserDataDir() + "pilots/" (saved games in
//   "pilots/games/<name><op><mission>.kv3").
//
// - Pilot names are file names taken exactly as written ("Pilot" and "pilot" are two pilots): pilot
//   paths are checked and moved with std::filesystem, never through the platform's case-folding
//   lookup, and a pilot file is created under its exact name before the atomic commit so that the
//   lookup cannot land on another pilot's file. PilotNameSanitize turns the pilot screen's refused
//   characters and control characters into "_", cuts to 63, and an all-dots name's dots into "_".
//
// - Saving (CPilotProfile::SaveFile, the only write path: create, progress, rename, destructor)
//   writes a temporary file beside the pilot file and commits it (plCreateTempBeside/plCommitFile);
//   a failure is reported with the file's name, the old file stays and the profile stays unsaved. A
//   loaded profile is not unsaved: freeing it never rewrites its file. A damaged file loads what it
//   holds and is copied to "<name>.kv3.damaged" before its first rewrite. Campaign counts are
//   bounded by 77 bytes a section, lancemates by 16 bytes a slot, before anything is reserved.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/plFile.h"
#include "pilot/pilotRecords.h"
#include "qMath.h"

class CMech;

// The three header words and the open file; field-by-field reads and writes that remember a
// failure, reads bounded by the bytes the file still holds.
class CRecordFile {
 public:
  virtual ~CRecordFile();
  virtual bool ReadRecords() { return true; }
  virtual bool WriteRecords() { return true; }

  int32_t header[3] = {1, 47, 0};
  plFileHandle file = PL_INVALID_FILE;

  bool IsOpen() const { return file != PL_INVALID_FILE; }
  void CloseFile();
  uint64_t BytesLeft() const;

  bool PutI32(int32_t v);
  bool PutF32(float v);
  bool PutU8(uint8_t v);
  // A failed read leaves *v as it was and marks the file damaged in section.
  bool GetI32(int32_t* v, const char* section);
  bool GetF32(float* v, const char* section);
  bool GetU8(uint8_t* v, const char* section);
  // Marks the file damaged: reported once per read, with the file and the section.
  void Damaged(const char* section);

  bool writeFailed = false;
  bool damaged = false;
  std::string reportName;  // the file named in reports
};

class CPilotProfile : public CRecordFile {
 public:
  enum { kNameSize = 64 };
  explicit CPilotProfile(const char* name);
  ~CPilotProfile() override;

  // Record sections after the header, at the file's position.
  bool ReadRecords() override;
  bool WriteRecords() override;

  // "<user data>pilots/<name>.kv3".
  std::string FileName() const;
  // Opens the pilot file for a rewrite: a new file beside it, which CommitFile puts in its
  // place once whole (the old file stays until then). False, leaving it as it is, when the file
  // is open already; false, reported, when it cannot be made.
  bool OpenFile();
  // The three header words at the start of the open file; false when it is not open or a
  // write failed.
  bool WriteHeader();
  // Closes the rewrite OpenFile made and puts it in the pilot file's place when every write
  // succeeded (otherwise it is removed and the failure reported); false when none was open.
  bool CommitFile();
  // Writes the whole file (OpenFile, WriteHeader, the records, then the rewrite put in place);
  // false, reported with the file's name, when any step failed (the old file stays).
  bool SaveFile();

  CPilotRecord* GetRecord(int kind);
  bool SelectCampaign(int index);
  // Puts a new game at the campaign's first mission (with the starting stock) in the place of
  // campaign game `index` (the current game when it was); the pilot's other games and records
  // stay. False for an index outside the list.
  bool RestartCampaign(int index);
  // Files the current campaign game and rewrites the file; true when the campaign is over.
  bool SaveProgress(bool success);
  CCampaignRecord* GetCampaignRecord();
  CInstantActionRecord* GetInstantActionRecord();
  CMultiplayerRecord* GetMultiplayerRecord();
  CTrainingRecord* GetTrainingRecord();
  CPilotRecord* CurrentRecord() const { return current; }
  CSalvageInventory* GetInventory() { return current ? &current->inventory : nullptr; }
  int GetMissionKind() { return current ? current->GetMissionKind() : -1; }
  // Moves the pilot's files to the new name; false (nothing moved) when the name is not
  // allowed or another pilot holds it.
  bool Rename(const char* newName);
  bool DeleteFiles();
  // Attaches the live mech (null detaches it, keeping its fire mode for the next mission).
  void SetMech(CMech* m);
  CMech* GetMech() const { return mech; }
  // Stands the attached mech on the ground at the position and heading, sets its
  // invincibility from the game options and gives its weapon set the fire mode of the last
  // mission.
  int PlaceMech(const qVec3* position, float heading);
  // A running mission's player mech rebuilt for another chassis (the same one: its
  // configuration applied again), standing where it stood with its team and fire mode, the
  // camera back on it in the mode it had, started up.
  void RebuildMech(int chassisId);
  // Once per frame: the attached mech is the effects' reference position.
  void TickMech();

  const char* Name() const { return name; }
  const std::vector<CCampaignRecord*>& Campaigns() const { return campaigns; }
  CInstantActionRecord* InstantAction() { return instantAction; }
  CMultiplayerRecord* Multiplayer() { return multiplayer; }
  CTrainingRecord* Training() { return training; }
  CLabRecord* Lab() { return lab; }

  CMech* mech = nullptr;
  char name[kNameSize] = {};
  uint8_t unsaved = 1;
  uint8_t startShutDown = 0;
  int32_t savedFireMode = 0;

 private:
  std::string pendingFile_;  // the rewrite OpenFile made, until CommitFile
  friend CPilotProfile* PilotProfileLoad(const char* name);
  friend void ResetNoPilotRecords();
  struct NoPilot {};
  // The profile of no pilot: its campaign game stands at the first mission without the new
  // game's stock (which would read the chassis library); it has no file and is never saved.
  explicit CPilotProfile(NoPilot);
  bool copyDamagedFile();

  std::vector<CCampaignRecord*> campaigns;
  CPilotRecord* current = nullptr;
  CInstantActionRecord* instantAction = nullptr;
  CMultiplayerRecord* multiplayer = nullptr;
  CTrainingRecord* training = nullptr;
  CLabRecord* lab = nullptr;
};

// ---- the pilot list -------------------------------------------------------------------------
// "<user data>pilots/" and "<user data>pilots/games/".
std::string PilotDirectory();
std::string PilotGamesDirectory();
// The saved-game file of a pilot's game at an operation and mission.
std::string PilotSavedGamePath(const char* pilot, int operation, int mission);
// Creates the directories, sweeps the temporary files of saves that never finished and loads
// every "pilots\*.kv3" not loaded yet, in name order. A file that is no pilot file is renamed
// "<name>.kv3.damaged" and reported; the others load.
void PilotProfileLoadAll();
// What went wrong with pilot files since the last call (one sentence a file, naming it), for
// the pilot screen to show; the list is emptied.
std::vector<std::string> PilotProfileTakeProblems();
// The loaded profile of that name, else the one read from its file; null when the file is
// missing or its header is not a pilot file's (the file is left as it is).
CPilotProfile* PilotProfileLoad(const char* name);
// The name as a pilot file can hold it: refused and control characters as "_", at most 63
// characters, an all-dots name with its dots as "_"; empty stays empty.
std::string PilotNameSanitize(const char* name);
// A new pilot with a fresh file; the loaded one of that name, else the one saved under it
// (its file is read, never written over); null for a null or empty name. A file of that name
// that is no pilot file is kept aside first (as PilotProfileLoadAll does). A failed write is
// reported and the profile stays unsaved, so the next save retries.
CPilotProfile* PilotProfileCreate(const char* name);
CPilotProfile* PilotProfileFind(const char* name);
// Deletes a loaded pilot and its files; the current pilot is cleared when it was this one.
bool PilotProfileDelete(const char* name);
// Destroys every profile but the current pilot.
void PilotProfileFreeAll();
const std::vector<CPilotProfile*>& PilotProfileList();

CPilotProfile* GetCurrentPilot();
void SetCurrentPilot(CPilotProfile* pilot);
// The profile a mission started without the front end reads (the developer's direct start,
// tests): no pilot's, in no pilot list, with no file. ResetNoPilotRecords gives it fresh records:
// the campaign's first mission (without the new game's stock), the instant-action game on the
// first world's first scenario.
CPilotProfile& NoPilotProfile();
void ResetNoPilotRecords();
// The current pilot's current record's mech slot 0, null without one.
CMechSlot* GetCurrentMechSlot();
