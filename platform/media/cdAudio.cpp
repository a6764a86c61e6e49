// CD audio from Ogg Vorbis track files, streamed through the sound device.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "media/plMedia.h"
#include "sound/plSound.h"

#if KORV3_HAVE_VORBISFILE
#include <vorbis/vorbisfile.h>
#endif

namespace {

constexpr const char* kDefaultFolder = "..\\data\\common\\music";
constexpr int kMaxTracks = 99;

struct Cd {
  std::mutex lock;  // the decoder, between the feeding thread and the caller
  bool open = false;
  uint16_t id = 0;
  uint16_t nextId = 1;
  std::string folder = kDefaultFolder;
  int count = 0;
  int current = 0;  // the track sought or playing
  int playTo = 0;   // first track not played (count + 1: the end of the disc)
  plSndStream stream = nullptr;
  plWindow notify = nullptr;
  bool paused = false;
  uint32_t volume = 65535;
  std::string error;
#if KORV3_HAVE_VORBISFILE
  OggVorbis_File vf{};
  bool vfOpen = false;
  std::set<std::string> reportedCut;  // tracks found cut short, reported once each
  int rate = 0, channels = 0;
#endif
};

Cd& C() {
  static Cd c;
  return c;
}

std::string trackPath(int track) {
  char name[32];
  std::snprintf(name, sizeof name, "\\track%02d.ogg", track);
  return plPathNative(C().folder + name);
}

bool trackFileExists(int track) {
  std::error_code ec;
  return std::filesystem::is_regular_file(trackPath(track), ec);
}

// The highest track number with a file in the folder ("trackNN.ogg", NN 01 .. 99, in any
// letter case as the path look-up finds it), 0 for none: one read of the folder, not a
// look-up per number.
int highestTrack() {
  const std::string dir = plPathNative(C().folder);
  std::error_code ec;
  std::filesystem::directory_iterator it(dir.empty() ? "." : dir, ec), end;
  int highest = 0;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    int n = 0;
    if (name.size() != 11 || !std::isdigit(static_cast<unsigned char>(name[5])) ||
        !std::isdigit(static_cast<unsigned char>(name[6])))
      continue;
    n = (name[5] - '0') * 10 + (name[6] - '0');
    char want[32];
    std::snprintf(want, sizeof want, "track%02d.ogg", n);
    bool same = n >= 1 && n <= kMaxTracks;
    for (size_t i = 0; same && i < name.size(); ++i)
      same = std::tolower(static_cast<unsigned char>(name[i])) == want[i];
    if (same && n > highest && trackFileExists(n)) highest = n;
  }
  return highest;
}

#if KORV3_HAVE_VORBISFILE

// Whether the Ogg file ends with a whole page that ends its stream (the flag every encoder sets
// on the last page): a file cut short ends on a page without it, or inside a page.
bool endsItsStream(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string tail;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    const long from = size > 70000 ? size - 70000 : 0;  // a page holds at most 65307 bytes
    tail.resize(static_cast<size_t>(size - from));
    if (std::fseek(f, from, SEEK_SET) != 0 || std::fread(tail.data(), 1, tail.size(), f) != tail.size()) tail.clear();
  }
  std::fclose(f);
  for (size_t at = tail.rfind("OggS"); at != std::string::npos;
       at = at ? tail.rfind("OggS", at - 1) : std::string::npos) {
    if (at + 27 > tail.size()) continue;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(tail[i]); };
    const size_t segments = byte(at + 26);
    if (at + 27 + segments > tail.size()) continue;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += byte(at + 27 + i);
    // Only the page that ends exactly at the end of the file is the last one (a capture pattern
    // inside a page's data, or a page cut short, does not).
    if (at + 27 + segments + body != tail.size()) continue;
    return (byte(at + 5) & 0x04) != 0;
  }
  return false;
}

void closeDecoder() {
  Cd& c = C();
  if (c.vfOpen) ov_clear(&c.vf);
  c.vfOpen = false;
}

// Opens a track's decoder; false (with the error text) when the file is missing or damaged,
// or (with wantRate) when its format differs from the play's.
bool openDecoder(int track, int wantRate, int wantChannels) {
  Cd& c = C();
  closeDecoder();
  const std::string path = trackPath(track);
  if (ov_fopen(path.c_str(), &c.vf) != 0) {
    c.error = "track " + std::to_string(track) + " is not on the disc (" + path + " missing or damaged)";
    return false;
  }
  c.vfOpen = true;
  // A track cut short plays as far as it goes; it is reported once.
  if (!endsItsStream(path) && c.reportedCut.insert(path).second) {
    std::fprintf(stderr, "CD audio: %s is cut short (its last page does not end the stream)\n", path.c_str());
    std::fflush(stderr);
  }
  vorbis_info* info = ov_info(&c.vf, -1);
  if (!info || info->channels < 1 || info->channels > 2 || info->rate < 1 || info->rate > 1000000 ||
      (wantRate && (info->rate != wantRate || info->channels != wantChannels))) {
    c.error = "track " + std::to_string(track) + " has a sound format the player cannot use";
    closeDecoder();
    return false;
  }
  c.rate = static_cast<int>(info->rate);
  c.channels = info->channels;
  return true;
}

long pull(void*, int16_t* out, long frames) {
  Cd& c = C();
  std::lock_guard g(c.lock);
  while (c.vfOpen) {
    int section = 0;
    long bytes =
        ov_read(&c.vf, reinterpret_cast<char*>(out), static_cast<int>(frames * c.channels * 2), 0, 2, 1, &section);
    if (bytes == OV_HOLE) continue;
    if (bytes > 0) return bytes / (2 * c.channels);
    // The end of this track (or damage inside it): go on with the next one of the play.
    const int rate = c.rate, channels = c.channels;
    closeDecoder();
    for (int t = c.current + 1; t < c.playTo && t <= c.count; ++t) {
      if (openDecoder(t, rate, channels)) {
        c.current = t;
        break;
      }
      std::fprintf(stderr, "CD audio: %s\n", c.error.c_str());
    }
  }
  return 0;
}

void atEnd(void*) {
  Cd& c = C();
  plMsgPost(c.notify, PL_MSG_MCINOTIFY, PL_MCI_NOTIFY_SUCCESSFUL, c.id);
}

#endif

void dropStream() {
  Cd& c = C();
  if (c.stream) plSndStreamClose(c.stream);
  c.stream = nullptr;
  c.paused = false;
}

}  // namespace

void plCdSetFolder(const char* folder) { C().folder = folder ? folder : kDefaultFolder; }

int plCdOpen(uint16_t* device) {
  Cd& c = C();
  if (!c.open) {
    c.open = true;
    c.id = c.nextId++;
    if (c.nextId == 0) c.nextId = 1;
    c.count = highestTrack();
    c.current = 0;
    c.volume = 65535;
  }
  if (device) *device = c.id;
  return PL_CD_OK;
}

void plCdClose() {
  Cd& c = C();
  dropStream();
#if KORV3_HAVE_VORBISFILE
  std::lock_guard g(c.lock);
  closeDecoder();
#endif
  c.open = false;
  c.count = 0;
  c.id = 0;
}

bool plCdMediaPresent() { return C().open && C().count > 0; }

int plCdTrackCount() { return C().open ? C().count : 0; }

int plCdSeek(int track) {
  Cd& c = C();
  if (!c.open) return PL_CD_ERR_NOT_OPEN;
  if (c.count == 0) return c.error = "there is no disc in the drive", PL_CD_ERR_NO_MEDIA;
  dropStream();
  if (track < 1 || track > c.count) {
    c.error = "track " + std::to_string(track) + " is not on the disc";
    return PL_CD_ERR_BAD_TRACK;
  }
#if KORV3_HAVE_VORBISFILE
  std::lock_guard g(c.lock);
  if (!openDecoder(track, 0, 0)) return PL_CD_ERR_BAD_TRACK;
  c.current = track;
  return PL_CD_OK;
#else
  c.error = "the player was built without Ogg Vorbis";
  return PL_CD_ERR_BAD_TRACK;
#endif
}

int plCdPlay(int to, plWindow notify) {
  Cd& c = C();
  if (!c.open) return PL_CD_ERR_NOT_OPEN;
#if KORV3_HAVE_VORBISFILE
  dropStream();
  int rate, channels;
  {
    std::lock_guard g(c.lock);
    if (!c.vfOpen && c.current >= 1 && !openDecoder(c.current, 0, 0)) return PL_CD_ERR_BAD_TRACK;
    if (!c.vfOpen) return c.error = "no track was sought", PL_CD_ERR_BAD_TRACK;
    c.playTo = (to <= 0 || to > c.count) ? c.count + 1 : to;
    rate = c.rate;
    channels = c.channels;
  }
  c.notify = notify;
  c.stream = plSndStreamOpen(rate, channels, pull, nullptr, atEnd);
  if (!c.stream) return c.error = "no sound device for the music", PL_CD_ERR_NO_SOUND;
  plSndStreamSetGain(c.stream, static_cast<float>(c.volume) / 65535.0f);
  plSndStreamPlay(c.stream);
  return PL_CD_OK;
#else
  (void)to;
  (void)notify;
  c.error = "the player was built without Ogg Vorbis";
  return PL_CD_ERR_NO_SOUND;
#endif
}

int plCdStop() {
  Cd& c = C();
  if (!c.open) return PL_CD_ERR_NOT_OPEN;
  dropStream();
#if KORV3_HAVE_VORBISFILE
  std::lock_guard g(c.lock);
  closeDecoder();
#endif
  return PL_CD_OK;
}

int plCdPause(int* track, int* minute, int* second) {
  Cd& c = C();
  if (!c.open) return PL_CD_ERR_NOT_OPEN;
  if (!c.stream || c.paused) return c.error = "nothing is playing", PL_CD_ERR_NOT_PLAYING;
  plSndStreamPause(c.stream);
  c.paused = true;
  double at = 0.0;
#if KORV3_HAVE_VORBISFILE
  {
    std::lock_guard g(c.lock);
    if (c.vfOpen) at = ov_time_tell(&c.vf);
  }
#endif
  const int s = at > 0.0 ? static_cast<int>(at) : 0;
  if (track) *track = c.current;
  if (minute) *minute = s / 60;
  if (second) *second = s % 60;
  return PL_CD_OK;
}

int plCdResume(int to, plWindow notify) {
  Cd& c = C();
  if (!c.open) return PL_CD_ERR_NOT_OPEN;
  if (!c.stream || !c.paused) return c.error = "nothing is paused", PL_CD_ERR_NOT_PAUSED;
  {
    std::lock_guard g(c.lock);
    c.playTo = (to <= 0 || to > c.count) ? c.count + 1 : to;
  }
  c.notify = notify;
  c.paused = false;
  plSndStreamPlay(c.stream);
  return PL_CD_OK;
}

bool plCdIsPlaying() { return C().stream && !C().paused && !plSndStreamFinished(C().stream); }

int plCdSetVolume(uint32_t volume) {
  Cd& c = C();
  if (!c.open) return PL_CD_ERR_NOT_OPEN;
  c.volume = volume > 65535 ? 65535 : volume;
  if (c.stream) plSndStreamSetGain(c.stream, static_cast<float>(c.volume) / 65535.0f);
  return PL_CD_OK;
}

int plCdGetVolume(uint32_t* volume) {
  Cd& c = C();
  if (!c.open) return PL_CD_ERR_NOT_OPEN;
  if (volume) *volume = c.volume;
  return PL_CD_OK;
}

const char* plCdErrorText(int error) {
  switch (error) {
    case PL_CD_OK: return "no error";
    case PL_CD_ERR_NOT_OPEN: return "the CD audio device is not open";
    default: return C().error.empty() ? "CD audio error" : C().error.c_str();
  }
}
