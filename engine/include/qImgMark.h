// Marks of the shared image library: a load that fails takes back the pictures it read without
// touching those its caller still draws.
#pragma once

#include <cstdint>

// A mark of the library as it stands: qImgLibraryFreeSince(mark) frees the entries added after
// it, whatever their counts, and leaves the older ones (and their counts) as they are.
uint32_t qImgLibraryMark();
void qImgLibraryFreeSince(uint32_t mark);
