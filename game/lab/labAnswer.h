// Who answers the lab's questions (LabAsk), given the text id: null, the player is asked.
#pragma once

extern int (*gLabAnswerHook)(int textId);
