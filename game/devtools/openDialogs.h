// The developer dialogs that open one window at a time: each kind's open window, null when
// none is open (the window clears it as it goes).
#pragma once

class CMechAiDialog;
class CNetEditDialog;
class CNodeParamsDialog;

extern CMechAiDialog* gMechAiDialog;
extern CNetEditDialog* gNetEditDialog;
extern CNodeParamsDialog* gNodeParamsDialog;
