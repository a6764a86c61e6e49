// The hole stamps of skin damage, loaded while any skin list lives (with skin damage on) and
// released with the last list.
#pragma once

#include <vector>

struct Image;

extern std::vector<Image*> gMechHoleStamps;
