// Least version of the back-face test's tolerance setting: stored and read back (default
// 0.005); the software draw routine still uses its fixed 0.005 until it reads this value.
namespace {
float gTolerance = 0.005f;
}

void SetBFETolerance(float t) { gTolerance = t; }
float GetBFETolerance() { return gTolerance; }
