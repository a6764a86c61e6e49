// Least stand-in for the game shell's text helper until the shell's own lands: numbers shown
// to the player have their decimal point turned into a comma.
#pragma once

// Replaces every '.' of the text by ','; a null text is left alone.
void DecimalPointToComma(char* text);
