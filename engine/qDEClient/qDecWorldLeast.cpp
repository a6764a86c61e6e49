// The features' world node, stored until the deformable-terrain client fills in the rest.
#include "qDEClient.h"

namespace {
gw_node* gDecWorld = nullptr;
}

void qDecSetWorld(gw_node* node) { gDecWorld = node; }
gw_node* qDecGetWorld() { return gDecWorld; }
