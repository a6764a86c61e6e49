// qMath: vectors, 3x4 matrices, the matrix stack, projection, quaternions and splines.
#pragma once
