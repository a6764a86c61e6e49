// Texts kept inside the boxes they are placed in: the input list's update fits a dialog's texts
// to its buttons' pictures before the elements draw.
#pragma once

class CQTwoDDialog;

// Every shown text that starts inside the picture of a shown button (the smallest such picture:
// its box) must stay inside it: a text wider than the room its alignment leaves it there (from
// its left end to the right edge, twice the nearer edge from its middle, from the left edge to
// its right end) is cut at the box's edge and reported once per dialog and text with the file,
// the dialog and the box. The number of texts cut by this call (0 for a null dialog).
int qTwoDFitTextsToBoxes(CQTwoDDialog* dialog);
