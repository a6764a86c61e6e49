// Reading the lab's definition keys strictly: a value of the wrong type or shape is refused
// so that the caller keeps its default and reports the key.
#pragma once

#include "qReader.h"

// The keys these read are screen pixels (positions, offsets, spacings, widths): a value is
// held to -kLabLayoutLimit..kLabLayoutLimit, so that the sums a layout makes of them stay
// inside an int.
constexpr int kLabLayoutLimit = 4096;
int LabLayoutValue(long long v);

// An "x y" pair of integers after key: 1 stored, 0 missing, -1 wrong type or shape.
int LabReadPair(const qRdrValue* node, const char* key, int out[2]);
// A single integer after key (a list's item 1 counts): 1 stored, 0 missing, -1 wrong type.
int LabReadInt(const qRdrValue* node, const char* key, int* out);

class CQTwoDButton;
class CQTwoDDialog;
// Loads a button from the entry of that name inside another entry (CONFIG_ADD inside
// CONFIG_LIST, ARMOR_TOGGLE inside ARMOR_TITLES): false, reported, when there is none.
bool LabBindNested(CQTwoDDialog* dialog, const qRdrValue* parent, CQTwoDButton* button, const char* name);
