// qUtil: the engine's utility module: the frame clock, file helpers, the sockets version
// test and the message library; further groups (lists, archives, settings, the save-game
// archive, the machine profile, the math library, the random generator) have headers of
// their own that this one includes.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "core/plMsgArg.h"
#include "qArchive.h"
#include "qList.h"
#include "qMath.h"
#include "qProfile.h"
#include "qRandom.h"
#include "qSave.h"
#include "qSettings.h"

// ---------------------------------------------------------------------------------------
// Frame clock (seconds). Read directly by every per-frame update.
// ---------------------------------------------------------------------------------------

extern float qTimerFrameTime;      // the real frame time, capped while the cap is on
extern float qTimerGameTime;       // sum of qTimerFrameTime since qTimerInit
extern float qTimerRealFrameTime;  // real time between the last two ticks, never capped
extern float qTimerRealTime;       // sum of qTimerRealFrameTime since qTimerInit
extern float qTimerMaxFrameTime;   // the cap (0.125: at least 8 simulated frames per second)
extern int qTimerClampEnabled;     // nonzero: the cap applies

// Clears the four times and takes now as the previous tick; leaves the cap as it is.
void qTimerInit();
// Advances the clock by one frame (once per main-loop pass).
void qTimerTick();
// rate > 0: the cap becomes 1/rate and rate is returned; otherwise returns 1/cap.
float qTimerSetMinFrameRate(float rate);
// Stores the cap switch.
void qTimerEnableClamp(int on);

// ---------------------------------------------------------------------------------------
// Utility module
// ---------------------------------------------------------------------------------------

// Builds the CRC-32 table; 0.
int qUtlInit();
// Builds the 256-entry CRC-32 table once.
void qCrcBuildTable();
// Updates *crc over length bytes and returns it (0x04C11DB7, MSB first, no inversions).
unsigned qCrc32(unsigned* crc, const void* data, int length);
// Frees the default search-path list; 0.
int qUtlTerm();

// ---------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------

// 1 when the path exists.
int qFileExists(const char* path);
// Size of an open stream (position kept); 0 for null.
long qFileSize(FILE* file);
// Full path of the first drive of the type (3 fixed, 5 CD-ROM) that holds relativePath, in
// a static buffer valid until the next call; null when none does.
const char* qUtlFindFileOnDrive(int driveType, const char* relativePath);

// ---------------------------------------------------------------------------------------
// Windows Sockets version test
// ---------------------------------------------------------------------------------------

// 1 when exactly the requested version is granted; otherwise 0 with the granted version
// written back (0.0 when the library fails).
int qUtlCheckWinsock(int* major, int* minor);

// ---------------------------------------------------------------------------------------
// Message library
// ---------------------------------------------------------------------------------------

// Loads the message library by file name; 1 when loaded.
int qLocInit(const char* fileName);
// Frees it.
void qLocTerm();
// The id of a message name; 0 for null, no library or unknown.
int qLocGetId(const char* name);
// The localised text of a name, or the name itself (with a report when not empty).
const char* qLocString(const char* name);
// Formats message id with inserts into buffer; the length FormatMessage gave (0 on failure,
// the buffer then holding an empty text). A trailing line break is cut but counted. The
// arguments go to the formatter as a counted, typed list: an insert the arguments cannot fill
// is written as it stands, with one report naming the message.
int qLocFormatV(char* buffer, int size, int id, plMsgArgs args);
template <typename... A>
int qLocFormat(char* buffer, int size, int id, const A&... args) {
  const plMsgArg list[sizeof...(A) + 1] = {plMsgArg(args)...};
  return qLocFormatV(buffer, size, id, plMsgArgs(list, sizeof...(A)));
}
// The text of a message id in the next of 16 ring buffers of 512 bytes; null on failure.
char* qLocGetString(int id);
// The version of the loaded library, 0 when none.
int qLocVersion();
