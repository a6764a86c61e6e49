// The checks of the play scenarios: pictures (read, scaled, compared, read back as text by
// OCR), the sound capture (a WAV file and its loudness over time) and the tools they call. Each
// check returns "" when it holds, else what failed, in words, for the test's message.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../../test_support/childProcess.h"
#include "eventLogReader.h"

namespace playcheck {

// ---- tools -------------------------------------------------------------------------------------

// The program's full path found on PATH, "" when it is not installed.
inline std::string Which(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string full = (dir.empty() ? "." : dir) + "/" + name;
    struct stat st {};
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111)) return full;
  }
  return "";
}

// ---- pictures ----------------------------------------------------------------------------------

// An RGB picture, 8 bits a channel, rows top down.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool Empty() const { return width <= 0 || height <= 0; }
  uint8_t* At(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// A fireball's orange: full red, green well below it, little blue (the sample's gold buildings
// are darker, a hit's sparks are small).
inline bool FireColour(const uint8_t* p) { return p[0] >= 245 && p[2] <= 120 && p[1] >= 60 && p[1] + 25 <= p[0]; }

inline Picture MakePicture(int w, int h, uint8_t r = 0, uint8_t g = 0, uint8_t b = 0) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgb.resize(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < p.rgb.size(); i += 3) {
    p.rgb[i] = r;
    p.rgb[i + 1] = g;
    p.rgb[i + 2] = b;
  }
  return p;
}

// A binary PPM (P6, maxval 255); an empty picture when the file is not one.
inline Picture ReadPpm(const std::string& path) {
  Picture p;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  auto skip = [&] {
    while (in && std::isspace(in.peek())) in.get();
    while (in && in.peek() == '#') {
      std::string line;
      std::getline(in, line);
      while (in && std::isspace(in.peek())) in.get();
    }
  };
  in >> magic;
  skip();
  in >> w;
  skip();
  in >> h;
  skip();
  in >> maxval;
  if (!in || magic != "P6" || w <= 0 || h <= 0 || maxval != 255) return p;
  in.get();
  p.width = w;
  p.height = h;
  p.rgb.resize(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
  if (!in) return Picture{};
  return p;
}

inline bool WritePpm(const std::string& path, const Picture& p) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << p.width << " " << p.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
  return static_cast<bool>(out);
}

// The w x h part of the picture from (x0, y0) (black outside the picture), framed by `margin`
// black pixels on every side: a button's box read on its own, away from its border and the
// art around it.
inline Picture Crop(const Picture& p, int x0, int y0, int w, int h, int margin = 0) {
  Picture out = MakePicture(w + 2 * margin, h + 2 * margin);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x0 + x >= 0 && y0 + y >= 0 && x0 + x < p.width && y0 + y < p.height)
        std::copy(p.At(x0 + x, y0 + y), p.At(x0 + x, y0 + y) + 3, out.At(margin + x, margin + y));
  return out;
}

// Scaled up by a whole factor, bilinear (OCR reads small pixel fonts much better so).
inline Picture ScaleUp(const Picture& p, int k) {
  Picture q = MakePicture(p.width * k, p.height * k);
  for (int y = 0; y < q.height; ++y) {
    const double sy = std::clamp((y + 0.5) / k - 0.5, 0.0, p.height - 1.0);
    const int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, p.height - 1);
    const double fy = sy - y0;
    for (int x = 0; x < q.width; ++x) {
      const double sx = std::clamp((x + 0.5) / k - 0.5, 0.0, p.width - 1.0);
      const int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, p.width - 1);
      const double fx = sx - x0;
      for (int c = 0; c < 3; ++c) {
        const double top = p.At(x0, y0)[c] * (1 - fx) + p.At(x1, y0)[c] * fx;
        const double bottom = p.At(x0, y1)[c] * (1 - fx) + p.At(x1, y1)[c] * fx;
        q.At(x, y)[c] = static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
      }
    }
  }
  return q;
}

// Grey levels (0..255), a 3 x 3 box blur over them.
inline std::vector<double> BlurredGrey(const Picture& p) {
  std::vector<double> grey(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* c = p.At(x, y);
      grey[static_cast<size_t>(y) * p.width + x] = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
    }
  std::vector<double> out(grey.size());
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      double sum = 0;
      int n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (xx < 0 || yy < 0 || xx >= p.width || yy >= p.height) continue;
          sum += grey[static_cast<size_t>(yy) * p.width + xx];
          ++n;
        }
      out[static_cast<size_t>(y) * p.width + x] = sum / n;
    }
  return out;
}

// The mean absolute difference of the blurred grey levels (0 alike .. 255) over the whole
// picture, and over the worst of its 8 x 6 tiles (a HUD gauge or a line of text missing on one
// side shows there, where the whole picture's mean hides it); -1 when the sizes differ.
struct Difference {
  double mean = -1, worstTile = -1;
  int tileX = 0, tileY = 0;
};
inline Difference BlurredDifferences(const Picture& a, const Picture& b) {
  Difference d;
  if (a.width != b.width || a.height != b.height || a.Empty()) return d;
  const std::vector<double> ga = BlurredGrey(a), gb = BlurredGrey(b);
  constexpr int kTilesX = 8, kTilesY = 6;
  std::vector<double> tile(kTilesX * kTilesY, 0.0);
  std::vector<long> count(kTilesX * kTilesY, 0);
  double sum = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const size_t i = static_cast<size_t>(y) * a.width + x;
      const double v = std::fabs(ga[i] - gb[i]);
      sum += v;
      const int t = (y * kTilesY / a.height) * kTilesX + x * kTilesX / a.width;
      tile[t] += v;
      ++count[t];
    }
  d.mean = sum / static_cast<double>(ga.size());
  d.worstTile = 0;
  for (int t = 0; t < kTilesX * kTilesY; ++t) {
    const double m = count[t] ? tile[t] / count[t] : 0;
    if (m > d.worstTile) {
      d.worstTile = m;
      d.tileX = t % kTilesX;
      d.tileY = t / kTilesX;
    }
  }
  return d;
}
inline double BlurredDifference(const Picture& a, const Picture& b) { return BlurredDifferences(a, b).mean; }

// Two pictures of the same moment (the software and the OpenGL path) agree: the blurred grey
// levels of no eighth-by-sixth of the picture differ by more than `threshold` on average.
inline std::string CheckPicturesAgree(const Picture& a, const Picture& b, double threshold, const std::string& what) {
  if (a.Empty() || b.Empty()) return what + ": a picture is missing";
  const Difference d = BlurredDifferences(a, b);
  if (d.mean < 0)
    return what + ": sizes differ (" + std::to_string(a.width) + "x" + std::to_string(a.height) + " against " +
           std::to_string(b.width) + "x" + std::to_string(b.height) + ")";
  if (d.worstTile > threshold)
    return what + ": the pictures differ by " + std::to_string(d.worstTile) + " grey levels on average in tile (" +
           std::to_string(d.tileX) + ", " + std::to_string(d.tileY) + ") of 8 x 6 (at most " +
           std::to_string(threshold) + " allowed; " + std::to_string(d.mean) + " over the whole picture)";
  return "";
}

// Paints the rectangle [left, right) x [top, bottom) of both pictures black: a part of the
// screen that the two drawing paths show otherwise by design (a backdrop translucent on the 3-D
// device, a display whose default content depends on the path) is left out of comparing them.
inline void LeaveOut(Picture& a, Picture& b, int left, int top, int right, int bottom) {
  for (Picture* p : {&a, &b})
    for (int y = std::max(top, 0); y < std::min(bottom, p->height); ++y)
      for (int x = std::max(left, 0); x < std::min(right, p->width); ++x) {
        uint8_t* c = p->At(x, y);
        c[0] = c[1] = c[2] = 0;
      }
}

// Something coloured appeared in the middle of the view (a beam, a tracer, a muzzle flash): the
// pixels of the middle half of `after`, saturated (their channels at least 90 apart) where
// `before` had no such colour within 2 pixels, number at least `least`. Snow, fog and the grey
// world are not saturated; the HUD's gauges are in both pictures.
inline std::string CheckColourAppeared(const Picture& before, const Picture& after, int least,
                                       const std::string& what) {
  if (before.Empty() || after.Empty() || before.width != after.width || before.height != after.height)
    return what + ": the pictures are missing or of different sizes";
  auto saturated = [](const uint8_t* c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) >= 90; };
  int appeared = 0;
  for (int y = after.height / 4; y < after.height * 3 / 4; ++y)
    for (int x = after.width / 4; x < after.width * 3 / 4; ++x) {
      if (!saturated(after.At(x, y))) continue;
      bool was = false;
      for (int dy = -2; dy <= 2 && !was; ++dy)
        for (int dx = -2; dx <= 2 && !was; ++dx) was = saturated(before.At(x + dx, y + dy));
      appeared += !was;
    }
  if (appeared < least)
    return what + ": " + std::to_string(appeared) + " newly coloured pixels in the middle of the view (at least " +
           std::to_string(least) + " wanted)";
  return "";
}

// The picture fills its frame: what is drawn (pixels not black) reaches within `margin` of the
// frame's size of both its sides on at least one axis, as a picture scaled to the frame with
// its aspect kept does (full width, or full height with bars beside it); a picture left at its
// own size in the middle of a larger frame does not.
inline std::string CheckFillsFrame(const Picture& p, double margin = 0.1) {
  if (p.Empty()) return "no picture";
  int left = p.width, right = -1, top = p.height, bottom = -1;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* c = p.At(x, y);
      if (c[0] + c[1] + c[2] <= 24) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  if (right < 0) return "the picture is black";
  const double w = right - left + 1, h = bottom - top + 1;
  const bool fullWidth = w >= p.width * (1 - 2 * margin), fullHeight = h >= p.height * (1 - 2 * margin);
  if (!fullWidth && !fullHeight)
    return "what is drawn covers " + std::to_string(static_cast<int>(w)) + "x" + std::to_string(static_cast<int>(h)) +
           " of a " + std::to_string(p.width) + "x" + std::to_string(p.height) + " frame: it does not fill it";
  return "";
}

// ---- text read back ------------------------------------------------------------------------------

// Light text standing out from what is around it, whatever the background: black where the
// grey level is `lift` above the mean of the 31 x 31 pixels around, white elsewhere.
inline Picture BrightTextMask(const Picture& p, int lift = 28) {
  const int w = p.width, h = p.height, r = 15;
  std::vector<double> integral(static_cast<size_t>(w + 1) * (h + 1), 0.0);
  auto grey = [&](int x, int y) {
    const uint8_t* c = p.At(x, y);
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      integral[(y + 1) * (w + 1) + x + 1] =
          grey(x, y) + integral[y * (w + 1) + x + 1] + integral[(y + 1) * (w + 1) + x] - integral[y * (w + 1) + x];
  Picture out = MakePicture(w, h, 255, 255, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int x0 = std::max(0, x - r), x1 = std::min(w, x + r + 1), y0 = std::max(0, y - r),
                y1 = std::min(h, y + r + 1);
      const double sum = integral[y1 * (w + 1) + x1] - integral[y0 * (w + 1) + x1] - integral[y1 * (w + 1) + x0] +
                         integral[y0 * (w + 1) + x0];
      if (grey(x, y) > sum / ((x1 - x0) * (y1 - y0)) + lift) std::fill_n(out.At(x, y), 3, uint8_t{0});
    }
  return out;
}

// The picture's text as tesseract reads it, scaled up by `scale` first; "" with *error set when
// tesseract is missing or fails. Two readings, joined: the picture inverted (light text on
// dark screens reads best as dark on light, like print) and the light text picked out from its
// surroundings (text over a picture or a blurred view). `work` is the file name stem for the
// pictures and texts.
inline std::string Ocr(const Picture& p, const std::string& work, std::string* error, int scale = 3) {
  const std::string tesseract = Which("tesseract");
  if (tesseract.empty()) {
    if (error) *error = "tesseract is not installed (apt-get install tesseract-ocr tesseract-ocr-eng)";
    return "";
  }
  Picture inverted = ScaleUp(p, scale);
  const Picture mask = BrightTextMask(inverted);
  for (uint8_t& c : inverted.rgb) c = static_cast<uint8_t>(255 - c);
  std::string all;
  int n = 0;
  for (const Picture* reading : std::vector<const Picture*>{&inverted, &mask}) {
    const std::string stem = work + "." + std::to_string(++n);
    WritePpm(stem + ".ppm", *reading);
    const int rc = korv3test::RunChild({tesseract, stem + ".ppm", stem, "--psm", "11"}, ".", {"OMP_THREAD_LIMIT=1"});
    std::ifstream in(stem + ".txt");
    std::stringstream text;
    text << in.rdbuf();
    all += text.str() + "\n";
    if (rc != 0 && error) *error = "tesseract ended with status " + std::to_string(rc);
  }
  return all;
}

inline std::string Folded(const std::string& s) {
  std::string out;
  for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Every word of `must` is in the text read back, no word of `gone` is (case folded).
inline std::string CheckText(const std::string& text, const std::vector<std::string>& must,
                             const std::vector<std::string>& gone, const std::string& what) {
  const std::string t = Folded(text);
  std::string missing, left;
  for (const std::string& w : must)
    if (t.find(Folded(w)) == std::string::npos) missing += (missing.empty() ? "" : ", ") + w;
  for (const std::string& w : gone)
    if (t.find(Folded(w)) != std::string::npos) left += (left.empty() ? "" : ", ") + w;
  std::string out;
  if (!missing.empty()) out += what + ": words not read on the screen: " + missing + ". ";
  if (!left.empty()) out += what + ": words of the previous screen still read: " + left + ". ";
  if (!out.empty()) out += "Read: \"" + text + "\"";
  return out;
}

// ---- sound -------------------------------------------------------------------------------------

// A 16-bit PCM WAV, its channels mixed down to one.
struct Sound {
  int rate = 0;
  std::vector<float> samples;  // -1..1
  double Seconds() const { return rate ? static_cast<double>(samples.size()) / rate : 0; }
  // Root mean square over [from, from + length) seconds (0 outside the capture).
  double Rms(double from, double length) const {
    if (!rate) return 0;
    const long a = std::max(0L, static_cast<long>(from * rate));
    const long b = std::min(static_cast<long>(samples.size()), static_cast<long>((from + length) * rate));
    if (b <= a) return 0;
    double sum = 0;
    for (long i = a; i < b; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(b - a));
  }
};

inline uint32_t Le(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// Reads the RIFF chunks for "fmt " and "data"; an empty sound when the file is no 16-bit PCM.
inline Sound ReadWav(const std::string& path) {
  Sound out;
  std::ifstream in(path, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string s = buf.str();
  if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0) return out;
  int channels = 0, bits = 0, rate = 0;
  size_t at = 12;
  while (at + 8 <= s.size()) {
    const std::string id = s.substr(at, 4);
    size_t size = Le(s, at + 4, 4);
    const size_t body = at + 8;
    if (id == "fmt " && body + 16 <= s.size()) {
      if (Le(s, body, 2) != 1) return out;
      channels = static_cast<int>(Le(s, body + 2, 2));
      rate = static_cast<int>(Le(s, body + 4, 4));
      bits = static_cast<int>(Le(s, body + 14, 2));
    } else if (id == "data") {
      if (bits != 16 || channels <= 0) return out;
      size = std::min(size, s.size() - body);
      const size_t frames = size / (2 * channels);
      out.rate = rate;
      out.samples.resize(frames);
      for (size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (int c = 0; c < channels; ++c)
          sum += static_cast<int16_t>(Le(s, body + (f * channels + c) * 2, 2)) / 32768.0;
        out.samples[f] = static_cast<float>(sum / channels);
      }
      return out;
    }
    at = body + size + (size & 1);
  }
  return out;
}

// Writes a 16-bit mono WAV (tests that make their own capture).
inline void WriteWav(const std::string& path, const Sound& s) {
  std::ofstream out(path, std::ios::binary);
  auto le = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const uint32_t data = static_cast<uint32_t>(s.samples.size() * 2);
  out.write("RIFF", 4);
  le(36 + data, 4);
  out.write("WAVEfmt ", 8);
  le(16, 4);
  le(1, 2);
  le(1, 2);
  le(static_cast<uint32_t>(s.rate), 4);
  le(static_cast<uint32_t>(s.rate) * 2, 4);
  le(2, 2);
  le(16, 2);
  out.write("data", 4);
  le(data, 4);
  for (float v : s.samples) le(static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v, -1.0f, 1.0f) * 32767)), 2);
}

// The quietest level a player hears as a sound here (about -50 dB of full scale).
constexpr double kAudible = 0.003;

// A sound that starts at `at` seconds of the capture is heard: the level over the `window`
// after it is audible and, over music or other sound already playing, above that level. A short
// sound that starts as a louder one stops (a beam's closing zap as its hum is cut) is heard by
// its attack: then the first tenth of a second after it stands above the level before, though
// the whole window, mostly its decay, does not.
inline std::string CheckSoundHeard(const Sound& s, double at, const std::string& what, double window = 0.4) {
  if (!s.rate) return what + ": no sound was captured";
  if (at > s.Seconds()) return what + ": starts at " + std::to_string(at) + " s, after the capture's end";
  const double after = s.Rms(at, window), before = s.Rms(std::max(0.0, at - window), std::min(window, at));
  const double attack = s.Rms(at, std::min(window, 0.1));
  if (after < kAudible || (after < before * 1.02 && attack < before * 1.02))
    return what + " at " + std::to_string(at) + " s: level " + std::to_string(after) + " after it (" +
           std::to_string(attack) + " in its first 0.1 s) against " + std::to_string(before) +
           " before (heard needs at least " + std::to_string(kAudible) + " and more than before)";
  return "";
}

// Sound is heard over the whole span (music playing): each second of it is audible.
inline std::string CheckSoundThroughout(const Sound& s, double from, double to, const std::string& what) {
  if (!s.rate) return what + ": no sound was captured";
  to = std::min(to, s.Seconds());
  for (double t = from; t + 1.0 <= to; t += 1.0)
    if (s.Rms(t, 1.0) < kAudible)
      return what + ": silent from " + std::to_string(t) + " s (level " + std::to_string(s.Rms(t, 1.0)) + ")";
  return "";
}

// ---- the event log -------------------------------------------------------------------------------

// Within `seconds` of mission time an enemy (not the player's mech) fired, and the player's
// mech took damage from a source other than itself.
inline std::string CheckEnemyEngages(const std::vector<integrationtest::GameEvent>& events, double seconds) {
  auto within = [&](const integrationtest::GameEvent& e) { return e.Time() >= 0 && e.Time() <= seconds; };
  bool fired = false, damaged = false;
  for (const auto& e : events) {
    if (!within(e)) continue;
    if (e.Kind() == "fire" && e["player"] == "false") fired = true;
    if (e.Kind() == "damage" && e["player"] == "true" && !e["source"].empty() && e["source"] != e["target"])
      damaged = true;
  }
  std::string out;
  if (!fired) out += "no enemy fired within " + std::to_string(seconds) + " s of mission time. ";
  if (!damaged) out += "The player's mech took no damage from an enemy within " + std::to_string(seconds) + " s.";
  return out;
}

// The AI pilots were switched on (an "ai" event with change "on").
inline std::string CheckAiSwitchedOn(const std::vector<integrationtest::GameEvent>& events) {
  for (const auto& e : events)
    if (e.Kind() == "ai" && e["change"] == "on") return "";
  return "the AI pilots were never switched on";
}

// The pixels of the band of rows [top, bottom) and of the columns [left, right) (by default
// between an eighth and three quarters of the width, clear of the HUD's damage display) that
// are not a dark, nearly colourless grey: none on the cockpit's console.
inline int NotConsoleGrey(const Picture& p, int top, int bottom, int left = -1, int right = -1) {
  int off = 0;
  if (left < 0) left = p.width / 8;
  if (right < 0) right = p.width * 3 / 4;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const uint8_t* c = p.At(x, y);
      const int hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
      off += hi > 90 || hi - lo > 20;
    }
  return off;
}

}  // namespace playcheck
