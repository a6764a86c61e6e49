/*
 * Helpers for tests that compare pictures, handle small files and change process-wide state. A
 * 16-bit picture is expanded to 8-bit RGB and then written as a binary PPM or compared with one
 * read back from disk, so both sides of a comparison are in the same form. The two guard classes
 * save a piece of process state when constructed and put it back when destroyed, so they affect
 * the whole process for exactly their scope.
 */
#include "testSupport.h"

#include <sys/resource.h>

#include <csignal>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace korv3test {

KeepStreams::KeepStreams() {
  // Text buffered so far belongs to the present streams; left in the buffer, it would come out
  // wherever descriptors 1 and 2 point later.
  std::fflush(stdout);
  std::fflush(stderr);
  out_ = ::dup(1);
  err_ = ::dup(2);
}

KeepStreams::~KeepStreams() {
  // Flushed before the descriptors are swapped back, so that text printed during the redirection
  // still reaches the redirected target.
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(out_, 1);
  ::dup2(err_, 2);
  ::close(out_);
  ::close(err_);
}

// Splits at the first ": " only: "[message box] Error: disk: full" gives the caption "Error" and
// the text "disk: full". A line without ": " becomes a caption with empty text.
std::vector<PlatformBox> platformBoxes(std::string_view err) {
  static constexpr std::string_view kMark = "[message box] ";
  std::vector<PlatformBox> out;
  for (size_t at = err.find(kMark); at != std::string_view::npos; at = err.find(kMark, at)) {
    at += kMark.size();
    // The last line may lack a newline; find then gives npos, which min cuts to the end of the
    // input.
    const size_t end = std::min(err.find('\n', at), err.size());
    const std::string_view line = err.substr(at, end - at);
    const size_t split = line.find(": ");
    if (split == std::string_view::npos)
      out.push_back({std::string(line), ""});
    else
      out.push_back({std::string(line.substr(0, split)), std::string(line.substr(split + 2))});
    // The search goes on from the line's end, so a second mark inside the same line stays part of
    // that box.
    at = end;
  }
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> readBytes(const std::string& path) {
  std::string s = readFile(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

void writeFile(const std::string& path, std::string_view contents) {
  std::filesystem::path p(path);
  // A bare file name has an empty parent path, and there is no directory to create for it.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  // Past the limit the kernel also raises SIGXFSZ, which would end the process.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim;
  if (::getrlimit(RLIMIT_FSIZE, &lim) != 0) return;
  oldLimit_ = lim.rlim_cur;
  // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may raise
  // the soft one again without privileges.
  lim.rlim_cur = static_cast<rlim_t>(bytes);
  set_ = ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
}

FileSizeLimit::~FileSizeLimit() {
  // When the limit was never changed, oldLimit_ may still be 0, and restoring that would forbid
  // files to grow at all.
  if (!set_) return;
  rlimit lim;
  ::getrlimit(RLIMIT_FSIZE, &lim);
  lim.rlim_cur = static_cast<rlim_t>(oldLimit_);
  ::setrlimit(RLIMIT_FSIZE, &lim);
}

namespace {

// Expands a 16-bit pixel to 8-bit channels, replicating the top bits so white stays white.
void expand(uint16_t p, int greenBits, uint8_t rgb[3]) {
  int r, g, b;
  if (greenBits == 6) {
    r = (p >> 11) & 31;
    g = (p >> 5) & 63;
    b = p & 31;
    // Six bits fill eight by repeating the top two: 63 gives 252 | 3 = 255, and 32 gives 128 | 2 =
    // 130.
    rgb[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
  } else {
    r = (p >> 10) & 31;
    g = (p >> 5) & 31;
    b = p & 31;
    rgb[1] = static_cast<uint8_t>((g << 3) | (g >> 2));
  }
  rgb[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
  rgb[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
}

std::vector<uint8_t> toRgb(const uint16_t* pixels, int width, int height, int pitchBytes, int greenBits) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // The pitch counts bytes and may exceed width * 2, so the row is found with a byte pointer
    // before it is read as pixels.
    const auto* row = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                        static_cast<size_t>(y) * pitchBytes);
    for (int x = 0; x < width; ++x) expand(row[x], greenBits, &rgb[(static_cast<size_t>(y) * width + x) * 3]);
  }
  return rgb;
}

bool readPpm(const std::string& path, int* w, int* h, std::vector<uint8_t>* rgb) {
  std::string s = readFile(path);
  std::istringstream in(s);
  std::string magic;
  int maxv = 0;
  in >> magic >> *w >> *h >> maxv;
  if (magic != "P6" || maxv != 255 || *w <= 0 || *h <= 0) return false;
  // Skips the single whitespace byte after the maximum value. Skipping more could swallow pixel
  // bytes that happen to look like whitespace.
  in.get();
  size_t n = static_cast<size_t>(*w) * *h * 3;
  size_t off = static_cast<size_t>(in.tellg());
  if (s.size() < off + n) return false;
  rgb->assign(s.begin() + static_cast<std::ptrdiff_t>(off), s.begin() + static_cast<std::ptrdiff_t>(off + n));
  return true;
}

bool writeRgb(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  return static_cast<bool>(out);
}

}  // namespace

bool writePpm16(const std::string& path, const uint16_t* pixels, int width, int height, int pitchBytes, int greenBits) {
  return writeRgb(path, width, height, toRgb(pixels, width, height, pitchBytes, greenBits));
}

std::string comparePicture16(const std::string& referencePath, const uint16_t* pixels, int width, int height,
                             int pitchBytes, int greenBits) {
  std::vector<uint8_t> actual = toRgb(pixels, width, height, pitchBytes, greenBits);
  const char* update = std::getenv("KORV3_UPDATE_REFERENCES");
  // Only the first character is tested. The empty result makes an updating run count as a match.
  if (update && *update == '1') {
    writeRgb(referencePath, width, height, actual);
    return "";
  }
  int rw = 0, rh = 0;
  std::vector<uint8_t> ref;
  std::string name = std::filesystem::path(referencePath).stem().string();
  if (!readPpm(referencePath, &rw, &rh, &ref)) {
    writeRgb(name + ".actual.ppm", width, height, actual);
    return "reference " + referencePath + " missing or unreadable (run with KORV3_UPDATE_REFERENCES=1 to make it)";
  }
  // The loop below indexes both pictures with the same offsets, which holds only for equal sizes.
  if (rw != width || rh != height) return "reference size differs";
  size_t diff = 0, first = 0;
  for (size_t i = 0; i < actual.size(); i += 3)
    if (actual[i] != ref[i] || actual[i + 1] != ref[i + 1] || actual[i + 2] != ref[i + 2]) {
      // A count still at zero marks the first difference; i steps through channels, so i / 3 is
      // the pixel's index. At width 640, i = 3849 is pixel 1283, reported as (3, 2).
      if (!diff) first = i / 3;
      ++diff;
    }
  if (!diff) return "";
  writeRgb(name + ".actual.ppm", width, height, actual);
  std::ostringstream os;
  os << diff << " pixels differ from " << referencePath << ", the first at (" << first % width << ", " << first / width
     << ")";
  return os.str();
}

double pictureAgreement(const std::string& referencePath, const uint16_t* pixels, int width, int height, int pitchBytes,
                        int greenBits, int tolerance) {
  std::vector<uint8_t> actual = toRgb(pixels, width, height, pitchBytes, greenBits);
  int rw = 0, rh = 0;
  std::vector<uint8_t> ref;
  if (!readPpm(referencePath, &rw, &rh, &ref) || rw != width || rh != height || width <= 0 || height <= 0) return 0;
  size_t close = 0;
  for (size_t i = 0; i < actual.size(); i += 3) {
    bool ok = true;
    // All three channels must be within the tolerance. Neighbouring 5-bit levels end up 8 or 9
    // apart (2, 3 and 4 become 16, 24 and 33), so a tolerance of 8 accepts some one-level
    // differences and rejects others.
    for (int k = 0; k < 3; ++k) ok = ok && std::abs(int(actual[i + k]) - int(ref[i + k])) <= tolerance;
    close += ok ? 1 : 0;
  }
  return static_cast<double>(close) / (static_cast<double>(width) * height);
}

// Each call overwrites a value already in the environment, including a thread count chosen by
// whoever started the program.
void pinLlvmpipe() {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  setenv("GALLIUM_OVERRIDE_CPU_CAPS", "sse4.1", 1);
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 1);
  setenv("LP_NUM_THREADS", "0", 1);
}

}  // namespace korv3test
