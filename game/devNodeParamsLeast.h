// Least stand-in for the developer dialog "Node Parameters" until the developer tools land:
// it remembers the node it was asked to show.
#pragma once

class CAiNetNode;

void DevDialogShowNodeParams(CAiNetNode* node);
CAiNetNode* DevDialogShownNode();
