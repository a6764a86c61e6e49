// qReader: reader files (.qrd text and their binary form in archives) and search paths.
#pragma once

// ---- module -------------------------------------------------------------------------------

// Creates the open-archive list and sets the reader search path (once); 0.
int qRdrInit(const char* path);
// Destroys the search path, closes every reader archive and the open-archive list.
void qRdrTerm();

// ---- search-path lists -------------------------------------------------------------------------

// Frees the process-wide default search-path list and its strings (utility module stop).
void qPathListFreeDefault();
