// What the AI net editor asks of the developer dialogs: the net dialog opened and a node's
// parameters shown. The developer tools define them (devtools/netEditDialog.cpp,
// devtools/shellDialogs.cpp).
#pragma once

class CAiNetNode;

// Opens the dialog when none is open, then shows the name's net in it (null: none, which
// clears the net shown).
void NetEditDialogOpen(const char* name);
// The node parameters dialog for the node.
void ShowNodeParams(CAiNetNode* node);
