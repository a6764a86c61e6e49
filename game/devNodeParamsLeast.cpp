/*
 * Remembers the last node passed in, without owning it; null clears it.
 */
#include "devNodeParamsLeast.h"

namespace {
CAiNetNode* gShown = nullptr;
}

void DevDialogShowNodeParams(CAiNetNode* node) { gShown = node; }
CAiNetNode* DevDialogShownNode() { return gShown; }
