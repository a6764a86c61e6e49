// Helpers shared by the tests: fixture files, small files written inline, and exact picture
// comparison against reference images kept beside the test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv3test {

// The directory of the test's own sources (fixtures, reference images).
#ifdef KORV3_TEST_DIR
inline std::string testDir() { return KORV3_TEST_DIR; }
#endif

std::string readFile(const std::string& path);
std::vector<uint8_t> readBytes(const std::string& path);
// Writes the file, creating its directories.
void writeFile(const std::string& path, std::string_view contents);

// While it lives, no file of this process can grow beyond `bytes` bytes: a write past the
// limit fails (EFBIG) as it would on a full disk. Makes a write fail part-way for tests of
// what a failed save leaves behind.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  uint64_t oldLimit_ = 0;
  bool set_ = false;
};

// A message box of the platform as its backends write it to standard error, one line
// "[message box] CAPTION: TEXT".
struct PlatformBox {
  std::string caption, text;
};
// The platform's message boxes in what a program wrote to standard error, in order; a box's
// text runs to the end of its line.
std::vector<PlatformBox> platformBoxes(std::string_view err);

// Keeps the test's own standard output and error across a log redirection (the engine frame
// points both at its log files): restores them when it goes out of scope.
class KeepStreams {
 public:
  KeepStreams();
  ~KeepStreams();
  KeepStreams(const KeepStreams&) = delete;
  KeepStreams& operator=(const KeepStreams&) = delete;

 private:
  int out_, err_;
};

// Compares a 16-bit picture (rows pitchBytes apart; 5-6-5 when greenBits is 6, else
// 5-5-5) with a binary PPM reference. With KORV3_UPDATE_REFERENCES=1 in the environment the
// reference is written instead. On a mismatch the picture is written beside the test's
// working directory as <name>.actual.ppm and a description is returned; "" when equal.
std::string comparePicture16(const std::string& referencePath, const uint16_t* pixels, int width, int height,
                             int pitchBytes, int greenBits);
// The share (0..1) of pixels of a 16-bit picture within `tolerance` levels per 8-bit channel of
// a PPM picture of the same size (0 when it cannot be read or differs in size): pictures of two
// renderers that agree but for what differs by design.
double pictureAgreement(const std::string& referencePath, const uint16_t* pixels, int width, int height, int pitchBytes,
                        int greenBits, int tolerance);
// Pins Mesa's llvmpipe for pictures that are the same on every x86-64 machine: the software
// driver, SSE4.1 code at 128-bit vectors, drawing on the calling thread. Call before the 3-D
// device is opened.
void pinLlvmpipe();
// Writes a 16-bit picture as a binary PPM.
bool writePpm16(const std::string& path, const uint16_t* pixels, int width, int height, int pitchBytes, int greenBits);

}  // namespace korv3test
